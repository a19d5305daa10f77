// Stand-in for the launcher's panels, page bodies and dialogs still to come: every panel shows
// the frame's empty card with its id, the video card keeps its height, and the assist and
// credits pages draw nothing.
#include "launcher/ui/launcher_pages.h"

void panel_identity_draw(LauncherModel*, const LauncherTheme& t) { launcher_panel_placeholder("identity", t); }
void panel_video_draw(LauncherModel*, const LauncherTheme& t) { launcher_panel_placeholder("video", t); }
void panel_input_draw(LauncherModel*, const LauncherTheme& t) { launcher_panel_placeholder("input", t); }
void panel_system_draw(LauncherModel*, const LauncherTheme& t) { launcher_panel_placeholder("system", t); }
void panel_hotkeys_draw(LauncherModel*, const LauncherTheme& t) { launcher_panel_placeholder("hotkeys", t); }
bool video_card_grows(const LauncherModel*) { return false; }

void page_assist_draw(LauncherModel*, const LauncherTheme&) {}
void page_credits_draw(LauncherModel*, const LauncherTheme&) {}
