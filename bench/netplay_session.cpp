// The match layer: a start to running over loopback (two matches' worth of sessions in one
// process: ours and a peer session of the library), and one agreed pad into its port.
#include "netplay/lib/sknt_local_addr.h"
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"
#include "tests/netplay/session/np_match_env.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void start_lan(int port, const char* peer)
{
    PsxNetplayConfig cfg;
    psx_netplay_config_defaults(&cfg);
    cfg.enabled = 1;
    cfg.transport = PSX_NET_TRANSPORT_LAN;
    std::snprintf(cfg.bind, sizeof cfg.bind, "127.0.0.1:%d", port);
    std::snprintf(cfg.peer, sizeof cfg.peer, "%s", peer);
    if (psx_netplay_start(&cfg) != 0)
        std::abort();
}

void BM_StartToRunningOnLoopback(benchmark::State& state)
{
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr); // the start's lines
    (void)quiet;
    for (auto _ : state) {
        const int a = sknt_udp_find_free_port(43000, 500), b = sknt_udp_find_free_port(a + 1, 500);
        char dial_peer[32];
        std::snprintf(dial_peer, sizeof dial_peer, "127.0.0.1:%d", b);
        start_lan(a, dial_peer);
        SkntSession* peer = loopback_peer(b, a, g_np.session_word);
        while (!sknt_session_is_running(g_np.session)) {
            sknt_session_pump(g_np.session);
            sknt_session_pump(peer);
            sknt_session_wait_recv(g_np.session, 1);
        }
        state.PauseTiming();
        psx_netplay_shutdown();
        sknt_session_destroy(peer);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToRunningOnLoopback)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ApplyPadSlot(benchmark::State& state)
{
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    start_lan(sknt_udp_find_free_port(44000, 500), "");
    PsxNetPad pad{0xFFF7, 0x20, 0xE0, 0xC0, 0x10, 1, 1};
    int slot = 0;
    for (auto _ : state) {
        apply_pad_slot(slot, &pad);
        slot ^= 1;
        pad.buttons ^= 0x0040;
        benchmark::ClobberMemory();
    }
    psx_netplay_shutdown();
}
BENCHMARK(BM_ApplyPadSlot);

} // namespace
