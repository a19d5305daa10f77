// The netplay hand-off: a match another process negotiated, named by SKIFF_NETPLAY_LAUNCH,
// ingested by the game's netplay table and settled without a window; the answer goes to the
// record's ".status" file. The entry point's.
#pragma once

#include <cstddef>

#include "launcher/core/skiff_launcher_c.h"

// The largest record the hand-off reads.
constexpr long k_launcher_handoff_max_bytes = 4L * 1024 * 1024;

// Runs the hand-off of the record at path (already taken out of the environment): 0 when the
// match is settled (settings and out_path filled), 1 when it failed.
int launcher_run_handoff(const char* record_path, SkiffLauncherCSettings* settings, const SkiffLauncherCGameInfo* game,
                         const char* default_game_path, char* out_path, size_t out_size);
