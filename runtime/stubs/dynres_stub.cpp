// Stand-in for the dynamic-resolution controllers until the render pipeline builds them:
// they keep their range, a forced level and a hold, never block a step and a sample keeps
// the level. The render pipeline
// deletes this file.
#include "render/pipeline/dynres.h"

namespace {

// Copies at most 47 characters and then writes the terminator, so the buffer passed in must hold
// at least 48 bytes. Longer text is cut, not refused.
void set_reason(char* out, const char* text)
{
    int i = 0;
    for (; text[i] && i < 47; i++)
        out[i] = text[i];
    out[i] = 0;
}

// Shared by both controllers, which differ here in their types and in the function that fills
// default parameters when p is null.
template <class C, class P>
void init(C* c, const P* p, void (*defaults)(P*), int floor, int ceiling, int start)
{
    *c = C {};
    if (p)
        c->params = *p;
    else
        defaults(&c->params);
    // The ceiling is settled first because the floor is limited by it, and the level by both. With
    // floor 5, ceiling 3 and start 9, where the maximum allows 3, all three end at 3.
    c->ceiling = ceiling < 1 ? 1 : ceiling > DYNRES_LEVEL_MAX ? DYNRES_LEVEL_MAX : ceiling;
    c->floor = floor < 1 ? 1 : floor > c->ceiling ? c->ceiling : floor;
    c->level = start < c->floor ? c->floor : start > c->ceiling ? c->ceiling : start;
    set_reason(c->last_reason, "start");
}

template <class C>
int force(C* c, int level)
{
    // Releasing leaves the level where the force put it; the earlier level is not restored.
    if (level < 1) {
        c->forced = 0;
        set_reason(c->last_reason, "force released");
        return c->level;
    }
    int l = level < c->floor ? c->floor : level;
    if (l > c->ceiling)
        l = c->ceiling;
    c->forced = l;
    c->level = l;
    set_reason(c->last_reason, "forced");
    return l;
}

} // namespace

void dynres_default_params(DynresParams* p)
{
    *p = DynresParams {};
    p->v[0] = 0.5;
    p->v[1] = 1.1;
}
void dynrt_default_params(DynrtParams* p)
{
    *p = DynrtParams {};
    p->v[1] = 0.15;
}
void dynres_init(DynresController* c, const DynresParams* p, int floor, int ceiling, int start)
{
    init(c, p, dynres_default_params, floor, ceiling, start);
}
void dynrt_init(DynrtController* c, const DynrtParams* p, int floor, int ceiling, int start)
{
    init(c, p, dynrt_default_params, floor, ceiling, start);
}
int dynres_force(DynresController* c, int level) { return force(c, level); }
int dynrt_force(DynrtController* c, int level) { return force(c, level); }
void dynres_note_step_cost(DynresController* c, double seconds)
{
    // The first cost is taken whole, later ones move the average 30% of the way: 10 ms followed by
    // 20 ms gives 13 ms.
    c->step_cost_s = c->step_cost_s > 0 ? c->step_cost_s + 0.3 * (seconds - c->step_cost_s) : seconds;
}
void dynres_hold(DynresController* c, double t, double seconds)
{
    // A hold can be extended but not shortened: with hold_until at 12, a call at t = 10 for 1
    // second changes nothing.
    if (t + seconds > c->hold_until)
        c->hold_until = t + seconds;
}
int dynres_sample(DynresController* c, double, const DynresSample*) { return c->level; }
double dynres_up_blocked_s(const DynresController* c, int level, double now) { return 0.0; }
double dynrt_up_blocked_s(const DynrtController* c, int level, double now) { return 0.0; }
