// The launcher's netplay hand-off and the rest of its entry point that needs no window: the
// record read whole up to its limit, each failure reason in its order, the status file's exact
// bytes (parsed back by Python's json), the variable gone before the back end runs, no window
// opened (SDL has no video driver to open one with), the window-size file's rules, the relaunch
// program and the start-up timing switch (in a child process: it is decided once).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/core/launcher.h"
#include "launcher/core/launcher_window_size.h"
#include "tests/support/fake_launcher_host.h"
#include "tests/support/fake_mod_provider.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// The back end's ingest, wrapped to see the environment as the back end sees it.
const SkiffLauncherCNetplayCallbacks* s_inner;
// Set to true before each run, so a false afterwards proves both that the wrapper was called and
// that the variable was gone by then.
bool s_variable_seen_at_ingest;
// Notes the state of the environment and passes everything on to the fake unchanged, so the fake's
// call log and answers work as if it had been called directly.
int32_t checking_ingest(void* u, const char* record, char* error, size_t size)
{
    s_variable_seen_at_ingest = std::getenv("SKIFF_NETPLAY_LAUNCH") != nullptr;
    return s_inner->ingest_launch(u, record, error, size);
}

// Each test gets a fake back end, a fake mod provider and a valid record in a scratch folder.
// info_ refers to table_, a copy of the fake's table, so a test can blank an entry there without
// damaging the fake.
class Handoff : public ::testing::Test {
protected:
    // Also called by hand between the failure cases, so it has to put back the settings, tables
    // and record that a case may have changed.
    void SetUp() override
    {
        // A video driver SDL does not have: a window the hand-off opened by mistake fails (2).
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        // An active launch is what counts as a settled match; a case that sets it to 0 gets the
        // could-not-settle reason. The session number matches the one in the record.
        np_.launch.active = 1;
        np_.launch.session_id = 77;
        np_.launch.local_slot = 1;
        table_ = np_.table;
        // Points at the fake's own table and not at table_: after the next line table_ holds the
        // wrapper, which would then call itself without end.
        s_inner = &np_.table;
        // Has to follow the copy, which would otherwise put the fake's plain function back in
        // place of the wrapper.
        table_.ingest_launch = checking_ingest;
        fake_launcher_host_fill(&info_, &table_, &mods_.table);
        fake_launcher_host_settings(&settings_);
        record_ = (dir_ / "match.json").string();
        write_file(record_, std::string("{\"handoff_session\":77}"));
    }
    // The environment belongs to the whole process, so a variable left behind by a failed test
    // would send later tests into the hand-off.
    void TearDown() override
    {
        unsetenv("SKIFF_NETPLAY_LAUNCH");
        unsetenv("SDL_VIDEODRIVER");
    }
    // Runs the launcher as a program started with the variable would, after marking the flag and
    // the buffer so that untouched ones can be recognised.
    int run(const std::string& path)
    {
        setenv("SKIFF_NETPLAY_LAUNCH", path.c_str(), 1);
        s_variable_seen_at_ingest = true;
        // No expected output starts with z, so a z still in the first place means the launcher did
        // not write the buffer.
        std::memset(out_, 'z', sizeof out_);
        return skiff_launcher_run_window("t", &settings_, &info_, nullptr, "/games/disc.cue", out_, sizeof out_);
    }
    // The launcher answers beside the record, in a file with the record's full name plus .status.
    std::string status(const std::string& path) { return read_file_text(path + ".status"); }

    ScratchDir dir_;
    FakeNetplay np_;
    FakeModProvider mods_;
    SkiffLauncherCNetplayCallbacks table_{};
    SkiffLauncherCGameInfo info_{};
    SkiffLauncherCSettings settings_{};
    std::string record_;
    char out_[1024];
};

TEST_F(Handoff, ASettledMatchFillsTheSettingsAndTheMediumAndAnswersOk)
{
    EXPECT_EQ(run(record_), SKIFF_LAUNCHER_PLAY);
    EXPECT_EQ(std::getenv("SKIFF_NETPLAY_LAUNCH"), nullptr);
    EXPECT_FALSE(s_variable_seen_at_ingest) << "gone from the environment before the back end runs";
    EXPECT_EQ(status(record_), "{\"ok\":true}\n");
    EXPECT_STREQ(out_, "/games/disc.cue");
    EXPECT_EQ(settings_.netplay_launch.active, 1);
    EXPECT_EQ(settings_.netplay_launch.session_id, 77u);
    // Makes sure there are three calls before the list is indexed. Others may come between the
    // fill and the end, so the clearing is looked for as the last call.
    ASSERT_GE(np_.calls.size(), 3u);
    EXPECT_EQ(np_.calls[0], "ingest_launch({\"handoff_session\":77})");
    EXPECT_EQ(np_.calls[1], "fill_launch");
    EXPECT_EQ(np_.calls.back(), "clear_launch_pending");
    ASSERT_FALSE(mods_.calls.empty());
    // The mod step receives the medium's path, the same text that ends up in the out buffer.
    EXPECT_EQ(mods_.calls.back(), "commit_netplay(/games/disc.cue)");

    // Without a provider there is no mod step.
    info_.mod_provider = nullptr;
    // Emptied so that anything in the list after the second run must come from that run.
    mods_.calls.clear();
    EXPECT_EQ(run(record_), SKIFF_LAUNCHER_PLAY);
    EXPECT_TRUE(mods_.calls.empty());
}

TEST_F(Handoff, EachFailureHasItsReasonAndLeavesTheSettingsAlone)
{
    const std::string missing = (dir_ / "none.json").string();
    const std::string empty = (dir_ / "empty.json").string();
    write_file(empty, std::string());
    // path is the record to hand over, arrange spoils one thing after the fresh set-up, and why is
    // the reason before the status file blanks its control characters. The cases move from missing
    // support through reading, ingest and settling to the mods.
    struct Case {
        const char* name;
        std::string path;
        std::function<void()> arrange;
        std::string why;
    } cases[] = {
        {"no table", record_, [&] { info_.netplay = nullptr; },
         "this build of the game cannot start a match it did not negotiate itself; update the game"},
        {"no fill", record_, [&] { table_.fill_launch = nullptr; },
         "this build of the game cannot start a match it did not negotiate itself; update the game"},
        {"unreadable", missing, [] {}, "cannot read the launch record " + missing},
        {"empty", empty, [] {}, "the launch record " + empty + " is empty or too large"},
        {"refused with text", record_, [&] { np_.texts["ingest_launch"] = "bad \"seat\"\\\tthere"; },
         "bad \"seat\"\\\tthere"},
        {"refused", record_, [&] { np_.texts["ingest_launch"] = ""; table_.ingest_launch = [](void*, const char*, char*, size_t) { return int32_t(1); }; },
         "the game refused the launch record"},
        {"not settled", record_, [&] { np_.launch.active = 0; }, "the game could not settle the match"},
        {"not settled with text", record_, [&] { np_.launch.active = 0; np_.texts["last_error"] = "room gone"; },
         "the game could not settle the match: room gone"},
        {"mods", record_, [&] { mods_.mutator_result = 0; }, "the game's mods could not be cleared for the match"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture for each case, since all of them run inside one test. SetUp does
        // not itself set mutator_result back, so a case placed after the mods one would have to.
        TearDown();
        // SetUp leaves these texts alone, and the refusal text of one case would otherwise be the
        // answer in the next.
        np_.texts.clear();
        SetUp();
        c.arrange();
        // Cleared after the arrange step, so a 1 found later could only have been written by the
        // failed hand-off.
        settings_.netplay_launch.active = 0;
        EXPECT_EQ(run(c.path), SKIFF_LAUNCHER_CLOSED);
        EXPECT_EQ(std::getenv("SKIFF_NETPLAY_LAUNCH"), nullptr) << "gone also when the hand-off fails";
        EXPECT_EQ(settings_.netplay_launch.active, 0);
        EXPECT_EQ(out_[0], 'z') << "the out buffer is not written";
        // The status as Python's json reads it, and its exact escaped bytes.
        const ProcessRun py = run_process({"/usr/bin/python3", "-c",
                                           "import json,sys; d=json.loads(open(sys.argv[1],'rb').read());"
                                           "assert d['ok'] is False; sys.stdout.write(d['why'])",
                                           c.path + ".status"});
        // Python exits with an error if the status is not valid JSON or ok is not false, and its
        // message is shown.
        ASSERT_EQ(py.status, 0) << py.err;
        std::string spaced = c.why;
        // The tab in the refusal text becomes a space, as JSON forbids raw control characters
        // inside a string. The cast matters where char is signed: bytes from 0x80 up would be
        // negative and be taken for controls.
        for (char& ch : spaced)
            if (static_cast<unsigned char>(ch) < 0x21)
                ch = ' ';
        EXPECT_EQ(py.out, spaced);
    }
}

TEST_F(Handoff, TheStatusEscapesQuotesAndBackslashesAndBlanksControls)
{
    handoff_status(record_.c_str(), 0, "a \"q\" b\\c\td\n");
    // The quotes and the backslash gain a backslash, while the tab and the final line break each
    // turn into one space.
    EXPECT_EQ(status(record_), "{\"ok\":false,\"why\":\"a \\\"q\\\" b\\\\c d \"}\n");
    handoff_status(record_.c_str(), 0, nullptr);
    EXPECT_EQ(status(record_), "{\"ok\":false,\"why\":\"\"}\n");
    // An empty reason leaves 21 characters of JSON and a line break. The ok answer below is 11
    // characters and a line break, with the reason dropped.
    EXPECT_EQ(read_file_bytes(record_ + ".status").size(), 22u);
    handoff_status(record_.c_str(), 1, "ignored");
    EXPECT_EQ(read_file_bytes(record_ + ".status").size(), 12u);
    handoff_status("", 0, "x"); // nothing to write beside
    EXPECT_FALSE(fs::exists(".status"));
}

TEST_F(Handoff, TheRecordIsReadUpToFourMebibytes)
{
    // 4 x 1,024 x 1,024 = 4,194,304 bytes, the largest size accepted. Spaces between the braces
    // make it an empty JSON object.
    std::string big(4194304, ' ');
    big.front() = '{';
    big.back() = '}';
    write_file(record_, big);
    np_.texts["ingest_launch"] = "";
    EXPECT_EQ(run(record_), SKIFF_LAUNCHER_PLAY);
    ASSERT_FALSE(np_.calls.empty());
    // The fake logs the record inside its call, so the entry is 15 characters for the name and
    // brackets plus 4,194,304 for the record: 4,194,319. A shortened record would give less.
    EXPECT_EQ(np_.calls[0].size(), std::string("ingest_launch()").size() + big.size()) << "handed over whole";
    // One byte over the limit is refused outright instead of being cut to fit, and shares its
    // reason with an empty record.
    write_file(record_, big + " ");
    EXPECT_EQ(run(record_), SKIFF_LAUNCHER_CLOSED);
    EXPECT_EQ(status(record_), "{\"ok\":false,\"why\":\"the launch record " + record_ + " is empty or too large\"}\n");
}

TEST_F(Handoff, AnEmptyVariableIsIgnored)
{
    // Set but empty counts as not set, so the run goes on to open the normal window.
    setenv("SKIFF_NETPLAY_LAUNCH", "", 1);
    // Without a video driver the window cannot open: the launcher was tried, not the hand-off.
    EXPECT_EQ(skiff_launcher_run_window(nullptr, &settings_, &info_, nullptr, nullptr, out_, sizeof out_),
              SKIFF_LAUNCHER_NO_WINDOW);
    EXPECT_TRUE(np_.calls.empty());
}

TEST(LauncherWindowSize, TheFileAndItsRules)
{
    ScratchDir dir;
    const std::string file = (dir / "launcher-window.ini").string();
    // The two sizes stand or fall together: one bad or missing value gives 1100 x 880 for both.
    // The last line for a name decides, so a later x spoils a good 800 while a later 700 repairs
    // an x. Blanks after the number are accepted, but not before the name.
    struct Case {
        const char* text;
        int w, h;
    } cases[] = {
        {"logical_width=1600\nlogical_height=900\n", 1600, 900},
        {"logical_width=1600\nlogical_height=199\n", 1100, 880},
        {"logical_width=1600 \t\r\nlogical_height=900", 1600, 900},
        {"logical_width=1600px\nlogical_height=900\n", 1100, 880},
        {"logical_width=\nlogical_height=900\n", 1100, 880},
        {"logical_width=16384\nlogical_height=200\n", 16384, 200},
        {"logical_width=16385\nlogical_height=900\n", 1100, 880},
        {"logical_width=800\nlogical_height=900\nlogical_width=x\n", 1100, 880},
        {"logical_width=x\nlogical_height=900\nlogical_width=700\n", 700, 900},
        {"# c\n logical_width=800\nlogical_height=900\n", 1100, 880},
        {"logical_height=900\n", 1100, 880},
        {"logical_width=900\n", 1100, 880},
        {"logical_width=99999999999999999999\nlogical_height=900\n", 1100, 880},
    };
    for (const Case& c : cases) {
        write_file(file, std::string(c.text));
        // Starting from 0 shows that the defaults are filled in by the reader and not left over
        // from the caller.
        int w = 0, h = 0;
        launcher_window_size_read(file.c_str(), &w, &h);
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
    int w = 0, h = 0;
    launcher_window_size_read((dir / "none.ini").string().c_str(), &w, &h);
    // Joins both sizes into one number, 11000880, so a single check covers the two.
    EXPECT_EQ(w * 10000 + h, 1100 * 10000 + 880);

    // Writing keeps the limits of reading: 150 is too narrow and 16385 too tall, and a null or
    // empty name is refused as well. A refusal returns 0.
    EXPECT_EQ(launcher_window_size_write(file.c_str(), 150, 600), 0);
    EXPECT_EQ(launcher_window_size_write(file.c_str(), 600, 16385), 0);
    EXPECT_EQ(launcher_window_size_write(nullptr, 1280, 720), 0);
    EXPECT_EQ(launcher_window_size_write("", 1280, 720), 0);
    EXPECT_EQ(launcher_window_size_write(file.c_str(), 1280, 720), 1);
    EXPECT_EQ(read_file_text(file), "# Launcher dimensions in logical UI units.\nlogical_width=1280\nlogical_height=720\n");

    // Larger than the longest path accepted below, so the refusal there comes from the function's
    // own limit and not from this buffer.
    char path[1100];
    struct PathCase {
        std::string config;
        bool ok;
        std::string path;
    } paths[] = {
        {"/a/b/config.ini", true, "/a/b/launcher-window.ini"},
        {"config.ini", true, "launcher-window.ini"},
        {"", false, ""},
        {std::string(1003, 'd') + "/c.ini", true, std::string(1003, 'd') + "/launcher-window.ini"},
        {std::string(1004, 'd') + "/c.ini", false, ""},
    };
    for (const PathCase& c : paths) {
        EXPECT_EQ(launcher_window_size_path(c.config.c_str(), path, sizeof path), c.ok) << c.config.size();
        // A refusal also empties the buffer, so the path of the case before it cannot be used by
        // mistake.
        EXPECT_EQ(std::string(path), c.path);
    }
    EXPECT_FALSE(launcher_window_size_path(nullptr, path, sizeof path));
}

TEST(LauncherRelaunch, NothingKnownWithoutABuild)
{
    char buf[64] = "untouched";
    // With nothing to report the call returns 0 and leaves the caller's text in place; a null
    // buffer gives 0 too, whatever size comes with it.
    EXPECT_EQ(skiff_launcher_relaunch_exe(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(skiff_launcher_relaunch_exe(nullptr, 8), 0);
}

// Run in a child (the switch is decided on the first mark of a process).
TEST(LauncherBootTiming, ChildMarks)
{
    if (!std::getenv("LAUNCHER_BOOT_TIMING_CHILD"))
        GTEST_SKIP() << "the parent test runs this in a child";
    // The first mark starts the clock; the null and empty labels after it must each still print a
    // line, with ? for the label.
    launcher_boot_timing_mark("first");
    launcher_boot_timing_mark(nullptr);
    launcher_boot_timing_mark("");
}

TEST(LauncherBootTiming, TheSwitchesAndTheFirstLine)
{
    // A PSX_LAUNCHER_BOOT_TIMING that is not empty decides alone, so its 0 beats a 1 in the other
    // variable. If it is empty or absent, DUV_BOOT_TIMING decides. 07 counts as off and yes as on.
    struct Case {
        std::vector<std::string> env;
        bool on;
    } cases[] = {
        {{}, false},
        {{"PSX_LAUNCHER_BOOT_TIMING=0", "DUV_BOOT_TIMING=1"}, false},
        {{"PSX_LAUNCHER_BOOT_TIMING=", "DUV_BOOT_TIMING=1"}, true},
        {{"PSX_LAUNCHER_BOOT_TIMING=yes"}, true},
        {{"DUV_BOOT_TIMING=0"}, false},
        {{"DUV_BOOT_TIMING="}, false},
        {{"PSX_LAUNCHER_BOOT_TIMING=", "DUV_BOOT_TIMING=07"}, false},
    };
    for (const Case& c : cases) {
        // The -u options remove both switches inherited from whoever started the tests, so that
        // only the case's own settings count. env wants its options first, then the assignments,
        // then the program.
        std::vector<std::string> argv = {"env", "-u", "PSX_LAUNCHER_BOOT_TIMING", "-u", "DUV_BOOT_TIMING",
                                         "LAUNCHER_BOOT_TIMING_CHILD=1"};
        argv.insert(argv.end(), c.env.begin(), c.env.end());
        argv.insert(argv.end(), {"/proc/self/exe", "--gtest_filter=LauncherBootTiming.ChildMarks"});
        // Inside the child /proc/self/exe would name env itself, so the link is resolved here,
        // where it still means this test program. The entry to replace is the last but one, as two
        // were just added.
        argv[argv.size() - 2] = fs::read_symlink("/proc/self/exe").string();
        const ProcessRun r = run_process(argv);
        ASSERT_EQ(r.status, 0) << r.err;
        const size_t first = r.err.find("[boot-timing] ");
        if (!c.on) {
            // With the switch off not even the first mark may print; the checks below need a line
            // and are skipped.
            EXPECT_EQ(first, std::string::npos) << r.err;
            continue;
        }
        ASSERT_NE(first, std::string::npos) << r.err;
        // Exactly the first 50 characters, which end with the label. Both times are 0.0 because
        // the first mark has nothing before it to measure from.
        EXPECT_EQ(r.err.substr(first, 50), "[boot-timing] +    0.0 ms  total     0.0 ms  first") << r.err;
        // The times of later marks vary from run to run, so only the end of the line is compared.
        EXPECT_NE(r.err.find("ms  ?\n"), std::string::npos) << "a null label";
        // Searching from one past the first hit makes this find a second line and not the same one
        // again.
        EXPECT_NE(r.err.find("ms  ?\n", r.err.find("ms  ?\n") + 1), std::string::npos) << "an empty label";
    }
}

} // namespace
