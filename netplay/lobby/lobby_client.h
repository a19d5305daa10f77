// What the host shell and the match layer ask of the lobby client beyond its connection, ops
// and room (lobby_api.h, included here): launch and signal state, the room's agreed
// capabilities, the end of a lobby match, the hand-off flag, TURN credentials, room signals
// and the ICE hand-over; and the handler every received server message goes to. Not built
// yet: runtime/stubs/lobby_client_stub.cpp stands in. Its handler records each message (for
// the tests) and applies nothing; its capabilities are the reset defaults unless a test
// scripts them (PSX_TEST_LOBBY_BIOS names the agreed session BIOS); a test may script lobby
// matches (PSX_TEST_LOBBY_MATCH: the first launch is one; the room ends each after
// PSX_TEST_LOBBY_FRAMES host frames); it hands over no credentials and no agent.
#pragma once

#include "netplay/lobby/lobby_api.h"
#include "runtime/core/util/psx_switches.h"

#include <cstddef>
#include <cstdint>

struct SkntIceAgent;

// Applies one server message (NUL-terminated JSON text).
void handle_server_json(const char* json);
// The server messages handle_server_json was given, oldest first: their count, and the i-th
// (null out of range or no longer kept).
int psx_lobby_received_count(void);
const char* psx_lobby_received(int i);

void psx_lobby_clear_launch_pending(void);
void psx_lobby_clear_signals(void);
void psx_lobby_set_ice_signal_accept(int accept);
// The room's current capabilities; never null.
const PsxLobbyMatchCaps* psx_lobby_match_caps(void);
// 1 when the launch in progress is a match the lobby started.
int psx_lobby_match_launched(void);
// Asked once per host frame of a lobby match (frame: frames since its boot): 1 when the room
// ended the match and the game returns to the lobby.
int psx_lobby_match_over(unsigned long long frame);
// Nonzero while a lobby hand-off is in progress.
int psx_lobby_handoff_active(void);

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
