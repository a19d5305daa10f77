// corvane refusing what it cannot play, as the README's run meets it (the demo's game.toml in
// use): each bad disc of the table (a missing file, a text file named .cue, a BIN and an ISO
// cut short, a zero-byte CHD) gives a message naming the problem and a non-zero status, on
// standard error in a headless run and in a message box in a window (dismissed with Enter);
// a hand-written game.toml without its [recompiler] block does the same; and with no display
// at all the program says so and ends in place of waiting on a window nobody sees (a hidden
// window still runs).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/app/window_run.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace fs = std::filesystem;

namespace {

const std::string k_corvane = CORVANE_BINARY_DIR "/app/corvane";

constexpr size_t k_raw_sector = 2352, k_user_offset = 24, k_user_bytes = 2048;

struct BadDisc {
    const char* file;
    const char* title; // the box's title and the first words on standard error
    const char* detail; // what names the problem
};

const BadDisc k_table[] = {
    {"missing.cue", "Disc Image Not Found", "No file exists at the selected path."},
    {"text.cue", "Disc Image Not Found", "The cue sheet \"text.cue\" names no FILE."},
    {"cut.bin", "Disc Image Warning", "The disc image is cut short: its file system takes "},
    {"cut.iso", "Disc Image Warning", "The disc image is cut short: its file system takes "},
    {"zero.chd", "Disc Image Not Found", "Could not open or decode the CHD disc image."},
};

// The table's images from the demo disc: its first 20 raw sectors, the user data of its first
// 100 sectors as an ISO (both past the volume descriptor, short of SYSTEM.CNF), a text file
// and an empty CHD.
void make_bad_discs(const fs::path& dir)
{
    const std::vector<u8> bin = read_file_bytes(fs::path(CORVANE_DEMO_DISC).replace_extension(".bin"));
    ASSERT_GT(bin.size(), 100 * k_raw_sector);
    write_file(dir / "cut.bin", bin.data(), 20 * k_raw_sector);
    std::vector<u8> iso;
    for (size_t s = 0; s < 100; s++)
        iso.insert(iso.end(), bin.begin() + long(s * k_raw_sector + k_user_offset),
                   bin.begin() + long(s * k_raw_sector + k_user_offset + k_user_bytes));
    write_file(dir / "cut.iso", iso);
    write_file(dir / "text.cue", std::string("This is not a cue sheet.\n"));
    write_file(dir / "zero.chd", std::string());
}

std::vector<std::string> demo_run(const std::string& disc, const std::vector<std::string>& more)
{
    std::vector<std::string> argv = {k_corvane, "--game", CORVANE_DEMO_GAME_TOML, "--disc", disc};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

TEST(CorvaneRefusals, EveryBadDiscIsNamedAndEndsTheRunWithAFailureHeadless)
{
    ScratchDir dir;
    make_bad_discs(dir.path());
    for (const BadDisc& d : k_table) {
        SCOPED_TRACE(d.file);
        const ProcessRun r = run_process(demo_run((dir / d.file).string(), {"--headless"}), 60000);
        EXPECT_NE(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(std::string(d.title) + ": " + d.detail), std::string::npos) << r.err;
        // A disc that is not there or cannot be read is refused before the boot; one cut short
        // is tried, and the BIOS ends the run on it.
        const bool refused = std::string(d.title) == "Disc Image Not Found";
        EXPECT_EQ(r.err.find("corvane: no disc image selected; exiting.\n") != std::string::npos, refused) << r.err;
        EXPECT_EQ(r.out.find("corvane runtime: executing from PC=") != std::string::npos, !refused) << r.out;
    }
    // The whole disc draws no word and plays until SIGTERM, its normal end.
    std::vector<std::string> whole = {"timeout", "--preserve-status", "-s", "TERM", "3"};
    for (const std::string& a : demo_run(CORVANE_DEMO_DISC, {"--headless"}))
        whole.push_back(a);
    const ProcessRun good = run_process(whole, 60000);
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.err.find("Disc Image"), std::string::npos) << good.err;
}

TEST(CorvaneRefusals, EveryBadDiscIsShownInABoxAndEndsTheRunWithAFailureInAWindow)
{
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    ScratchDir dir;
    make_bad_discs(dir.path());
    for (const BadDisc& d : k_table) {
        SCOPED_TRACE(d.file);
        ChildProgram run;
        run.start(dir.path(), demo_run((dir / d.file).string(), {"--no-launcher", "--renderer", "software"}),
                  {"SDL_AUDIODRIVER=dummy"});
        std::string title;
        const unsigned long box = x_window_titled("Disc Image", 30, &title);
        ASSERT_NE(box, 0u) << run.err();
        EXPECT_EQ(title, d.title);
        xdotool({"windowfocus", "--sync", std::to_string(box)});
        xdotool({"key", "Return"});
        EXPECT_NE(run.wait(60), 0) << run.err();
        EXPECT_NE(run.err().find(d.detail), std::string::npos) << run.err();
    }
}

TEST(CorvaneRefusals, AGameTomlWithoutItsRecompilerBlockStopsWithAMessage)
{
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    ScratchDir dir;
    write_file(dir / "game.toml", "[game]\nname = \"Mine\"\nexe = \"" CORVANE_GUEST_DIR "/demo.exe\"\n");
    const std::string line = "corvane: failed to load --game " + (dir / "game.toml").string() + ": " +
                             (dir / "game.toml").string() + ": missing [recompiler] block\n";

    const ProcessRun headless =
        run_process({k_corvane, "--game", (dir / "game.toml").string(), "--disc", CORVANE_DEMO_DISC, "--headless"});
    EXPECT_EQ(headless.status, 1);
    EXPECT_NE(headless.err.find(line), std::string::npos) << headless.err;

    ChildProgram run;
    run.start(dir.path(), {k_corvane, "--game", "game.toml", "--disc", CORVANE_DEMO_DISC}, {"SDL_AUDIODRIVER=dummy"});
    std::string title;
    const unsigned long box = x_window_titled("Game Configuration", 30, &title);
    ASSERT_NE(box, 0u) << run.err();
    EXPECT_EQ(title, "Game Configuration Not Loaded");
    xdotool({"windowfocus", "--sync", std::to_string(box)});
    xdotool({"key", "Return"});
    EXPECT_EQ(run.wait(30), 1) << run.err();
    EXPECT_NE(run.err().find(line), std::string::npos) << run.err(); // and no launcher opened after it
}

TEST(CorvaneRefusals, WithNoDisplayTheProgramSaysSoAndEnds)
{
    ScratchDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--game", CORVANE_DEMO_GAME_TOML, "--disc", CORVANE_DEMO_DISC},
          std::vector<std::string>{"--help"}}) {
        std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER",
                                         "SDL_AUDIODRIVER=dummy", k_corvane};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProcessRun r = run_process(argv, 60000);
        EXPECT_EQ(r.status, 1) << args.back() << "\n" << r.err;
        EXPECT_NE(r.err.find("no display to open a window on"), std::string::npos) << r.err;
    }
    // A hidden window is never seen anyway: it plays until SIGTERM, its normal end.
    const ProcessRun hidden =
        run_process({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy",
                     "timeout", "--preserve-status", "-s", "TERM", "3", k_corvane, "--hidden-window", "--game",
                     CORVANE_DEMO_GAME_TOML, "--disc", CORVANE_DEMO_DISC},
                    60000);
    EXPECT_EQ(hidden.status, 0) << hidden.err;
    EXPECT_EQ(hidden.err.find("no display to open a window on"), std::string::npos) << hidden.err;
}

} // namespace
