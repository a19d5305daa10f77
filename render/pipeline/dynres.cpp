// The dynamic-resolution controllers (dynres.h): windows of frame samples, step decisions,
// the check two windows after every step with the learned scaled share, undo and strikes for
// down steps that did not help, down blocks, and up blocks that double for levels left again
// soon after they were entered. The host frame hook owns one of each and feeds them.
#include "render/pipeline/dynres.h"

#include <algorithm>

namespace {

// A time so far in the past that every interval test against it passes: no cooldown is running and
// no level counts as recently entered.
constexpr double k_unset = -1e9;

template <class C>
void set_reason(C* c, double now, const char* text)
{
    c->last_reason = text;
    c->last_reason_at = now;
}

template <class C>
int clamp_level(const C* c, int level)
{
    return std::min(std::max(level, c->floor), c->ceiling);
}

// Only the scaled share of the load follows the pixel area; the rest stays fixed. With a scaled
// share of 0.6, a load of 0.8 going from level 4 to 3 gives 0.8 * (0.5625 * 0.6 + 0.4) = 0.59.
template <class C>
double predict(const C* c, double load, int from, int to)
{
    if (from < 1 || to < 1)
        return load;
    const double r = double(to) * to / (double(from) * from);
    return load * (r * c->scaled_share + (1.0 - c->scaled_share));
}

template <class C, class P>
void init_common(C* c, const P* p, void (*defaults)(P*), int floor, int ceiling, int start)
{
    *c = C{};
    if (p)
        c->params = *p;
    else
        defaults(&c->params);
    // The ceiling is bounded first, then the floor by it, then the start level by both, giving 1
    // <= floor <= level <= ceiling <= DYNRES_LEVEL_MAX. The per-level arrays are indexed on that
    // promise.
    c->ceiling = std::min(std::max(ceiling, 1), int(DYNRES_LEVEL_MAX));
    c->floor = std::min(std::max(floor, 1), c->ceiling);
    c->level = clamp_level(c, start);
    c->last_step_time = c->last_down_time = c->last_down_block_time = k_unset;
    for (int l = 0; l <= DYNRES_LEVEL_MAX; l++) {
        c->entered_at[l] = k_unset;
        c->up_block[l] = c->params.up_block_s;
    }
    c->down_block = c->params.down_block_s;
    c->scaled_share = c->params.scaled_share;
    c->last_reason = "start";
}

// A nonzero `forced` makes the sample functions return early, so the level stays put until a call
// with a level below 1. Releasing keeps the current level as the new starting point.
template <class C>
int force(C* c, int level)
{
    if (level < 1) {
        c->forced = 0;
        c->last_reason = "force released";
        return c->level;
    }
    c->forced = c->level = clamp_level(c, level);
    c->last_reason = "forced";
    return c->level;
}

template <class C>
double up_blocked_s(const C* c, int level, double now)
{
    if (level < 0 || level > DYNRES_LEVEL_MAX)
        return 0.0;
    return std::max(0.0, c->up_blocked_until[level] - now);
}

// Leaving `level` downwards soon after entering it upwards blocks the way back up.
template <class C>
void note_level_left(C* c, int level, double now)
{
    // The block uses the length from before the doubling. With a 10 s base and a 160 s cap,
    // successive relapses block for 10, 20, 40, 80, 160 and then 160 s again.
    if (now - c->entered_at[level] < c->params.relapse_s) {
        c->up_blocked_until[level] = now + c->up_block[level];
        c->up_block[level] = std::min(c->up_block[level] * 2.0, c->params.up_block_max_s);
        c->relapses++;
    }
    // Clearing the entry time lets one upward entry count as one relapse at most.
    c->entered_at[level] = k_unset;
}

// A level held long enough forgets its past relapses.
template <class C>
void up_block_reset(C* c, double now)
{
    const int l = c->level;
    // An unset entry time passes too, so a level with no recorded upward entry goes back to the
    // base length.
    if (now - c->entered_at[l] >= c->params.up_block_reset_s) {
        c->up_block[l] = c->params.up_block_s;
        c->entered_at[l] = k_unset;
    }
}

template <class C>
void block_down(C* c, double now)
{
    // `down_block` holds the length for the next block. It is used only while the last block is
    // recent; after block_reset_s the length starts again from down_block_s.
    const double len =
        now - c->last_down_block_time > c->params.block_reset_s ? c->params.down_block_s : c->down_block;
    c->down_blocked_until = now + len;
    c->down_block = std::min(len * 2.0, c->params.down_block_max_s);
    c->last_down_block_time = now;
}

// Solves the formula in predict for the share and moves the estimate part of the way there. From
// level 4 to 3 the area change is -0.4375; a load falling from 0.8 to 0.6 changed by -0.25, so the
// observed share is 0.57.
template <class C>
void learn_share(C* c, double load)
{
    const int from = c->chk_from, to = c->chk_to;
    // A load near zero would make the ratio meaningless, and equal levels or a `from` of 0 would
    // divide by zero.
    if (c->chk_load_before <= 0.05 || from == to || from < 1)
        return;
    const double area = double(to) * to / (double(from) * from) - 1.0;
    const double t = std::min(std::max((load / c->chk_load_before - 1.0) / area, 0.1), 0.95);
    c->scaled_share += (t - c->scaled_share) * c->params.share_rate;
}

// Must run before the level changes, because it takes `level` as the starting point and `load` as
// the figure to compare against.
template <class C>
void start_check(C* c, int to, int down)
{
    c->chk_pending = 1;
    c->chk_from = c->level;
    c->chk_to = to;
    c->chk_windows = 0;
    c->chk_down = down;
    c->chk_load_before = c->load;
    c->chk_predicted = predict(c, c->load, c->level, to);
}

// A down step that removed less than its share of the predicted reduction.
template <class C>
bool down_ineffective(const C* c, double load)
{
    // With a load of 1.0 before, 0.6 predicted and a fraction of 0.3, the step must remove at
    // least 0.12 to count as effective. Up steps never count as ineffective.
    const double predicted = c->chk_load_before - c->chk_predicted;
    return c->chk_down && predicted > 0 && c->chk_load_before - load < c->params.down_effect_fraction * predicted;
}

// ---- The classic controller ----------------------------------------------------------------

void res_discard_window(DynresController* c)
{
    // Counts only discards that lost samples, so a long run of skipped samples adds one, not one
    // per sample.
    if (c->win_samples > 0)
        c->held_windows++;
    c->win_budget = c->win_busy = c->win_interval = 0;
    c->win_samples = c->win_late = 0;
}

// Takes the highest lower level whose predicted load meets the target, or the floor if none does.
// At level 5 with load 1.0, share 0.6 and target 0.75, level 4 predicts 0.784 and level 3 predicts
// 0.616, so it goes to 3.
void res_step_down(DynresController* c, double now, const char* reason)
{
    const int cur = c->level;
    int target = c->floor;
    for (int t = cur - 1; t > c->floor; t--)
        if (predict(c, c->load, cur, t) <= c->params.down_target_load) {
            target = t;
            break;
        }
    note_level_left(c, cur, now);
    start_check(c, target, 1);
    c->level = target;
    c->last_down_time = c->last_step_time = now;
    c->last_step_up = 0;
    c->headroom = 0;
    c->up_ready = 0;
    // A negative load marks "no previous window", so the two-window busy test cannot pair windows
    // from different levels.
    c->prev_load = -1;
    c->downs++;
    set_reason(c, now, reason);
}

// The caller must have checked that the level is below the ceiling. The window in progress is
// kept, so it can mix samples from both levels.
void res_step_up(DynresController* c, double now)
{
    start_check(c, c->level + 1, 0);
    c->level++;
    c->entered_at[c->level] = now;
    c->last_step_time = now;
    c->last_step_up = 1;
    c->headroom = 0;
    c->up_ready = 0;
    c->prev_load = -1;
    c->ups++;
    set_reason(c, now, "headroom");
}

int res_close_window(DynresController* c, double now)
{
    const DynresParams& p = c->params;
    const double budget = c->win_budget;
    // The budget cannot be zero here: a window closes only after a sample with a positive target
    // was added.
    c->load = c->win_busy / budget;
    c->vblank_hz = c->win_interval > 0 ? c->win_samples / c->win_interval : 0.0;
    c->late = c->win_late;
    c->closed = 1;
    c->windows++;
    c->win_budget = c->win_busy = c->win_interval = 0;
    c->win_samples = c->win_late = 0;

    int first_after_step = 0;
    // The first window to close after a step is neither judged nor acted on, since an up step may
    // have landed in the middle of it. The second one decides.
    if (c->chk_pending && ++c->chk_windows == 1) {
        first_after_step = 1;
    } else if (c->chk_pending) {
        c->chk_pending = 0;
        // An ineffective step schedules its undo and teaches nothing; the share is learned only
        // from the other steps.
        if (down_ineffective(c, c->load)) {
            block_down(c, now);
            c->undo_level = c->chk_from;
            c->undo_at = now + p.undo_delay_s;
            set_reason(c, now, "down step did not lower the load (not resolution-bound)");
        } else {
            learn_share(c, c->load);
        }
    }
    // Zero means no undo is pending, which works because levels start at 1. The undo counts as an
    // up step for the settle time but starts no new check.
    if (c->undo_level && now >= c->undo_at) {
        const int u = clamp_level(c, c->undo_level);
        c->undo_level = 0;
        if (u != c->level) {
            c->undos++;
            c->level = u;
            c->last_step_time = now;
            c->last_step_up = 1;
            c->prev_load = -1;
            c->headroom = 0;
            c->up_ready = 0;
            set_reason(c, now, "undo");
            return c->level;
        }
    }
    up_block_reset(c, now);
    const double previous = c->prev_load;
    c->prev_load = c->load;
    // No step is taken while an undo is waiting, so the level it returns from is still the one
    // that was judged.
    if (first_after_step || c->undo_level)
        return c->level;

    // Either one window with high load and enough late frames, or two windows in a row above the
    // sustained limit without needing late frames.
    const bool busy = (c->load >= p.busy_load && c->late >= p.busy_late_frames) ||
                      (c->load > p.sustained_busy_load && previous > p.sustained_busy_load);
    if (busy) {
        c->headroom = 0;
        c->up_ready = 0;
        // Enough late frames bypass the interval between down steps, but not the down block.
        if (c->level > c->floor && now >= c->down_blocked_until &&
            (now - c->last_down_time >= p.down_interval_s || c->late >= p.down_late_frames))
            res_step_down(c, now, c->late < p.busy_late_frames ? "busy for two windows" : "busy with late frames");
        return c->level;
    }
    if (c->level >= c->ceiling) {
        c->headroom = 0;
        c->up_ready = 0;
        return c->level;
    }
    // Headroom is counted in seconds of budget over consecutive windows. One late frame, or a
    // prediction that does not fit at the next level, starts it again from zero.
    if (c->late > 0)
        c->headroom = 0;
    else if (predict(c, c->load, c->level, c->level + 1) <= p.headroom_load)
        c->headroom += budget;
    else
        c->headroom = 0;
    const double settle = c->last_step_up ? p.up_after_up_s : p.up_after_down_s;
    // This only grants permission; dynres_sample takes the step on a later sample with time to
    // spare. The 1e-9 absorbs rounding in sums of frame times.
    c->up_ready = c->headroom >= p.headroom_s - 1e-9 && now - c->last_step_time >= settle &&
                  now >= c->up_blocked_until[c->level + 1];
    return c->level;
}

// ---- The render-thread controller ----------------------------------------------------------

void rt_discard_window(DynrtController* c)
{
    if (c->win_samples > 0)
        c->held_windows++;
    c->win_budget = c->win_interval = c->win_render = c->win_bp = c->win_fg = 0;
    c->win_samples = c->win_frames = 0;
}

// Serves both directions, so `to` must differ from the current level: an equal level would be
// booked as an up step.
void rt_step(DynrtController* c, double now, int to, const char* reason)
{
    const int down = to < c->level;
    start_check(c, to, down);
    // Kept so that rt_check_step can recognise a step that drained the queue even if the load
    // barely moved.
    c->chk_bp_before = c->bp_share;
    if (down) {
        note_level_left(c, c->level, now);
        c->last_down_time = now;
        c->downs++;
    } else {
        c->entered_at[to] = now;
        c->ups++;
    }
    c->level = to;
    c->last_step_time = now;
    c->over_run = 0;
    c->headroom = 0;
    set_reason(c, now, reason);
}

// The step check two windows after a step: 1 when it undid the step (the window is decided).
int rt_check_step(DynrtController* c, double now)
{
    const DynrtParams& p = c->params;
    if (!c->chk_pending || ++c->chk_windows < 2)
        return 0;
    c->chk_pending = 0;
    // Going from a full queue to an empty one counts as success whatever the load did.
    const bool ring_relieved = c->chk_bp_before >= p.queue_full_share && c->bp_share < p.queue_empty_share;
    if (down_ineffective(c, c->load) && !ring_relieved) {
        c->descent_armed = 0;
        // A second strike returns to the level before the first one. If 6 to 5 and then 5 to 4
        // both fail, max(5, 6) restores 6.
        if (c->strike) {
            c->strike = 0;
            block_down(c, now);
            const int u = clamp_level(c, std::max(c->chk_from, c->strike_level));
            if (u != c->level) {
                c->undos++;
                c->last_step_time = now;
                c->level = u;
            }
            c->over_run = 0;
            c->headroom = 0;
            set_reason(c, now, "two down steps did not lower the cost: undone, down steps blocked");
            return 1;
        }
        c->strike = 1;
        c->strike_level = c->chk_from;
        c->strike_time = now;
        set_reason(c, now, "down step removed less than predicted (one strike)");
        // After a single strike the window is still open for decisions, so the caller may step
        // down again at once.
        return 0;
    }
    if (c->chk_down)
        c->strike = 0;
    learn_share(c, c->load);
    return 0;
}

int rt_close_window(DynrtController* c, double now)
{
    const DynrtParams& p = c->params;
    const double budget = c->win_budget, interval = c->win_interval, render = c->win_render;
    const double bp = c->win_bp, fg = c->win_fg;
    const int samples = c->win_samples, frames = c->win_frames;
    // The totals are cleared before any return below, so each path leaves an empty window behind.
    c->win_budget = c->win_interval = c->win_render = c->win_bp = c->win_fg = 0;
    c->win_samples = c->win_frames = 0;
    c->windows++;
    // Too few frames make the cost per frame unreliable, and none would divide by zero. The
    // pending check is dropped, so that step is neither punished nor learned from.
    if (frames < 1 || frames < p.min_frames_per_sample * samples) {
        c->thin_windows++;
        c->over_run = 0;
        c->headroom = 0;
        c->chk_pending = 0;
        return c->level;
    }
    // Cost per rendered frame against the budget of one sample. With 60 samples of 16.7 ms and 30
    // frames taking 600 ms in total, a frame costs 20 ms and the load is 1.2, although the total
    // fits the window's budget.
    const double mean_budget = budget / samples, per_frame = render / frames;
    c->load = per_frame / mean_budget;
    c->load_net = (render - fg) / frames / mean_budget;
    c->bp_share = interval > 0 ? bp / interval : 0.0;
    c->guest_hz = interval > 0 ? samples / interval : 0.0;
    c->closed = 1;

    // A zero deadline means armed but not started; the time limit begins with the first window
    // that has enough frames.
    if (c->descent_armed) {
        if (c->descent_until == 0)
            c->descent_until = now + p.descent_s;
        else if (now > c->descent_until)
            c->descent_armed = 0;
    }
    c->guest_bound = 0;
    const double mean_interval = interval / samples;
    // The queue is empty and samples arrive late, yet rendering takes only a small part of the
    // interval. Such a window is not treated as over budget.
    if (c->bp_share < p.queue_empty_share && mean_interval > p.guest_late_factor * mean_budget) {
        c->guest_bound = per_frame < p.guest_bound_load * mean_interval;
        if (c->guest_bound)
            c->guest_bound_windows++;
    }
    // An undo settles this window; going on would let the same load trigger another down step.
    if (rt_check_step(c, now))
        return c->level;
    if (c->strike && now - c->strike_time > p.strike_s)
        c->strike = 0;
    up_block_reset(c, now);

    const bool ring_full = c->bp_share >= p.queue_full_share;
    c->over = !c->guest_bound && (ring_full || c->load >= 1.0 - p.over_margin);
    if (c->over) {
        c->over_run++;
        c->headroom = 0;
        if (c->level <= c->floor) {
            set_reason(c, now, "over budget at the floor");
        } else if (now >= c->down_blocked_until) {
            const bool whole = c->load >= p.interval_load;
            // A full queue or a load at interval_load acts at once, while a milder overrun must
            // last over_windows windows in a row.
            if (ring_full || whole || c->over_run >= p.over_windows) {
                const char* reason = ring_full ? "queue full (render thread behind)"
                                     : whole   ? "render cost over the interval"
                                               : "render cost over budget";
                int to = c->level - 1;
                // A full queue alone does not qualify for the fast descent. The prediction
                // replaces the single step only when it lands lower.
                if (c->descent_armed && (whole || c->over_run >= p.over_windows)) {
                    const int d = dynrt_descent_target(c, c->load, c->level);
                    if (d < to) {
                        c->fast_downs++;
                        reason = "fast descent (predicted from area)";
                        to = d;
                    }
                    c->descent_used = 1;
                }
                rt_step(c, now, to, reason);
            }
        }
        return c->level;
    }
    c->over_run = 0;
    // Once a descent has been used, the first window back within budget disarms it; until then it
    // can jump again.
    if (c->descent_used)
        c->descent_armed = c->descent_used = 0;
    // Sets the reason only; the window still goes through the headroom test below.
    if (c->guest_bound)
        set_reason(c, now, "guest-bound (no step)");
    if (c->level >= c->ceiling) {
        c->headroom = 0;
        return c->level;
    }
    // Headroom also needs an empty queue, because a waiting queue means the render thread is
    // already behind.
    if (c->bp_share < p.queue_empty_share && predict(c, c->load, c->level, c->level + 1) <= p.headroom_load)
        c->headroom += budget;
    else
        c->headroom = 0;
    if (c->headroom >= p.headroom_s - 1e-9 && now - c->last_step_time >= p.up_interval_s &&
        now >= c->up_blocked_until[c->level + 1]) {
        c->descent_armed = 0;
        rt_step(c, now, c->level + 1, "headroom");
    }
    return c->level;
}

} // namespace

// The values are matched to the struct's members by position, so reordering or inserting a member
// shifts them without a compile error where the types still convert.
void dynres_default_params(DynresParams* p)
{
    *p = DynresParams{0.5, 1.1, 4.0, 1.0, 0.9, 2, 0.92, 0.8, 2.0, 6, 0.3, 1.0, 30.0, 480.0, 300.0,
                      0.75, 3.0, 3.0, 5.0, 10.0, 10.0, 160.0, 60.0, 0.6, 0.3, 0.004};
}

void dynrt_default_params(DynrtParams* p)
{
    *p = DynrtParams{0.25, 0.15, 2, 1.0, 0.05, 0.01, 1.03, 0.9, 0.7, 3.0, 2.0, 0.3, 20.0, 320.0,
                     300.0, 2.0, 10.0, 10.0, 160.0, 60.0, 0.8, 0.3, 4.0, 1.0, 0.5, 6.0, 0.78};
}

void dynres_init(DynresController* c, const DynresParams* p, int floor, int ceiling, int start)
{
    init_common(c, p, dynres_default_params, floor, ceiling, start);
    c->step_cost_s = c->params.step_cost_s;
    c->prev_load = -1;
}

void dynrt_init(DynrtController* c, const DynrtParams* p, int floor, int ceiling, int start)
{
    init_common(c, p, dynrt_default_params, floor, ceiling, start);
    // The deadline is left at zero by the initialisation, so the time limit starts with the first
    // usable window.
    c->descent_armed = c->params.descent_s > 0;
}

int dynres_force(DynresController* c, int level)
{
    res_discard_window(c);
    // A pending undo would otherwise move the level after the force is released.
    if (level >= 1)
        c->undo_level = 0;
    return force(c, level);
}

int dynrt_force(DynrtController* c, int level)
{
    rt_discard_window(c);
    return force(c, level);
}

void dynres_note_step_cost(DynresController* c, double seconds)
{
    // A running average with weight 0.3: an estimate of 4 ms and a measurement of 10 ms give 5.8
    // ms. Zero or negative measurements are ignored.
    if (seconds > 0)
        c->step_cost_s += (seconds - c->step_cost_s) * 0.3;
}

void dynres_hold(DynresController* c, double now, double seconds)
{
    // A hold can be extended but never shortened by a later, smaller request.
    c->hold_until = std::max(c->hold_until, now + std::max(seconds, 0.0));
    res_discard_window(c);
    c->prev_load = -1;
    c->headroom = 0;
    c->up_ready = 0;
    // The load after an interruption is not compared with the one before the step, so the check is
    // dropped. A pending undo survives.
    c->chk_pending = 0;
}

void dynrt_hold(DynrtController* c, double now, double seconds)
{
    c->hold_until = std::max(c->hold_until, now + std::max(seconds, 0.0));
    rt_discard_window(c);
    c->headroom = 0;
    c->over_run = 0;
    c->chk_pending = 0;
}

int dynres_sample(DynresController* c, double now, const DynresSample* s)
{
    // Written as a negation so that a NaN target is rejected along with zero and negative ones.
    if (c->forced || !s || !(s->target > 0))
        return c->level;
    const DynresParams& p = c->params;
    if (s->skipped || now < c->hold_until) {
        res_discard_window(c);
        return c->level;
    }
    if (s->interval > p.gap_factor * s->target) {
        dynres_hold(c, now, p.gap_hold_s);
        set_reason(c, now, "gap");
        return c->level;
    }
    // The step waits for a frame with room for its cost. With a 16.7 ms target, 10 ms busy and a 4
    // ms step cost, 4 <= 6.7 and it happens now; this sample is then left out of the window.
    if (c->up_ready && c->step_cost_s <= s->target - std::max(s->busy, 0.0) && c->level < c->ceiling) {
        res_step_up(c, now);
        return c->level;
    }
    c->win_budget += s->target;
    c->win_busy += std::max(s->busy, 0.0);
    c->win_interval += s->interval;
    c->win_samples++;
    if (s->interval > p.late_factor * s->target)
        c->win_late++;
    // The window is measured in target time, not elapsed time: 0.5 s at 60 Hz closes after 30
    // samples however late they were.
    if (c->win_budget >= p.window_s - 1e-9)
        return res_close_window(c, now);
    return c->level;
}

int dynrt_sample(DynrtController* c, double now, const DynrtSample* s)
{
    if (c->forced || !s || !(s->target > 0))
        return c->level;
    const DynrtParams& p = c->params;
    if (s->skipped || now < c->hold_until) {
        rt_discard_window(c);
        return c->level;
    }
    // Time spent waiting on the queue is subtracted first, so backpressure is not mistaken for a
    // gap. Unlike dynrt_hold, this keeps the headroom, the overrun count and a pending check.
    if (s->interval - std::max(s->backpressure, 0.0) > p.gap_factor * s->target) {
        c->hold_until = std::max(c->hold_until, now + std::max(p.gap_hold_s, 0.0));
        rt_discard_window(c);
        set_reason(c, now, "gap");
        return c->level;
    }
    c->win_budget += s->target;
    c->win_interval += s->interval;
    c->win_samples++;
    // Samples without a frame still add budget and interval above. Capping framegen at the render
    // time keeps the net cost from going negative.
    if (s->frames > 0 && s->render >= 0) {
        c->win_frames += s->frames;
        c->win_render += s->render;
        c->win_fg += std::min(s->render, std::max(s->framegen, 0.0));
    }
    if (s->backpressure > 0)
        c->win_bp += s->backpressure;
    if (c->win_budget >= p.window_s - 1e-9)
        return rt_close_window(c, now);
    return c->level;
}

double dynres_up_blocked_s(const DynresController* c, int level, double now) { return up_blocked_s(c, level, now); }
double dynrt_up_blocked_s(const DynrtController* c, int level, double now) { return up_blocked_s(c, level, now); }
double dynres_predict(const DynresController* c, double load, int from, int to) { return predict(c, load, from, to); }
double dynrt_predict(const DynrtController* c, double load, int from, int to) { return predict(c, load, from, to); }

void dynrt_arm_descent(DynrtController* c)
{
    if (c->params.descent_s > 0) {
        c->descent_armed = 1;
        c->descent_until = 0;
    }
}

// Assumes the whole load scales with area, unlike predict. At level 6 with load 1.5 and a limit of
// 0.78, level 5 gives 1.04 and level 4 gives 0.67, so the result is 4. If nothing above the floor
// fits, the floor is returned, but never a level above the current one.
int dynrt_descent_target(const DynrtController* c, double load, int level)
{
    for (int l = level - 1; l > c->floor; l--)
        if (c->params.descent_load >= double(l) * l * load / (double(level) * level))
            return l;
    return std::min(c->floor, level);
}
