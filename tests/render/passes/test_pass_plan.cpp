// The records' layout against ctypes structures, and the planning, budget, cost, smoothing
// and image-choice helpers against the Python model of their formulas on random inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "render/pipeline/render_pass.h"
#include "tests/render/passes/pass_test_util.h"
#include "tests/support/files.h"

namespace {

// Both macros append to a local string named out and expand to one expression without a semicolon,
// so that uses can be chained with commas.
#define FIELD(rec, f) out += std::string(#rec "." #f " ") + std::to_string(offsetof(rec, f)) + "\n"
#define SIZE(rec) out += std::string(#rec " ") + std::to_string(sizeof(rec)) + "\n"

// The text is compared as a whole, so the order of records and fields here must equal the order in
// which the model prints them.
std::string layout()
{
    std::string out;
    SIZE(ZUDIvaRenderRect);
    FIELD(ZUDIvaRenderRect, struct_size), FIELD(ZUDIvaRenderRect, word), FIELD(ZUDIvaRenderRect, x);
    FIELD(ZUDIvaRenderRect, y), FIELD(ZUDIvaRenderRect, w), FIELD(ZUDIvaRenderRect, h);
    SIZE(ZUDIvaRenderPassFrame);
    FIELD(ZUDIvaRenderPassFrame, struct_size), FIELD(ZUDIvaRenderPassFrame, period);
    FIELD(ZUDIvaRenderPassFrame, offset), FIELD(ZUDIvaRenderPassFrame, x), FIELD(ZUDIvaRenderPassFrame, y);
    FIELD(ZUDIvaRenderPassFrame, w), FIELD(ZUDIvaRenderPassFrame, h);
    SIZE(ZUDIvaRenderView);
    FIELD(ZUDIvaRenderView, struct_size), FIELD(ZUDIvaRenderView, rotation), FIELD(ZUDIvaRenderView, translation);
    FIELD(ZUDIvaRenderView, mode), FIELD(ZUDIvaRenderView, reference_distance), FIELD(ZUDIvaRenderView, x_scale);
    FIELD(ZUDIvaRenderView, y_scale), FIELD(ZUDIvaRenderView, x_offset), FIELD(ZUDIvaRenderView, y_offset);
    SIZE(RenderPassAttempt);
    FIELD(RenderPassAttempt, reason), FIELD(RenderPassAttempt, attempt), FIELD(RenderPassAttempt, plan);
    FIELD(RenderPassAttempt, guest_cycle), FIELD(RenderPassAttempt, status), FIELD(RenderPassAttempt, alpha_q16);
    FIELD(RenderPassAttempt, struct_size), FIELD(RenderPassAttempt, rect), FIELD(RenderPassAttempt, gl);
    SIZE(RenderPassStats);
    FIELD(RenderPassStats, plans), FIELD(RenderPassStats, planned), FIELD(RenderPassStats, wanted);
    FIELD(RenderPassStats, refused), FIELD(RenderPassStats, pass_attempts), FIELD(RenderPassStats, argument_refused);
    FIELD(RenderPassStats, status_refused), FIELD(RenderPassStats, begin_refused);
    FIELD(RenderPassStats, checkpoint_refused), FIELD(RenderPassStats, last_failure), FIELD(RenderPassStats, passes);
    FIELD(RenderPassStats, local_views), FIELD(RenderPassStats, local_attempts), FIELD(RenderPassStats, aborted);
    FIELD(RenderPassStats, discarded), FIELD(RenderPassStats, watchdog), FIELD(RenderPassStats, vram_leaks);
    FIELD(RenderPassStats, device_reads), FIELD(RenderPassStats, last_device_read);
    FIELD(RenderPassStats, last_device_read_width), FIELD(RenderPassStats, nesting_repairs);
    FIELD(RenderPassStats, last_abort_detail), FIELD(RenderPassStats, verify_checks);
    FIELD(RenderPassStats, verify_mismatch), FIELD(RenderPassStats, spans), FIELD(RenderPassStats, span_failures);
    FIELD(RenderPassStats, dropped), FIELD(RenderPassStats, last_pass_ms), FIELD(RenderPassStats, avg_pass_ms);
    FIELD(RenderPassStats, avg_begin_ms), FIELD(RenderPassStats, avg_guest_ms), FIELD(RenderPassStats, avg_end_ms);
    FIELD(RenderPassStats, avg_restore_ms), FIELD(RenderPassStats, guest_cycles_last);
    FIELD(RenderPassStats, disabled), FIELD(RenderPassStats, watchdog_flag);
    return out;
}

TEST(RenderPassRecords, LayoutEqualsTheCtypesModel)
{
    const ProcessRun r = run_pass_model({"records"});
    // Checked first, so that a model that could not run shows its stderr and not a difference in
    // layout.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(layout(), r.out);
}

// 17 significant digits bring a double back exactly, so the text file loses nothing of the inputs
// or results.
std::string g(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// Lines of "case => result" the model recomputes.
struct CaseFile {
    std::string text;
    void line(const std::string& c, const std::string& r) { text += c + " => " + r + "\n"; }
};

std::string phases_result(const RenderPassPlanInput& in)
{
    s32 alphas[64] = {};
    // Starts at 99 so that a call that leaves it unwritten shows as a mismatch in the line.
    u32 wanted = 99;
    const u32 n = render_pass_plan_phases(&in, alphas, &wanted);
    std::string s = std::to_string(wanted) + " " + std::to_string(n);
    for (u32 i = 0; i < n; i++)
        s += " " + std::to_string(alphas[i]);
    return s;
}

std::string select_result(const char* op, const std::vector<u32>& a, double p)
{
    // Marker values: the lists here hold at most five alphas, so 77 is no valid index, and an
    // output left unwritten on success shows.
    u32 lo = 77, hi = 77;
    float f = -1;
    int r;
    // The first letter picks plain select. Of the other two ops, character 4 is 's' in gen_select
    // and 'h' in gen_hold, and that sets the mode argument.
    if (op[0] == 's')
        r = render_pass_select(a.data(), u32(a.size()), p, &lo, &hi, &f);
    else
        r = render_pass_gen_select_mode(a.data(), u32(a.size()), p, op[4] == 'h', &lo, &hi, &f);
    // When nothing is chosen the outputs are left out, so their values are not compared.
    if (!r)
        return "0";
    char b[64];
    std::snprintf(b, sizeof b, "1 %u %u %.17g", lo, hi, double(f));
    return b;
}

TEST(RenderPassPlanning, PhasesBudgetCostAndChoiceEqualThePythonModel)
{
    // The fixed seed repeats the same cases on each run. The draws all come from this one
    // generator, so adding or removing one changes the cases after it.
    std::mt19937_64 rng(76);
    std::uniform_real_distribution<double> unit(0, 1);
    CaseFile cf;
    for (int i = 0; i < 3000; i++) {
        RenderPassPlanInput in{};
        in.window_length = 1000 + unit(rng) * 100000;
        // Gives about 0.3 to 40 events per window, with the next event up to two windows before or
        // after the window's start.
        in.event_period = in.window_length / (0.3 + unit(rng) * 40);
        in.window_start = unit(rng) * 1e6;
        in.next_event = in.window_start + (unit(rng) - 0.5) * 4 * in.window_length;
        // Zero cost and zero budget also meet: i = 77 is divisible by 7 and 11 but not by 5.
        in.cost = i % 7 == 0 ? 0 : unit(rng) * in.window_length / 4;
        in.budget = i % 5 == 0 ? -1 : i % 11 == 0 ? 0 : unit(rng) * in.window_length;
        in.most = u32(rng() % 20);
        // Negated last, so the fields derived from the length keep the sizes of a positive window.
        // At i = 0 the NaN event below comes together with it.
        if (i % 97 == 0)
            in.window_length = -in.window_length;
        if (i % 89 == 0)
            in.next_event = NAN;
        cf.line("phases " + g(in.next_event) + " " + g(in.event_period) + " " + g(in.window_start) + " " +
                    g(in.window_length) + " " + g(in.cost) + " " + g(in.budget) + " " + std::to_string(in.most),
                phases_result(in));
        const double idle = unit(rng) * 2000 - 500, prior = unit(rng) * 2000 - 500;
        // The window is 0 on every 13th round, and the fraction runs from -0.1 to 1.3, past both
        // ends of 0 to 1.
        const double window = i % 13 == 0 ? 0 : unit(rng) * 3000, fraction = unit(rng) * 1.4 - 0.1;
        cf.line("budget " + g(idle) + " " + g(prior) + " " + g(window) + " " + g(fraction),
                g(render_pass_budget(idle, prior, window, fraction)));
        const double avg = i % 3 ? unit(rng) * 10 : 0, sample = unit(rng) * 20 - 4;
        cf.line("ema " + g(avg) + " " + g(sample), g(render_pass_ema(avg, sample)));
        std::vector<u32> alphas;
        u32 at = 0;
        // Zero to five alphas, each 1 to 30000 above the last, so the list ascends and may pass
        // 65536.
        const u32 n = u32(rng() % 6);
        for (u32 k = 0; k < n; k++)
            alphas.push_back(at += 1 + u32(rng() % 30000));
        if (n >= 2 && i % 4 == 0)
            alphas[1] = alphas[0]; // equal neighbours
        // Reaches from below the first alpha to beyond the last: five steps of 30000 make 150000,
        // which is 2.29 in units of 65536.
        const double p = unit(rng) * 5 - 0.2;
        std::string list;
        for (u32 a : alphas)
            list += " " + std::to_string(a);
        for (const char* op : {"select", "gen_select", "gen_hold"})
            cf.line(std::string(op) + " " + g(p) + list, select_result(op, alphas, p));
        std::vector<u64> stamps;
        // Up to 35 stamps, more than the masks have bits, and possibly none. They take only 50
        // values, so ties occur, and current goes up to 33 and can lie past the list.
        const u32 count = u32(rng() % 36);
        std::string sl;
        for (u32 k = 0; k < count; k++) {
            stamps.push_back(rng() % 50);
            sl += " " + std::to_string(stamps.back());
        }
        const u32 mask = u32(rng()), occupied = i % 3 ? 0xFFFFFFFFu : u32(rng()), current = u32(rng() % 34);
        cf.line("oldest " + std::to_string(mask) + sl,
                std::to_string(render_pass_generation_oldest(mask, stamps.data(), count)));
        cf.line("gen_write " + std::to_string(current) + " " + std::to_string(occupied) + sl,
                std::to_string(render_pass_generation_write(current, occupied, stamps.data(), count)));
        int v[11];
        for (int& x : v)
            x = int(rng() % 3);
        v[0] &= 1, v[5] &= 1, v[10] &= 1; // the flip and the depth flags
        std::string vl;
        for (int x : v)
            vl += " " + std::to_string(x);
        cf.line("flip" + vl, std::to_string(render_pass_gen_flip_matches(v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                                                                        v[7], v[8], v[9], v[10])));
        const u64 pc = rng() % 100000;
        const u32 fc = u32(rng() % 2000);
        // Every tenth round sits at pc + 24 * fc or one above it: with fc = 100, i = 10 gives pc +
        // 2400 and i = 20 gives pc + 2401. The other rounds start at pc - 2000, which wraps around
        // as a u64 when pc is too small.
        const u64 cc = i % 10 == 0 ? pc + 24ull * fc + (i % 20 ? 0 : 1) : pc + (rng() % 40000) - 2000;
        cf.line("fresh " + std::to_string(pc) + " " + std::to_string(cc) + " " + std::to_string(fc),
                std::to_string(render_pass_stereo_pair_fresh(pc, cc, fc)));
    }
    // Cost sequences: warm-up, allocation skips, re-measures that shrink, hold and double
    // the interval.
    for (int seq = 0; seq < 40; seq++) {
        RenderPassCost c{};
        // The cost lines carry only the new sample, not the state before it, so each sequence
        // opens with a reset and the lines must stay in call order.
        cf.line("cost_reset", "");
        for (int step = 0; step < 400; step++) {
            if (rng() % 3 == 0) {
                const int r = render_pass_cost_note_plan(&c);
                cf.line("cost_plan", std::to_string(r) + " " + g(render_pass_cost_estimate(&c)) + " " +
                                         std::to_string(c.sample_count));
            } else {
                // About one sample in 17 is negative and one in 17 is NaN. The rest stay within
                // 100 to 150 in odd sequences and spread over 0 to 500 in even ones.
                const u64 odd = rng() % 17;
                const double t = odd == 0   ? -1.0
                                 : odd == 1 ? NAN
                                            : (seq % 2 ? 100 + unit(rng) * 50 : 500 * unit(rng));
                const int alloc = rng() % 9 == 0;
                render_pass_cost_add(&c, t, alloc);
                cf.line("cost_add " + g(t) + " " + std::to_string(alloc),
                        g(render_pass_cost_estimate(&c)) + " " + std::to_string(c.interval));
            }
        }
    }
    // A cost that never falls: every re-measure doubles the interval up to 960 plans.
    RenderPassCost steady{};
    cf.line("cost_reset", "");
    for (int round = 0; round < 7; round++) {
        for (int k = 0; k < 3; k++) {
            render_pass_cost_add(&steady, 100.0, 0);
            cf.line("cost_add 100 0", g(render_pass_cost_estimate(&steady)) + " " + std::to_string(steady.interval));
        }
        // Notes plans until the call answers nonzero, then the next round adds three samples. Each
        // plan is a case of its own, so the model must agree on the very plan at which the answer
        // changes.
        for (int r = 0; r == 0;) {
            r = render_pass_cost_note_plan(&steady);
            cf.line("cost_plan", std::to_string(r) + " " + g(render_pass_cost_estimate(&steady)) + " " +
                                     std::to_string(steady.sample_count));
        }
    }
    // An eighth set of samples, not written to the case file; only the interval below checks it.
    for (int k = 0; k < 3; k++)
        render_pass_cost_add(&steady, 100.0, 0);
    EXPECT_EQ(steady.interval, 960u);
    ScratchDir dir;
    write_file(dir / "cases.txt", cf.text);
    // One Python child recomputes the whole file. A nonzero exit fails the test, and the child's
    // output becomes the message.
    const ProcessRun r = run_pass_model({"check", (dir / "cases.txt").string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(RenderPassPlanning, TheCasesOfTheWindowAndTheChoice)
{
    // One source frame with presents at 0.01, 0.34 and 0.67 of it: the first is below 1/64.
    RenderPassPlanInput in{10.0, 33.0, 9.0, 100.0, 0.0, -1.0, 16};
    s32 a[64];
    u32 wanted = 0;
    // The window runs from 9 to 109 and presents fall at 10, 43, 76 and 109. The first is too
    // early and the last is the window's end, and neither counts in wanted. The others give 0.34 *
    // 65536 = 22282.24 and 0.67 * 65536 = 43909.12.
    ASSERT_EQ(render_pass_plan_phases(&in, a, &wanted), 2u);
    EXPECT_EQ(wanted, 2u);
    EXPECT_EQ(a[0], 22282);
    EXPECT_EQ(a[1], 43909);
    // Five phases with room for two: indices 1 and 3.
    RenderPassPlanInput five{20.0, 16.0, 0.0, 100.0, 10.0, 20.0, 16};
    // Presents fall at 20, 36, 52, 68 and 84 of 100, and a budget of 20 pays for two passes of
    // cost 10, while wanted still counts all five. 0.36 * 65536 = 23592.96 becomes 23593, so
    // alphas are rounded, not cut.
    ASSERT_EQ(render_pass_plan_phases(&five, a, &wanted), 2u);
    EXPECT_EQ(wanted, 5u);
    EXPECT_EQ(a[0], 23593); // 0.36
    EXPECT_EQ(a[1], 44564); // 0.68
    // No budget and no cost: nothing; a budget and no cost: one pass.
    RenderPassPlanInput broke{20.0, 16.0, 0.0, 100.0, 0.0, 0.0, 16};
    EXPECT_EQ(render_pass_plan_phases(&broke, a, &wanted), 0u);
    broke.budget = 1;
    EXPECT_EQ(render_pass_plan_phases(&broke, a, &wanted), 1u);
    // Halfway between two alphas: both at 0.5; within 1/256 of one: that one alone.
    const u32 alphas[] = {16384, 32768};
    u32 lo, hi;
    float f;
    // 0.375 * 65536 = 24576 lies 8192 into the 16384 between the alphas. A float holds 0.5
    // exactly, so plain equality works.
    ASSERT_EQ(render_pass_select(alphas, 2, 0.375, &lo, &hi, &f), 1);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 1u);
    EXPECT_EQ(f, 0.5f);
    // 60 past the first alpha is 60 / 16384 = 0.0037 of the way to the second, just under 1/256 =
    // 0.0039, so both indices name the first and the fraction is 0.
    ASSERT_EQ(render_pass_select(alphas, 2, (16384 + 60) / 65536.0, &lo, &hi, &f), 1);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(f, 0.0f);
}

} // namespace
