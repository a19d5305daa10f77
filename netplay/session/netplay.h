// The netplay match layer and rollback driver, as the core and the GPU see a match, and the
// match settings record start-up fills (defaults, then the PSX_NET* switches, then the
// command line). Not built yet: runtime/stubs/netplay_stub.cpp stands in with no match ever
// running; the record's defaults and environment reading are already the real ones.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/ports/psx_net_pad.h"
#include "runtime/ports/sio_pad.h" // where psx_pad_apply_to_sio hands a pad

// Non-zero while a match runs. g_psx_netplay_on mirrors it for the inline interrupt
// check: the session sets it when a match starts and clears it when the match ends.
int psx_netplay_active(void);
extern int g_psx_netplay_on;
// Services the session without advancing the guest; every 0x10000 guest cycles.
void psx_netplay_pump(void);
// 1 while the rollback driver re-simulates frames; the local player's slot, -1 without a
// session.
int psx_netplay_is_resimulating(void);
int psx_netplay_local_slot(void);
// Sets valid; a pad type above 3 becomes 0; type 0 centres all four stick bytes (0x80);
// types 1 and 2 centre stick bytes within 105..151, type 3 only the first.
void psx_netplay_normalize_pad(PsxNetPad* pad);

// The host frame's calls into a match: leave it softly (the window closed, Escape), whether
// this side hosts, save-state requests (the host's), the agreed pads of the frame, and the
// barrier that admits the next guest frame (pad -1: the barrier captures the local pad).
void netplay_soft_exit(const char* origin);
int psx_netplay_is_host(void);
int psx_netplay_request_load(int slot);
int psx_netplay_request_save(int slot);
void psx_netplay_finish_frame(void);
void netplay_barrier_admit(int pad);
// The rollback simulation tick (0 without a session).
u32 psx_netplay_sim_tick(void);
// 1 while a match runs in which this side is the guest taking the host's synced saves.
int psx_netplay_is_guest(void);
// Hands one recorded pad to SIO0 (a type of 4 or above plays as digital).
void psx_pad_apply_to_sio(int port, const PsxNetPad* pad);
enum PsxNetTransport : s32 { PSX_NET_TRANSPORT_LAN = 0, PSX_NET_TRANSPORT_ICE = 1 };
enum PsxNetMode : s32 { PSX_NET_MODE_ROLLBACK = 0, PSX_NET_MODE_DELAY_SYNC = 1 };

// The match settings start-up hands to psx_netplay_start.
struct PsxNetplayConfig {
    s32 enabled;
    s32 local_slot;
    s32 spectator;
    s32 spectator_relay_slot;
    s32 host_spectates;
    s32 has_seat_table;
    s32 seat_table[8];
    s32 seat_table_tail;
    s32 slots;
    s32 planned_seats;
    u32 seat_mask;
    s32 input_player; // -1: the local slot's own
    s32 input_delay; // frames
    s32 prediction; // frames
    s32 force_input_relay;
    s32 relay;
    s32 ice_hub;
    s32 force_turn;
    s32 transport; // PsxNetTransport
    s32 mode; // PsxNetMode
    s32 guest_memcard;
    u32 session_id;
    char bind_addr[64];
    char peer_addr[64];
    char mod_plan_fp[65];
};

// Disabled, 2 slots, input player -1, delay 2, prediction 4, session 1, bind "0.0.0.0:7777",
// everything else zero or empty.
void psx_netplay_config_defaults(PsxNetplayConfig* cfg);
// The PSX_NETPLAY and PSX_NET_* switches over the record: a number that is set and not
// empty replaces its field (read like atoi), addresses keep at most 63 characters, the
// transport and mode words change them only when recognised.
void psx_netplay_apply_env(PsxNetplayConfig* cfg);
// Per boot: forget the last match's state before the devices start; bind the guest's save
// hooks and the boot's CPU state once the CPU is built.
void psx_netplay_cold_reset(void);
void psx_netplay_bind_guest_saves(void);
void psx_netplay_bind_cpu(CPUState* cpu);

// What the host's present stage asks of a match (the rollback driver's queries are
// netplay_rb.h's): the local player's view rectangle of a w x h display (1 with it), the
// reactions to a rollback load and the end.
int psx_netplay_local_view(int display_w, int display_h, int* x, int* y, int* w, int* h);
// Clears what the match layer keeps of a local view (after each local view drawn).
void psx_netplay_local_view_clear(void);
void psx_netplay_on_rb_snap_loaded(void);
void psx_netplay_shutdown(void);

// The start diagnostics (PSX_START_BISECT, PSX_START_CONSUMER): one line per call or per
// change of the Start bit when on.
bool psx_start_bisect_enabled(void);
void psx_start_bisect_log(const char* path, u32 sim, int sdl, int cap, int deb, int sio, int latch, int tip_hold,
                          int resim);
bool psx_start_consumer_enabled(void);
u32 psx_start_consumer_offline_frame(void); // advances per call; 0 when off
void psx_start_consumer_note(u32 port, u32 sim, u16 buttons);
