// The match layer: a start to running over loopback (two matches' worth of sessions in one
// process: ours and a peer session of the library), and one agreed pad into its port.
#include "netplay/lib/sknt_local_addr.h"
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"
#include "tests/netplay/session/np_match_env.h"

#include <benchmark/benchmark.h>

#include "netplay/lib/sknt_session_queues.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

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

// A running match against a peer session of the library that agreed on the content; the
// peer admits its own ticks when asked.
struct Match {
    SkntSession* peer = nullptr;
    u32 peer_tick = 0;

    Match()
    {
        std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
        (void)quiet;
        const int a = sknt_udp_find_free_port(45000, 500), b = sknt_udp_find_free_port(a + 1, 500);
        char dial_peer[32];
        std::snprintf(dial_peer, sizeof dial_peer, "127.0.0.1:%d", b);
        start_lan(a, dial_peer);
        peer = loopback_peer(b, a, g_np.session_word);
        while (!sknt_session_is_running(g_np.session) || !sknt_session_is_running(peer)) {
            psx_netplay_pump();
            sknt_session_pump(peer);
            sknt_session_wait_recv(g_np.session, 1);
        }
        for (u32 i = 0; i < 4; i++)
            sknt_session_send_rb_sync(peer, 0x504D4431, s_content.identity[2 * i], s_content.identity[2 * i + 1], 3,
                                      1, 4, u8(i));
    }
    ~Match()
    {
        psx_netplay_shutdown();
        sknt_session_destroy(peer);
    }
    // The peer's next tick, when it can run.
    void peer_step(void)
    {
        sknt_session_pump(peer);
        if (sknt_session_try_admit(peer, peer_tick)) {
            sknt_session_advance(peer);
            peer_tick++;
        }
    }
};

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One admitted frame as the barrier sees it once the peer's input is in: the admission and
// a pump (the frame's end advances the tick, outside the timing).
void BM_PollAdmitAndPumpPerFrame(benchmark::State& state)
{
    Match m;
    for (auto _ : state) {
        SkntInput in;
        const u32 tick = psx_netplay_sim_tick();
        while (!sknt_session_peek_remote_input(g_np.session, 1, tick, &in) ||
               !sknt_session_peek_input(g_np.session, 0, tick, &in)) {
            m.peer_step();
            psx_netplay_pump();
            psx_netplay_poll_admit();
            if (g_np.admitted)
                break;
            psx_netplay_wait_recv(1);
        }
        const auto t0 = std::chrono::steady_clock::now();
        int admitted = psx_netplay_poll_admit();
        psx_netplay_pump();
        const double took = seconds_since(t0);
        state.SetIterationTime(took);
        for (int i = 0; !admitted && i < 1000; i++) {
            m.peer_step();
            psx_netplay_wait_recv(1);
            admitted = psx_netplay_poll_admit();
        }
        psx_netplay_finish_frame();
    }
}
BENCHMARK(BM_PollAdmitAndPumpPerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);

// From the wake-up of the 1 ms receive wait on the peer's datagram to the admitted frame, as
// the barrier waits; the peer runs its own lockstep loop on a thread of its own (its session
// is touched by that thread alone).
void BM_DatagramToAdmittedFrame(benchmark::State& state)
{
    Match m;
    std::atomic<bool> stop{false};
    std::thread peer_loop([&] {
        while (!stop.load()) {
            m.peer_step();
            sknt_session_wait_recv(m.peer, 1);
        }
    });
    double woken_total = 0;
    int woken = 0;
    for (auto _ : state) {
        std::chrono::steady_clock::time_point woke{};
        bool have_wake = false;
        int admitted = psx_netplay_poll_admit();
        const auto started = std::chrono::steady_clock::now();
        while (!admitted && seconds_since(started) < 2.0) {
            have_wake = sknt_session_wait_recv(g_np.session, 1) > 0;
            if (have_wake)
                woke = std::chrono::steady_clock::now();
            admitted = psx_netplay_poll_admit();
        }
        const double took = have_wake ? seconds_since(woke) : 0.0;
        state.SetIterationTime(took);
        woken_total += took;
        woken += have_wake;
        psx_netplay_finish_frame();
    }
    // Frames whose datagram was in before the wait count 0 in the time; these two do not.
    state.counters["woken_frames"] = woken;
    state.counters["woken_mean_us"] = woken ? woken_total / woken * 1e6 : 0;
    stop = true;
    peer_loop.join();
}
BENCHMARK(BM_DatagramToAdmittedFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);

// The CPU the barrier's loop (admission poll, 1 ms receive wait) uses while the peer is
// silent, as a share of one core.
void BM_CpuWhileWaiting(benchmark::State& state)
{
    Match m;
    for (auto _ : state) {
        timespec c0, c1;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
        const auto t0 = std::chrono::steady_clock::now();
        while (seconds_since(t0) < 0.5) {
            psx_netplay_pump();
            psx_netplay_poll_admit();
            psx_netplay_wait_recv(1);
        }
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        const double cpu = double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) * 1e-9;
        state.counters["cpu_share"] = cpu / seconds_since(t0);
    }
}
BENCHMARK(BM_CpuWhileWaiting)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
