// The scheduler's switches (two names each, the first winning, read once, their first-use
// lines) and its log rate limits over a scripted minute of a peer whose inputs are always late.
#include "tests/netplay/lib/sched_fake.h"

#include <functional>

using namespace sched_test;

namespace {

using SkntSchedEnv = SchedTest;

// One switch under both of its names. The two values are chosen to read differently, so the result
// shows which name supplied it: the gap-1 grace gives 5 from the first name, where the second
// name's 99 is cut to 40. unset, from_psx and from_rbe are what read must return with neither name
// set, with the second alone, and with both.
struct SwitchRow {
    const char* rbe;
    const char* psx;
    const char* psx_value;
    const char* rbe_value;
    std::function<int(const ::SkntSchedSwitches&)> read;
    int unset, from_psx, from_rbe;
};

TEST_F(SkntSchedEnv, BothNamesTheFirstWinningEachReadOnce)
{
    // The values also cover parsing. "2" turns a switch on just as "1" does, while "yes" reads as
    // 0. Limits are clamped rather than refused: 500 for the invent grace becomes 200. A gap-1 cap
    // of -1 stands for no cap given.
    const SwitchRow rows[] = {
        {"RBE_RB_ZERO_DELAY", "PSX_RB_ZERO_DELAY", "1", "0", [](auto& s) { return int(s.zero_delay); }, 0, 1, 0},
        {"RBE_RB_TIMESYNC", "PSX_RB_TIMESYNC", "0", "1", [](auto& s) { return int(s.timesync); }, 1, 0, 1},
        {"RBE_RB_AUTO_DELAY", "PSX_RB_AUTO_DELAY", "0", "2", [](auto& s) { return int(s.auto_delay); }, 1, 0, 1},
        {"RBE_RB_ADAPT_DELAY", "PSX_RB_ADAPT_DELAY", "0", "1", [](auto& s) { return int(s.adapt_delay); }, 1, 0, 1},
        {"RBE_RB_GAP1_INVENT", "PSX_RB_GAP1_INVENT", "0", "1", [](auto& s) { return int(s.gap1_invent); }, 1, 0, 1},
        {"RBE_RB_GAP1_GRACE_MS", "PSX_RB_GAP1_GRACE_MS", "99", "5", [](auto& s) { return s.gap1_grace_cap; }, -1,
         40, 5},
        {"RBE_RB_INVENT_GRACE_MS", "PSX_RB_INVENT_GRACE_MS", "500", "0",
         [](auto& s) { return s.invent_grace_floor; }, 8, 200, 0},
        {"RBE_CROSS_OS_PACING_DIAG", "PSX_NETPLAY_CROSS_OS_PACING_DIAG", "1", "yes",
         [](auto& s) { return int(s.cross_os_diag); }, 0, 1, 0},
    };
    // Whatever reading the switches prints is caught and dropped here; the wording is checked in
    // FirstUseLines.
    testing::internal::CaptureStderr();
    for (const SwitchRow& r : rows) {
        SCOPED_TRACE(r.rbe);
        // set_switches also makes the next sched_switches call read the environment afresh.
        // Without that, the later steps would still see the values cached by the first.
        set_switches({});
        EXPECT_EQ(r.read(sched_switches()), r.unset);
        set_switches({{r.psx, r.psx_value}});
        EXPECT_EQ(r.read(sched_switches()), r.from_psx);
        set_switches({{r.psx, r.psx_value}, {r.rbe, ""}});
        EXPECT_EQ(r.read(sched_switches()), r.from_psx) << "an empty first name does not win";
        set_switches({{r.psx, r.psx_value}, {r.rbe, r.rbe_value}});
        EXPECT_EQ(r.read(sched_switches()), r.from_rbe);
        // A plain setenv does not cause a fresh read, so the values already taken must stand. In
        // every row psx_value gives a result other than from_rbe, so a second look at the
        // environment would show.
        setenv(r.rbe, r.psx_value, 1);
        EXPECT_EQ(r.read(sched_switches()), r.from_rbe) << "read once";
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(SkntSchedEnv, FirstUseLines)
{
    // The second row mixes both names with odd values. "3" counts as on for zero delay, and -5
    // becomes a cap of 0, which is still an override and so prints the cap line instead of the
    // adaptive one. Auto delay prints nothing when it is off, hence the absent entry.
    const struct {
        std::vector<std::pair<const char*, const char*>> env;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    } rows[] = {
        {{},
         {"rbe: consumption REAL-DELAY (§44: guest tick T plays wire T; local sample stored at T+D — D is a real "
          "cushion; RBE_RB_ZERO_DELAY=1 restores legacy)",
          "rbe: auto delay ON (§57: D provisioned from arrival misses/lateness, host-proposed; RBE_RB_AUTO_DELAY=0 "
          "off)",
          "rbe: gap1 invent ON (short grace then invent while remote_lead healthy)",
          "rbe: gap1 invent grace: adaptive §28 split (healthy/advancing tip waits a few ms; stale tip invents now; "
          "RBE_RB_GAP1_GRACE_MS forces a flat cap)",
          "rbe: invent grace floor=8 ms (minimum stall before hold-last invent; RBE_RB_INVENT_GRACE_MS — actual "
          "per-stall budget scales up from measured/synth RTT, see 'rb invent grace budget' lines; gap=1 uses a short "
          "cap, see §23)"},
         {}},
        {{{"PSX_RB_ZERO_DELAY", "3"},
          {"RBE_RB_AUTO_DELAY", "0"},
          {"PSX_RB_GAP1_INVENT", "0"},
          {"RBE_RB_GAP1_GRACE_MS", "-5"},
          {"PSX_RB_INVENT_GRACE_MS", "20"}},
         {"rbe: consumption ZERO-DELAY (legacy: guest tick T plays wire T+D sampled the same admit — no cushion, "
          "permanent pred_depth 1)",
          "rbe: gap1 invent OFF (short grace then invent while remote_lead healthy; RBE_RB_GAP1_INVENT=0)",
          "rbe: gap1 invent grace cap=0 ms (RBE_RB_GAP1_GRACE_MS override; §28 adaptive split disabled)",
          "rbe: invent grace floor=20 ms (minimum stall before hold-last invent; RBE_RB_INVENT_GRACE_MS — actual "
          "per-stall budget scales up from measured/synth RTT, see 'rb invent grace budget' lines; gap=1 uses a short "
          "cap, see §23)"},
         {"rbe: auto delay ON"}},
    };
    for (const auto& r : rows) {
        set_switches(r.env);
        testing::internal::CaptureStderr();
        // Two calls, because the first prints the lines and the second must add none: each
        // expected line has to appear exactly once.
        sknt_sched_wire_for_sim(1);
        sknt_sched_wire_for_sim(2);
        const std::string err = testing::internal::GetCapturedStderr();
        for (const std::string& line : r.lines)
            EXPECT_EQ(lines_of(err, line).size(), 1u) << line << "\n" << err;
        for (const std::string& line : r.absent)
            EXPECT_EQ(lines_of(err, line).size(), 0u) << line;
        // The total catches a line that neither list names.
        EXPECT_EQ(lines_of(err, "rbe: ").size(), r.lines.size()) << err;
    }
}

// A minute in which the peer's input for a tick never comes in time: each 16 ms tick misses,
// waits out its gap-1 grace and is invented, every attempt 1 ms apart. The cross-OS line is on.
TEST_F(SkntSchedEnv, AMinuteOfLateInputsKeepsEachLineToItsRate)
{
    set_switches({{"RBE_CROSS_OS_PACING_DIAG", "1"}});
    f.delay = 2;
    f.rtt = 10;
    uint32_t sim = 10;
    const uint32_t start = f.now;
    testing::internal::CaptureStderr();
    while (f.now - start < 60000) {
        const uint32_t tick_start = f.now;
        remote(sim, -1);
        // Set after remote(), so the miss is handled with a lead of 1 whatever remote() stored.
        st.remote_lead = 1;
        const char* text = nullptr;
        if (sknt_sched_pre_admit(sim, sim, &st) == 0) {
            // A non-zero answer means keep waiting, and 0 ends the wait with an invented input.
            // The 15 ms bound keeps the wait inside the tick, so setting the clock to tick_start +
            // 16 below never moves it back.
            while (sknt_sched_on_remote_miss(1, sim, sim, &st, 4, &text) && f.now - tick_start < 15)
                f.now++;
            sknt_sched_post_admit(1);
        }
        sim++;
        f.now = tick_start + 16;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // 60000 ms in steps of 16 give 3750 ticks. Lines limited to one a second come about 60 times,
    // the admit stats at one per 5 s about 12 times, and the 30 s scorecard once or twice. Invent
    // lines are thinned to one in 16: 3750 / 16 is 234 in integer division, so 232 to 236 pass.
    const struct {
        const char* line;
        size_t at_least, at_most;
    } rows[] = {
        {"rbe: runway ", 55, 61},      {"rbe: phase ctrl ", 55, 61},  {"rbe: cross_os_pacing platform=linux ", 55, 61},
        {"rbe: admit stats ", 11, 13}, {"rbe: scorecard dt=30.", 1, 2}, {"rbe: invent sim=", 3750 / 16 - 2, 3750 / 16 + 2},
    };
    for (const auto& r : rows) {
        const size_t n = lines_of(err, r.line).size();
        EXPECT_GE(n, r.at_least) << r.line;
        EXPECT_LE(n, r.at_most) << r.line;
    }
    // The check starts at index 1 because the first invention has none before it to form a burst
    // with.
    const std::vector<std::string> invents = lines_of(err, "rbe: invent sim=");
    for (size_t i = 1; i < invents.size(); i++)
        EXPECT_NE(invents[i].find(" (burst)"), std::string::npos) << "16 ms apart: all but the first of a burst";
}

} // namespace
