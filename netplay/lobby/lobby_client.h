// What the host shell tells the lobby client and asks of it: the TOC fingerprint of the disc
// the launcher checked last, offered to the lobby's matchmaking; around a lobby match, the
// room's ready state, signals and last error, leaving and disconnecting; the match
// capabilities the room agreed; once per host frame of a lobby match whether the room ended
// it; and for a netplay hand-off query, the ready and start messages and the room the query
// describes rebuilt locally (its members are read with lobby_json.h). Not built yet:
// runtime/stubs/lobby_client_stub.cpp stands in with no lobby, except that a
// test may script lobby matches (PSX_TEST_LOBBY_MATCH: the first launch is one; the room
// ends each after PSX_TEST_LOBBY_FRAMES host frames; PSX_TEST_LOBBY_BIOS: the agreed
// capabilities name that session BIOS); it builds no hand-off message and rebuilds no room.
#pragma once

#include "runtime/core/util/psx_switches.h"

#include <cstddef>
#include <cstdint>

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
