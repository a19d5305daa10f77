// The launcher's entry point with its window under Xvfb: the size "launcher-window.ini" asks
// for (read back with xwininfo while the window is up), the file rewritten at the end unless
// the window was left at a size it refuses, the settings' netplay launch cleared on a close,
// and Play handing back the medium.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "launcher/core/launcher.h"
#include "tests/support/fake_launcher_host.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/launcher/ui/launcher_window_fixture.h"

namespace {

constexpr const char* k_title = "launcher entry test";

class LauncherEntryWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { launcher_test_display(); }
    void SetUp() override
    {
        fake_launcher_host_fill(&info_, nullptr, nullptr);
        fake_launcher_host_settings(&settings_);
        config_ = (dir_ / "config.ini").string();
        info_.config_path = config_.c_str();
        binds_ = (dir_ / "keybinds.ini").string();
        info_.bindings_path = binds_.c_str(); // the pad and key files beside it, not in the working folder
        game_ = (dir_ / "game.cue").string();
        write_file(game_, std::string(2352 * 16, '\0'));
        setenv("DUV_FORCE_USABLE_BOUNDS", "1900x1060", 1);
    }
    void TearDown() override
    {
        for (const char* v : {"DUV_SCRIPT", "DUV_TEST_HIDDEN", "DUV_FORCE_USABLE_BOUNDS"})
            unsetenv(v);
    }
    // Runs the entry point on the script; the window's size as xwininfo saw it goes to *seen.
    int run(const std::string& script, std::string* seen = nullptr)
    {
        setenv("DUV_SCRIPT", script.c_str(), 1);
        std::atomic<bool> done{false};
        std::thread watcher([&] {
            for (int i = 0; i < 200 && !done && seen && seen->empty(); i++) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const ProcessRun r = run_process({"xwininfo", "-name", k_title});
                const size_t w = r.out.find("Width: "), h = r.out.find("Height: ");
                if (r.status == 0 && w != std::string::npos && h != std::string::npos)
                    *seen = std::to_string(std::atoi(r.out.c_str() + w + 7)) + "x" +
                            std::to_string(std::atoi(r.out.c_str() + h + 8));
            }
        });
        out_[0] = 0;
        const int result = skiff_launcher_run_window(k_title, &settings_, &info_, "unused", game_.c_str(), out_,
                                                     sizeof out_);
        done = true;
        watcher.join();
        unsetenv("DUV_SCRIPT");
        return result;
    }
    std::string size_file() const { return (dir_ / "launcher-window.ini").string(); }

    ScratchDir dir_;
    SkiffLauncherCGameInfo info_{};
    SkiffLauncherCSettings settings_{};
    std::string config_, binds_, game_;
    char out_[1024];
};

TEST_F(LauncherEntryWindow, TheRememberedSizeOpensTheWindowAndIsKept)
{
    struct Case {
        const char* file;
        const char* opened;
    } cases[] = {
        {"logical_width=1600\nlogical_height=900\n", "1600x900"},
        {"logical_width=1600\nlogical_height=199\n", "1100x880"},
        {"logical_width=1600 \nlogical_height=900\n", "1600x900"},
        {"logical_width=1600abc\nlogical_height=900\n", "1100x880"},
    };
    for (const Case& c : cases) {
        write_file(size_file(), std::string(c.file));
        std::string seen;
        settings_.netplay_launch.active = 1;
        EXPECT_EQ(run("wait:40", &seen), SKIFF_LAUNCHER_CLOSED) << c.file;
        EXPECT_EQ(seen, c.opened) << c.file;
        EXPECT_EQ(settings_.netplay_launch.active, 0) << "a close clears the netplay launch";
        const std::string w = std::string(c.opened).substr(0, 4), h = std::string(c.opened).substr(5);
        EXPECT_EQ(read_file_text(size_file()), "# Launcher dimensions in logical UI units.\nlogical_width=" + w +
                                                   "\nlogical_height=" + h + "\n");
    }
    // A window left 150 units wide leaves the file as it was.
    const std::string before = "logical_width=1200\nlogical_height=700\n";
    write_file(size_file(), before);
    EXPECT_EQ(run("size:150x600;wait:3"), SKIFF_LAUNCHER_CLOSED);
    EXPECT_EQ(read_file_text(size_file()), before);
    char exe[64] = "untouched";
    EXPECT_EQ(skiff_launcher_relaunch_exe(exe, sizeof exe), 0);
}

TEST_F(LauncherEntryWindow, PlayHandsBackTheMedium)
{
    write_file(size_file(), std::string("logical_width=1000\nlogical_height=700\n"));
    setenv("DUV_TEST_HIDDEN", "1", 1);
    // Play's place on a 1000 x 700 window (its right edge at the padding, 84 above the bottom).
    EXPECT_EQ(run("wait:2;click:871,639;wait:3"), SKIFF_LAUNCHER_PLAY);
    EXPECT_EQ(std::string(out_), game_);
}

TEST_F(LauncherEntryWindow, TheSettingsFileIsNotLoadedWhenOpenedFromInsideTheGame)
{
    // The console whose host keeps its settings in the file; the window closes without a change.
    info_.console_name = "SUPER NINTENDO";
    write_file(size_file(), std::string("logical_width=1000\nlogical_height=700\n"));
    setenv("DUV_TEST_HIDDEN", "1", 1);
    for (const bool in_game : {false, true}) {
        SCOPED_TRACE(in_game ? "inside the game" : "before the game");
        const std::string file = "[Graphics]\nWindowScale = 7\n";
        write_file(config_, file);
        settings_.window_scale = 2;
        info_.in_game = in_game ? 1 : 0;
        EXPECT_EQ(run("wait:2"), SKIFF_LAUNCHER_CLOSED);
        EXPECT_EQ(settings_.window_scale, in_game ? 2 : 7);
        EXPECT_EQ(read_file_text(config_), file) << "nothing changed, nothing written";
    }
}

} // namespace
