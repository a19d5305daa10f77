// Stand-in for native overlay modules and data-shard capture until it is built: never recording, no module running.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"
#include "runtime/core/irq_imports.h"

int g_ds_recording;
void (*g_overlay_flush_pending_cycles)(void);
int g_shadow_mmio_watch;

void ds_note_read(u32 addr, u32 size) {}
void ds_note_write(u32 addr, u32 size) {}
void ds_note_dma_write(void) {}
int g_call_unit_depth;
void overlay_loader_shadow_escape_fixup(u64 escape_epoch) {}
int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }
void overlay_loader_shadow_scheduler_escape_fixup(void) {}
void ds_note_thread_switch(void) {}
