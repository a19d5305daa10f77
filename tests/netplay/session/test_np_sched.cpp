// The scheduler binding against the rollback driver: the episode queries from a real episode
// object put in the driver's place, the counters from its state, and the movie, lockstep and
// boot-digest phases from the driver's movie state set by hand: the gate table, the lockstep
// stall tag's priority, the forwarders and the null binding.
#include "netplay/session/np_sched.h"

#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_sched_internal.h"
#include "netplay/session/np_rb_fmv.h"
#include "netplay/session/np_rb_state.h"
#include "netplay/session/np_rb_verify.h"
#include "runtime/gpu/gpu_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the scheduler reads of the driver, set through the driver's own state.
struct Driver {
    SkntRollback* rb = nullptr;
    Driver()
    {
        // The episode object gets stub callbacks that do nothing and return 0. The tests set its
        // phase by hand and only read it back, so it needs no real load, step or input row.
        SkntRollbackConfig cfg{};
        SkntRollbackCallbacks cb{};
        cb.load_state = [](void*, uint32_t) { return 0; };
        cb.advance_sim = [](void*) { return 0; };
        cb.get_input_row = [](void*, uint32_t, uint32_t, SkntInputFrame*) { return 0; };
        rb = sknt_rb_create(&cfg, &cb);
        g_rb = rb;
        // Default member initialisers run before the constructor body, so clear() can already use
        // hc and ring although they are declared further down.
        clear();
    }
    ~Driver()
    {
        // clear() writes the phase into rb, so it must run while rb still exists. Each global is
        // then emptied before the object it points to is destroyed, and the binding goes too
        // because it holds the address of this object's hc.
        clear();
        g_rb = nullptr;
        sknt_rb_destroy(rb);
        g_snaps = nullptr;
        g_rb_bound = 0;
        g_rb_bind = PsxNetplayRbBinding{};
        rbe_snap_ring_destroy(ring);
    }
    // The boot digest gate bound to a window that has no tick-0 digest yet (hold), or synced.
    SkntHashConfirm hc{};
    RbeSnapRing* ring = rbe_snap_ring_create(1);
    // The synced flag is written last, after the reset, so the value the caller asked for is the
    // one that stays. The ring is never filled here, so with hold set there is no tick-0 digest to
    // find.
    void dig0(int hold)
    {
        g_rb_bind = PsxNetplayRbBinding{};
        g_rb_bind.hash_confirm = &hc;
        g_rb_bound = 1;
        g_snaps = ring;
        rb_boot_dig0_reset();
        g_boot_dig0_synced = hold ? 0 : 1;
    }
    // Returns the driver to rest: idle, no movie window, digest synced, counters zero. It leaves
    // the binding in place, which is why the destructor removes that separately.
    void clear()
    {
        phase(SKNT_RB_PHASE_IDLE);
        movie(0, 0, 0, 0);
        dig0(0);
        g_rb_rtt_ema_ms = 0;
        g_episode_count = 0;
        g_stat_replay_ticks_total = 0;
    }
    // The movie phases at tick 0 (no session): media on the screen (the display in 24-bit mode,
    // already seen), the desync hold, the sticky heal and the settle window running; lockstep
    // alone is the lockstep window running.
    static void movie(int media, int desync, int heal, int settle, int lockstep = 0)
    {
        // The raw value goes into the display depth while the flags are reduced to 0 or 1, so a
        // media value of 7 gives depth 7 and a flag of 1.
        display_depth = media;
        g_was_in_fmv = u8(media != 0);
        g_fmv_desync_unmatched = u8(desync != 0);
        g_fmv_unmatched_desync_arm_sim = 0;
        // An end tick of 1 still lies ahead of tick 0, so the window is running; an end tick of 0
        // means it is not.
        g_post_fmv_heal_sticky_until = heal ? 1 : 0;
        g_fmv_settle_until = settle ? 1 : 0;
        g_fmv_lockstep_until = lockstep ? 1 : 0;
        g_fmv_media_end_sim = g_fmv_media_lo = g_fmv_media_hi = 0;
    }
    // Puts the phase in directly, without walking through the steps of an episode, so a test can
    // reach any phase in one call.
    void phase(u32 p) { sknt_rb_set_phase(rb, p); }
    void active(int on) { phase(on ? SKNT_RB_PHASE_BEGUN : SKNT_RB_PHASE_IDLE); }
    void tip_holding(int on) { phase(on ? SKNT_RB_PHASE_TIP_HOLD : SKNT_RB_PHASE_IDLE); }
};

} // namespace

namespace {

class NpSched : public ::testing::Test {
protected:
    Driver drv;
    SkntSession* session = nullptr;
    // The scheduler is given the addresses of these fields, not their values, so they must live
    // until TearDown has removed the binding.
    int32_t delay = 3, prediction = 4, slot = 0;
    SkntSessionStats st{};
    // Static because the clock callback captures nothing. It is not reset between tests, so a test
    // that depends on the time has to set it first.
    static inline uint64_t clock_ms = 5000;
    void SetUp() override
    {
        static const SkntOsClock c{[](void*) { return clock_ms; }, nullptr, nullptr, nullptr};
        sknt_os_clock_set(&c);
        // The record is a local and is gone when SetUp returns; only the pointers inside it have
        // to stay valid. The final 1 is the relay_forced value.
        const NpSchedBindRecord r{&session, &delay, &prediction, &slot, 1};
        np_sched_bind(&r);
        st.player_count = 2;
    }
    void TearDown() override
    {
        np_sched_bind(nullptr);
        sknt_os_clock_set(nullptr);
    }
};

TEST_F(NpSched, BindingCarriesTheRecordAndTheGatesInOrder)
{
    EXPECT_EQ(g_sb.session, &session);
    EXPECT_EQ(g_sb.delay, &delay);
    EXPECT_EQ(g_sb.prediction, &prediction);
    EXPECT_EQ(g_sb.local_slot, &slot);
    EXPECT_EQ(g_sb.relay_forced, 1u);
    EXPECT_EQ(g_sb.rollback_floor, nullptr);
    EXPECT_EQ(g_sb.user, nullptr);
    // The gates are compared by address, since two with the same signature could be swapped
    // without the compiler noticing.
    EXPECT_EQ(g_sb.now_ms, &np_gate_now_ms);
    EXPECT_EQ(g_sb.rtt_ms, &np_gate_rtt_ms);
    EXPECT_EQ(g_sb.episode_active, &np_gate_episode_active);
    EXPECT_EQ(g_sb.tip_holding, &np_gate_tip_holding);
    EXPECT_EQ(g_sb.lockstep_no_invent, &np_gate_lockstep_no_invent);
    EXPECT_EQ(g_sb.lockstep_stall_tag, &np_gate_lockstep_stall_tag);
    EXPECT_EQ(g_sb.media_active, &np_gate_media_active);
    EXPECT_EQ(g_sb.desync_hold, &np_gate_desync_hold);
    EXPECT_EQ(g_sb.pre_admit_hold, &np_gate_pre_admit_hold);
    EXPECT_EQ(g_sb.episode_count, &np_gate_episode_count);
    EXPECT_EQ(g_sb.replay_ticks_total, &np_gate_replay_ticks_total);
}

TEST_F(NpSched, GatesAnswerFromTheDriver)
{
    // Bit 32 is set on purpose: cut to 32 bits, 0x100001234 becomes 0x1234. The replay total below
    // also has bit 32 set but must come through whole.
    clock_ms = 0x1'0000'1234ull;
    EXPECT_EQ(np_gate_now_ms(nullptr), 0x1234u) << "the snapshot ring's clock, as u32";
    g_rb_rtt_ema_ms = 37;
    g_episode_count = 9;
    g_stat_replay_ticks_total = 0x1'0000'0005ull;
    EXPECT_EQ(np_gate_rtt_ms(nullptr), 37u);
    EXPECT_EQ(np_gate_episode_count(nullptr), 9u);
    EXPECT_EQ(np_gate_replay_ticks_total(nullptr), 0x1'0000'0005ull);
    // Every phase but idle is an episode; only phase 5 holds at the tip.
    for (u32 p = SKNT_RB_PHASE_IDLE; p <= SKNT_RB_PHASE_ABORTED; p++) {
        drv.phase(p);
        EXPECT_EQ(np_gate_episode_active(nullptr), p != SKNT_RB_PHASE_IDLE) << p;
        EXPECT_EQ(np_gate_tip_holding(nullptr), p == SKNT_RB_PHASE_TIP_HOLD) << p;
    }
    drv.phase(SKNT_RB_PHASE_IDLE);
    for (int v : {0, 1, 7}) {
        drv.movie(v, 0, 0, 0);
        EXPECT_EQ(np_gate_media_active(nullptr), v != 0);
        drv.movie(0, v, 0, 0);
        EXPECT_EQ(np_gate_desync_hold(nullptr), v != 0);
    }
    drv.movie(0, 0, 0, 0, 1);
    EXPECT_TRUE(np_gate_lockstep_no_invent(nullptr, 1, 2, &st));
    drv.movie(0, 0, 0, 0);
    EXPECT_FALSE(np_gate_lockstep_no_invent(nullptr, 1, 2, &st));

    // The first row is the one that holds: tick 1, no episode, digest not synced. Each later row
    // changes one of these conditions, and that alone must lift the hold.
    const struct {
        u32 sim;
        int active, dig0;
        bool hold;
    } holds[] = {{1, 0, 1, true}, {1, 0, 0, false}, {2, 0, 1, false}, {1, 1, 1, false}, {0, 0, 1, false}};
    for (const auto& h : holds) {
        SCOPED_TRACE(h.sim * 100 + h.active * 10 + h.dig0);
        drv.active(h.active);
        drv.dig0(h.dig0);
        const char* text = nullptr;
        EXPECT_EQ(np_gate_pre_admit_hold(nullptr, h.sim, h.sim, &text), h.hold);
        EXPECT_STREQ(text ? text : "", h.hold ? "boot_dig0_wait" : "");
    }
}

TEST_F(NpSched, LockstepStallTagPriority)
{
    // Each row drops the strongest condition of the row before, so the next tag has to win. The
    // last row has every window off, which makes fmv_lockstep the fallback answer.
    const struct {
        int media, desync, heal, settle;
        const char* tag;
    } rows[] = {{1, 1, 1, 1, "fmv_media"},  {0, 1, 1, 1, "fmv_desync_hold"}, {0, 0, 1, 1, "heal_sticky"},
                {0, 0, 0, 1, "fmv_settle"}, {0, 0, 0, 0, "fmv_lockstep"}};
    for (const auto& r : rows) {
        drv.movie(r.media, r.desync, r.heal, r.settle);
        EXPECT_STREQ(np_gate_lockstep_stall_tag(nullptr), r.tag);
    }
}

TEST_F(NpSched, ForwardersPassArgumentsAndResultsThrough)
{
    EXPECT_EQ(np_sched_real_delay_enabled(), sknt_sched_real_delay_enabled());
    EXPECT_EQ(np_sched_wire_for_sim(77), sknt_sched_wire_for_sim(77));
    np_sched_set_admit_stall("custom");
    EXPECT_STREQ(np_sched_admit_stall_tag(), "custom");
    // This compares pointers, not text: the forwarder must return the scheduler's own string.
    EXPECT_EQ(np_sched_admit_stall_tag(), sknt_sched_admit_stall_tag());
    np_sched_clear_admit_stall();
    EXPECT_STREQ(np_sched_admit_stall_tag(), "");

    // Through the scheduler to the driver and back: the tick-1 hold and a lockstep miss.
    drv.dig0(1);
    st.highest_remote_tip = 4;
    st.remote_lead = 3;
    EXPECT_EQ(np_sched_pre_admit(1, 1, &st), 1);
    EXPECT_STREQ(np_sched_admit_stall_tag(), "boot_dig0_wait");
    // The digest hold is still set here, so the 0 comes from the missing stats alone.
    EXPECT_EQ(np_sched_pre_admit(1, 1, nullptr), 0);
    drv.dig0(0);
    drv.movie(1, 1, 0, 0, 1);
    const char* text = nullptr;
    EXPECT_EQ(np_sched_on_remote_miss(1, 5, 5, &st, 4, &text), 1);
    EXPECT_STREQ(text, "fmv_media") << "media over a desync hold";
    np_sched_post_admit(0);
    EXPECT_STREQ(np_sched_admit_stall_tag(), "");

    drv.clear();
    np_sched_note_episode_boundary();
    EXPECT_TRUE(g_cushion_rebuild);
    np_sched_reset_session();
    EXPECT_FALSE(g_cushion_rebuild);
    psx_netplay_timesync_on_episode_boundary();
    EXPECT_TRUE(g_cushion_rebuild);
    // The catch-up window ends 2500 ms after the clock: 10000 + 2500 = 12500.
    clock_ms = 10000;
    np_sched_arm_absurd_invent_catchup();
    EXPECT_EQ(g_absurd_catchup_until_ms, 12500u);
    np_sched_note_mispredict(6);
    EXPECT_EQ(g_ts_debt_ms, 35u) << "20 + 20 x 3 / 4 while no tick EMA";
    // Emptied so that the next value shows what a depth of 2 adds by itself, the base of 20.
    g_ts_debt_ms = 0;
    np_sched_note_mispredict(2);
    EXPECT_EQ(g_ts_debt_ms, 20u);
    np_sched_note_remote_hit(1, 5);
    np_sched_sync_delay_from_session(); // no session: D stays
    EXPECT_EQ(delay, 3);
}

TEST_F(NpSched, NullBindingLeavesEveryGateAbsent)
{
    np_sched_bind(nullptr);
    // The driver is set to hold and the clock and round trip are non-zero, so a zero or missing
    // hold below can only mean that the gates are not consulted.
    drv.dig0(1);
    drv.movie(0, 0, 0, 0, 1);
    g_rb_rtt_ema_ms = 99;
    clock_ms = 777;
    EXPECT_EQ(sched_now(), 0u);
    EXPECT_EQ(sched_rtt_raw(), 0u);
    st.highest_remote_tip = 10;
    st.remote_lead = 9;
    EXPECT_EQ(np_sched_pre_admit(1, 1, &st), 0) << "no hold without the gate";
    const char* text = nullptr;
    np_sched_on_remote_miss(1, 1, 1, &st, 4, &text);
    EXPECT_STRNE(text, "fmv_lockstep") << "nothing reaches the driver";
}

} // namespace
