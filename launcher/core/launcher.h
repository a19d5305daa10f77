// What a host calls of the launcher: the entry point that runs one launcher window (or answers
// a netplay match agreed by another process without a window), the relaunch program after a
// build, the SDL hand-over and the start-up timing marks the host and the launcher share. The
// records it exchanges are the C interface's (skiff_launcher_c.h). Main thread only; the entry
// point is not re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/core/skiff_launcher_c.h"

// Result codes of skiff_launcher_run_window.
enum {
    SKIFF_LAUNCHER_PLAY = 0,     // out_path holds the medium to start; settings the choices
    SKIFF_LAUNCHER_CLOSED = 1,   // closed without playing (or a hand-off failed)
    SKIFF_LAUNCHER_NO_WINDOW = 2, // the window could not open, or the picker self-test ran
    SKIFF_LAUNCHER_RELAUNCH = 3, // a build finished: start skiff_launcher_relaunch_exe's program
};

// One start-up timing line on standard error when PSX_LAUNCHER_BOOT_TIMING (else
// DUV_BOOT_TIMING) is on: "[boot-timing] +<since last> ms  total <since first> ms  <label>".
void launcher_boot_timing_mark(const char* label);

// Nonzero: the window's close leaves SDL running for the host.
void skiff_launcher_set_preserve_sdl(int32_t preserve);
// Runs the launcher (title null: "Launcher"; settings, game and out_path may be null; reserved
// is never read) and answers one of the codes above.
int32_t skiff_launcher_run_window(const char* title, SkiffLauncherCSettings* settings,
                                  const SkiffLauncherCGameInfo* game, const char* reserved,
                                  const char* default_game_path, char* out_path, size_t out_size);
// While a launcher window runs: its choices so far copied into the settings record it was
// given, for a caller that must save them without the window's close (its display is gone).
// 1 when a window runs and a choice differs from what it opened on; 0 otherwise, the record
// untouched. Safe from inside the window's event pump: it touches no SDL state.
int32_t skiff_launcher_take_live_settings(void);
// The program to start after result 3, cut to the buffer: 1, or 0 (nothing written) without a
// buffer or a known path.
int32_t skiff_launcher_relaunch_exe(char* buffer, size_t size);

// The hand-off's answer beside the record: "<record_path>.status" holding {"ok":true} or
// {"ok":false,"why":"<why escaped>"} and a line feed, published whole. Nothing for an empty path.
void handoff_status(const char* record_path, int32_t ok, const char* why);
