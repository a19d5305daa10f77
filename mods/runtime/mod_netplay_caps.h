// Reading the lobby caps' texts, which come from a peer: each field is read only up to its
// width, so a field without its terminator never reads past the record.
#pragma once

#include <cstring>
#include <string>

#include "netplay/lobby/lobby_client.h"

namespace CorvaneV4 {

template <size_t N>
std::string caps_text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// The caps' mods, at most the record's twelve.
inline int caps_mod_count(const PsxLobbyMatchCaps& caps)
{
    constexpr int most = int(sizeof caps.mods / sizeof caps.mods[0]);
    return caps.mod_count < 0 ? 0 : caps.mod_count > most ? most : caps.mod_count;
}

} // namespace CorvaneV4
