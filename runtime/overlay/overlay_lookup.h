// Candidate lookup by range and lazy loading: the registered candidate whose code ranges hold
// a guest address (a jump into a compiled function's middle), with a cache keyed on the
// registration generation, and the load of the indexed module that best serves the overlay
// region around an address. Every test validates against RAM (CRC-32 of the ranges, then the
// delay-slot rule) with the page generations as the fast path. Main thread only.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

enum { OVERLAY_RANGE_CACHE_SLOTS = 16384, OVERLAY_CHECKED_REGIONS = 256 };

// The best valid candidate of that segment (0, 0x80000000 or 0xA0000000) whose ranges hold
// the physical address: higher tier, then the later registration; -1 when none.
int overlay_find_by_range(u32 segment, u32 phys);
// 1 when candidate i covers the address from a code range starting at its entry and matches RAM.
int range_candidate_matches(int i, u32 segment, u32 phys);
// 1 when lazy entry li is structurally valid and matches RAM (its state follows).
int lazy_man_matches(int li);
// Loads the best indexed module for the region around the address: 1 when one loaded and
// registered candidates.
int try_load_region(u32 segment, u32 phys);
// The region base lazy loading works out for a physical address (the lowest page of the run
// of modified pages below it, bounded by the overlay floor).
u32 overlay_region_base(u32 phys);

// The region bases tried since the last rescan or clear.
int overlay_lookup_regions(u32* out, int cap);
void overlay_lookup_forget_regions(void);
// Set once a lazy load chose a module.
int overlay_lookup_last_file_found(void);
// The range cache and the tried regions back to their start (tests).
void overlay_lookup_reset(void);
