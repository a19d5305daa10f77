// Stand-in for netplay sessions until it is built: never in a match.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"
#include "runtime/core/irq_imports.h"

int g_psx_netplay_on = 0;

int psx_netplay_active(void) { return g_psx_netplay_on; }
void psx_netplay_pump(void) {}
void psx_netplay_poll_snap(CPUState* cpu, u32 resume_hint) {}
int psx_netplay_rb_recover_null_pc(CPUState* cpu, u32* out_pc) { return 0; }
