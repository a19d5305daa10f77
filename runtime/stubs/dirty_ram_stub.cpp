// Stand-in for code-integrity tracking of guest RAM until it is built: stores are not tracked.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"

u32 g_dirty_ram_exec_page_bitmap[64];
u32 overlay_watch_bitmap[64];
const u8* text_ref_image;
u32 text_ref_lo;
u32 text_ref_hi;

void dirty_ram_reset_for_boot(void) {}
void psx_kernel_bless_reset_for_boot(void) {}
void dirty_ram_mark_kernel_write(u32 ram_offset) {}
void text_guard_note_write(u32 ram_offset, u32 value, u32 width) {}
void overlay_watch_note_write(u32 ram_offset, u32 width) {}
