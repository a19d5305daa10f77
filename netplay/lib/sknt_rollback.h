// The rollback episode object: the bookkeeping of one episode at a time (the tick reloaded,
// the tick the replay must reach, the phase, the inputs every seat plays during the replay,
// through which tick the peers agree the timeline is settled, a small event queue), and the
// quorum record that collects the per-seat answers of one epoch. It drives nothing: the match
// layer's rollback driver moves the phases, loads snapshots and replays; this object asks its
// host only for input rows (while sealing, extending and re-signing) and, from its
// stick-replace decision, the policy hooks. One heap record, no allocation after creation.
//
// Words: seats are 0..7; a sealed row is the input frame one seat plays at one tick of the
// sealed span (base .. base + span - 1), its tick field always its row's tick; a row is
// authoritative when its seat's bit in the authority bitmap is set (the seat's own answer came
// in); the resolved-through tick only grows, except through sknt_rb_demote_resolved_through.
// Phases: 0 idle, 1 begun, 2 awaiting baseline, 3 Replay, 4 Verify, 5 TipHold, 6 committed,
// 7 aborted; 2..4 count as resimulating, anything but 0 as active.
//
// Every call accepts a null object (or quorum) and answers 0, false, -1 for the corrected seat
// or 16 for the light-tip depth; out-of-range seats, ticks outside the sealed span and foreign
// epochs or bases change nothing.
#pragma once

#include "netplay/lib/sknt_input_contract.h"
#include "netplay/lib/sknt_input_frame.h"

#include <cstdint>

inline constexpr uint32_t SKNT_RB_SEATS = 8;
inline constexpr uint32_t SKNT_RB_MAX_SEAL = 64;
inline constexpr uint32_t SKNT_RB_EVENTS = 8;
inline constexpr uint32_t SKNT_RB_LIGHT_TIP_DEPTH = 16;

enum : uint32_t {
    SKNT_RB_PHASE_IDLE = 0,
    SKNT_RB_PHASE_BEGUN = 1,
    SKNT_RB_PHASE_AWAIT_BASELINE = 2,
    SKNT_RB_PHASE_REPLAY = 3,
    SKNT_RB_PHASE_VERIFY = 4,
    SKNT_RB_PHASE_TIP_HOLD = 5,
    SKNT_RB_PHASE_COMMITTED = 6,
    SKNT_RB_PHASE_ABORTED = 7,
};

struct SkntRollbackConfig {
    uint32_t local_seat;
    uint32_t input_delay;      // kept, not read here
    uint32_t seal_capacity;    // 1..64 stays; 0 or above 64 becomes 64
    uint32_t seats;            // 0 becomes 2, above 8 becomes 8
    uint32_t tip_runway;       // cut to 32
    uint32_t tip_seal_slack;   // 0xFFFFFFFF: 0; 0: 2 when a runway was asked; above 8: 8
    uint32_t light_tip_depth;  // 0 becomes 16, above 32 becomes 32
    uint32_t expected_peers;   // bit n: seat n's rows are expected; 0 every seat
};

// The host's side, copied at creation. Load state, advance and get input row are required;
// only get input row and the policy are called by this object, the rest are kept for the
// driver's own use.
struct SkntRollbackCallbacks {
    void* user;
    int (*save_state)(void* user, uint32_t tick);
    int (*load_state)(void* user, uint32_t tick);
    int (*advance_sim)(void* user);
    uint32_t (*state_digest)(void* user);
    int (*hash_confirm_through)(void* user, uint32_t tick);
    // 1 when out was filled with the seat's frame for the tick.
    int (*get_input_row)(void* user, uint32_t seat, uint32_t tick, SkntInputFrame* out);
    SkntStickPolicy policy;
};

struct SkntRollbackEvent {
    uint8_t bytes[28]; // opaque: stored and handed back unread
};

struct SkntEpisodeBegin {
    uint32_t epoch;
    uint32_t mismatch_tick;
    uint32_t load_tick;
    uint32_t target_tick;
    int32_t corrected_seat; // -1 none
    uint8_t local_origin;
    uint8_t from_peer;
    uint8_t corr_flags; // bit 0: may run as a light tip
};

struct SkntRollback {
    SkntRollbackConfig config; // after the clamps
    SkntRollbackCallbacks callbacks;
    uint32_t phase;
    uint32_t epoch;
    uint32_t mismatch_tick;
    uint32_t load_tick;
    uint32_t target_tick;
    int32_t corrected_seat;
    uint8_t local_origin;
    uint8_t from_peer;
    uint8_t corr_flags;
    SkntInputFrame* sealed_rows; // seal capacity x 8: tick base+i of seat s at i x 8 + s
    uint32_t seal_span;
    uint32_t seal_base;
    uint8_t sealed;
    uint64_t authority[SKNT_RB_SEATS]; // bit i: the row of tick base+i is authoritative
    uint32_t resolved_through;
    SkntRollbackEvent events[SKNT_RB_EVENTS];
    uint32_t event_read;
    uint32_t event_write;
};

// The per-seat answers of one epoch (baseline or post-replay digests), caller-owned.
struct SkntRollbackQuorum {
    uint32_t seat_mask; // low 8 bits
    uint32_t epoch;
    uint32_t answered;
    uint32_t ready;
    uint32_t values[SKNT_RB_SEATS][4];
};

// Creation and life. Null when a record is missing, load, advance or get input row is null,
// the local seat is above the clamped seat count, or memory runs out.
SkntRollback* sknt_rb_create(const SkntRollbackConfig* config, const SkntRollbackCallbacks* callbacks);
void sknt_rb_session_reset(SkntRollback* rb); // back to idle; the resolved-through tick stays
void sknt_rb_destroy(SkntRollback* rb);

// Queries.
uint32_t sknt_rb_get_phase(const SkntRollback* rb);
int sknt_rb_is_active(const SkntRollback* rb);
int sknt_rb_is_resimulating(const SkntRollback* rb);
int sknt_rb_is_tip_holding(const SkntRollback* rb);
uint32_t sknt_rb_get_tip_runway(const SkntRollback* rb);
uint32_t sknt_rb_get_tip_seal_slack(const SkntRollback* rb);
uint32_t sknt_rb_get_light_tip_max_depth(const SkntRollback* rb);
uint32_t sknt_rb_get_epoch_id(const SkntRollback* rb);
uint32_t sknt_rb_get_mismatch_tick(const SkntRollback* rb);
uint32_t sknt_rb_get_load_tick(const SkntRollback* rb);
uint32_t sknt_rb_get_target_tick(const SkntRollback* rb);
int sknt_rb_is_observer(const SkntRollback* rb); // local seat at or above the seat count
int32_t sknt_rb_get_corrected_slot(const SkntRollback* rb);
int sknt_rb_is_from_peer_notify(const SkntRollback* rb);
uint8_t sknt_rb_get_corr_flags(const SkntRollback* rb);
int sknt_rb_recommend_light_tip(const SkntRollback* rb);
int sknt_rb_inputs_sealed(const SkntRollback* rb);
uint32_t sknt_rb_get_seal_span(const SkntRollback* rb);
uint32_t sknt_rb_get_seal_base_tick(const SkntRollback* rb);
uint32_t sknt_rb_resolved_through(const SkntRollback* rb);

// Episode control.
void sknt_rb_begin_episode(SkntRollback* rb, const SkntEpisodeBegin* begin);
void sknt_rb_set_phase(SkntRollback* rb, uint32_t phase); // unchecked; 6 and 7 raise resolved-through
int sknt_rb_enter_tip_hold(SkntRollback* rb);             // only from Verify with sealed inputs
void sknt_rb_on_post_match(SkntRollback* rb);
void sknt_rb_on_post_diverge(SkntRollback* rb);
void sknt_rb_commit_promote_sealed(SkntRollback* rb);
int sknt_rb_can_extend_target(const SkntRollback* rb, uint32_t tick);
int sknt_rb_extend_target(SkntRollback* rb, uint32_t tick);
// The larger tick plus the tip seal slack, or the larger tick alone when that overflows.
uint32_t sknt_rb_suggest_target(const SkntRollback* rb, uint32_t a, uint32_t b);
int sknt_rb_is_light_tip_candidate_ex(uint32_t load, uint32_t target, uint32_t resolved_through, uint32_t max_depth);
int sknt_rb_is_light_tip_candidate(uint32_t load, uint32_t target, uint32_t resolved_through);

// Sealed rows.
void sknt_rb_seal_inputs(SkntRollback* rb, uint32_t load_tick, uint32_t target_tick);
int sknt_rb_resign_slot_range(SkntRollback* rb, uint32_t seat, uint32_t first_tick, uint32_t last_tick);
// A peer's rows for one seat of this episode (epoch and seal base must match), rows[k] being the
// row of index first_row + k; a later peer target extends the span first.
int sknt_rb_apply_peer_seal_rows(SkntRollback* rb, uint32_t epoch, uint32_t seal_base, uint32_t peer_target,
                                 uint32_t seat, uint32_t first_row, const SkntInputFrame* rows, uint32_t row_count);
int sknt_rb_tick_in_sealed_span(const SkntRollback* rb, uint32_t tick);
// The row's present flag (0 outside the span or unsealed), with a copy when out is given.
uint8_t sknt_rb_get_sealed_frame(const SkntRollback* rb, uint32_t seat, uint32_t tick, SkntInputFrame* out);
int sknt_rb_seat_row_authoritative(const SkntRollback* rb, uint32_t seat, uint32_t tick);
int sknt_rb_peer_seal_rows_complete(const SkntRollback* rb, uint32_t seat);
uint32_t sknt_rb_expected_peer_mask(const SkntRollback* rb);
int sknt_rb_all_peer_seal_rows_complete(const SkntRollback* rb);
// 1 for valid arguments (outputs given, seat 0..7, sealed): the seat's rows from first_index,
// at most `most` of them, and their number.
int sknt_rb_export_seal_rows_chunk(const SkntRollback* rb, uint32_t seat, uint32_t first_index, uint32_t most,
                                   SkntInputFrame* out_rows, uint32_t* out_count);
// The contract's stick-replace decision with the default thresholds and the object's policy.
int sknt_rb_decide_stick_replace(const SkntRollback* rb, const SkntContractFrame* predicted,
                                 const SkntContractFrame* actual, int flag);

// Agreement.
void sknt_rb_set_peer_convergence(SkntRollback* rb, uint32_t tick); // raises only
void sknt_rb_demote_resolved_through(SkntRollback* rb, uint32_t tick); // lowers only

// Events: at most 7 wait; a full queue drops the new one silently.
void sknt_rb_enqueue_event(SkntRollback* rb, const SkntRollbackEvent* event);
int sknt_rb_drain_next_event(SkntRollback* rb, SkntRollbackEvent* out);
int sknt_rb_has_pending_events(const SkntRollback* rb);

// Quorum.
void sknt_rb_quorum_reset(SkntRollbackQuorum* q, uint32_t seat_mask, uint32_t epoch);
// Refused (0) for a seat above 7 or outside the mask, or another epoch; values may be null
// (zeros); a ready bit once set stays.
int sknt_rb_quorum_note(SkntRollbackQuorum* q, uint32_t seat, uint32_t epoch, const uint32_t* values4, int ready);
int sknt_rb_quorum_complete(const SkntRollbackQuorum* q);
int sknt_rb_quorum_all_ready(const SkntRollbackQuorum* q);
uint32_t sknt_rb_quorum_missing(const SkntRollbackQuorum* q);
uint32_t sknt_rb_quorum_not_ready(const SkntRollbackQuorum* q);
// The agreed four values against the lowest answered seat, the first dissenting seat (-1
// none); 1 when nobody dissents. local4, out4 and out_dissent may be null.
int sknt_rb_quorum_view(const SkntRollbackQuorum* q, const uint32_t* local4, uint32_t* out4, int32_t* out_dissent);
int sknt_rb_quorum_sole_seat(uint32_t mask); // the index of a single bit among 0..7, else -1
