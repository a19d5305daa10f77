// corvane on the demo disc with the game.toml the build writes beside it, in a window under
// the test process's Xvfb, played as the README's run is: F7 then S saves slot 1, F7 then L
// loads it back, and with rewind on in settings.toml F8 opens the rewind browser, Left steps
// back and Enter rewinds. Each step's toast is read off the window (the on-screen display's
// 8x8 glyphs, cell by cell) and the log names the slot file. The program is a hard link in a
// folder of its own, so the settings.toml beside it is this test's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "host/host_font8x8.h"
#include "tests/app/corvane_child.h"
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

// The program as a hard link in a folder of its own with the project BIOS beside it, and the
// settings.toml the launcher's Settings page writes when Rewind is ticked (interval 4, so the
// browser has entries within a second; a window of the picture's own size, so the toasts'
// glyphs are whole pixels).
fs::path private_corvane(const fs::path& dir)
{
    const fs::path bin = dir / "bin";
    fs::create_directories(bin / "bios");
    fs::create_hard_link(CORVANE_BINARY_DIR "/app/corvane", bin / "corvane");
    fs::create_hard_link(CORVANE_BINARY_DIR "/app/bios/OpenBIOS.BIN", bin / "bios" / "OpenBIOS.BIN");
    write_file(bin / "settings.toml", std::string("[video]\nrewind = true\nrewind_interval = 4\nwindow_width = 640\n"));
    return bin / "corvane";
}

// The window's id once it is mapped, then focused; 0 after 30 s.
unsigned long focused_window(const std::string& title)
{
    const ProcessRun r = run_process({"xdotool", "search", "--sync", "--onlyvisible", "--name", title}, 30000);
    const unsigned long id = std::strtoul(r.out.c_str(), nullptr, 10);
    if (id)
        xdotool({"windowfocus", "--sync", std::to_string(id)});
    return id;
}

// Waits for the toast; what was last read when it never came.
std::string toast(unsigned long id, const fs::path& scratch, const std::string& want, int seconds)
{
    std::string seen;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const std::vector<uint32_t> px = xvfb_window_pixels(id, k_w, k_h, scratch);
        if (px.empty())
            return "(no picture)";
        seen = read_toast(px);
        if (seen == want)
            break;
    }
    return seen;
}

// A key held long enough for the pause loops, which read held keys, not events.
void tap(const std::string& key)
{
    xdotool({"keydown", key});
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    xdotool({"keyup", key});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

TEST(CorvaneDemoWindow, SavesLoadsAndRewindsWithTheDemosGameConfiguration)
{
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    ScratchDir dir;
    const std::string title = "corvane demo " + std::to_string(getpid());
    const fs::path shot = dir / "window.rgb";
    ChildProgram run;
    run.start(dir.path(),
              {private_corvane(dir.path()).string(), "--game", CORVANE_DEMO_GAME_TOML, "--disc", CORVANE_DEMO_DISC,
               "--no-launcher", "--renderer", "software", "--window-title", title},
              {"SDL_AUDIODRIVER=dummy"});
    const unsigned long id = focused_window(title);
    ASSERT_NE(id, 0u) << run.err();
    ASSERT_TRUE(run.log_has("out", "no saved record", 60)) << run.out();
    EXPECT_NE(run.out().find("corvane: loaded game config " CORVANE_DEMO_GAME_TOML " (Corvane Demo, )"),
              std::string::npos)
        << run.out();
    EXPECT_NE(run.err().find("corvane: rewind on (interval=4 "), std::string::npos) << run.err();

    tap("F7");
    tap("s");
    EXPECT_EQ(toast(id, shot, "Saved slot 1", 20), "Saved slot 1") << run.err();
    EXPECT_TRUE(run.log_has("err", "savestate: SAVED slot 0 @ pc=", 5)) << run.err();
    EXPECT_TRUE(fs::file_size(dir / "bin/openbios/state_80010000_slot00.pst") > 0);

    tap("F7");
    tap("l");
    EXPECT_EQ(toast(id, shot, "Loaded slot 1", 20), "Loaded slot 1") << run.err();
    EXPECT_TRUE(run.log_has("err", "savestate: LOADED slot 0 -> resuming", 5)) << run.err();

    // An empty slot's load is refused with a toast over the open menu.
    tap("F7");
    tap("5");
    tap("l");
    EXPECT_EQ(toast(id, shot, "Slot 5 is empty", 20), "Slot 5 is empty");
    tap("Escape");

    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // a few rewind captures
    tap("F8");
    EXPECT_EQ(toast(id, shot, "Rewind", 20), "Rewind");
    tap("Left");
    tap("Left");
    tap("Return");
    EXPECT_EQ(toast(id, shot, "Rewind loaded", 20), "Rewind loaded") << run.err();

    EXPECT_EQ(run.stop(), 0) << run.err();
}

} // namespace
