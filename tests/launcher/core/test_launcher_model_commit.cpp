// The commit of a cartridge run end to end: a copy of a small launcher program, run from a
// folder of its own with another working folder, remembers a verified image in the cache
// file of both folders, and nothing for an image that does not match or is not listed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "launcher/core/launcher_checksums.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

namespace fs = std::filesystem;

class LauncherModelCommit : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(app_);
        fs::create_directories(work_);
        fs::copy_file(CORVANE_LAUNCHER_COMMIT_PROBE, probe_);
        write_file(work_ / "roms" / "game.sfc", std::string(4096, 'r'));
        crc_ = skiffui_crc32_compute(std::string(4096, 'r').data(), 4096);
    }
    ProcessRun run(const std::string& crc, const std::string& cache = "")
    {
        std::vector<std::string> argv = {probe_.string(), work_.string(), "roms/game.sfc", crc};
        if (!cache.empty())
            argv.push_back(cache);
        const ProcessRun r = run_process(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    std::string hex(uint32_t v)
    {
        char b[9];
        std::snprintf(b, sizeof b, "%08x", v);
        return b;
    }

    ScratchDir dir_;
    fs::path app_ = dir_ / "app", work_ = dir_ / "work", probe_ = app_ / "launcher";
    uint32_t crc_ = 0;
};

TEST_F(LauncherModelCommit, AVerifiedCartridgeIsRememberedInBothFolders)
{
    const ProcessRun r = run(hex(crc_));
    EXPECT_EQ(r.out, "loaded 1 verified 1 volume 61\n");
    const std::string want = (work_ / "roms" / "game.sfc").string() + "\n";
    EXPECT_EQ(read_file_text(work_ / "rom.cfg"), want);
    EXPECT_EQ(read_file_text(app_ / "rom.cfg"), want);
    // The host's own cache-file name; no temporary file is left behind.
    run(hex(crc_), "game.cfg");
    EXPECT_EQ(read_file_text(work_ / "game.cfg"), want);
    EXPECT_EQ(read_file_text(app_ / "game.cfg"), want);
    int files = 0;
    for (const auto& e : fs::directory_iterator(app_))
        files += e.is_regular_file();
    EXPECT_EQ(files, 3) << "the program and its two cache files";
}

TEST_F(LauncherModelCommit, NothingIsRememberedForAnImageThatDoesNotMatch)
{
    EXPECT_EQ(run(hex(crc_ ^ 1)).out, "loaded 1 verified 0 volume 61\n");
    EXPECT_FALSE(fs::exists(work_ / "rom.cfg"));
    EXPECT_FALSE(fs::exists(app_ / "rom.cfg"));
    // A host listing no digests: an image that opens is remembered as it is.
    EXPECT_EQ(run("none").out, "loaded 1 verified 0 volume 61\n");
    EXPECT_TRUE(fs::exists(work_ / "rom.cfg"));
    EXPECT_TRUE(fs::exists(app_ / "rom.cfg"));
}

} // namespace
