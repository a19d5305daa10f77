// The module cache tree and its index: the version folder of a compiler tier, the address
// segment a module's folder gives it, the index of module files found (s_cache_idx, 4,096
// entries, entries only added) and the BIOS-resident marker. The scan of the whole tree, the
// ABI preflight and the lazy index build on these; start-up's overlay worker and the main
// thread call them, one at a time.
//
// Tree: ROOT/GAME/TIER/ARCH/cgVER_CODEGEN_gcCONFIG_fFLAVOUR/ holds KSEG0 modules, with
// "seg-kuseg" and "seg-kseg1" below it for the other segments.
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

// The architecture folder of modules this build can load.
inline constexpr char OVERLAY_ARCH_ABI[] = "linux-x64";
enum { OVERLAY_CODEGEN_VERSION = 18, OVERLAY_CODEGEN_FLAVOUR = 0 };
enum { CACHE_IDX_CAP = 4096, OVERLAY_CACHE_PATH_BYTES = 768 };
enum { OVERLAY_TIER_TCC = 1, OVERLAY_TIER_GCC = 2 };

struct OverlayCacheEntry {
    u32 region;
    u32 name_key;
    u32 segment;
    u64 file_time;
    s32 manifest_count;
    s32 indexed_count;
    u8 tier;
    u8 manifest_ok;
    u8 load_failed;
    s32 bios_resident;
    s32 suppressed;
    s32 loaded_list_stamp;
    s32 is_loaded;
    char path[OVERLAY_CACHE_PATH_BYTES];
};

// The version folder of tier ("gcc" or "tcc") into out; 0 when it does not fit.
int overlay_cache_version_dir(char* out, size_t cap, const char* root, const char* game_id, const char* tier,
                              u32 config_hash);
// The segment of a module held directly by folder (a path; its last component decides).
u32 overlay_cache_folder_segment(const char* folder);

// Indexes folder's module files with tier's rank (2 gcc, 1 tcc); a full index records the
// index-full message and leaves the rest of the folder to the interpreter.
void scan_one_cache_dir(const char* folder, int tier);
// 1 when the module's ".resident" marker names a BIOS-resident shard.
int cache_path_is_bios_resident(const char* module_path);

// Paths compare ignoring case, with '/' and '\' alike.
int overlay_cache_same_path(const char* a, const char* b);

int overlay_cache_index_count(void);
OverlayCacheEntry* overlay_cache_index_entry(int i);
// Removes entry i (the last entry takes its place).
void overlay_cache_index_remove(int i);
// Forgets every entry (tests and a new loader session).
void overlay_cache_index_clear(void);
