// What the frame draws of the pages that come with their own owners: the panels the page
// layouts place (and whether the optional ones apply), the bodies of the netplay, mods,
// assist and credits pages with the netplay and room footers, the room page, the set-up
// wizard and the dialogs opened from the model's flags. UI thread, inside draw_ui.
#pragma once

#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_controls.h"
#include "launcher/ui/launcher_dialogs.h"
#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_lobby.h"
#include "launcher/ui/launcher_mods.h"
#include "launcher/ui/launcher_netplay.h"

// The panels of the registry still to come (the built ones are launcher_cards.h and
// launcher_controls.h).
void panel_identity_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_video_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_input_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_system_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_hotkeys_draw(LauncherModel* model, const LauncherTheme& theme);
// Whether the video card needs more than the fixed card height.
bool video_card_grows(const LauncherModel* model);

// Page bodies and footers (the netplay pages' are launcher_netplay.h's, the Mods page's
// launcher_mods.h's, the room page's launcher_lobby.h's).
void page_assist_draw(LauncherModel* model, const LauncherTheme& theme);
void page_credits_draw(LauncherModel* model, const LauncherTheme& theme);
