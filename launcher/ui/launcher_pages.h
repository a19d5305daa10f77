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
#include "launcher/ui/launcher_settings.h"

// Page bodies and footers (the netplay pages' are launcher_netplay.h's, the Mods page's
// launcher_mods.h's, the room page's launcher_lobby.h's).
void page_assist_draw(LauncherModel* model, const LauncherTheme& theme);
void page_credits_draw(LauncherModel* model, const LauncherTheme& theme);
