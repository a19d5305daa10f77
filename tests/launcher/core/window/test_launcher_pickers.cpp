// The file pickers against a stand-in zenity first on PATH: the argument vectors they start it
// with (titles with quotes and spaces reach it whole), the answers a path, a cancel and a
// failure give, the extension check with its refusal, and the self-test's lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/core/window/launcher_pickers.h"
#include "tests/support/files.h"

namespace {

// Puts a script named zenity ahead of the real one and reads back from its log how it was started.
// A test calls answer() first, then a picker, then starts().
class LauncherPickers : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy_file(LAUNCHER_WINDOW_TEST_DIR "/fake_zenity.sh", dir_ / "zenity");
        // A program is found through PATH only if it may be executed, so the permission is set
        // explicitly on the copy.
        std::filesystem::permissions(dir_ / "zenity", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        // The old PATH stays behind the scratch directory, so the script still finds the ordinary
        // tools.
        setenv("PATH", (dir_.path().string() + ":" + saved_path_).c_str(), 1);
        setenv("FAKE_ZENITY_LOG", (dir_ / "log").c_str(), 1);
        // The refusal box goes through SDL, which shows it with zenity too when no window
        // system is reachable: it lands in the same log.
        saved_display_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        // Together with the dummy driver below, this keeps SDL from reaching a real window system.
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    void TearDown() override
    {
        setenv("PATH", saved_path_.c_str(), 1);
        // An empty saved value stands for a DISPLAY that was not set, and it then stays unset.
        if (!saved_display_.empty())
            setenv("DISPLAY", saved_display_.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
    }
    void answer(const char* mode, const std::string& path = "")
    {
        setenv("FAKE_ZENITY_MODE", mode, 1);
        setenv("FAKE_ZENITY_PATH", path.c_str(), 1);
        std::filesystem::remove(dir_ / "log");
    }
    // The argument vectors of every start so far.
    std::vector<std::vector<std::string>> starts()
    {
        // The log has one argument per line and a blank line after each start. One vector is open
        // from the beginning and a blank line opens the next, so the lines a, b, blank, c, blank
        // give {a, b}, {c} and an empty one.
        std::vector<std::vector<std::string>> out(1);
        const std::string text = read_file_text(dir_ / "log");
        size_t at = 0;
        while (at < text.size()) {
            const size_t nl = text.find('\n', at);
            // For a last line without a newline the length is still larger than what remains, so
            // substr takes the rest.
            const std::string line = text.substr(at, nl - at);
            at = nl == std::string::npos ? text.size() : nl + 1;
            if (line.empty())
                out.emplace_back();
            else
                out.back().push_back(line);
        }
        // Removes the vector opened by the final blank line. With an empty log it removes the
        // first one, and the result is no starts at all.
        out.pop_back();
        return out;
    }
    ScratchDir dir_;
    std::string saved_path_, saved_display_;
};

using Argv = std::vector<std::string>;

TEST_F(LauncherPickers, EachPickerStartsZenityWithItsArgumentVector)
{
    char buf[256];
    // The empty pattern in the middle must be skipped: the filter wanted below is "*.cue *.bin".
    const char* patterns[] = {"*.cue", "", "*.bin"};
    // The calls are stored and run later, after answer() has prepared the log. A null or empty
    // title gives the picker's own default, a pattern count of 0 gives no filter even with a
    // description, and without a description the patterns name the filter. The title with quotes
    // and a semicolon must arrive as one argument, which shows that no shell splits it.
    struct Case {
        std::function<int()> call;
        Argv argv;
    } cases[] = {
        {[&] { return launcher_pick_rom(buf, sizeof buf); },
         {"--file-selection", "--title=Select game file"}},
        {[&] { return launcher_try_pick_folder(nullptr, buf, sizeof buf); },
         {"--file-selection", "--title=Select folder", "--directory"}},
        {[&] { return launcher_try_pick_folder("Mods \"here\"; rm -rf ~", buf, sizeof buf); },
         {"--file-selection", "--title=Mods \"here\"; rm -rf ~", "--directory"}},
        {[&] { return launcher_try_pick_file("", patterns, 3, "Disc sheets", buf, sizeof buf); },
         {"--file-selection", "--title=Select file", "--file-filter=Disc sheets | *.cue *.bin"}},
        {[&] { return launcher_try_pick_file("Disc", patterns, 0, "ignored", buf, sizeof buf); },
         {"--file-selection", "--title=Disc"}},
        {[&] { return launcher_try_pick_save_file(nullptr, patterns, 1, nullptr, buf, sizeof buf); },
         {"--file-selection", "--title=Save file", "--save", "--confirm-overwrite", "--file-filter=*.cue | *.cue"}},
    };
    for (Case& c : cases) {
        answer("path", "/games/x.cue");
        EXPECT_EQ(c.call(), 1) << c.argv[1];
        EXPECT_STREQ(buf, "/games/x.cue");
        // Compares the whole list, so a second start or an extra argument fails as well.
        EXPECT_EQ(starts(), std::vector<Argv>{c.argv}) << c.argv[1];
    }
}

TEST_F(LauncherPickers, CancelFailureAndMissingBuffersGiveTheirResults)
{
    // Old text in the buffer shows that a picker without a result clears it and does not leave it
    // as it was.
    char buf[64] = "stale";
    answer("cancel");
    EXPECT_EQ(launcher_try_pick_folder("t", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    answer("path", "");
    EXPECT_EQ(launcher_try_pick_folder("t", buf, sizeof buf), 0) << "an empty answer is no choice";
    // The try functions report a dialog that could not do its work as -1, apart from the 0 of a
    // cancel. The plain ones fold both into 0, so their callers cannot tell them apart.
    for (const char* mode : {"fail", "crash"}) {
        answer(mode);
        // The first round leaves the buffer empty, so it is filled again for the second.
        std::snprintf(buf, sizeof buf, "stale");
        EXPECT_EQ(launcher_try_pick_folder("t", buf, sizeof buf), -1) << mode;
        EXPECT_EQ(launcher_try_pick_save_file("t", nullptr, 0, nullptr, buf, sizeof buf), -1) << mode;
        EXPECT_EQ(launcher_pick_folder("t", buf, sizeof buf), 0) << mode;
        EXPECT_EQ(launcher_pick_rom(buf, sizeof buf), 0) << mode;
        EXPECT_STREQ(buf, "");
    }
    answer("path", "/a/long/path/to/a/game.cue");
    // A missing buffer or no capacity is an error found before any dialog is shown, so the user is
    // not asked for an answer that has nowhere to go.
    EXPECT_EQ(launcher_try_pick_folder("t", nullptr, 64), -1);
    EXPECT_EQ(launcher_try_pick_folder("t", buf, 0), -1);
    EXPECT_EQ(launcher_try_pick_file("t", nullptr, 0, nullptr, buf, 0), -1);
    EXPECT_EQ(launcher_try_pick_save_file("t", nullptr, 0, nullptr, buf, 0), -1);
    EXPECT_TRUE(starts().empty()) << "capacity 0 starts nothing";
    // Eight bytes hold the seven characters of "/a/long" and the null. The cut path still counts
    // as a choice, so the result does not tell a caller that the buffer was too small.
    EXPECT_EQ(launcher_try_pick_folder("t", buf, 8), 1);
    EXPECT_STREQ(buf, "/a/long") << "cut to fit";
    // Without zenity on PATH the dialog cannot run.
    setenv("PATH", "/nonexistent", 1);
    // A dialog that cannot be started gives -1 like one that fails. TearDown puts PATH back.
    EXPECT_EQ(launcher_try_pick_folder("t", buf, sizeof buf), -1);
    EXPECT_FALSE(launcher_native_file_picker_available());
}

TEST_F(LauncherPickers, TheExtensionCheckAcceptsWhatThePatternsAllow)
{
    const char* disc[] = {"*.cue", "*.bin"};
    const char* any[] = {"*"};
    // The empty pattern is passed over here too, and "*.*" allows a name with no dot in it, just
    // as "*" does.
    const char* any_dot[] = {"", "*.*"};
    // Case is ignored, and the whole extension must match, so "cue2" is refused. Only a dot in the
    // last part of the path counts, with the backslash as a separator too, so the folders "g.cue"
    // and "a.b" do not matter. A file named just ".cue" has that extension, and a pattern count of
    // 0 allows everything.
    struct Case {
        const char* path;
        const char* const* patterns;
        int count;
        bool allowed;
    } cases[] = {
        {"/g/GAME.CUE", disc, 2, true},   {"/g/game.Bin", disc, 2, true},  {"/g/game.iso", disc, 2, false},
        {"/g/game", disc, 2, false},      {"/g/game.cue2", disc, 2, false}, {"C:\\g.cue\\game", disc, 2, false},
        {"/g/a.b/game", disc, 2, false},  {"/g/game", any, 1, true},        {"/g/game.iso", any, 1, true},
        {"/g/game", any_dot, 2, true},    {"/g/game.iso", disc, 0, true},   {"/g/.cue", disc, 2, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher_picker_extension_allowed(c.path, c.patterns, c.count), c.allowed) << c.path;
}

TEST_F(LauncherPickers, AFileOfAnotherTypeIsRefusedWithTheWarning)
{
    const char* disc[] = {"*.cue", "*.bin"};
    char buf[256];
    answer("path", "/games/disc.iso");
    // A refused file gives the same 0 and empty buffer as a cancel. The warning box is what tells
    // the user the difference.
    EXPECT_EQ(launcher_try_pick_file("Pick a disc", disc, 2, "Discs", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    const auto runs = starts();
    // Stops the test here if the box is absent, since the code below reads the second start.
    ASSERT_EQ(runs.size(), 2u) << "the picker, then SDL's box through zenity";
    const Argv& box = runs[1];
    // Joins the box's arguments into one text, so the test does not depend on which option SDL
    // puts the title and message in.
    const std::string all = [&] {
        std::string s;
        for (const std::string& a : box)
            s += a + "\n";
        return s;
    }();
    EXPECT_NE(all.find("Pick a disc"), std::string::npos) << all;
    EXPECT_NE(all.find("That file type is not allowed for this picker."), std::string::npos) << all;
    // Also clears the log. The same patterns accept the upper-case name without a warning.
    answer("path", "/games/DISC.CUE");
    EXPECT_EQ(launcher_pick_file("Pick a disc", disc, 2, "Discs", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/games/DISC.CUE");
}

TEST_F(LauncherPickers, TheSelfTestPrintsItsThreeLines)
{
    // Any of these values turns the self-test off: it returns 0 and prints nothing.
    for (const char* off : {"", "0", "false"}) {
        setenv("SKIFF_UI_PICKER_SELFTEST", off, 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(launcher_file_picker_selftest(), 0) << off;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << off;
    }
    setenv("SKIFF_UI_PICKER_SELFTEST", "1", 1);
    // SetUp removed DISPLAY, so the self-test is given one here.
    setenv("DISPLAY", ":99", 1);
    answer("path", "/games/x.cue");
    testing::internal::CaptureStdout();
    EXPECT_EQ(launcher_file_picker_selftest(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[/games/x.cue]\n"
              "[picker-selftest] builtin_fallback=no\n");
    answer("cancel");
    testing::internal::CaptureStdout();
    // The return value says that the self-test ran, not that a file was chosen, so it stays 1
    // after a cancel while the printed result is 0.
    EXPECT_EQ(launcher_file_picker_selftest(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[picker-selftest] native_available=1\n[picker-selftest] result=0 path=[]\n"
              "[picker-selftest] builtin_fallback=no\n");
    unsetenv("SKIFF_UI_PICKER_SELFTEST");
    // TearDown writes DISPLAY back only if it was set before, so without this the value ":99"
    // could stay for later tests.
    unsetenv("DISPLAY");
}

} // namespace
