// What the host shell calls of the launcher library before and around its window: the
// launch-timing marks start-up passes at each phase, and the launcher window a lobby
// rematch shows. Not built yet: runtime/stubs/launcher_stub.cpp stands in, recording no mark
// and answering the window from PSX_TEST_LAUNCHER_RESULTS, changing the settings as
// PSX_TEST_LAUNCHER_SETTINGS says (a test's script).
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

// The first field of the launch a lobby made when it started a netplay match; the rest of
// the launch comes with the launcher's own records.
struct SkiffLauncherNetplayLaunch {
    int active; // 1: the start is a match the lobby made
};

// The settings the launcher window shows and gives back (the live values going in): the
// fields the host exchanges, under the launcher record's names and in its order. Texts end
// within their arrays.
struct SkiffLauncherSettings {
    int output_method; // 2
    int window_scale;
    int fullscreen;
    int ignore_aspect_ratio;
    int linear_filtering;
    int widescreen;
    int enable_audio;
    int audio_freq;
    int volume; // 0..100
    int player_source[8]; // 0 none, 1 keyboard, 2 gamepad
    int player_deadzone[8]; // percent
    int skip_launcher;
    int pad_mode[8];
    int display_aspect; // 0 4:3, 1 16:9, 2 21:9
    int window_width;
    int renderer_index; // 0 software, 1 OpenGL, 2 Vulkan
    int supersampling;
    int antialiasing;
    int texture_filter;
    int screen_kind;
    int frame_interpolation;
    int interp_fps;
    int spu_hq;
    int skip_fmv;
    int turbo_loads;
    int language; // index into the game's languages
    char bios_path[512]; // empty: the shipped BIOS
    char memcard_path[2][512];
    int memcard_enabled[2]; // above 0 on, below 0 off
    char player_name[64];
    SkiffLauncherNetplayLaunch netplay_launch;
    char player_pad_guid[8][40];
    int geometry_correction;
    int perspective_textures;
    int multitap;
    int multitap_analog;
    int assist_buttons[8]; // the four pad hotkeys first
    int rewind_depth;
    int rewind_interval;
    int fmv_filter; // 1 nearest, 2 bilinear, 3 sharp, 4 bicubic
    int vsync;      // 1 on, 2 off, 3 adaptive
    int rewind_enabled;
    int disc_number; // from 1
    int player_pad_bound[8]; // gamepad instance + 1, 0 none
    int scanlines;
    int scanline_strength; // percent
    int internal_resolution;
    int dynamic_resolution;
    int dynamic_resolution_min;
    int render_thread;
    int present_thread;
    int smooth_motion;
};

// The launcher reuses the SDL instance the game started (1) instead of its own.
void skiff_launcher_set_preserve_sdl(int preserve);
// Shows the launcher until the user starts (0: a disc chosen lands in disc, when any) or
// closes it (1), or the lobby leaves (2) or fails (3).
int skiff_launcher_run_window(const char* title, SkiffLauncherSettings* settings, char* disc, int disc_size);
