// The host's keyboard hotkeys and the gamepad hotkey test. Ten actions with up to four key
// bindings each, loaded once per boot by start-up from the "KeyMap" section of config.ini
// (written by the launcher) with built-in defaults for what the file does not set; the host
// frame asks whether a key event triggers an action or an action is held, the rewind and
// save-state screens show an action's key. Main thread only.
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

enum {
    HOST_KEYMAP_FULLSCREEN = 0,
    HOST_KEYMAP_TURBO = 1,
    HOST_KEYMAP_VOLUME_UP = 2,
    HOST_KEYMAP_VOLUME_DOWN = 3,
    HOST_KEYMAP_DISPLAY_PERF = 4,
    HOST_KEYMAP_REWIND = 5,
    HOST_KEYMAP_SAVESTATE_MENU = 6,
    HOST_KEYMAP_SCANLINES = 7,
    HOST_KEYMAP_TURBO_TOGGLE = 8,
    HOST_KEYMAP_CAPTURE_MARK = 9,
    HOST_KEYMAP_ACTIONS = 10,
};
constexpr int HOST_KEYMAP_MAX_BINDINGS = 4;

// Loads the table from path's "KeyMap" section; a null or empty path or a file that cannot be
// opened gives the defaults. Unknown key names are reported per token on standard error.
void host_keymap_load(const char* path);

// Modifier masks are SDL's; only the set {Shift, Ctrl, Alt} is compared, either side counting,
// so Caps Lock, Num Lock and GUI never matter. Actions outside 0..9 answer false.
// A key-down event triggers the action: equal keycode or, when scancode is 1 or more, equal
// scancode.
bool host_keymap_match_event(int action, s32 keycode, s32 scancode, int mods);
bool host_keymap_match(int action, s32 keycode, int mods);
// A binding's scancode (1..511) is held in key_state (512 entries).
bool host_keymap_down(int action, const u8* key_state, int mods);
// A short upper-case label of the action's first binding ("Ctrl+M", "F8", "LBRK"), or an empty
// text when it has none; buf is returned (always NUL-terminated when size > 0).
char* host_keymap_label(int action, char* buf, size_t size);

// ASCII case-insensitive equality; a null b is unequal.
bool ieq(const char* a, const char* b);

// Gamepad shortcut numbers (for hotkey_shortcut_down and the bits of g_direct_shortcut_allowed).
enum {
    HOST_SHORTCUT_REWIND = 0,
    HOST_SHORTCUT_SAVESTATE_MENU = 1,
    HOST_SHORTCUT_FAST_FORWARD = 2,
    HOST_SHORTCUT_FAST_FORWARD_TOGGLE = 3,
};
// Whether the gamepad hotkey code (host_settings.h's g_hotkey_pad_*) is held on player 1's open
// gamepad: 1..26 a button with Back held, 100..111 an axis direction beyond 16,000 with Back
// held, above 1000 a chord of buttons (a single button needs Back unless the shortcut is direct).
bool hotkey_shortcut_down(s32 shortcut, s32 code);
