// The match settings record start-up fills (defaults, then the PSX_NETPLAY and PSX_NET_*
// switches, then the launcher's hand-off or the command line) and hands to psx_netplay_start,
// and the switches the match layer reads while a match runs.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/core/util/psx_switches.h"

enum PsxNetTransport : s32 { PSX_NET_TRANSPORT_AUTO = 0, PSX_NET_TRANSPORT_ICE = 1, PSX_NET_TRANSPORT_LAN = 2 };
enum PsxNetMode : s32 { PSX_NET_MODE_DELAY_SYNC = 0, PSX_NET_MODE_ROLLBACK = 1 };

// Field by field as the launcher's hand-off fills it.
struct PsxNetplayConfig {
    s32 enabled;          // a start with 0 does nothing
    s32 local_slot;       // 0 hosts
    s32 spectator;        // this peer only watches
    s32 relay_slot;       // a spectator's wire slot: at least the seat count, at most 255
    s32 host_spectates;   // the host runs the match without a pad of its own
    s32 port_map_valid;   // port_of_slot is given
    s32 port_of_slot[8];  // controller port (0 or 1) per match slot; entries 0..2 are read
    s32 seat_plan_word;   // carried from the hand-off, not read by the match layer
    s32 slot_count;       // requested match slots
    s32 player_count;     // players in the lobby, for the debug status
    u32 occupied_mask;    // bit per occupied slot; 0: all
    s32 input_player;     // local input player feeding this peer's pad; -1: none chosen
    s32 input_delay;      // ticks
    s32 prediction;       // ticks
    s32 force_input_relay;
    s32 host_relay;       // the host relays over the LAN transport
    s32 host_relay_ice;   // the host relays over ICE (the waiting room's hub)
    s32 force_turn;       // ICE with relay candidates only
    s32 transport;        // PsxNetTransport
    s32 mode;             // PsxNetMode
    s32 guest_memcard;    // the guest's slot-1 card becomes the host's slot-2 card
    char content_fp[68];  // empty or exactly 64 hexadecimal digits
    u32 session_id;
    char bind[64];        // "host:port"
    char peer[64];
    // A host without a peer learns it only from these senders (comma-separated "a.b.c.d" or
    // "a.b.c.d:port"; empty: from anyone): the guests a lobby seated. Not from the hand-off.
    char expect_peers[128];
};

// Zeroes the record, then: 2 slots, input player -1, delay 2, prediction 4, session 1, bind
// "0.0.0.0:7777". Null does nothing.
void psx_netplay_config_defaults(PsxNetplayConfig* cfg);
// The PSX_NETPLAY and PSX_NET_* overrides in their fixed order (numbers are decimal prefixes,
// addresses keep 63 characters, unknown transport and mode words change nothing), then delay-sync
// when the title's netplay profile forbids rollback. Null does nothing.
void psx_netplay_apply_env(PsxNetplayConfig* cfg);

using PsxNetText = PsxSwitchName<PSX_SWITCH_KIND_TEXT>;
// A variable read as an unsigned decimal prefix, or fallback when unset or empty.
int env_u(PsxNetText name, int fallback);
// PSX_NET_LIVENESS_MS: 500..60000, else 1500; read once per process.
u32 np_env_liveness_ms(void);
// A tuning variable: a decimal integer in 0..64 with nothing after it, else fallback.
int np_starv_env_int(PsxNetText name, int fallback);
