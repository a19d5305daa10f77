// The controls of native overlay execution and the start-up switches that seed them: the
// block list's limits and hits, each switch's effect and message, their order and the rules
// that tell a set switch from an unset one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/util/psx_switches.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_loader_log.h"

namespace {

// These names are unset around each test and between table cases. A switch that a case sets but
// that is missing here would stay in the environment and change the results of later cases.
const char* const k_switches[] = {
    "PSX_NATIVE_BLOCK",         "PSX_OVERLAY_NATIVE_OFF",      "PSX_OVERLAY_IRQ_SUPPRESS",
    "PSX_OVERLAY_IRQ_RATELIMIT", "PSX_OVERLAY_IRQ_BUDGET",     "PSX_OVERLAY_IRQ_NO_CDROM",
    "PSX_OVERLAY_IRQ_DEFER_CDROM", "PSX_OVERLAY_IRQ_POST_PUMP", "PSX_OVERLAY_DIFF",
    "PSX_OVERLAY_DIFF_ADDR",
};

// The controls, the last message and the environment outlive a single test, so the fixture clears
// them on both sides: before, against variables inherited from the shell, and after, so that
// nothing set here reaches another suite in the same process.
class OverlayControls : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        for (const char* name : k_switches)
            unsetenv(name);
        // Follows the unsetting, just as the case loop repeats it after setenv, so that switch
        // state is reset against the environment the next read will see.
        psx_switches_reset_for_tests();
        overlay_controls_reset();
        // Empties the last message. Without it, a case that expects no message would find the text
        // left by the case before it.
        loader_log("%s", "");
    }
    static std::vector<u32> blocked()
    {
        // Sized for a full list, so the returned count can only shrink the vector to the entries
        // actually written.
        std::vector<u32> out(OVERLAY_NATIVE_BLOCK_CAP);
        out.resize(size_t(overlay_loader_native_block_list(out.data(), int(out.size()))));
        return out;
    }
};

TEST_F(OverlayControls, BlockListKeepsPhysicalAddressesOnceUpToItsLimit)
{
    // The return value is the list's length after the call. 0x80010000 and 0xA0010000 both reduce
    // to 0x00010000, so the second add leaves the length at 1.
    EXPECT_EQ(overlay_loader_native_block_add(0x80010000u), 1);
    EXPECT_EQ(overlay_loader_native_block_add(0xA0010000u), 1) << "the same physical address";
    EXPECT_EQ(overlay_loader_native_block_add(0x00020000u), 2);
    EXPECT_EQ(blocked(), (std::vector<u32>{0x10000u, 0x20000u}));
    EXPECT_EQ(overlay_native_blocked(0x00010000u), 1);
    EXPECT_EQ(overlay_native_blocked(0x80020000u), 1);
    EXPECT_EQ(overlay_native_blocked(0x80030000u), 0);
    // Of the three queries above, the two that matched are counted; the miss on 0x80030000 and the
    // repeated add are not.
    EXPECT_EQ(overlay_loader_native_block_hits(), 2u);
    u32 one = 0;
    EXPECT_EQ(overlay_loader_native_block_list(&one, 1), 2) << "the count, with only what fits copied";
    EXPECT_EQ(one, 0x10000u);
    // Filled with ones because an unused slot set to zero would otherwise look the same as one
    // never written.
    u32 spare[4] = {~0u, ~0u, ~0u, ~0u};
    EXPECT_EQ(overlay_loader_native_block_list(spare, 4), 2);
    EXPECT_EQ(spare[2], ~0u) << "nothing written past the count";
    // Two entries are already listed, so i starts at 2: the first add is 0x80100008 and returns 3,
    // and the last returns the capacity. ASSERT stops at the first wrong length.
    for (u32 i = 2; i < OVERLAY_NATIVE_BLOCK_CAP; ++i)
        ASSERT_EQ(overlay_loader_native_block_add(0x80100000u + 4 * i), int(i) + 1);
    EXPECT_EQ(overlay_loader_native_block_add(0x80200000u), -1);
    // A full list still recognises an address it holds and returns its length; -1 is kept for a
    // new address that has no room.
    EXPECT_EQ(overlay_loader_native_block_add(0x80010000u), OVERLAY_NATIVE_BLOCK_CAP) << "listed already";
    overlay_loader_native_block_clear();
    EXPECT_TRUE(blocked().empty());
    EXPECT_EQ(overlay_loader_native_block_hits(), 0u);

    // Suppression settings restart their counts.
    overlay_irq_controls()->call_counter = 7;
    overlay_irq_controls()->suppressed = 9;
    // Any nonzero first argument switches suppression on: 5 reads back as 1 below. The counters
    // were made nonzero beforehand so that the zeros prove a restart.
    EXPECT_EQ(overlay_loader_set_irq_suppress(5, 3), 1);
    int on = 0;
    u32 rate = 0;
    u64 suppressed = 1;
    overlay_loader_get_irq_suppress(&on, &rate, &suppressed);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(rate, 3u);
    EXPECT_EQ(suppressed, 0u);
    EXPECT_EQ(overlay_irq_controls()->call_counter, 0u);
}

// Each switch alone: what it sets and the message it leaves.
TEST_F(OverlayControls, EachStartUpSwitchSetsItsControlAndSaysSo)
{
    // Each row gives the environment, then the expected message and controls. The empty row fixes
    // the defaults: native execution on, everything else zero.
    const struct {
        std::vector<std::pair<const char*, const char*>> env;
        std::string message;
        // Physical addresses in the order first seen. In the long list 0xA0020000 becomes 0x20000,
        // 0 and junk add nothing, 0x1F030000x counts up to its x, and 65536 repeats 0x10000, which
        // leaves three entries.
        std::vector<u32> blocked;
        // A value of "0" or an empty one leaves a flag unset, yet "00" sets it, as the
        // PSX_OVERLAY_IRQ_NO_CDROM row shows. PSX_OVERLAY_IRQ_SUPPRESS takes precedence over a
        // rate limit given with it, so that row expects a rate of 0.
        int native_exec, suppress;
        // Numbers follow C prefixes: "0x10" is 16 and "010" is 8. A rate limit of 0 is raised to 1
        // and also turns suppression on, while a budget leaves suppression off.
        u32 rate_limit, budget;
        int no_cdrom, defer_cdrom, pump, diff;
        u32 diff_addr;
    } cases[] = {
        {{}, "", {}, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {{{"PSX_NATIVE_BLOCK", "0x80010000, 0x00010000\t0xA0020000,0,junk 0x1F030000x,65536"}},
         "PSX_NATIVE_BLOCK seeded 3 native-block entries from '0x80010000, 0x00010000\t0xA0020000,0,junk "
         "0x1F030000x,65536'",
         {0x10000u, 0x20000u, 0x1F030000u}, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {{{"PSX_NATIVE_BLOCK", "0x80010000"}}, "PSX_NATIVE_BLOCK seeded 1 native-block entry from '0x80010000'",
         {0x10000u}, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {{{"PSX_NATIVE_BLOCK", ", 0"}}, "PSX_NATIVE_BLOCK seeded 0 native-block entries from ', 0'", {}, 1, 0, 0, 0,
         0, 0, 0, 0, 0},
        {{{"PSX_NATIVE_BLOCK", ""}}, "", {}, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {{{"PSX_OVERLAY_NATIVE_OFF", "1"}}, "PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot", {}, 0,
         0, 0, 0, 0, 0, 0, 0, 0},
        {{{"PSX_OVERLAY_NATIVE_OFF", "0"}}, "", {}, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {{{"PSX_OVERLAY_IRQ_SUPPRESS", "yes"}, {"PSX_OVERLAY_IRQ_RATELIMIT", "5"}},
         "PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot", {}, 1, 1, 0, 0, 0, 0, 0, 0,
         0},
        {{{"PSX_OVERLAY_IRQ_RATELIMIT", "0x10"}}, "PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 16 call(s)",
         {}, 1, 1, 16, 0, 0, 0, 0, 0, 0},
        {{{"PSX_OVERLAY_IRQ_RATELIMIT", "0"}}, "PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 1 call(s)",
         {}, 1, 1, 1, 0, 0, 0, 0, 0, 0},
        {{{"PSX_OVERLAY_IRQ_BUDGET", "010"}}, "PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every 8 guest cycle(s)",
         {}, 1, 0, 0, 8, 0, 0, 0, 0, 0},
        {{{"PSX_OVERLAY_IRQ_BUDGET", "0x1FFFFFFFF"}},
         "PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every 4294967295 guest cycle(s)", {}, 1, 0, 0,
         0xFFFFFFFFu, 0, 0, 0, 0, 0},
        {{{"PSX_OVERLAY_IRQ_NO_CDROM", "00"}}, "PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed",
         {}, 1, 0, 0, 0, 1, 0, 0, 0, 0},
        {{{"PSX_OVERLAY_IRQ_DEFER_CDROM", "1"}}, "PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred",
         {}, 1, 0, 0, 0, 0, 1, 0, 0, 0},
        {{{"PSX_OVERLAY_IRQ_POST_PUMP", "1"}}, "PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled",
         {}, 1, 0, 0, 0, 0, 0, 1, 0, 0},
        {{{"PSX_OVERLAY_DIFF", "1"}}, "PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot", {}, 1, 0, 0, 0,
         0, 0, 0, 1, 0},
        {{{"PSX_OVERLAY_DIFF", ""}}, "", {}, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {{{"PSX_OVERLAY_DIFF_ADDR", "0x80012345"}}, "PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x80012345",
         {}, 1, 0, 0, 0, 0, 0, 0, 0, 0x80012345u},
        // All at once: read in the table's order, so the last message is the diff address's.
        {{{"PSX_NATIVE_BLOCK", "0x80010000"}, {"PSX_OVERLAY_NATIVE_OFF", "1"}, {"PSX_OVERLAY_IRQ_RATELIMIT", "3"},
          {"PSX_OVERLAY_IRQ_BUDGET", "100"}, {"PSX_OVERLAY_IRQ_NO_CDROM", "1"}, {"PSX_OVERLAY_IRQ_DEFER_CDROM", "1"},
          {"PSX_OVERLAY_IRQ_POST_PUMP", "1"}, {"PSX_OVERLAY_DIFF", "1"}, {"PSX_OVERLAY_DIFF_ADDR", "64"}},
         "PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x00000040", {0x10000u}, 0, 1, 3, 100, 1, 1, 1, 1, 64},
    };
    for (const auto& c : cases) {
        // Drops the previous row's variables and controls, so each row starts from the defaults.
        clear();
        std::string trace;
        for (const auto& [name, value] : c.env) {
            setenv(name, value, 1);
            trace += std::string(name) + "='" + value + "' ";
        }
        SCOPED_TRACE(trace);
        psx_switches_reset_for_tests();
        // A marker that differs from both 0 and the all-ones value: it must survive when neither
        // the budget nor the pump is set, and be replaced when either is.
        overlay_irq_controls()->last_check_cycle = 5;
        overlay_loader_apply_switches();
        // Holds just the latest message, so the row with several switches also checks the order in
        // which they are applied.
        EXPECT_EQ(std::string(overlay_loader_last_msg()), c.message);
        EXPECT_EQ(blocked(), c.blocked);
        EXPECT_EQ(overlay_loader_get_native_exec(), c.native_exec);
        const OverlayIrqControls& irq = *overlay_irq_controls();
        EXPECT_EQ(irq.suppress, c.suppress);
        EXPECT_EQ(irq.rate_limit, c.rate_limit);
        EXPECT_EQ(irq.cycle_budget, c.budget);
        EXPECT_EQ(irq.skip_cdrom_only, c.no_cdrom);
        EXPECT_EQ(irq.defer_cdrom, c.defer_cdrom);
        EXPECT_EQ(irq.post_call_pump, c.pump);
        // The budget and the pump start without a last check.
        EXPECT_EQ(irq.last_check_cycle, c.budget || c.pump ? ~u64(0) : 5u);
        // Mode and address are independent: giving an address alone leaves the diff mode at 0.
        EXPECT_EQ(overlay_loader_diff_mode(), c.diff);
        // The address is kept as written, 0x80012345, and not reduced to a physical one as block
        // list entries are.
        EXPECT_EQ(overlay_loader_diff_address(), c.diff_addr);
    }
}

} // namespace
