// The lazy index: every function entry the cache's manifests name, so that code at an
// address no loaded module serves can find the module that would (lazy loading), and the
// exact-entry bitmap the dispatcher tests before it offers a jump target. Rebuilt from
// scratch by every cache scan; main thread and start-up's overlay worker, one at a time.
//
// Chains: entries by address (65,536 hash chains on the physical entry), by module (one per
// cache entry) and by 4 KiB page of the 8 MiB physical window their ranges cover.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_manifest.h"

enum {
    OVERLAY_LAZY_CAP = 65536,
    OVERLAY_LAZY_CHAINS = 65536,
    OVERLAY_LAZY_PAGES = 2048,
    OVERLAY_LAZY_LINK_CAP = 524288,
};
enum { OVERLAY_LAZY_UNTESTED = 255, OVERLAY_LAZY_MATCHES = 0, OVERLAY_LAZY_DIFFERS = 1 };

struct OverlayLazyEntry {
    s32 cache_index;
    OverlayManifestEntry man;
    s32 pagegen_sum;
    u8 state;
    s32 next_same_addr;
    s32 next_same_module;
};

// Empties the index and clears the exact-entry bitmap.
void overlay_lazy_reset(void);
// Indexes one manifest entry of cache entry cache_index: its entry bit, its chains and the
// watched marks of its ranges inside RAM. 1 when it was appended, 0 when the entry table is
// full; once the entry table or the page links run full the overflow flag is set and the
// scan indexes nothing more.
int overlay_lazy_add(int cache_index, const OverlayManifestEntry* e);

int overlay_lazy_count(void);
int overlay_lazy_overflow(void);
int overlay_lazy_link_count(void);
OverlayLazyEntry* overlay_lazy_entry(int i);
// The chain heads (-1: empty): of a physical entry address, of a cache entry, of a page.
int overlay_lazy_first_at(u32 phys);
int overlay_lazy_first_of_module(int cache_index);
int overlay_lazy_page_first_link(u32 page);
// One page link: its lazy entry and the next link of the same page (-1: the last).
void overlay_lazy_link(int link, int* entry, int* next);

// The exact-entry bit of a word-aligned physical address below 8 MiB (other addresses have
// none).
void overlay_exact_entry_set(u32 phys);
int overlay_exact_entry_test(u32 phys);
