// What the machine core calls in other subsystems (and in core modules that later work
// adds), grouped by owner. Until an owner lands, runtime/stubs/<owner>_stub.cpp stands
// in with open-bus values and no effect; the owner replaces that file and keeps these
// declarations (or moves them into its own header).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Device service scheduler.

// Interrupt controller, vblank and SPU sample events.
extern u32 i_stat;
extern u32 i_mask;

// Root counters.

// DMA controller and its current-transfer context.
#include "runtime/core/dma/psx_dma.h"

// Code-integrity tracking of guest RAM. The bus calls the three store hooks only when
// their state says the store can matter (kernel pages, the registered text range, pages
// that are exec-cached or watched), so the owner must keep this state current.
extern const u8* text_ref_image;
extern u32 text_ref_lo;
extern u32 text_ref_hi;

// BIOS backend registry: the active image's description.
struct PsxBiosImage {
    u32 kbless_ram_lo;
    u32 kbless_ram_hi;
    u32 kbless_rom_off;
    u32 shell_entry_phys;
    u32 deliver_event_ret;
    u32 size;
    u32 crc32;
    u32 image_wordsum;
    const char* sha256;
    const char* image_id;
    s32 bundled;
};
extern PsxBiosImage psx_bios_image;

// Idle skip.

// GPU core.

// CD-ROM, MDEC, SPU.
u32 cdrom_read(u32 addr);
void cdrom_write(u32 addr, u32 value);
void cdrom_advance(u32 cycles);
u32 mdec_read(u32 addr);
void mdec_write(u32 addr, u32 value);
u32 spu_read(u32 addr);
void spu_write(u32 addr, u32 value);

// SIO0 (pads and memory cards).
u32 sio_read(u32 addr);
void sio_write(u32 addr, u32 value);
void sio_tick(int arg);
void sio_advance(u32 cycles);
void sio_card_handoff_on_imask(u32 old_mask, u32 new_mask);
extern int g_card_data_writes_armed; // non-zero while the card store trace is armed
void card_data_writes_check(u32 phys, u32 value, u32 width);

// Dispatcher, changed-RAM dispatch, lockstep verifier.
extern u32 g_debug_last_store_pc;
extern u32 g_debug_current_func_addr;
int fntrace_is_game_started(void);
void dirty_ram_ld_delay_discard(void);
void dirty_ram_irq_ambient_resync_after_restore(void);
extern int g_ls_mode;
extern int g_ls_replay_active;
extern int g_ls_suppress_record;
u32 ls_read_hook(u32 addr, u32 size, u32 value);
void ls_write_hook(u32 addr, u32 size, u32 value);
void ls_shadow_record_unreplayable(void);

// PGXP.
void pgxp_invalidate_word(u32 addr);

// Native overlay modules and data-shard capture.
extern int g_ds_recording;
extern void (*g_overlay_flush_pending_cycles)(void);
extern int g_shadow_mmio_watch;
void ds_note_read(u32 addr, u32 size);
void ds_note_write(u32 addr, u32 size);
void ds_note_dma_write(void);
// What BIOS modules take from the overlay layer: the callback table modules receive, the
// architecture name in cache paths and whether a C compiler is on the search path.
struct OverlayRuntimeCallbacks;
const OverlayRuntimeCallbacks* overlay_loader_callbacks(void);
const char* overlay_loader_arch_abi(void);
int autocompile_toolchain_available(void);

// Render pipeline: stores and device reads while a render pass replays guest code.
struct PsxRenderPassStoreCtx {
    u8* ram;
    u32 ram_size;
    u8* scratchpad;
    u32 scratchpad_size;
    u32 cache_isolated;
    void (*io_write)(u32 phys, u32 value, u32 size);
};
int render_pass_mmio_read_allowed(u32 phys, u32 width);
int render_pass_store_to(const PsxRenderPassStoreCtx* ctx, u32 addr, u32 value, u32 size);

// Machine snapshots.
extern int g_boot_state_cpu_timing_restored;
extern int g_parity_trace_armed; // non-zero while parity_trace_is_armed() would say so
void parity_trace_note_write(u32 phys, u32 width, u32 pc);

// Netplay. g_psx_netplay_on mirrors psx_netplay_active() for the inline interrupt check:
// the netplay session sets it when a match starts and clears it when the match ends.
int psx_netplay_active(void);
extern int g_psx_netplay_on;
void psx_netplay_pump(void);

// Debug server.
extern CPUState* debug_cpu_ptr;
extern int g_ram_read_watch_active;
void debug_server_trace_mmio_read(u32 addr, u32 value, u32 width);
void debug_server_trace_mmio_write(u32 addr, u32 value, u32 width);
void debug_server_trace_ram_read_watch(u32 ram_offset, u32 value);
void debug_server_log_probe(void);

// Host shell.
extern u64 s_frame_count;

// Owners that exist declare their own entry points; this header re-exports them.
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/gpu/gpu.h"
