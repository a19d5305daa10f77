// Patched copies of the game image, on the launcher model: the ROM patch chosen on the Mods
// page (applied to a verified image into a cache file named after both digests, the game then
// starting from that copy) and the host's add-on audio patch (an IPS file written into a copy
// beside the image, which becomes the chosen image). The user's files are never modified;
// every copy is published atomically. Same rules as launcher_model.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/core/launcher_model.h"

void launcher_model_set_rom_patch(LauncherModel* model, const char* path);
void launcher_model_clear_rom_patch(LauncherModel* model);
void launcher_model_toggle_rom_patch(LauncherModel* model);
// 1 when the game may start from launcher_model_effective_rom_path (the patch is prepared,
// or none is in use); 0 with the reason in rom_patch_status.
int launcher_model_prepare_rom_patch(LauncherModel* model);
void launcher_model_apply_msu1_patch(LauncherModel* model);
void launcher_model_skip_msu1_patch(LauncherModel* model);

// 1 with a new malloc buffer holding the whole file (one byte for an empty file; the caller
// frees it) and its length; 0 when it cannot be read whole.
int lm_read_whole_file(const char* path, uint8_t** out, size_t* out_length);
// The last component's extension with its dot when shorter than 13 characters, else ".rom".
const char* lm_path_extension(const char* path);
// The add-on copy's name: folder, stem, ".msu1", extension (roms/Game.sfc: roms/Game.msu1.sfc).
void lm_msu1_target_path(const char* image_path, char out[600]);
