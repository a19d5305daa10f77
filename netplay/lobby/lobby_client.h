// What the host shell tells the lobby client and asks of it: the TOC fingerprint of the disc
// the launcher checked last, offered to the lobby's matchmaking; around a lobby match, the
// room's ready state, signals and last error, leaving and disconnecting; the match
// capabilities the room agreed; once per host frame of a lobby match whether the room ended
// it; and for a netplay hand-off query, the ready and start messages and the room the query
// describes rebuilt locally (its members are read with lobby_json.h); what a match start asks:
// the connection and room, the TURN credentials, signals and the ICE hand-over. Not built yet:
// runtime/stubs/lobby_client_stub.cpp stands in with no lobby, except that a
// test may script lobby matches (PSX_TEST_LOBBY_MATCH: the first launch is one; the room
// ends each after PSX_TEST_LOBBY_FRAMES host frames; PSX_TEST_LOBBY_BIOS: the agreed
// capabilities name that session BIOS); it builds no hand-off message and rebuilds no room,
// is never connected and hands over no credentials and no agent.
#pragma once

#include "runtime/core/util/psx_switches.h"

#include <cstddef>
#include <cstdint>

struct SkntIceAgent;

// One mod a match's host offers.
struct PsxLobbyModPkg {
    char id[96];
    char ver[32];
    char name[64];
    char feats[384];
    uint32_t builtin;
    uint32_t size;
};

// What the players of a room agreed before a match; v 0: nothing agreed (not valid).
struct PsxLobbyMatchCaps {
    uint32_t v;
    uint32_t aspect_num, aspect_den;
    int32_t turbo_loads, bios_hle, fast_boot, auto_skip_fmv, input_delay, input_prediction, force_input_relay,
        relay_via_host, relay_via_ice, force_turn, rollback, multitap_analog, guest_memcard, guest_memcard_active;
    char language[16];
    char session_bios[16]; // "openbios", "scph1001" or empty
    uint32_t session_bios_crc;
    char mod_plan_fp[72];
    int32_t mod_count;
    PsxLobbyModPkg mods[12];
};

void psx_lobby_set_disc_fp(const char* fingerprint);
void psx_lobby_set_ready(int ready);
void psx_lobby_clear_launch_pending(void);
void psx_lobby_clear_signals(void);
void psx_lobby_set_ice_signal_accept(int accept);
void psx_lobby_set_last_error(const char* text); // null or empty: none
void psx_lobby_set_max_slots(int slots);
void psx_lobby_leave(void);
void psx_lobby_disconnect(void);
// The room's current capabilities; never null.
const PsxLobbyMatchCaps* psx_lobby_match_caps(void);
// 1 when the launch in progress is a match the lobby started.
int psx_lobby_match_launched(void);
// Asked once per host frame of a lobby match (frame: frames since its boot): 1 when the room
// ended the match and the game returns to the lobby.
int psx_lobby_match_over(unsigned long long frame);

// Nonzero while a lobby hand-off is in progress.
int psx_lobby_handoff_active(void);
// The room described by a hand-off query rebuilt locally: 0, or nonzero with the reason in error.
int psx_lobby_replay_room(const char* json, char* error, size_t error_size);
// The ready message (ready flag) and the start message (the match's capabilities) as JSON into
// buffer: 0 when written.
int psx_lobby_ready_message(int ready, char* buffer, size_t size);
int psx_lobby_start_message(const PsxLobbyMatchCaps* caps, char* buffer, size_t size);

// The room this client is in, as a match start reads it (never null from psx_lobby_join_info).
struct PsxLobbyJoinInfo {
    int32_t valid;
    uint32_t session_id;
    int32_t local_seat;
    char host_endpoint[64], guest_endpoint[64], bind_address[64], peer_address[64];
    int32_t player_count, max_slots, local_is_spectator, allow_spectators, max_spectators, spectator_count,
        spectator_seat_base, spectator_relay_base, host_spectates, transport_is_host, transport_is_ice, ice_hub;
    char last_error[192];
    char lobby_id[64];
    int32_t launch_transport_ice; // the launch runs peer to peer over ICE
    int32_t launch_ice_hub;       // the launch adopts the host's ICE hub agents
    int32_t launch_pending;
};

// TURN credentials the lobby server issued (valid 0: none held).
struct PsxLobbyTurnCredentials {
    int32_t valid;
    char stun_host[128];
    int32_t stun_port;
    char turn_host[128];
    int32_t turn_port;
    char user[192];
    char pass[128];
    uint64_t issued, lifetime;
};

// One connected seat of the host's ICE hub handed to a match.
struct PsxLobbyIceHubSeat {
    int32_t lobby_seat;
    SkntIceAgent* agent;
};

int psx_lobby_connected(void);
int psx_lobby_in_lobby(void);
int psx_lobby_is_host(void);
void psx_lobby_pump(void);
const char* psx_lobby_default_url(void);
const PsxLobbyJoinInfo* psx_lobby_join_info(void);
// -1 when not connected.
int psx_lobby_request_turn_credentials(void);
const PsxLobbyTurnCredentials* psx_lobby_turn_credentials(void);
// -1 when not in a lobby.
int psx_lobby_send_signal(uint32_t type, uint8_t flag, const char* text);
// The ICE hand-over of a launch: the host's connected hub seats (their count, or -1 with the
// launch error), a guest's one agent (null with the launch error), that error's text, and the
// destruction of an agent handed over but not used.
int psx_lobby_ice_take_hub(PsxLobbyIceHubSeat* out, int capacity);
SkntIceAgent* psx_lobby_ice_take_guest_agent(void);
const char* psx_lobby_ice_launch_error(void);
void psx_lobby_ice_destroy_agent(SkntIceAgent* agent);
