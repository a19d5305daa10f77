// Arming the text image guard from an executable's bytes: short files are refused, the
// image goes to the header's load address (or the one given), the entry becomes the cycle
// account's handover point, and a translation runs only on the executable it was made
// from: its fingerprint (zlib's CRC-32 here, as the translator computes it) over its code
// ranges, checked against the bytes there.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_text_guard.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/dispatch/psx_dispatch_tables.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr u32 k_load = 0x80010000u, k_entry = 0x80010040u;

void put_word(std::vector<u8>& b, size_t at, u32 v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = u8(v >> (8 * i));
}

// A PS-X EXE of 2,048 bytes of header and text bytes of its own.
std::vector<u8> make_exe(u32 text_bytes)
{
    std::vector<u8> b(2048 + text_bytes, 0);
    std::memcpy(b.data(), "PS-X EXE", 8);
    put_word(b, 0x10, k_entry);
    put_word(b, 0x18, k_load);
    put_word(b, 0x1C, text_bytes);
    for (u32 i = 0; i < text_bytes; i++)
        b[2048 + i] = u8(i * 13 + 5);
    return b;
}

const PsxCodeRange k_ranges[] = {{0x80010100u, 0x80}, {0x80010040u, 0x20}, {0x80010100u, 0x10}};

// The translator's fingerprint of these ranges over exe's text at k_load.
u32 fingerprint(const std::vector<u8>& exe, const PsxCodeRange* ranges, u32 n)
{
    uLong crc = crc32(0, Z_NULL, 0);
    for (u32 i = 0; i < n; i++)
        crc = crc32(crc, exe.data() + 2048 + (ranges[i].start - k_load), ranges[i].length);
    return u32(crc);
}

class TextGuard : public MachineTest {
protected:
    const PsxGameTables* saved = nullptr;
    PsxGameTables tables = {};

    void SetUp() override
    {
        MachineTest::SetUp();
        saved = psx_game_tables_install(nullptr);
        tables.ranges = k_ranges;
        tables.range_count = 3;
        tables.source = "program.elf";
    }

    void TearDown() override
    {
        psx_game_tables_install(saved);
        MachineTest::TearDown();
    }
};

TEST_F(TextGuard, ArmsAtTheLoadAddressAndSetsTheHandover)
{
    PsxTextGuardArm a{};
    static const u8 before[16] = {1};
    dirty_ram_register_text_image(0x30000, before, sizeof before);
    EXPECT_EQ(psx_text_guard_arm(make_exe(0), 0, nullptr, &a), 0);
    EXPECT_EQ(text_ref_image, before) << "a file with no text arms nothing";
    EXPECT_EQ(text_ref_lo, 0x30000u);

    const std::vector<u8> exe = make_exe(0x1000);
    ASSERT_EQ(psx_text_guard_arm(exe, 0, nullptr, &a), 1);
    EXPECT_EQ(a.lo, k_load);
    EXPECT_EQ(a.hi, k_load + 0x1000);
    EXPECT_EQ(a.entry, k_entry);
    EXPECT_EQ(a.translation, PSX_TEXT_GUARD_NO_TRANSLATION);
    EXPECT_EQ(text_ref_lo, 0x10000u);
    EXPECT_EQ(text_ref_hi, 0x11000u);
    EXPECT_EQ(std::memcmp(text_ref_image, exe.data() + 2048, 0x1000), 0);

    PsxExecAccount since;
    psx_exec_note_dispatch(k_load);
    EXPECT_EQ(psx_exec_account_since_handover(&since), 0);
    psx_exec_note_dispatch(k_entry);
    EXPECT_EQ(psx_exec_account_since_handover(&since), 1);

    // A configured load address wins over the header's.
    ASSERT_EQ(psx_text_guard_arm(exe, 0x80020000u, nullptr, &a), 1);
    EXPECT_EQ(a.lo, 0x80020000u);
    EXPECT_EQ(text_ref_lo, 0x20000u);
}

TEST_F(TextGuard, TheTranslationRunsOnlyOnItsOwnExecutable)
{
    const std::vector<u8> exe = make_exe(0x1000);
    const u32 crc = fingerprint(exe, k_ranges, 3);
    struct Case {
        const char* what;
        u32 byte;          // text offset flipped, or ~0 for none
        u32 load;          // the load address given
        u32 text_bytes;    // the file's text size
        const char* source;
        u8 want;
    } cases[] = {
        {"the executable translated", ~0u, 0, 0x1000, "program.elf", PSX_TEXT_GUARD_MATCHES},
        {"a byte of a code range changed", 0x150, 0, 0x1000, "program.elf", PSX_TEXT_GUARD_FOREIGN},
        {"a byte of the second range changed", 0x5F, 0, 0x1000, "program.elf", PSX_TEXT_GUARD_FOREIGN},
        {"a byte outside every range changed", 0x800, 0, 0x1000, "program.elf", PSX_TEXT_GUARD_MATCHES},
        {"loaded elsewhere", ~0u, 0x80010004u, 0x1000, "program.elf", PSX_TEXT_GUARD_FOREIGN},
        {"a file too short for a range", ~0u, 0, 0x17F, "program.elf", PSX_TEXT_GUARD_FOREIGN},
        {"a file ending with a range", ~0u, 0, 0x180, "program.elf", PSX_TEXT_GUARD_MATCHES},
        {"tables made by hand", 0x150, 0, 0x1000, nullptr, PSX_TEXT_GUARD_MATCHES},
    };
    for (const Case& c : cases) {
        std::vector<u8> file = exe;
        file.resize(2048 + c.text_bytes);
        if (c.byte != ~0u)
            file[2048 + c.byte] ^= 0x40;
        tables.source = c.source;
        tables.code_crc32 = crc;
        psx_game_tables_install(&tables);
        PsxTextGuardArm a{};
        ASSERT_EQ(psx_text_guard_arm(file, c.load, &tables, &a), 1) << c.what;
        EXPECT_EQ(a.translation, c.want) << c.what;
        EXPECT_EQ(psx_game_tables_active(), c.want == PSX_TEXT_GUARD_MATCHES ? &tables : nullptr) << c.what;
        EXPECT_EQ(psx_text_guard_translation_matches(file, c.load, tables), c.want == PSX_TEXT_GUARD_MATCHES)
            << c.what;
    }
    // No translation given leaves the tables as they are.
    psx_game_tables_install(&tables);
    PsxTextGuardArm a{};
    ASSERT_EQ(psx_text_guard_arm(exe, 0, nullptr, &a), 1);
    EXPECT_EQ(psx_game_tables_active(), &tables);
    // A file with no text matches no translation.
    tables.source = "program.elf";
    EXPECT_FALSE(psx_text_guard_translation_matches(make_exe(0), 0, tables));
    // A removed translation comes back when the next executable is its own.
    std::vector<u8> other = exe;
    other[2048 + 0x100] ^= 1;
    psx_text_guard_arm(other, 0, &tables, &a);
    EXPECT_EQ(psx_game_tables_active(), nullptr);
    psx_text_guard_arm(exe, 0, &tables, &a);
    EXPECT_EQ(psx_game_tables_active(), &tables);
}

} // namespace
