// Save states, rewind, the determinism self-check and the trace rings: what the interrupt
// check, the scheduler, the bus, the game-start marker and the presenters call of them. Not
// built yet: runtime/stubs/savestate_stub.cpp stands in with no save state or rewind ever
// taken, the self-check off, neither the menu nor the rewind browser ever shown and every
// trace off. They store machine snapshots through snapshot.h.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Polls at a consistent guest point (from the interrupt check); resume_hint is the guest
// address execution resumes at.
void savestate_poll(CPUState* cpu, u32 resume_hint);
void psx_selfcheck_poll(CPUState* cpu, u32 resume_hint);
void psx_rewind_poll(CPUState* cpu, u32 resume_hint);
int psx_selfcheck_enabled(void);

// The overlay images of the save-state menu (640 x 480) and the rewind browser (640 x 176)
// that every presenter draws over the game: 1 with 0xAARRGGBB pixels in rows without gaps
// and their size while shown, else 0 with null and 0 x 0. The image stays the owner's and is
// valid until the next call. The needs-present queries are 1 while the image is shown (or,
// for rewind, still sliding); psx_rewind_slide is how far the browser is in, 0 to 1.
int psx_savestate_menu_needs_present(void);
int psx_savestate_menu_overlay_image(const u32** pixels, int* width, int* height);
int psx_rewind_needs_present(void);
int psx_rewind_overlay_image(const u32** pixels, int* width, int* height);
float psx_rewind_slide(void);

// Parity and device trace rings. g_parity_trace_armed mirrors parity_trace_is_armed() for
// the bus's store path.
int parity_trace_is_armed(void);
extern int g_parity_trace_armed;
void parity_trace_note_write(u32 phys, u32 width, u32 pc);
void parity_trace_record(int kind, u32 pc, u32 ra, u32 sp, u32 addr, u32 (*reader)(CPUState*, u32),
                         CPUState* cpu);
void device_trace_note(u32 line_or_event, u32 value);
