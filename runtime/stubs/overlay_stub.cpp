// Stand-in for what of native overlay modules is not built yet: nothing dispatched, no shadow
// run, no capture, no data-shard recording, an inactive status and the autocompile never
// degraded nor busy. Their owners delete this file.

#include "runtime/overlay/overlay.h"

// Gives fixed answers to the overlay calls: each function either does nothing or returns a
// constant. None reads these globals or calls another function here, so the calls can come in any
// order. The globals have static storage, so they start at zero or null, and nothing in this file
// changes them.
int g_ds_recording;
// Starts null, so a call through it needs a null test first.
void (*g_overlay_flush_pending_cycles)(void);
int g_shadow_mmio_watch;
int g_call_unit_depth;

void ds_init(const char*, const char*) {}
void ds_note_read(u32 addr, u32 size) {}
void ds_note_write(u32 addr, u32 size) {}
void ds_note_dma_write(void) {}
void ds_note_thread_switch(void) {}

int overlay_loader_dispatch(CPUState*, u32) { return 0; }
int overlay_loader_call_native(CPUState*, u32) { return 0; }
// The flag is optional, and it is cleared along with the 0 result so the caller never reads an
// unset value.
u32 psx_overlay_resident_crc_at(u32, int* flag)
{
    if (flag)
        *flag = 0;
    return 0;
}
void overlay_loader_note_code_write(void) {}
void overlay_loader_active_write_check(u32, u32) {}
void overlay_loader_shadow_escape_fixup(u64 escape_epoch) {}
int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }
void overlay_loader_shadow_scheduler_escape_fixup(void) {}
int psx_overlay_shadow_diff_active(void) { return 0; }

int overlay_fp_enabled(void) { return 0; }
// Leaves the snapshot unwritten; that does no harm here because overlay_fp_log ignores the one it
// is given.
void overlay_regs_snap(OverlayRegsSnap*, const CPUState*) {}
void overlay_fp_log(u32, const OverlayRegsSnap*, const CPUState*, int) {}

void overlay_capture_before_dma(u32, u32) {}
void overlay_capture_on_dma(u32, u32, const u8*) {}


u32 overlay_loader_get_inprogress(void) { return 0; }
// Each output written here may be null. The regions array is left untouched, so the zero
// region_count is what tells a caller that none of its entries hold data.
void overlay_loader_get_status(int* active, int* valid_count, int* regions_checked, char* name, int name_cap,
                               char* path, int path_cap, u32* regions, int region_cap, int* region_count,
                               u32* last_crc, int* last_file_found)
{
    if (active)
        *active = 0;
    if (valid_count)
        *valid_count = 0;
    if (regions_checked)
        *regions_checked = 0;
    // The terminator needs one byte, so a capacity of 0 leaves the buffer alone.
    if (name && name_cap > 0)
        name[0] = '\0';
    if (path && path_cap > 0)
        path[0] = '\0';
    if (region_count)
        *region_count = 0;
    if (last_crc)
        *last_crc = 0;
    if (last_file_found)
        *last_file_found = 0;
}
void overlay_loader_get_counters(u32* loads, u32* invalidations, u64* disp_native, u64* disp_interp,
                                 u64* stale_blocked, u32* revalidations)
{
    if (loads)
        *loads = 0;
    if (invalidations)
        *invalidations = 0;
    if (disp_native)
        *disp_native = 0;
    if (disp_interp)
        *disp_interp = 0;
    if (stale_blocked)
        *stale_blocked = 0;
    if (revalidations)
        *revalidations = 0;
}
// Null, not an empty string, so test the result before printing it.
const char* autocompile_degraded_reason(void) { return nullptr; }
void autocompile_shutdown(void) {}
void overlay_autocapture_tick(void) {}
int autocompile_busy(void) { return 0; }
void overlay_autocapture_shutdown(void) {}
void overlay_capture_wait_pending(void) {}
void overlay_capture_write_json(void) {}
