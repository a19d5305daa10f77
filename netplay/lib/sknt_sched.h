// The rollback input scheduler: before each tick of a rollback match is admitted it decides
// whether the tick runs now, waits (naming why in the stall tag) or lets the match layer
// invent a missing remote input. It keeps the machines in phase (time sync), provisions the
// input delay from measured arrivals (auto delay), bumps it when admission keeps freezing at
// the prediction limit, and rebuilds its cushion after every rollback episode.
//
// Words: the sim tick is the tick about to be admitted; the wire tick is the tick whose inputs
// it consumes; the remote tip is the highest remote tick received and the remote lead that tip
// minus the sim tick; D is the input delay and P the prediction window; the gap is the wire
// tick minus the remote tip (0 below it). Times are u32 ms of the binding's clock, compared as
// wrapping differences. One process-wide instance; main thread only. Log lines go to stderr.
#pragma once

#include <cstdint>

struct SkntSession;
struct SkntSessionStats;

// What the scheduler knows of the match: pointers into the match layer's state and gates.
// Every pointer and gate may be null: a missing gate answers false, 0 or nothing, a missing
// clock reads 0, a missing delay reads 0.
struct SkntSchedBinding {
    SkntSession** session;    // stats, delay requests, remote input peeks
    int32_t* delay;           // D: read everywhere, written by sknt_sched_sync_delay_from_session
    int32_t* prediction;      // P: cushion bounds, log lines
    int32_t* local_slot;      // only slot 0 (the host) proposes delay changes
    uint32_t relay_forced;    // raises the auto-delay floor from 3 to 6
    int32_t* rollback_floor;  // set and non-zero: a committed delay of 2 becomes 3
    void* user;               // first argument of every gate
    uint32_t (*now_ms)(void* user);
    uint32_t (*rtt_ms)(void* user); // measured round trip, trusted only above 3
    bool (*episode_active)(void* user);
    bool (*tip_holding)(void* user);
    bool (*lockstep_no_invent)(void* user, uint32_t sim, uint32_t wire, const SkntSessionStats* stats);
    const char* (*lockstep_stall_tag)(void* user);
    bool (*media_active)(void* user);
    bool (*desync_hold)(void* user);
    // True holds admission; *out_text (may stay null) names why, "" clears the stall tag.
    bool (*pre_admit_hold)(void* user, uint32_t sim, uint32_t wire, const char** out_text);
    uint32_t (*episode_count)(void* user);
    uint64_t (*replay_ticks_total)(void* user);
};

// Copies the binding (null zeroes it) and clears the session state; sknt_sched_reset_session
// clears it and keeps the binding. What lasts for the process: the per-slot grace waits, the
// auto-delay hysteresis, the first-miss bookkeeping, the log rate limits and the switches.
void sknt_sched_bind(const SkntSchedBinding* binding);
void sknt_sched_reset_session(void);

// 1 in real-delay consumption (the default), 0 in the zero-delay mode (RBE_RB_ZERO_DELAY).
int sknt_sched_real_delay_enabled(void);
// The wire tick of a sim tick: itself in real-delay mode, else sim + D clamped to 0..255.
uint32_t sknt_sched_wire_for_sim(uint32_t sim);
// Copies the session's committed delay into D (below 2 changes nothing; the rollback floor
// lifts 2 to 3).
void sknt_sched_sync_delay_from_session(void);

// 1 holds this tick (the stall tag says why), 0 goes on. Null stats: 0.
int sknt_sched_pre_admit(uint32_t sim, uint32_t wire, const SkntSessionStats* stats);
// A remote slot's input for the wire tick is missing: 1 waits, 0 invents now. *out_text (when
// given) names the rule or the invent reason. P is the prediction window clamped to 2..16.
int sknt_sched_on_remote_miss(int slot, uint32_t sim, uint32_t wire, const SkntSessionStats* stats, int prediction,
                              const char** out_text);
// The slot's input for the wire tick is present: ends a pending miss, records its lateness.
void sknt_sched_note_remote_hit(const void* ignored, int slot, uint32_t frame);
// The attempt admitted the tick; invented says whether any input was invented.
void sknt_sched_post_admit(int invented);

// A correction of depth ticks landed: adds time-sync debt.
void sknt_sched_note_mispredict(uint32_t depth);
// An episode began, committed or aborted: the cushion is rebuilt before inventing again.
void sknt_sched_note_episode_boundary(void);
void sknt_sched_timesync_on_episode_boundary(const void* ignored);
// After a realignment that followed an aborted baseline: invents allowed despite an absurd
// lead for 2,500 ms.
void sknt_sched_arm_absurd_invent_catchup(void);

// The stall tag (at most 79 characters; null or empty clears it).
void sknt_sched_set_admit_stall(const char* text);
void sknt_sched_clear_admit_stall(void);
const char* sknt_sched_admit_stall_tag(void);
