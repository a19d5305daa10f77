// Stand-in for the lockstep verifier and precise slicing until they are built: lockstep stays off.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"
#include "runtime/core/irq_imports.h"

int g_ls_mode;
int g_ls_replay_active;
int g_ls_suppress_record;

u32 ls_read_hook(u32 addr, u32 size, u32 value) { return value; }
void ls_write_hook(u32 addr, u32 size, u32 value) {}
void ls_shadow_record_unreplayable(void) {}

// Precise slicing and the lockstep exception note.
int g_precise_mode;
void ls_note_exception_entry(void) {}
