// Fuzz target for the hand-off record: handoff_object over any text and the room replay that
// reads the record's player, lobby URL, server address and seat and room objects.
#include <cstdint>
#include <cstring>
#include <string>

#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (char* obj = handoff_object(text.c_str(), "handoff_seat")) {
        if (obj[0] != '{')
            __builtin_trap();
        delete[] obj;
    }
    char err[32];
    psx_lobby_replay_room(text.c_str(), err, sizeof err);
    if (std::memchr(err, 0, sizeof err) == nullptr || std::memchr(g_lc.url_host, 0, sizeof g_lc.url_host) == nullptr)
        __builtin_trap();
    lobby_client_reset_keep_identity();
    return 0;
}
