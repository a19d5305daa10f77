// The Settings page's own cards and the Assist Tools and Credits pages: the DISPLAY card
// with its graphics preset rows and the shader row over the presets found under
// assets/shaders, the SYSTEM, ONLINE, INPUT and HOTKEYS cards and the video card's frame.
// UI thread, inside the Dear ImGui frame; the cards read the model and change it through its
// operations (the five render pipeline settings and the assist page's values are written
// into the settings record directly).
#pragma once

#include <string>
#include <vector>

#include "launcher/core/launcher_mod_prep.h"

struct LauncherModel;
struct LauncherTheme;

// ---- Display card ----

// One choice of a settings combo.
struct SettingsChoice {
    int value;
    const char* label;
};
extern const SettingsChoice kScaleChoices[6];
extern const SettingsChoice kFullscreenChoices[3];
extern const SettingsChoice kRunAheadChoices[5];

void draw_display_controls(LauncherModel* model, const LauncherTheme& theme);
void draw_aspect_row(LauncherModel* model, const LauncherTheme& theme);
// Whether the video card needs more than the fixed card height.
bool video_card_grows(const LauncherModel* model);
// A label and a 150-wide combo over the first count choices: the value picked this frame,
// else current (shown with an empty preview when no choice holds it).
int settings_combo_row(const char* label, const LauncherTheme& theme, const char* id, const SettingsChoice* choices,
                       int count, int current);
// The extended layout: the host offers more than the common controls.
bool display_extended_layout(const LauncherModel* model);

// ---- Shader presets ----

// The last scan (names like "Crt Royale Fast" for crt/royale_fast.glslp, full paths with '/'
// separators), sorted by name byte by byte.
extern std::vector<ShaderPresetEntry> g_shader_presets;
// Rescans assets/shaders beside the program into g_shader_presets.
void refresh_shader_presets();
// The GLSL presets under root (see refresh_shader_presets); never throws.
std::vector<ShaderPresetEntry> scan_shader_presets(const std::string& root);
// Whether the setting names the preset's file, as given or relative to the program folder.
bool shader_path_matches(const std::string& preset_path, const char* setting);
// The value stored for a preset: relative to the working folder, or for the console that
// keeps its shaders beside the program, "assets/shaders/" and the path under the presets' root.
std::string shader_setting_for(const LauncherModel* model, const std::string& preset_path);
void draw_shader_row(LauncherModel* model, const LauncherTheme& theme);
// Creates assets/shaders beside the program and opens it in the desktop's file manager.
void open_shader_folder();

// ---- The small cards ----

void panel_system_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_identity_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_input_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_hotkeys_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_video_draw(LauncherModel* model, const LauncherTheme& theme);
// The hotkeys the card lists (bit i: hotkey i).
unsigned settings_hotkeys_visible(const LauncherModel* model);
// The title of the named-BIOS picker ("Select <file name>").
extern char named_bios_picker_title[160];

// ---- Assist Tools and Credits pages ----

void page_assist_draw(LauncherModel* model, const LauncherTheme& theme);
void page_credits_draw(LauncherModel* model, const LauncherTheme& theme);
// Whether the assist page shows the controller column (player 1's gamepad on a PlayStation).
bool assist_controller_column_shown(const LauncherModel* model);
