// The launcher settings file for the one console whose host keeps its settings in the INI
// file the runtime reads (named through the fake host): the reading rules as a table, only
// changed keys written back and read by configparser, and nothing read or written for this
// program's console.
#include "tests/launcher/core/binds_fixture.h"

#include <cstring>
#include <filesystem>
#include <tuple>

#include "launcher/core/launcher_settings_file.h"

namespace {

// Fixture for a host whose console keeps its settings in an INI file. The file lives in the
// scratch directory, and the fake host offers some rows (shader, vsync, display aspect) and
// withholds others (renderer, run-ahead), so that the tests can show that withheld rows are
// neither read nor written.
class SettingsFileTest : public LauncherModelTest {
protected:
    void SetUp() override
    {
        LauncherModelTest::SetUp();
        info_.console_name = "Super Nintendo";
        // Only the pointer is handed over, so the string it comes from has to live as long as the
        // host description. A const member of the same fixture does.
        info_.config_path = config_.c_str();
        info_.offers_shader = 1;
        info_.offers_vsync = 1;
        info_.offers_display_aspect = 1;
        info_.offers_renderer = 0;
        info_.offers_run_ahead = 0;
        settings_.display_aspect = 0;
        settings_.output_method = 0;
    }
    // Writes the text as the settings file and loads it over a copy of settings_. A key that the
    // loader refuses therefore shows up as the value settings_ had before the call.
    SkiffLauncherCSettings loaded(const std::string& text)
    {
        write_file(config_, text);
        SkiffLauncherCSettings s = settings_;
        launcher_settings_load(&s, &info_);
        return s;
    }
    const std::string config_ = (dir_ / "config.ini").string();
};

TEST_F(SettingsFileTest, WhichConsole)
{
    EXPECT_EQ(launcher_settings_supported(&info_), 1);
    // A copy that differs in the console name alone, so the name decides the answers below. A
    // trailing space, an empty name and null all count as another console.
    SkiffLauncherCGameInfo other = info_;
    for (const char* name : {"PLAYSTATION", "SUPER NINTENDO ", "", (const char*)nullptr}) {
        other.console_name = name;
        EXPECT_EQ(launcher_settings_supported(&other), 0) << (name ? name : "null");
    }
    EXPECT_EQ(launcher_settings_supported(nullptr), 0);

    // This program's console: the file is neither read nor written.
    other.console_name = "PLAYSTATION";
    write_file(config_, std::string("[Graphics]\nWindowScale = 7\n"));
    SkiffLauncherCSettings s = settings_, changed = settings_;
    launcher_settings_load(&s, &other);
    // Comparing the whole structure catches a change to any field, not just the window scale.
    EXPECT_EQ(std::memcmp(&s, &settings_, sizeof s), 0);
    // Picks a value that is sure to differ from the starting one. Otherwise save would have
    // nothing to write and the check below would pass for the wrong reason.
    changed.window_scale = settings_.window_scale == 2 ? 3 : 2;
    launcher_settings_save(&changed, &settings_, &other);
    EXPECT_EQ(read_file_text(config_), "[Graphics]\nWindowScale = 7\n");
    EXPECT_TRUE(equal("SquarePixels", "squarepixels"));
    EXPECT_FALSE(equal("a", nullptr));
}

TEST_F(SettingsFileTest, ReadingRules)
{
    // Starting values for the table. A refused entry has to leave these in place, so a window
    // scale of 2 in the results means that the line was ignored.
    settings_.window_scale = 2;
    settings_.volume = 50;
    settings_.vsync = 1;
    settings_.display_aspect = 0;
    // Each row names its field through a member pointer, so one loop can check them all. In the
    // length rows "WindowScale = " takes 14 characters and the final 4 one more: 2047 - 15 zeros
    // make a line of exactly 2,047 bytes, which is read, and one zero more makes it too long. In
    // the 3,000-character row the overlong line is dropped whole and the line after it still
    // counts.
    const struct {
        const char* name;
        std::string file;
        int32_t SkiffLauncherCSettings::*field;
        int32_t want;
    } cases[] = {
        {"section and key in any case", "[graphics]\nwindowscale = 3\n", &SkiffLauncherCSettings::window_scale, 3},
        {"out of range", "[Graphics]\nWindowScale = 9\n", &SkiffLauncherCSettings::window_scale, 2},
        {"not the whole value a number", "[Graphics]\nWindowScale = 3x\n", &SkiffLauncherCSettings::window_scale, 2},
        {"inline comment", "[Sound]\nVolume = 80 ; loud\n", &SkiffLauncherCSettings::volume, 80},
        {"vsync false", "[Graphics]\nVSync = false\n", &SkiffLauncherCSettings::vsync, 2},
        {"vsync adaptive", "[Graphics]\nVSync = Adaptive\n", &SkiffLauncherCSettings::vsync, 3},
        {"aspect word", "[Graphics]\nDisplayAspect = SquarePixels\n", &SkiffLauncherCSettings::display_aspect, 1},
        {"output method", "[Graphics]\nOutputMethod = sdl-software\n", &SkiffLauncherCSettings::output_method, 1},
        {"not an output method", "[Graphics]\nOutputMethod = 1\n", &SkiffLauncherCSettings::output_method, 0},
        {"switch word", "[General]\nSkipLauncher = TRUE\n", &SkiffLauncherCSettings::skip_launcher, 1},
        {"a key before any section", "WindowScale = 4\n[Graphics]\n", &SkiffLauncherCSettings::window_scale, 2},
        {"3,000 characters then a line", "[Graphics]\nWindowScale = " + std::string(3000, '5') + "\nWindowScale = 6\n",
         &SkiffLauncherCSettings::window_scale, 6},
        {"CRLF", "[Graphics]\r\nWindowScale = 5\r\n", &SkiffLauncherCSettings::window_scale, 5},
        {"a line of 2,047 bytes", "[Graphics]\nWindowScale = " + std::string(2047 - 15, '0') + "4\n",
         &SkiffLauncherCSettings::window_scale, 4},
        {"a line of 2,048 bytes", "[Graphics]\nWindowScale = " + std::string(2048 - 15, '0') + "4\n",
         &SkiffLauncherCSettings::window_scale, 2},
        {"a row not offered", "[General]\nRunAhead = 2\n", &SkiffLauncherCSettings::run_ahead, 0},
        {"a switch of 2", "[Graphics]\nIgnoreAspectRatio = 2\n", &SkiffLauncherCSettings::ignore_aspect_ratio, 0},
        {"a switch of -1", "[Graphics]\nIgnoreAspectRatio = -1\n", &SkiffLauncherCSettings::ignore_aspect_ratio, 0},
        {"a switch of 1", "[Graphics]\nIgnoreAspectRatio = 1\n", &SkiffLauncherCSettings::ignore_aspect_ratio, 1},
    };
    for (const auto& c : cases) {
        // Set to 0 on every pass, because the rows for withheld or out-of-range values expect to
        // find 0 again.
        settings_.run_ahead = 0;
        settings_.ignore_aspect_ratio = 0;
        const SkiffLauncherCSettings s = loaded(c.file);
        EXPECT_EQ(s.*c.field, c.want) << c.name;
    }
    // The # and ; stand inside the word here and are kept, unlike the "80 ; loud" row, where a
    // space comes before the semicolon and the rest is dropped. Keys ending in P2 fill index 1.
    const SkiffLauncherCSettings s =
        loaded("[Graphics]\nShader = shaders/crt#1;x.glsl\nRenderer = gl\n[Controller]\nGuidP2 = abc\nSourceP2 = 2\n");
    EXPECT_STREQ(s.shader_path, "shaders/crt#1;x.glsl");
    EXPECT_STREQ(s.renderer_id, settings_.renderer_id) << "no renderer choice offered";
    EXPECT_STREQ(s.player_pad_guid[1], "abc");
    EXPECT_EQ(s.player_source[1], 2);

    // A text value is taken while it is shorter than its field: 39 characters of the 40, not 40.
    const std::string guid39(39, 'g'), guid40(40, 'h');
    const SkiffLauncherCSettings fits = loaded("[Controller]\nGuidP1 = " + guid39 + "\n");
    EXPECT_EQ(std::string(fits.player_pad_guid[0]), guid39);
    const SkiffLauncherCSettings full = loaded("[Controller]\nGuidP1 = " + guid40 + "\n");
    EXPECT_STREQ(full.player_pad_guid[0], settings_.player_pad_guid[0]);
    EXPECT_STREQ(full.player_pad_guid[1], settings_.player_pad_guid[1]) << "nothing spills into the next field";
}

TEST_F(SettingsFileTest, OnlyChangedKeysAreWritten)
{
    const std::string original = "# host file\n[Graphics]\nVSync = 1\n[Other]\nkeep = yes\n";
    // Offers the MSU-1 row, so that the line break in the folder name is what keeps it out of the
    // file.
    info_.has_msu1 = 1;
    // The baseline for the save, which compares the new settings with it field by field to find
    // what to write.
    const SkiffLauncherCSettings as_loaded = loaded(original);
    SkiffLauncherCSettings now = as_loaded;
    now.vsync = 2;
    now.display_aspect = 1;
    // Swaps between 1 and 2, so the value is a valid one and differs from the baseline whatever
    // was loaded.
    now.player_source[0] = as_loaded.player_source[0] == 2 ? 1 : 2;
    // Written as it is, this text would start a new line in the INI file and break the entry in
    // two.
    std::strcpy(now.msu1_dir, "a\nb");
    now.volume = 150; // out of range: not written
    launcher_settings_save(&now, &as_loaded, &info_);
    const nlohmann::json j = configparser_read({config_});
    ASSERT_EQ(j.size(), 1u);
    // An exact match: VSync was replaced instead of added a second time, and no unchanged row came
    // along. The stored 2 is written as "0" and aspect 1 as "8:7".
    EXPECT_EQ(j[0]["Graphics"], (nlohmann::json{{"VSync", "0"}, {"DisplayAspect", "8:7"}}));
    EXPECT_EQ(j[0]["Other"]["keep"], "yes");
    EXPECT_EQ(j[0]["Controller"]["SourceP1"], std::to_string(now.player_source[0]));
    // One changed player source writes two keys. The gamepad switch is true for source 2 and false
    // for 1.
    EXPECT_EQ(j[0]["GamepadMap"]["EnableGamepad1"], now.player_source[0] == 2 ? "true" : "false");
    EXPECT_EQ(j[0].count("Sound"), 0u) << "neither the line-broken folder nor the bad volume";
    EXPECT_EQ(read_file_text(config_).compare(0, 12, "# host file\n"), 0);

    const std::string before = read_file_text(config_);
    launcher_settings_save(&as_loaded, &as_loaded, &info_);
    EXPECT_EQ(read_file_text(config_), before) << "nothing changed, nothing written";
}

TEST_F(SettingsFileTest, SaveWritesOfferedRowsInTheirWrittenForms)
{
    const std::string original = "[Graphics]\nVSync = 1\n";
    SkiffLauncherCSettings as_loaded = loaded(original);
    // Set in the baseline as well, so that going from 2 to 1 is a known change and the gamepad
    // switch has to be written as false.
    as_loaded.player_source[1] = 2;
    SkiffLauncherCSettings now = as_loaded;
    now.vsync = 3;
    now.player_source[1] = 1;
    now.linear_filtering = 2; // a switch out of its range
    now.run_ahead = as_loaded.run_ahead + 1; // run-ahead is not offered
    std::strcpy(now.renderer_id, "vulkan"); // nor is a renderer choice
    // With every byte filled, a plain string read would run on into the next field. The Controller
    // section must then hold SourceP2 alone.
    std::memset(now.player_pad_guid[0], 'g', sizeof now.player_pad_guid[0]); // no terminator in the field
    launcher_settings_save(&now, &as_loaded, &info_);
    const nlohmann::json j = configparser_read({config_});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["Graphics"], (nlohmann::json{{"VSync", "adaptive"}}));
    EXPECT_EQ(j[0]["Controller"], (nlohmann::json{{"SourceP2", "1"}}));
    EXPECT_EQ(j[0]["GamepadMap"], (nlohmann::json{{"EnableGamepad2", "false"}}));
    // The section RunAhead belongs to. It must not even be created for a row that is not offered.
    EXPECT_EQ(j[0].count("General"), 0u);
}

} // namespace
