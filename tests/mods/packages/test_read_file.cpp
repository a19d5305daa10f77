// read_file: whole files up to the 256 MiB limit, made sparse with truncate(1) so the limit
// and one byte past it cost no disk; the messages of a missing file and of a size that
// cannot be determined (a folder).
#include "mods/packages/mod_files.h"

#include "tests/support/files.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using CorvaneV4::read_file;

// A file of size bytes that begins with head; the rest is a hole read back as zeros.
std::filesystem::path sparse_file(const ScratchDir& dir, const std::string& name, const std::string& head,
                                  uint64_t size)
{
    const std::filesystem::path p = dir / name;
    write_file(p, head);
    const ProcessRun r = run_process({ "truncate", "-s", std::to_string(size), p.string() });
    EXPECT_EQ(r.status, 0) << r.err;
    return p;
}

TEST(ModReadFile, LimitIsExactly256MiB)
{
    ScratchDir dir;
    const auto at_limit = sparse_file(dir, "limit.bin", "head", 268435456);
    std::vector<uint8_t> bytes;
    std::string error = "untouched";
    ASSERT_TRUE(read_file(at_limit, bytes, &error));
    EXPECT_EQ(error, "untouched");
    ASSERT_EQ(bytes.size(), 268435456u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "head");
    EXPECT_EQ(bytes.back(), 0);

    const auto past = sparse_file(dir, "past.bin", "head", 268435457);
    bytes.assign(3, 1);
    EXPECT_FALSE(read_file(past, bytes, &error));
    EXPECT_EQ(error, "archive is too large");
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(read_file(past, bytes, nullptr));
}

TEST(ModReadFile, SmallMissingEmptyAndFolder)
{
    ScratchDir dir;
    std::string payload("a\0b\r\n\xff", 6);
    write_file(dir / "small.bin", payload);
    std::vector<uint8_t> bytes { 9, 9 };
    std::string error;
    ASSERT_TRUE(read_file(dir / "small.bin", bytes, &error));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), payload);

    write_file(dir / "empty.bin", std::string());
    bytes.assign(5, 7);
    ASSERT_TRUE(read_file(dir / "empty.bin", bytes, &error));
    EXPECT_TRUE(bytes.empty());

    const auto missing = dir / "no such.bin";
    EXPECT_FALSE(read_file(missing, bytes, &error));
    EXPECT_EQ(error, "cannot open " + missing.string());

    EXPECT_FALSE(read_file(dir.path(), bytes, &error));
    EXPECT_EQ(error, "archive is too large");
    EXPECT_TRUE(bytes.empty());
}

} // namespace
