// corvane on the demo disc with the game.toml the build writes beside it, in a window under
// the test process's Xvfb, played as the README's run is: F7 then S saves slot 1, F7 then L
// loads it back, and with rewind on in settings.toml F8 opens the rewind browser, Left steps
// back and Enter rewinds. Each step's toast is read off the window (the on-screen display's
// 8x8 glyphs, cell by cell) and the log names the slot file. The program is a hard link in a
// folder of its own, so the settings.toml beside it is this test's.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "host/host_font8x8.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int k_w = 640, k_h = 480; // the window settings.toml asks for
constexpr int k_text_x = 12, k_text_y = 12; // the toast's first glyph: margin 8, panel border 4
constexpr int k_cell = 16;

// The text of the toast panel at the window's top left, or empty: each 16 x 16 cell's 2 x 2
// blocks are ink (white) or panel (0x202020); a cell holding anything else ends the text.
std::string read_toast(const std::vector<uint32_t>& px)
{
    auto is = [](uint32_t p, uint32_t want) {
        for (int shift : {0, 8, 16}) {
            const int a = int(p >> shift & 0xFF), b = int(want >> shift & 0xFF);
            if (a - b > 8 || b - a > 8)
                return false;
        }
        return true;
    };
    std::string text;
    for (int c = 0; k_text_x + k_cell * (c + 1) <= k_w; c++) {
        u8 rows[8] = {};
        for (int row = 0; row < 8; row++)
            for (int bit = 0; bit < 8; bit++) {
                const uint32_t p = px[size_t(k_text_y + 2 * row) * k_w + size_t(k_text_x + k_cell * c + 2 * bit)];
                if (is(p, 0xFFFFFF))
                    rows[row] |= u8(1u << bit);
                else if (!is(p, 0x202020))
                    return text;
            }
        int found = -1;
        for (int g = 0; g < 95 && found < 0; g++)
            if (std::memcmp(FONT8X8[g], rows, 8) == 0)
                found = g;
        if (found < 0)
            return text;
        text += char(32 + found);
    }
    return text;
}

class DemoWindow {
public:
    DemoWindow(const ScratchDir& dir, const std::string& title) : dir_(dir.path()), title_(title)
    {
        const fs::path bin = dir_ / "bin";
        fs::create_directories(bin / "bios");
        fs::create_hard_link(CORVANE_BINARY_DIR "/app/corvane", bin / "corvane");
        fs::create_hard_link(CORVANE_BINARY_DIR "/app/bios/OpenBIOS.BIN", bin / "bios" / "OpenBIOS.BIN");
        // What the launcher's Settings page writes when Rewind is ticked; interval 4 so the
        // browser has entries within a second, and a window of the picture's own size so the
        // toasts' glyphs are whole pixels.
        write_file(bin / "settings.toml",
                   std::string("[video]\nrewind = true\nrewind_interval = 4\nwindow_width = 640\n"));
    }
    ~DemoWindow() { stop(SIGKILL); }

    void start()
    {
        const std::string program = (dir_ / "bin" / "corvane").string();
        std::vector<std::string> args = {program, "--game", CORVANE_DEMO_GAME_TOML, "--disc", CORVANE_DEMO_DISC,
                                         "--no-launcher", "--renderer", "software", "--window-title", title_};
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0 || !std::freopen("out.txt", "w", stdout) ||
                !std::freopen("err.txt", "w", stderr))
                _exit(3);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(4);
        }
    }

    // The window's id once it is mapped, then focused; 0 after 30 s.
    unsigned long window()
    {
        const ProcessRun r = run_process({"xdotool", "search", "--sync", "--onlyvisible", "--name", title_}, 30000);
        const unsigned long id = std::strtoul(r.out.c_str(), nullptr, 10);
        if (id)
            xdotool({"windowfocus", "--sync", std::to_string(id)});
        return id;
    }

    // Waits for a line of standard output or error holding text.
    bool log_has(const char* file, const std::string& text, int seconds)
    {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (read_file_text(dir_ / file).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Waits for the toast; what was last read when it never came.
    std::string toast(unsigned long id, const std::string& want, int seconds)
    {
        std::string seen;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            const std::vector<uint32_t> px = xvfb_window_pixels(id, k_w, k_h, dir_ / "window.rgb");
            if (px.empty())
                return "(no picture)";
            seen = read_toast(px);
            if (seen == want)
                break;
        }
        return seen;
    }

    // A key held long enough for the pause loops, which read held keys, not events.
    static void tap(const std::string& key)
    {
        xdotool({"keydown", key});
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        xdotool({"keyup", key});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    // SIGTERM (the program's normal way out) or a kill; the exit status, -1 for none.
    int stop(int sig = SIGTERM)
    {
        if (pid_ <= 0)
            return -1;
        kill(pid_, sig);
        int status = 0;
        for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string err() const { return read_file_text(dir_ / "err.txt"); }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
    std::string title_;
    pid_t pid_ = -1;
};

TEST(CorvaneDemoWindow, SavesLoadsAndRewindsWithTheDemosGameConfiguration)
{
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    ScratchDir dir;
    DemoWindow run(dir, "corvane demo " + std::to_string(getpid()));
    run.start();
    const unsigned long id = run.window();
    ASSERT_NE(id, 0u) << run.err();
    ASSERT_TRUE(run.log_has("out.txt", "no saved record", 60)) << read_file_text(dir / "out.txt");
    const std::string out = read_file_text(dir / "out.txt");
    EXPECT_NE(out.find("corvane: loaded game config " CORVANE_DEMO_GAME_TOML " (Corvane Demo, )"), std::string::npos)
        << out;
    EXPECT_NE(run.err().find("corvane: rewind on (interval=4 "), std::string::npos) << run.err();

    DemoWindow::tap("F7");
    DemoWindow::tap("s");
    EXPECT_EQ(run.toast(id, "Saved slot 1", 20), "Saved slot 1") << run.err();
    EXPECT_TRUE(run.log_has("err.txt", "savestate: SAVED slot 0 @ pc=", 5)) << run.err();
    EXPECT_TRUE(fs::file_size(dir / "bin" / "openbios" / "state_80010000_slot00.pst") > 0);

    DemoWindow::tap("F7");
    DemoWindow::tap("l");
    EXPECT_EQ(run.toast(id, "Loaded slot 1", 20), "Loaded slot 1") << run.err();
    EXPECT_TRUE(run.log_has("err.txt", "savestate: LOADED slot 0 -> resuming", 5)) << run.err();

    // An empty slot's load is refused with a toast over the open menu.
    DemoWindow::tap("F7");
    DemoWindow::tap("5");
    DemoWindow::tap("l");
    EXPECT_EQ(run.toast(id, "Slot 5 is empty", 20), "Slot 5 is empty");
    DemoWindow::tap("Escape");

    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // a few rewind captures
    DemoWindow::tap("F8");
    EXPECT_EQ(run.toast(id, "Rewind", 20), "Rewind");
    DemoWindow::tap("Left");
    DemoWindow::tap("Left");
    DemoWindow::tap("Return");
    EXPECT_EQ(run.toast(id, "Rewind loaded", 20), "Rewind loaded") << run.err();

    EXPECT_EQ(run.stop(), 0) << run.err();
}

} // namespace
