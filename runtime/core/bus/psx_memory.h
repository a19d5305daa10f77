// The guest memory bus: RAM, scratchpad and BIOS ROM storage, address decoding into
// regions, the six CPUState access entry points with their lockstep and capture hooks,
// host stores, render-pass store routing, read wait states and the BIOS load at boot.
// Device registers go on to the I/O dispatch (psx_mmio.h); the mod arenas live in
// psx_mod_arena.h.
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

constexpr u32 PSX_RAM_MAX = 0x800000; // storage is always 8 MiB; 2 MiB mode mirrors it
constexpr u32 PSX_SCRATCHPAD_SIZE = 0x400;
constexpr u32 PSX_BIOS_SIZE = 0x80000;
constexpr u32 PSX_STORAGE_TAIL = 4; // zero bytes after each store keep unaligned edge accesses inside

extern u8 g_psx_ram[];
extern u8 g_psx_scratchpad[];
extern u8 g_psx_bios_rom[];
extern u32 mem_ctrl[16];
extern u32 ram_size_reg;
extern u32 cache_ctrl;
extern u32 g_psx_ram_size;
extern u32 g_psx_ram_mask;
extern u64 g_guest_store_count;
extern int g_psx_track_last_store;
extern u32 g_guest_last_store_addr;
extern u32 g_guest_last_store_val;
extern u64 g_kseg2_ignored_reads;
extern u64 g_kseg2_ignored_writes;
extern int g_host_store_depth;
extern u64 g_render_pass_dropped_writes[6];

u32 psx_read_word(u32 addr);
u32 psx_read_half(u32 addr);
u32 psx_read_byte(u32 addr);
void psx_write_word(u32 addr, u32 value);
void psx_write_half(u32 addr, u32 value);
void psx_write_byte(u32 addr, u32 value);

u32 psx_read_word_raw(u32 addr);
u32 psx_read_half_raw(u32 addr);
void psx_write_word_raw(u32 addr, u32 value);
void psx_write_half_raw(u32 addr, u32 value);
void psx_write_byte_raw(u32 addr, u32 value);

// DMA stores of n words from RAM offset off upward (the controller's forward steps): whether
// the bus would take every one of them, as psx_write_word takes a device store, without an
// observer but the PGXP shadow (no wrapper, trace, kernel, filtered or watched word, text
// guard or watched or executed-code page), and then the stores themselves, in one go.
int psx_dma_ram_words_unobserved(u32 off, u32 n);
void psx_dma_ram_store_words(u32 off, const u32* words, u32 n);

void psx_host_write_word(u32 addr, u32 value);
void psx_host_write_half(u32 addr, u32 value);
void psx_host_write_byte(u32 addr, u32 value);
// psx_host_write_byte of bytes[i] at addr + i for each i < n, with the same effects; in one copy
// when no observer but the store count can see the stores (a program loaded at boot).
void psx_host_write_bytes(u32 addr, const u8* bytes, u32 n);

// Store routing while a render pass replays guest code: -1 stored or handed on, else the
// drop reason (0 SPU, 1 CD-ROM, 2 root counter, 3 other DMA, 4 GPU port, 5 other).
int render_pass_store(u32 addr, u32 value, u32 size);

// Wait states of a read of this physical address and size.
u32 psx_mmio_read_wait(u32 phys, u32 size);

void memory_set_sr_ptr(u32* sr);
u32 memory_get_sr(void);

// Boot: applies the RAM size request, clears memory and tracking, loads the BIOS file.
// A missing or short BIOS file ends the process with status 1.
void memory_init(const char* bios_path);
u8* memory_get_ram_ptr(void);
u8* memory_get_scratchpad_ptr(void);
u32 memory_get_ram_bytes(void);
u32 memory_get_bios_checksum(void);
void memory_clear_low_boot_scratch(void);
int psx_mod_set_main_ram_8mb(int enable);
void psx_ram_reset_size_request(void);
void psx_ram_apply_size_request(void);
int psx_ram_8mb_active(void);

// Watch of word stores to physical 0x79D44 (read by the debug server).
struct PsxD44Note {
    u64 seq;
    u32 new_value;
    u32 old_value;
    u32 pc;
    u32 dma_depth;
    u32 dma_channel;
    u32 dma_madr;
    u32 dma_bcr;
    u32 frame;
};
const PsxD44Note* memory_get_d44_notes(u64* out_total); // 32-entry ring

// Tools: side-effect-free peek, plain reads, and the guest text output capture.
int psx_peek_word(u32 addr, u32* out);
u32 psx_guest_read_word(u32 addr);
u32 psx_guest_read_half(u32 addr);
u32 psx_guest_read_byte(u32 addr);
void psx_guest_tty_putchar(int c);
// The byte kept in the TTY ring only, for a caller that prints the guest's text itself.
void psx_guest_tty_note(int c);
size_t psx_guest_tty_snapshot(char* buf, size_t len, u64* out_total);
void psx_guest_tty_reset(void);
