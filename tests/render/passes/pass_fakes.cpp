/*
 * Answers the calls render passes make to the outside without GL, a session or a real clock. The
 * functions in the table take no context argument, so they reach the current test's FakePass
 * through one global pointer, reading its answers and adding to its log and records. The begin
 * functions share a helper that opens the pass rectangle, and the end functions share one that
 * rolls the journal back into the CPU VRAM image. FakePassOps points the global at its own fake,
 * swaps the table in and puts the old one back when destroyed.
 */
#include "tests/render/passes/pass_fakes.h"

#include <cstdio>

// Null unless a FakePassOps is alive. There is one slot, so only one such object may exist at a
// time, and the functions below may run only during its life.
FakePass* g_fake_pass;

namespace {

FakePass& F() { return *g_fake_pass; }
void note(const char* what) { F().log.push_back(what); }
// Formats up to two ints; a format with one conversion ignores b. Text past 63 characters is cut.
std::string fmt(const char* f, int a, int b = 0)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

int open_at(int x, int y, int w, int h)
{
    // A refusal leaves open and rect as they were. The callers log first, so it still shows in the
    // log.
    if (!F().begin_ok)
        return 0;
    F().open = 1;
    F().rect[0] = x;
    F().rect[1] = y;
    F().rect[2] = w;
    F().rect[3] = h;
    return 1;
}
void close_pass()
{
    // The CPU image is put back whether or not the pass commits. With no pass open the journal is
    // left alone. 1024 is the row length in pixels.
    if (F().open)
        render_pass_journal_rollback(&F().journal, F().vram.data(), 1024);
    F().open = 0;
}

int pass_begin(int x, int y, int w, int h, int open_gen, u32 period, int reuse)
{
    F().log.push_back(fmt("pass_begin gen=%d reuse=%d", open_gen, reuse) + " period=" + std::to_string(period));
    return open_at(x, y, w, h);
}
int stereo_begin(int x, int y, int w, int h, int reuse)
{
    F().log.push_back(fmt("stereo_begin reuse=%d", reuse));
    return open_at(x, y, w, h);
}
int local_pair_begin(int x, int y, int w, int h, int reuse)
{
    F().log.push_back(fmt("local_pair_begin reuse=%d", reuse));
    return open_at(x, y, w, h);
}
int local_view_begin(int x, int y, int w, int h)
{
    note("local_view_begin");
    return open_at(x, y, w, h);
}
void pass_end(u32 alpha, int commit)
{
    F().log.push_back(fmt("pass_end %d commit=%d", int(alpha), commit));
    close_pass();
}
int stereo_end(u32 eye, int commit)
{
    F().log.push_back(fmt("stereo_end %d commit=%d", int(eye), commit));
    close_pass();
    // A discarded eye answers 1 even when end_ok is 0, while local_view_end answers end_ok in both
    // cases.
    return commit ? F().end_ok : 1;
}
int local_view_end(int commit)
{
    F().log.push_back(fmt("local_view_end commit=%d", commit));
    close_pass();
    return F().end_ok;
}
void begin_diag(RenderPassBeginDiag* out)
{
    *out = RenderPassBeginDiag{};
    out->reason = F().begin_ok ? nullptr : "fake_refused";
    out->status = 1;
}
u32 leaks() { return F().leak_count; }
int verify_vram() { return F().verify_vram; }
void note_cost(u64 t) { F().costs.push_back(t); }
void service_presents() { note("service_presents"); }
int pass_unavailable() { return F().unavailable[0]; }
int stereo_unavailable() { return F().unavailable[1]; }
int local_view_unavailable() { return F().unavailable[2]; }
int local_pair_unavailable() { return F().unavailable[3]; }
u32 plan(u32 period, u32 offset, s32* alphas, u32 capacity, u32* wanted)
{
    F().log.push_back(fmt("plan %d %d", int(period), int(offset)));
    *wanted = F().plan_wanted;
    // At most capacity alphas are handed out, but wanted is reported on its own: three alphas with
    // capacity 2 return 2, whatever plan_wanted holds.
    u32 n = 0;
    for (; n < F().plan_alphas.size() && n < capacity; n++)
        alphas[n] = F().plan_alphas[n];
    return n;
}
void stereo_stage_reset() { note("stage_reset"); }
void stereo_reset() { note("stereo_reset"); }
int stereo_publish(u64 id, u64 cycle, const s32 views[2][3])
{
    note("publish");
    // Recorded even when publish_ok is 0. The views are copied because the parameter is only a
    // pointer to the caller's array.
    F().published_id = id;
    F().published_cycle = cycle;
    for (int e = 0; e < 2; e++)
        for (int i = 0; i < 3; i++)
            F().published_views[e][i] = views[e][i];
    return F().publish_ok;
}
int stereo_set_presentation(u32 mode)
{
    F().log.push_back(fmt("stereo_presentation %d", int(mode)));
    return 1;
}
int local_pair_set_presentation(int mode)
{
    F().log.push_back(fmt("local_pair_presentation %d", mode));
    return 1;
}
int set_flip_shown(int flip)
{
    F().log.push_back(fmt("flip %d", flip));
    return flip;
}
int open_rect(int r[4])
{
    if (!F().open)
        return 0;
    for (int i = 0; i < 4; i++)
        r[i] = F().rect[i];
    return 1;
}
RenderPassJournal* journal() { return &F().journal; }
u16* cpu_vram() { return F().vram.data(); }
int journal_prepare(int, int, int, int, int) { return F().prepare_ok; }
int journal_copy(int, int, int, int, int) { return F().copy_ok; }
void note_leak() { F().leak_count++; }
int netplay_active() { return F().netplay; }
int netplay_resimulating() { return F().resim; }
int selfcheck_resim() { return F().selfcheck; }
int rewind_open() { return F().rewind; }
int fast_forward() { return F().fast_forward; }
int gpu_list_dma() { return F().gpu_list; }
void local_view_clear() { note("local_view_clear"); }
// The names are ignored, so each option reads as the same string.
int option_value(const char*, const char*, const char*, char* out, u32 size)
{
    // A failed read may leave anything in the buffer.
    std::snprintf(out, size, "%s", F().option.c_str());
    return F().option_ok;
}
int set_rate(u32 r)
{
    F().rates.push_back(r);
    return 1;
}
int set_blend(u32 b)
{
    // Refused values are recorded too: blends 0 to 2 are accepted here, sources 0 and 1 below.
    F().blends.push_back(b);
    return b <= 2;
}
int set_source(u32 s)
{
    F().sources.push_back(s);
    return s <= 1;
}
// Advances before it answers. With the defaults the reads give 1000, 2000, 3000, so neighbouring
// reads lie 1 ms apart at 1000000 ticks per second.
u64 perf_ticks() { return F().now += F().tick_step; }
u64 perf_frequency() { return F().frequency; }

} // namespace

std::string FakePass::joined() const
{
    std::string s;
    for (const std::string& l : log)
        s += (s.empty() ? "" : " | ") + l;
    return s;
}

FakePassOps::FakePassOps() : saved_(g_render_pass_ops)
{
    g_fake_pass = &fake;
    // The initialisers are positional and must follow the member order of RenderPassOps.
    // Neighbours of the same signature, such as the four unavailable functions, can be swapped
    // without a compile error.
    g_render_pass_ops = RenderPassOps{pass_begin,
                                      stereo_begin,
                                      local_pair_begin,
                                      local_view_begin,
                                      pass_end,
                                      stereo_end,
                                      local_view_end,
                                      begin_diag,
                                      leaks,
                                      verify_vram,
                                      note_cost,
                                      service_presents,
                                      pass_unavailable,
                                      stereo_unavailable,
                                      local_view_unavailable,
                                      local_pair_unavailable,
                                      plan,
                                      stereo_stage_reset,
                                      stereo_reset,
                                      stereo_publish,
                                      stereo_set_presentation,
                                      local_pair_set_presentation,
                                      set_flip_shown,
                                      open_rect,
                                      journal,
                                      cpu_vram,
                                      journal_prepare,
                                      journal_copy,
                                      note_leak,
                                      netplay_active,
                                      netplay_resimulating,
                                      selfcheck_resim,
                                      rewind_open,
                                      fast_forward,
                                      gpu_list_dma,
                                      local_view_clear,
                                      option_value,
                                      set_rate,
                                      set_blend,
                                      set_source,
                                      perf_ticks,
                                      perf_frequency};
    render_pass_reset_session();
    // Drops whatever the reset logged, so that a test's log starts empty.
    fake.log.clear();
}

FakePassOps::~FakePassOps()
{
    // Runs while the fakes are still installed, so its outside calls reach them. The journal is
    // freed by hand because FakePass has no destructor that would do it.
    render_pass_reset_session();
    render_pass_journal_free(&fake.journal);
    g_render_pass_ops = saved_;
    g_fake_pass = nullptr;
}
