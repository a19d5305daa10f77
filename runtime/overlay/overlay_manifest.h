// Module files of the overlay cache and their ".ranges" manifests: the file-name grammar
// ("RRRRRRRR_KKKKKKKK.so" or "RRRRRRRR_KKKKKKKK_XXXXXXXX.so"), the manifest parser with its
// validity rules and the structural test of one function entry. The cache scan and the
// module loader call these; pure functions apart from reading the manifest file.
//
// Manifest lines: "S seg", "F entry crc", "R start length", "P pair-id" (hex without
// prefix), any other line a comment; "# corvane overlay provenance hosted-v1|orphan-v1".
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

enum { OVERLAY_MANIFEST_MAX_RANGES = 16 };

// One "F" record with its "R" ranges, addresses as written (segment bits included).
struct OverlayManifestEntry {
    u32 entry;
    u32 crc;
    u32 present;
    u32 range_start[OVERLAY_MANIFEST_MAX_RANGES];
    u32 range_len[OVERLAY_MANIFEST_MAX_RANGES];
    s32 range_count;
};

// Exactly eight hex digits of either case, most significant first, then the end of text.
int parse_hex8(const char* text, u32* out);
// 1 for a module file name; the first field (region base) and second (name key) go out.
int psx_overlay_cache_name_parse(const char* name, u32* region, u32* name_key);

// The file beside a module: its path with the ".so" suffix replaced by suffix (".ranges",
// ".resident"). 0 when the path does not end in ".so" or the result does not fit.
int overlay_module_sibling(const char* module_path, const char* suffix, char* out, size_t cap);

// 1 when the entry is present, has 1 to 16 ranges, a word-aligned entry inside the 8 MiB
// window, word-aligned non-overlapping KSEG0 ranges inside it, and one range holding the
// entry's word.
int man_structurally_valid(const OverlayManifestEntry* e);

// Parses a manifest. The outputs are set first (count 0, segment 0x80000000, pair id 0,
// has-pair 0, provenance 0); on success count, segment and provenance (0 none, 1 hosted,
// 2 orphan, -1 anything else) hold what was read and the entries come back in a malloc'd
// array the caller frees with std::free. Null for an unreadable or invalid manifest.
// pair_id, has_pair and provenance may be null.
OverlayManifestEntry* parse_manifest(const char* path, int* out_count, u64* pair_id, int* has_pair,
                                     int* provenance, u32* out_segment);
// The same over text already in memory (size bytes; NULs are bytes of the text).
OverlayManifestEntry* parse_manifest_text(const char* text, size_t size, int* out_count, u64* pair_id,
                                          int* has_pair, int* provenance, u32* out_segment);
