// The guest programs built by the project come out as PS-X EXE images whose header
// agrees with the ELF they were packed from.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

unsigned le32(const std::vector<unsigned char>& b, size_t o)
{
    return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | unsigned(b[o + 3]) << 24;
}

class PsxExeImage : public ::testing::TestWithParam<const char*> {};

TEST_P(PsxExeImage, HeaderMatchesElf)
{
    std::string base = std::string(CORVANE_GUEST_DIR) + "/" + GetParam();
    auto exe = read_file_bytes(base + ".exe");
    auto elf = read_file_bytes(base + ".elf");
    ASSERT_GT(exe.size(), 2048u);
    ASSERT_GT(elf.size(), 52u);
    EXPECT_EQ(0, std::memcmp(exe.data(), "PS-X EXE", 8));
    EXPECT_EQ(le32(exe, 0x10), le32(elf, 24)); // entry point
    EXPECT_EQ(le32(exe, 0x18), 0x80010000u);   // load address
    EXPECT_EQ(le32(exe, 0x1C) % 2048, 0u);
    EXPECT_EQ(exe.size(), 2048u + le32(exe, 0x1C));
}

INSTANTIATE_TEST_SUITE_P(Guest, PsxExeImage, ::testing::Values("hello", "memops"));

} // namespace
