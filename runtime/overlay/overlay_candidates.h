// Candidates: one native function of a loaded module with the guest code ranges it was
// compiled from, valid exactly while those ranges in RAM hash to the manifest's CRC-32 and
// every branch's delay slot lies inside them. Filed by physical entry in an alias chain
// (higher tier first, newest first within a tier) and by the 4 KiB pages their ranges
// cover. Candidates are never removed. Main thread (start-up's overlay worker before the
// guest starts).
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/overlay/overlay_manifest.h"

enum { CAND_CAP = 32768, OVERLAY_CAND_INDEX_SLOTS = 65536, OVERLAY_CAND_LINK_CAP = 262144 };
enum { OVERLAY_CAND_VALID = 0, OVERLAY_CAND_STALE = 1, OVERLAY_CAND_BLACKLISTED = 2 };

typedef void (*OverlayNativeFn)(CPUState* cpu);

struct OverlayCandidate {
    u32 entry;
    u32 segment;
    OverlayNativeFn function;
    u32 range_start[OVERLAY_MANIFEST_MAX_RANGES];
    u32 range_len[OVERLAY_MANIFEST_MAX_RANGES];
    s32 range_count;
    u32 expected_crc;
    s32 page_sum;
    s32 state;
    s32 module_index;
    u8 tier;
    s32 next_alias;
    u32 diff_passes;
    u32 device_touch;
};

// Files one candidate (1) or refuses it (0: the table is full, counted as overflow, or the
// entry fails the structural test). It is validated against RAM at once.
int cand_register(u32 phys_entry, OverlayNativeFn fn, const OverlayManifestEntry* e, int module_index, int tier);
// 1 when ranges of whole words inside RAM and the 8 MiB window hold no likely, coprocessor
// or unknown REGIMM branch, and every jump or branch has its delay slot inside them and
// that slot is no branch.
int ranges_delay_slots_hashed(const u32* starts, const u32* lengths, int count);
// CRC-32 of the ranges read from RAM in their order; 0 when a range lies outside RAM or the
// window (or is empty), else 1 with the value in *crc.
int overlay_ranges_crc(const u32* starts, const u32* lengths, int count, u32* crc);
// 1 when a manifest entry is structurally valid and its ranges in RAM hash to its CRC-32
// and keep the delay-slot rule (what a candidate of it would need to be valid).
int overlay_entry_matches_ram(const OverlayManifestEntry* e);
// Counters of the candidate tests the dispatcher and the range lookup make.
struct OverlayCandStats {
    u64 gen_fastpath;  // valid with unchanged page generations
    u64 rehashes;      // CRC recomputations
    u64 rehash_miss;   // recomputations that failed
    u64 invalidations; // valid candidates made stale
    u64 stale_blocked; // refusals after a failed recomputation
    u64 revalidations; // stale candidates made valid again
    u32 last_crc;      // of the latest recomputation (0: a range outside RAM)
};
OverlayCandStats* overlay_cand_stats(void);
// The use test of candidate i (not blacklisted): unchanged page generations answer from its
// state; otherwise its CRC and delay-slot rule decide and move its state. 1 usable.
int overlay_cand_usable(int i);
// Blacklists candidate i (state 2, leaving the valid count); 0 when it was already.
int overlay_cand_blacklist(int i);
OverlayCandidate* overlay_cand_mut(int i);
// Advances with every registration (never 0); the range cache keys on it.
u32 overlay_cand_range_generation(void);
// The candidate page links of a 4 KiB page of the window: the head (-1: none) and each
// link's candidate and next link.
int overlay_cand_page_first_link(u32 page);
void overlay_cand_page_link(int link, int* cand, int* next);
// The page-generation sum of a set of ranges inside RAM (what a candidate records).
s32 overlay_ranges_page_sum(const u32* starts, const u32* lengths, int count);

// Tests candidate i against RAM again when its pages changed since its last test (or its
// recorded sum was disturbed) and returns its state.
int overlay_cand_revalidate(int i);

int overlay_cand_count(void);
int overlay_cand_valid_count(void);
u64 overlay_cand_overflow(void);
void overlay_cand_add_overflow(u64 n);
// Free slots; a test may lower the capacity to meet a full table without 32,768 entries.
int overlay_cand_free(void);
void overlay_cand_set_capacity_for_tests(int cap);
const OverlayCandidate* overlay_cand(int i);
// The head of the alias chain of a physical entry (-1: none).
int overlay_cand_first_at(u32 phys);
int overlay_cand_range_overflow(void);
// Sets the exact-entry bit of every candidate (after a scan rebuilt the bitmap).
void overlay_cand_mark_exact_entries(void);
// Flips bit 31 of every recorded page sum, so each candidate is hashed again on its next use.
void overlay_cand_resync_after_restore(void);
// Forgets every candidate (tests).
void overlay_cand_reset(void);
