// Stand-in for the lobby client until it is built: there is no lobby to offer the disc to,
// no room and no connection. For the rematch path's tests a run may script lobby matches:
// with PSX_TEST_LOBBY_MATCH on the first launch is one, and the room ends every lobby match
// after PSX_TEST_LOBBY_FRAMES host frames. The lobby client deletes this file.
#include "netplay/lobby/lobby_client.h"

void psx_lobby_set_disc_fp(const char*) {}
void psx_lobby_set_ready(int) {}
void psx_lobby_clear_launch_pending(void) {}
void psx_lobby_clear_signals(void) {}
void psx_lobby_set_ice_signal_accept(int) {}
void psx_lobby_set_last_error(const char*) {}
void psx_lobby_set_max_slots(int) {}
void psx_lobby_leave(void) {}
void psx_lobby_disconnect(void) {}

int psx_lobby_match_launched(void) { return psx_switch_on("PSX_TEST_LOBBY_MATCH"); }

int psx_lobby_match_over(unsigned long long frame)
{
    return frame >= (unsigned long long)psx_switch_int("PSX_TEST_LOBBY_FRAMES");
}
