// The rollback episode object's life, queries, phases, agreement and event queue (see
// sknt_rollback.h); the sealed rows are sknt_rollback_seal.cpp's, the quorum
// sknt_rollback_quorum.cpp's.
#include "netplay/lib/sknt_rollback.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t k_default_seats = 2;
constexpr uint32_t k_max_runway = 32;
constexpr uint32_t k_default_slack = 2;
constexpr uint32_t k_max_slack = 8;
constexpr uint32_t k_max_light_depth = 32;
constexpr uint32_t k_light_unresolved_span = 3; // with nothing resolved, a light tip spans under this

// Replaces zeros with defaults and cuts values that are too large, so the rest of the object can
// use the config without checking it again.
SkntRollbackConfig clamp(const SkntRollbackConfig& in)
{
    SkntRollbackConfig c = in;
    if (c.seal_capacity == 0 || c.seal_capacity > SKNT_RB_MAX_SEAL)
        c.seal_capacity = SKNT_RB_MAX_SEAL;
    if (c.seats == 0)
        c.seats = k_default_seats;
    if (c.seats > SKNT_RB_SEATS)
        c.seats = SKNT_RB_SEATS;
    if (c.tip_runway > k_max_runway)
        c.tip_runway = k_max_runway;
    // All ones asks for no slack at all, while 0 asks for the default, which applies only with a
    // runway: runway 5 and slack 0 give 2. The all-ones test has to come before the upper limit,
    // which would turn it into 8.
    if (c.tip_seal_slack == 0xFFFFFFFFu)
        c.tip_seal_slack = 0;
    else if (c.tip_seal_slack == 0)
        c.tip_seal_slack = in.tip_runway != 0 ? k_default_slack : 0;
    else if (c.tip_seal_slack > k_max_slack)
        c.tip_seal_slack = k_max_slack;
    if (c.light_tip_depth == 0)
        c.light_tip_depth = SKNT_RB_LIGHT_TIP_DEPTH;
    if (c.light_tip_depth > k_max_light_depth)
        c.light_tip_depth = k_max_light_depth;
    return c;
}

// Moves resolved_through forward only, so a late or repeated report of an older tick changes
// nothing. Lowering it takes sknt_rb_demote_resolved_through.
void raise_resolved(SkntRollback* rb, uint32_t tick)
{
    if (tick > rb->resolved_through)
        rb->resolved_through = tick;
}

} // namespace

// Returns null when an argument or one of the three required callbacks is missing, when the seat
// is out of range or when memory runs out. The object belongs to the caller until sknt_rb_destroy.
SkntRollback* sknt_rb_create(const SkntRollbackConfig* config, const SkntRollbackCallbacks* callbacks)
{
    if (!config || !callbacks || !callbacks->load_state || !callbacks->advance_sim || !callbacks->get_input_row)
        return nullptr;
    const SkntRollbackConfig c = clamp(*config);
    // A local seat equal to the seat count is allowed and makes an observer. The clamped count is
    // used: with seats left at 0 it is 2, so seat 2 observes and seat 3 is refused.
    if (c.local_seat > c.seats)
        return nullptr;
    auto* rb = static_cast<SkntRollback*>(std::calloc(1, sizeof(SkntRollback)));
    if (!rb)
        return nullptr;
    // Sized for SKNT_RB_SEATS whatever the configured seat count, with seal_capacity rows for
    // each.
    rb->sealed_rows = static_cast<SkntInputFrame*>(std::calloc(size_t(c.seal_capacity) * SKNT_RB_SEATS, sizeof(SkntInputFrame)));
    if (!rb->sealed_rows) {
        std::free(rb);
        return nullptr;
    }
    rb->config = c;
    rb->callbacks = *callbacks;
    rb->corrected_seat = -1;
    return rb;
}

// Goes back to idle, forgets the current episode and drops the queued events. The row memory stays
// allocated, but with sealed cleared its rows no longer count.
void sknt_rb_session_reset(SkntRollback* rb)
{
    if (!rb)
        return;
    rb->phase = SKNT_RB_PHASE_IDLE;
    rb->epoch = rb->mismatch_tick = rb->load_tick = rb->target_tick = 0;
    rb->local_origin = rb->from_peer = rb->corr_flags = 0;
    rb->corrected_seat = -1;
    std::memset(rb->authority, 0, sizeof rb->authority);
    rb->seal_span = rb->seal_base = 0;
    rb->sealed = 0;
    rb->event_read = rb->event_write = 0;
}

void sknt_rb_destroy(SkntRollback* rb)
{
    if (!rb)
        return;
    std::free(rb->sealed_rows);
    std::free(rb);
}

uint32_t sknt_rb_get_phase(const SkntRollback* rb) { return rb ? rb->phase : 0; }
// A committed or aborted episode still counts as active until the phase is set back to idle.
int sknt_rb_is_active(const SkntRollback* rb) { return rb && rb->phase != SKNT_RB_PHASE_IDLE; }
int sknt_rb_is_resimulating(const SkntRollback* rb)
{
    // A range test, so it depends on the numeric order of the phase constants; a phase inserted
    // between these two would count as resimulating.
    return rb && rb->phase >= SKNT_RB_PHASE_AWAIT_BASELINE && rb->phase <= SKNT_RB_PHASE_VERIFY;
}
int sknt_rb_is_tip_holding(const SkntRollback* rb) { return rb && rb->phase == SKNT_RB_PHASE_TIP_HOLD; }
uint32_t sknt_rb_get_tip_runway(const SkntRollback* rb) { return rb ? rb->config.tip_runway : 0; }
uint32_t sknt_rb_get_tip_seal_slack(const SkntRollback* rb) { return rb ? rb->config.tip_seal_slack : 0; }
uint32_t sknt_rb_get_light_tip_max_depth(const SkntRollback* rb)
{
    // Without an object this gives the library default, where the neighbouring getters give 0.
    return rb ? rb->config.light_tip_depth : SKNT_RB_LIGHT_TIP_DEPTH;
}
uint32_t sknt_rb_get_epoch_id(const SkntRollback* rb) { return rb ? rb->epoch : 0; }
uint32_t sknt_rb_get_mismatch_tick(const SkntRollback* rb) { return rb ? rb->mismatch_tick : 0; }
uint32_t sknt_rb_get_load_tick(const SkntRollback* rb) { return rb ? rb->load_tick : 0; }
uint32_t sknt_rb_get_target_tick(const SkntRollback* rb) { return rb ? rb->target_tick : 0; }
int sknt_rb_is_observer(const SkntRollback* rb) { return rb && rb->config.local_seat >= rb->config.seats; }
int32_t sknt_rb_get_corrected_slot(const SkntRollback* rb) { return rb ? rb->corrected_seat : -1; }
int sknt_rb_is_from_peer_notify(const SkntRollback* rb) { return rb && rb->from_peer; }
uint8_t sknt_rb_get_corr_flags(const SkntRollback* rb) { return rb ? rb->corr_flags : 0; }
int sknt_rb_recommend_light_tip(const SkntRollback* rb) { return rb && (rb->corr_flags & 1u); }
int sknt_rb_inputs_sealed(const SkntRollback* rb) { return rb && rb->sealed; }
uint32_t sknt_rb_get_seal_span(const SkntRollback* rb) { return rb ? rb->seal_span : 0; }
uint32_t sknt_rb_get_seal_base_tick(const SkntRollback* rb) { return rb ? rb->seal_base : 0; }
uint32_t sknt_rb_resolved_through(const SkntRollback* rb) { return rb ? rb->resolved_through : 0; }

// Starts an episode from b whatever the current phase, discarding the earlier seal state and
// authority. The phase is set last, after the fields that describe the episode.
void sknt_rb_begin_episode(SkntRollback* rb, const SkntEpisodeBegin* b)
{
    if (!rb || !b)
        return;
    rb->epoch = b->epoch;
    rb->mismatch_tick = b->mismatch_tick;
    rb->load_tick = b->load_tick;
    rb->target_tick = b->target_tick;
    rb->corrected_seat = b->corrected_seat;
    rb->local_origin = b->local_origin;
    rb->from_peer = b->from_peer;
    rb->corr_flags = b->corr_flags;
    // Bit 0 of corr_flags recommends a light tip. Only a local episode is judged here, and the bit
    // is added, not cleared, if the caller already set it; for one from a peer the flags are kept
    // as they came.
    if (!b->from_peer
        && sknt_rb_is_light_tip_candidate_ex(b->load_tick, b->target_tick, rb->resolved_through,
                                             rb->config.light_tip_depth))
        rb->corr_flags |= 1u;
    rb->sealed = 0;
    rb->seal_span = 0;
    std::memset(rb->authority, 0, sizeof rb->authority);
    rb->phase = SKNT_RB_PHASE_BEGUN;
}

void sknt_rb_set_phase(SkntRollback* rb, uint32_t phase)
{
    if (!rb)
        return;
    rb->phase = phase;
    // An abort raises resolved_through to the target just as a commit does; other phases leave it
    // alone.
    if (phase == SKNT_RB_PHASE_COMMITTED || phase == SKNT_RB_PHASE_ABORTED)
        raise_resolved(rb, rb->target_tick);
}

// Works only from VERIFY with sealed inputs and returns 0 without any change otherwise. The target
// counts as resolved from here on, before the episode is committed.
int sknt_rb_enter_tip_hold(SkntRollback* rb)
{
    if (!rb || rb->phase != SKNT_RB_PHASE_VERIFY || !rb->sealed)
        return 0;
    raise_resolved(rb, rb->target_tick);
    rb->phase = SKNT_RB_PHASE_TIP_HOLD;
    return 1;
}

void sknt_rb_on_post_match(SkntRollback* rb)
{
    if (!rb)
        return;
    raise_resolved(rb, rb->target_tick);
    rb->phase = SKNT_RB_PHASE_COMMITTED;
}

// Returns to VERIFY but leaves resolved_through as it is, even if a tip hold has already raised
// it.
void sknt_rb_on_post_diverge(SkntRollback* rb)
{
    if (rb)
        rb->phase = SKNT_RB_PHASE_VERIFY;
}

// Marks the target as resolved without changing the phase.
void sknt_rb_commit_promote_sealed(SkntRollback* rb)
{
    if (rb)
        raise_resolved(rb, rb->target_tick);
}

uint32_t sknt_rb_suggest_target(const SkntRollback* rb, uint32_t a, uint32_t b)
{
    const uint32_t larger = a > b ? a : b;
    const uint32_t slack = rb ? rb->config.tip_seal_slack : 0;
    // Adds the slack unless the sum would overflow: 100 and 104 with slack 2 give 106, while
    // 0xFFFFFFFF stays as it is.
    return larger > 0xFFFFFFFFu - slack ? larger : larger + slack;
}

int sknt_rb_is_light_tip_candidate_ex(uint32_t load, uint32_t target, uint32_t resolved_through, uint32_t max_depth)
{
    // The order test comes first because an unsigned target - load would wrap to a huge span.
    if (target < load || target - load > max_depth)
        return 0;
    if (resolved_through != 0)
        return load >= resolved_through;
    return target - load < k_light_unresolved_span;
}

int sknt_rb_is_light_tip_candidate(uint32_t load, uint32_t target, uint32_t resolved_through)
{
    return sknt_rb_is_light_tip_candidate_ex(load, target, resolved_through, SKNT_RB_LIGHT_TIP_DEPTH);
}

void sknt_rb_set_peer_convergence(SkntRollback* rb, uint32_t tick)
{
    if (rb)
        raise_resolved(rb, tick);
}

void sknt_rb_demote_resolved_through(SkntRollback* rb, uint32_t tick)
{
    if (rb && tick < rb->resolved_through)
        rb->resolved_through = tick;
}

void sknt_rb_enqueue_event(SkntRollback* rb, const SkntRollbackEvent* event)
{
    if (!rb || !event)
        return;
    const uint32_t next = (rb->event_write + 1) % SKNT_RB_EVENTS;
    // One slot stays empty, since equal indices mean an empty queue; it holds at most
    // SKNT_RB_EVENTS - 1 events.
    if (next == rb->event_read % SKNT_RB_EVENTS)
        return; // full: dropped without notice
    rb->events[rb->event_write % SKNT_RB_EVENTS] = *event;
    rb->event_write = next;
}

// Hands out the oldest event first and returns 0, leaving out untouched, when none is waiting.
int sknt_rb_drain_next_event(SkntRollback* rb, SkntRollbackEvent* out)
{
    if (!rb || !out || !sknt_rb_has_pending_events(rb))
        return 0;
    *out = rb->events[rb->event_read % SKNT_RB_EVENTS];
    rb->event_read = (rb->event_read + 1) % SKNT_RB_EVENTS;
    return 1;
}

int sknt_rb_has_pending_events(const SkntRollback* rb)
{
    return rb && rb->event_read % SKNT_RB_EVENTS != rb->event_write % SKNT_RB_EVENTS;
}
