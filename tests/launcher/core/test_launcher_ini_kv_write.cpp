// The one-key INI writer and the hotkey map of the host's configuration file: the writer's
// placement rules byte for byte, files that exist but cannot be read left alone, the [KeyMap]
// labels read at load, hotkey writes read back by the runtime's own keymap reader and by
// Python's configparser.
#include "tests/launcher/core/binds_fixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "host/host_keymap.h"
#include "launcher/core/launcher_binds.h"
#include "platform/sdl/plat_sdl_input.h"
#include "tests/support/child_process.h"

namespace {

// Edits config.ini one key at a time and checks the result from both ends: the bytes on disk, and
// the labels or bindings that readers take from them. The first tests call the writer directly.
// The HotkeyTest ones go through launcher_binds_load, which fills hotkey_labels, and
// launcher_binds_set_hotkey, which changes a label and writes its [KeyMap] line. A hotkey's index
// is its only link between label, key name in the file and runtime action, so the tables here must
// stay in the same order. These constants are the modifier bits passed to the setter and to
// host_keymap_match.
constexpr uint32_t k_lctrl = 0x0040, k_lshift = 0x0001, k_ralt = 0x0200;

using IniKvWriteTest = LauncherModelTest;

// Every row writes into [KeyMap] and compares the whole file. An existing live line wins over a
// commented-out one, a commented-out one is reused in place, and otherwise the key goes after the
// last non-blank line of the first matching section, or into a new section at the end.
TEST_F(IniKvWriteTest, PlacesTheKeyByTheRules)
{
    // With "[KeyMap]\nA = 1\n\n[Video]\n" the new line lands between "A = 1" and the blank line,
    // so the gap before [Video] survives. A replaced line is rewritten as "Key = value" with the
    // caller's spelling, while the section header keeps its own: "  RESET=old" under [keymap]
    // becomes "Reset = X".
    const struct {
        const char* name;
        const char* before; // null: no file
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"missing file", nullptr, "Reset", "Ctrl+R", "[KeyMap]\nReset = Ctrl+R\n"},
        {"commented-out key switched on", "[KeyMap]\n# Reset = F5\nPause = P\n", "Reset", "X",
         "[KeyMap]\nReset = X\nPause = P\n"},
        {"comment without blanks", "[KeyMap]\n#Reset=F5\n", "Reset", "X", "[KeyMap]\nReset = X\n"},
        {"live line before the comment", "[KeyMap]\n# Reset = 1\nReset = 2\n", "Reset", "X",
         "[KeyMap]\n# Reset = 1\nReset = X\n"},
        {"key and section in any case", "[keymap]\n  RESET=old\n", "Reset", "X", "[keymap]\nReset = X\n"},
        {"blank line before a new section", "[Other]\na = 1", "Reset", "X", "[Other]\na = 1\n\n[KeyMap]\nReset = X\n"},
        {"no second blank line", "[Other]\na = 1\n\n", "Reset", "X", "[Other]\na = 1\n\n[KeyMap]\nReset = X\n"},
        {"CRLF to LF", "[KeyMap]\r\nReset = A\r\n[Video]\r\nx = 1\r\n", "Reset", "X", "[KeyMap]\nReset = X\n[Video]\nx = 1\n"},
        {"first section only", "[KeyMap]\nA = 1\n[KeyMap]\nReset = Q\n", "Reset", "X",
         "[KeyMap]\nA = 1\nReset = X\n[KeyMap]\nReset = Q\n"},
        {"a longer key does not match", "[KeyMap]\nResetAll = 1\n", "Reset", "X", "[KeyMap]\nResetAll = 1\nReset = X\n"},
        {"';' lines are not comments", "[KeyMap]\n;Reset = 1\n", "Reset", "X", "[KeyMap]\n;Reset = 1\nReset = X\n"},
        {"inserted before the blank lines", "[KeyMap]\nA = 1\n\n[Video]\n", "Reset", "X",
         "[KeyMap]\nA = 1\nReset = X\n\n[Video]\n"},
        {"empty body", "[KeyMap]\n[Video]\n", "Reset", "X", "[KeyMap]\nReset = X\n[Video]\n"},
        {"other lines kept", "# top\n[Video]\nscale = 2 ; keep\n[KeyMap]\nPause = P\n", "Pause", "F1",
         "# top\n[Video]\nscale = 2 ; keep\n[KeyMap]\nPause = F1\n"},
        {"line breaks in a value dropped", "[KeyMap]\n", "Reset", "X\r\n[Evil]\nY = 1", "[KeyMap]\nReset = X[Evil]Y = 1\n"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path path = dir_ / "config.ini";
        // Clears the previous row's result, so a null before means no file wherever the row stands
        // in the table.
        std::filesystem::remove(path);
        if (c.before)
            write_file(path, std::string(c.before));
        // 1 reports a finished write; the next test expects 0 when the old content could not be
        // read.
        EXPECT_EQ(launcher_ini_kv_write(path.c_str(), "KeyMap", c.key, c.value), 1) << c.name;
        EXPECT_EQ(read_file_text(path), c.after) << c.name;
    }
}

// Writing one key means rewriting the file from what was read. If a failed read counted as empty,
// the user's other sections would be lost.
TEST_F(IniKvWriteTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    // A folder in the file's place reads as an error, not as an empty file.
    std::filesystem::create_directory(dir_ / "config.ini");
    EXPECT_EQ(launcher_ini_kv_write((dir_ / "config.ini").c_str(), "KeyMap", "Reset", "X"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "config.ini"));

    // A host's config.ini that this user may not read, in a folder it may write: the hotkey
    // write must not replace it with one section.
    const std::filesystem::path folder = dir_ / "host";
    const std::string original = "[Video]\nscale = 3\n[KeyMap]\nRewind = F8\n";
    // The file holds a [Video] section besides the hotkeys, so a rewrite from nothing would show
    // up as lost text.
    const std::string config = unreadable_file(folder, "config.ini", original);
    LauncherModel& m = init();
    // The labels are checked inside the lambda and leave it only as its result, where 1 stands for
    // true.
    const int result = in_child(
        [&] {
            launcher_binds_load(&m, config.c_str(), (folder / "keybinds.ini").c_str());
            // Hotkey 14 is Rewind and 4 is Turbo. The new key shows in the label even though the
            // write to the file is refused.
            launcher_binds_set_hotkey(&m, 14, plat_sdl_key_from_name("F5"), 0);
            return std::string(m.hotkey_labels[14]) == "F5" && std::string(m.hotkey_labels[4]) == "Tab";
        },
        true);
    EXPECT_EQ(result, 1) << "the label shows the change, the defaults stay for what was not read";
    EXPECT_EQ(read_file_text(config), original);
    // An empty list means the refused write left nothing else behind in the folder, such as a
    // half-written copy.
    EXPECT_EQ(strays(folder, {"config.ini", "keybinds.ini", "input.ini"}), std::vector<std::string>{});
}

class HotkeyTest : public LauncherModelTest {
protected:
    // Loads the hotkeys into a model from init(). A null text writes nothing but also removes
    // nothing, so a config.ini already in the folder is read again; the last test depends on that.
    LauncherModel& load(const char* config_text)
    {
        if (config_text)
            write_file(dir_ / "config.ini", std::string(config_text));
        LauncherModel& m = init();
        launcher_binds_load(&m, config_.c_str(), keybinds_.c_str());
        return m;
    }
    // Both paths are built while the fixture is constructed, so dir_ must have its value by then
    // and not first get it in SetUp.
    const std::string config_ = (dir_ / "config.ini").string();
    const std::string keybinds_ = (dir_ / "keybinds.ini").string();
};

// Each row changes one label at most and names its index: 0 Fullscreen, 1 Reset, 2 Pause, 4 Turbo,
// 14 Rewind.
TEST_F(HotkeyTest, LabelsReadFromTheKeyMapSection)
{
    // An empty default is a hotkey with no key from the start and shows as "", unlike one the file
    // switches off, which shows as "(unbound)".
    const char* const defaults[18] = {"Alt+Return", "Ctrl+R", "Shift+P", "P", "Tab", "", "", "Keypad +", "Keypad -",
                                      "F", "R", "", "", "", "F8", "F7", "Ctrl+L", "F9"};
    // Labels are the file's own text, not a parsed and reprinted key: "ctrl+shift+q, F2" keeps its
    // case and its second key. Of the 40 digits given for Pause the first 31 remain.
    const struct {
        const char* name;
        const char* file; // null: no file
        int index;
        const char* label;
    } cases[] = {
        {"no file", nullptr, 0, "Alt+Return"},
        {"no section", "[Video]\nRewind = F5\n", 14, "F8"},
        {"lower-case header", "[keymap]\nrewind = F5\n", 14, "F5"},
        {"none", "[KeyMap]\nTurbo = none\n", 4, "(unbound)"},
        {"the launcher's own word", "[KeyMap]\nTurbo = (Unbound)\n", 4, "(unbound)"},
        {"empty", "[KeyMap]\nTurbo =\n", 4, "(unbound)"},
        {"comment after the value", "[KeyMap]\nRewind = F8 # c\n", 14, "F8"},
        {"shown as written", "[KeyMap]\nReset = ctrl+shift+q, F2\n", 1, "ctrl+shift+q, F2"},
        {"cut to 31", "[KeyMap]\nPause = 0123456789012345678901234567890123456789\n", 2, "0123456789012345678901234567890"},
        {"a longer header is another section", "[KeyMaps]\nRewind = F5\n", 14, "F8"},
    };
    for (const auto& c : cases) {
        // load() with null would otherwise read the file of the row before.
        std::filesystem::remove(dir_ / "config.ini");
        LauncherModel& m = load(c.file);
        EXPECT_STREQ(m.hotkey_labels[c.index], c.label) << c.name;
        // The other seventeen must still show their defaults, which catches a value stored under
        // the wrong index.
        for (int i = 0; i < 18; i++) {
            if (i != c.index) {
                EXPECT_STREQ(m.hotkey_labels[i], defaults[i]) << c.name << " " << i;
            }
        }
    }
}

TEST_F(HotkeyTest, WritesReadBackByTheRuntimeAndConfigparser)
{
    // The comment and the [Video] section stand for settings the launcher does not own and must
    // carry through every write.
    LauncherModel& m = load("# the host's own settings\n[Video]\nscale = 2\n");
    // All eighteen, F1..F12 then letters; Fullscreen with Ctrl+Shift, Turbo unbound.
    const char* const keys[18] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
                                  "F10", "F11", "F12", "G", "H", "J", "K", "L", "M"};
    // Key 0 unbinds, so Turbo never gets the F5 listed at its place.
    for (int i = 0; i < 18; i++)
        launcher_binds_set_hotkey(&m, i, i == 4 ? 0 : plat_sdl_key_from_name(keys[i]), i == 0 ? k_lctrl | k_lshift : 0);
    // A second write to the same hotkey replaces F10. The label says "Alt" without naming the
    // side, although the bit passed is the right one.
    launcher_binds_set_hotkey(&m, 9, plat_sdl_key_from_name("Return"), k_ralt);
    EXPECT_STREQ(m.hotkey_labels[0], "Ctrl+Shift+F1");
    EXPECT_STREQ(m.hotkey_labels[4], "(unbound)");
    EXPECT_STREQ(m.hotkey_labels[9], "Alt+Return");
    launcher_binds_set_hotkey(&m, 3, plat_sdl_key_from_name("P"), k_lctrl | k_lshift);
    EXPECT_STREQ(m.hotkey_labels[3], "Ctrl+Shift+P");
    // Taken before the two calls below, one index past the end and one before the start, which
    // must leave the file as it is.
    const std::string all = read_file_text(config_);
    launcher_binds_set_hotkey(&m, 18, plat_sdl_key_from_name("P"), 0);
    launcher_binds_set_hotkey(&m, -1, plat_sdl_key_from_name("P"), 0);
    EXPECT_EQ(read_file_text(config_), all) << "hotkeys 0-17 only";

    const nlohmann::json j = configparser_read({config_});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["Video"]["scale"], "2");
    // Turbo counts among the eighteen: an unbound hotkey keeps its line.
    ASSERT_EQ(j[0]["KeyMap"].size(), 18u);
    EXPECT_EQ(j[0]["KeyMap"]["Fullscreen"], "Ctrl+Shift+F1");
    // The file says None where the label says "(unbound)". Dropping the line instead would bring
    // back the default Tab at the next load.
    EXPECT_EQ(j[0]["KeyMap"]["Turbo"], "None");
    EXPECT_EQ(j[0]["KeyMap"]["DisplayPerf"], "Alt+Return");
    EXPECT_EQ(j[0]["KeyMap"]["PauseDimmed"], "Ctrl+Shift+P");
    EXPECT_EQ(j[0]["KeyMap"]["TurboToggle"], "M");

    // The runtime takes the eight keys it shares; the others name no action of its own.
    testing::internal::CaptureStderr();
    host_keymap_load(config_.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "every written value is a key the runtime knows";
    const int ctrl_shift = k_lctrl | k_lshift;
    // F1 answers with Ctrl+Shift and not alone, so the modifiers are part of the match.
    EXPECT_TRUE(host_keymap_match(HOST_KEYMAP_FULLSCREEN, plat_sdl_key_from_name("F1"), ctrl_shift));
    EXPECT_FALSE(host_keymap_match(HOST_KEYMAP_FULLSCREEN, plat_sdl_key_from_name("F1"), 0));
    // Tab is Turbo's default label, so this fails if None were skipped and a default left in
    // force.
    EXPECT_FALSE(host_keymap_match(HOST_KEYMAP_TURBO, plat_sdl_key_from_name("Tab"), 0)) << "Turbo unbound";
    EXPECT_TRUE(host_keymap_match(HOST_KEYMAP_VOLUME_UP, plat_sdl_key_from_name("F8"), 0));
    EXPECT_TRUE(host_keymap_match(HOST_KEYMAP_VOLUME_DOWN, plat_sdl_key_from_name("F9"), 0));
    EXPECT_TRUE(host_keymap_match(HOST_KEYMAP_DISPLAY_PERF, plat_sdl_key_from_name("Return"), k_ralt));
    EXPECT_TRUE(host_keymap_match(HOST_KEYMAP_REWIND, plat_sdl_key_from_name("J"), 0));
    EXPECT_TRUE(host_keymap_match(HOST_KEYMAP_SAVESTATE_MENU, plat_sdl_key_from_name("K"), 0));
    EXPECT_TRUE(host_keymap_match(HOST_KEYMAP_TURBO_TOGGLE, plat_sdl_key_from_name("M"), 0));
    const int shared[8] = {HOST_KEYMAP_FULLSCREEN, HOST_KEYMAP_TURBO,  HOST_KEYMAP_VOLUME_UP,      HOST_KEYMAP_VOLUME_DOWN,
                           HOST_KEYMAP_DISPLAY_PERF, HOST_KEYMAP_REWIND, HOST_KEYMAP_SAVESTATE_MENU, HOST_KEYMAP_TURBO_TOGGLE};
    // These nine keys went to hotkeys 1, 2, 5, 6, 10, 11, 12, 13 and 16, which the runtime does
    // not share. Pressing one must not trigger any of the eight shared actions.
    for (const char* other : {"F2", "F3", "F6", "F7", "F11", "F12", "G", "H", "L"})
        for (int a : shared)
            EXPECT_FALSE(host_keymap_match(a, plat_sdl_key_from_name(other), 0)) << other << " " << a;

    // Loaded again, the labels are the file's.
    LauncherModel& again = load(nullptr);
    // load(nullptr) left the file in place, so these labels come from the lines written above and
    // not from the defaults.
    EXPECT_STREQ(again.hotkey_labels[0], "Ctrl+Shift+F1");
    EXPECT_STREQ(again.hotkey_labels[4], "(unbound)");
    EXPECT_STREQ(again.hotkey_labels[16], "L");
}

} // namespace
