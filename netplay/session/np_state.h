// The match state every file of the match layer shares: g_np and the module records beside it.
#pragma once

#include "netplay/lib/sknt_hash_confirm.h"
#include "netplay/lib/sknt_input_history.h"
#include "netplay/lib/sknt_session.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/session/np_starv.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/ports/psx_net_pad.h"

struct PsxNetplayState {
    SkntSession* session; // null outside a match
    PsxNetPad tip_pad;    // local pad latched for the tick being produced
    s32 tip_pad_valid;
    PsxNetPad staged_pad; // newest local sample
    s32 staged_pad_valid;
    s32 active;
    s32 seats;      // 2, or 3 when the host spectates
    s32 local_slot; // a spectator holds the seat count
    s32 spectator;
    s32 host_spectates;
    s32 input_player;
    s32 admitted;
    s32 tip_produced;
    u32 tip_tick;
    s32 guest_sandbox;
    char saved_state_dir[512];
    char saved_card_path[2][512];
    s32 integrity_a, integrity_b;
    // The save, load and card synchronisation.
    s32 sync_phase;
    u32 sync_slot;
    s32 cards_synced, card_probe_sent, guest_memcard, guest_card_settled, card_upload_sent, host_card_sandbox,
        card1_had_path, save_staged, save_done_replied;
    u32 sync_target;
    s32 load_ready, load_ready_acked, load_committed, load_apply_failed;
    s32 verify_valid, verify_applied, verify_slot;
    u32 verify_size, verify_checksum;
    s32 ice, ice_hub, have_turn;
    s32 force_input_relay;
    s32 is_host;
    s32 input_delay; // 0..20
    s32 prediction;  // 2..16
    u32 session_word;
    u32 frames_finished;
    u32 start_count;
    u32 stun_port, turn_port;
    char stun_host[128], turn_host[128];
    char turn_user[192];
    char turn_pass[128];
    char local_addr[64];
    char bind_text[64], peer_text[64];
    char match_kind[32]; // "hosted_lobby" or "direct_ip"
    char lobby_url[256];
    char lobby_id[64];
    CPUState* cpu; // kept across shutdown
    SkntHashConfirm hc;
    s32 rollback;
    SkntInputHistory history;
    u32 wire_rewinds;
    s32 wire_rewind_busy;
    u32 wire_rewind_tick;
    s32 wire_rewind_slot;
};
extern PsxNetplayState g_np;

extern int g_np_host_spectates;
extern int g_np_port_map_valid;
extern s32 g_np_port_of_slot[4]; // three controller ports, then the content re-send clock (ms)
extern u32 g_np_peer_seats;      // remote occupied seats

// The content agreement of the peers.
struct NpContent {
    u32 identity[8]; // eight hexadecimal digits per word, most significant first
    u32 occupied_mask, agreed_mask, complete_mask;
    u8 pieces[9]; // bit per received piece 0..3, per slot
    u8 enabled, mismatch, local_slot;
};
extern NpContent s_content;
// Every occupied slot agreed and every agreeing peer complete (a mismatch aside).
bool np_content_agreed(void);

// Delay-sync starvation of the running match (cleared at the start and the end).
extern NpStarv g_starv;

// The debug status of the last match: its architecture and player counts.
struct NpDiagStatus {
    char architecture[32];
    s32 max_players, players;
};
extern NpDiagStatus g_np_diag;

// The ICE agents taken from the lobby for the next match.
struct NpIceStash {
    s32 count;
    PsxLobbyIceHubSeat seats[8];
    SkntIceAgent* guest_agent;
    s32 host;
};
extern NpIceStash g_np_ice_stash;
int psx_netplay_ice_stash_from_lobby(void);
int psx_netplay_ice_stash_held(void);
void psx_netplay_ice_stash_discard(void);

// The STUN and TURN servers of an ICE match into out (its texts point into g_np), for a
// configured relay-only force_turn: 0, or -4 when the start must refuse.
int np_ice_configure(int force_turn, int controlling, SkntIceConfig* out);

// The content fingerprint lowered into out (65 bytes): 0, or -1 unless empty or 64 hex digits.
int np_content_fp_lower(const char* fp, char* out);
// SHA-256 of "psx-session-execution-v1:", the build identity and the lowered fingerprint, as
// 64 lower-case hexadecimal digits and a NUL.
void np_execution_digest(const char* fp_lowered, char out[65]);

// The pads of a match (np_pads.cpp): the session's callbacks, a slot's pad to its port, the
// pad port count, and the resets of the start, the shutdown and a cold boot.
void host_sample_local(u32 tick, SkntInput* out, void* user);
void host_publish(u32 tick, const SkntInput* inputs, int count, void* user);
void force_session_pads_connected(void);
// A session input's pad (the neutral pad when the input holds none).
PsxNetPad np_pad_of_input(const SkntInput* in);
void apply_pad_slot(int slot, const PsxNetPad* pad);
int np_pad_count(void);
// The rollback driver's publish_rows and apply_row callbacks.
void np_publish_hist_sio(u32 tick);
void np_rb_apply_frame_slot(int slot, u32 tick, u16 buttons, s8 lx, s8 ly, u8 pad_type, u8 rx, u8 ry);
void np_pads_forget_cache(void); // the per-slot cache and the local view
void np_pads_reset(void);        // also the latches and own-view shedding

// Own-view shedding, one check: lead is the session's remote lead, delay its input delay (0
// counts as 2), now the sim tick. Returns the shedding flag; a change writes its line.
int np_shed_step(int lead, int delay, u32 now);
void np_local_view_reset(void); // the rectangle and the shedding state
