// What the host shell tells the lobby client and asks of it: the TOC fingerprint of the disc
// the launcher checked last, offered to the lobby's matchmaking; around a lobby match, the
// room's ready state, signals and last error, leaving and disconnecting; and once per host
// frame of a lobby match whether the room ended it. Not built yet:
// runtime/stubs/lobby_client_stub.cpp stands in with no lobby, except that a test may script
// lobby matches (PSX_TEST_LOBBY_MATCH: the first launch is one; the room ends each after
// PSX_TEST_LOBBY_FRAMES host frames).
#pragma once

#include "runtime/core/util/psx_switches.h"

void psx_lobby_set_disc_fp(const char* fingerprint);
void psx_lobby_set_ready(int ready);
void psx_lobby_clear_launch_pending(void);
void psx_lobby_clear_signals(void);
void psx_lobby_set_ice_signal_accept(int accept);
void psx_lobby_set_last_error(const char* text); // null or empty: none
void psx_lobby_set_max_slots(int slots);
void psx_lobby_leave(void);
void psx_lobby_disconnect(void);
// 1 when the launch in progress is a match the lobby started.
int psx_lobby_match_launched(void);
// Asked once per host frame of a lobby match (frame: frames since its boot): 1 when the room
// ended the match and the game returns to the lobby.
int psx_lobby_match_over(unsigned long long frame);
