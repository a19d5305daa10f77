// The render thread's cost per guest frame: CPU time from the first command of a frame to its
// boundary marker (command 37) less idle and swap time, and GPU time from timer queries (up to
// 8 frames in flight, up to 4 segments each, so results are read without stalling). A borrow
// in the middle of a frame taints it; frame generation's frames are paused out of it. Each
// measured frame also feeds frame generation's real-frame averages. Render thread only, except
// the request flag and the counters, which the emulation thread reads.
#include <atomic>

#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_rt_internal.h"
#include "render/pipeline/render_thread.h"
#include "runtime/core/util/psx_switches.h"

std::atomic<int> s_rthf_want;

namespace {

enum { SLOTS = 8, SEGMENTS = 4 };

u8 s_rthf_open, s_rthf_paused, s_rthf_taint;
int s_rthf_qok = -1, s_rthf_has_q;
u64 s_rthf_t0, s_rthf_idle0, s_rthf_swap0, s_rthf_excl, s_rthf_pause_t0;
GLuint s_rthf_q[SLOTS * SEGMENTS];
int s_rthf_nseg[SLOTS];
u64 s_rthf_slot_cpu[SLOTS];
u32 s_rthf_head, s_rthf_tail;
// frames measured, max-sum, CPU sum, GPU sum, GPU frames, tainted frames
std::atomic<u64> s_rthf_frames[6];

void add(int i, u64 v) { s_rthf_frames[i].fetch_add(v, std::memory_order_relaxed); }

// Weight 0.1 for the new sample, the first taken as it is.
double ema(double avg, double sample) { return avg > 0 ? 0.9 * avg + 0.1 * sample : sample; }

void count_frame(u64 cpu, u64 gpu, int with_gpu)
{
    s_fg_real_ema = ema(s_fg_real_ema, double(cpu) * 1e-9);
    if (with_gpu)
        s_fg_real_gpu_ema = ema(s_fg_real_gpu_ema, double(gpu) * 1e-9);
    if (!s_rthf_want)
        return;
    add(0, 1);
    add(1, cpu > gpu ? cpu : gpu);
    add(2, cpu);
    add(3, gpu);
    add(4, with_gpu ? 1 : 0);
}

int decide_gpu_timing(void)
{
    if (!p_glGenQueries || !p_glBeginQuery || !p_glEndQuery || !p_glGetQueryObjectui64v ||
        !psx_switch_on("PSX_DYNRES_GPU_TIMER"))
        return 0;
    p_glGenQueries(SLOTS * SEGMENTS, s_rthf_q);
    return 1;
}

// Collects finished frames from the tail: stops at the first whose last segment has no result.
void collect(void)
{
    while (s_rthf_tail != s_rthf_head) {
        const u32 slot = s_rthf_tail % SLOTS;
        const int n = s_rthf_nseg[slot];
        GLint ready = 0;
        p_glGetQueryObjectiv(s_rthf_q[slot * SEGMENTS + n - 1], GL_QUERY_RESULT_AVAILABLE, &ready);
        if (!ready)
            return;
        u64 gpu = 0;
        for (int k = 0; k < n; k++) {
            GLuint64 ns = 0;
            p_glGetQueryObjectui64v(s_rthf_q[slot * SEGMENTS + k], GL_QUERY_RESULT, &ns);
            gpu += ns;
        }
        count_frame(s_rthf_slot_cpu[slot], gpu, 1);
        s_rthf_tail++;
    }
}

} // namespace

void rthf_open_if_wanted(void)
{
    if (s_rthf_open || (!s_rthf_want && !s_fg_on.load(std::memory_order_relaxed)))
        return;
    if (s_rthf_qok < 0)
        s_rthf_qok = decide_gpu_timing();
    s_rthf_open = 1;
    s_rthf_taint = s_rthf_paused = 0;
    s_rthf_excl = 0;
    s_rthf_t0 = rt_now_ns();
    s_rthf_idle0 = rt_render_idle_ns();
    s_rthf_swap0 = s_rthf_swap_ns;
    s_rthf_has_q = 0;
    if (s_rthf_qok == 1 && s_rthf_head - s_rthf_tail < SLOTS) {
        const u32 slot = s_rthf_head % SLOTS;
        p_glBeginQuery(GL_TIME_ELAPSED, s_rthf_q[slot * SEGMENTS]);
        s_rthf_nseg[slot] = 1;
        s_rthf_has_q = 1;
    }
}

void rthf_taint_if_open(void)
{
    if (s_rthf_open)
        s_rthf_taint = 1;
}

void rthf_pause(void)
{
    if (!s_rthf_open || s_rthf_paused)
        return;
    s_rthf_paused = 1;
    s_rthf_pause_t0 = rt_now_ns();
    if (s_rthf_has_q)
        p_glEndQuery(GL_TIME_ELAPSED);
}

void rthf_resume(void)
{
    if (!s_rthf_open || !s_rthf_paused)
        return;
    s_rthf_paused = 0;
    s_rthf_excl += rt_now_ns() - s_rthf_pause_t0;
    if (!s_rthf_has_q)
        return;
    const u32 slot = s_rthf_head % SLOTS;
    if (s_rthf_nseg[slot] < SEGMENTS) {
        p_glBeginQuery(GL_TIME_ELAPSED, s_rthf_q[slot * SEGMENTS + s_rthf_nseg[slot]]);
        s_rthf_nseg[slot]++;
    } else {
        // No segment left for the rest of the frame: its GPU time cannot be told.
        p_glBeginQuery(GL_TIME_ELAPSED, s_rthf_q[slot * SEGMENTS + SEGMENTS - 1]);
        s_rthf_taint = 1;
    }
}

void rthf_close(void)
{
    if (!s_rthf_open)
        return;
    rthf_resume();
    s_rthf_open = 0;
    if (s_rthf_taint) {
        if (s_rthf_has_q)
            p_glEndQuery(GL_TIME_ELAPSED);
        s_rthf_tail = s_rthf_head = s_rthf_head + 1;
        add(5, 1);
        return;
    }
    const u64 elapsed = rt_now_ns() - s_rthf_t0;
    const u64 off = (rt_render_idle_ns() - s_rthf_idle0) + (s_rthf_swap_ns - s_rthf_swap0) + s_rthf_excl;
    const u64 cpu = elapsed > off ? elapsed - off : 0;
    if (s_rthf_has_q) {
        p_glEndQuery(GL_TIME_ELAPSED);
        s_rthf_slot_cpu[s_rthf_head % SLOTS] = cpu;
        s_rthf_head++;
    } else {
        count_frame(cpu, 0, 0);
    }
    if (s_rthf_qok == 1)
        collect();
}

void rthf_forget(void)
{
    if (s_rthf_qok == 1 && p_glDeleteQueries)
        p_glDeleteQueries(SLOTS * SEGMENTS, s_rthf_q);
    s_rthf_qok = -1;
    s_rthf_open = 0;
    s_rthf_head = s_rthf_tail = 0;
}

int gl_renderer_render_thread_measure(int on) { return s_rthf_want.exchange(on != 0); }

void gl_renderer_render_thread_costs(u64 out[6])
{
    for (int i = 0; i < 6; i++)
        out[i] = s_rthf_frames[i].load(std::memory_order_relaxed);
}
