// The font atlas and the style of the launcher's front end, built at its start and again when
// the UI scale changes or an emoji sprite was added, never per frame.
#pragma once

#include <string>
#include <vector>

#include "launcher/ui/launcher_emoji.h"

struct LauncherTheme;
struct ImFont;

struct LauncherFontPaths {
    std::string main, japanese, symbols, emoji;
};

// Builds the fonts at font_px x scale (drawn at 1 / scale), places the emoji sprites, uploads
// the font texture when upload is set (the renderer is running) and sets the style from the
// theme.
void apply_scale(const LauncherTheme& theme, float scale, const LauncherFontPaths& paths, bool upload);
// Forgets the sprites' pixel size, so the next build renders them again (a new run).
void launcher_fonts_reset(void);
