// The self-check's settings from its switches, and its mash input against a Python model of
// the xorshift32 rule (tests/snapshot/savestate_checks.py), with every new word pressing a
// button at rate 100.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "runtime/core/util/psx_switches.h"
#include "runtime/snapshot/selfcheck_internal.h"
#include "tests/snapshot/savestate_fixture.h"

namespace {

// Feeds the self-check through environment variables alone and judges it by what it prints and the
// pad words it returns. Each init call re-reads the switches, starts the self-check on the
// fixture's machine and keeps the start-up text in lines. One test compares that text with the
// bounded settings; the other steps through 400 frame boundaries per seed and hands the same seed,
// rate and count to the Python model. TearDown clears the variables before resetting the cached
// switches, so nothing carries into the next test.
class SelfcheckTest : public SavestateTest {
protected:
    void TearDown() override
    {
        for (const char* v : {"PSX_RB_SELFCHECK", "PSX_RB_SELFCHECK_INTERVAL", "PSX_RB_SELFCHECK_SPAN",
                              "PSX_RB_SELFCHECK_PRIME", "PSX_RB_SELFCHECK_MASH", "PSX_RB_SELFCHECK_MASH_RATE",
                              "PSX_RB_SELFCHECK_MASH_SEED"})
            unsetenv(v);
        psx_switches_reset_for_tests();
        psx_selfcheck_reset_for_tests();
        SavestateTest::TearDown();
    }
    // Variables from an earlier call in the same test stay set; only the listed ones change. The
    // last call of the mash test relies on this: it passes just the mash switch and inherits the
    // enabled self-check.
    void init(std::initializer_list<std::pair<const char*, const char*>> env)
    {
        psx_selfcheck_reset_for_tests();
        for (auto [k, v] : env)
            setenv(k, v, 1);
        psx_switches_reset_for_tests();
        testing::internal::CaptureStderr();
        psx_selfcheck_init(&cpu, k_bios, k_entry);
        lines = testing::internal::GetCapturedStderr();
    }
    std::string lines;
};

TEST_F(SelfcheckTest, SwitchesGiveTheBoundedSettings)
{
    init({{"PSX_RB_SELFCHECK", "0"}});
    EXPECT_EQ(psx_selfcheck_enabled(), 0);
    EXPECT_EQ(lines, "");
    init({{"PSX_RB_SELFCHECK", "1"}, {"PSX_RB_SELFCHECK_INTERVAL", "10"}, {"PSX_RB_SELFCHECK_SPAN", "2"},
          {"PSX_RB_SELFCHECK_PRIME", "9"}});
    EXPECT_EQ(psx_selfcheck_enabled(), 1);
    // Low values are raised (interval 10 to 120, span 2 to 4) and prime 9 is cut to 4; rate and
    // seed are unset, so they show their defaults.
    EXPECT_EQ(lines, "corvane: selfcheck enabled interval=120 span=4 fault=0 prime=4 mash=0 rate=75 seed=12648430\n");
    init({{"PSX_RB_SELFCHECK", "1"}, {"PSX_RB_SELFCHECK_INTERVAL", "2000000"}, {"PSX_RB_SELFCHECK_SPAN", "500"},
          {"PSX_RB_SELFCHECK_PRIME", "0"}, {"PSX_RB_SELFCHECK_MASH_RATE", "0"}, {"PSX_RB_SELFCHECK_MASH_SEED", "0"}});
    // Seed 0 has to become 1, because xorshift maps zero to zero and would never produce another
    // word.
    EXPECT_EQ(lines, "corvane: selfcheck enabled interval=1000000 span=120 fault=0 prime=0 mash=0 rate=1 seed=1\n");
    EXPECT_EQ(psx_selfcheck_resim_active(), 0);
    EXPECT_EQ(psx_selfcheck_input_locked(), 0);
}

TEST_F(SelfcheckTest, MashWordsFollowTheXorshiftModel)
{
    for (auto [seed, rate] : {std::pair{"12648430", "75"}, std::pair{"99", "100"}, std::pair{"7", "1"}}) {
        init({{"PSX_RB_SELFCHECK", "1"}, {"PSX_RB_SELFCHECK_MASH", "1"}, {"PSX_RB_SELFCHECK_MASH_SEED", seed},
              {"PSX_RB_SELFCHECK_MASH_RATE", rate}});
        const int n = 400;
        std::ostringstream words;
        u16 last = 0xFFFF;
        u32 presses = 0, changes = 0;
        for (int i = 0; i < n; i++) {
            PsxNetPad pad{};
            ASSERT_EQ(psx_selfcheck_mash_override(&pad), 1);
            PsxNetPad again{};
            psx_selfcheck_mash_override(&again);
            ASSERT_EQ(again.buttons, pad.buttons) << "one word per boundary";
            char w[8];
            std::snprintf(w, sizeof w, "%04x\n", pad.buttons);
            words << w;
            // Pad bits are active low, so 0xFFFF means nothing held. A return to 0xFFFF counts as
            // a change but not as a press.
            if (pad.buttons != last) {
                changes++;
                presses += pad.buttons != 0xFFFF;
            }
            last = pad.buttons;
            psx_selfcheck_finish_frame(1); // held: no window, one boundary
        }
        const ProcessRun r = run_ss_checks({"mash", seed, rate, std::to_string(n)});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(words.str(), r.out) << "seed " << seed << " rate " << rate;
        EXPECT_EQ(g_sc.mash_edges, changes);
        if (std::string(rate) == "100") {
            EXPECT_EQ(presses, changes) << "every new word presses a button";
        }
    }
    init({{"PSX_RB_SELFCHECK_MASH", "0"}});
    PsxNetPad pad{};
    EXPECT_EQ(psx_selfcheck_mash_override(&pad), 0) << "mash off";
}

} // namespace
