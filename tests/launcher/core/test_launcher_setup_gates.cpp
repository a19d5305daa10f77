// The set-up gates over a fake host that offers every set-up job (Finish, Play, the netplay
// disc, what keeps Play from starting for the BIOS, what blocks a BIOS build, the toolchain
// step), the BIOS choice on 512 KiB images forged to the CRC-32s the fake host knows (sums
// checked with Python's zlib) with its confirmation, tentative choice and revert, and the
// lobby relay error texts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_model_util.h"
#include "tests/launcher/core/launcher_model_fixture.h"
#include "tests/support/fake_setup_host.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// Fixture for the set-up gates. It resets the fake host, lets it offer every job and names two
// disc images, of which only the first exists until ready() is asked for a set of two. Tests then
// build a model with ready(), change single fields by hand and ask the gates, or start a job and
// wait for it in settle().
class LauncherSetup : public LauncherModelTest {
protected:
    void SetUp() override
    {
        LauncherModelTest::SetUp();
        // The fake host's record of calls, inputs and job results is global, so whatever an
        // earlier test left there has to go before this one counts anything.
        fake_setup_reset();
        fake_setup_offer_all(&info_);
        disc1_ = file("discs/Game (Disc 1).cue");
        disc2_ = (dir_ / "discs/Game (Disc 2).cue").string();
    }
    void TearDown() override
    {
        // Comes before the base fixture is taken down, so that no job is still running while the
        // data it works on goes away.
        launcher_model_stop_jobs(nullptr);
        LauncherModelTest::TearDown();
    }

    // A model on disc 1 with every disc present and the host's verdict 1.
    LauncherModel& ready(int discs = 1)
    {
        info_.disc_count = discs;
        // Written anew on each call, since a table row may have deleted the image or the model may
        // have been given another one.
        write_file(disc1_, std::string(16, 'x'));
        if (discs > 1)
            write_file(disc2_, std::string(16, 'y'));
        LauncherModel& m = init(&info_, &settings_, disc1_.c_str());
        // EXPECT and not ASSERT, because a googletest ASSERT returns without a value and cannot
        // stand in a function that returns a reference.
        EXPECT_TRUE(m.rom_loaded);
        return m;
    }

    // Drives a running job to its end. The job's outcome reaches the model through the poll call,
    // so the tests look at settings, messages and wizard state after this returns. 5000 rounds of
    // at least 1 ms give a stuck job about five seconds before the check fails. The ASSERT leaves
    // only this function, not the test that called it.
    void settle(LauncherModel& m)
    {
        for (int i = 0; i < 5000 && m.job_running; i++) {
            launcher_model_poll_prepare_disc(&m);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(m.job_running);
    }

    std::string disc1_, disc2_;
};

TEST_F(LauncherSetup, FinishPlayNetplayAndBiosGates)
{
    // One row of the gate table: an edit made to a freshly built model, then the four answers
    // expected from it.
    struct Case {
        const char* what;
        int discs;
        std::function<void(LauncherModel&)> change;
        bool finish, launch, netplay, bios_blocks;
    };
    // Makes an edit that sets only the disc verdict. The number is captured by value because the
    // returned function outlives this call. Verdicts 1 and 2 let the disc through, 0 and 3 do not.
    auto verdict = [](int v) { return [v](LauncherModel& m) { m.disc_check.verdict = v; }; };
    // The rows are chosen to pull the gates apart. Finish asks for the whole disc set and for
    // built media where required, while Play needs only the loaded disc. An unreadable image or a
    // patch without a file does the opposite: it stops Play but not Finish.
    const Case cases[] = {
        {"one disc, accepted", 1, [](LauncherModel&) {}, true, true, false, false},
        {"two discs, the second not there", 2, [&](LauncherModel&) { fs::remove(disc2_); }, false, true, false, false},
        {"two discs, both there", 2, [](LauncherModel&) {}, true, true, false, false},
        {"verdict 0", 1, verdict(0), false, false, false, false},
        {"verdict 2", 1, verdict(2), true, true, false, false},
        {"verdict 3", 1, verdict(3), false, false, false, false},
        {"built media required, none yet", 1, [](LauncherModel& m) { m.require_built_media = true; }, false, true,
         false, false},
        {"built media required and made", 1,
         [](LauncherModel& m) { m.require_built_media = m.built_media_ready = true; }, true, true, false, false},
        {"a job runs", 1, [](LauncherModel& m) { m.job_running = true; }, false, false, false, false},
        {"no image", 1, [](LauncherModel& m) { launcher_model_set_rom(&m, ""); }, false, false, false, false},
        {"the image cannot be read", 1, [&](LauncherModel& m) {
             // The file goes first, so that setting the path again finds nothing to read.
             fs::remove(disc1_);
             launcher_model_set_rom(&m, disc1_.c_str());
         },
         true, false, false, false},
        {"netplay, the expected disc", 1, [](LauncherModel& m) { m.netplay_enabled = true; }, true, true, true, false},
        {"netplay, another disc", 1,
         [](LauncherModel& m) {
             m.netplay_enabled = true;
             // Verdict 2 passes in the row without netplay. With netplay on, a disc that is not
             // the expected one holds back Finish and netplay, while plain Play stays open.
             m.disc_check.verdict = 2;
             m.disc_check.expected_match = 0;
         },
         false, true, false, false},
        {"netplay, no fingerprint", 1,
         [](LauncherModel& m) {
             m.netplay_enabled = true;
             // An empty fingerprint leaves nothing to compare between players, so only the netplay
             // gate closes.
             m.disc_check.fingerprint[0] = 0;
         },
         true, true, false, false},
        {"BIOS not ready, host-named file", 1,
         [](LauncherModel& m) {
             lm_copy_text(m.settings.bios_path, "/bios/gone.bin");
             m.bios_ready = false;
         },
         false, false, false, false},
        {"BIOS not ready, no host-named file", 1,
         [](LauncherModel& m) {
             lm_copy_text(m.settings.bios_path, "/bios/gone.bin");
             m.bios_ready = false;
             m.bios_file_name = nullptr;
         },
         false, false, false, true},
        {"BIOS to prepare", 1,
         [](LauncherModel& m) {
             lm_copy_text(m.settings.bios_path, "/bios/new.bin");
             // Here can_launch still says yes while the BIOS blocks. Code that starts the game has
             // to ask both gates, as neither answer includes the other.
             m.bios_needs_prepare = true;
         },
         true, true, false, true},
        {"BIOS to prepare, the built-in one chosen", 1, [](LauncherModel& m) { m.bios_needs_prepare = true; }, true,
         true, false, false},
        {"BIOS to prepare, a refused disc", 1,
         [](LauncherModel& m) {
             lm_copy_text(m.settings.bios_path, "/bios/new.bin");
             m.bios_needs_prepare = true;
             m.disc_check.verdict = 3;
         },
         false, false, false, false},
        {"patch switched on without a file", 1,
         [](LauncherModel& m) {
             m.has_rom_patch = true;
             m.settings.rom_patch_enabled = 1;
         },
         true, false, false, false},
        {"patch switched on with a file", 1,
         [](LauncherModel& m) {
             m.has_rom_patch = true;
             m.settings.rom_patch_enabled = 1;
             lm_copy_text(m.settings.rom_patch_path, "fix.ips");
         },
         true, true, false, false},
    };
    for (const Case& c : cases) {
        // Each row gets a newly initialised model, so no edit carries over from the row before.
        LauncherModel& m = ready(c.discs);
        c.change(m);
        EXPECT_EQ(launcher_model_can_finish_setup(&m), c.finish) << c.what;
        EXPECT_EQ(launcher_model_can_launch(&m), c.launch) << c.what;
        EXPECT_EQ(launcher_model_netplay_disc_ok(&m), c.netplay) << c.what;
        EXPECT_EQ(launcher_model_bios_blocks_play(&m), c.bios_blocks) << c.what;
        // Puts the second disc back to its starting state. Removing a file that the row has
        // already deleted is not an error.
        if (c.discs == 2)
            fs::remove(disc2_);
    }
    EXPECT_FALSE(launcher_model_can_finish_setup(nullptr));
    EXPECT_FALSE(launcher_model_can_launch(nullptr));
    EXPECT_FALSE(launcher_model_netplay_disc_ok(nullptr));
    EXPECT_FALSE(launcher_model_bios_blocks_play(nullptr));

    // A cartridge console: no disc verdict, the listed digests decide, and the netplay disc is
    // always fine.
    fake_launcher_host_fill_zero(&info_);
    info_.console_name = "SUPER NINTENDO";
    const std::string cart = file("game.sfc", 4096);
    LauncherModel& m = init(&info_, nullptr, cart.c_str());
    m.netplay_enabled = true;
    // On a disc console this verdict closes Play, as the "verdict 0" row shows. Here it must make
    // no difference.
    m.disc_check.verdict = 0;
    EXPECT_TRUE(launcher_model_can_launch(&m));
    EXPECT_TRUE(launcher_model_netplay_disc_ok(&m));
    // Says that a CRC-32 was listed, while rom_crc32_ok says that it matched. Play needs the
    // second as soon as the first is set.
    m.rom_crc32_valid = 1;
    EXPECT_FALSE(launcher_model_can_launch(&m)) << "a listed CRC-32 that did not match";
    m.rom_crc32_ok = true;
    EXPECT_TRUE(launcher_model_can_launch(&m));
    // The model is given a pointer to this local array, so it has to stay in scope as long as the
    // gates are asked.
    const char* sha1[] = {"0000000000000000000000000000000000000000"};
    m.rom_sha1 = sha1;
    m.rom_sha1_count = 1;
    // The CRC-32 matches at this point, so a good CRC-32 does not make up for a SHA-1 that fails:
    // each listed digest counts.
    EXPECT_FALSE(launcher_model_can_launch(&m)) << "a listed SHA-1 that did not match";
}

TEST_F(LauncherSetup, FinishWaitsForEveryDiscOfTheSet)
{
    LauncherModel& m = ready(2);
    fs::remove(disc2_);
    EXPECT_FALSE(launcher_model_can_finish_setup(&m));
    m.setup_wizard_open = true;
    // Finish asks its gate again by itself, so calling it while the button is disabled leaves the
    // wizard open.
    launcher_model_finish_setup(&m);
    EXPECT_TRUE(m.setup_wizard_open) << "Finish is disabled";
    // Nothing is reloaded between this and the next question, so the gate has to look at the files
    // each time it is asked.
    write_file(disc2_, "y");
    // Planted texts: the finished wizard must clear both, so that no message from an earlier job
    // is left standing.
    lm_copy_text(m.job_status, "old status");
    lm_copy_text(m.job_error, "old error");
    ASSERT_TRUE(launcher_model_can_finish_setup(&m));
    launcher_model_finish_setup(&m);
    EXPECT_FALSE(m.setup_wizard_open);
    EXPECT_STREQ(m.job_status, "");
    EXPECT_STREQ(m.job_error, "");
    // Exactly one, although Finish was called twice: the refused call wrote nothing.
    EXPECT_EQ(g_fake_setup.persist_disc_set_calls, 1) << "the sidecars were written";
}

TEST_F(LauncherSetup, WhatBlocksABiosBuild)
{
    // One row of the blocker table. A null blocker means that nothing stands in the way, and
    // choose says whether the loop picks a BIOS that needs preparing once the edit is done.
    struct Case {
        const char* what;
        int discs;
        std::function<void(LauncherModel&)> change; // first: loading an image reads the BIOS status again
        const char* blocker;
        bool choose = true; // then a BIOS that needs preparing is chosen
    };
    // Rows that clear prepare_bios force the route through disc preparation, and only there do the
    // image, the disc set and the verdict matter. With the host's own BIOS job present none of
    // them is asked for.
    const Case cases[] = {
        {"nothing to prepare", 1, [](LauncherModel& m) { lm_copy_text(m.settings.bios_path, "/bios/new.bin"); },
         nullptr, false},
        {"the built-in BIOS", 1, [](LauncherModel& m) { m.bios_needs_prepare = true; }, nullptr, false},
        {"no set-up jobs", 1, [](LauncherModel& m) { m.setup_mode = false; }, nullptr},
        {"a job runs", 1,
         [](LauncherModel& m) {
             m.job_running = true;
             m.prepare_disc = m.prepare_disc_into = nullptr;
         },
         "Wait for the current job to finish"},
        {"the host prepares BIOS images", 1, [](LauncherModel&) {}, nullptr},
        {"no disc preparation", 1,
         [](LauncherModel& m) {
             m.prepare_bios = nullptr;
             m.prepare_disc = m.prepare_disc_into = nullptr;
         },
         "Generate is unavailable (project/SDK not found)"},
        {"only the older preparation", 1, [](LauncherModel& m) {
             // With the BIOS job and prepare_disc_into both gone, prepare_disc alone is still
             // enough.
             m.prepare_bios = nullptr;
             m.prepare_disc_into = nullptr;
         },
         nullptr},
        {"no image", 1,
         [](LauncherModel& m) {
             m.prepare_bios = nullptr;
             launcher_model_set_rom(&m, "");
         },
         "Select a disc image first"},
        {"an unreadable image", 1,
         [](LauncherModel& m) {
             m.prepare_bios = nullptr;
             launcher_model_set_rom(&m, "nowhere.cue");
         },
         "Select a disc image first"},
        {"a disc of the set missing", 2,
         [&](LauncherModel& m) {
             m.prepare_bios = nullptr;
             fs::remove(disc2_);
         },
         "Locate every disc of the set first"},
        {"a refused disc", 1,
         [](LauncherModel& m) {
             m.prepare_bios = nullptr;
             m.disc_check.verdict = 3;
         },
         "Disc image not accepted"},
        {"no verdict", 1,
         [](LauncherModel& m) {
             m.prepare_bios = nullptr;
             m.disc_check.verdict = 0;
         },
         "Disc image not accepted"},
        {"everything in place", 2, [](LauncherModel& m) { m.prepare_bios = nullptr; }, nullptr},
    };
    for (const Case& c : cases) {
        LauncherModel& m = ready(c.discs);
        c.change(m);
        if (c.choose) {
            // Done after the edit. If it came earlier, a row that sets another image would have
            // the BIOS status read again and lose the flag.
            lm_copy_text(m.settings.bios_path, "/bios/new.bin");
            m.bios_needs_prepare = true;
        }
        const char* got = launcher_model_setup_bios_regen_blocker(&m);
        // Null is spelled out on both sides, so rows with and without a blocker go through one
        // comparison and print readably.
        EXPECT_STREQ(got ? got : "(null)", c.blocker ? c.blocker : "(null)") << c.what;
        // A null blocker alone is not enough to start a build: there must also be something to
        // build.
        EXPECT_EQ(launcher_model_can_start_bios_regen(&m),
                  !c.blocker && launcher_model_setup_needs_bios_regen(&m))
            << c.what;
        if (c.discs == 2)
            fs::remove(disc2_);
    }
    EXPECT_EQ(launcher_model_setup_bios_regen_blocker(nullptr), nullptr);
}

TEST_F(LauncherSetup, ToolchainStep)
{
    struct Case {
        const char* what;
        std::function<void(LauncherModel&)> change;
        bool advance;
    };
    // A toolchain that is present lets the step pass unless an update is on offer and not yet
    // skipped. A missing one passes once there is a way to get it, either the download or an
    // archive.
    const Case cases[] = {
        {"not required", [](LauncherModel& m) { m.toolchain_required = false; }, true},
        {"present", [](LauncherModel&) {}, true},
        {"present, an update offered", [](LauncherModel& m) { m.toolchain_update_offered = true; }, false},
        {"present, the update skipped",
         [](LauncherModel& m) { m.toolchain_update_offered = m.toolchain_update_skipped = true; }, true},
        {"a job runs", [](LauncherModel& m) { m.job_running = true; }, false},
        {"missing", [](LauncherModel& m) { m.toolchain_present = false; }, false},
        {"missing, download chosen",
         [](LauncherModel& m) {
             m.toolchain_present = false;
             m.toolchain_auto_download = true;
         },
         true},
        {"missing, an archive chosen",
         [](LauncherModel& m) {
             m.toolchain_present = false;
             lm_copy_text(m.toolchain_zip_path, "/tools.zip");
         },
         true},
    };
    // Belongs to the host description, so it is set before ready() builds a model from it.
    info_.toolchain_required = 1;
    for (const Case& c : cases) {
        LauncherModel& m = ready();
        // Set by hand for every row, so the result does not hang on what the fake host reported
        // while the model was built.
        m.toolchain_present = true;
        c.change(m);
        EXPECT_EQ(launcher_model_can_advance_toolchain(&m), c.advance) << c.what;
    }

    // The step itself, up to the job it starts.
    g_fake_setup.toolchain_ready = 0;
    LauncherModel& m = ready();
    m.setup_step = 0;
    // Neither an archive nor the download is chosen, so the call ends with a message and starts no
    // job.
    launcher_model_start_ensure_toolchain(&m);
    EXPECT_STREQ(m.job_error, "Select a zip of the build tools, or enable automatic download.");
    EXPECT_FALSE(m.job_running);
    // There is still no archive chosen, yet the message changes: a missing install callback is
    // reported before a missing choice.
    m.ensure_toolchain = nullptr;
    launcher_model_start_ensure_toolchain(&m);
    EXPECT_STREQ(m.job_error, "Toolchain install is not available in this build.");
    // The callback is still null. A toolchain the host already reports as ready is taken over
    // before any install is considered, and the wizard moves on a step.
    g_fake_setup.toolchain_ready = 1;
    launcher_model_start_ensure_toolchain(&m);
    EXPECT_TRUE(m.toolchain_present);
    EXPECT_EQ(m.setup_step, 1);
    EXPECT_STREQ(m.job_error, "");
    EXPECT_STREQ(m.job_status, "Using existing portable toolchain.");

    m.setup_step = 0;
    m.toolchain_update_offered = true;
    // Skipping does two things at once: it records the decision, which the gate above looks at,
    // and moves on to the next step.
    launcher_model_skip_toolchain_update(&m);
    EXPECT_TRUE(m.toolchain_update_skipped);
    EXPECT_EQ(m.setup_step, 1);
    EXPECT_STREQ(m.job_status, "Keeping current toolchain — continue with BIOS and disc.");
    m.toolchain_required = false;
    m.setup_step = 0;
    m.toolchain_present = false;
    launcher_model_start_ensure_toolchain(&m);
    EXPECT_TRUE(m.toolchain_present);
    EXPECT_EQ(m.setup_step, 1);
}

// ---- BIOS choice ----

class LauncherBiosChoice : public LauncherSetup {
protected:
    // Forges four BIOS images, one for each answer the tests need: ready to use, missing from the
    // build, in need of preparing, and a sum that belongs to none of these. The fake host tells
    // them apart by CRC-32, so the file names carry no meaning.
    void SetUp() override
    {
        LauncherSetup::SetUp();
        ready_bios_ = (dir_ / "bios/ready.bin").string();
        // Mixed case on purpose, for the test that asks for the same file in capitals.
        build_bios_ = (dir_ / "bios/Retail.BIN").string();
        prepare_bios_ = (dir_ / "bios/prepare.bin").string();
        other_bios_ = (dir_ / "bios/other.bin").string();
        fake_setup_forge_bios(ready_bios_, FAKE_BIOS_READY_CRC);
        fake_setup_forge_bios(build_bios_, FAKE_BIOS_BUILD_CRC);
        fake_setup_forge_bios(prepare_bios_, FAKE_BIOS_PREPARE_CRC);
        fake_setup_forge_bios(other_bios_, 0x12345678u);
    }

    // A model that already uses the given BIOS. It goes through launcher_model_set_bios_path,
    // which takes the path without a question, so tests can start from a settled choice and then
    // try launcher_model_request_bios_path.
    LauncherModel& chosen(const std::string& bios)
    {
        LauncherModel& m = ready();
        launcher_model_set_bios_path(&m, bios.c_str());
        EXPECT_EQ(std::string(m.settings.bios_path), bios);
        EXPECT_TRUE(m.bios_ready);
        return m;
    }

    std::string ready_bios_, build_bios_, prepare_bios_, other_bios_;
};

TEST_F(LauncherBiosChoice, TheForgedImagesHaveTheirSums)
{
    // Checks the forging with a second implementation. If an image missed its sum, the tests below
    // would fail for reasons that have nothing to do with the launcher. 524288 is 512 times 1024.
    const ProcessRun r =
        run_process({"python3", "-c",
                     "import sys, zlib\nfor p in sys.argv[1:]: d = open(p, 'rb').read(); print(len(d), zlib.crc32(d))",
                     ready_bios_, build_bios_, prepare_bios_});
    EXPECT_EQ(r.out, "524288 " + std::to_string(FAKE_BIOS_READY_CRC) + "\n524288 " +
                         std::to_string(FAKE_BIOS_BUILD_CRC) + "\n524288 " + std::to_string(FAKE_BIOS_PREPARE_CRC) +
                         "\n");
}

TEST_F(LauncherBiosChoice, TheSameFileInAnotherCaseOrTheBuiltInAgainDoesNothing)
{
    LauncherModel& m = chosen(build_bios_);
    // A planted text: a request that did any work would replace it, so finding it unchanged shows
    // that the call returned early.
    lm_copy_text(m.bios_message, "untouched");
    std::string upper = build_bios_;
    // Turns the whole path to capitals, directories included. Where file names are case-sensitive
    // no such file exists, so the comparison with the current choice has to come before any look
    // at the disk.
    for (char& c : upper)
        c = (char)std::toupper((unsigned char)c);
    launcher_model_request_bios_path(&m, upper.c_str());
    EXPECT_EQ(std::string(m.settings.bios_path), build_bios_);
    EXPECT_STREQ(m.bios_message, "untouched");
    EXPECT_FALSE(m.bios_confirm_pending);

    launcher_model_set_bios_path(&m, "");
    lm_copy_text(m.bios_message, "untouched");
    // Null and the empty path both stand for the built-in BIOS, which is already chosen here.
    launcher_model_request_bios_path(&m, nullptr);
    EXPECT_STREQ(m.bios_message, "untouched");

    EXPECT_TRUE(lps_streq_ci("ABC/xyz", "abc/XYZ"));
    EXPECT_FALSE(lps_streq_ci("abc", "abd"));
    EXPECT_FALSE(lps_streq_ci("abc", nullptr));
    EXPECT_FALSE(lps_streq_ci("\xC3\x89", "\xC3\xA9")) << "only A-Z fold";
}

TEST_F(LauncherBiosChoice, ARefusedFileKeepsTheOldBios)
{
    LauncherModel& m = chosen(ready_bios_);
    launcher_model_request_bios_path(&m, other_bios_.c_str());
    EXPECT_EQ(std::string(m.settings.bios_path), ready_bios_);
    EXPECT_STREQ(m.bios_message, "That file is not a usable BIOS.");
    EXPECT_TRUE(m.bios_rejected);
    // The rejected mark belongs to the last request only, so the next look at the BIOS status
    // takes it away.
    launcher_model_refresh_bios_status(&m);
    EXPECT_FALSE(m.bios_rejected) << "cleared by the next status refresh";
    // The host's own message wins over the generic one.
    launcher_model_request_bios_path(&m, (dir_ / "bios/none.bin").c_str());
    EXPECT_STREQ(m.bios_message, "BIOS file not found.");
    EXPECT_EQ(std::string(m.settings.bios_path), ready_bios_);
}

TEST_F(LauncherBiosChoice, AcceptedChoicesAreAbsoluteAndPersisted)
{
    LauncherModel& m = ready();
    // Only the difference counts, since building the model may already have stored paths.
    const int persisted = g_fake_setup.persist_paths_calls;
    // The relative name leads to the forged image only while the scratch directory is the current
    // one.
    launcher_model_request_bios_path(&m, "bios/ready.bin");
    EXPECT_EQ(std::string(m.settings.bios_path), (fs::current_path() / "bios/ready.bin").string());
    EXPECT_TRUE(m.bios_ready);
    EXPECT_EQ(g_fake_setup.persist_paths_calls, persisted + 1);
    // The stored text has the BIOS path behind its first bar. It must be the absolute form, the
    // same one the settings hold.
    EXPECT_EQ(g_fake_setup.persisted.substr(g_fake_setup.persisted.find('|') + 1), m.settings.bios_path);

    // A relative path whose absolute form is too long is kept as given.
    const std::string deep = std::string(250, 'd') + "/x.bin";
    launcher_model_set_bios_path(&m, deep.c_str());
    EXPECT_EQ(std::string(m.settings.bios_path), deep);
    launcher_model_request_bios_path(&m, "");
    EXPECT_STREQ(m.settings.bios_path, "");
    EXPECT_TRUE(m.bios_ready);
}

TEST_F(LauncherBiosChoice, ARetailImageThatNeedsABuildAsksFirstOutsideTheWizard)
{
    LauncherModel& m = chosen(ready_bios_);
    // Slot 5 of the fake host is the BIOS job, as the input checked further down shows. Result 0
    // makes it fail.
    g_fake_setup.jobs[5].result = 0;
    launcher_model_request_bios_path(&m, build_bios_.c_str());
    EXPECT_TRUE(m.bios_confirm_pending) << "Switch BIOS?";
    // While the question is open the new path waits in its own field and the settings keep the old
    // one, so cancelling has nothing to undo there.
    EXPECT_EQ(std::string(m.bios_pending_path), build_bios_);
    EXPECT_EQ(std::string(m.settings.bios_path), ready_bios_);
    EXPECT_STREQ(m.bios_message, "This retail BIOS is not compiled into the current build. Generate & rebuild to add "
                                 "it (or use the built-in BIOS).");

    launcher_model_bios_confirm_cancel(&m);
    EXPECT_FALSE(m.bios_confirm_pending);
    EXPECT_STREQ(m.bios_pending_path, "");
    EXPECT_EQ(std::string(m.settings.bios_path), ready_bios_);
    // Cancelling must not have started the job. The counter is read with load() because the job
    // can run on another thread.
    EXPECT_EQ(g_fake_setup.calls[5].load(), 0);

    // Accepted: the build is tried with the new image, and its failure puts the old one back.
    launcher_model_request_bios_path(&m, build_bios_.c_str());
    launcher_model_bios_confirm_accept(&m);
    EXPECT_FALSE(m.bios_confirm_pending);
    // Marks the new path as tentative until the job reports back. The path is already in the
    // settings, because the build has to run with it.
    EXPECT_TRUE(m.bios_uncommitted);
    EXPECT_EQ(std::string(m.settings.bios_path), build_bios_);
    EXPECT_TRUE(m.job_running);
    EXPECT_STREQ(m.job_title, "Prepare this BIOS");
    EXPECT_STREQ(m.job_status, "Compiling your BIOS for this build…");
    settle(m);
    EXPECT_EQ(g_fake_setup.input[5], build_bios_);
    // The failed job put the old path back by itself, and with that the tentative mark is gone
    // too.
    EXPECT_EQ(std::string(m.settings.bios_path), ready_bios_);
    EXPECT_FALSE(m.bios_uncommitted);
    EXPECT_STREQ(m.job_error, "BIOS prepare failed.");
    EXPECT_STREQ(m.job_title, "");

    // Accepted again with a build that works: the choice stays.
    g_fake_setup.jobs[5].result = 1;
    // The same file can be asked for again, because the revert made the old BIOS the current one.
    launcher_model_request_bios_path(&m, build_bios_.c_str());
    launcher_model_bios_confirm_accept(&m);
    settle(m);
    EXPECT_EQ(std::string(m.settings.bios_path), build_bios_);
    EXPECT_FALSE(m.bios_uncommitted);
    EXPECT_STREQ(m.job_status, "BIOS ready.");
    EXPECT_STREQ(m.job_error, "");
}

TEST_F(LauncherBiosChoice, WithoutABiosJobTheDiscIsPreparedAndAFailureReverts)
{
    LauncherModel& m = chosen(ready_bios_);
    // Without a BIOS job of the host's own, the build falls back to preparing the disc, which is
    // slot 0 of the fake host.
    m.prepare_bios = nullptr;
    m.prepare_disc_into = nullptr; // the older preparation callback alone will do
    g_fake_setup.jobs[0].result = 0;
    g_fake_setup.jobs[0].error = "no space left";
    launcher_model_request_bios_path(&m, build_bios_.c_str());
    launcher_model_bios_confirm_accept(&m);
    EXPECT_TRUE(m.job_running);
    EXPECT_STREQ(m.job_status, "Preparing disc image…");
    settle(m);
    // The disc image is what the job works on. The BIOS is tied to it only through the tentative
    // choice.
    EXPECT_EQ(g_fake_setup.input[0], disc1_);
    EXPECT_EQ(std::string(m.settings.bios_path), ready_bios_);
    // The host's own error text is shown, not the general "BIOS prepare failed." of the test
    // above.
    EXPECT_STREQ(m.job_error, "no space left");

    // Without set-up jobs the tentative choice is reverted at once.
    m.setup_mode = false;
    launcher_model_request_bios_path(&m, build_bios_.c_str());
    launcher_model_bios_confirm_accept(&m);
    EXPECT_FALSE(m.job_running);
    EXPECT_EQ(std::string(m.settings.bios_path), ready_bios_);
}

TEST_F(LauncherBiosChoice, ACheckThatCannotAnswerAsksBeforeAnyChange)
{
    LauncherModel& m = chosen(ready_bios_);
    // Stands in for a check that gives no answer. The return value is spelled int32_t(0) so that
    // the lambda's type fits the callback pointer.
    m.bios_verify_ex = [](void*, const char*, const char*, SkiffLauncherCBiosVerify*) { return int32_t(0); };
    // With the normal check this file is refused outright. Without an answer it may still be
    // usable, so the user is asked and the settings stay as they are.
    launcher_model_request_bios_path(&m, other_bios_.c_str());
    EXPECT_TRUE(m.bios_confirm_pending) << "treated as an image that needs a build";
    EXPECT_STREQ(m.bios_message, "BIOS verification failed.");
    EXPECT_EQ(std::string(m.settings.bios_path), ready_bios_);
    launcher_model_bios_confirm_cancel(&m);
    // The built-in BIOS needs no answer.
    launcher_model_request_bios_path(&m, "");
    EXPECT_FALSE(m.bios_confirm_pending);
    EXPECT_STREQ(m.settings.bios_path, "");
}

TEST_F(LauncherBiosChoice, ABuildThatCannotStartRevertsAndOpensTheMissingStep)
{
    // image and toolchain_missing say what is lacking and from_wizard where the request came from.
    // wizard and step are the expected outcome, with step compared only where the wizard should be
    // open.
    struct Case {
        const char* what;
        bool image, toolchain_missing, from_wizard;
        bool wizard;
        int step;
    };
    const Case cases[] = {
        {"no image", false, false, false, true, 1},
        {"no toolchain, asked outside the wizard", true, true, false, false, 1},
        {"no toolchain, asked from the wizard", true, true, true, true, 0},
    };
    for (const Case& c : cases) {
        LauncherModel& m = chosen(ready_bios_);
        // Removes the host's BIOS job, so that the build needs a disc and a toolchain in the first
        // place.
        m.prepare_bios = nullptr;
        m.toolchain_required = c.toolchain_missing;
        m.toolchain_present = false;
        // Starts on step 1, so the 0 expected in the last row shows that the wizard really went
        // back to the toolchain.
        m.setup_step = 1;
        if (!c.image)
            launcher_model_set_rom(&m, "");
        launcher_model_request_bios_path(&m, build_bios_.c_str());
        // Set by hand after the request, because a request made with the wizard open would take
        // the path without asking and leave nothing to accept.
        m.bios_return_to_wizard = c.from_wizard;
        launcher_model_bios_confirm_accept(&m);
        EXPECT_FALSE(m.job_running) << c.what;
        EXPECT_EQ(g_fake_setup.calls[0].load(), 0) << c.what;
        EXPECT_EQ(m.setup_wizard_open, c.wizard) << c.what;
        if (c.wizard) {
            EXPECT_EQ(m.setup_step, c.step) << c.what;
        }
        // The mark is used up even when no build starts. Left set, it could send a later job back
        // into the wizard.
        EXPECT_FALSE(m.bios_return_to_wizard) << c.what;
        if (!c.from_wizard) {
            EXPECT_EQ(std::string(m.settings.bios_path), ready_bios_) << c.what << ": reverted";
        }
    }
}

TEST_F(LauncherBiosChoice, InsideTheWizardTheChoiceIsTentative)
{
    LauncherModel& m = chosen(ready_bios_);
    // With the wizard open a request raises no question: the new path goes straight into the
    // settings and the old one is kept in bios_previous_path for a revert.
    m.setup_wizard_open = true;
    launcher_model_request_bios_path(&m, build_bios_.c_str());
    EXPECT_FALSE(m.bios_confirm_pending);
    EXPECT_EQ(std::string(m.settings.bios_path), build_bios_);
    EXPECT_TRUE(m.bios_uncommitted);
    EXPECT_EQ(std::string(m.bios_previous_path), ready_bios_);
    EXPECT_NE(m.bios_message[0], 0);
    // A second tentative pick keeps the choice from before the first.
    launcher_model_request_bios_path(&m, prepare_bios_.c_str());
    EXPECT_EQ(std::string(m.settings.bios_path), prepare_bios_);
    EXPECT_FALSE(m.bios_uncommitted) << "an image the build can use settles the choice";
    // A second file with the same sum under another name. Asking for the first one again would
    // count as no change.
    const std::string build2 = (dir_ / "bios/retail2.bin").string();
    fake_setup_forge_bios(build2, FAKE_BIOS_BUILD_CRC);
    launcher_model_request_bios_path(&m, build_bios_.c_str());
    launcher_model_request_bios_path(&m, build2.c_str());
    EXPECT_EQ(std::string(m.settings.bios_path), build2);
    // Still the last settled choice, not the first tentative one. The revert below therefore goes
    // back past both picks.
    EXPECT_EQ(std::string(m.bios_previous_path), prepare_bios_);
    lm_bios_revert_uncommitted(&m);
    EXPECT_EQ(std::string(m.settings.bios_path), prepare_bios_);
    EXPECT_FALSE(m.bios_uncommitted);
    EXPECT_STREQ(m.bios_previous_path, "");
}

TEST_F(LauncherBiosChoice, AHostNamedFileBlocksPlayOnlyWhenItNeedsPreparing)
{
    LauncherModel& m = ready();
    launcher_model_request_bios_path(&m, prepare_bios_.c_str());
    EXPECT_EQ(std::string(m.settings.bios_path), prepare_bios_);
    EXPECT_TRUE(m.bios_needs_prepare);
    EXPECT_TRUE(launcher_model_bios_blocks_play(&m));
    EXPECT_TRUE(launcher_model_setup_needs_bios_regen(&m));

    launcher_model_request_bios_path(&m, ready_bios_.c_str());
    fs::remove(ready_bios_);
    // The model does not notice the deleted file by itself, so the status has to be read again
    // before the gates can answer.
    launcher_model_refresh_bios_status(&m);
    EXPECT_FALSE(m.bios_ready);
    EXPECT_FALSE(launcher_model_bios_blocks_play(&m)) << "merely not ready, with a host-named file";
    // With no file name given by the host, a BIOS that is merely not ready is enough to block
    // Play.
    m.bios_file_name = nullptr;
    EXPECT_TRUE(launcher_model_bios_blocks_play(&m));

    // The "BIOS not ready to Play" question: the built-in BIOS, or a build.
    launcher_model_bios_play_prompt(&m);
    EXPECT_TRUE(m.bios_play_prompt_pending);
    launcher_model_bios_play_cancel(&m);
    EXPECT_FALSE(m.bios_play_prompt_pending);
    launcher_model_bios_play_prompt(&m);
    // Takes the built-in BIOS, stored as an empty path, which removes the block without any build.
    launcher_model_bios_play_use_openbios(&m);
    EXPECT_FALSE(m.bios_play_prompt_pending);
    EXPECT_STREQ(m.settings.bios_path, "");
    EXPECT_FALSE(launcher_model_bios_blocks_play(&m));

    launcher_model_set_bios_path(&m, prepare_bios_.c_str());
    launcher_model_bios_play_prompt(&m);
    // The other way out: it closes the question and starts the BIOS job at once with the path
    // already chosen.
    launcher_model_bios_play_generate(&m);
    EXPECT_FALSE(m.bios_play_prompt_pending);
    EXPECT_TRUE(m.job_running);
    settle(m);
    EXPECT_EQ(g_fake_setup.input[5], prepare_bios_);
}

TEST_F(LauncherBiosChoice, PrepareTextsAndStartingABuildFromTheWizard)
{
    LauncherModel& m = ready();
    EXPECT_TRUE(launcher_model_bios_prepare_available(&m));
    EXPECT_STREQ(launcher_model_bios_prepare_title(&m), "Prepare this BIOS");
    EXPECT_STREQ(launcher_model_bios_prepare_button(&m), "Prepare BIOS");
    EXPECT_NE(std::strstr(launcher_model_bios_prepare_note(&m), "switch back to the built-in BIOS"), nullptr);
    // A title given by the host wins over the default one, and the job started below shows it as
    // well.
    m.prepare_bios_title = "Build it";
    EXPECT_STREQ(launcher_model_bios_prepare_title(&m), "Build it");

    launcher_model_set_bios_path(&m, prepare_bios_.c_str());
    m.setup_wizard_open = true;
    ASSERT_TRUE(launcher_model_can_start_bios_regen(&m));
    // Has to be in place before the job starts, since the job is what reports it.
    g_fake_setup.jobs[5].progress = {{0.5f, "halfway"}};
    m.prepare_bios_done_text = "Your BIOS is in.";
    launcher_model_setup_start_bios_regen(&m);
    // The wizard makes room while the job runs. bios_return_to_wizard remembers where the request
    // came from, so that the end of the job can open it again, and is cleared afterwards.
    EXPECT_FALSE(m.setup_wizard_open);
    EXPECT_STREQ(m.job_title, "Build it");
    settle(m);
    EXPECT_STREQ(m.job_status, "Your BIOS is in.");
    EXPECT_TRUE(m.setup_wizard_open) << "back to the wizard it came from";
    EXPECT_EQ(m.setup_step, 1);
    EXPECT_FALSE(m.bios_return_to_wizard);
}

TEST(LauncherRelayErrors, EveryCode)
{
    // One error code with the kind of connection it came from. A null prefix means that the code
    // has no text.
    struct Case {
        const char* code;
        bool ice;
        const char* prefix;
    };
    // The ice flag changes the text for relay_unavailable, while ice_not_connected reads the same
    // either way. Codes are compared exactly: a trailing space or capitals make them unknown.
    const Case cases[] = {
        {"ice_not_connected", false, "Couldn't start: not every player has a connection to the host yet."},
        {"ice_not_connected", true, "Couldn't start: not every player has a connection to the host yet."},
        {"host_relay_unproven", false, "Couldn't start through the host: a guest hasn't proven it can reach you."},
        {"host_relay_spectators", true, "A match carried by the host can't include spectators."},
        {"relay_unavailable", true, "Couldn't start through the host. A guest has no connection to you yet."},
        {"relay_unavailable", false, "Couldn't start through the host. A guest can't reach your port"},
        {"relay_unavailable ", false, nullptr},
        {"RELAY_UNAVAILABLE", false, nullptr},
        {"", false, nullptr},
        {nullptr, true, nullptr},
    };
    for (const Case& c : cases) {
        const char* text = launcher_model_relay_error_text(c.code, c.ice);
        if (!c.prefix) {
            EXPECT_EQ(text, nullptr) << (c.code ? c.code : "(null)");
            // Leaves the row here, because a null text cannot be turned into a string below.
            continue;
        }
        ASSERT_NE(text, nullptr) << c.code;
        // rfind with position 0 can only match at the very start, so this tests for a prefix
        // without searching the rest of the text.
        EXPECT_EQ(std::string(text).rfind(c.prefix, 0), 0u) << c.code << ": " << text;
    }
    EXPECT_STREQ(launcher_model_relay_error_text("host_relay_spectators", false),
                 "A match carried by the host can't include spectators. Remove them and press Play again.");
    EXPECT_STREQ(launcher_model_relay_error_text("relay_unavailable", false),
                 "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. "
                 "Check port forwarding/UPnP and remove any spectators.");
}

} // namespace
