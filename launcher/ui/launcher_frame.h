// The launcher's pages as the front end calls them: the page drawing of one frame, the CRT
// background, the panels of the registry and the test-automation driver.
#pragma once

struct LauncherModel;
struct LauncherTheme;
struct LauncherPlatform;
union SDL_Event;

// Draws the current page and its dialogs for one frame (width in logical units).
void draw_ui(LauncherModel* model, const LauncherTheme& theme, int width, int unused);
// The background behind the pages over the main viewport.
void draw_crt_background(const LauncherTheme& theme);

// The panels the registry lays out, and whether the optional ones apply.
void panel_game_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_controller_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_identity_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_save_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_tpak_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_video_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_audio_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_input_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_system_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_solar_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_hotkeys_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_controller_config_draw(LauncherModel* model, const LauncherTheme& theme);
bool avail_identity(const LauncherModel* model);
bool avail_save(const LauncherModel* model);
bool avail_tpak(const LauncherModel* model);
bool avail_input(const LauncherModel* model);
bool avail_system(const LauncherModel* model);
bool avail_solar(const LauncherModel* model);
// Whether the Controller page's automatic pad-mapping sequence runs.
bool launcher_pad_mapping_running(void);

// The test-automation driver.
void launcher_debug_init(void);
void launcher_debug_shutdown(void);
bool launcher_debug_hidden(void);
bool launcher_debug_next_event(union SDL_Event** out);
bool launcher_debug_mouse_frame(float* x, float* y, bool* button);
bool launcher_debug_step_pending(LauncherPlatform* platform);
void launcher_debug_step(LauncherPlatform* platform, LauncherModel* model);
