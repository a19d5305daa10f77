// Stand-in for save states, rewind, the self-check and the trace rings until they are
// built: nothing is ever saved or rewound, neither the menu nor the rewind browser ever
// shows, and every trace is off. Their owner deletes this file.

#include "runtime/snapshot/savestate.h"

int g_parity_trace_armed;

void savestate_poll(CPUState* cpu, u32 resume_hint) {}
void psx_selfcheck_poll(CPUState* cpu, u32 resume_hint) {}
void psx_rewind_poll(CPUState* cpu, u32 resume_hint) {}
int psx_selfcheck_enabled(void) { return 0; }
int psx_savestate_menu_needs_present(void) { return 0; }
int psx_savestate_menu_overlay_image(const u32** pixels, int* width, int* height)
{
    *pixels = nullptr;
    *width = *height = 0;
    return 0;
}
int psx_rewind_needs_present(void) { return 0; }
int psx_rewind_overlay_image(const u32** pixels, int* width, int* height)
{
    *pixels = nullptr;
    *width = *height = 0;
    return 0;
}
float psx_rewind_slide(void) { return 0.0f; }
int parity_trace_is_armed(void) { return 0; }
void parity_trace_note_write(u32 phys, u32 width, u32 pc) {}
void parity_trace_record(int kind, u32 pc, u32 ra, u32 sp, u32 addr, u32 (*reader)(CPUState*, u32), CPUState* cpu) {}
void device_trace_note(u32 line_or_event, u32 value) {}
