// The scan of the module cache tree: both tiers' version folders and their segment
// sub-folders into the cache index, each folder's ABI preflight with its marker, the lazy
// index rebuilt from the manifests, the message about modules under another version folder
// and the inventory lines (PSX_OVERLAY_CACHE_INVENTORY). The loader's start-up (on the
// overlay worker) and its rescans (main thread) call it, never two at once.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

enum { OVERLAY_MODULE_ABI = 30 };
enum { OVERLAY_CACHE_ROOT_CHARS = 511, OVERLAY_GAME_ID_CHARS = 63 };

// The tree the scans read: the cache root, the game's identifier and the code-generation
// configuration hash (longer texts are cut to 511 and 63 characters).
void overlay_scan_configure(const char* root, const char* game_id, u32 config_hash);
const char* overlay_scan_root(void);
const char* overlay_scan_game_id(void);
u32 overlay_scan_config_hash(void);

// The whole scan; returns 0.
int scan_cache_dir(void);
// One tier's version folder, then its "seg-kuseg" and "seg-kseg1" folders, each indexed
// and then preflighted.
void scan_tier_cache_dirs(const char* tier, int rank);
// Loads each module of folder, keeps those whose "overlay_abi" answers 30 and drops the
// others from the cache index (the files stay); writes the folder's marker only when
// every module passed, and does nothing while the marker is there.
void abi_preflight_sweep(const char* folder);
// Records a message when another version folder of tier holds modules.
void warn_on_cgtag_mismatch(const char* tier);
