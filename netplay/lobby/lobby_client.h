// What the host shell and the match layer ask of the lobby client beyond its connection, ops
// and room (lobby_api.h, included here): the server messages, launch and signal state, the
// room's agreed capabilities, the end of a lobby match, the hand-off, TURN credentials, room
// signals, the relay preferences and the ICE hand-over.
//
// A test may script lobby matches: while PSX_TEST_LOBBY_MATCH is on, the first launch is one
// and the room ends each after PSX_TEST_LOBBY_FRAMES host frames; with PSX_TEST_LOBBY_BIOS set
// (or the script on) the agreed capabilities are scripted and name its session BIOS
// ("openbios", or "scph1001" with ":" and a CRC-32 in hexadecimal; empty: nothing agreed).
#pragma once

#include "netplay/lobby/lobby_api.h"
#include "runtime/core/util/psx_switches.h"

#include <cstddef>
#include <cstdint>

struct SkntIceAgent;
struct SkntHostRelayStatus;
struct SkntHostIceStatus;

// Applies one server message (NUL-terminated JSON text).
void handle_server_json(const char* json);
// Replays a stored launch hand-off (seat, room, launch) in the process that plays the match:
// 0 when the launch was accepted, -1 with the reason in err.
int psx_lobby_ingest_record(const char* record, char* err, size_t err_size);

int psx_lobby_launch_pending(void);
// The launch was taken by the match: the waiting-room probes close.
void psx_lobby_clear_launch_pending(void);
// Back in the waiting room: round trips are measured again from scratch.
void psx_lobby_resume_waiting_room_rtt(void);
void psx_lobby_clear_signals(void);
void psx_lobby_set_ice_signal_accept(int accept);
// The room's current capabilities; never null.
const PsxLobbyMatchCaps* psx_lobby_match_caps(void);
// 1 when the launch in progress is a match the lobby started.
int psx_lobby_match_launched(void);
// Asked once per host frame of a lobby match (frame: frames since its boot): 1 when the room
// ended the match and the game returns to the lobby.
int psx_lobby_match_over(unsigned long long frame);
// 1 once a hand-off launch was accepted in this process.
int psx_lobby_handoff_active(void);

// TURN credentials the lobby server issued (valid 0: none held); the whole record is zeroed
// when a reply arrives and when the lifetime has passed.
struct PsxLobbyTurnCredentials {
    int32_t valid;
    char stun_host[128];
    int32_t stun_port;
    char turn_host[128];
    int32_t turn_port;
    char user[192];
    char pass[128];
    uint64_t issued, lifetime; // calendar seconds; seconds
    int32_t requested;         // a request is outstanding
};

// One connected seat of the host's ICE hub handed to a match.
struct PsxLobbyIceHubSeat {
    int32_t lobby_seat;
    char player_id[40];
    SkntIceAgent* agent;
};

// -1 when not connected; 0 (nothing asked while more than 60 s of the lifetime remain).
int psx_lobby_request_turn_credentials(void);
const PsxLobbyTurnCredentials* psx_lobby_turn_credentials(void);
// A signal to the room: 0 sent or queued, -1 not in a room or the write failed.
int psx_lobby_send_signal(uint32_t type, uint8_t flag, const char* text);
// 1 when signals can reach a room's peer now (connected and in a room), else 0.
int psx_lobby_signal_path(void);
// The oldest received signal of the room's peer (each output may be null): 1, or 0 when none.
int psx_lobby_poll_signal(int* type, int* flag, char* text, size_t capacity);

// Local relay preferences (both 1 at start): the match relayed through the host, and that
// relay carried over ICE.
int psx_lobby_set_relay_host_pref(int on);
int psx_lobby_relay_host_pref(void);
int psx_lobby_set_relay_via_ice_pref(int on);
int psx_lobby_relay_via_ice_pref(void);
// The host relay and host ICE hub while players wait: 1 when active (out filled), else 0.
int psx_lobby_host_relay_status(SkntHostRelayStatus* out);
void psx_lobby_host_relay_release_port(void);
int psx_lobby_ice_available(void);
int psx_lobby_host_ice_status(SkntHostIceStatus* out);

// The ICE hand-over of a launch: the host's connected hub seats (their count, or -1 with the
// launch error; a short array keeps the agents), a guest's one agent (null with the launch
// error), that error's text, dropping what was not taken, and the destruction of an agent
// handed over but not used.
int psx_lobby_ice_take_hub(PsxLobbyIceHubSeat* out, int capacity);
SkntIceAgent* psx_lobby_ice_take_guest_agent(void);
const char* psx_lobby_ice_launch_error(void);
void psx_lobby_ice_discard(void);
void psx_lobby_ice_destroy_agent(SkntIceAgent* agent);
