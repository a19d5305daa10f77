// The scheduler binding against a recording stand-in of the rollback driver (this file defines
// every function of netplay_rb.h, so the runtime's stand-in is not linked here): the gate
// table, the lockstep stall tag's priority, the forwarders and the null binding.
#include "netplay/session/np_sched.h"

#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_sched_internal.h"
#include "netplay/session/netplay_rb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Driver {
    int active = 0, tip_holding = 0, lockstep = 0, media = 0, desync = 0, heal = 0, settle = 0, dig0 = 0;
    u32 rtt = 0, episodes = 0;
    u64 replay = 0;
    int calls = 0;
};
Driver g_driver;

} // namespace

void psx_netplay_poll_snap(CPUState*, u32) { g_driver.calls++; }
int psx_netplay_rb_recover_null_pc(CPUState*, u32*) { return g_driver.calls++, 0; }
u32 psx_netplay_rb_sticky_bb_pc(void) { return g_driver.calls++, 0; }
int psx_netplay_rb_active(void) { return g_driver.calls++, g_driver.active; }
int psx_netplay_rb_tip_holding(void) { return g_driver.calls++, g_driver.tip_holding; }
u32 psx_netplay_rb_episode_count(void) { return g_driver.calls++, g_driver.episodes; }
u64 psx_netplay_rb_replay_ticks_total(void) { return g_driver.calls++, g_driver.replay; }
u32 psx_netplay_rb_rtt_estimate_ms(void) { return g_driver.calls++, g_driver.rtt; }
int psx_netplay_rb_lockstep_no_invent(void) { return g_driver.calls++, g_driver.lockstep; }
int psx_netplay_rb_fmv_media_active(void) { return g_driver.calls++, g_driver.media; }
int psx_netplay_rb_fmv_desync_hold(void) { return g_driver.calls++, g_driver.desync; }
int psx_netplay_rb_post_fmv_heal_sticky(void) { return g_driver.calls++, g_driver.heal; }
int psx_netplay_rb_fmv_settle_active(void) { return g_driver.calls++, g_driver.settle; }
int psx_netplay_rb_boot_dig0_gate(void) { return g_driver.calls++, g_driver.dig0; }
u32 psx_netplay_rb_confirmed_remaining(void) { return g_driver.calls++, 0; }
u32 psx_netplay_rb_episode_target(void) { return g_driver.calls++, 0; }
void psx_netplay_rb_flush_resume(void) { g_driver.calls++; }
u32 psx_netplay_rb_boot_dig0_mismatch_since_ms(void) { return g_driver.calls++, 0; }
int psx_netplay_rb_media_kf_busy(void) { return g_driver.calls++, 0; }

namespace {

class NpSched : public ::testing::Test {
protected:
    SkntSession* session = nullptr;
    int32_t delay = 3, prediction = 4, slot = 0;
    SkntSessionStats st{};
    static inline uint64_t clock_ms = 5000;
    void SetUp() override
    {
        g_driver = Driver{};
        static const SkntOsClock c{[](void*) { return clock_ms; }, nullptr, nullptr, nullptr};
        sknt_os_clock_set(&c);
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
    clock_ms = 0x1'0000'1234ull;
    EXPECT_EQ(np_gate_now_ms(nullptr), 0x1234u) << "the snapshot ring's clock, as u32";
    g_driver.rtt = 37;
    g_driver.episodes = 9;
    g_driver.replay = 0x1'0000'0005ull;
    EXPECT_EQ(np_gate_rtt_ms(nullptr), 37u);
    EXPECT_EQ(np_gate_episode_count(nullptr), 9u);
    EXPECT_EQ(np_gate_replay_ticks_total(nullptr), 0x1'0000'0005ull);
    const struct {
        int Driver::*field;
        bool (*gate)(void*);
    } flags[] = {{&Driver::active, np_gate_episode_active},
                 {&Driver::tip_holding, np_gate_tip_holding},
                 {&Driver::media, np_gate_media_active},
                 {&Driver::desync, np_gate_desync_hold}};
    for (const auto& f : flags) {
        for (int v : {0, 1, 7}) {
            g_driver.*f.field = v;
            EXPECT_EQ(f.gate(nullptr), v != 0);
        }
        g_driver.*f.field = 0;
    }
    g_driver.lockstep = 2;
    EXPECT_TRUE(np_gate_lockstep_no_invent(nullptr, 1, 2, &st));
    g_driver.lockstep = 0;
    EXPECT_FALSE(np_gate_lockstep_no_invent(nullptr, 1, 2, &st));

    const struct {
        u32 sim;
        int active, dig0;
        bool hold;
    } holds[] = {{1, 0, 1, true}, {1, 0, 0, false}, {2, 0, 1, false}, {1, 1, 1, false}, {0, 0, 1, false}};
    for (const auto& h : holds) {
        SCOPED_TRACE(h.sim * 100 + h.active * 10 + h.dig0);
        g_driver.active = h.active;
        g_driver.dig0 = h.dig0;
        const char* text = nullptr;
        EXPECT_EQ(np_gate_pre_admit_hold(nullptr, h.sim, h.sim, &text), h.hold);
        EXPECT_STREQ(text ? text : "", h.hold ? "boot_dig0_wait" : "");
    }
}

TEST_F(NpSched, LockstepStallTagPriority)
{
    const struct {
        int media, desync, heal, settle;
        const char* tag;
    } rows[] = {{1, 1, 1, 1, "fmv_media"},  {0, 1, 1, 1, "fmv_desync_hold"}, {0, 0, 1, 1, "heal_sticky"},
                {0, 0, 0, 1, "fmv_settle"}, {0, 0, 0, 0, "fmv_lockstep"}};
    for (const auto& r : rows) {
        g_driver.media = r.media;
        g_driver.desync = r.desync;
        g_driver.heal = r.heal;
        g_driver.settle = r.settle;
        EXPECT_STREQ(np_gate_lockstep_stall_tag(nullptr), r.tag);
    }
}

TEST_F(NpSched, ForwardersPassArgumentsAndResultsThrough)
{
    EXPECT_EQ(np_sched_real_delay_enabled(), sknt_sched_real_delay_enabled());
    EXPECT_EQ(np_sched_wire_for_sim(77), sknt_sched_wire_for_sim(77));
    np_sched_set_admit_stall("custom");
    EXPECT_STREQ(np_sched_admit_stall_tag(), "custom");
    EXPECT_EQ(np_sched_admit_stall_tag(), sknt_sched_admit_stall_tag());
    np_sched_clear_admit_stall();
    EXPECT_STREQ(np_sched_admit_stall_tag(), "");

    // Through the scheduler to the driver and back: the tick-1 hold and a lockstep miss.
    g_driver.dig0 = 1;
    st.highest_remote_tip = 4;
    st.remote_lead = 3;
    EXPECT_EQ(np_sched_pre_admit(1, 1, &st), 1);
    EXPECT_STREQ(np_sched_admit_stall_tag(), "boot_dig0_wait");
    EXPECT_EQ(np_sched_pre_admit(1, 1, nullptr), 0);
    g_driver.dig0 = 0;
    g_driver.lockstep = 1;
    g_driver.media = 1;
    g_driver.desync = 1;
    const char* text = nullptr;
    EXPECT_EQ(np_sched_on_remote_miss(1, 5, 5, &st, 4, &text), 1);
    EXPECT_STREQ(text, "fmv_media") << "media over a desync hold";
    np_sched_post_admit(0);
    EXPECT_STREQ(np_sched_admit_stall_tag(), "");

    g_driver = Driver{};
    np_sched_note_episode_boundary();
    EXPECT_TRUE(g_cushion_rebuild);
    np_sched_reset_session();
    EXPECT_FALSE(g_cushion_rebuild);
    psx_netplay_timesync_on_episode_boundary();
    EXPECT_TRUE(g_cushion_rebuild);
    clock_ms = 10000;
    np_sched_arm_absurd_invent_catchup();
    EXPECT_EQ(g_absurd_catchup_until_ms, 12500u);
    np_sched_note_mispredict(6);
    EXPECT_EQ(g_ts_debt_ms, 35u) << "20 + 20 x 3 / 4 while no tick EMA";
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
    g_driver = Driver{};
    g_driver.dig0 = 1;
    g_driver.lockstep = 1;
    g_driver.rtt = 99;
    clock_ms = 777;
    EXPECT_EQ(sched_now(), 0u);
    EXPECT_EQ(sched_rtt_raw(), 0u);
    st.highest_remote_tip = 10;
    st.remote_lead = 9;
    EXPECT_EQ(np_sched_pre_admit(1, 1, &st), 0) << "no hold without the gate";
    const char* text = nullptr;
    np_sched_on_remote_miss(1, 1, 1, &st, 4, &text);
    EXPECT_STRNE(text, "fmv_lockstep");
    EXPECT_EQ(g_driver.calls, 0) << "nothing reaches the driver";
}

} // namespace
