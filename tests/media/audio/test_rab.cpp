// The rate-adaptive resampling buffer: its checks and sizes, the start and the controller's
// edges on small configs, a sox sine resampled from 44,100 to 48,000 Hz judged by a numpy fit,
// and the fill it settles at against a consumer whose clock runs 0.3 % fast or slow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <vector>

#include "runtime/media/audio/rab.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

// The allocation failures the buffer reports are asked for on purpose: the sanitizer's
// allocator answers them with null, as the C library does, instead of stopping the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

RabConfig startup_config(double out_rate, double target_ms)
{
    RabConfig c{};
    rab_config_defaults(&c);
    c.input_rate = 44100.0;
    c.output_rate = out_rate;
    c.target_ms = target_ms;
    c.ki = 0.0;
    return c;
}

struct Rab {
    RabState st{};
    explicit Rab(const RabConfig& c) { EXPECT_EQ(rab_init(&st, &c), 0); }
    ~Rab() { rab_free(&st); }
};

TEST(Rab, InitChecksRunInOrderAndTouchNothingOnFailure)
{
    RabConfig good = startup_config(48000.0, 60.0);
    struct Case {
        const char* what;
        void (*edit)(RabConfig&);
        int code;
    } cases[] = {
        {"channels 3", [](RabConfig& c) { c.channels = 3; }, 2},
        {"channels 0 before odd taps", [](RabConfig& c) { c.channels = 0; c.taps = 31; }, 2},
        {"taps 31", [](RabConfig& c) { c.taps = 31; }, 3},
        {"taps 2", [](RabConfig& c) { c.taps = 2; }, 3},
        {"taps odd before phases", [](RabConfig& c) { c.taps = 5; c.phases = 8; }, 3},
        {"phases 8", [](RabConfig& c) { c.phases = 8; }, 4},
        {"phases before rates", [](RabConfig& c) { c.phases = 15; c.input_rate = 0; }, 4},
        {"input rate 0", [](RabConfig& c) { c.input_rate = 0; }, 5},
        {"output rate negative", [](RabConfig& c) { c.output_rate = -1; }, 5},
        {"output rate NaN", [](RabConfig& c) { c.output_rate = NAN; }, 5},
    };
    for (const Case& k : cases) {
        RabConfig c = good;
        k.edit(c);
        RabState st;
        std::memset(&st, 0xAB, sizeof st);
        EXPECT_EQ(rab_init(&st, &c), k.code) << k.what;
        EXPECT_EQ(((unsigned char*)&st)[0], 0xAB) << k.what;
    }
    EXPECT_EQ(rab_init(nullptr, &good), 1);
    RabState st{};
    EXPECT_EQ(rab_init(&st, nullptr), 1);
}

// Tables and rings too large for the address space: the allocation fails and is reported;
// a failed ring gives the table back (the leak check of the sanitizer build holds it to that).
TEST(Rab, AllocationFailuresAreReported)
{
    RabConfig table = startup_config(48000.0, 60.0);
    table.taps = 1 << 30;
    table.phases = 1 << 30; // 4 EiB of coefficients
    RabState st{};
    EXPECT_EQ(rab_init(&st, &table), 6);
    EXPECT_EQ(st.table, nullptr);
    EXPECT_EQ(st.ring, nullptr);
    RabConfig ring = startup_config(48000.0, 60.0);
    ring.span_ms = 1e13; // petabytes of ring
    EXPECT_EQ(rab_init(&st, &ring), 7);
    EXPECT_EQ(st.table, nullptr);
    EXPECT_EQ(st.ring, nullptr);
}

TEST(Rab, CapacityFollowsTargetAndSpan)
{
    for (auto [target, cap] : {std::pair{60.0, 12382}, {300.0, 15028}}) {
        Rab r(startup_config(48000.0, target));
        EXPECT_EQ(r.st.capacity, cap) << target;
        EXPECT_EQ(r.st.read_pos, 15.0);
        EXPECT_DOUBLE_EQ(r.st.step, 44100.0 / 48000.0);
    }
}

TEST(Rab, DefaultsKeepTheIntegralGain)
{
    RabConfig c{};
    c.ki = 0.25;
    rab_config_defaults(&c);
    EXPECT_EQ(c.ki, 0.25);
    EXPECT_EQ(c.input_rate, 48000.0);
    EXPECT_EQ(c.target_ms, 180.0);
    EXPECT_EQ(c.reserve2, 235.0);
}

TEST(Rab, SilentWithoutUnderrunsUntilTheTargetFillIsReached)
{
    Rab r(startup_config(48000.0, 60.0));
    std::vector<int16_t> out(2 * 1024, 7);
    rab_pull(&r.st, out.data(), 1024);
    for (int16_t s : out)
        ASSERT_EQ(s, 0);
    // Half the target pushed: still silent, still no underrun.
    std::vector<int16_t> loud(2 * 1323, 20000);
    rab_push(&r.st, loud.data(), 1323);
    rab_pull(&r.st, out.data(), 256);
    for (int16_t s : out)
        ASSERT_EQ(s, 0);
    EXPECT_EQ(r.st.started, 0);
    RabStats s;
    rab_get_stats(&r.st, &s);
    EXPECT_EQ(s.underruns, 0u);
    EXPECT_EQ(s.pushed, 1323u);
    EXPECT_EQ(s.pulled, 1280u);
    // Past the target (the read position starts 15 frames in) it plays, ramping up over 3 ms
    // (144 frames at 48 kHz) to the level.
    rab_push(&r.st, loud.data(), 1323);
    rab_push(&r.st, loud.data(), 100);
    rab_pull(&r.st, out.data(), 1024);
    EXPECT_EQ(r.st.started, 1);
    EXPECT_LT(std::abs(out[0]), 400);
    EXPECT_NEAR(out[2 * 200], 20000, 20);
    // Drained dry: underruns are counted and the held frame fades out.
    for (int i = 0; i < 4; i++)
        rab_pull(&r.st, out.data(), 1024);
    rab_get_stats(&r.st, &s);
    EXPECT_GT(s.underruns, 0u);
    EXPECT_EQ(out[2 * 1023], 0);
}

// Input and output at 1,000 Hz: one frame is one ms of fill, and the first pull's smoothed
// error is err x dt / (smoothing + dt).
TEST(Rab, DeadBandAndTimeStepClamp)
{
    RabConfig c = startup_config(1000.0, 60.0);
    c.input_rate = 1000.0;
    // Fill 60 is inside the band; 61 and 59 sit on its edges and count as errors.
    struct Band {
        int frames;
        double err;
    } band[] = {{75, 0.0}, {76, 1.0 / 60.0}, {74, -1.0 / 60.0}};
    for (const Band& b : band) {
        Rab r(c);
        std::vector<int16_t> in(2 * b.frames, 0), out(2);
        rab_push(&r.st, in.data(), b.frames);
        rab_pull(&r.st, out.data(), 1);
        EXPECT_DOUBLE_EQ(r.st.stats.last_fill_ms, b.frames - 15.0);
        EXPECT_NEAR(r.st.smoothed_err, b.err * 1.0 / 76.0, 1e-12) << b.frames;
    }
    // dt from the pull's length at 44,100 Hz, clamped to 0.1-100 ms.
    RabConfig d = startup_config(44100.0, 60.0);
    for (auto [frames, dt] : {std::pair{1, 0.1}, {10, 10000.0 / 44100.0}, {1024, 1024000.0 / 44100.0}, {5000, 100.0}}) {
        Rab r(d);
        std::vector<int16_t> out(2 * (size_t)frames);
        rab_pull(&r.st, out.data(), frames); // empty: err = -1
        EXPECT_NEAR(r.st.smoothed_err, -dt / (75.0 + dt), 1e-12) << frames;
    }
}

// Producer: 735 frames per 1/60 s of guest time. Consumer: 1,024-frame pulls at 48 kHz on a
// clock running `skew` fast. Returns the output and the fill seen by each pull.
struct Sim {
    std::vector<int16_t> out;
    std::vector<double> fill, at_s;
    RabStats stats{};
};

Sim simulate(const std::vector<int16_t>& in, double skew, double target_ms, double seconds)
{
    Rab r(startup_config(48000.0, target_ms));
    Sim sim;
    const double pull_period = 1024.0 / (48000.0 * (1.0 + skew));
    size_t pushed = 0;
    double next_push = 0.0, next_pull = 0.0;
    std::vector<int16_t> buf(2 * 1024);
    while (next_pull < seconds) {
        if (next_push <= next_pull) {
            size_t n = std::min<size_t>(735, in.size() / 2 - pushed);
            rab_push(&r.st, in.data() + 2 * pushed, (int64_t)n);
            pushed += n;
            next_push += 1.0 / 60.0;
        } else {
            rab_pull(&r.st, buf.data(), 1024);
            sim.out.insert(sim.out.end(), buf.begin(), buf.end());
            sim.fill.push_back(r.st.stats.last_fill_ms);
            sim.at_s.push_back(next_pull);
            next_pull += pull_period;
        }
    }
    rab_get_stats(&r.st, &sim.stats);
    return sim;
}

std::vector<int16_t> sox_sine(double seconds)
{
    ScratchDir dir;
    std::string raw = (dir / "sine.raw").string();
    char len[32];
    std::snprintf(len, sizeof len, "%.3f", seconds);
    ProcessRun r = run_process({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", "-t", "raw",
                                raw, "synth", len, "sine", "1000", "vol", "0.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<u8> bytes = read_file_bytes(raw);
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// Prefilled to the target, then 147 frames in for every 160 out (the two rates' ratio): the
// fill stays inside the dead band, so the output is the filter's work alone.
TEST(Rab, SoxSineResampledTo48kHzFitsAnIdealSine)
{
    std::vector<int16_t> in = sox_sine(4.0);
    ASSERT_EQ(in.size(), 2u * 176400);
    Rab r(startup_config(48000.0, 60.0));
    const size_t prefill = 2646 + 15;
    rab_push(&r.st, in.data(), (int64_t)prefill);
    std::vector<int16_t> out(2 * 160 * ((in.size() / 2 - prefill) / 147));
    for (size_t i = 0, at = prefill; at + 147 <= in.size() / 2; i++, at += 147) {
        rab_pull(&r.st, out.data() + 2 * 160 * i, 160);
        rab_push(&r.st, in.data() + 2 * at, 147);
    }
    EXPECT_EQ(r.st.stats.underruns, 0u);
    EXPECT_EQ(r.st.stats.overflows, 0u);
    EXPECT_EQ(r.st.correction, 0.0);
    ScratchDir dir;
    std::string raw = (dir / "out.raw").string();
    write_file(raw, out.data(), out.size() * 2);
    // Skip the start ramp (3 ms) with a margin.
    ProcessRun p = run_process({NUMPY_PYTHON, RAB_SINE_FIT, raw, "48000", "4800"});
    ASSERT_EQ(p.status, 0) << p.err;
    double freq = 0, snr = 0, amp = 0;
    ASSERT_EQ(std::sscanf(p.out.c_str(), "freq=%lf snr=%lf amp=%lf", &freq, &snr, &amp), 3) << p.out;
    EXPECT_GE(snr, 60.0) << p.out;
    EXPECT_NEAR(freq, 1000.0, 0.1) << p.out; // 0.01 %
    EXPECT_NEAR(amp, 0.5, 0.005) << p.out;
}

TEST(Rab, FillSettlesWhereTheProportionalLawPutsIt)
{
    std::vector<int16_t> in(2 * 44100 * 61, 1000);
    const double target = 100.0;
    for (double skew : {0.003, -0.003}) {
        Sim sim = simulate(in, skew, target, 60.0);
        EXPECT_EQ(sim.stats.underruns, 0u) << skew;
        EXPECT_EQ(sim.stats.overflows, 0u) << skew;
        // Where kp x error = skew: 15 % below (fast consumer) or above (slow) the target.
        double expect = target * (1.0 - skew / 0.02);
        double sum = 0, lo = 1e9, hi = -1e9;
        int n = 0;
        for (size_t i = 0; i < sim.fill.size(); i++)
            if (sim.at_s[i] >= 40.0) {
                sum += sim.fill[i];
                lo = std::min(lo, sim.fill[i]);
                hi = std::max(hi, sim.fill[i]);
                n++;
            }
        ASSERT_GT(n, 0);
        EXPECT_NEAR(sum / n, expect, 1.5) << skew;
        EXPECT_GT(lo, expect - 15.0) << skew;
        EXPECT_LT(hi, expect + 15.0) << skew;
    }
}

} // namespace
