// corvane on the demo disc with the game.toml the build writes beside it, in a window under
// the test process's Xvfb, played as the README's run is: F7 then S saves slot 1, F7 then L
// loads it back, and with rewind on in settings.toml F8 opens the rewind browser, Left steps
// back and Enter rewinds; a texture pack switched on without a folder is said on screen.
// Each step's toast is read off the window (the on-screen display's 8x8 glyphs, cell by
// cell) and the log names the slot file. The program is a hard link in a folder of its own,
// so the settings.toml beside it is this test's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/app/window_run.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace fs = std::filesystem;

namespace {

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
    EXPECT_EQ(window_toast(id, shot, "Saved slot 1", 20), "Saved slot 1") << run.err();
    EXPECT_TRUE(run.log_has("err", "savestate: SAVED slot 0 @ pc=", 5)) << run.err();
    EXPECT_TRUE(fs::file_size(dir / "bin/openbios/state_80010000_slot00.pst") > 0);

    tap("F7");
    tap("l");
    EXPECT_EQ(window_toast(id, shot, "Loaded slot 1", 20), "Loaded slot 1") << run.err();
    EXPECT_TRUE(run.log_has("err", "savestate: LOADED slot 0 -> resuming", 5)) << run.err();

    // An empty slot's load is refused with a toast over the open menu.
    tap("F7");
    tap("5");
    tap("l");
    EXPECT_EQ(window_toast(id, shot, "Slot 5 is empty", 20), "Slot 5 is empty");
    tap("Escape");

    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // a few rewind captures
    tap("F8");
    EXPECT_EQ(window_toast(id, shot, "Rewind", 20), "Rewind");
    tap("Left");
    tap("Left");
    tap("Return");
    EXPECT_EQ(window_toast(id, shot, "Rewind loaded", 20), "Rewind loaded") << run.err();

    EXPECT_EQ(run.stop(), 0) << run.err();
}

// A texture-pack package whose feature has no folder of its own (so none is made for it),
// installed and switched on in the mods folder beside the program.
void install_folderless_texture_pack(const fs::path& bin)
{
    write_file(bin / "mods/installed/tex.nofolder/1.0.0/manifest.toml",
               std::string("format_version = 10\nid = \"tex.nofolder\"\nversion = \"1.0.0\"\nname = \"Textures\"\n\n"
                           "[[target]]\ngame_id = \"*\"\n\n[[feature]]\nid = \"hd\"\nname = \"HD textures\"\n"
                           "default_enabled = true\n\n[[plugin]]\nfeature = \"hd\"\nid = \"psx.hd-textures\"\n"));
    write_file(bin / "mods/state.toml", std::string("format_version = 2\n\n[[package]]\nid = \"tex.nofolder\"\n\n"
                                                    "[[feature]]\npackage_id = \"tex.nofolder\"\nid = \"hd\"\n"
                                                    "enabled = true\n"));
}

TEST(CorvaneDemoWindow, ATexturePackWithoutAFolderIsSaidOnScreen)
{
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    ScratchDir dir;
    const fs::path corvane = private_corvane(dir.path());
    install_folderless_texture_pack(corvane.parent_path());
    const std::string title = "corvane pack " + std::to_string(getpid());
    const fs::path shot = dir / "window.rgb";
    ChildProgram run;
    run.start(dir.path(),
              {corvane.string(), "--game", CORVANE_DEMO_GAME_TOML, "--disc", CORVANE_DEMO_DISC, "--no-launcher",
               "--renderer", "software", "--window-title", title},
              {"SDL_AUDIODRIVER=dummy"});
    const unsigned long id = focused_window(title);
    ASSERT_NE(id, 0u) << run.err();
    // The window is 39 cells wide: the toast's first 39 characters are what it shows.
    const std::string shown = std::string("HD textures require a selected pack folder").substr(0, 39);
    EXPECT_EQ(window_toast(id, shot, shown, 20), shown) << run.err();
    EXPECT_NE(run.err().find("corvane: HD textures require a selected pack folder\n"), std::string::npos) << run.err();
    EXPECT_EQ(run.stop(), 0) << run.err();
}

} // namespace
