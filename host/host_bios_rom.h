// Finding a BIOS image by its model token when the configured name does not exist: a
// profile may say "SCPH-1001.BIN" while the user's file is "scph1001.bin" or
// "bios/PS-1001.ROM". Called by the BIOS profile loader and start-up's BIOS checks.
#pragma once

#include <filesystem>
#include <string>

namespace CorvaneV4 {

// The model token of a file name: its stem, after the last "-" when it has one, in upper
// case ("scph1001.bin": "SCPH1001", "PSX-SCPH5501.BIN": "SCPH5501", "bios-.bin": "").
std::string bios_model_token(const std::filesystem::path& path);

// True when the token is not empty, the file's extension is ".bin" or ".rom" in any case and
// its model token equals the token.
bool bios_name_matches(const std::filesystem::path& path, const std::string& token);

// The path unchanged when empty or an existing non-folder; else the first regular file, in
// directory order (links followed), that bios_name_matches the path's token, searched in the
// path's folder and then its "bios" subfolder; else the path unchanged. Never fails.
std::filesystem::path resolve_bios_rom(const std::filesystem::path& path);

} // namespace CorvaneV4
