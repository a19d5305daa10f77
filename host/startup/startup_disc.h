// Disc validation for start-up and the launcher: the image mounted for a chosen file, the
// disc's place in the game's roster, the game ID and netplay layout expected for a disc, the
// region label of a serial, the disc the drive mounts when a mod serves a derived one, the
// check before boot and the launcher's disc check. Reading and identifying images belong to
// runtime/media/disc; this decides what the user is told.
#pragma once

#include "launcher/core/launcher.h"
#include "runtime/media/disc/disc_identity.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Filled from game.toml before any check: the expected game ID and netplay fingerprint per
// upper-cased image stem, the default netplay requirement, the launcher's expectations.
extern std::map<std::string, std::string> g_disc_serials;
extern std::map<std::string, std::string> g_disc_netplay_fps;
extern CorvaneV4::NetplayDiscExpect g_netplay_disc_expect;
extern std::string g_lnch_expected_serial;
extern uint32_t g_lnch_expected_crc;
extern bool g_lnch_has_crc;
extern bool g_lnch_netplay_available;
// Written by the launcher's disc check.
extern std::string g_launcher_disc_path;
extern std::string g_session_disc_fp;
extern bool g_session_netplay_disc_ok;

// The upper-cased (ASCII) file stem, the key of the roster and the serial tables.
std::string disc_stem_key(const std::filesystem::path& path);

std::filesystem::path normalize_disc_path_for_launch(const std::filesystem::path& path);
int roster_index_for_disc(const std::vector<std::filesystem::path>& roster, const std::filesystem::path& disc);
std::string region_label_from_serial(const std::string& serial);
std::string expected_serial_for_disc(const std::filesystem::path& disc, const std::string& default_serial);
CorvaneV4::NetplayDiscExpect netplay_expect_for_disc(const std::filesystem::path& disc);
std::string session_disc_path(const std::filesystem::path& disc);
bool validate_disc_for_launch(const std::filesystem::path& disc, const std::string& default_serial);
// "Disc Image Not Found" for a chosen disc path that names nothing, as the check above words
// an image it cannot open.
void report_missing_disc(const std::filesystem::path& disc);
int ae_disc_verify(const char* path, SkiffLauncherCDiscVerify* out);
