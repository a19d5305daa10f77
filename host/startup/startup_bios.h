// BIOS resolution and validation for start-up and the launcher: what a configured BIOS path
// means, the search near the executable for a retail image, recognising images by size and
// CRC-32, choosing and activating the backend for a file (building a BIOS module once for a
// known retail image), the launcher's BIOS check and a netplay match's BIOS. Messages go to
// standard error and, in windowed runs, SDL message boxes.
#pragma once

#include "launcher/core/launcher.h"
#include "runtime/core/bios/psx_bios_registry.h"

#include <filesystem>
#include <string>

// The executable's folder once start-up chooses the BIOS (empty before): BIOS modules are
// only considered while it is set and the toolchain is beside the executable.
extern std::string s_bios_exe_dir;
// False when game.toml forbids the built-in BIOS.
extern bool s_openbios_allowed;
// Where the shipped BIOS image is expected, relative to the executable; empty: its default
// place, "bios/OpenBIOS.BIN".
extern std::string s_bundled_bios_rel;
// The match BIOS a lobby agreed on ("openbios", "scph1001" or empty) and its CRC-32.
extern char g_lnch_session_bios[16];
extern u32 g_lnch_session_bios_crc;
// Records the match BIOS a lobby agreed: "openbios" (its CRC-32 0) or "scph1001" with its
// CRC-32; any other token, null or empty, leaves both cleared.
void ae_np_set_session_bios_token(const char* token, u32 crc);

// The image the launcher names when it asks for a retail BIOS.
constexpr const char* HOST_EXPECTED_BIOS_FILE = "SCPH1001.BIN";
constexpr const char* HOST_EXPECTED_BIOS_LABEL = "SCPH-1001";
constexpr u32 HOST_EXPECTED_BIOS_CRC = 0x37157331u;
constexpr long long HOST_RETAIL_BIOS_BYTES = 524288;

std::filesystem::path resolve_bios_path(const char* configured, const char* argv0);
std::filesystem::path discover_retail_bios_near(const char* argv0);
// The first registered backend with the file's size and CRC-32 (either out may be null);
// null when none, the file cannot be opened (outs untouched) or is empty.
const PsxBiosBackend* bios_backend_for_file(const std::filesystem::path& path, u32* crc_out, u64* size_out);
bool validate_bios_for_launch(const std::filesystem::path& path);
std::string bios_accepted_images(void);
bool resolve_match_session_bios_path(u32 required_crc, const std::filesystem::path& current, const char* configured,
                                     const char* argv0, std::filesystem::path& out, const char** out_name);
int ae_bios_verify(const char* path, SkiffLauncherCBiosVerify* out);
