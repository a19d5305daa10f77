// The runtime's side of the rollback input scheduler: the binding built from the match
// layer's state, the gates that read the rollback driver (netplay_rb.h), and the np_sched_
// functions through which the match layer and the driver reach the scheduler. Apart from the
// tick-1 hold and the lockstep stall tag, each function forwards one call.
#pragma once

#include "netplay/lib/sknt_sched.h"

#include <cstdint>

// What the match layer hands over: the address of its session pointer, its D, its P (the
// configured prediction clamped to 2..16), its local slot and its forced-relay flag.
struct NpSchedBindRecord {
    SkntSession** session;
    int32_t* delay;
    int32_t* prediction;
    int32_t* local_slot;
    uint32_t relay_forced;
};

// Binds the scheduler with the gates below (null unbinds: every gate absent).
void np_sched_bind(const NpSchedBindRecord* record);

// The gates, in the binding's order (each ignores its user argument).
uint32_t np_gate_now_ms(void* user);
uint32_t np_gate_rtt_ms(void* user);
bool np_gate_episode_active(void* user);
bool np_gate_tip_holding(void* user);
bool np_gate_lockstep_no_invent(void* user, uint32_t sim, uint32_t wire, const SkntSessionStats* stats);
const char* np_gate_lockstep_stall_tag(void* user);
bool np_gate_media_active(void* user);
bool np_gate_desync_hold(void* user);
// Holds only tick 1 outside an episode, while the boot digests disagree ("boot_dig0_wait").
bool np_gate_pre_admit_hold(void* user, uint32_t sim, uint32_t wire, const char** out_text);
uint32_t np_gate_episode_count(void* user);
uint64_t np_gate_replay_ticks_total(void* user);

// Forwarders to the scheduler function of the same suffix.
void np_sched_reset_session(void);
uint32_t np_sched_wire_for_sim(uint32_t sim);
int np_sched_real_delay_enabled(void);
void np_sched_sync_delay_from_session(void);
int np_sched_pre_admit(uint32_t sim, uint32_t wire, const SkntSessionStats* stats);
int np_sched_on_remote_miss(int slot, uint32_t sim, uint32_t wire, const SkntSessionStats* stats, int prediction,
                            const char** out_text);
void np_sched_note_remote_hit(int slot, uint32_t frame);
void np_sched_post_admit(int invented);
void np_sched_set_admit_stall(const char* text);
void np_sched_clear_admit_stall(void);
const char* np_sched_admit_stall_tag(void);
void np_sched_note_mispredict(uint32_t depth);
void np_sched_note_episode_boundary(void);
void psx_netplay_timesync_on_episode_boundary(void);
void np_sched_arm_absurd_invent_catchup(void);
