// The set-up's sidecars end to end: a copy of a small launcher program, run from a folder of
// its own with another working folder, writes "rom.cfg", "disc.cfg" and "bios.cfg" in the
// working folder, its own folder and the build output's folder, removes them when the values
// are empty, and remembers a disc set too long for the file as its single image; the reader
// of a remembered path; a job still running when the program ends; what the host's persist
// callbacks receive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_model_util.h"
#include "tests/launcher/core/launcher_model_fixture.h"
#include "tests/support/fake_setup_host.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

namespace fs = std::filesystem;

class LauncherSidecars : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(app_);
        fs::create_directories(work_);
        fs::create_directories(out_);
        fs::copy_file(CORVANE_LAUNCHER_SIDECAR_PROBE, probe_);
        write_file(image_, std::string(4096, 'd'));
        write_file(image2_, std::string(4096, 'e'));
    }
    ProcessRun run(std::vector<std::string> args, int status = 0)
    {
        args.insert(args.begin(), {probe_.string(), work_.string()});
        const ProcessRun r = run_process(args);
        EXPECT_EQ(r.status, status) << r.err;
        return r;
    }

    ScratchDir dir_;
    fs::path app_ = dir_ / "app", work_ = dir_ / "work", out_ = dir_ / "out/build", probe_ = app_ / "launcher";
    std::string image_ = (dir_ / "discs/Game (Disc 1).cue").string(), image2_ = (dir_ / "discs/Game (Disc 2).cue").string();
    std::string bios_ = (dir_ / "bios/bios.bin").string();
};

TEST_F(LauncherSidecars, WrittenInThreeFoldersAndRemovedWhenEmpty)
{
    run({"write", image_, bios_, (out_ / "game").string()});
    for (const fs::path& folder : {work_, app_, out_}) {
        EXPECT_EQ(read_file_text(folder / "rom.cfg"), image_ + "\n") << folder;
        EXPECT_EQ(read_file_text(folder / "disc.cfg"), image_ + "\n") << folder;
        EXPECT_EQ(read_file_text(folder / "bios.cfg"), bios_ + "\n") << folder;
    }
    // The built-in BIOS and no build output: bios.cfg goes, the output folder is left alone.
    run({"write", image_, "", ""});
    for (const fs::path& folder : {work_, app_}) {
        EXPECT_TRUE(fs::exists(folder / "rom.cfg"));
        EXPECT_FALSE(fs::exists(folder / "bios.cfg")) << folder;
    }
    EXPECT_TRUE(fs::exists(out_ / "bios.cfg"));
    // No image: every file goes.
    run({"write", "", "", (out_ / "game").string()});
    for (const fs::path& folder : {work_, app_, out_})
        for (const char* name : {"rom.cfg", "disc.cfg", "bios.cfg"})
            EXPECT_FALSE(fs::exists(folder / name)) << folder / name;
    // Nothing but the three files was ever written there.
    for (const fs::path& folder : {work_, out_})
        EXPECT_TRUE(fs::is_empty(folder)) << folder;
}

TEST_F(LauncherSidecars, ADiscSetIsRememberedWholeWhenItFits)
{
    run({"write", image_, bios_, "", image_, image2_});
    EXPECT_EQ(read_file_text(work_ / "disc.cfg"), image_ + "\n" + image2_ + "\n");
    EXPECT_EQ(read_file_text(work_ / "rom.cfg"), image_ + "\n");

    // The host's suggestions are not cut: a second disc of this length makes the joined text
    // exactly 4,157 bytes, one more byte makes it too long.
    const size_t rest = 4157 - image_.size() - 1;
    const std::string fits = "/" + std::string(rest - 1, 'f');
    run({"write", image_, bios_, "", image_, fits});
    EXPECT_EQ(read_file_text(work_ / "disc.cfg"), image_ + "\n" + fits + "\n");
    run({"write", image_, bios_, "", image_, fits + "g"});
    EXPECT_EQ(read_file_text(work_ / "disc.cfg"), image_ + "\n");

    // Not one disc of the set opens: the single image.
    run({"write", "/gone/x.cue", bios_, "", "/gone/1.cue", "/gone/2.cue"});
    EXPECT_EQ(read_file_text(work_ / "disc.cfg"), "/gone/x.cue\n");
}

TEST_F(LauncherSidecars, TheRememberedPathIsTheFirstLineWhenItOpens)
{
    struct Case {
        const char* what;
        std::string work_text; // null-like: empty means no file
        std::string app_text;
        int status;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"first line, CRLF dropped", image_ + "\r\n" + image2_ + "\n", "", 0, image_},
        {"no line end", image2_, "", 0, image2_},
        {"a gone file falls back to the program's folder", "/gone.cue\n", image2_ + "\n", 0, image2_},
        {"only the program's folder", "", image_ + "\r\n", 0, image_},
        {"a second line is not read", "\n" + image_ + "\n", "", 1, ""},
        {"a folder is not a file", dir_.path().string() + "\n", "", 1, ""},
        {"nothing anywhere", "", "", 1, ""},
    };
    for (const Case& c : cases) {
        fs::remove(work_ / "rom.cfg");
        fs::remove(app_ / "rom.cfg");
        if (!c.work_text.empty())
            write_file(work_ / "rom.cfg", c.work_text);
        if (!c.app_text.empty())
            write_file(app_ / "rom.cfg", c.app_text);
        const ProcessRun r = run({"read", "rom.cfg"}, c.status);
        EXPECT_EQ(r.out, c.want) << c.what;
    }
}

TEST_F(LauncherSidecars, AJobStillRunningAtExitIsStoppedAndJoined)
{
    const ProcessRun r = run({"exit-during-job", "-"});
    EXPECT_EQ(r.signal, 0) << "a worker left running ends the program with an abort";
    EXPECT_EQ(r.out, "stopped\n");
}

using LauncherPersist = LauncherModelTest;

TEST_F(LauncherPersist, TheHostIsToldThePaths)
{
    fake_setup_reset();
    fake_setup_offer_all(&info_);
    ASSERT_TRUE(info_.host_persists_paths) << "no file is written beside the test binary";
    const std::string d1 = file("discs/Game (Disc 1).cue"), d2 = file("discs/Game (Disc 2).cue");
    settings_.bios_path[0] = 0;
    LauncherModel& m = init(&info_, &settings_, d1.c_str()); // matches disc 1: the host's path stays
    lm_persist_setup_sidecars(&m);
    EXPECT_EQ(g_fake_setup.persist_disc_set_calls, 1);
    EXPECT_EQ(g_fake_setup.persist_paths_calls, 0);
    EXPECT_EQ(g_fake_setup.persist_disc_count, 2);
    EXPECT_EQ(g_fake_setup.persisted, "discs/Game (Disc 1).cue,discs/Game (Disc 2).cue|");
    EXPECT_EQ(g_fake_setup.persist_user, info_.persist_user);
    lm_copy_text(m.settings.bios_path, "/bios/b.bin");
    lm_persist_setup_sidecars(&m);
    EXPECT_EQ(g_fake_setup.persisted, "discs/Game (Disc 1).cue,discs/Game (Disc 2).cue|/bios/b.bin");

    // One disc: persist_paths with the game and the BIOS; a game without a BIOS sends none.
    info_.disc_count = 1;
    LauncherModel& one = init(&info_, &settings_, d2.c_str());
    lm_copy_text(one.settings.bios_path, "/bios/b.bin");
    lm_persist_setup_sidecars(&one);
    EXPECT_EQ(g_fake_setup.persist_paths_calls, 1);
    EXPECT_EQ(g_fake_setup.persisted, d2 + "|/bios/b.bin");
    one.uses_bios = false;
    lm_persist_setup_sidecars(&one);
    EXPECT_EQ(g_fake_setup.persisted, d2 + "|");
    // Without persist_disc_set a set goes to persist_paths.
    info_.disc_count = 2;
    info_.persist_disc_set = nullptr;
    LauncherModel& set = init(&info_, &settings_, d1.c_str());
    lm_persist_setup_sidecars(&set);
    EXPECT_EQ(g_fake_setup.persist_paths_calls, 3);
    EXPECT_EQ(g_fake_setup.persisted, d1 + "|");
}

} // namespace
