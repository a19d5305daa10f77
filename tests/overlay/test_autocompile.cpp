// The overlay autocompile against a Python stand-in for the compile child: run outcomes
// (result lines with extra fields, a bare word, no final line feed, an over-long or outside
// module path, exit 1, a result found only in the output tail), the retry delays and the
// warning once at the third failure, the configuration checks, the back-end choice, the
// status object read by Python's json, and shutdown killing the child's whole group.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/core/util/psx_switches.h"
#include "runtime/overlay/autocompile.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// Drives autocompile runs with a scripted child and a clock that stands still unless the test code
// moves it, then reads the outcome back through the status object. A run starts with
// autocompile_configure and autocompile_request, and finish polls it on the test's thread until it
// is no longer busy. The module's state is global, so the fixture resets it around each test and
// installs the clock again. Retry delays are measured on g_now, while waits for child processes
// use real time.
uint64_t g_now = 1000;
uint64_t now_ms() { return g_now; }

// The path is in single quotes because the command is read by a shell, and the trailing space lets
// a test append a mode and its arguments.
const std::string k_child = std::string("python3 '") + CORVANE_SOURCE_DIR "/tests/overlay/fake_compile_child.py' ";

std::string status()
{
    char buf[4096];
    EXPECT_GT(autocompile_status_json(buf, sizeof buf), 0);
    return buf;
}

// One member of the status object, read by Python's json.
std::string member(const std::string& key)
{
    const ProcessRun r = run_process({"python3", "-c", "import json,sys;print(json.loads(sys.argv[1])[sys.argv[2]])",
                                      status(), key});
    EXPECT_EQ(r.status, 0) << r.err;
    // Removes the line feed that print adds. Values are compared as Python prints them, so a
    // number is checked as text such as "0".
    return r.out.substr(0, r.out.size() - 1);
}

class Autocompile : public ::testing::Test {
protected:
    void SetUp() override
    {
        autocompile_reset_for_tests();
        g_now = 1000;
        autocompile_set_clock_for_tests(now_ms);
    }
    void TearDown() override
    {
        autocompile_reset_for_tests();
        unsetenv("PSX_OVERLAY_BACKEND");
    }
    // Starts a run of the fake child in mode and polls it to its end; whether it succeeded.
    bool run(const std::string& mode)
    {
        testing::internal::CaptureStdout();
        autocompile_configure((k_child + mode).c_str(), nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(autocompile_request(), 1);
        finish();
        // A success brings the count back to 0, so this also holds for a run that follows
        // failures.
        return member("consecutive_fails") == "0";
    }
    // The deadline uses the steady clock because g_now stands still during a run. A fatal
    // assertion here leaves finish only, and the caller goes on.
    void finish()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (autocompile_busy() && std::chrono::steady_clock::now() < until) {
            autocompile_poll_main();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(autocompile_busy());
    }
};

TEST_F(Autocompile, RunOutcomesFollowTheChildsContract)
{
    // The count and the verdict are separate: "nolf" reports 2 good shards and still fails, and so
    // does "long" with 1.
    struct Case {
        const char* mode;
        bool ok;
        const char* shard_ok;
    } cases[] = {{"ok", true, "2"},    {"bare", false, "0"},   {"nolf", false, "2"}, {"long", false, "1"},
                 {"outside", false, "1"}, {"exit1", false, "0"}, {"tail", false, "3"}};
    // "tail" has to stay last, since the checks after the loop read the state its run leaves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        autocompile_reset_for_tests();
        autocompile_set_clock_for_tests(now_ms);
        EXPECT_EQ(run(c.mode), c.ok);
        EXPECT_EQ(member("shard_ok"), c.shard_ok);
        EXPECT_EQ(member("state"), "idle");
    }
    // "nolf" fails on its unterminated line although the tail holds a valid result; the
    // result of "tail" was found in the output tail only, with its failed count.
    EXPECT_EQ(member("shard_fail_total"), "1");
    EXPECT_EQ(member("shard_result_seen"), "1");
}

TEST_F(Autocompile, FailuresWaitOneTwoFourSecondsUpToFiveMinutesAndWarnOnceAtTheThird)
{
    std::string out;
    for (int i = 1; i <= 11; i++) {
        testing::internal::CaptureStdout();
        // Configuring again on every round must not clear the failure count, or the delay would
        // stop doubling.
        autocompile_configure((k_child + "exit1").c_str(), nullptr);
        ASSERT_EQ(autocompile_request(), 1);
        finish();
        out += testing::internal::GetCapturedStdout();
        // Round 1 waits 1000 ms, round 9 waits 256000, and round 10 would reach 512000 and is held
        // at 300000.
        const uint64_t want = std::min<uint64_t>(1000ull << (i - 1), 300000);
        EXPECT_EQ(member("retry_ms"), std::to_string(want)) << i;
        // One millisecond early the request is refused; the last millisecond lets the next round's
        // request through.
        g_now += want - 1;
        EXPECT_EQ(autocompile_request(), 0);
        g_now += 1;
    }
    // The full text is expected where the last match of the shorter prefix is, so no other warning
    // may come after the one for the third failure.
    EXPECT_EQ(out.find("WARNING: overlay autocompile has failed 3 consecutive runs (last exit 1)"),
              out.rfind("WARNING: overlay autocompile has failed"));
    EXPECT_NE(out.find("  Last compiler output:\nPSX_SHARD_RESULT ok=0 failed=0 skipped=0\n"), std::string::npos);
    EXPECT_NE(std::string(autocompile_degraded_reason()).find("failed 3 consecutive runs"), std::string::npos);
    // One success clears the delay.
    EXPECT_TRUE(run("ok"));
    EXPECT_EQ(member("retry_ms"), "0");
}

TEST_F(Autocompile, TheChildGetsItsVariablesAndWorkingFolder)
{
    ScratchDir d;
    autocompile_set_cache_paths("/c/cache", "/c/o.json");
    testing::internal::CaptureStdout();
    // The shell removes the quoting: the child sees a b, then q'x, then $HOME unexpanded, and
    // reports them joined with bars.
    autocompile_configure((k_child + "env 'a b' \"q'x\" '$HOME'").c_str(), d.path().c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(autocompile_request(), 1);
    finish();
    const std::string tail = member("output_tail");
    // The folder is made canonical because the reported working folder has its symbolic links
    // resolved, which d.path() may not have.
    EXPECT_NE(tail.find("PSX_OVERLAY_CACHE_DIR=/c/cache\nPSX_OVERLAY_CAPTURES=/c/o.json\n"
                        "PSX_OVERLAY_LIVE_AUTOCOMPILE=1\nPSX_OVERLAY_FLAVOR=0\nPSX_OVERLAY_ARCH_ABI=linux-x64\ncwd=" +
                        fs::canonical(d.path()).string() + "\nargs=a b|q'x|$HOME\n"),
              std::string::npos)
        << tail;
}

TEST_F(Autocompile, ShutdownMidRunLeavesNoProcessOfTheChildsGroup)
{
    testing::internal::CaptureStdout();
    autocompile_configure((k_child + "hang").c_str(), nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(autocompile_request(), 1);
    std::string tail;
    for (int i = 0; i < 3000 && tail.find("pgid=") == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tail = member("output_tail");
    }
    const int pgid = std::atoi(tail.c_str() + tail.find("pgid=") + 5);
    ASSERT_GT(pgid, 1);
    autocompile_shutdown();
    EXPECT_EQ(member("state"), "idle");
    // In a process's /proc stat line, the third field after the command name is its process group.
    // The line is split at the last ')' because the name itself may hold spaces or brackets.
    // Zombies are not counted, and the scan repeats up to 200 times, 10 ms apart, as killed
    // processes take a moment to go.
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import os,sys,time\n"
         "g=int(sys.argv[1])\n"
         "for _ in range(200):\n"
         "  left=[p for p in os.listdir('/proc') if p.isdigit() and\n"
         "        (lambda s: s and int(s.rsplit(')',1)[1].split()[2])==g and s.rsplit(')',1)[1].split()[0]!='Z')"
         "(open('/proc/%s/stat'%p).read() if os.path.exists('/proc/%s/stat'%p) else '')]\n"
         "  if not left: break\n"
         "  time.sleep(0.01)\n"
         "print(len(left))\n",
         std::to_string(pgid)});
    EXPECT_EQ(r.out, "0\n") << r.err;
}

// A process that exits in the middle of a run ends as it asked, its child's group gone.
TEST_F(Autocompile, AnExitMidRunEndsTheProcessCleanly)
{
    testing::internal::CaptureStdout();
    autocompile_configure((k_child + "hang").c_str(), nullptr);
    testing::internal::GetCapturedStdout();
    // The run is requested inside the child process, so the run's threads belong to the process
    // that exits.
    const int ended = in_child(
        [&] {
            if (autocompile_request() != 1)
                return false;
            for (int i = 0; i < 3000 && status().find("pgid=") == std::string::npos; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::exit(7); // static destructors run with the run's threads alive
        },
        false);
    EXPECT_EQ(ended, 7) << "-1: the child was ended by a signal";
}

TEST_F(Autocompile, ConfigurationChecksAndTheBackEndChoice)
{
    testing::internal::CaptureStderr();
    // "true " is 5 characters, so 8186 more make 8191, the longest command accepted; one more
    // gives 8192, which leaves autocompile unconfigured.
    autocompile_configure(("true " + std::string(8186, 'x')).c_str(), nullptr);
    EXPECT_EQ(autocompile_configured(), 1);
    autocompile_configure(("true " + std::string(8187, 'x')).c_str(), nullptr);
    EXPECT_EQ(autocompile_configured(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is 8192 chars, over the 8191-char limit"),
              std::string::npos);
    EXPECT_EQ(autocompile_degraded_reason(), nullptr);

    // The built command's single quotes (an inner quote written '\''): checked as the shell reads them.
    ScratchDir d;
    const fs::path q = d / "it's here";
    fs::create_directories(q / "inc");
    write_file(q / "py", std::string());
    write_file(q / "rc", std::string());
    // The quote opened after the escaped one is left open, so each use below adds the rest of the
    // path and closes it.
    const std::string sq = "'" + d.path().string() + "/it'\\''s here";
    testing::internal::CaptureStdout();
    autocompile_configure((sq + "/py' x --recompiler " + sq + "/rc' --runtime-include=" + sq + "/inc'").c_str(),
                          nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("interpreter: " + (q / "py").string() + "\n"),
              std::string::npos);
    EXPECT_EQ(autocompile_degraded_reason(), nullptr);

    fs::create_directories(d / "inc");
    testing::internal::CaptureStdout();
    // Relative paths are resolved against the folder given as second argument, so "rc" is looked
    // for inside d and "inc" is the folder just made there.
    autocompile_configure("\"/no such/py thon\" x --runtime-include=inc --recompiler \"rc\"", d.path().c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("interpreter '/no such/py thon' does not resolve"), std::string::npos);
    EXPECT_NE(out.find("--recompiler \"rc\" does not exist (resolved to \"" + (d / "rc").string() + "\")"),
              std::string::npos);
    EXPECT_EQ(out.find("--runtime-include"), std::string::npos); // inc exists
    // The first problem stays the reason.
    EXPECT_NE(std::string(autocompile_degraded_reason()).find("\"/no such/py thon\" does not resolve"),
              std::string::npos);

    // In the last two rows the variable beats the wanted "tcc", and "gcc" does so even with gcc
    // given as 0. With gcc at 0, "auto" gives 3 where "gcc" still gives 1.
    struct Case {
        const char* env;
        const char* wanted;
        int gcc;
        int want;
    } cases[] = {{nullptr, "gcc", 0, 1},        {nullptr, "auto", 0, 3}, {nullptr, nullptr, 1, 1},
                 {nullptr, "auto-no-gcc", 1, 3}, {"auto-no-gcc", "gcc", 1, 3}, {"bogus", "tcc", 1, 3},
                 {"auto", "tcc", 1, 1},          {"gcc", "tcc", 0, 1}};
    for (const Case& c : cases) {
        if (c.env)
            setenv("PSX_OVERLAY_BACKEND", c.env, 1);
        else
            unsetenv("PSX_OVERLAY_BACKEND");
        EXPECT_EQ(overlay_backend_resolve(c.wanted, c.gcc), c.want) << (c.env ? c.env : "-") << " " << c.wanted;
        EXPECT_EQ(overlay_backend_active(), c.want);
    }
}

TEST_F(Autocompile, StatusBeforeConfigurationAndACutBuffer)
{
    EXPECT_EQ(member("configured"), "0");
    EXPECT_EQ(member("state"), "idle");
    EXPECT_EQ(member("runs"), "0");
    EXPECT_EQ(member("output_tail"), "");
    char small[64];
    // A buffer that is too small gives 0 but still holds 63 characters and the terminator.
    EXPECT_EQ(autocompile_status_json(small, sizeof small), 0);
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
    char esc[64];
    json_escape_into(esc, sizeof esc, "a\t\"\\\r\n\x01\xC3\xA9", 9);
    EXPECT_STREQ(esc, "a\\t\\\"\\\\\\n\\u0001\\u00c3\\u00a9");
}

} // namespace
