// The two memory-card slots (slot 0 is card 1, slot 1 is card 2), each a raw 131,072-byte
// card image (1,024 sectors of 128 bytes) kept whole in memory and written back whole to
// the file it is bound to: for the card protocol, start-up and shutdown, netplay and the
// launcher glue. Main thread only.
//
// Write-back is atomic (a temporary file in the same folder, synced and renamed over the
// card, then the folder synced), so a crash or a full disk leaves the previous card whole.
// A failed write keeps the slot dirty for the next flush, and the first failure of a slot
// prints one line on standard error and shows a toast on the on-screen display (again only
// after a later success).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

#include <cstddef>

constexpr u32 MEMCARD_SIZE = 131072;
constexpr u32 MEMCARD_SECTOR_SIZE = 128;
constexpr u32 MEMCARD_SECTORS = 1024;
constexpr size_t MEMCARD_PATH_MAX = 511; // longer paths are refused, never cut

// Start-up's choice per slot: a path (null or empty for "card%d.mcd" in the folder) and
// whether the slot has a card at all.
struct MemcardSlotPaths {
    struct {
        const char* path;
        s32 enabled;
    } slot[2];
};

// What the launcher shows of a card file (48 bytes).
struct MemcardSummary {
    s32 exists;
    s32 valid;       // 131,072 bytes read and beginning with "MC"
    s32 blocks_used;
    u32 blocks_total; // 15
    u8 used[15];     // per directory frame 1-15: its block is in use (high nibble 0x5)
    u8 pad;
    u64 mtime;       // seconds since the epoch
    u64 bytes_read;
};

// Binds and loads both slots: an existing file of exactly 131,072 bytes is loaded; a missing
// one is created as an empty card; anything else leaves the slot empty and the file untouched.
void memcard_init_slots(const char* folder, const MemcardSlotPaths* paths);
void memcard_init(const char* folder); // both slots, default files
// Creates every level of a folder path; failures (such as existing folders) are ignored.
void memcard_ensure_dir(const char* folder);
// The empty card into a 131,072-byte buffer.
void memcard_format(u8* image);
// A fresh empty card to a file: 0, or -1 for an empty path or a failed write.
int memcard_format_file(const char* path);
// The summary of a card file: 0 (a missing or short file too), -1 for a null record.
int memcard_summary_path(const char* path, MemcardSummary* out);

int memcard_is_present(u32 slot);
// One sector: 0, or -1 for a slot above 1, a sector above 1,023 or an absent card. Writing
// marks the slot dirty.
int memcard_read_sector(u32 slot, u32 sector, u8* out);
int memcard_write_sector(u32 slot, u32 sector, const u8* data);
// Writes a dirty slot's image to its file.
void memcard_flush(u32 slot);
void memcard_flush_all(void);

// The whole image: 0, or -1 for a bad slot, a null buffer or an absent card (export), or a
// slot without a file or a file that cannot be written (import; the image then stays in
// memory, present and dirty).
int memcard_export_raw(u32 slot, u8* out);
int memcard_import_raw(u32 slot, const u8* image);
// Moves every bound slot into folder as "card%d.mcd", writing its image there at once: 0, or
// -1 for an empty folder or one too long for the card paths (nothing changes).
int memcard_rebind_dir(const char* folder);
// Binds one slot to a file without loading it (an empty path unbinds); a dirty image is first
// written to the file it belongs to. 0, or -1 for a slot above 1 or a path too long.
int memcard_rebind_path(u32 slot, const char* path);
int memcard_rebind_paths(const char* path1, const char* path2); // the non-empty ones; 0
// Loads both slots again from their files (a dirty image is first written back); 0.
int memcard_reload_bound(void);

// For diagnostics; any out may be null, the path is cut to path_size.
int memcard_debug_info(u32 slot, char* path, size_t path_size, u8 head[2], s32* present, s32* dirty);
// Copies min(length, 131,072 - offset) bytes; 0 for a bad slot, an absent card, an offset
// above 131,071, no length or a null out.
u32 memcard_debug_read_buffer(u32 slot, u32 offset, u32 length, u8* out);
