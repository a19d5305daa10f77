// The launcher back end's match side in a process of its own, one scenario per run:
//   launcher_match_driver bios PATH|- ALLOW_OPENBIOS
//     run from a folder of the test's making (a hard link or copy of this program), with a
//     retail image registered as a built BIOS module would; prints the BIOS offer as
//     "valid can_openbios can_scph1001 prefer_openbios crc".
//   launcher_match_driver room URL
//     hosts a room on the lobby server at URL, changes the input delay, offers its memory card
//     twice, starts, and once the launch arrives prints the launch record ("launch k=v ...")
//     and goes back for a rematch.
#include "host/startup/launcher_bridge.h"
#include "host/startup/startup_bios.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_state.h"
#include "netplay/lobby/np_match.h"
#include "platform/plat_clock.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

uint64_t now_ms(void) { return plat_mono_ns() / 1000000; }

// Pumps the lobby until done() holds (or ms passed): done()'s last answer.
bool pump_until(uint64_t ms, const std::function<bool()>& done)
{
    const uint64_t end = now_ms() + ms;
    while (!done() && now_ms() < end) {
        psx_lobby_pump();
        plat_sleep_ns(2000000);
    }
    return done();
}

int bios(const char* path, const char* allow)
{
    static const PsxBiosImage k_retail_image = {0, 0, 0, 0, 0, 524288, HOST_EXPECTED_BIOS_CRC, 0, nullptr,
                                                "SCPH-1001", 0};
    static const PsxBiosBackend k_retail = {&k_retail_image, nullptr, nullptr, nullptr, 0, nullptr, 0};
    psx_bios_has_selectable(); // the built-in backends first
    if (!psx_bios_register(&k_retail))
        return 3;
    s_openbios_allowed = allow[0] == '1';
    ae_np_refresh_bios_offer(std::strcmp(path, "-") == 0 ? nullptr : path);
    const PsxLobbyBiosOffer* o = psx_lobby_bios_offer();
    if (!o)
        return 4;
    std::printf("%d %d %d %d %u\n", o->valid, o->can_openbios, o->can_scph1001, o->prefer_openbios, o->retail_crc);
    return 0;
}

int room(const char* url)
{
    psx_lobby_set_display_name("Me");
    psx_lobby_set_game_identity("G", "1.0");
    if (psx_lobby_connect(url) != 0 || !pump_until(5000, [] { return g_lc.ws_open != 0; }))
        return 5;
    psx_lobby_create("Room", "G", "1.0", nullptr, "0.0.0.0:7777", nullptr);
    if (!pump_until(5000, [] { return psx_lobby_in_lobby() && psx_lobby_member_count() == 2; }))
        return 6;
    ae_np_input_delay_set(nullptr, 25);
    ae_np_memcard_offer_set(nullptr, 1, 1);
    ae_np_memcard_offer_set(nullptr, 1, -1); // the same offer: nothing sent
    SkiffLauncherCSettings settings{};
    settings.display_aspect = 2;
    std::printf("start %d\n", ae_np_request_start(nullptr, &settings));
    std::fflush(stdout);
    if (!pump_until(5000, [] { return ae_np_launch_pending(nullptr) != 0; }))
        return 7;
    SkiffLauncherCNetplayLaunch l{};
    const int filled = ae_np_fill_launch(nullptr, &l);
    std::printf("launch filled=%d active=%d slot=%d seats=%d players=%d mask=%d delay=%d prediction=%d session=%u "
                "bind=%s peer=%s relay=%d via_host=%d wire=%d,%d,%d bios=%s\n",
                filled, l.active, l.local_slot, l.seat_count, l.player_count, l.wire_mask, l.input_delay,
                l.input_prediction, l.session_id, l.bind_address, l.peer_address, l.force_input_relay,
                l.relay_via_host, l.wire_seat[0], l.wire_seat[1], l.wire_seat[2], g_lnch_session_bios);
    ae_np_clear_launch_pending(nullptr);
    ae_np_prepare_lobby_rematch();
    pump_until(300, [] { return false; });
    std::printf("pending %d\n", ae_np_launch_pending(nullptr));
    psx_lobby_disconnect();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    g_lnch_argv0 = argv[0];
    if (argc == 4 && std::strcmp(argv[1], "bios") == 0)
        return bios(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "room") == 0)
        return room(argv[2]);
    return 2;
}
