// The scheduler's auto-delay evaluation with its hysteresis, and the grace budget, against
// sched_model.py, a model written from their definitions: random windows of sampled leads,
// arrival misses and lateness go through the library's admission path, each evaluation's
// request and transit estimate are written down, and the model replays the stream; random
// grace cases are measured by how long a miss waits before it invents.
#include "tests/netplay/lib/sched_fake.h"

#include "tests/support/files.h"
#include "tests/support/process_run.h"

#include <cstdio>
#include <random>

using namespace sched_test;

namespace {

using SkntSchedModel = SchedTest;

void run_model(const std::string& path)
{
    const ProcessRun r = run_process({"python3", CORVANE_SOURCE_DIR "/tests/netplay/lib/sched_model.py", path}, 120000);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(SkntSchedModel, AutoDelayEvaluationsAgreeWithTheModel)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        set_switches({{"RBE_RB_TIMESYNC", "0"}}); // no pacing holds: every tick is sampled
        sknt_sched_reset_process_for_test();
        std::mt19937 rng(seed);
        f.delay = int32_t(3 + rng() % 8);
        f.session->committed_delay = uint8_t(f.delay);
        f.prediction = 4;
        f.slot = 0;
        bind();
        SchedTest::f.now = 100000;
        SkntSchedBinding b = fake_binding(f);
        b.relay_forced = seed % 2;
        sknt_sched_bind(&b);
        ScratchDir dir;
        const std::string path = (dir / "auto_delay.txt").string();
        FILE* out = std::fopen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fprintf(out, "start %d %u\n", f.delay, b.relay_forced);
        testing::internal::CaptureStderr();
        uint32_t sim = 1000;
        remote(sim, 2);
        sknt_sched_pre_admit(sim++, 0, &st); // starts the evaluation clock
        std::fprintf(out, "tick 2 0 0\n");
        // A regime of leads and misses lasts four windows, so that evaluations can agree.
        int lead_lo = 0, lead_hi = 0;
        uint32_t miss_pct = 0;
        for (int w = 0; w < 120; w++) {
            const uint32_t base = g_sp.ad_last_eval_ms;
            const uint32_t ticks = 90 + rng() % 140;
            const uint32_t spacing = 4990 / ticks;
            if (w % 4 == 0) {
                lead_lo = int(rng() % 9) - 4;
                lead_hi = lead_lo + int(rng() % 5);
                miss_pct = rng() % 3 == 0 ? 0 : rng() % 20;
            }
            for (uint32_t i = 0; i <= ticks; i++) {
                f.now = i < ticks ? base + 1 + i * spacing : base + 5000;
                const int32_t lead = lead_lo + int32_t(rng() % uint32_t(lead_hi - lead_lo + 1));
                const bool missed = rng() % 100 < miss_pct;
                const uint32_t late = missed ? rng() % (spacing - 1) : 0;
                remote(sim, lead);
                if (i == ticks)
                    std::fprintf(out, "eval %u %u\n", f.now, g_ts_tick_ema_ms);
                EXPECT_EQ(sknt_sched_pre_admit(sim, sim, &st), 0);
                if (i == ticks) {
                    const int request = take_request();
                    std::fprintf(out, "out %d %u\n", request, g_ss.have_transit ? g_transit_x16 : 0xFFFFFFFFu);
                    if (request >= 0) {
                        f.delay = request; // the session commits it
                        f.session->committed_delay = uint8_t(request);
                    }
                }
                std::fprintf(out, "tick %d %d %u\n", lead, missed ? 1 : 0, late);
                if (missed) {
                    const char* text = nullptr;
                    sknt_sched_on_remote_miss(1, sim, sim, &st, 4, &text);
                    f.now += late;
                    sknt_sched_note_remote_hit(nullptr, 1, sim);
                }
                sim++;
            }
        }
        testing::internal::GetCapturedStderr();
        std::fclose(out);
        run_model(path);
    }
}

TEST_F(SkntSchedModel, GraceBudgetsAgreeWithTheModel)
{
    std::mt19937 rng(7);
    ScratchDir dir;
    const std::string path = (dir / "budget.txt").string();
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    testing::internal::CaptureStderr();
    uint32_t wire = 5000;
    for (int floor : {8, 0, 30, 150}) {
        set_switches({{"RBE_RB_INVENT_GRACE_MS", std::to_string(floor).c_str()}});
        for (int i = 0; i < 400; i++) {
            f.delay = int32_t(rng() % 9) - 1;
            f.rtt = rng() % 3 == 0 ? rng() % 5 : rng() % 120;
            const bool gap1 = rng() % 2;
            wire += 2; // never the next tick: the wire-tick EMA is set by hand
            st.sim_tick = wire;
            st.remote_lead = 1;
            st.highest_remote_tip = gap1 ? wire - 1 : wire;
            g_sp.grace_expiry_streak = 0;
            const char* text = nullptr;
            f.now += 1000;
            const uint32_t start = f.now;
            int answer = miss(wire, wire, &text);
            g_sp.grace_wire_ema = rng() % 4 == 0 ? 0 : rng() % 40;
            while (answer && f.now - start < 1000) {
                f.now++;
                answer = miss(wire, wire, &text);
            }
            const uint32_t waited = answer ? 0xFFFFFFFFu : f.now - start;
            std::fprintf(out, "budget %d %d %u %u %s %u\n", floor, f.delay, g_sp.grace_wire_ema, f.rtt,
                         gap1 ? "gap1" : "runway", waited);
        }
    }
    testing::internal::GetCapturedStderr();
    std::fclose(out);
    run_model(path);
}

} // namespace
