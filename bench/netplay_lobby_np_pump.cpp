// The launcher netplay back end's per-frame pump (its table's slot 5) in an online room: a
// guest seated and shown ready by the server, its BIOS, memory-card and mod offers unchanged,
// on an open lobby connection with nothing arriving.
#include "bench/netplay_lobby_open.h"
#include "host/host_settings.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/lobby_conn.h"
#include "netplay/lobby/np_backend.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void pump_in_online_room(benchmark::State& state)
{
    Open open;
    g_netplay_content_negotiation = 1;
    std::strcpy(g_lc.player_id, "me");
    handle_server_json(R"({"op":"joined","lobby_id":"L1","host_player_id":"h","host_endpoint":"127.0.0.1:9",)"
                       R"("slots":[{"slot":0,"player_id":"h"},{"slot":1,"player_id":"me","ready":true}]})");
    const PsxLobbyBiosOffer bios{1, 1, 0, 1, 0};
    psx_lobby_set_bios_offer(&bios);
    const PsxLobbyMemcardOffer card{1, 1, 0};
    psx_lobby_set_memcard_offer(&card);
    PsxLobbyModOffer mods{};
    mods.valid = 1;
    psx_lobby_set_mod_offer(&mods);
    SkiffLauncherCNetplayCallbacks& np = g_lnch_netplay_callbacks;
    for (int i = 0; i < 10; i++)
        np.pump(np.user); // the first pump announces the offers
    if (!np.in_lobby(np.user) || !np.local_ready(np.user))
        state.SkipWithError("not seated and ready");
    for (auto _ : state)
        np.pump(np.user);
}
BENCHMARK(pump_in_online_room);

} // namespace
