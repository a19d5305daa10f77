// The netplay pages of the launcher: the Netplay Mode and Sign In pages, the lobby browser
// with the players online and the server chat, its footer actions, the five netplay dialogs,
// and the operations they share on the model (the back end's error codes as sentences,
// joining the selected room, connecting and listing, the local addresses for hosting, a
// launch the room announced, and the network settings file). They reach the back end only
// through the model's netplay callback table, each slot only when it is filled. UI thread,
// inside draw_ui.
#pragma once

#include <cstddef>

#include "launcher/core/skiff_launcher_c.h"

struct LauncherModel;
struct LauncherTheme;

// Page bodies and the Netplay page's footer.
void page_netplay_mode_draw(LauncherModel* model, const LauncherTheme& theme);
void page_netplay_signin_draw(LauncherModel* model, const LauncherTheme& theme);
void page_netplay_draw(LauncherModel* model, const LauncherTheme& theme);
void page_netplay_footer_draw(LauncherModel* model, const LauncherTheme& theme);
// The "Your display" size choice of pages 3 and 8 (when the host offers two sizes or more).
void np_view_combo(LauncherModel* model);
// "Player Name", "Network Settings", "Host Lobby", "Join Lobby" and "Join Direct", each opened
// on a frame its model flag is set; launcher_dialogs_draw draws them in their place of the
// frame's dialog order.
void launcher_netplay_dialogs_draw(LauncherModel* model, const LauncherTheme& theme);
// After them: "Automatch" and "Match found" (with netplay and its table), "Ignored & Blocked"
// and "Report Message".
void launcher_match_dialogs_draw(LauncherModel* model, const LauncherTheme& theme);

// ---- Shared operations (a null model or table does nothing) ----

// Takes the back end's last error code into its text (the status line, or the name or room
// name error with their dialogs) and clears it; an empty code is neither shown nor cleared.
void np_ingest_last_error(LauncherModel* model, const SkiffLauncherCNetplayCallbacks* table);
// The same for the room page, into its status line under PLAYERS (lobby_status). A text with a
// space in it is already a sentence (why the last match ended) and is shown as it is.
void np_ingest_lobby_error(LauncherModel* model, const SkiffLauncherCNetplayCallbacks* table);
// Takes a launch the room announced: refused (once, the pending launch cleared) without a
// verified image; left pending when the mods cannot be committed; else the launch record is
// copied into the settings and the launcher closes to play.
void np_try_launch(LauncherModel* model);
// Joins the room at lobby_selected (a locked one opens "Join Lobby" for its password).
void np_join_selected(LauncherModel* model);
// Connects when needed and asks for the room list of the current mode.
void np_connect_and_list(LauncherModel* model);
// The Netplay page's listing request (on entry and by Refresh): lobby_selected becomes -1.
void np_listing_request(LauncherModel* model);
// Sends the blocked accounts to the lobby server: on the first connected call after a time
// without a connection, and whenever the list changed while connected.
void np_push_blocks(const SkiffLauncherCNetplayCallbacks* table, bool connected);
// Lists the local addresses for hosting and chooses host_ip among them.
void np_refresh_host_ip(LauncherModel* model);
// The mod provider's last error (or the general text) into mod_status; the length written.
int mod_note_error(LauncherModel* model);

// The network settings file, relative to the working folder.
inline constexpr const char* k_np_network_settings_path = "saves/netplay/network settings";
// Whether this process's Netplay page has read the file already (it does so once).
bool np_network_settings_read(void);
// Publishes the three lines atomically under "saves/netplay/"; on failure the status line
// and standard error say "Could not save the network settings.". 1 when written.
int np_save_network_settings(LauncherModel* model);
// Applies the file's text: lobby_url, preferred_ip (into host_ip and preferred_ip) and
// preferred_port (into host_port), each only when non-empty; lines of up to 319 characters.
void np_apply_network_settings(LauncherModel* model, const char* text, size_t size);

// A mode card of the Netplay Mode page, 150 high: true on the frame it is clicked.
bool np_mode_card(const LauncherTheme& theme, const char* id, const char* title, const char* description, float width,
                  bool highlighted);
// The mode cards' width at an available width.
float np_mode_card_width(float available);
// The room name's suffix by kind (1: linked consoles) and password.
const char* np_lobby_suffix(int kind, bool has_password);

// ---- What the dialogs' buttons do ----

// "Save" in "Player Name" (the room name follows a default-form one).
void np_save_player_name(LauncherModel* model);
// "Cancel" in "Player Name": back to the handle or the player name; with no name ever set,
// back to the Dashboard.
void np_cancel_player_name(LauncherModel* model);
// A decimal 1..65535 with nothing after it.
bool np_port_text_ok(const char* text);
// Whether "Create Lobby" is enabled, what it does, and its error line.
bool np_can_create_lobby(const LauncherModel* model);
void np_create_lobby(LauncherModel* model);
const char* np_host_create_status(void);
// "Join" in "Join Lobby" (the row lobby_selected with join_password) and in "Join Direct".
void np_join_locked(LauncherModel* model);
void np_join_direct(LauncherModel* model);

// ---- Footer actions ----

// The automatch control's facts from the back end: its label ("⚡ Automatch", or "⚡ Queued m:ss"
// in the emoji display form) and its tooltip.
struct NpAutomatch {
    bool slot, on, queued, matched;
    int pool, secs;
    char label[80];
    const char* tooltip;
};
NpAutomatch np_automatch_facts(const SkiffLauncherCNetplayCallbacks* table);
void np_host_action(LauncherModel* model);
// state: the back end's automatch state (1 queued).
void np_automatch_action(LauncherModel* model, int state);
