// Start-up's overlay worker: environment files (quotes, "#", lines without "=", the first
// file that sets a key wins, a file others may write skipped), the built command split by
// Python's shlex and run through the shell by a stand-in script that prints its arguments
// back, and the worker's own run (capture file from a project ".env", blocklist line, the
// autocompile switch, a capture path over the limit falling back).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/host_overlay_worker.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay_capture.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// Checks how the overlay worker finds its settings, quotes its compile command and sets up capture
// and autocompile. The first test calls the environment file reader directly, the second runs the
// built command through a real shell and through shlex, and the HostOverlayWorkerRun tests call
// the worker itself and look at its output and at the capture and autocompile modules. Those
// modules keep state for the whole process, so the fixture resets them around each test. This
// helper writes the files with an exact mode, since the reader's answer depends on the permission
// bits.
void write(const fs::path& p, const std::string& text, mode_t mode = 0600)
{
    // The temporary stream closes at the end of this statement, so the text is on file before
    // anything reads it.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    // chmod sets the bits exactly, whereas a mode given at creation passes through the umask:
    // under 022, 0666 would become 0644, which the reader accepts.
    chmod(p.c_str(), mode);
}

// Blanks around key and value go, and so does a matching pair of quotes, while a mismatched pair
// such as "x' stays in the value. Reading by others (0644) is allowed; write permission for the
// group (0620) or for everyone (0666) makes the whole file count as setting nothing.
TEST(HostOverlayWorker, EnvironmentFilesAreReadLineByLineAndOnlyWhenPrivate)
{
    ScratchDir d;
    struct Case {
        const char* text;
        mode_t mode;
        int set;
        const char* captures;
        const char* root;
    } cases[] = {
        {"# PSX_OVERLAY_CAPTURES=/no\nPSX_OVERLAY_CAPTURES /no\n  PSX_OVERLAY_CAPTURES = \"/a b/c.json\"  \n", 0600, 1,
         "/a b/c.json", ""},
        {"PSX_OVERLAY_CAPTURE_ROOT='caps'\nOTHER=1\n", 0644, 1, "", "caps"},
        {"PSX_OVERLAY_CAPTURES=\"x'\nPSX_OVERLAY_CAPTURE_ROOT=\"\"\n", 0600, 1, "\"x'", ""},
        {"PSX_OVERLAY_CAPTURES=/evil.json\n", 0666, 0, "", ""},
        {"PSX_OVERLAY_CAPTURES=/evil.json\n", 0620, 0, "", ""},
        {"NOTHING=here\n\n#\n", 0600, 0, "", ""},
    };
    for (const Case& c : cases) {
        write(d / ".env", c.text, c.mode);
        // New strings for each row, so that a value from an earlier row cannot show up where a
        // later one expects none.
        std::string captures, root;
        EXPECT_EQ(host_overlay_env_file_read((d / ".env").string(), &captures, &root), c.set) << c.text;
        EXPECT_EQ(captures, c.captures) << c.text;
        EXPECT_EQ(root, c.root) << c.text;
    }
    // A file that does not exist gives the same 0 as one that sets nothing.
    std::string captures, root;
    EXPECT_EQ(host_overlay_env_file_read((d / "missing").string(), &captures, &root), 0);
}

// The paths hold blanks, both kinds of quotes, $HOME and a command substitution, and each has to
// reach the script as one unchanged argument. The same string is also split by shlex, so its
// quoting has to mean the same to both readers.
TEST(HostOverlayWorker, TheBuiltCommandKeepsEveryPathIntactThroughTheShell)
{
    ScratchDir d;
    const fs::path t = d / "tool chain 'q' $HOME \"x\"";
    fs::create_directories(t);
    // Stands in for the compiler script and prints one argument per line; no argument here
    // contains a line break, so the lines show exactly where the arguments were divided.
    write(t / "compile_overlays.py", "import sys\nfor a in sys.argv[1:]: print(a)\n");
    const std::string captures = (d / "caps $(touch pwned) 'a'.json").string();
    const std::string cmd = host_overlay_built_command("python3", t.string(), captures, "", "/c d/cache", "gcc",
                                                       "/usr/bin/g++", true);
    // The empty game file argument comes out as "game.toml", and the final true as --cps.
    const std::vector<std::string> want = {"--captures", captures, "--game-toml", "game.toml", "--recompiler",
                                           (t / "recomp").string(), "--runtime-include", (t / "include").string(),
                                           "--project-root", t.string(), "--out-dir", "/c d/cache", "--cps",
                                           "--compiler", "gcc", "--gcc", "/usr/bin/g++"};
    std::string expect;
    for (const std::string& a : want)
        expect += a + "\n";
    const ProcessRun sh = run_process({"/bin/sh", "-c", cmd});
    EXPECT_EQ(sh.out, expect) << sh.err;
    // Would exist if the shell had carried out the $(touch pwned) in the capture path.
    EXPECT_FALSE(fs::exists("pwned"));
    // [2:] drops the interpreter and the script path, which leaves what the script itself printed
    // above.
    const ProcessRun split =
        run_process({"python3", "-c", "import shlex,sys;print('\\n'.join(shlex.split(sys.argv[1])[2:]))", cmd});
    EXPECT_EQ(split.out, expect);
    // With tcc the command ends in --tcc and a path below the tool directory, in place of --gcc.
    const std::string tcc = host_overlay_built_command("python3", t.string(), captures, "/g.toml", "/c", "tcc", "", false);
    const ProcessRun split2 =
        run_process({"python3", "-c", "import shlex,sys;print('\\n'.join(shlex.split(sys.argv[1])[-4:]))", tcc});
    EXPECT_EQ(split2.out, "--compiler\ntcc\n--tcc\n" + (t / "tcc" / "tcc").string() + "\n");
}

class HostOverlayWorkerRun : public ::testing::Test {
protected:
    ScratchDir p;
    void SetUp() override { reset(); }
    void TearDown() override
    {
        reset();
        unsetenv("PSX_OVERLAY_AUTOCOMPILE_OFF");
        unsetenv("PSX_OVERLAY_AUTOCOMPILE_CMD");
        unsetenv("PSX_OVERLAY_CAPTURES");
    }
    static void reset()
    {
        autocompile_reset_for_tests();
        overlay_capture_reset_for_tests();
    }
    // Takes the inputs by value, so the fields filled in here do not reach the caller's copy,
    // which a test can use again. The argv0 directory does not exist, so a lookup based on it
    // finds no files. Only stdout is captured, which leaves stderr free for the caller to capture.
    std::string run(HostOverlayWorkerInputs in)
    {
        in.argv0 = "/nonexistent/corvane";
        in.project_root = p.path().string();
        in.serial = "SLUS_990.01";
        testing::internal::CaptureStdout();
        host_overlay_worker_run(in);
        return testing::internal::GetCapturedStdout();
    }
};

// The relative path in .env has to come out below the project root. The switch goes by its value
// and not by its presence: "0" leaves autocompile on, "1" turns it off.
TEST_F(HostOverlayWorkerRun, ProjectEnvFileBlocklistAndTheAutocompileSwitch)
{
    write(p / ".env", "PSX_OVERLAY_CAPTURES=\"caps/o.json\"\n");
    write(p / ".corvane.env", "OTHER=/elsewhere.json\n"); // read first, sets nothing
    HostOverlayWorkerInputs in;
    in.native_block = {0x80100000u};
    in.has_autocompile_cmd = true;
    in.autocompile_cmd = "true";
    in.has_autocompile_cmd_tcc = true;
    in.autocompile_cmd_tcc = "true";
    std::string out = run(in);
    EXPECT_EQ(std::string(overlay_capture_path()), (p / "caps" / "o.json").string());
    EXPECT_NE(out.find("blocklist seeded with 1 entry\n"), std::string::npos);
    EXPECT_NE(out.find("corvane: overlay autocompile enabled ("), std::string::npos);
    EXPECT_EQ(autocompile_configured(), 1);

    for (const char* off : {"0", "1"}) {
        // Without the reset, autocompile would still be configured from the previous run and the
        // "1" round could not see it off.
        reset();
        setenv("PSX_OVERLAY_AUTOCOMPILE_OFF", off, 1);
        in.native_block = {1, 2, 3};
        out = run(in);
        EXPECT_NE(out.find("blocklist seeded with 3 entries\n"), std::string::npos);
        EXPECT_EQ(autocompile_configured(), off[0] == '0') << off;
        EXPECT_EQ(out.find("disabled by environment") != std::string::npos, off[0] == '1') << out;
    }
}

TEST_F(HostOverlayWorkerRun, ACapturePathOverTheLimitFallsBackBesideTheExecutable)
{
    // "/tmp/" and 763 letters make 5 + 763 = 768 bytes, the length the message has to report.
    setenv("PSX_OVERLAY_CAPTURES", ("/tmp/" + std::string(763, 'c')).c_str(), 1);
    HostOverlayWorkerInputs in;
    testing::internal::CaptureStderr();
    const std::string out = run(in);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("overlay capture path is too long (768 bytes)"), std::string::npos) << err;
    EXPECT_EQ(fs::path(overlay_capture_path()).filename(), "overlay_captures.json");
    // Rules out a shortened form of the long path: the fallback has to replace it altogether.
    EXPECT_NE(std::string(overlay_capture_path()).find("/tmp/ccc"), 0u);
}

} // namespace
