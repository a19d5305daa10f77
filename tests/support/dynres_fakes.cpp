// The fakes of dynamic resolution's outside calls (dynres_fakes.h).
#include "tests/support/dynres_fakes.h"

#include <cstdio>

// Puts a scripted machine behind g_dynres_ops and logs what was asked of it. Readings come
// straight from g_dynres_fakes, which a test may change between calls; control calls add a line to
// `calls`, and the controller ones then run the real dynres_ or dynrt_ function, so its state
// moves as usual. A taken step writes level and clock back into the same struct, so later readings
// agree with it. Installing resets the struct, so a test sets its values afterwards.
DynresFakes g_dynres_fakes;

namespace {

DynresFakes& F = g_dynres_fakes;

// -1000 stands for an argument not given and is skipped, so that number cannot be logged: ("step",
// 4) gives "step 4".
void note(const char* what, int a = -1000, int b = -1000, int c = -1000)
{
    char line[96];
    int n = std::snprintf(line, sizeof line, "%s", what);
    for (int v : { a, b, c })
        if (v != -1000)
            n += std::snprintf(line + n, sizeof line - size_t(n), " %d", v);
    F.calls.push_back(line);
}

int gl_active(void) { return F.gl_active; }
int ceiling(void) { return F.ceiling; }
void stats(GlDynresStats* out) { *out = F.stats; }
int step_now(int level)
{
    note("step", level);
    // A refused step is in the log but moves neither level nor clock.
    if (!F.step_answer)
        return 0;
    F.stats.last_from = F.stats.level;
    F.stats.level = level;
    F.stats.last_to = level;
    F.stats.steps++;
    // With frequency 1000000, step_ticks 2000 makes the step look 2 ms long.
    F.now += F.step_ticks;
    return 1;
}
void rt_costs(u64 out[6])
{
    for (int i = 0; i < 6; i++)
        out[i] = F.rt_costs[i];
}
int display_lines(void) { return F.display_lines; }
u64 counter(void) { return F.now; }
u64 frequency(void) { return F.frequency; }
void classic_init(DynresController* c, const DynresParams* p, int floor, int ceil, int start)
{
    note("classic_init", floor, ceil, start);
    dynres_init(c, p, floor, ceil, start);
}
int classic_force(DynresController* c, int level)
{
    note("classic_force", level);
    return dynres_force(c, level);
}
void classic_note_step_cost(DynresController* c, double seconds)
{
    // Rounded to whole microseconds so the log compares exactly: 0.0025 s is logged as 2500.
    note("classic_step_cost_us", int(seconds * 1e6 + 0.5));
    dynres_note_step_cost(c, seconds);
}
double classic_up_blocked_s(const DynresController*, int level, double) { return F.up_blocked[level]; }
void rt_init(DynrtController* c, const DynrtParams* p, int floor, int ceil, int start)
{
    note("rt_init", floor, ceil, start);
    dynrt_init(c, p, floor, ceil, start);
}
int rt_force(DynrtController* c, int level)
{
    note("rt_force", level);
    return dynrt_force(c, level);
}
double rt_up_blocked_s(const DynrtController*, int level, double) { return F.up_blocked[level]; }
void host_ledger(u64 out[6])
{
    for (int i = 0; i < 6; i++)
        out[i] = F.ledger[i];
}
void classic_hold(DynresController* c, double t, double seconds)
{
    note("classic_hold_ms", int(seconds * 1000 + 0.5));
    dynres_hold(c, t, seconds);
}
int classic_sample(DynresController* c, double t, const DynresSample* s)
{
    note("classic_sample", s->skipped);
    const int level = dynres_sample(c, t, s);
    // The override replaces only the answer; the controller has already taken the sample.
    return F.sample_level ? F.sample_level : level;
}

int render_thread_active(void) { return F.render_thread_active; }
int render_thread_measure(int on)
{
    note("rt_measure", on);
    return 0;
}
u64 render_thread_waits_ns(void) { return F.rt_waits_ns; }
u64 frame_gen_costs(u64* generated, u64* measured, u64* cost_ns)
{
    *generated = F.fg_costs[0], *measured = F.fg_costs[1], *cost_ns = F.fg_costs[2];
    return F.fg_costs[2];
}
void frame_gen_hold(int kind, double seconds) { note("fg_hold_ms", kind, int(seconds * 1000 + 0.5)); }
void rt_hold(DynrtController* c, double t, double seconds)
{
    note("rt_hold_ms", int(seconds * 1000 + 0.5));
    dynrt_hold(c, t, seconds);
}
int rt_sample(DynrtController* c, double t, const DynrtSample* s)
{
    note("rt_sample", s->frames, s->skipped);
    F.last_rt_sample = *s;
    const int level = dynrt_sample(c, t, s);
    // Set after the controller ran, so that its own values do not replace these.
    if (F.rt_over_run >= 0)
        c->over_run = F.rt_over_run, c->load_net = F.rt_load_net;
    return F.rt_sample_level ? F.rt_sample_level : level;
}
void rt_arm_descent(DynrtController* c)
{
    note("rt_arm_descent");
    dynrt_arm_descent(c);
}

// Filled by position, so the order must follow DynresOps' members. The two default_params entries
// are the real functions.
const DynresOps k_fakes = { gl_active, ceiling, stats, step_now, rt_costs, display_lines, counter, frequency,
    dynres_default_params, classic_init, classic_force, classic_note_step_cost, classic_up_blocked_s,
    dynrt_default_params, rt_init, rt_force, rt_up_blocked_s, host_ledger, classic_hold, classic_sample,
    render_thread_active, render_thread_measure, render_thread_waits_ns, frame_gen_costs, frame_gen_hold, rt_hold,
    rt_sample, rt_arm_descent };

} // namespace

void dynres_fakes_install(void)
{
    F = DynresFakes {};
    // The reset zeroes stats, so the ceiling is copied in; a test that changes one later must
    // change the other too.
    F.stats.ceiling = F.ceiling;
    g_dynres_ops = k_fakes;
}

void dynres_fakes_remove(void) { g_dynres_ops = k_dynres_ops_real; }
