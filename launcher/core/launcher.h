// What the host shell calls of the launcher library before and around its window: the
// launch-timing marks start-up passes at each phase. Not built yet:
// runtime/stubs/launcher_stub.cpp stands in, recording no mark.
#pragma once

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
