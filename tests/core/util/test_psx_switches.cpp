// The environment-switch registry: its rows are unique and well formed, each rule turns a
// small table of values into what its owner relied on reading them itself, and a value is
// read once and kept until the test reset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "runtime/core/util/psx_switches.h"

namespace {

unsigned row_index(const char* name)
{
    for (unsigned i = 0; i < k_psx_switch_count; i++)
        if (std::string(k_psx_switches[i].name) == name)
            return i;
    ADD_FAILURE() << name << " is no row";
    return 0;
}

// value null: unset.
void set_env(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
    psx_switches_reset_for_tests();
}

bool plain_text(const char* s)
{
    if (!s || !*s)
        return false;
    for (; *s; s++)
        if (*s == '\t' || *s == '\n')
            return false;
    return true;
}

TEST(Switches, RowsAreUniqueAndWellFormed)
{
    std::set<std::string> names;
    for (const PsxSwitchRow& row : k_psx_switches) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        EXPECT_TRUE(names.insert(name).second) << "row twice";
        // The program's own switches are PSX_; the host audio's legacy switch, the texture
        // pack folder and the xdelta3 decoder keep their CORVANE_ names, and the netplay
        // library's are SKNT_ and its rollback scheduler's RBE_ (it reads them itself); the
        // game layer's are VELK_.
        const bool library = std::string(row.owner) == "netplay/lib";
        const bool game = std::string(row.owner).rfind("game/", 0) == 0;
        EXPECT_TRUE(name.rfind("PSX_", 0) == 0 || name == "CORVANE_AUDIO_LEGACY" || name == "CORVANE_HD_TEXTURE_ROOT"
                    || name == "CORVANE_XDELTA3" || (name.rfind("SKNT_", 0) == 0 && library)
                    || (name.rfind("RBE_", 0) == 0 && library) || (name.rfind("VELK_", 0) == 0 && game));
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos);
        EXPECT_TRUE(plain_text(row.meaning));
        EXPECT_TRUE(std::filesystem::is_directory(std::string(CORVANE_SOURCE_DIR) + "/" + row.owner)) << row.owner;
        EXPECT_TRUE(row.shown == nullptr || plain_text(row.shown));
        switch (psx_switch_kind(row.rule)) {
        case PSX_SWITCH_KIND_FLAG:
            EXPECT_EQ(row.fallback, psx_switch_parse(row, nullptr)) << "the default is what unset gives";
            break;
        case PSX_SWITCH_KIND_INT:
            EXPECT_LE(row.min, row.max);
            if (row.rule == PSX_SWITCH_INT_CLAMPED) {
                EXPECT_GE(row.fallback, row.min);
                EXPECT_LE(row.fallback, row.max);
            }
            break;
        case PSX_SWITCH_KIND_TEXT:
            EXPECT_TRUE(plain_text(row.takes));
            break;
        }
    }
}

// Each rule on the values that tell it apart, read through the environment.
TEST(Switches, EachRuleReadsItsValues)
{
    const struct {
        const char* name;
        const char* value; // null: unset
        int64_t want;
    } cases[] = {
        // the house rule: off when unset, empty or beginning with "0"
        {"PSX_FORCE_INTERP", nullptr, 0}, {"PSX_FORCE_INTERP", "", 0}, {"PSX_FORCE_INTERP", "0", 0},
        {"PSX_FORCE_INTERP", "00", 0}, {"PSX_FORCE_INTERP", "1", 1}, {"PSX_FORCE_INTERP", "no", 1},
        // on unless beginning with "0"
        {"PSX_MMIO_WAIT", nullptr, 1}, {"PSX_MMIO_WAIT", "", 1}, {"PSX_MMIO_WAIT", "0", 0},
        {"PSX_MMIO_WAIT", "0x1", 0}, {"PSX_MMIO_WAIT", "off", 1},
        // on only when beginning with "1"
        {"PSX_IDLE_SKIP", nullptr, 0}, {"PSX_IDLE_SKIP", "", 0}, {"PSX_IDLE_SKIP", "1", 1},
        {"PSX_IDLE_SKIP", "10", 1}, {"PSX_IDLE_SKIP", "2", 0}, {"PSX_IDLE_SKIP", "yes", 0},
        // on unless exactly "0"
        {"PSX_SPU_SAMPLE_EVENTS", nullptr, 1}, {"PSX_SPU_SAMPLE_EVENTS", "", 1},
        {"PSX_SPU_SAMPLE_EVENTS", "0", 0}, {"PSX_SPU_SAMPLE_EVENTS", "00", 1},
        // a non-empty value decides, else the owner's default
        {"PSX_HLE_SCHEDULER", nullptr, -1}, {"PSX_HLE_SCHEDULER", "", -1}, {"PSX_HLE_SCHEDULER", "0", 0},
        {"PSX_HLE_SCHEDULER", "07", 0}, {"PSX_HLE_SCHEDULER", "x", 1},
        // on when set, not empty and not exactly "0"
        {"PSX_OVERLAY_NATIVE_OFF", nullptr, 0}, {"PSX_OVERLAY_NATIVE_OFF", "", 0},
        {"PSX_OVERLAY_NATIVE_OFF", "0", 0}, {"PSX_OVERLAY_NATIVE_OFF", "00", 1},
        {"PSX_OVERLAY_NATIVE_OFF", "no", 1},
        // on unless beginning with "0", "n" or "N"
        {"PSX_OVERLAY_IMAGE_WARM", nullptr, 1}, {"PSX_OVERLAY_IMAGE_WARM", "", 1},
        {"PSX_OVERLAY_IMAGE_WARM", "0x1", 0}, {"PSX_OVERLAY_IMAGE_WARM", "no", 0},
        {"PSX_OVERLAY_IMAGE_WARM", "N", 0}, {"PSX_OVERLAY_IMAGE_WARM", "yes", 1},
        // integers clamped to their range; text without a number counts as 0
        {"PSX_RECURSION_LIMIT", nullptr, 256}, {"PSX_RECURSION_LIMIT", "", 256}, {"PSX_RECURSION_LIMIT", "10", 32},
        {"PSX_RECURSION_LIMIT", "33", 33}, {"PSX_RECURSION_LIMIT", "abc", 32},
        {"PSX_RECURSION_LIMIT", "99999999999", 2147483647}, {"PSX_MIXED_STACK_KB", nullptr, 700},
        {"PSX_MIXED_STACK_KB", "", 700}, {"PSX_MIXED_STACK_KB", "10", 64}, {"PSX_MIXED_STACK_KB", "4096", 4096},
        {"PSX_FIBER_STACK_KB", nullptr, 1024}, {"PSX_FIBER_STACK_KB", "64", 256}, {"PSX_FIBER_STACK_KB", "257", 257},
        {"PSX_POLL_PROOF", "", 0}, {"PSX_POLL_PROOF", "-5", 0}, {"PSX_POLL_PROOF", " 7x", 7},
        {"PSX_EXC_CLEAR_RESUME_LATCH", nullptr, 1}, {"PSX_EXC_CLEAR_RESUME_LATCH", "", 1},
        {"PSX_EXC_CLEAR_RESUME_LATCH", "0", 0}, {"PSX_EXC_CLEAR_RESUME_LATCH", "abc", 0},
        {"PSX_EXC_CLEAR_RESUME_LATCH", "-3", -3},
        // integers in their range, anything else the default
        {"PSX_SAME_THREAD_RESTORE", nullptr, -1}, {"PSX_SAME_THREAD_RESTORE", "", -1},
        {"PSX_SAME_THREAD_RESTORE", "0", 0}, {"PSX_SAME_THREAD_RESTORE", "3", 3},
        {"PSX_SAME_THREAD_RESTORE", "7", -1}, {"PSX_SAME_THREAD_RESTORE", "-1", -1},
        {"PSX_SAME_THREAD_RESTORE", "x", -1},
    };
    std::set<PsxSwitchRule> rules;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + (c.value ? "\"" + std::string(c.value) + "\"" : "unset"));
        const unsigned i = row_index(c.name);
        rules.insert(k_psx_switches[i].rule);
        set_env(c.name, c.value);
        EXPECT_EQ(psx_switch_value(i), c.want);
        EXPECT_EQ(psx_switch_parse(k_psx_switches[i], c.value), c.want);
        set_env(c.name, nullptr);
    }
    EXPECT_EQ(rules.size(), size_t(PSX_SWITCH_TEXT)) << "every rule but text has cases";
}

TEST(Switches, TextIsKeptAsSetAndValuesUntilTheReset)
{
    set_env("PSX_SCREEN", nullptr);
    EXPECT_EQ(psx_switch_text("PSX_SCREEN"), nullptr);
    set_env("PSX_SCREEN", "");
    EXPECT_STREQ(psx_switch_text("PSX_SCREEN"), "") << "set but empty is not unset";
    set_env("PSX_SCREEN", "crt");
    EXPECT_STREQ(psx_switch_text("PSX_SCREEN"), "crt");
    setenv("PSX_SCREEN", "trinitron", 1);
    EXPECT_STREQ(psx_switch_text("PSX_SCREEN"), "crt") << "read once";

    set_env("PSX_MMIO_WAIT", "0");
    EXPECT_EQ(psx_switch_on("PSX_MMIO_WAIT"), 0);
    setenv("PSX_MMIO_WAIT", "1", 1);
    EXPECT_EQ(psx_switch_on("PSX_MMIO_WAIT"), 0) << "read once";
    psx_switches_reset_for_tests();
    EXPECT_EQ(psx_switch_on("PSX_MMIO_WAIT"), 1);
    EXPECT_STREQ(psx_switch_text("PSX_SCREEN"), "trinitron");
    set_env("PSX_MMIO_WAIT", nullptr);
    set_env("PSX_SCREEN", nullptr);
}

// A text its owner reads on every use follows the environment without a reset, and leaves
// the cached reading of the same row alone.
TEST(Switches, TextReadNowFollowsEveryChange)
{
    set_env("CORVANE_HD_TEXTURE_ROOT", nullptr);
    EXPECT_EQ(psx_switch_text_now("CORVANE_HD_TEXTURE_ROOT"), "");
    setenv("CORVANE_HD_TEXTURE_ROOT", "/packs/one", 1);
    EXPECT_EQ(psx_switch_text_now("CORVANE_HD_TEXTURE_ROOT"), "/packs/one");
    EXPECT_STREQ(psx_switch_text("CORVANE_HD_TEXTURE_ROOT"), "/packs/one");
    setenv("CORVANE_HD_TEXTURE_ROOT", "/packs/two", 1);
    EXPECT_EQ(psx_switch_text_now("CORVANE_HD_TEXTURE_ROOT"), "/packs/two");
    EXPECT_STREQ(psx_switch_text("CORVANE_HD_TEXTURE_ROOT"), "/packs/one") << "the cached reading stays";
    setenv("CORVANE_HD_TEXTURE_ROOT", "", 1);
    EXPECT_EQ(psx_switch_text_now("CORVANE_HD_TEXTURE_ROOT"), "");
    set_env("CORVANE_HD_TEXTURE_ROOT", nullptr);
}

} // namespace
