// The hotkey table: config.ini's "KeyMap" reader with the built-in defaults, the three
// questions the host frame asks of it (event, held, label) and the gamepad hotkey test on
// player 1's gamepad. Key names are SDL's, looked up through the SDL layer; the table is
// written by host_keymap_load only.
#include "host/host_keymap.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "host/host_settings.h"
#include "host/host_shell.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/snapshot/savestate.h"

namespace {

// Each mask holds SDL's left and right bits of one modifier, so testing for non-zero accepts
// either side.
constexpr int k_mod_shift = 0x0003, k_mod_ctrl = 0x00C0, k_mod_alt = 0x0300;

struct Binding {
    s32 key;      // SDL keycode
    s32 scancode; // SDL scancode, 0 when the key has none
    s32 mods;
};

// count 0 with unbound 0 means the file has said nothing about the action. That is the one state
// in which apply_defaults fills it in.
struct Action {
    Binding bindings[HOST_KEYMAP_MAX_BINDINGS];
    s32 count;
    s32 unbound; // the file left the action without keys: no default
};

// The array below is indexed by the HOST_KEYMAP_ action numbers, so its rows must stay in the
// enum's order. load_line finds an action by this name and uses the row number as the action.
struct DefaultBindings {
    const char* name; // the key in config.ini
    int count;
    Binding bindings[2];
};

// SDL's keycodes and scancodes of the default keys.
const DefaultBindings k_defaults[HOST_KEYMAP_ACTIONS] = {
    {"Fullscreen", 2, {{0x0D, 40, k_mod_alt}, {0x66, 9, k_mod_ctrl}}}, // Alt+Return, Ctrl+F
    {"Turbo", 1, {{0x09, 43, 0}}},                                     // Tab
    {"VolumeUp", 1, {{0x40000057, 87, 0}}},                            // keypad +
    {"VolumeDown", 1, {{0x40000056, 86, 0}}},                          // keypad -
    {"DisplayPerf", 1, {{0x66, 9, 0}}},                                // F
    {"Rewind", 1, {{0x40000041, 65, 0}}},                              // F8
    {"SaveStateMenu", 1, {{0x40000040, 64, 0}}},                       // F7
    {"Scanlines", 1, {{0x4000003F, 63, 0}}},                           // F6
    {"TurboToggle", 1, {{0x40000042, 66, 0}}},                         // F9
    {"CaptureMark", 1, {{0x6D, 16, k_mod_ctrl}}},                      // Ctrl+M
};

// Zero until the first load, so with count 0 no action matches anything before then.
Action s_actions[HOST_KEYMAP_ACTIONS];

bool valid_action(int action) { return action >= 0 && action < HOST_KEYMAP_ACTIONS; }

// The mask reduced to the set {Shift, Ctrl, Alt}.
int mod_set(int mods)
{
    // Left Ctrl alone (0x0040) and both Ctrl keys (0x00C0) both give 2, and bits outside the three
    // masks drop out. Two masks can therefore be compared with plain equality.
    return ((mods & k_mod_shift) ? 1 : 0) | ((mods & k_mod_ctrl) ? 2 : 0) | ((mods & k_mod_alt) ? 4 : 0);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims s in place and returns its first kept character.
char* trim(char* s)
{
    // The terminator is not a space, so this stops at the end of an all-blank string. The result
    // points into the caller's buffer.
    while (is_space(*s))
        s++;
    size_t n = std::strlen(s);
    while (n > 0 && is_space(s[n - 1]))
        s[--n] = 0;
    return s;
}

bool starts_with_nocase(const char* s, const char* prefix)
{
    // If s is the shorter one, its terminator differs from the prefix character and ends the loop,
    // so nothing past it is read.
    for (; *prefix; s++, prefix++)
        if (std::tolower(static_cast<unsigned char>(*s)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

void apply_defaults(void)
{
    for (int a = 0; a < HOST_KEYMAP_ACTIONS; a++) {
        Action& action = s_actions[a];
        // Defaults fill only untouched actions and are never added to the file's keys: with
        // "Turbo=X", Tab no longer works.
        if (action.count != 0 || action.unbound)
            continue;
        action.count = k_defaults[a].count;
        for (int i = 0; i < action.count; i++)
            action.bindings[i] = k_defaults[a].bindings[i];
    }
}

void add_token(Action& action, char* token)
{
    token = trim(token);
    // An empty value (or an empty token between commas) names no key rather than an unknown one.
    if (!token[0] || ieq(token, "(unbound)") || ieq(token, "None"))
        return;
    static const struct {
        const char* prefix;
        int mods;
    } k_prefixes[] = {{"Shift+", k_mod_shift}, {"Ctrl+", k_mod_ctrl}, {"Alt+", k_mod_alt}};
    int mods = 0;
    // Goes round until a pass strips nothing, so prefixes may come in any order. "Ctrl+Shift+F"
    // loses "Ctrl+" in the first pass and "Shift+" in the second, and the third leaves "F".
    // "Ctrl++" leaves "+", the key itself.
    for (bool more = true; more;) {
        more = false;
        for (const auto& p : k_prefixes)
            if (starts_with_nocase(token, p.prefix)) {
                mods |= p.mods;
                token += std::strlen(p.prefix);
                more = true;
            }
    }
    // The second trim allows blanks between the last prefix and the key, as in "Ctrl+ F".
    token = trim(token);
    const s32 key = plat_sdl_key_from_name(token);
    // An unknown key drops only its own token; the other tokens of the line still count.
    if (key == 0) {
        std::fprintf(stderr, "host_keymap: unknown key '%s'\n", token);
        return;
    }
    // Tokens beyond the fourth usable binding are dropped. A key without a scancode stores 0,
    // which the scancode tests below skip.
    if (action.count < HOST_KEYMAP_MAX_BINDINGS)
        action.bindings[action.count++] = {key, plat_sdl_scancode_from_name(token), mods};
}

// Both strings are cut up in place, so they must be writable. Names that match no row are ignored.
void load_line(char* name, char* value)
{
    name = trim(name);
    int a = 0;
    while (a < HOST_KEYMAP_ACTIONS && !ieq(name, k_defaults[a].name))
        a++;
    if (a == HOST_KEYMAP_ACTIONS)
        return;
    Action& action = s_actions[a];
    // Starting from empty makes a repeated line replace the earlier one instead of adding to it.
    action = Action{};
    if (std::strlen(value) > 255)
        value[255] = 0;
    // The token after the last comma is handled before the loop ends, so an empty value still
    // passes through add_token once.
    for (char* token = value;;) {
        char* comma = std::strchr(token, ',');
        if (comma)
            *comma = 0;
        add_token(action, token);
        if (!comma)
            break;
        token = comma + 1;
    }
    // "Turbo=", "Turbo=None" and a line with only unknown keys all end here with count 0. The mark
    // keeps apply_defaults from bringing Tab back.
    action.unbound = action.count == 0;
}

// The word a one-character key name is shown as, or null to show the character.
const char* key_word(char c)
{
    static const struct {
        const char* chars;
        const char* word;
    } k_words[] = {
        {"'\"", "APOS"}, {"+", "PLUS"},  {",<", "COMMA"}, {"-_", "MINUS"}, {".>", "DOT"},   {"/?", "SLASH"},
        {":;", "SEMI"},  {"=", "EQUAL"}, {"[{", "LBRK"},  {"\\|", "BSLH"}, {"]}", "RBRK"}, {"`~", "GRAVE"},
    };
    // strchr also finds the terminator, so c must not be 0; host_keymap_label checks that first.
    for (const auto& w : k_words)
        if (std::strchr(w.chars, c))
            return w.word;
    return nullptr;
}

// The sets must be equal, not merely overlap: Ctrl+F (set 2) triggers Fullscreen without also
// triggering DisplayPerf, whose plain F has set 0.
bool binding_mods_match(const Binding& b, int mods) { return mod_set(b.mods) == mod_set(mods); }

} // namespace

bool ieq(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // At least one string has ended here, so this is true only if both have; "Tab" and "Tab2"
    // differ.
    return *a == *b;
}

void host_keymap_load(const char* path)
{
    // Clearing first means a second load keeps nothing of the one before.
    for (Action& action : s_actions)
        action = Action{};
    std::FILE* f = path && path[0] ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        apply_defaults();
        return;
    }
    char line[512];
    bool in_section = false;
    while (std::fgets(line, sizeof line, f)) {
        char* p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == 0 || *p == '\r' || *p == '\n' || *p == '#' || *p == ';')
            continue;
        if (*p == '[') {
            char* close = std::strchr(p + 1, ']');
            if (close)
                *close = 0;
            // A header without its closing bracket leaves the section, as does any other name. A
            // later "KeyMap" header enters it again.
            in_section = close && ieq(p + 1, "KeyMap");
            continue;
        }
        // The first '=' splits the line, so a value may itself be "=", the key of that name. The
        // line end stays in the value and is trimmed off with the last token.
        char* eq = in_section ? std::strchr(p, '=') : nullptr;
        if (!eq)
            continue;
        *eq = 0;
        load_line(p, eq + 1);
    }
    std::fclose(f);
    // Must follow the whole file, since only then is it known which actions it left alone.
    apply_defaults();
}

bool host_keymap_match_event(int action, s32 keycode, s32 scancode, int mods)
{
    if (!valid_action(action))
        return false;
    const Action& a = s_actions[action];
    for (int i = 0; i < a.count; i++) {
        const Binding& b = a.bindings[i];
        // The scancode is an alternative to the keycode. Requiring 1 or more keeps an event
        // without a scancode from matching a binding that has none, as both hold 0.
        const bool key = b.key == keycode || (scancode >= 1 && b.scancode == scancode);
        if (key && binding_mods_match(b, mods))
            return true;
    }
    return false;
}

// Scancode 0 switches the scancode comparison off, leaving keycode equality alone.
bool host_keymap_match(int action, s32 keycode, int mods) { return host_keymap_match_event(action, keycode, 0, mods); }

bool host_keymap_down(int action, const u8* key_state, int mods)
{
    if (!valid_action(action) || !key_state)
        return false;
    const Action& a = s_actions[action];
    for (int i = 0; i < a.count; i++) {
        const Binding& b = a.bindings[i];
        // key_state is indexed by scancode, so the range test must come before the read. Bindings
        // without a scancode can trigger by event but never count as held.
        if (b.scancode >= 1 && b.scancode < 512 && key_state[b.scancode] && binding_mods_match(b, mods))
            return true;
    }
    return false;
}

char* host_keymap_label(int action, char* buf, size_t size)
{
    // Gives callers a valid empty string even when they pass no buffer.
    static char s_empty[1];
    if (!buf || size == 0)
        return s_empty;
    buf[0] = 0;
    if (!valid_action(action))
        return buf;
    const Action& a = s_actions[action];
    if (a.count == 0) {
        // A load leaves every action with a binding or marked unbound, so these two names can show
        // only before the first load.
        const char* fallback = a.unbound                            ? ""
                               : action == HOST_KEYMAP_SAVESTATE_MENU ? "F7"
                               : action == HOST_KEYMAP_REWIND         ? "F8"
                                                                      : "";
        std::snprintf(buf, size, "%s", fallback);
        return buf;
    }
    const Binding& b = a.bindings[0];
    const char* name = plat_sdl_key_name(b.key);
    if (name[0] && !name[1] && key_word(name[0]))
        name = key_word(name[0]);
    if (!name[0])
        name = "?";
    // snprintf returns the length it wanted, which may exceed the buffer. With size 4 and "Ctrl+",
    // n is 5, so the loop and the final terminator are both skipped and the already terminated
    // "Ctr" remains.
    size_t n = static_cast<size_t>(std::snprintf(buf, size, "%s%s%s", (b.mods & k_mod_ctrl) ? "Ctrl+" : "",
                                                 (b.mods & k_mod_alt) ? "Alt+" : "",
                                                 (b.mods & k_mod_shift) ? "Shift+" : ""));
    for (; *name && n + 1 < size; name++, n++) {
        char c = *name >= 'a' && *name <= 'z' ? char(*name - 'a' + 'A') : *name;
        // Only the range from space to 'Z' is kept, so each byte of a non-ASCII name turns into
        // '?'.
        buf[n] = c >= 0x20 && c <= 0x5A ? c : '?';
    }
    if (n < size)
        buf[n] = 0;
    return buf;
}

bool hotkey_shortcut_down(s32 shortcut, s32 code)
{
    SDL_Gamepad* pad = g_players[0].gamepad;
    if (code <= 0 || !pad)
        return false;
    const bool back = plat_sdl_gamepad_button(pad, PSX_GAMEPAD_BUTTON_BACK);
    // Codes 1 to 26 are button numbers plus one, leaving 0 to mean no hotkey.
    if (code <= 26)
        return back && plat_sdl_gamepad_button(pad, code - 1);
    if (code < 100)
        return false;
    // Two codes per axis, even for negative and odd for positive: 102 is axis 1 below -16000, 103
    // is axis 1 above 16000.
    if (code <= 111) {
        const s32 v = plat_sdl_gamepad_axis(pad, (code - 100) / 2);
        return back && ((code & 1) ? v > 16000 : v < -16000);
    }
    if (code <= 1000)
        return false;
    // Bit b stands for button b: code 1003 gives mask 3, buttons 0 and 1. The mask is at least 1
    // here, and one with bits beyond button 25 is refused.
    const u32 mask = u32(code - 1000);
    if (mask >> 26)
        return false;
    for (int b = 0; b < 26; b++)
        if ((mask & (1u << b)) && !plat_sdl_gamepad_button(pad, b))
            return false;
    // Clearing the lowest set bit leaves something only if two or more were set. Such a chord
    // needs no Back; code 1004 (mask 4, button 2 alone) goes on to the test below.
    if (mask & (mask - 1))
        return true;
    // The range test comes first so that the shift stays within 32 bits.
    bool direct = shortcut >= 0 && shortcut < 32 && (g_direct_shortcut_allowed >> shortcut) & 1;
    // Rewind's direct use also needs rewind enabled and the title not blocked. Otherwise the
    // single button still works together with Back.
    if (shortcut == HOST_SHORTCUT_REWIND)
        direct = direct && g_rewind_enabled && !psx_rewind_title_blocked();
    return direct || back;
}
