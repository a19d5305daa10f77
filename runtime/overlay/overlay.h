// Native overlay modules as the bus, DMA, interrupts, the scheduler, the interpreter, the
// GTE and BIOS modules reach them. The loader (overlay_loader.h) and its callback table
// (overlay_callbacks.h) are built; the dispatch of loaded modules with its shadow runs and
// write checks, fingerprints, captures, data-shard recording, the loader's status and the
// autocompile are not: runtime/stubs/overlay_stub.cpp stands in for those with nothing
// dispatched, no capture and no recording.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/overlay/overlay_callbacks.h"
#include "runtime/overlay/overlay_loader.h"

// Data-shard recording: the fast loads of translated code take the bus path while
// g_ds_recording is set. ds_init names the store's folder below the cache root and the
// game's folder (either may be null) at the loader's start-up.
extern int g_ds_recording;
void ds_init(const char* cache_root, const char* game_id);
void ds_note_read(u32 addr, u32 size);
void ds_note_write(u32 addr, u32 size);
void ds_note_dma_write(void);
void ds_note_thread_switch(void);

// The running module's batched-cycle flush; every guest store calls it first when set.
extern void (*g_overlay_flush_pending_cycles)(void);
// Added to the shadow I/O hit counter on every device register access.
extern int g_shadow_mmio_watch;
// Nesting depth of interpreter-to-native call units; zeroed at every boot.
extern int g_call_unit_depth;

// Dispatch and native calls from the interpreter (non-zero: the module ran and cpu->pc holds
// the continuation).
int overlay_loader_dispatch(CPUState* cpu, u32 pc);
int overlay_loader_call_native(CPUState* cpu, u32 target);
// The checksum of the last resident overlay load (the address is not used); *flag = 0.
u32 psx_overlay_resident_crc_at(u32 phys, int* flag);
void overlay_loader_note_code_write(void);
void overlay_loader_active_write_check(u32 ram_offset, u32 width);
// Escapes: the shadow state is cleaned up before an exception or run-loop escape; a thread
// switch must not abandon a native function running in shadow mode (1).
void overlay_loader_shadow_escape_fixup(u64 escape_epoch);
int overlay_loader_shadow_native_thread_switch_bail(void);
void overlay_loader_shadow_scheduler_escape_fixup(void);
// Non-zero while a shadow run compares guest code against the native result.
int psx_overlay_shadow_diff_active(void);

// Register fingerprint log of overlay candidates ("PSX_OVERLAY_FP_LOG").
struct OverlayRegsSnap {
    u32 gpr[32];
    u32 hi, lo;
};
int overlay_fp_enabled(void);
void overlay_regs_snap(OverlayRegsSnap* snap, const CPUState* cpu);
void overlay_fp_log(u32 pc, const OverlayRegsSnap* snap, const CPUState* cpu, int ran);

// Overlay capture of code a device transfer is about to overwrite, and of what it wrote.
void overlay_capture_before_dma(u32 address, u32 length);
void overlay_capture_on_dma(u32 address, u32 length, const u8* bytes);


// The loader's state as the crash report shows it: the native entry in progress (0: none),
// the status and the counters (each pointer may be null).
u32 overlay_loader_get_inprogress(void);
void overlay_loader_get_status(int* active, int* valid_count, int* regions_checked, char* name, int name_cap,
                               char* path, int path_cap, u32* regions, int region_cap, int* region_count,
                               u32* last_crc, int* last_file_found);
void overlay_loader_get_counters(u32* loads, u32* invalidations, u64* disp_native, u64* disp_interp,
                                 u64* stale_blocked, u32* revalidations);
// Why the overlay autocompile runs degraded, or null when it does not.
const char* autocompile_degraded_reason(void);


// The end of the run: the autocompile jobs and the automatic capture stop, pending captures
// are waited for and the capture record is written.
void autocompile_shutdown(void);
// The host frame's per-frame turn of the automatic capture; whether an overlay compile runs.
void overlay_autocapture_tick(void);
int autocompile_busy(void);
void overlay_autocapture_shutdown(void);
void overlay_capture_wait_pending(void);
void overlay_capture_write_json(void);
