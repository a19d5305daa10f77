// Replay determinism through the rollback driver: the busy guest program rb_replay
// (tests/guest/rb_replay.c: RAM, GP0 by the CPU and DMA, root counter 2, SPU voices, both pads
// over SIO0, vblank waits), interpreted and translated, ends a tick at each checkpoint, where
// the frame's end runs as a match runs it: the pads of the next tick applied through the
// match layer, the core digest noted, the driver's request and poll at its cadence. At 100
// random ticks N + k (k up to 24) a live realignment to N is queued; the guest resumes at the
// loaded tick's safe address and every tick it plays again must give the core digest it gave
// the first time.
#include "tests/netplay/session/np_rb_fixture.h"

#include "netplay/session/np_state.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "tests/netplay/session/np_match_env.h"
#include "tests/support/guest_runner.h"

#include <map>
#include <random>

GUEST_TRANSLATION(rb_replay)

namespace {

constexpr int k_pairs = 100;

// The pads of a tick: a scripted pattern per slot.
u16 pad_of(int slot, u32 tick)
{
    const u32 h = (tick * 2654435761u) ^ (u32(slot) * 0x9E3779B9u);
    return u16(~((h >> 7) & 0x0FFFu));
}

class RbReplay : public DispatchTest, public ::testing::WithParamInterface<bool> {
protected:
    static inline RbReplay* s_test;
    SkntSession* session = nullptr;
    CPUState* cpu_ptr = &cpu;
    SkntInputHistory history{};
    SkntHashConfirm hc{};
    u32 bios = k_rb_bios, entry = k_rb_entry;
    int seats = 2, local = 0, delay = 5;
    std::map<u32, u32> live_core; // tick -> core digest the first time it ended
    std::map<u32, NetplayDigestParts> live_parts;
    std::mt19937 rng{0xC0FFEEu};
    u32 next_load = 40;
    u32 replay_until = 0; // ticks up to this one are played again
    int loads = 0, checked = 0, mismatches = 0;
    u8 k_seen[25] = {}; // the distances N + k - N loaded from
    std::string first_mismatch;
    ScopedEnv env{EnvCase{{"PSX_NET_SNAP_DENSE", "24"}}};

    void SetUp() override
    {
        if (GetParam())
            unsetenv("PSX_FORCE_INTERP");
        else
            setenv("PSX_FORCE_INTERP", "1", 1);
        DispatchTest::SetUp();
        s_test = this;
        set_rows({{0x5C4, 0, &bios_row}});
        session = rb_idle_session();
        ASSERT_NE(session, nullptr);
        sknt_ih_reset(&history, 2);
        // The match the driver and the pads see: running, rollback, two seats.
        g_np.session = session;
        g_np.active = 1;
        g_np.rollback = 1;
        g_np.seats = 2;
        g_np.cpu = &cpu;
        g_psx_netplay_on = 1;
        const PsxNetplayRbBinding b{&session, &cpu_ptr, &history, &hc, &bios, &entry, &seats, &local, &delay,
                                    np_publish_hist_sio, np_rb_apply_frame_slot};
        psx_netplay_rb_bind(&b);
        testing::internal::CaptureStderr();
        psx_netplay_rb_start();
        testing::internal::GetCapturedStderr();
        ASSERT_NE(g_snaps, nullptr);
    }
    void TearDown() override
    {
        psx_netplay_rb_shutdown();
        psx_netplay_rb_bind(nullptr);
        g_np.session = nullptr;
        g_np.active = g_np.rollback = 0;
        g_np.cpu = nullptr;
        g_psx_netplay_on = 0;
        sknt_session_destroy(session);
        unsetenv("PSX_FORCE_INTERP");
        s_test = nullptr;
        DispatchTest::TearDown();
    }

    static void bios_row(CPUState* c)
    {
        if (c->gpr[9] != 0x40) {
            bios_a0(c);
            return;
        }
        c->pc = c->gpr[31];
        s_test->end_tick(c, c->gpr[4]);
    }

    // The end of tick t. Nothing with a destructor may live here: the load escapes past it.
    void end_tick(CPUState* c, u32 t)
    {
        psx_cyc_batch_flush();
        NetplayDigestParts parts;
        netplay_core_digest_parts(c, &parts);
        const u32 core = parts.core;
        auto seen = live_core.find(t);
        if (seen == live_core.end()) {
            live_core[t] = core;
            live_parts[t] = parts;
        } else if (t <= replay_until) {
            checked++;
            if (seen->second != core && mismatches++ == 0) {
                const NetplayDigestParts& l = live_parts[t];
                first_mismatch = "tick " + std::to_string(t) + " after load " + std::to_string(loads) + ":" +
                                 (l.cpu != parts.cpu ? " cpu" : "") + (l.clocks != parts.clocks ? " clocks" : "") +
                                 (l.timers != parts.timers ? " timers" : "") + (l.ram != parts.ram ? " ram" : "") +
                                 (l.dirty != parts.dirty ? " dirty" : "");
            }
        }
        // The next tick's pads, as the match layer applies a sealed row.
        for (int slot = 0; slot < 2; slot++)
            np_rb_apply_frame_slot(slot, t + 1, pad_of(slot, t + 1), 0, 0, 0, 0x80, 0x80);
        // The frame's end: the snapshot request and the poll at the check's own address.
        sknt_session_set_sim_tick(session, t);
        g_irq_latches.s_last_interrupt_check_pc = c->pc;
        psx_netplay_rb_request_snap(t);
        psx_netplay_rb_poll(c, c->pc);
        if (t != next_load || loads == k_pairs)
            return;
        // N: one of the ticks 1..24 back that the cadence kept (a replayed tick's request
        // queues it in the dense window again, so not every one of them is held).
        next_load = t + 1 + rng() % 12;
        u32 held[24], count = 0;
        for (u32 k = 1; k <= 24; k++)
            if (rbe_snap_ring_has(g_snaps, t - k))
                held[count++] = t - k;
        if (count == 0) {
            ADD_FAILURE() << "no snapshot within 24 ticks of " << t;
            return;
        }
        const u32 n = held[rng() % count];
        k_seen[t - n] = 1;
        loads++;
        replay_until = t;
        g_pending_load_tick = n;
        g_pending_load_valid = 1;
        g_live_realign_pending = 1;
        sknt_session_set_sim_tick(session, n + 1);
        psx_netplay_rb_poll(c, c->pc); // the load
        ASSERT_EQ(g_pending_resume_valid, 1) << "tick " << n;
        ASSERT_EQ(c->pc, g_pending_resume_pc);
        // The pads are the host's, not the machine's: the replay applies N + 1's again.
        for (int slot = 0; slot < 2; slot++)
            np_rb_apply_frame_slot(slot, n + 1, pad_of(slot, n + 1), 0, 0, 0, 0x80, 0x80);
        psx_netplay_rb_flush_resume(); // escapes to the scheduler at the resume address
    }
};

TEST_P(RbReplay, EveryReplayedTickGivesTheCoreDigestItGaveLive)
{
    psx_game_tables_install(GetParam() ? &guest_rb_replay::k_psx_game_tables : nullptr);
    guest_a_vector_install();
    cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/rb_replay.exe");
    testing::internal::CaptureStderr();
    psx_scheduler_run(&cpu);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(run.exited) << err.substr(0, 4000);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(loads, k_pairs);
    EXPECT_GT(checked, k_pairs * 5);
    EXPECT_EQ(mismatches, 0) << first_mismatch;
    EXPECT_EQ(live_core.size(), 1000u);
    int distances = 0;
    for (u8 seen : k_seen)
        distances += seen;
    EXPECT_GE(distances, 16) << "loads from near and far back";
    EXPECT_TRUE(k_seen[24] || k_seen[23] || k_seen[22]) << "a load from the far end of the window";
}

INSTANTIATE_TEST_SUITE_P(Both, RbReplay, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "translated" : "interpreted"); });

} // namespace
