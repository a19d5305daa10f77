// The rollback driver's costs on a 2 MiB machine: a snapshot at a resume point (the request
// and the poll that stores it in the ring), a load with every device resynchronised (a live
// realignment applied by the poll), the memory of a full ring of 40; and, on the translated
// busy guest program rb_replay, a load of tick T and N replayed ticks, each snapshotted as a
// replay does, as a ratio to the same N ticks played plainly (N = 8 and 24).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netplay/session/np_rb_state.h"
#include "netplay/session/np_state.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/psx_machine.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "tests/netplay/session/np_rb_fixture.h"
#include "tests/support/guest_program.h"

GUEST_TRANSLATION(rb_replay)

namespace {

using Clock = std::chrono::steady_clock;

CPUState s_cpu;
CPUState* s_cpu_ptr = &s_cpu;
SkntSession* s_session;
SkntInputHistory s_history;
SkntHashConfirm s_hc;
u32 s_bios = 0x1B105EEDu, s_entry = 0x80010000u;
int s_seats = 2, s_local = 0, s_delay = 5;
PsxDispatchLayout s_layout;
PsxBiosBackend s_backend;
std::vector<PsxKernelBody> s_bodies;
std::vector<PsxBiosDispatchRow> s_rows;

// The busy program's checkpoint: the measurement's state machine.
struct Replay {
    u32 n = 8;
    u32 start = 0;   // the tick a measurement starts from
    int phase = 0;   // 0 waiting, 1 plain, 2 replaying
    int done = 0, reps = 0;
    Clock::time_point t0;
    double plain_us = 0, replay_us = 0;
};
Replay s_r;

void pads(u32 tick)
{
    for (int slot = 0; slot < 2; slot++)
        np_rb_apply_frame_slot(slot, tick, u16(~(tick * 37u + u32(slot)) & 0x0FFF), 0, 0, 0, 0x80, 0x80);
}

void snap_now(CPUState* c, u32 t)
{
    sknt_session_set_sim_tick(s_session, t);
    g_irq_latches.s_last_interrupt_check_pc = c->pc;
    psx_netplay_rb_request_snap(t);
    psx_netplay_rb_poll(c, c->pc);
}

void checkpoint(CPUState* c, u32 t)
{
    psx_cyc_batch_flush();
    pads(t + 1);
    Replay& r = s_r;
    if (r.done >= r.reps)
        return;
    if (r.phase == 0 && t % 40 == 0) {
        snap_now(c, t); // the tick to reload, then N plain ticks
        r.start = t;
        r.phase = 1;
        r.t0 = Clock::now();
        return;
    }
    if (r.phase == 1 && t == r.start + r.n) {
        r.plain_us += std::chrono::duration<double, std::micro>(Clock::now() - r.t0).count();
        r.phase = 2;
        r.t0 = Clock::now();
        SkntEpisodeBegin b{};
        b.load_tick = r.start;
        b.target_tick = t;
        b.corrected_seat = -1;
        sknt_rb_begin_episode(g_rb, &b);
        sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
        g_pending_load_tick = r.start;
        g_pending_load_valid = 1;
        try_apply_pending_load(c);
        pads(r.start + 1);
        psx_netplay_rb_flush_resume(); // escapes; the replay starts at the loaded tick
        return;
    }
    if (r.phase == 2) {
        snap_now(c, t); // a replay snapshots every tick
        if (t == r.start + r.n) {
            r.replay_us += std::chrono::duration<double, std::micro>(Clock::now() - r.t0).count();
            sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_IDLE);
            g_auth_snap_through = 0;
            r.phase = 0;
            r.done++;
        }
    }
}

void bios_row(CPUState* c)
{
    if (c->gpr[9] == 0x40) {
        c->pc = c->gpr[31];
        checkpoint(c, c->gpr[4]);
    } else if (c->gpr[9] == 0x06) {
        c->pc = 0;
        psx_scheduler_top_level_resume_clear();
    } else {
        c->pc = c->gpr[31]; // putchar
    }
}

void boot(void)
{
    static bool booted;
    if (!booted) {
        booted = true;
        std::freopen("/dev/null", "w", stderr); // the driver's lines
        psx_machine_reset(&s_cpu, "/dev/zero");
        s_rows = {{0x5C4, 0, bios_row}};
        test_bios_layout(&s_layout, s_rows, &s_bodies);
        setenv("PSX_NET_SNAP_INTERVAL", "1", 1); // every tick kept: the ring fills to 40
        s_backend.dispatch = [](CPUState* cpu, u32 pc) { psx_dispatch_loop(&s_layout, cpu, pc, 0); };
        s_backend.dispatch_call = [](CPUState* cpu, u32 pc, u32 ret) { psx_dispatch_loop(&s_layout, cpu, pc, ret); };
        psx_bios_active = &s_backend;
        s_session = rb_idle_session();
        sknt_ih_reset(&s_history, 2);
        g_np.seats = 2;
    }
    const PsxNetplayRbBinding b{&s_session, &s_cpu_ptr, &s_history, &s_hc, &s_bios, &s_entry, &s_seats, &s_local,
                                &s_delay, nullptr, np_rb_apply_frame_slot};
    psx_netplay_rb_bind(&b);
    psx_netplay_rb_start();
}

void fill_machine(void)
{
    u32 s = 7;
    u8* ram = memory_get_ram_ptr();
    for (u32 a = 0; a < memory_get_ram_bytes(); a += 4) {
        s = s * 1664525u + 1013904223u;
        const u32 w = (a & 0x3000) ? (a >> 12) * 0x01010101u : s;
        std::memcpy(ram + a, &w, 4);
    }
    s_cpu.pc = 0x80010000u;
}

void BM_SnapAtResumePoint(benchmark::State& state)
{
    boot();
    fill_machine();
    u32 t = 1;
    for (auto _ : state) {
        snap_now(&s_cpu, t);
        if (g_pending_save_valid)
            state.SkipWithError("no snapshot taken");
        t++;
    }
    size_t bytes = 0;
    for (u32 i = 0; i < g_snaps->depth; i++)
        bytes += g_snaps->slots[i].used ? size_t(g_snaps->slots[i].size) : 0;
    state.counters["ring_count"] = double(rbe_snap_ring_count(g_snaps));
    state.counters["ring_MiB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SnapAtResumePoint)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_LoadWithResync(benchmark::State& state)
{
    boot();
    fill_machine();
    snap_now(&s_cpu, 16);
    sknt_session_set_sim_tick(s_session, 20);
    for (auto _ : state) {
        g_pending_load_tick = 16;
        g_pending_load_valid = 1;
        g_live_realign_pending = 1;
        psx_netplay_rb_poll(&s_cpu, s_cpu.pc);
        if (!g_pending_resume_valid)
            state.SkipWithError("no load");
        g_pending_resume_valid = 0;
    }
}
BENCHMARK(BM_LoadWithResync)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_ReplayRatio(benchmark::State& state)
{
    boot();
    psx_game_tables_install(&guest_rb_replay::k_psx_game_tables);
    guest_a_vector_install();
    for (auto _ : state) {
        s_r = Replay{};
        s_r.n = u32(state.range(0));
        s_r.reps = 20;
        s_cpu.pc = guest_exe_load(std::string(CORVANE_GUEST_DIR) + "/rb_replay.exe");
        psx_scheduler_run(&s_cpu);
    }
    if (s_r.done < s_r.reps)
        state.SkipWithError("the program ended before every measurement");
    state.counters["plain_us_per_tick"] = s_r.plain_us / (s_r.done * double(s_r.n));
    state.counters["replay_us_per_tick"] = s_r.replay_us / (s_r.done * double(s_r.n));
    state.counters["ratio"] = s_r.replay_us / s_r.plain_us;
    psx_game_tables_install(nullptr);
}
BENCHMARK(BM_ReplayRatio)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
