// Native overlay modules as the bus, DMA, interrupts, the scheduler, the interpreter, the
// GTE and BIOS modules reach them: the dispatch of loaded modules with its shadow runs and
// write checks (overlay_dispatch.cpp, overlay_shadow.cpp), fingerprints and the loader's
// status (overlay_diag.cpp), data-shard recording (datashard.h), captures
// (overlay_capture.h) and the autocompile (autocompile.h).
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay_callbacks.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/overlay_datashard.h"
#include "runtime/overlay/overlay_diag.h"
#include "runtime/overlay/overlay_loader.h"

// The running module's batched-cycle flush; every guest store calls it first when set.
extern void (*g_overlay_flush_pending_cycles)(void);
// Added to the shadow I/O hit counter on every device register access.
extern int g_shadow_mmio_watch;
// Nesting depth of interpreter-to-native call units; zeroed at every boot.
extern int g_call_unit_depth;

// Dispatch and native calls from the interpreter (non-zero: the module ran, or a shadow run
// ran the address, and cpu->pc holds the continuation; 0: interpret it).
int overlay_loader_dispatch(CPUState* cpu, u32 pc);
int overlay_loader_call_native(CPUState* cpu, u32 target);
// The checksum of the last resident overlay load (the address is not used); *flag = 0.
u32 psx_overlay_resident_crc_at(u32 phys, int* flag);
// A guest write hit a watched code page: every miss-cache slot goes stale.
void overlay_loader_note_code_write(void);
// Blacklists every running native function whose ranges the write overlaps (it finishes its
// run); returns the native nesting depth.
int overlay_loader_active_write_check(u32 ram_offset, u32 width);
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
// Logs one fingerprint (on when PSX_OVERLAY_FP_LOG is set and does not start with "0");
// returns the output registers' CRC.
u32 overlay_fp_log(u32 pc, const OverlayRegsSnap* snap, const CPUState* cpu, int ran);

// The loader's state as the crash report shows it: the native entry in progress (0: none),
// the status (cache root and game id copied with at most cap - 1 characters, tried regions
// up to region_cap) and the counters (each pointer may be null).
u32 overlay_loader_get_inprogress(void);
void overlay_loader_get_status(int* active, int* valid_count, int* regions_checked, char* root, int root_cap,
                               char* game_id, int game_cap, u32* regions, int region_cap, int* region_count,
                               u32* last_crc, int* last_file_found);
void overlay_loader_get_counters(u32* modules, u32* invalidations, u32* no_manifest, u64* disp_native,
                                 u64* disp_interp, u64* stale_blocked, u32* selfmod_pc, u32* selfmod_addr,
                                 u32* selfmod_size, u32* modules_again, u32* revalidations);

