// A whole rollback episode of the driver as its leader, against a peer library session on
// loopback that answers as a follower whose state agrees (its sealed rows at the begin, the
// leader's baseline and post-replay digests echoed back): the wall time from a forced begin to
// the commit at 20, 60 and 120 ms round trips (the link simulator delays each direction by half
// of it), and the replayed ticks per second of an episode's Replay with no delay. The span is
// the driver's longest, 24 ticks, every one snapshotted as a replay does. No guest runs: the
// resume the load owes the guest is taken as run, so a tick costs the driver's own work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_state.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/psx_machine.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/snapshot/netplay_snap.h"
#include "tests/netplay/lib/session_harness.h"
#include "tests/netplay/session/np_rb_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr u32 k_pc = 0x80010000u;
constexpr u32 k_load = 96, k_mismatch = 125, k_sim = 130;

CPUState s_cpu;
CPUState* s_cpu_ptr = &s_cpu;
SkntSession* s_leader_session;
SkntInputHistory s_history;
SkntHashConfirm s_hc;
u32 s_bios = k_rb_bios, s_entry = k_rb_entry;
int s_seats = 2, s_local = 0, s_delay = 5;

// The two sessions of one round-trip setting, running before the first episode.
struct Link {
    sknt_test::Side leader, peer;
    bool up = false;
    explicit Link(u32 rtt_ms)
    {
        if (rtt_ms)
            setenv("SKNT_SIM_LATENCY_MS", std::to_string(rtt_ms / 2).c_str(), 1);
        else
            unsetenv("SKNT_SIM_LATENCY_MS");
        leader.create(leader.config(2, 0), false);
        peer.create(peer.config(2, 1), false);
        leader.lan(0);
        peer.lan(leader.port);
        up = sknt_test::pump_until({leader.s, peer.s}, [&] {
            return sknt_session_is_running(leader.s) && sknt_session_is_running(peer.s);
        }, 20000);
        unsetenv("SKNT_SIM_LATENCY_MS");
    }
};

void boot_machine(void)
{
    static bool booted;
    if (booted)
        return;
    booted = true;
    std::freopen("/dev/null", "w", stderr); // the driver's lines
    psx_machine_reset(&s_cpu, "/dev/zero");
    g_np.seats = 2;
    g_np_peer_seats = 0x2;
}

// The driver started afresh on the leader's session with a settled timeline: snapshots of
// the machine at 96 and 120..127, the agreed watermark at 96 and the digest window after it,
// the session at 130, just after a tip hold (so the load stays at the agreed tick).
void settle(SkntSession* leader)
{
    psx_netplay_rb_shutdown();
    s_leader_session = leader;
    sknt_ih_reset(&s_history, 2);
    sknt_hc_reset(&s_hc);
    const PsxNetplayRbBinding b{&s_leader_session, &s_cpu_ptr, &s_history, &s_hc, &s_bios, &s_entry, &s_seats,
                                &s_local, &s_delay, nullptr, nullptr};
    psx_netplay_rb_bind(&b);
    psx_netplay_rb_start();
    s_cpu.pc = k_pc;
    for (u32 t : {k_load, 120u, 121u, 122u, 123u, 124u, 125u, 126u, 127u})
        netplay_snap_ring_save(g_snaps, t, &s_cpu, s_bios, s_entry);
    sknt_hc_prime_after(&s_hc, k_load);
    g_agreed_valid = 1;
    g_agreed_through = g_agreed_span_lo = k_load;
    g_post_tip_hold_holdoff_t0_ms = psx_host_mono_ms();
    sknt_session_set_sim_tick(leader, k_sim);
    g_last_commit_epoch = u32(-1);
}

// The peer as a follower whose machine agrees: the rows of its seat for a begin, the
// leader's baseline back with the ready flag, the leader's post back.
void peer_answers(SkntSession* peer)
{
    sknt_session_pump(peer);
    u32 epoch = 0, mismatch = 0, load = 0, target = 0, core = 0, ready = 0, av = 0, ext = 0, tip = 0;
    u8 slot = 0, kind = 0, flags = 0;
    while (sknt_session_take_rb_sync(peer, &epoch, &mismatch, &load, &target, &slot, &kind, &flags)) {
        if (kind != 1 || target < load || target - load > 64)
            continue;
        const u32 total = target - load + 1;
        for (u32 first = 0; first < total; first += SKNT_PROTO_MAX_SEAL_ROWS) {
            SkntInputFrame rows[SKNT_PROTO_MAX_SEAL_ROWS] = {};
            const u32 n = total - first < u32(SKNT_PROTO_MAX_SEAL_ROWS) ? total - first : u32(SKNT_PROTO_MAX_SEAL_ROWS);
            for (u32 i = 0; i < n; i++)
                rows[i] = SkntInputFrame{load + first + i, 0xFFFF, 0, 0, 0, 1, 0, 0x80, 0x80, {}};
            sknt_session_send_rb_seal_rows(peer, epoch, load, target, 1, first, rows, int(n));
        }
    }
    while (sknt_session_take_rb_baseline(peer, &epoch, &load, &core, &ready, &av, &ext))
        sknt_session_send_rb_baseline(peer, epoch, load, core, 1, av, ext);
    u8 agree = 0;
    while (sknt_session_take_rb_post(peer, &epoch, &tip, &core, &av, &agree))
        sknt_session_send_rb_post(peer, epoch, tip, core, av, 1);
    SkntInputFrame rows[SKNT_PROTO_MAX_SEAL_ROWS];
    while (sknt_session_take_rb_seal_rows(peer, nullptr, nullptr, nullptr, nullptr, nullptr, rows, nullptr)) {
    }
    u32 resolved = 0;
    while (sknt_session_take_rb_resolved(peer, &resolved)) {
    }
}

// One frame of the leader as a match plays it: the session's pump and the driver's, then the
// admission barrier (which applies the load and exchanges baselines while the episode waits);
// an admitted tick keeps its snapshot, as a replayed tick does, and finishes its frame.
void leader_frame(SkntSession* leader)
{
    sknt_session_pump(leader);
    psx_netplay_rb_pump();
    const int admitted = psx_netplay_rb_try_admit();
    g_pending_resume_valid = 0; // the guest's resume, taken as run
    if (!admitted)
        return;
    g_irq_latches.s_last_interrupt_check_pc = s_cpu.pc;
    psx_netplay_rb_request_snap(rb_sim_tick());
    psx_netplay_rb_poll(&s_cpu, s_cpu.pc);
    psx_netplay_rb_finish_frame();
}

struct Episode {
    bool committed = false;
    double begin_to_commit_ms = 0, replay_s = 0;
    u64 replayed = 0;
};

Episode run_episode(Link& link)
{
    Episode e;
    settle(link.leader.s);
    const u64 ticks0 = psx_netplay_rb_replay_ticks_total();
    const Clock::time_point t0 = Clock::now();
    if (!psx_netplay_rb_begin_rewind(k_mismatch, 1))
        return e;
    const u32 epoch = sknt_rb_get_epoch_id(g_rb);
    Clock::time_point replay_t0{};
    bool replaying = false;
    for (int i = 0; i < 20000; i++) {
        leader_frame(link.leader.s);
        const u32 phase = sknt_rb_get_phase(g_rb);
        if (phase == SKNT_RB_PHASE_REPLAY && !replaying) {
            replaying = true;
            replay_t0 = Clock::now();
        } else if (phase != SKNT_RB_PHASE_REPLAY && replaying && !e.replay_s) {
            e.replay_s = std::chrono::duration<double>(Clock::now() - replay_t0).count();
        }
        if (g_last_commit_epoch == epoch && !sknt_rb_is_active(g_rb)) {
            e.committed = true;
            break;
        }
        peer_answers(link.peer.s);
        if (phase != SKNT_RB_PHASE_REPLAY)
            sknt_session_wait_recv(link.leader.s, 1);
    }
    e.begin_to_commit_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    e.replayed = psx_netplay_rb_replay_ticks_total() - ticks0;
    for (int i = 0; i < 4; i++) { // what the commit sent, out of the peer's queues
        sknt_session_wait_recv(link.peer.s, 2);
        peer_answers(link.peer.s);
    }
    return e;
}

void BM_BeginToCommit(benchmark::State& state)
{
    boot_machine();
    Link link(u32(state.range(0)));
    if (!link.up) {
        state.SkipWithError("the sessions did not start");
        return;
    }
    double replayed = 0;
    for (auto _ : state) {
        const Episode e = run_episode(link);
        if (!e.committed) {
            state.SkipWithError("the episode did not commit");
            break;
        }
        state.SetIterationTime(e.begin_to_commit_ms / 1000.0);
        replayed += double(e.replayed);
    }
    state.counters["replayed_ticks"] = benchmark::Counter(replayed, benchmark::Counter::kAvgIterations);
    psx_netplay_rb_shutdown();
    psx_netplay_rb_bind(nullptr);
}
BENCHMARK(BM_BeginToCommit)
    ->ArgName("rtt_ms")
    ->Arg(20)
    ->Arg(60)
    ->Arg(120)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_EpisodeReplayRate(benchmark::State& state)
{
    boot_machine();
    Link link(0);
    if (!link.up) {
        state.SkipWithError("the sessions did not start");
        return;
    }
    double ticks = 0, seconds = 0;
    for (auto _ : state) {
        const Episode e = run_episode(link);
        if (!e.committed || !e.replay_s) {
            state.SkipWithError("the episode did not commit");
            break;
        }
        state.SetIterationTime(e.replay_s);
        ticks += double(e.replayed);
        seconds += e.replay_s;
    }
    state.counters["replayed_ticks_per_s"] = seconds > 0 ? ticks / seconds : 0;
    psx_netplay_rb_shutdown();
    psx_netplay_rb_bind(nullptr);
}
BENCHMARK(BM_EpisodeReplayRate)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

} // namespace
