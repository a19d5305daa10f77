// Stand-in for the lobby client until it is built: there is no lobby to offer the disc to.
// The lobby client deletes this file.
#include "netplay/lobby/lobby_client.h"

void psx_lobby_set_disc_fp(const char*) {}
