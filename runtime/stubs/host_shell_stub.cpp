// Stand-in for the host frame's services until it is built: no frame presented yet, the
// performance diagnostics off. The host frame deletes this file.
#include "host/host_shell.h"

u64 s_frame_count;
RuntimePerf g_runtime_perf;
