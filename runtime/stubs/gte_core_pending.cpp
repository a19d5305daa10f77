// Stand-ins for the machine core's GTE timing and fatal stop until the core lands.
#include <cstdio>
#include <cstdlib>

#include "runtime/gte/gte_core_api.h"

u32 g_debug_last_store_pc;
u32 psx_gte_cmd_latency(u32) { return 0; }
void psx_gte_set(CPUState*, u32) {}
void psx_gte_stall(CPUState*) {}
void psx_gte_read(CPUState*, u32) {}
u32 psx_cyc_lwc2_read(CPUState* cpu, u32 address) { return cpu->read_word(address); }
void psx_fatal_halt(const char* message) {
    fprintf(stderr, "%s\n", message);
    exit(1);
}
