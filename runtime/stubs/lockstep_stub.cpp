// Stand-in for the lockstep verifier until it is built: always idle, hooks pass values
// through. The verifier deletes this file.
#include "runtime/dispatch/lockstep.h"

int g_ls_mode;
int g_ls_replay_active;
int g_ls_suppress_record;

u32 ls_read_hook(u32 addr, u32 size, u32 value) { return value; }
void ls_write_hook(u32 addr, u32 size, u32 value) {}
void ls_shadow_record_unreplayable(void) {}
void ls_note_exception_entry(void) {}
