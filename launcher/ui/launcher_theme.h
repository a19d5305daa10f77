// The launcher's colour themes: one palette per console family plus the metrics every
// palette shares. The entry point picks one from the game's console id before the front end
// runs; the window style, the pages and the in-game menu renderers draw with it.
#pragma once

struct LauncherThemeColor {
    float r, g, b, a;
};

struct LauncherTheme {
    LauncherThemeColor bg, bg_glow, panel, panel_raised, frame, frame_hover, border, accent, accent_dim, on_accent,
        link, text, text_dim, good, warn, focus, scanline;
    float space_xs, space_s, space_m, space_l;
    float radius_s, radius_l;
    float row_height;
    float font_px;
    float reserved_34, reserved_13; // set by every palette, read by nothing
    float focus_width;
    bool scanlines;
};

// Fills the whole theme from the first letters of a console id ("ps", "gba", "gbc", "gb",
// "ge", "nds", "n64", "nes", in any case); anything else, null included, gets the default
// palette. Returns theme.
LauncherTheme* launcher_theme_by_name(LauncherTheme* theme, const char* console_id);

void launcher_theme_n64(LauncherTheme* theme);
void launcher_theme_nes(LauncherTheme* theme);
void launcher_theme_gbc(LauncherTheme* theme);
void launcher_theme_gb(LauncherTheme* theme);
void launcher_theme_genesis(LauncherTheme* theme);
