// The launcher's frame as the front end calls it: the whole window of one frame (header with
// the page buttons, accent bar, the page's body, footer with Play, the dialogs), the backdrop
// behind it, the glowing call-to-action button, the stand-in card of a panel not built yet,
// and the test-automation driver with its screenshots. UI thread, inside the Dear ImGui frame.
#pragma once

struct LauncherModel;
struct LauncherTheme;
struct LauncherPlatform;
union SDL_Event;

// Draws the window for one frame (width in logical units; the fourth argument is unused).
// Reports Play (1) or Quit Game (2) in the model's action; changes pages only through
// launcher_model_set_view.
void draw_ui(LauncherModel* model, const LauncherTheme& theme, int width, int unused);
// The backdrop over the rectangle (the main viewport): the theme's vertical gradient, the glow
// along the top and, where the palette asks, scan lines.
void draw_crt_background(const LauncherTheme& theme, float x, float y, float w, float h);
// The call-to-action button of the given size: true when clicked while enabled.
bool neon_cta(const char* id, const char* label, float w, float h, bool enabled, bool primary);
// The card a panel that is not built yet shows: its frame and its id.
void launcher_panel_placeholder(const char* id, const LauncherTheme& theme);
// Why Play is disabled: the first reason that applies (a static buffer).
const char* launcher_play_disabled_reason(const LauncherModel* model);
// Cleared whenever the room changes, so the room settings dialog takes the room's settings again.
extern bool g_lobby_settings_synced;
// A game controller button pressed this frame (SDL's gamepad numbering); the front end reports
// each from its events before the frame is drawn.
void launcher_frame_note_pad_button(int button);

// The test-automation driver (DUV_SCRIPT, DUV_TCP_PORT, DUV_TCP_PORT_FILE, DUV_TEST_HIDDEN).
void launcher_debug_init(void);
void launcher_debug_shutdown(void);
bool launcher_debug_active(void);
bool launcher_debug_hidden(void);
// The oldest queued synthetic event (valid until the next call); false when none.
bool launcher_debug_next_event(union SDL_Event** out);
// While hidden: the synthetic mouse of this frame.
bool launcher_debug_mouse_frame(float* x, float* y, bool* button);
// One step without a model (the commit dialog's frames): true when the launcher is to close.
bool launcher_debug_step_pending(LauncherPlatform* platform);
// One step: a "close" answer sets the model's action to 2.
void launcher_debug_step(LauncherPlatform* platform, LauncherModel* model);
// A PNG of the current frame buffer (width x height pixels) at path: 1, or 0.
int launcher_capture_png(const char* path, int width, int height);
