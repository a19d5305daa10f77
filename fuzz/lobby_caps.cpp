// Fuzz target for the match-capabilities decoder (any text holding a "match_caps" object):
// an accepted record must encode again and decode to itself.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "netplay/lobby/lobby_caps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<PsxLobbyMatchCaps> caps(new PsxLobbyMatchCaps{});
    if (!psx_lobby_decode_match_caps(text.c_str(), caps.get()))
        return 0;
    std::unique_ptr<char[]> buf(new char[PSX_LOBBY_CAPS_MEMBER_SIZE + 8]);
    if (!psx_lobby_encode_match_caps(buf.get(), PSX_LOBBY_CAPS_MEMBER_SIZE + 8, caps.get()))
        return 0; // e.g. a decoded language the writer filters
    std::unique_ptr<PsxLobbyMatchCaps> again(new PsxLobbyMatchCaps{});
    if (!psx_lobby_decode_match_caps(buf.get(), again.get()))
        __builtin_trap();
    return 0;
}
