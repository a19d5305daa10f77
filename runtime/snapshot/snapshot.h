// Machine snapshots: the one container that holds the whole emulated machine (CPU context,
// RAM and scratchpad, every device, the clocks, the memory-tracking bitmaps, the game-layer
// memory region and the plugins' state). Save slots, rewind, rollback, the self-check and
// the capture at game start all write and read it, in two flavours: compressed (sections of
// 256 bytes or more through zlib level 1; files and transfers) and raw (never compressed,
// VRAM taken from a changed-row mirror; in-memory rings). Each device owns its payload; this
// module owns the header, the section table, the writer and the two-pass reader.
//
// Words: a section is a 16-byte header {u32 id, u32 compressed flag, u64 payload length}
// followed by its payload; a compressed payload is a u32 raw length and one zlib stream. The
// reader parses and checks every section (pass 1) before it applies any (pass 2). Main
// thread only, at a guest point the caller chose.
#pragma once

#include <cstddef>
#include <cstdio>

#include "runtime/core/cpu/cpu_state.h"

// The section ids, in no particular order; the writer's order is in boot_state_write.cpp.
enum BootStateSectionId : u32 {
    BOOT_STATE_CPU = 1,          // first 524 bytes of CPUState, LZCR recomputed
    BOOT_STATE_RAM = 2,          // main RAM, 2 or 8 MiB
    BOOT_STATE_SCRATCHPAD = 3,   // 1,024 bytes
    BOOT_STATE_IRQ = 4,          // I_STAT, I_MASK, cycles since vblank (12; 8 without the last)
    BOOT_STATE_TIMERS = 5,       // the root counters' five arrays of three, 48 bytes
    BOOT_STATE_CLOCK = 6,        // psx_cycle_count
    BOOT_STATE_GPU = 7,          // GPU registers
    BOOT_STATE_VRAM = 8,         // 1024 x 512 16-bit pixels
    BOOT_STATE_SPU = 9,          // SPU state
    BOOT_STATE_SPU_RAM = 10,     // SPU RAM
    BOOT_STATE_CDROM = 11,       // CD-ROM drive
    BOOT_STATE_DMA = 12,         // DMA controller
    BOOT_STATE_SIO = 13,         // SIO0 with pads and cards
    BOOT_STATE_DIRTY_RAM = 14,   // changed-RAM page bitmap, one bit per 4 KiB page
    BOOT_STATE_MDEC = 15,        // MDEC
    BOOT_STATE_ICACHE = 16,      // instruction-cache tags, 1,024 words
    BOOT_STATE_MOD_MEMORY = 17,  // game-layer memory region (only when there is one)
    BOOT_STATE_GAME_STARTED = 18, // u32 0 or 1
    BOOT_STATE_CYCLE_SCALE = 19, // guest cycle-scale state (only while the scale is not 1)
    BOOT_STATE_CPU_TIMING = 20,  // the CPU timing record, 48 bytes
    BOOT_STATE_SPU_CD = 21,      // the SPU's CD audio queue
    BOOT_STATE_PLUGINS = 22,     // plugin state blob "MSNP" (only when not empty; version 10)
};

enum : u32 {
    BOOT_STATE_MAGIC = 0x50535842u, // "BXSP"
    BOOT_STATE_HEADER_BYTES = 36,
    BOOT_STATE_SECTION_HEADER_BYTES = 16,
    BOOT_STATE_ABI_TAG = 30,
    BOOT_STATE_CODEGEN_VERSION = 18,
    BOOT_STATE_MAX_BYTES = 64u << 20, // a snapshot, a section and all inflated sections of one load
    BOOT_STATE_COMPRESS_MIN = 256,    // shorter payloads are never compressed
};

// Nine little-endian words at offset 0.
struct BootStateHeader {
    u32 magic;
    u32 version;         // 9, or 10 with a plugin-state section
    u32 bios_word;       // the caller's BIOS identity (the loaded BIOS image's checksum)
    u32 entry_word;      // the caller's game identity (the game's entry address)
    u32 codegen_hash;    // identity of the linked translation, the BIOS-module loader's constant
    u32 abi_tag;         // 30
    u32 codegen_version; // 18
    u32 section_count;   // 18, plus one per optional section present (17, 19, 20, 22)
    u32 layout_word;     // game-layer and plugin layout cookies, build and RAM-mode constants
};
static_assert(sizeof(BootStateHeader) == BOOT_STATE_HEADER_BYTES);

// The writer's destination: a file (fwrite) or, with file null, a growable heap buffer that
// belongs to the caller once the write succeeded (free it with free). raw 1: never compress,
// and take VRAM from the changed-row mirror.
struct BootStateSink {
    std::FILE* file;
    u8* data;
    u64 size;
    u64 capacity;
    u32 raw;
};

// Writing; each returns 1 on success, 0 on failure. cpu is required.
// Writes one snapshot into sink. A failed write to a memory sink frees its buffer.
int boot_state_save_to(BootStateSink* sink, CPUState* cpu, u32 bios_word, u32 entry_word);
// A compressed snapshot published at path as a whole: a failed save leaves the file that was
// there exactly as it was. Fails at once, touching nothing, while a plugin is not ready.
int boot_state_save(CPUState* cpu, u32 bios_word, u32 entry_word, const char* path);
// A compressed (first capacity 2 MiB) or raw (12 MiB) snapshot in a new heap buffer the
// caller frees; on failure *out_data is null and *out_size 0.
int boot_state_save_buffer(CPUState* cpu, u32 bios_word, u32 entry_word, u8** out_data, size_t* out_size);
int boot_state_save_buffer_raw(CPUState* cpu, u32 bios_word, u32 entry_word, u8** out_data, size_t* out_size);
// The writer's steps. write_section compresses a payload of 256 bytes or more unless the
// sink is raw (falling back to storing it plain); write_section_raw stores it as given.
int write_section(BootStateSink* sink, u32 id, const void* data, u64 length);
int write_section_raw(BootStateSink* sink, u32 id, u32 compressed_flag, const void* data, u64 length);
int write_timer_section(BootStateSink* sink);
int write_vram_section_full(BootStateSink* sink);
void sync_vram_mirror_for_save(void);

// Checking and reading.
// The header check: 1 when acceptable; else 0 with the comma-separated reasons in why
// (required; a reason that does not fit is dropped).
int boot_state_check_buffer(const u8* data, size_t length, u32 bios_word, u32 entry_word, char* why,
                            size_t why_cap);
// The reader's checking pass alone, for a snapshot about to be stored: the header check, then
// every section parsed, inflated and checked as a load would, and nothing after the last
// section. 1 when it would load; else 0 with the reasons in why (required).
int boot_state_check_snapshot(const u8* data, size_t length, u32 bios_word, u32 entry_word, char* why,
                              size_t why_cap);
// The reader. Nothing is applied unless every section passed its checks; a failure while
// applying leaves the machine partly restored (callers that must not be left so take a raw
// snapshot first). pc_ok, when given, judges the restored pc (a refusal leaves the machine
// restored); notify lets the plugins hear of the load.
int boot_state_load_buffer_impl(const u8* data, size_t length, u32 bios_word, u32 entry_word, CPUState* cpu,
                                int (*pc_ok)(u32 pc), int notify);
int boot_state_load_buffer(const u8* data, size_t length, u32 bios_word, u32 entry_word, CPUState* cpu);
int boot_state_load_buffer_checked(const u8* data, size_t length, u32 bios_word, u32 entry_word, CPUState* cpu,
                                   int (*pc_ok)(u32 pc));
int boot_state_load_buffer_quiet(const u8* data, size_t length, u32 bios_word, u32 entry_word, CPUState* cpu);
// A whole snapshot file through the reader, with notify.
int boot_state_load_checked(const char* path, u32 bios_word, u32 entry_word, CPUState* cpu, int (*pc_ok)(u32 pc));
int boot_state_load(const char* path, u32 bios_word, u32 entry_word, CPUState* cpu);
double boot_state_mono_ms(void); // monotonic milliseconds

// The VRAM mirror of raw snapshots: rows copied by the last sync (512: a full copy), whether
// it copied only changed rows, and its reset (invalid; the next raw save copies all).
u32 boot_state_last_vram_dirty_rows(void);
int boot_state_last_vram_incremental(void);
void boot_state_vram_mirror_reset(void);

// The one-shot capture at game start: armed with a path (cut to 511 characters) and the two
// identity words; the first trigger writes the snapshot file and disarms it. Nothing in the
// system arms it.
void boot_state_set_capture(const char* path, u32 bios_word, u32 entry_word);
void boot_state_trigger_capture(CPUState* cpu);

// Set to 1 whenever a CPU timing record is restored; the cycle resync after a restore reads
// and clears it.
extern int g_boot_state_cpu_timing_restored;

// The plugin layer as the container calls it: the mod runtime's psx_mod_snapshot_ functions
// unless a test puts its own table in (null puts the mod runtime's back).
struct BootStatePlugins {
    int (*ready)(void);
    int (*capture)(u8** out_blob, u32* out_size);
    u32 (*layout_cookie)(void);
    int (*layout_cookie_matches)(u32 cookie);
    int (*validate)(const u8* data, u32 size);
    int (*read)(const u8* data, u32 size);
    void (*notify_loaded)(const u8* snapshot, size_t size);
};
void boot_state_set_plugins(const BootStatePlugins* plugins);
