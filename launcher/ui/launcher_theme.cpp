// The launcher's palettes (see launcher_theme.h): a table of the thirteen colours that differ,
// one row per palette, laid over the values every palette shares.
#include "launcher/ui/launcher_theme.h"

namespace {

// Picks one row of a colour table from a console id and copies it into a caller-owned theme,
// together with the metrics and state colours that are the same everywhere. launcher_theme_by_name
// turns the id into an index through palette_for and passes it to fill, while the
// launcher_theme_<console> functions hand fill a fixed index. fill overwrites every member of the
// theme, so nothing of an earlier palette stays behind. The only data kept here is the constant
// table, and no call depends on an earlier one.
struct Rgb {
    float r, g, b;
};

// bg, bg_glow, panel, panel_raised, frame, frame_hover, border, accent, accent_dim,
// on_accent, link, text, text_dim.
struct Palette {
    // The position in this array is the only link to a theme member, so the listed order has to
    // match the pointer array in fill.
    Rgb c[13];
    bool scanlines;
};

// These values index k_palettes directly, so a row and its enumerator have to sit at the same
// position: GBC is 4 and selects the fifth row. A new palette needs both, added at the same place.
enum { DEFAULT, PS, N64, NES, GBC, GB, GBA, NDS, GENESIS };

const Palette k_palettes[] = {
    {{{0.039f, 0.051f, 0.086f}, {0.071f, 0.09f, 0.145f}, {0.078f, 0.102f, 0.157f}, {0.125f, 0.165f, 0.243f},
      {0.106f, 0.137f, 0.208f}, {0.145f, 0.188f, 0.278f}, {0.169f, 0.208f, 0.314f}, {0.604f, 0.361f, 1.0f},
      {0.431f, 0.247f, 0.812f}, {1.0f, 1.0f, 1.0f}, {0.604f, 0.361f, 1.0f}, {0.925f, 0.933f, 0.965f},
      {0.529f, 0.565f, 0.659f}},
     true},
    {{{0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f}, {0.071f, 0.094f, 0.149f}, {0.11f, 0.153f, 0.251f},
      {0.086f, 0.114f, 0.18f}, {0.129f, 0.176f, 0.271f}, {0.157f, 0.196f, 0.282f}, {0.18f, 0.49f, 1.0f},
      {0.102f, 0.353f, 0.839f}, {1.0f, 1.0f, 1.0f}, {0.18f, 0.49f, 1.0f}, {0.91f, 0.925f, 0.961f},
      {0.494f, 0.541f, 0.639f}},
     false},
    {{{0.075f, 0.078f, 0.086f}, {0.106f, 0.11f, 0.122f}, {0.098f, 0.102f, 0.114f}, {0.145f, 0.153f, 0.169f},
      {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f}, {0.204f, 0.212f, 0.235f}, {0.878f, 0.227f, 0.184f},
      {0.686f, 0.145f, 0.114f}, {1.0f, 1.0f, 1.0f}, {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f},
      {0.541f, 0.557f, 0.596f}},
     false},
    {{{0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f}, {0.098f, 0.106f, 0.118f}, {0.149f, 0.161f, 0.18f},
      {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f}, {0.2f, 0.216f, 0.239f}, {0.898f, 0.196f, 0.153f},
      {0.659f, 0.118f, 0.09f}, {1.0f, 1.0f, 1.0f}, {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f},
      {0.541f, 0.557f, 0.588f}},
     true},
    {{{0.055f, 0.039f, 0.063f}, {0.09f, 0.063f, 0.102f}, {0.102f, 0.071f, 0.114f}, {0.157f, 0.106f, 0.176f},
      {0.129f, 0.09f, 0.145f}, {0.18f, 0.125f, 0.204f}, {0.235f, 0.161f, 0.263f}, {0.859f, 0.239f, 0.616f},
      {0.643f, 0.157f, 0.451f}, {1.0f, 1.0f, 1.0f}, {0.604f, 0.361f, 1.0f}, {0.937f, 0.918f, 0.945f},
      {0.596f, 0.541f, 0.62f}},
     false},
    {{{0.043f, 0.055f, 0.031f}, {0.071f, 0.09f, 0.051f}, {0.082f, 0.102f, 0.059f}, {0.122f, 0.153f, 0.086f},
      {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f}, {0.18f, 0.22f, 0.125f}, {0.545f, 0.675f, 0.059f},
      {0.376f, 0.51f, 0.098f}, {0.043f, 0.055f, 0.031f}, {0.604f, 0.361f, 1.0f}, {0.914f, 0.929f, 0.878f},
      {0.545f, 0.573f, 0.475f}},
     false},
    {{{0.047f, 0.043f, 0.09f}, {0.082f, 0.075f, 0.145f}, {0.094f, 0.086f, 0.165f}, {0.145f, 0.133f, 0.247f},
      {0.118f, 0.11f, 0.2f}, {0.161f, 0.149f, 0.271f}, {0.204f, 0.188f, 0.325f}, {0.463f, 0.427f, 0.945f},
      {0.325f, 0.29f, 0.741f}, {1.0f, 1.0f, 1.0f}, {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f},
      {0.525f, 0.51f, 0.647f}},
     false},
    {{{0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f}, {0.075f, 0.086f, 0.102f}, {0.114f, 0.133f, 0.157f},
      {0.094f, 0.11f, 0.129f}, {0.133f, 0.165f, 0.192f}, {0.204f, 0.235f, 0.267f}, {0.078f, 0.788f, 0.886f},
      {0.047f, 0.553f, 0.667f}, {0.02f, 0.043f, 0.055f}, {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f},
      {0.557f, 0.596f, 0.639f}},
     false},
    {{{0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f}, {0.067f, 0.094f, 0.149f}, {0.106f, 0.153f, 0.235f},
      {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f}, {0.149f, 0.204f, 0.298f}, {0.09f, 0.635f, 0.902f},
      {0.055f, 0.451f, 0.702f}, {1.0f, 1.0f, 1.0f}, {0.09f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f},
      {0.498f, 0.545f, 0.643f}},
     true},
};

// Table rows carry no alpha, so each palette colour comes out fully solid; only scanline below has
// an alpha under 1.
LauncherThemeColor opaque(Rgb c) { return {c.r, c.g, c.b, 1.0f}; }

// No range or null check happens here: which must be one of the enumerators and t must point to a
// theme.
void fill(LauncherTheme* t, int which)
{
    const Palette& p = k_palettes[which];
    // Same order as the rows of the table. Swapping two entries compiles without complaint and
    // exchanges those two colours in every palette.
    LauncherThemeColor* colours[13] = {&t->bg,     &t->bg_glow,     &t->panel,  &t->panel_raised, &t->frame,
                                       &t->frame_hover, &t->border, &t->accent, &t->accent_dim,   &t->on_accent,
                                       &t->link,   &t->text,        &t->text_dim};
    for (int i = 0; i < 13; i++)
        *colours[i] = opaque(p.c[i]);
    // From here on the values do not depend on the palette, except the scanlines flag at the end.
    t->good = {0.275f, 0.89f, 0.608f, 1.0f};
    t->warn = {0.961f, 0.698f, 0.235f, 1.0f};
    t->focus = {0.22f, 0.882f, 0.902f, 1.0f};
    // Black at 18 % opacity, filled in even for palettes whose scanlines flag is false.
    t->scanline = {0.0f, 0.0f, 0.0f, 0.18f};
    t->space_xs = 4;
    t->space_s = 8;
    t->space_m = 16;
    t->space_l = 24;
    t->radius_s = 6;
    t->radius_l = 14;
    t->row_height = 44;
    t->font_px = 18;
    t->reserved_34 = 34;
    t->reserved_13 = 13;
    t->focus_width = 2.5f;
    t->scanlines = p.scanlines;
}

// Handles ASCII only and ignores the locale; 'G' (71) becomes 'g' (103), and other bytes pass
// through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

// Only id is lowered, so prefix must be written in lower case. An id shorter than the prefix fails
// at its terminating zero, before anything beyond it is read: "g" against "gb" stops at the second
// character.
bool starts(const char* id, const char* prefix)
{
    for (; *prefix; id++, prefix++)
        if (lower(*id) != *prefix)
            return false;
    return true;
}

// The tests run from top to bottom and the first match wins, so a longer prefix has to come before
// a shorter one that it contains.
int palette_for(const char* id)
{
    if (!id)
        return DEFAULT;
    if (starts(id, "ps"))
        return PS;
    // "gba" and "gbc" also begin with "gb"; were that test first, "GBA" would get the GB palette.
    if (starts(id, "gba"))
        return GBA;
    if (starts(id, "gbc"))
        return GBC;
    if (starts(id, "gb"))
        return GB;
    if (starts(id, "ge"))
        return GENESIS;
    if (starts(id, "nds"))
        return NDS;
    if (starts(id, "n64"))
        return N64;
    // Only the start of the id counts, so "snes" does not match here and falls through to the
    // default.
    if (starts(id, "nes"))
        return NES;
    return DEFAULT;
}

} // namespace

LauncherTheme* launcher_theme_by_name(LauncherTheme* theme, const char* console_id)
{
    // A null theme is passed back untouched, which lets a caller forward the result without a
    // check of its own.
    if (theme)
        fill(theme, palette_for(console_id));
    return theme;
}

// These five go straight to fill, without the null check of launcher_theme_by_name, so theme must
// not be null.
void launcher_theme_n64(LauncherTheme* theme) { fill(theme, N64); }
void launcher_theme_nes(LauncherTheme* theme) { fill(theme, NES); }
void launcher_theme_gbc(LauncherTheme* theme) { fill(theme, GBC); }
void launcher_theme_gb(LauncherTheme* theme) { fill(theme, GB); }
void launcher_theme_genesis(LauncherTheme* theme) { fill(theme, GENESIS); }
