// PS-X EXE parser: every check with its exact message, the guard decoding, the
// static-analysis bound, and parse_file on real guest programs and awkward files.
#include "runtime/core/bios/psx_exe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

using Corvane::PS1Executable;
using Corvane::PS1ExeParser;

// Stores v least significant byte first, the byte order of the header's words: 0x80010000 at 0x10
// becomes 00 00 01 80. There is no bounds check, so off + 4 must not pass the end of the buffer.
void put32(std::vector<uint8_t>& b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[off + i] = uint8_t(v >> (8 * i));
}

// A well-formed image: text of t_size bytes at t_addr, entry at the text start.
std::vector<uint8_t> image(uint32_t t_addr = 0x80010000, uint32_t t_size = 0x800)
{
    // The 2048-byte header comes first and the text after it, all zero, so the default image is
    // 4096 bytes long. BSS cases rely on that zero text.
    std::vector<uint8_t> b(2048 + size_t(t_size), 0);
    // Copies the eight characters without the terminating null.
    std::memcpy(b.data(), "PS-X EXE", 8);
    put32(b, 0x10, t_addr);
    put32(b, 0x18, t_addr);
    put32(b, 0x1C, t_size);
    return b;
}

// One edit applied to a fresh default image, with the exact outcome. An edit may patch header
// words, resize the buffer or replace it entirely.
struct BufferCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> edit;
    const char* error; // nullptr: parses with an untouched error text
};

// Several rows break more than one rule, and the expected message shows which check comes first. A
// size of 0x7F0001 in a 4096-byte buffer is also a size mismatch, yet the RAM overflow is what
// gets reported.
TEST(PsxExeParser, BufferChecksInOrder)
{
    const BufferCase cases[] = {
        { "minimal 2052-byte image", [](auto& b) { b = image(0x80010000, 4); }, nullptr },
        { "KSEG1 load address", [](auto& b) { b = image(0xA0000000, 4); }, nullptr },
        { "ends exactly at 8 MiB", [](auto& b) { b = image(0x80010000, 0x7F0000); }, nullptr },
        { "buffer too small", [](auto& b) { b.resize(2051); }, "Buffer too small: 2051 bytes (minimum 2052 bytes)" },
        { "bad magic", [](auto& b) { b[3] = 'Y'; }, "Invalid magic identifier. Expected 'PS-X EXE', got 'PS-Y EXE'" },
        { "scratchpad load address", [](auto& b) { put32(b, 0x18, 0x1F800000); },
            "Invalid load address 0x1F800000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
            "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF" },
        { "zero size", [](auto& b) { put32(b, 0x1C, 0); }, "Invalid file size: 0 bytes" },
        { "over 8 MiB", [](auto& b) { put32(b, 0x1C, 0x800001); },
            "Suspicious file size: 8388609 bytes (> 8 MiB main-RAM window)" },
        { "one byte past 8 MiB", [](auto& b) { put32(b, 0x1C, 0x7F0001); },
            "Load region overflows RAM: 0x80010000-0x80800001 (beyond 0x80800000)" },
        { "entry outside RAM", [](auto& b) { put32(b, 0x10, 0xBFC00000); },
            "Invalid entry point 0xBFC00000. Must be in main RAM (KUSEG, KSEG0 or KSEG1)" },
        { "entry and load in different segments",
            [](auto& b) {
                // Each address is valid main RAM by itself, so the separate range checks pass and
                // only the comparison of segments can refuse the pair.
                put32(b, 0x10, 0x80010000);
                put32(b, 0x18, 0x00010000);
            },
            "Entry point 0x80010000 (KSEG0) and load address 0x00010000 (KUSEG) are in different segments; an image "
            "has one link segment" },
        { "size mismatch", [](auto& b) { b.push_back(0); },
            "File size mismatch: header specifies 4096 bytes total (2048 + 2048), got 4097" },
        { "BSS after text",
            [](auto& b) {
                // Text ends, exclusively, at 0x80010000 + 0x800 = 0x80010800, so this BSS touches
                // it without overlapping.
                put32(b, 0x28, 0x80010800);
                put32(b, 0x2C, 0x100);
            },
            nullptr },
        { "BSS inside zero tail",
            [](auto& b) {
                // The non-zero byte lies at 0x80010000, below the BSS start. The overlapped part,
                // 0x80010400 to 0x800107FF, is all zero, so clearing it would lose nothing.
                b[2048] = 1;
                put32(b, 0x28, 0x80010400);
                put32(b, 0x2C, 0x800);
            },
            nullptr },
        { "BSS over non-zero text",
            [](auto& b) {
                // Text offset 0x500 is address 0x80010500, inside the BSS range, so clearing the
                // BSS would destroy loaded data.
                b[2048 + 0x500] = 1;
                put32(b, 0x28, 0x80010400);
                put32(b, 0x2C, 0x800);
            },
            "BSS section [0x80010400, 0x80010C00) overlaps non-zero code/data [0x80010000, 0x80010800)" },
        { "BSS before text",
            [](auto& b) {
                // This range ends at 0x8000F010, well short of the text, so it is refused for
                // where it begins and not for an overlap.
                put32(b, 0x28, 0x8000F000);
                put32(b, 0x2C, 0x10);
            },
            "BSS section [0x8000F000, 0x8000F010) begins before code [0x80010000, 0x80010800)" },
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = image();
        c.edit(b);
        // A sentinel instead of an empty string, so that a successful parse which clears or
        // rewrites the error text is caught too.
        std::string error = "untouched";
        auto exe = PS1ExeParser::parse_buffer(b, error);
        if (c.error) {
            EXPECT_FALSE(exe.has_value());
            EXPECT_EQ(error, c.error);
        } else {
            // Must be fatal, since the lines below dereference exe. A failure here also ends the
            // test before the remaining cases run.
            ASSERT_TRUE(exe.has_value()) << error;
            EXPECT_EQ(error, "untouched");
            EXPECT_EQ(exe->data.size(), exe->header.t_size());
            EXPECT_EQ(0, std::memcmp(exe->header.bytes, b.data(), 2048));
        }
    }
}

// The entry is four bytes below the load address but in the same segment. Parsing succeeds and
// still fills in the error text, so callers have to judge success by the returned optional, not by
// an empty string.
TEST(PsxExeParser, EntryBelowTextParsesWithWarning)
{
    std::vector<uint8_t> b = image();
    put32(b, 0x10, 0x8000FFFC);
    std::string error;
    ASSERT_TRUE(PS1ExeParser::parse_buffer(b, error).has_value());
    EXPECT_EQ(error,
        "Warning: Entry point 0x8000FFFC is outside loaded range [0x80010000, 0x80010800). This may "
        "indicate overlay-based loading.");
}

TEST(PsxExeParser, AnalysisGuard)
{
    // Puts the tag and its count in the last 32 bytes of the header and returns the decoded guard.
    // A failed parse gives 0xDEAD, which no expectation below equals, so it can't pass for a
    // rejected guard of 0.
    auto guard = [](uint32_t count, uint32_t t_size) {
        std::vector<uint8_t> b = image(0x80010000, t_size);
        std::memcpy(b.data() + 0x7E0, "CRVNGRD1", 8);
        put32(b, 0x7E8, count);
        std::string error;
        auto exe = PS1ExeParser::parse_buffer(b, error);
        EXPECT_TRUE(exe.has_value()) << error;
        return exe ? exe->analysis_guard_bytes : 0xDEADu;
    };
    // A count of 4096 is accepted with four bytes of text to spare, but not with three. Six is not
    // a multiple of four. 4100 is aligned and fits in 8192 bytes, yet is still refused. A refused
    // guard reads as 0 and doesn't fail the parse.
    EXPECT_EQ(guard(4096, 4100), 4096u);
    EXPECT_EQ(guard(4096, 4099), 0u);
    EXPECT_EQ(guard(6, 4100), 0u);
    EXPECT_EQ(guard(4100, 8192), 0u);
}

TEST(PsxExeParser, StaticAnalysisBound)
{
    auto parsed = [] {
        std::string error;
        auto exe = PS1ExeParser::parse_buffer(image(0x80010000, 0x12344), error);
        EXPECT_TRUE(exe.has_value()) << error;
        return *exe;
    };
    // The loaded text is 0x12344 bytes, which rounds up to 0x13000 in 4 KiB pages. That one larger
    // value is accepted and changes nothing, while 0x12348 is refused. A smaller value cuts the
    // text and must be page-aligned. 0x7F0004 would end at 0x80800004, past the RAM window.
    // size_after is read only for rows without an error.
    struct Row {
        uint32_t text_size;
        const char* error;
        uint32_t size_after;
    } rows[] = {
        { 0x13000, nullptr, 0x12344 },
        { 0x12344, nullptr, 0x12344 },
        { 0x12000, nullptr, 0x12000 },
        { 0, "game.text_size must be nonzero", 0 },
        { 0x12346, "game.text_size 0x12346 is not instruction-aligned", 0 },
        { 0x7F0004, "game.text_size 0x7F0004 extends past PS1 RAM", 0 },
        { 0x12348,
            "game.text_size 0x12348 exceeds PS-X EXE size 0x12344 and is not its canonical page-rounded "
            "reservation",
            0 },
        { 0x12100, "truncated game.text_size 0x12100 must be 4 KiB page-aligned", 0 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text_size);
        // Parsed anew for each row because a successful bound shrinks the executable in place.
        PS1Executable exe = parsed();
        std::string error;
        const bool ok = Corvane::apply_static_analysis_bound(exe, r.text_size, error);
        if (r.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, r.error);
        } else {
            ASSERT_TRUE(ok) << error;
            // Header size and data have to shrink together, or later users of the two would
            // disagree about where the text ends.
            EXPECT_EQ(exe.header.t_size(), r.size_after);
            EXPECT_EQ(exe.data.size(), r.size_after);
        }
    }
    PS1Executable late_entry = parsed();
    // 0x80010000 + 0x2000 is exactly this entry. The end is exclusive, so it is the first address
    // cut off, although the size itself is page-aligned and smaller than the text.
    late_entry.header.set_word(0x10, 0x80012000);
    std::string error;
    EXPECT_FALSE(Corvane::apply_static_analysis_bound(late_entry, 0x2000, error));
    EXPECT_EQ(error, "game.text_size 0x2000 excludes entry_pc 0x80012000");
}

class PsxExeFile : public ::testing::Test {
protected:
    std::filesystem::path write(const char* name, const std::vector<uint8_t>& bytes)
    {
        write_file(dir / name, bytes);
        return dir / name;
    }
    // Has to stay declared before dir, which binds to its path: members are initialized in
    // declaration order.
    const ScratchDir scratch;
    const std::filesystem::path& dir = scratch.path();
};

TEST_F(PsxExeFile, GuestProgramsParse)
{
    for (const char* name : { "hello.exe", "memops.exe" }) {
        std::string error;
        auto exe = PS1ExeParser::parse_file(std::filesystem::path(CORVANE_GUEST_DIR) / name, error);
        ASSERT_TRUE(exe.has_value()) << name << ": " << error;
        EXPECT_EQ(exe->header.t_addr(), 0x80010000u);
        EXPECT_EQ(exe->header.s_addr(), 0x801FFFF0u);
    }
}

TEST_F(PsxExeFile, FileFailures)
{
    // Shared by all the calls below, so each failure must replace the text left by the one before.
    std::string error;
    EXPECT_FALSE(PS1ExeParser::parse_file(dir / "absent.exe", error));
    EXPECT_EQ(error, "Failed to open file: " + (dir / "absent.exe").string());
    // A directory exists, and on Linux a file stream may even open it, but it must be reported
    // just like a missing file.
    EXPECT_FALSE(PS1ExeParser::parse_file(dir, error));
    EXPECT_EQ(error, "Failed to open file: " + dir.string());
    // One byte short of the header plus one instruction word, 2048 + 4.
    EXPECT_FALSE(PS1ExeParser::parse_file(write("short.exe", std::vector<uint8_t>(2051)), error));
    EXPECT_EQ(error, "File too small: 2051 bytes (minimum 2052 bytes)");

    // A valid header in front of far too much data: judged without reading it all.
    std::filesystem::path big = write("big.exe", image());
    // Extends the file with zeros to 67108864 bytes while the header still promises 4096.
    std::filesystem::resize_file(big, 64ull << 20);
    EXPECT_FALSE(PS1ExeParser::parse_file(big, error));
    EXPECT_EQ(error, "File size mismatch: header specifies 4096 bytes total (2048 + 2048), got 67108864");
    std::vector<uint8_t> bad = image();
    // Both the magic and the size are now wrong; the magic is expected to be reported, so the
    // header is checked before the lengths are compared.
    bad[0] = 'X';
    std::filesystem::path big_bad = write("big_bad.exe", bad);
    std::filesystem::resize_file(big_bad, 64ull << 20);
    EXPECT_FALSE(PS1ExeParser::parse_file(big_bad, error));
    EXPECT_EQ(error, "Invalid magic identifier. Expected 'PS-X EXE', got 'XS-X EXE'");
}

} // namespace
