// The module cache tree: the version folder's name against Python's formatting of its
// fields, the segment a folder gives its modules, and the index a folder scan builds (which
// names enter, no entry twice, the resident marker, the index-full message).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/core/bios/psx_bios_module.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

// Checks how cache folders and module files are named and how a folder scan turns them into index
// entries. The index is one global table that scan_one_cache_dir adds to, so the fixture empties
// it before and after each test that uses it. Expected values come from outside the code under
// test: from Python for the version folder, from written-out tables and names for the rest.
class OverlayCache : public ::testing::Test {
protected:
    void SetUp() override { overlay_cache_index_clear(); }
    void TearDown() override { overlay_cache_index_clear(); }
};

TEST_F(OverlayCache, VersionFolderNameIsTheFormatOfItsFields)
{
    const struct {
        const char* tier;
        u32 config;
    } cases[] = {{"gcc", 0x0000ABCDu}, {"tcc", 0xFEDCBA98u}};
    // The second config has its top bit set, so it has to print as unsigned, gcfedcba98, while the
    // first is padded to gc0000abcd.
    for (const auto& c : cases) {
        char dir[512];
        ASSERT_EQ(overlay_cache_version_dir(dir, sizeof dir, "/cache/root", "SLUS-01234", c.tier, c.config), 1);
        const std::string script = "import sys; print('%s/%s/%s/%s/cg%d_%08x_gc%08x_f%u' % ('/cache/root', "
                                   "'SLUS-01234', sys.argv[1], 'linux-x64', 18, int(sys.argv[2]), int(sys.argv[3]), 0))";
        const ProcessRun py = run_process({"python3", "-c", script, c.tier,
                                           std::to_string(PSX_BIOS_MODULE_CODEGEN_HASH), std::to_string(c.config)});
        ASSERT_EQ(py.status, 0) << py.err;
        EXPECT_EQ(std::string(dir) + "\n", py.out);
    }
    char small[16] = "x";
    // A path that does not fit is not cut short: the result is 0 and the buffer becomes an empty
    // string.
    EXPECT_EQ(overlay_cache_version_dir(small, sizeof small, "/cache/root", "SLUS-01234", "gcc", 0), 0);
    EXPECT_EQ(small[0], '\0');
}

TEST_F(OverlayCache, FolderSegments)
{
    // The whole last component has to match, in either letter case and with or without a trailing
    // slash. Near misses, and a segment name on a parent folder, fall back to 0x80000000.
    const struct {
        const char* folder;
        u32 segment;
    } cases[] = {
        {"/c/g/gcc/linux-x64/cg18_x", 0x80000000u},
        {"/c/g/gcc/linux-x64/cg18_x/seg-kuseg", 0x00000000u},
        {"/c/g/gcc/linux-x64/cg18_x/SEG-KUSEG/", 0x00000000u},
        {"/c/g/gcc/linux-x64/cg18_x/seg-kseg1", 0xA0000000u},
        {"seg-KSeg1", 0xA0000000u},
        {"/c/seg-kseg0", 0x80000000u},
        {"/c/seg-kseg2", 0x80000000u},
        {"/c/seg-kuseg1", 0x80000000u},
        {"/c/xseg-kuseg", 0x80000000u},
        {"/c/seg-kuse", 0x80000000u},
        {"/c/seg-kseg1/deeper", 0x80000000u},
        {"", 0x80000000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(overlay_cache_folder_segment(c.folder), c.segment) << c.folder;
}

TEST_F(OverlayCache, FolderScanIndexesModuleNamesOnce)
{
    ScratchDir dir;
    const auto kseg1 = dir / "seg-kseg1";
    // Only the first two names qualify: "8001000" has seven digits, "readme" has no hexadecimal
    // fields, and the others end in something other than a lower-case .so.
    for (const char* name : {"80010000_0000abcd.so", "8001F000_DEADBEEF_00000001.so", "80010000_0000abcd.SO",
                             "80010000_0000abcd.ranges", "8001000_00000abcd.so", "readme.so", "80020000_00000002.so.1"})
        write_file(kseg1 / name, std::string());
    // This marker counts although other text precedes it on the line, while the v2 text in the
    // next file does not.
    write_file(kseg1 / "8001F000_DEADBEEF_00000001.resident", std::string("x corvane bios resident shard v1\n"));
    write_file(kseg1 / "80010000_0000abcd.resident", std::string("corvane bios resident shard v2\n"));

    scan_one_cache_dir(kseg1.c_str(), OVERLAY_TIER_TCC);
    scan_one_cache_dir(kseg1.c_str(), OVERLAY_TIER_GCC); // a rescan adds nothing
    ASSERT_EQ(overlay_cache_index_count(), 2);
    bool seen[2] = {};
    for (int i = 0; i < 2; ++i) {
        const OverlayCacheEntry& e = *overlay_cache_index_entry(i);
        EXPECT_EQ(e.segment, 0xA0000000u);
        // The second scan came with another tier, but an entry keeps the one it was first indexed
        // under.
        EXPECT_EQ(e.tier, OVERLAY_TIER_TCC);
        EXPECT_EQ(e.loaded_list_stamp, -1);
        EXPECT_EQ(e.manifest_count, 0);
        EXPECT_GT(e.file_time, 0u);
        // The order of a directory scan is not fixed, so entries are told apart by region. The key
        // is the second field of the name, 0xDEADBEEF, and not the third.
        const bool long_form = e.region == 0x8001F000u;
        EXPECT_EQ(e.name_key, long_form ? 0xDEADBEEFu : 0x0000ABCDu);
        EXPECT_EQ(e.bios_resident, long_form ? 1 : 0);
        EXPECT_EQ(std::string(e.path),
                  (kseg1 / (long_form ? "8001F000_DEADBEEF_00000001.so" : "80010000_0000abcd.so")).string());
        seen[long_form] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    overlay_cache_index_remove(0);
    ASSERT_EQ(overlay_cache_index_count(), 1);
    EXPECT_TRUE(seen[overlay_cache_index_entry(0)->region == 0x8001F000u]);
    // After the removal the remaining entry is at index 0, so index 1 is out of range.
    EXPECT_EQ(overlay_cache_index_entry(1), nullptr);
}

TEST_F(OverlayCache, FullIndexLeavesTheRestToTheInterpreter)
{
    ScratchDir dir;
    const auto folder = dir / "cg18";
    // The inclusive bound makes one file more than the index can hold.
    for (int i = 0; i <= CACHE_IDX_CAP; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%08X_00000000.so", 0x80010000u + u32(i) * 0x1000u);
        write_file(folder / name, std::string());
    }
    scan_one_cache_dir(folder.c_str(), OVERLAY_TIER_GCC);
    EXPECT_EQ(overlay_cache_index_count(), CACHE_IDX_CAP);
    const std::string msg = overlay_loader_last_msg();
    // The text holds the capacity as the literal 4096, so a change of CACHE_IDX_CAP has to be made
    // here too.
    EXPECT_EQ(msg, "*** CACHE INDEX FULL (4096): further DLLs in " + folder.string() +
                       " are being IGNORED — their regions will run interpreted. Raise CACHE_IDX_CAP.");
}

TEST(OverlayLoaderLog, LongMessagesAreCut)
{
    loader_log("%s", std::string(600, 'm').c_str());
    EXPECT_EQ(std::string(overlay_loader_last_msg()), std::string(255, 'm'));
}

} // namespace
