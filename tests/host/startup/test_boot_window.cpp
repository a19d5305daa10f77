// corvane's whole start-up in a child of the test process under the fixture's Xvfb, so that
// an SDL2 virtual joystick of the child is its player 1: a disc the tests make boots in a
// real window (SDL's software renderer), the guest's tone goes to SDL's disk audio driver
// (found by sox), and WM_DELETE_WINDOW sent with python3-xlib ends the run with status 0,
// the window close as the report's exit origin and the memory cards written.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <thread>

#include "host/startup/startup_phases.h"
#include "platform/plat_exe_dir.h"
#include "tests/host/startup/boot_tree.h"
#include "tests/support/virtual_gamepad.h"
#include "tests/support/xvfb_display.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* k_title = "corvane boot window";

// The child's exit status, or -1 after killing it when it outlived timeout_s.
int wait_child(pid_t pid, int timeout_s)
{
    for (int i = 0; i < timeout_s * 10; i++) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

} // namespace

TEST(BootWindow, DiscInAWindowWithSoundPadsAndClose)
{
    std::string error;
    const std::string dpy = xvfb_display(&error);
    ASSERT_FALSE(dpy.empty()) << error;
    BootTree t;
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = CDROM:\\SLUS_990.01;1", 0);
    // corvane looks for its BIOS beside the running executable: this test binary.
    const fs::path bios = fs::path(plat_executable_dir()) / "bios" / "OpenBIOS.BIN";
    std::error_code ec;
    fs::create_directories(bios.parent_path(), ec);
    fs::create_hard_link(CORVANE_BIOS_ROM, bios, ec);
    // Player 1 takes the first gamepad (the keyboard otherwise).
    write_file(bios.parent_path().parent_path() / "settings.toml", std::string("[controller]\np1_device = \"auto\"\n"));
    const fs::path out = t.work() / "out.txt", err = t.work() / "err.txt", audio = t.work() / "audio.raw";
    const fs::path cards = t.work() / "cards";

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(t.work().c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout) ||
            !std::freopen(err.c_str(), "w", stderr))
            _exit(3);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        std::string why;
        if (!virtual_gamepads_init(&why))
            _exit(4);
        VirtualGamepad pad("Boot Test Pad", 0x1234, 0x5678);
        std::vector<std::string> args = {bios.parent_path().parent_path().string() + "/corvane", "--disc",
                                         disc.string(), "--memcard-dir", cards.string(), "--window-title", k_title,
                                         "--renderer", "software", "--no-launcher"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int status = startup_main(int(args.size()), argv.data());
        std::fflush(nullptr);
        _exit(status);
    }
    const ProcessRun close = run_process({"/usr/bin/python3", CORVANE_SOURCE_DIR "/tests/host/startup/close_window.py", k_title,
                                          "3", audio.string()});
    EXPECT_EQ(close.status, 0) << close.err;
    EXPECT_EQ(wait_child(pid, 60), 0) << read_file_text(err);
    const std::string text = read_file_text(out);

    const std::vector<std::string> order = {
        "corvane runtime: loading BIOS from ",
        "corvane: disc region NTSC-U (serial SLUS-99001)\n",
        "corvane: text image guard armed (0x80010000..",
        "corvane runtime: opened controller for slot 1",
        "corvane runtime: executing from PC=0xBFC00000\n",
        "corvane: thread scheduler = ",
        "video NTSC\n",
    };
    size_t at = 0;
    for (const std::string& line : order) {
        const size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_NE(text.find("corvane: renderer backend requested: software\n"), std::string::npos) << text;

    const ProcessRun report = run_process(
        {"python3", "-c", "import json,sys; print(json.load(open(sys.argv[1]))['exit_origin'])",
         (t.work() / "psx_last_run_report.json").string()});
    EXPECT_EQ(report.out, "sdl_window_close\n") << report.err;
    EXPECT_TRUE(fs::exists(cards / "card1.mcd"));
    EXPECT_TRUE(fs::exists(cards / "card2.mcd"));

    // The square wave's 787.5 Hz in what the device played (16-bit stereo at 44,100 Hz), its
    // harmonics filtered off so that sox's rough frequency finds the fundamental.
    const ProcessRun stat = run_process({"sox", "-t", "raw", "-r", "44100", "-e", "signed-integer", "-b", "16", "-c",
                                         "2", audio.string(), "-n", "remix", "1", "lowpass", "1200", "lowpass", "1200",
                                         "stat"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(stat.err, m, std::regex("Rough\\s+frequency:\\s+(\\d+)"))) << stat.err;
    const int hz = std::stoi(m[1]);
    EXPECT_GT(hz, 700) << stat.err;
    EXPECT_LT(hz, 880) << stat.err;
}
