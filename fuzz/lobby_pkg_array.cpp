// Fuzz target for the strict package-array reader ("mods" of any text): a count within 0..12
// or -1, and every package it accepts written again by the array writer.
#include <cstdint>
#include <string>

#include "netplay/lobby/lobby_pkgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    PsxLobbyModPkg pkgs[12];
    const int n = parse_mod_pkg_array(text.c_str(), "mods", pkgs);
    if (n < -1 || n > 12)
        __builtin_trap();
    static char out[PSX_LOBBY_MOD_ARRAY_SIZE];
    if (n > 0)
        append_mod_pkg_array(out, pkgs, n);
    return 0;
}
