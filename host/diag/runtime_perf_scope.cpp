// The host frame's end stamp for the runtime performance diagnostics (declared in
// host_launch_timing.h): one clock read into g_runtime_perf while they are on.
#include "host/diag/host_launch_timing.h"
#include "host/host_shell.h"
#include "platform/plat_clock.h"

RuntimePerfFrameScope::~RuntimePerfFrameScope()
{
    if (g_runtime_perf.enabled)
        g_runtime_perf.last_frame_end = plat_mono_ns();
}
