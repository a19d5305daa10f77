// The host's side of the launcher's game information: what makes the console-neutral
// launcher a PlayStation launcher for this game (texts, paths, capability switches, option
// lists, the checks it calls back and the netplay back end's table), the memory-card check,
// and the internal-resolution choices it offers. Everything a filled record points to lives
// for the whole process: the launcher keeps the pointers. Main thread.
#pragma once

#include "launcher/core/skiff_launcher_c.h"

#include <cstdint>
#include <string>

// The internal-resolution choices: eight fixed rows (Native, 720p .. 8K, Match display) and,
// for a setting none of them names, a ninth "<scale>x (<lines> lines)" row.
constexpr int PSX_IR_MAX_ROWS = 9;
extern const char* g_ir_labels[PSX_IR_MAX_ROWS];
extern int32_t g_ir_values[PSX_IR_MAX_ROWS];
extern int32_t g_ir_count;
extern char g_ir_custom_label[48];

extern const char* const kPsxRendererLabels[3];
extern const char* const kPsxHostShortcutLabels[4];

// The player count given to the launcher (g_lnch_netplay_available, startup_disc.h, says
// whether netplay is offered: exactly two players) and the executable path it was started as.
extern int32_t g_lnch_game_players;
extern const char* g_lnch_argv0;
// The game's name the netplay back end publishes to the lobby ("PSX" when the game has none).
extern std::string g_lnch_netplay_game_name;

// Fills a cleared record for this game: title and region_label may be null; lock_pad_mode
// and lock_input_device come from game.toml; language_labels (null when there are none)
// must live for the process; open_netplay_page reopens the launcher on its netplay page.
void ae_fill_psx_launcher_game_info(SkiffLauncherCGameInfo* info, const char* title, const char* region_label,
                                    int players, int offer_vulkan, int lock_pad_mode, int lock_input_device,
                                    int pad_mode_p1, const char* const* language_labels, int language_count,
                                    int open_netplay_page);

// The launcher's memory-card check: 1 with *out filled (a missing file reads as all zero), 0
// for a null or empty path or a null record.
int32_t ae_memcard_inspect(const char* path, SkiffLauncherCMemcard* out);

// Whether the lobby marks the match of launch as relayed through the ICE hub (false without
// a launch record).
bool ae_np_launch_is_ice_hub(const SkiffLauncherCNetplayLaunch* launch);
