// Mod memory arenas: a 1 MiB mod arena (physical 0x1F000000) and an 8 MiB GPU-DMA arena
// (physical 0x00800000), bump-allocated for mods and plugins and mapped by the bus only
// as far as they are used. Also the arenas' snapshot section, GPU packet keys and the
// render-pass page undo log.
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

constexpr u32 PSX_MOD_ARENA_SIZE = 0x100000;
constexpr u32 PSX_GPU_DMA_ARENA_SIZE = 0x800000;

extern u8 mod_memory[];
extern u32 mod_memory_used;
extern u8 mod_gpu_dma_memory[];
extern u32 mod_gpu_dma_memory_used;
extern u64 g_render_pass_mod_pages;

u32 psx_mod_memory_alloc(u32 length, u32 alignment);
u32 psx_mod_gpu_dma_memory_alloc(u32 length, u32 alignment);
u32 psx_mod_gpu_dma_resolve_address(u32 addr);
u32 psx_gpu_packet_key(u32 addr);
int psx_mod_gpu_dma_memory_contains(u32 addr, u32 length);

u32 psx_mod_memory_snapshot_bytes(void);
u32 psx_mod_memory_layout_cookie(void);
void psx_mod_memory_snapshot_write(u8* dst);
int psx_mod_memory_snapshot_validate(const u8* data, u32 size);
int psx_mod_memory_snapshot_read(const u8* data, u32 size);
int psx_mod_memory_reset_session(void);

// A host store of n words from addr into the used part of one arena, as n word stores would
// leave it (a render pass logs the touched pages once). 0, with nothing stored, when the range
// is not inside one arena's used part, is misaligned, or a store observer (lockstep, write
// recording, a pending overlay flush, last-store tracking) must see each word, or the render
// pass's log cannot grow: the caller then stores word by word.
int psx_mod_arena_store_words(u32 addr, const u32* words, u32 n);

// Logs the arena pages that [offset, offset + length) of one arena touches (0 mod arena,
// 1 GPU-DMA arena) before a render-pass store; 0 when the log could not grow.
int render_pass_mod_arena_log_range(int arena, u32 offset, u32 length);
void render_pass_mod_arenas_rollback(void);
u64 render_pass_mod_arenas_hash(void);
