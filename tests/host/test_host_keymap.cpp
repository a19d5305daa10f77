// The hotkey table from config.ini fixtures (defaults, unbound actions, replaced defaults,
// modifier prefixes, unknown names, section headers, the four-binding limit), the labels the
// overlays show, and the gamepad hotkey test on a virtual gamepad as player 1's. Keycodes and
// scancodes expected come from SDL2's own name lookups.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <optional>

#include "host/host_keymap.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/snapshot/savestate.h"
#include "tests/support/files.h"
#include "tests/support/virtual_gamepad.h"

namespace {

// A key as the file or the user names it, with the modifiers held.
struct Key {
    // Looked up through SDL, so it has to be a name SDL knows, such as "Keypad +" or "Return".
    const char* name;
    // KMOD bits or'ed together. KMOD_CTRL holds both the left and the right bit, KMOD_LCTRL just
    // one.
    int mods;
};

// Asks the keymap in up to four ways, by keycode and scancode together, by each alone and by a
// keyboard state array, and expects one answer from all. The result returned is that of the
// combined query; a disagreement is recorded as a failure without stopping the test.
bool matches(int action, const Key& k)
{
    const SDL_Keycode key = SDL_GetKeyFromName(k.name);
    const SDL_Scancode scancode = SDL_GetScancodeFromName(k.name);
    // Catches a misspelt name in a test table, which would otherwise pass wherever no match is
    // expected.
    EXPECT_NE(key, SDLK_UNKNOWN) << k.name;
    const bool by_event = host_keymap_match_event(action, key, scancode, k.mods);
    // The keycode alone and the scancode alone each decide it the same way.
    EXPECT_EQ(host_keymap_match(action, key, k.mods), by_event) << k.name;
    // A scancode of zero means SDL has no physical key by that name, so the two scancode checks
    // would have nothing to press.
    if (scancode != SDL_SCANCODE_UNKNOWN) {
        // Keycode 0 is SDLK_UNKNOWN, which leaves the scancode alone to decide.
        EXPECT_EQ(host_keymap_match_event(action, 0, scancode, k.mods), by_event) << k.name;
        // Sized for SDL's full scancode range of 512, with a single key held down.
        u8 state[512] = {};
        state[scancode] = 1;
        EXPECT_EQ(host_keymap_down(action, state, k.mods), by_event) << k.name;
    }
    return by_event;
}

// Loads the text as config.ini and returns what the loader wrote to stderr. Without a text it
// passes the path of a file that is not created, which is a different case from the null path used
// elsewhere.
std::string load_captured(const std::optional<std::string>& text, const ScratchDir& dir)
{
    const std::string path = (dir / "config.ini").string();
    if (text)
        write_file(path, *text);
    testing::internal::CaptureStderr();
    // The temporary string behind c_str() lives until the end of this statement, so the pointer
    // stays valid throughout the call.
    host_keymap_load(text ? path.c_str() : (dir / "missing.ini").string().c_str());
    return testing::internal::GetCapturedStderr();
}

// Returns the label through the function's own result; 64 bytes are enough for the labels tested
// here, and truncation has its own checks.
std::string label(int action)
{
    char buf[64];
    return host_keymap_label(action, buf, sizeof buf);
}

// Every action's built-in keys.
const std::vector<std::vector<Key>> k_default_keys = {
    {{"Return", KMOD_LALT}, {"F", KMOD_RCTRL}},
    {{"Tab", 0}},
    {{"Keypad +", 0}},
    {{"Keypad -", 0}},
    {{"F", 0}},
    {{"F8", 0}},
    {{"F7", 0}},
    {{"F6", 0}},
    {{"F9", 0}},
    {{"M", KMOD_LCTRL}},
};

// Each case loads one file text and checks three things: the messages, chosen key presses, and
// actions that must have kept their defaults.
TEST(HostKeymap, LoadsTheKeyMapSectionOverTheDefaults)
{
    struct Check {
        int action;
        Key key;
        bool match;
    };
    const struct Case {
        const char* what;
        std::optional<std::string> text; // nullopt: no file
        std::vector<Check> checks;
        // The complete stderr text. An unknown key name is reported, while an unknown action, a
        // line without an equals sign and a fifth binding are dropped silently.
        std::string err;
        std::vector<int> left_default; // actions that must still have every default key
    } cases[] = {
        {"no file", std::nullopt, {{HOST_KEYMAP_FULLSCREEN, {"F", 0}, false}}, "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"empty section",
         "[KeyMap]\n",
         {{HOST_KEYMAP_DISPLAY_PERF, {"F", KMOD_CTRL}, false}},
         "",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"None", "[KeyMap]\nRewind = None\n", {{HOST_KEYMAP_REWIND, {"F8", 0}, false}}, "", {0, 6, 9}},
        {"empty value", "[KeyMap]\nRewind =\n", {{HOST_KEYMAP_REWIND, {"F8", 0}, false}}, "", {0, 6, 9}},
        {"F11 replaces both",
         "[KeyMap]\nFullscreen = F11\n",
         {{HOST_KEYMAP_FULLSCREEN, {"F11", 0}, true},
          {HOST_KEYMAP_FULLSCREEN, {"Return", KMOD_ALT}, false},
          {HOST_KEYMAP_FULLSCREEN, {"F", KMOD_CTRL}, false}},
         "",
         {1, 4}},
        {"prefixes, Tab and a mouse name",
         "[KeyMap]\nTurbo = Ctrl+Shift+T, Tab, Mouse1\n",
         {{HOST_KEYMAP_TURBO, {"T", KMOD_LCTRL | KMOD_RSHIFT}, true},
          {HOST_KEYMAP_TURBO, {"T", KMOD_CTRL}, false},
          {HOST_KEYMAP_TURBO, {"T", 0}, false},
          {HOST_KEYMAP_TURBO, {"Tab", 0}, true},
          {HOST_KEYMAP_TURBO, {"Tab", KMOD_SHIFT}, false}},
         "host_keymap: unknown key 'Mouse1'\n",
         {0, 2}},
        {"prefixes in any case and order, repeated",
         "[KeyMap]\nScanlines = alt+SHIFT+ctrl+shift+ F2 , (unbound)\n",
         {{HOST_KEYMAP_SCANLINES, {"F2", KMOD_ALT | KMOD_CTRL | KMOD_SHIFT}, true},
          {HOST_KEYMAP_SCANLINES, {"F2", KMOD_ALT | KMOD_CTRL}, false},
          {HOST_KEYMAP_SCANLINES, {"F6", 0}, false}},
         "",
         {}},
        {"lower-case header",
         "[keymap]\nScanlines = F2\n",
         {{HOST_KEYMAP_SCANLINES, {"F2", 0}, true}, {HOST_KEYMAP_SCANLINES, {"F6", 0}, false}},
         "",
         {}},
        {"header with a space",
         "[Key Map]\nScanlines = F2\n",
         {{HOST_KEYMAP_SCANLINES, {"F2", 0}, false}},
         "",
         {7}},
        {"fifth binding dropped",
         "[KeyMap]\nVolumeUp = F1, F2, F3, F4, F5\n",
         {{HOST_KEYMAP_VOLUME_UP, {"F1", 0}, true},
          {HOST_KEYMAP_VOLUME_UP, {"F4", 0}, true},
          {HOST_KEYMAP_VOLUME_UP, {"F5", 0}, false},
          {HOST_KEYMAP_VOLUME_UP, {"Keypad +", 0}, false}},
         "",
         {3}},
        {"comments, indents, the last line wins, another section ends it",
         "; launcher\n  # hotkeys\n\t[KeyMap]\n  Turbo = F1\r\nturbo\t=\tF2\r\nHudToggle = F3\nnoequals\n"
         "[Other]\nScanlines = F3\n",
         {{HOST_KEYMAP_TURBO, {"F2", 0}, true},
          {HOST_KEYMAP_TURBO, {"F1", 0}, false},
          {HOST_KEYMAP_TURBO, {"Tab", 0}, false},
          {HOST_KEYMAP_SCANLINES, {"F3", 0}, false}},
         "",
         {7}},
    };
    // The cases share one folder and one key table, so each load must replace the table
    // completely. The F11 case removes Fullscreen's defaults, and the case after it lists action 0
    // as having them again.
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load_captured(c.text, dir), c.err);
        for (const Check& k : c.checks)
            EXPECT_EQ(matches(k.action, k.key), k.match) << "action " << k.action << " key " << k.key.name;
        // The action number is the index into k_default_keys, so its rows must stay in the order
        // of the HOST_KEYMAP constants.
        for (int a : c.left_default)
            for (const Key& k : k_default_keys[a])
                EXPECT_TRUE(matches(a, k)) << "action " << a << " default " << k.name;
    }
    // A null path restores the defaults, which binds Tab to Turbo again. The calls below are
    // therefore refused for their action number or null state, not because the key is unbound.
    host_keymap_load(nullptr);
    EXPECT_FALSE(host_keymap_match_event(-1, SDLK_TAB, SDL_SCANCODE_TAB, 0));
    EXPECT_FALSE(host_keymap_match_event(HOST_KEYMAP_ACTIONS, SDLK_TAB, SDL_SCANCODE_TAB, 0));
    EXPECT_FALSE(host_keymap_down(HOST_KEYMAP_TURBO, nullptr, 0));
}

TEST(HostKeymap, LabelsTheFirstBinding)
{
    ScratchDir dir;
    // The lone [ is a value here, not a section header, and the plus in "Keypad +" belongs to the
    // key name instead of ending a prefix. Actions left out of the text, such as Fullscreen, keep
    // their default label.
    load_captured("[KeyMap]\nRewind = [\nSaveStateMenu = Ctrl+Shift+1\nVolumeUp = Keypad +\nScanlines = None\n"
                  "Turbo = shift+alt+ctrl+'\nTurboToggle = Keypad /, F2\nVolumeDown = Left\n",
                  dir);
    // Prefixes come out as Ctrl, Alt, Shift whatever their order in the file, and just the first
    // binding is shown. Some punctuation is spelled out, [ as LBRK and ' as APOS, whereas / and +
    // stay as they are. Unbound and out-of-range actions give an empty label.
    const struct {
        int action;
        const char* text;
    } labels[] = {
        {HOST_KEYMAP_REWIND, "LBRK"},
        {HOST_KEYMAP_SAVESTATE_MENU, "Ctrl+Shift+1"},
        {HOST_KEYMAP_VOLUME_UP, "KEYPAD +"},
        {HOST_KEYMAP_VOLUME_DOWN, "LEFT"},
        {HOST_KEYMAP_SCANLINES, ""},
        {HOST_KEYMAP_TURBO, "Ctrl+Alt+Shift+APOS"},
        {HOST_KEYMAP_TURBO_TOGGLE, "KEYPAD /"},
        {HOST_KEYMAP_FULLSCREEN, "Alt+RETURN"},
        {HOST_KEYMAP_CAPTURE_MARK, "Ctrl+M"},
        {HOST_KEYMAP_DISPLAY_PERF, "F"},
        {-1, ""},
        {HOST_KEYMAP_ACTIONS, ""},
    };
    for (const auto& l : labels)
        EXPECT_EQ(label(l.action), l.text) << l.action;

    // Filled beforehand so that a write can be seen. Four bytes hold three characters and the
    // terminator, which cuts "Ctrl+Shift+1" to "Ctr".
    char small[4] = "xyz";
    EXPECT_STREQ(host_keymap_label(HOST_KEYMAP_SAVESTATE_MENU, small, sizeof small), "Ctr");
    EXPECT_STREQ(host_keymap_label(HOST_KEYMAP_VOLUME_UP, small, 1), "");
    // With no buffer or no room the result is still an empty string and not null; EXPECT_STREQ
    // would fail on a null pointer.
    EXPECT_STREQ(host_keymap_label(HOST_KEYMAP_REWIND, nullptr, 8), "");
    EXPECT_STREQ(host_keymap_label(HOST_KEYMAP_REWIND, small, 0), "");
    EXPECT_EQ(small[0], 0) << "size 1 wrote the terminator only";

    // Puts the defaults back, since the table outlives this test.
    host_keymap_load(nullptr);
    EXPECT_EQ(label(HOST_KEYMAP_REWIND), "F8");
    EXPECT_EQ(label(HOST_KEYMAP_VOLUME_DOWN), "KEYPAD -");
}

TEST(HostKeymap, CaseInsensitiveEquality)
{
    EXPECT_TRUE(ieq("KeyMap", "kEYmAP"));
    EXPECT_TRUE(ieq("", ""));
    EXPECT_FALSE(ieq("KeyMap", "KeyMap "));
    EXPECT_FALSE(ieq("Key", "KeyMap"));
    // A null on either side counts as unequal and is not read.
    EXPECT_FALSE(ieq("KeyMap", nullptr));
    EXPECT_FALSE(ieq(nullptr, "KeyMap"));
}

// Gives each test an opened virtual gamepad as player 1's and puts the globals used by the
// shortcut code back afterwards.
class GamepadShortcutTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // Has to come before the VirtualGamepad is made. If an assertion in SetUp fails, the test
        // body is skipped but TearDown still runs.
        ASSERT_TRUE(virtual_gamepads_init(&error)) << error;
        pad = std::make_unique<VirtualGamepad>("Shortcut Pad", 0x1234, 0x0001);
        ASSERT_TRUE(pad->attached());
        g_players[0].gamepad = plat_sdl_gamepad_open(pad->id());
        ASSERT_NE(g_players[0].gamepad, nullptr);
    }
    void TearDown() override
    {
        // The handle is closed while the virtual device still exists; pad is destroyed later,
        // together with the fixture object.
        plat_sdl_gamepad_close(g_players[0].gamepad);
        g_players[0].gamepad = nullptr;
        // These globals are shared by the whole test program, so values left by the last case
        // would reach later tests.
        g_direct_shortcut_allowed = 0;
        g_rewind_enabled = 0;
        psx_rewind_set_title_blocked(0);
    }
    std::unique_ptr<VirtualGamepad> pad;
};

TEST_F(GamepadShortcutTest, CodesButtonsAxesAndChords)
{
    // Button indices on the virtual pad. A plain code is the index plus one, as 0 means no code: A
    // is 1, START 7 and DPAD_RIGHT 15.
    constexpr int A = 0, B = 1, X = 2, BACK = 4, START = 6, DPAD_RIGHT = 14;
    const struct Case {
        const char* what;
        // Three kinds of code appear: index plus one, 100 and 101 for the two stick directions,
        // and 1000 plus a button mask. 1005 is 1000 + 5, bits 0 and 2, so A and X together. The
        // first two kinds need Back, as does a mask with a single button unless it is allowed
        // directly.
        s32 shortcut, code;
        std::vector<int> buttons;
        // The stick counts as pushed only beyond 16000 either way: 16001 triggers, 16000 does not.
        int16_t left_x;
        // One bit for each shortcut number: shortcut 1 needs 1u << 1, and the bit of shortcut 2
        // does not help it. It has no effect on plain codes, which still need Back.
        u32 direct;
        // These matter for shortcut 0 when its button is pressed without Back: rewind must be
        // enabled and the title not blocked. Holding Back gets past the title block.
        int rewind, title_blocked;
        bool down;
    } cases[] = {
        {"no code", 1, 0, {A, BACK}, 0, 0, 0, 0, false},
        {"negative code", 1, -5, {A, BACK}, 0, 0, 0, 0, false},
        {"button 0 with Back", 1, 1, {A, BACK}, 0, 0, 0, 0, true},
        {"button 0 without Back", 1, 1, {A}, 0, 0, 0, 0, false},
        {"button 0 direct still needs Back", 1, 1, {A}, 0, 2, 0, 0, false},
        {"Start with Back", 2, 7, {START, BACK}, 0, 0, 0, 0, true},
        {"d-pad right with Back", 2, 15, {DPAD_RIGHT, BACK}, 0, 0, 0, 0, true},
        {"27 never", 1, 27, {A, B, X, BACK}, 0, 0, 0, 0, false},
        {"99 never", 1, 99, {A, B, X, BACK}, 0, 0, 0, 0, false},
        {"101 stick right with Back", 1, 101, {BACK}, 16001, 0, 0, 0, true},
        {"101 at 16000 is not beyond", 1, 101, {BACK}, 16000, 0, 0, 0, false},
        {"101 without Back", 1, 101, {}, 32767, 0, 0, 0, false},
        {"100 stick left with Back", 1, 100, {BACK}, -16001, 0, 0, 0, true},
        {"100 stick right is not left", 1, 100, {BACK}, 32767, 0, 0, 0, false},
        {"112 never", 1, 112, {A, B, X, BACK}, 32767, 0, 0, 0, false},
        {"1000 never", 1, 1000, {A, B, X, BACK}, 0, 0, 0, 0, false},
        {"1005 needs no Back", 1, 1005, {A, X}, 0, 0, 0, 0, true},
        {"1005 needs both", 1, 1005, {A, BACK}, 0, 0, 0, 0, false},
        {"1001 with Back", 1, 1001, {A, BACK}, 0, 0, 0, 0, true},
        {"1001 without Back", 1, 1001, {A}, 0, 0, 0, 0, false},
        {"1001 direct", 1, 1001, {A}, 0, 1u << 1, 0, 0, true},
        {"1001 direct bit of another shortcut", 1, 1001, {A}, 0, 1u << 2, 0, 0, false},
        {"rewind 1001 direct and enabled", 0, 1001, {A}, 0, 1, 1, 0, true},
        {"rewind 1001 direct but off", 0, 1001, {A}, 0, 1, 0, 0, false},
        {"rewind 1001 direct but title blocked", 0, 1001, {A}, 0, 1, 1, 1, false},
        {"rewind 1001 title blocked with Back", 0, 1001, {A, BACK}, 0, 1, 1, 1, true},
        {"a bit above 25", 1, 1000 + (1 << 26) + 1, {A, BACK}, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Buttons stay pressed until released, so those of the previous case have to go first.
        pad->release_all();
        for (int b : c.buttons)
            pad->button(b, true);
        pad->axis(PSX_AXIS_LEFTX, c.left_x);
        // Passes the new button and stick state on; the check below must come after it or it would
        // see the previous case.
        virtual_gamepads_update();
        g_direct_shortcut_allowed = c.direct;
        g_rewind_enabled = c.rewind;
        psx_rewind_set_title_blocked(c.title_blocked);
        EXPECT_EQ(hotkey_shortcut_down(c.shortcut, c.code), c.down);
    }
    pad->release_all();
    pad->button(A, true);
    pad->button(BACK, true);
    virtual_gamepads_update();
    // Shows that the held buttons do trigger the shortcut, so the false result below can come only
    // from the missing gamepad.
    EXPECT_TRUE(hotkey_shortcut_down(1, 1));
    plat_sdl_gamepad_close(g_players[0].gamepad);
    // Cleared as well as closed, so that neither the check below nor the second close in TearDown
    // gets a stale handle.
    g_players[0].gamepad = nullptr;
    EXPECT_FALSE(hotkey_shortcut_down(1, 1)) << "no gamepad open for player 1";
}

} // namespace
