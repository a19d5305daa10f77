// What the host shell calls of the launcher library before and around its window: the
// launch-timing marks start-up passes at each phase, and the launcher window a lobby
// rematch shows. Not built yet: runtime/stubs/launcher_stub.cpp stands in, recording no mark
// and answering the window from PSX_TEST_LAUNCHER_RESULTS (a test's script).
#pragma once

#include "runtime/core/util/psx_switches.h"

// A launch-timing mark named after the start-up phase it ends ("host:main_enter", ...).
void launcher_boot_timing_mark(const char* name);

// The launcher's BIOS check answer, filled by the host (cleared first).
struct SkiffLauncherCBiosVerify {
    int ok; // 1: the chosen BIOS can be played
    int crc_warning; // 1: not the SCPH-1001 image
    char message[160];
    int needs_prepare; // 1: a one-time module build comes before play
};

// The launcher's disc check answer, filled by the host (cleared first; texts terminated).
struct SkiffLauncherCDiscVerify {
    char serial[16];
    char region[8];
    int ps1_data_disc;
    int status; // 1 good, 2 usable with a warning, 3 unusable
    int track_count;
    int netplay_layout_ok;
    char toc_fingerprint[65];
    char detail[160];
};

// The settings the launcher window shows and gives back (the live values going in).
struct SkiffLauncherSettings {
    int renderer; // 0 software, 1 OpenGL, 2 Vulkan
    int window_width;
    int volume; // 0..100
    int rewind_enabled;
    char bios_path[1024]; // empty: the shipped BIOS
    char memcard_path[2][1024];
    char state_dir[1024];
    int lobby_match; // out: the start is a match the lobby made
};

// The launcher reuses the SDL instance the game started (1) instead of its own.
void skiff_launcher_set_preserve_sdl(int preserve);
// Shows the launcher until the user starts (0: a disc chosen lands in disc, when any) or
// closes it (1), or the lobby leaves (2) or fails (3).
int skiff_launcher_run_window(const char* title, SkiffLauncherSettings* settings, char* disc, int disc_size);
