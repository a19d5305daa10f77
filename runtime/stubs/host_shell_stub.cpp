// Stand-in for the host shell's services until it is built: no frame presented yet, no
// slow presents, no stack profile, the performance diagnostics off, the save-state reactions
// only counted. The host shell deletes this file.
#include "host/host_shell.h"

u64 s_frame_count;
u32 g_present_slow_count;
int g_present_vsync_disabled;
RuntimePerf g_runtime_perf;

int stack_profile_json(char* buffer, int size) { return 0; }

HostSavestateReactions g_host_savestate_reactions = {0, 0, 0, 0, -1, -1, 0, {0}};

void psx_frontend_on_savestate_refused(int op, int slot, const char* text)
{
    HostSavestateReactions& r = g_host_savestate_reactions;
    r.refused++;
    r.last_op = op;
    r.last_slot = slot;
    r.last_ok = 0;
    unsigned i = 0;
    for (; text && text[i] && i + 1 < sizeof r.last_text; i++)
        r.last_text[i] = text[i];
    r.last_text[i] = 0;
}

void psx_frontend_on_savestate_notify(int op, int slot, int ok)
{
    HostSavestateReactions& r = g_host_savestate_reactions;
    r.notified++;
    r.last_op = op;
    r.last_slot = slot;
    r.last_ok = ok;
    r.last_text[0] = 0;
}

void psx_frontend_on_savestate_loaded(void) { g_host_savestate_reactions.loaded++; }
void psx_frontend_on_rb_snap_loaded(void) { g_host_savestate_reactions.rb_loaded++; }
