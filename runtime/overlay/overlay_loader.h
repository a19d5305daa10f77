// The overlay module loader: start-up over the cache tree, the load of one module (its
// manifest, the module ABI, the pair id, the exports every manifest entry needs), the
// callback table handed to it and the candidates it registers; the loaded-pair table that
// keeps one module from being registered twice, the candidate budget, rescans, the load
// freeze and the resync after a RAM restore. Main thread (start-up's overlay worker before
// the guest starts).
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/overlay/overlay_manifest.h"

enum { MAX_LOADED_DLLS = 4096, OVERLAY_MODULE_OWNERS = 4096, OVERLAY_LOADED_PAIRS = 4096 };

// Sets the loader up over the cache tree (root, game identifier, configuration hash): the
// data-shard folder, the callback table, the scan, the BIOS-resident modules, the image
// warm-up and the start-up switches; afterwards the loader is active.
void overlay_loader_init(const char* cache_root, const char* game_id, u32 config_hash);
int overlay_loader_active(void);

// Loads one module (lib: a handle already opened for it, or null) and registers its
// candidates: their number (> 0), 0 when nothing was registered, -1 for a duplicate of a
// loaded pair (its path then counts as loaded). A handle given is released unless
// candidates were registered.
int load_one_dll(const char* path, void* lib);
// Every BIOS-resident module of the index that is complete and not yet loaded.
void load_bios_resident_shards(void);

// The loaded pair matching these (tier, provenance, pair id, entries), or -1; provenance
// -1 never matches. Commit files one (nothing for provenance -1, no entries, a full table or
// an existing match).
int loaded_pair_find(int tier, int provenance, u64 pair_id, const OverlayManifestEntry* entries, int count);
void loaded_pair_commit(int tier, int provenance, u64 pair_id, const OverlayManifestEntry* entries, int count);
// Suppresses cache entry i when the candidate table cannot take need more: 1 suppressed
// (now or before), 0 when it fits.
int cache_entry_suppress_for_shortfall(int i, int need);

// Rescans the tree and preloads; skipped unless active, not frozen and not resimulating.
void overlay_loader_rescan(void);
void overlay_loader_resync_validation_after_restore(void);
int overlay_loader_set_load_freeze(int on);
int overlay_loader_load_frozen(void);
void overlay_loader_clear_lazy_miss(void);
int overlay_loader_registered_count(void);
int overlay_loader_module_count(void);
int overlay_loader_is_loaded_path(const char* path);
u32 overlay_loader_no_manifest_count(void);
// The loader generation: advances with every load, rescan and lazy-miss clear (never 0).
u32 overlay_loader_lazy_gen(void);
int overlay_loader_loaded_path_count(void);
// The cycle flush of a loaded module (null for none or an index past the owner table).
void (*overlay_loader_module_flush(int module_index))(void);
u32 overlay_loader_pair_aliases(void);
// Module load times in microseconds: all loads together, the longest and the latest.
void overlay_loader_get_load_timing(u64* total_us, u64* longest_us, u64* last_us);
// 1 when an indexed module of that region and name key (manifest read, never failed a
// load, every entry indexed) matches RAM in every entry.
int overlay_loader_has_cached_crc(u32 region, u32 name_key);
// Told of every new or replaced copy of a DMA transfer the overlay capture keeps; nothing
// to do with it.
void overlay_loader_check_cache(u32 dst, u32 len, const u8* bytes);
// Forgets loaded paths, pairs, owners and counters and ends the session (tests; modules
// stay mapped).
void overlay_loader_reset_for_tests(void);
// 1 when active and phys (below 8 MiB, word-aligned) is an entry some manifest or candidate names.
int overlay_loader_is_candidate(u32 phys);
