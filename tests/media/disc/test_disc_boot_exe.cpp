// The boot executable of a disc: the preferred file when the disc has it, else the one
// SYSTEM.CNF names, read whole; nothing from an image that is no ISO 9660 volume. The test
// disc's SYSTEM.CNF boots EXE\SLUS_123.45 (300,000 bytes).
#include <gtest/gtest.h>

#include <vector>

#include "runtime/media/disc/disc_boot_exe.h"
#include "tests/media/disc/disc_test_util.h"

namespace {

TEST(DiscBootExe, PreferredFileElseTheOneSystemCnfNames)
{
    const std::string iso = test_disc("disc.iso").string();
    const std::string readme = "corvane test disc\n";
    struct Case {
        const char* preferred;
        const char* name;
        size_t size;
    } cases[] = {
        {"", "SLUS_123.45", 300000},
        {"README.TXT", "README.TXT", readme.size()},
        {"C:\\games\\README.TXT", "README.TXT", readme.size()},
        {"/home/me/README.TXT", "README.TXT", readme.size()},
        {"NOTHERE.EXE", "SLUS_123.45", 300000},
        {"C:\\games\\", "SLUS_123.45", 300000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string name;
        ASSERT_TRUE(disc_boot_executable(iso, c.preferred, &bytes, &name)) << c.preferred;
        EXPECT_EQ(name, c.name) << c.preferred;
        EXPECT_EQ(bytes.size(), c.size) << c.preferred;
        if (name == "README.TXT")
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), readme);
    }
}

TEST(DiscBootExe, NoVolumeNoExecutable)
{
    ScratchDir dir;
    write_file(dir / "plain.iso", std::vector<uint8_t>(2048 * 20));
    for (const std::filesystem::path& image : {dir / "plain.iso", dir / "missing.iso"}) {
        std::vector<uint8_t> bytes{1, 2, 3};
        std::string name = "kept";
        EXPECT_FALSE(disc_boot_executable(image.string(), "README.TXT", &bytes, &name)) << image;
        EXPECT_EQ(name, "kept");
    }
}

} // namespace
