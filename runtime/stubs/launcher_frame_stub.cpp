// Stand-in for the launcher's pages and test driver until they land: every page draws
// nothing, every optional panel applies, and the driver is off.
#include "launcher/ui/launcher_frame.h"

// Lets the launcher's frame loop run with empty drawing calls and a test driver that supplies no
// input. The model and theme passed in are neither read nor changed.
void draw_ui(LauncherModel*, const LauncherTheme&, int, int) {}
void draw_crt_background(const LauncherTheme&) {}
void panel_game_draw(LauncherModel*, const LauncherTheme&) {}
void panel_controller_draw(LauncherModel*, const LauncherTheme&) {}
void panel_identity_draw(LauncherModel*, const LauncherTheme&) {}
void panel_save_draw(LauncherModel*, const LauncherTheme&) {}
void panel_tpak_draw(LauncherModel*, const LauncherTheme&) {}
void panel_video_draw(LauncherModel*, const LauncherTheme&) {}
void panel_audio_draw(LauncherModel*, const LauncherTheme&) {}
void panel_input_draw(LauncherModel*, const LauncherTheme&) {}
void panel_system_draw(LauncherModel*, const LauncherTheme&) {}
void panel_solar_draw(LauncherModel*, const LauncherTheme&) {}
void panel_hotkeys_draw(LauncherModel*, const LauncherTheme&) {}
void panel_controller_config_draw(LauncherModel*, const LauncherTheme&) {}
// The availability checks return true whatever the model holds, so the optional panels stay listed
// although their draw calls do nothing.
bool avail_identity(const LauncherModel*) { return true; }
bool avail_save(const LauncherModel*) { return true; }
bool avail_tpak(const LauncherModel*) { return true; }
bool avail_input(const LauncherModel*) { return true; }
bool avail_system(const LauncherModel*) { return true; }
bool avail_solar(const LauncherModel*) { return true; }
bool launcher_pad_mapping_running(void) { return false; }

void launcher_debug_init(void) {}
void launcher_debug_shutdown(void) {}
bool launcher_debug_hidden(void) { return false; }
// False means no event was produced. The pointer is not written, so the caller must not use it
// after this result.
bool launcher_debug_next_event(union SDL_Event**) { return false; }
// The position and button outputs also stay unwritten, so the caller has to keep its own mouse
// values.
bool launcher_debug_mouse_frame(float*, float*, bool*) { return false; }
bool launcher_debug_step_pending(LauncherPlatform*) { return false; }
void launcher_debug_step(LauncherPlatform*, LauncherModel*) {}
