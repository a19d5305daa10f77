// What the host shell tells the lobby client: the TOC fingerprint of the disc the launcher
// checked last, offered to the lobby's matchmaking. Not built yet:
// runtime/stubs/lobby_client_stub.cpp stands in, offering nothing.
#pragma once

void psx_lobby_set_disc_fp(const char* fingerprint);
