// Stand-in for function tracing, changed-RAM dispatch and the lockstep verifier until they are built: the game never starts and lockstep stays off.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"
#include "runtime/core/irq_imports.h"

int g_ls_mode;
int g_ls_replay_active;
int g_ls_suppress_record;

int fntrace_is_game_started(void) { return 0; }
void dirty_ram_ld_delay_discard(void) {}
void dirty_ram_irq_ambient_resync_after_restore(void) {}
u32 ls_read_hook(u32 addr, u32 size, u32 value) { return value; }
void ls_write_hook(u32 addr, u32 size, u32 value) {}
void ls_shadow_record_unreplayable(void) {}

// Changed-RAM interpreter state, precise slicing and the lockstep exception note.
int g_dirty_interp_active;
int g_exec_phase;
int g_precise_mode;
void ls_note_exception_entry(void) {}
