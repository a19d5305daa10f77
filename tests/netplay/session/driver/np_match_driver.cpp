// One peer of a match as the runtime starts it, for the two-process tests:
//   np_match_driver lan BIND PEER SLOT SESSION   start over LAN, pump until running (20 s at
//                                                most), keep pumping 1.5 s for the peer, end
//   np_match_driver bye BIND PEER SESSION        start and end at once (BYE to PEER)
//   np_match_driver ice SLOT SESSION FORCE_TURN  start over ICE (servers from PSX_NET_*), its
//                                                signals as JSON lines (np_signal_lobby.cpp)
// Prints "start=RC word=W", then "running ms=T path=P" (start to running; the ICE path) and
// "shut"; signal lines go to standard output as well.
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"
#include "platform/plat_clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void np_lobby_take_signals(SkntSession* s);

namespace {

u64 now_ms(void) { return plat_mono_ns() / 1000000; }

void pump_for(u64 ms, bool until_running)
{
    const u64 end = now_ms() + ms;
    while (now_ms() < end) {
        if (until_running && sknt_session_is_running(g_np.session))
            return;
        np_lobby_take_signals(g_np.session);
        sknt_session_pump(g_np.session);
        sknt_session_wait_recv(g_np.session, 5);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return 64;
    const std::string mode = argv[1];
    PsxNetplayConfig cfg;
    psx_netplay_config_defaults(&cfg);
    cfg.enabled = 1;
    cfg.transport = PSX_NET_TRANSPORT_LAN;
    if (mode != "ice") {
        std::snprintf(cfg.bind, sizeof cfg.bind, "%s", argv[2]);
        std::snprintf(cfg.peer, sizeof cfg.peer, "%s", argv[3]);
    }
    if (mode == "ice" && argc == 5) {
        cfg.transport = PSX_NET_TRANSPORT_ICE;
        cfg.local_slot = std::atoi(argv[2]);
        cfg.session_id = u32(std::strtoul(argv[3], nullptr, 10));
        cfg.force_turn = std::atoi(argv[4]);
    } else if (mode == "lan" && argc == 6) {
        cfg.local_slot = std::atoi(argv[4]);
        cfg.session_id = u32(std::strtoul(argv[5], nullptr, 10));
    } else if (mode == "bye" && argc == 5) {
        cfg.session_id = u32(std::strtoul(argv[4], nullptr, 10));
    } else {
        return 64;
    }
    const u64 t0 = now_ms();
    const int rc = psx_netplay_start(&cfg);
    std::printf("start=%d word=%u\n", rc, g_np.session_word);
    std::fflush(stdout);
    if (rc != 0)
        return 1;
    if (mode != "bye") {
        pump_for(mode == "ice" ? 60000 : 20000, true);
        if (!sknt_session_is_running(g_np.session))
            return 2;
        SkntSessionStats stats{};
        sknt_session_get_stats(g_np.session, &stats);
        std::printf("running ms=%llu path=%s\n", (unsigned long long)(now_ms() - t0), stats.path);
        std::fflush(stdout);
        pump_for(1500, false);
    }
    psx_netplay_shutdown();
    std::printf("shut\n");
    return g_np.session == nullptr ? 0 : 3;
}
