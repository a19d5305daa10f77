/* A fake launcher host in C, for the launcher's tests: it fills the game information as this
 * program's start-up does for a two-player PlayStation game (with its disc, memory-card and
 * BIOS checks, a netplay table and a mod provider handed in), or leaves it all zero as a host
 * that offers nothing; and it records what the launcher called back. */
#ifndef FAKE_LAUNCHER_HOST_H
#define FAKE_LAUNCHER_HOST_H

#include "launcher/core/skiff_launcher_c.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the fake host's callbacks saw, and what its disc and BIOS checks answer. */
typedef struct FakeLauncherHostCalls {
    int32_t disc_verify, memcard_inspect, bios_verify, persist_paths, persist_disc_set;
    int32_t netplay_mode_changed, last_netplay_mode; /* -1 until told */
    char last_path[512]; /* the last path a check or persist callback got */
    int32_t disc_verdict; /* what disc_verify answers (1 unless set) */
    int32_t bios_ok; /* what bios_verify answers (1 unless set) */
    int32_t tpak_inspect; /* calls; the last save path (empty for null) in last_path */
    int32_t tpak_null_save; /* the last tpak_inspect got a null save path */
    int32_t quality_apply, last_quality_preset;
    int32_t quality_detect, quality_detect_answer; /* what quality_detect answers (0 unless set) */
} FakeLauncherHostCalls;
extern FakeLauncherHostCalls g_fake_launcher_host_calls;

/* The host's preset: preset n sets antialiasing 2n, internal resolution 720 and supersampling
 * n, and the window scale 5 (a field the presets do not track). */
enum { FAKE_LAUNCHER_HOST_PRESET_SCALE = 5 };

/* Two discs ("Disc 1" and "Disc 2" with their suggested images), as start-up adds them. */
enum { FAKE_LAUNCHER_HOST_DISCS = 2 };

/* The record cleared and filled as this program's host fills it; the netplay table and the
 * provider may be null (no netplay, no mods). Clears g_fake_launcher_host_calls. */
void fake_launcher_host_fill(SkiffLauncherCGameInfo* info, const SkiffLauncherCNetplayCallbacks* netplay,
                             const SkiffLauncherCModProvider* mods);

/* Graphics presets of the flags (bit n-1: preset n) with the recording callbacks. */
void fake_launcher_host_offer_presets(SkiffLauncherCGameInfo* info, int32_t flags);

/* The pak check another console's host would give (not filled in): the cartridge is read
 * when a ROM path is given, its title is that path. */
int32_t fake_launcher_host_tpak_inspect(const char* rom_path, const char* save_path, SkiffLauncherCTpakInfo* out);

/* A host that offers nothing: every byte zero. */
void fake_launcher_host_fill_zero(SkiffLauncherCGameInfo* info);

/* The settings the fake host starts with (its defaults, also default_settings). */
void fake_launcher_host_settings(SkiffLauncherCSettings* settings);

#ifdef __cplusplus
}
#endif

#endif
