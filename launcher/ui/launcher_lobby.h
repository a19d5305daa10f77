// The room page's shared pieces: one frame's copy of the room (seats, spectators, who is not
// ready or still needs files), the files the room's mods still want from this player, the
// footer's start rules (input delay and prediction from the worst round trip, why PLAY is
// disabled, the start itself) and the game-image picker the page and footer open. Everything
// reaches the back end through the model's netplay table, each slot only when it is filled.
// UI thread, inside draw_ui.
#pragma once

#include <string>
#include <vector>

#include "launcher/core/skiff_launcher_c.h"

struct LauncherModel;
struct LauncherTheme;

// The room page's body (view 7) and its footer; nothing without netplay or its table.
void draw_lobby(LauncherModel* model, const LauncherTheme& theme);
void draw_lobby_footer(LauncherModel* model, const LauncherTheme& theme);

struct LobbySnapshot {
    SkiffLauncherCNetplayMember players[8]; // by seat number
    bool player_present[8];                 // the copied record has a display name
    SkiffLauncherCNetplayMember spectators[4]; // by seat number less spectator_base
    bool spectator_present[4];
    int seat_count;         // 2..8
    int spectator_capacity; // 0..4
    int spectator_base;     // seat number of the first spectator seat
    int seated_count;       // occupied seats among the first seat_count
    int not_ready_count;
    char not_ready_names[160];
    int needs_files_count;
    char needs_files_text[256];
    int local_missing_count;
    char local_missing_names[160];
    bool needs_game_image;
    bool is_host;
    bool link_lobby;
};

// Fills the snapshot (zeroed first) from the table; a room size the back end reports is kept
// in the model's room_seats.
void np_lobby_snapshot(LauncherModel* model, const SkiffLauncherCNetplayCallbacks* table, LobbySnapshot* out);

// A game file the room's mods need that this player has not chosen yet.
struct LobbyMissingFile {
    std::string mod_id, feature_id, mod_name;
    SkiffLauncherCModResource request;
};
std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel* model,
                                                        const SkiffLauncherCNetplayCallbacks* table);
// A missing file's key: package id, '/', feature id, '/', the request's id.
std::string lobby_missing_file_key(const LobbyMissingFile& file);
// "Lobby Mods" while the model's second lobby dialog flag is set (with a mod provider), then,
// when it is closed and this player has a game image, "Mod files needed".
void lobby_mod_dialogs_draw(LauncherModel* model, const LobbySnapshot& snapshot, const LauncherTheme& theme);
// The labels of the files named by a ';'-separated list of "package/feature" keys, each once,
// joined by ", " (a feature without required files stands for itself).
std::string lobby_files_labels(const LauncherModel* model, const char* keys);

// The start's input delay for the worst round trip in ms, and the prediction for a delay.
int lobby_start_delay(bool rollback, unsigned worst_rtt_ms);
int lobby_start_prediction(int delay);
// Why the host's PLAY is disabled (the first reason that applies), or null when it is enabled.
const char* lobby_play_blocked(const LobbySnapshot& snapshot);
// The host's PLAY: settles delay and prediction, readiness, asks the server to start and takes
// a launch already pending.
void lobby_start_match(LauncherModel* model);
// One seat table: its rows' records and occupied flags, seat numbers from base on.
struct LobbySeatTable {
    const SkiffLauncherCNetplayMember* members;
    const bool* present;
    int count, base;
    bool spectator;
    const char* prefix; // "P" or "S"
};
// Draws tables[index] (rows [0, count)) as the ImGui table id with an optional title.
void lobby_seat_table_draw(LauncherModel* model, const LauncherTheme& theme, const LobbySeatTable* tables,
                           int table_count, int index, const char* id, const char* title, bool is_host);
// A row's seat number from dropped on seat to of tables[target]: the move, swap request or
// refusal text (into lobby_status) the local player's role allows.
void lobby_seat_drop(LauncherModel* model, const LobbySeatTable* tables, int table_count, int target, int from, int to);
// An occupied row's status word: "Host", "Watching" (spectator table), "Needs mods", "Needs
// files", "Connected" or "Not ready".
const char* lobby_seat_status(bool spectator_table, const SkiffLauncherCNetplayMember& row);
// Why a row's kick box is inert (null: it kicks).
const char* lobby_kick_refusal(bool is_host, bool present, bool row_is_host, bool can_kick, bool spectator);
// The page's seat tables from the snapshot (players, linked consoles, spectators).
void lobby_seat_tables_draw(LauncherModel* model, const LobbySnapshot& snapshot, const LauncherTheme& theme);
// The BIOS the seated players agree on: 0 no line (nobody seated, or no host row), 1 the host
// chose the built-in one, 2 everybody has the retail one, 3 mixed (the built-in one is used).
int lobby_bios_agreement(const LobbySnapshot& snapshot);

// P2's memory card. The slot-1 card this player can offer (switched on, and without an image,
// not inspected yet or inspected as formatted): 1, else 0.
int lobby_local_card(const LauncherModel* model);
// What P2's pictogram shows for the row: the card is in the match, a click does something,
// it is drawn lit, and its tooltip.
struct LobbyCardFacts {
    bool in, clickable, lit;
    char tip[320];
};
LobbyCardFacts lobby_memcard_facts(const SkiffLauncherCNetplayMember& row, bool guests_allowed, bool is_host);
// The pictogram on the same line as P2's name (the host toggles guests' cards, P2 its offer).
void lobby_memcard_toggle(LauncherModel* model, const SkiffLauncherCNetplayMember& row, bool is_host,
                          const LauncherTheme& theme);
// "P2 (...) brings their memory card ..." while P2's card is in.
void lobby_memcard_line(LauncherModel* model, const LobbySnapshot& snapshot, const LauncherTheme& theme);

// The "Lobby Settings" modal while the model's first lobby dialog flag is set (the host edits,
// guests read the room's values every frame).
void lobby_settings_dialog_draw(LauncherModel* model, const LauncherTheme& theme, bool is_host);
// "Game ROM needed" dismissed with Later; Leave Lobby forgets it.
bool lobby_rom_dismissed(void);
void lobby_dismiss_rom(void);
void lobby_forget_rom_dismissal(void);
// The game-image picker for the room ("Select <noun>").
void lobby_pick_game_rom(LauncherModel* model);
