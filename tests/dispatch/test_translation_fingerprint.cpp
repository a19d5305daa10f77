// The translator's fingerprint of a translation against the executables the build packs:
// each guest program's translation runs on its own PS-X EXE and on no other one, nor on its
// own with one code byte changed; and where the guest's cycles go when its translation runs,
// when it has none and when it changes its own code.
#include <vector>

#include "runtime/core/bus/psx_text_guard.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "tests/support/files.h"
#include "tests/support/guest_runner.h"

namespace {

std::vector<u8> guest_exe(const char* name) { return read_file_bytes(std::string(CORVANE_GUEST_DIR) + "/" + name + ".exe"); }

using TranslationFingerprint = DispatchTest;

TEST_F(TranslationFingerprint, EachTranslationMatchesItsOwnExecutableOnly)
{
    const struct {
        const char* tables_of;
        const PsxGameTables* tables;
        const char* exe;
        bool matches;
    } cases[] = {
        {"hello", &guest_hello::k_psx_game_tables, "hello", true},
        {"arith", &guest_arith::k_psx_game_tables, "arith", true},
        {"selfmod", &guest_selfmod::k_psx_game_tables, "selfmod", true},
        {"aliasstub", &guest_aliasstub::k_psx_game_tables, "aliasstub", true},
        {"arith", &guest_arith::k_psx_game_tables, "hello", false},
        {"hello", &guest_hello::k_psx_game_tables, "arith", false},
        {"recursion", &guest_recursion::k_psx_game_tables, "jumptable", false},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.tables->source, nullptr) << c.tables_of;
        EXPECT_EQ(std::string(c.tables->source), std::string(c.tables_of) + ".elf");
        const std::vector<u8> exe = guest_exe(c.exe);
        ASSERT_GT(exe.size(), 2048u) << c.exe;
        EXPECT_EQ(psx_text_guard_translation_matches(exe, 0, *c.tables), c.matches)
            << c.tables_of << "'s translation on " << c.exe << ".exe";
    }
    // One byte of one function changed (the first code range's last byte).
    const PsxGameTables& t = guest_hello::k_psx_game_tables;
    std::vector<u8> exe = guest_exe("hello");
    const u32 load = u32(exe[0x18]) | u32(exe[0x19]) << 8 | u32(exe[0x1A]) << 16 | u32(exe[0x1B]) << 24;
    exe[2048 + (t.ranges[0].start - load) + t.ranges[0].length - 1] ^= 0x10;
    EXPECT_FALSE(psx_text_guard_translation_matches(exe, 0, t));
}

using GuestCycles = DispatchTest;

// hello's and arith's own code translated (the BIOS row is host code): every guest cycle
// native; selfmod's changed function and its new code run interpreted, the rest natively.
TEST_F(GuestCycles, ByPathTranslatedInterpretedAndChanged)
{
    const struct {
        const char* name;
        const PsxGameTables* tables;
        double native_min, native_max;
        bool interp, fast;
    } cases[] = {
        {"hello", &guest_hello::k_psx_game_tables, 0.99, 1.0, false, false},
        {"arith", &guest_arith::k_psx_game_tables, 0.99, 1.0, false, false},
        {"selfmod", &guest_selfmod::k_psx_game_tables, 0.5, 0.999, true, false},
    };
    for (const auto& c : cases) {
        psx_cycles_reset_for_boot();
        run = {};
        const GuestRun& r = run_guest(c.name, c.tables);
        ASSERT_TRUE(r.exited) << c.name;
        PsxExecAccount a;
        psx_exec_account_total(&a);
        const double share = psx_exec_native_share(a);
        EXPECT_GE(share, c.native_min) << c.name;
        EXPECT_LE(share, c.native_max) << c.name;
        EXPECT_EQ(a.cycles[PSX_EXEC_INTERP] != 0, c.interp) << c.name;
        EXPECT_EQ(a.cycles[PSX_EXEC_FAST] != 0, c.fast) << c.name;
        EXPECT_GT(a.native_entries, 0u) << c.name;
    }
}

} // namespace
