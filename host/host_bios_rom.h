// Finding a BIOS image by its model token when the configured name does not exist: a
// profile may say "SCPH-1001.BIN" while the user's file is "scph1001.bin" or
// "bios/PS-1001.ROM". Called by the BIOS profile loader and start-up's BIOS checks.
#pragma once

#include <filesystem>

namespace CorvaneV4 {

// The path unchanged when empty or an existing non-folder; else the first regular .bin or
// .rom file (any case), in directory order, whose model token (upper-cased stem part after
// its last "-") equals the path's, searched in the path's folder and then its "bios"
// subfolder; else the path unchanged. Never fails.
std::filesystem::path resolve_bios_rom(const std::filesystem::path& path);

} // namespace CorvaneV4
