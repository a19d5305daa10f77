// The GPU timeline (see gpu_timeline.h): an event is written field by field and the total
// advanced last; a reader may meet an event being overwritten and reports it as found.
#include "host/diag/gpu_timeline.h"

#include "host/host_shell.h"
#include "runtime/core/cpu/psx_clock.h"

namespace {

GpuTimelineEvent s_events[k_gpu_timeline_size];
u64 s_total;
int s_frozen;

} // namespace

void gpu_timeline_note(u8 kind, u32 a, u32 b)
{
    if (s_frozen)
        return;
    const u64 n = s_total;
    GpuTimelineEvent& e = s_events[n & (k_gpu_timeline_size - 1)];
    e.cycle = psx_cycle_count;
    e.frame = u32(s_frame_count);
    e.a = a;
    e.b = b;
    e.kind = kind;
    __atomic_store_n(&s_total, n + 1, __ATOMIC_RELEASE);
}

void gpu_timeline_set_frozen(int frozen) { s_frozen = frozen != 0; }

u64 gpu_timeline_total(void) { return __atomic_load_n(&s_total, __ATOMIC_ACQUIRE); }

int gpu_timeline_get(u64 sequence, GpuTimelineEvent* out_event)
{
    const u64 total = gpu_timeline_total();
    if (sequence >= total || total - sequence > k_gpu_timeline_size || !out_event)
        return 0;
    *out_event = s_events[sequence & (k_gpu_timeline_size - 1)];
    return 1;
}

const char* gpu_timeline_kind_name(u8 kind)
{
    static const char* const k_names[] = { "?", "vblank", "disp_start", "draw_area", "ll_start", "ll_end", "present",
        "present_skip", "disp_capture", "fill" };
    return kind < sizeof k_names / sizeof k_names[0] ? k_names[kind] : "?";
}
