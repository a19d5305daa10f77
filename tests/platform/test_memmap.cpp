// The memory map's parsers: lines of /proc/self/maps (paths with spaces, anonymous and named
// pseudo mappings, malformed lines, image bases across a file's mappings), the live map
// holding this function, and the ".text" section of an ELF file, whole and damaged.
#include "platform/plat_memmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

// The parser is checked against a written map with known answers; the live map, the recorded
// executable image and the ELF reader are checked against one another. This function is the fixed
// point of the live checks: its address has to lie in an executable region and inside the text
// bounds. plat_exe_image_init runs before plat_exe_image in each test that needs it, so either
// test can run alone.
__attribute__((noinline)) int probe_function(int x) { return x * 3 + 1; }

} // namespace

TEST(PlatMemmap, ParsesMapLines)
{
    // Nine lines give six regions: the garbage line, the start that is not hexadecimal and the
    // range ending below its start are dropped, and the lines after them are still read.
    std::string text = "55d0c6a00000-55d0c6a2c000 r--p 00000000 08:01 1234                       /usr/bin/my prog\n"
                       "55d0c6a2c000-55d0c6b00000 r-xp 0002c000 08:01 1234                       /usr/bin/my prog\n"
                       "55d0c6b00000-55d0c6b10000 rw-p 00000000 00:00 0 \n"
                       "garbage line\n"
                       "55d0c6b10000-55d0c6b20000 rw-p 00100000 08:01 1234                       /usr/bin/my prog\n"
                       "7ffc1000-7ffc2000 rw-p 00000000 00:00 0                          [stack]\n"
                       "zzzz-1000 r--p 0 0:0 0\n"
                       "2000-1000 r--p 0 0:0 0\n"
                       "7ffd0000-7ffd1000 ---p 00000000 00:00 0";
    // The parser gets a writable copy with a terminator after it; the length passed leaves the
    // terminator out.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    PlatMemRegion r[16];
    const int n = plat_memmap_parse(buf.data(), text.size(), r, 16);
    ASSERT_EQ(n, 6);
    EXPECT_EQ(r[0].start, 0x55d0c6a00000u);
    EXPECT_EQ(r[0].end, 0x55d0c6a2c000u);
    EXPECT_STREQ(r[0].path, "/usr/bin/my prog");
    EXPECT_TRUE(r[0].readable && !r[0].executable);
    EXPECT_TRUE(r[1].executable);
    EXPECT_EQ(r[1].file_offset, 0x2c000u);
    EXPECT_EQ(r[1].image_base, 0x55d0c6a00000u);
    EXPECT_STREQ(r[2].path, "");
    EXPECT_EQ(r[2].image_base, 0u);
    // The base is the start of the file's first mapping, not start minus offset: here
    // 0x55d0c6b10000 - 0x100000 would give 0x55d0c6a10000.
    EXPECT_EQ(r[3].image_base, 0x55d0c6a00000u) << "the same file after an anonymous mapping";
    EXPECT_STREQ(r[4].path, "[stack]");
    EXPECT_EQ(r[4].image_base, 0u);
    EXPECT_FALSE(r[5].readable) << "a guard page, the last line without a newline";
    EXPECT_EQ(plat_memmap_parse(buf.data(), 0, r, 16), 0);
    PlatMemMap map { r, n };
    // A region holds its start but not its end: this address ends r[0] and begins r[1], and one
    // byte less still belongs to r[0].
    EXPECT_EQ(plat_memmap_find(&map, 0x55d0c6a2c000u), &r[1]);
    EXPECT_EQ(plat_memmap_find(&map, 0x55d0c6a2bfffu), &r[0]);
    EXPECT_EQ(plat_memmap_find(&map, 0x1000u), nullptr);
}

TEST(PlatMemmap, LiveMapAndTheExecutableText)
{
    PlatMemMap map;
    ASSERT_EQ(plat_memmap_snapshot(&map), 1);
    ASSERT_GT(map.count, 5);
    const u64 fn = u64(reinterpret_cast<uintptr_t>(&probe_function));
    const PlatMemRegion* code = plat_memmap_find(&map, fn);
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->executable);
    EXPECT_EQ(code->path[0], '/');
    // The address of a local lies on the running thread's stack, which must be readable and
    // writable.
    int local = probe_function(1);
    const PlatMemRegion* stack = plat_memmap_find(&map, u64(reinterpret_cast<uintptr_t>(&local)));
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->readable && stack->writable);

    plat_exe_image_init();
    u64 base = 0, lo = 0, hi = 0;
    ASSERT_EQ(plat_exe_image(&base, &lo, &hi), 1);
    EXPECT_LE(lo, fn);
    EXPECT_LT(fn, hi);
    EXPECT_EQ(base, code->image_base) << "the base is the first mapping of the executable";
}

TEST(PlatMemmap, FindsTextInElfBytesAndRefusesDamage)
{
    const std::vector<u8> exe = read_file_bytes("/proc/self/exe");
    ASSERT_GT(exe.size(), 64u);
    u64 vaddr = 0, bytes = 0;
    ASSERT_EQ(plat_elf_text_section(exe.data(), exe.size(), &vaddr, &bytes), 1);
    EXPECT_GT(bytes, 0u);
    u64 base = 0, lo = 0, hi = 0;
    plat_exe_image_init();
    plat_exe_image(&base, &lo, &hi);
    // The section address in the file counts from the load base, so adding the base gives the live
    // start of the text.
    EXPECT_EQ(base + vaddr, lo);

    // One byte short of the 64-byte ELF header.
    EXPECT_EQ(plat_elf_text_section(exe.data(), 63, &vaddr, &bytes), 0);
    EXPECT_EQ(plat_elf_text_section(nullptr, 100, &vaddr, &bytes), 0);
    std::vector<u8> bad = exe;
    bad[0] = 0;
    EXPECT_EQ(plat_elf_text_section(bad.data(), bad.size(), &vaddr, &bytes), 0) << "no magic";
    // The section headers cut off: e_shoff lies at byte 40.
    u64 shoff = 0;
    std::memcpy(&shoff, exe.data() + 40, 8);
    // The cut falls inside the first section header, which is 64 bytes long.
    EXPECT_EQ(plat_elf_text_section(exe.data(), size_t(shoff) + 10, &vaddr, &bytes), 0);
    bad = exe;
    // Close enough to the top of 64 bits that adding a table size wraps round: with two headers,
    // 2^64 - 101 + 128 gives 27, which would look as if it were inside the file.
    const u64 far = ~0ull - 100;
    std::memcpy(bad.data() + 40, &far, 8);
    EXPECT_EQ(plat_elf_text_section(bad.data(), bad.size(), &vaddr, &bytes), 0) << "e_shoff far away";
}
