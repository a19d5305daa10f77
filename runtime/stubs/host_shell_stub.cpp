// Stand-in for the host shell's services until it is built: no frame presented yet, no
// slow presents, no stack profile, the performance diagnostics off. The host shell deletes
// this file.
#include "host/host_shell.h"

u64 s_frame_count;
u32 g_present_slow_count;
int g_present_vsync_disabled;
RuntimePerf g_runtime_perf;

int stack_profile_json(char* buffer, int size) { return 0; }
