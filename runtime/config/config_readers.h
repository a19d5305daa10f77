// Value readers shared by the game.toml table readers (private to the configuration
// loader). Every key is looked up with a presence test first; a required key is read
// without one so that the TOML library reports it missing. Failures throw
// std::runtime_error with the exact message of the table; library errors pass through.
#pragma once

#include "runtime/config/game_config.h"

#include <toml.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace CorvaneV4 {

[[noreturn]] void config_fail(const std::string& message);

bool has_key(const toml::value& table, const char* key);
// Each sets out (and present, where given) only when the key is there.
void set_bool(const toml::value& table, const char* key, bool& out);
void set_bool(const toml::value& table, const char* key, bool& out, bool& present);
void set_string(const toml::value& table, const char* key, std::string& out);
void set_string(const toml::value& table, const char* key, std::string& out, bool& present);
std::string ascii_lowered(std::string text);

// A TOML integer kept in 32 bits: anything from -2^31 to 2^32-1 fits (signed or
// unsigned 32-bit), so nothing is silently cut to its low bits. what names the key
// in the error ("[netplay] required_tracks").
uint32_t read_int32_bits(const toml::value& table, const char* key, const std::string& what);

// A required hexadecimal string, and a required TOML integer kept whole: the TOML library
// reports either missing or of another type.
uint32_t read_hex(const toml::value& table, const char* key, const std::string& field);
int64_t read_integer(const toml::value& table, const char* key);
// Keys that fall back: the key's value when it holds that TOML type, else fallback.
int64_t integer_or(const toml::value& table, const char* key, int64_t fallback);
bool bool_or(const toml::value& table, const char* key, bool fallback);

// Site tables refuse a second entry for one instruction, named by its physical form (the
// address with its segment bits, or also its low two bits, cleared): "<path>: duplicate
// <noun> address 0x<address as written>". Word-aligned sites first fail "<path>: <noun>
// address 0x... is not instruction-aligned".
void require_new_site(
    std::set<uint32_t>& seen, uint32_t physical, uint32_t address, const std::string& path, const char* noun);
void require_new_aligned_site(std::set<uint32_t>& seen, uint32_t address, const std::string& path, const char* noun);

// Appends parse_hex of every string of the key's array (file order, duplicates kept).
void append_hex_list(const toml::value& table, const char* key, const std::string& field, std::vector<uint32_t>& out);

std::vector<std::string> read_required_digests(const toml::value& table, const char* key);
void append_cull_site_list(const toml::value& table, const char* key, std::vector<uint32_t>& out);
// The key's array when it holds exactly three values of the type, else "<path>:
// [widescreen.cull.aspect_cone] <key> must contain exactly three values".
const toml::array& read_aspect_cone_triple(
    const toml::value& table, const std::string& config_path, const char* key, toml::value_t type);
void read_hex_triple(
    const toml::value& table, const std::string& config_path, const char* key, std::array<uint32_t, 3>& out);
uint32_t read_register_index(
    const toml::value& table, const std::string& config_path, const char* key, uint32_t fallback);
uint32_t read_bg2d_hex(const toml::value& table, const char* key);
uint32_t read_bg2d_count(const toml::value& table, const char* key, uint32_t fallback);

// Table readers, in the order load_game_config calls them.
// Returns the executable text as written, which the recompiler table derives out_stem from.
std::string read_game_table(const toml::value& root, GameConfig& cfg);
void read_netplay_table(const toml::value& root, GameConfig& cfg);
void read_recompiler_table(const toml::value& root, GameConfig& cfg, const std::string& exe_text);
void read_hook_site_lists(const toml::value& root, GameConfig& cfg);
void read_vsync_query_table(const toml::value& root, GameConfig& cfg);
// [widescreen] and its sub-tables; the cull table reader reads its aspect_cone table at
// its place among the cull keys. Each is given its own table.
void read_widescreen_table(const toml::value& root, GameConfig& cfg);
void read_widescreen_cull_table(const toml::value& cull, GameConfig& cfg);
void read_aspect_cone_table(const toml::value& cone, GameConfig& cfg);
RuntimeConfig parse_runtime_block(const toml::value& root, const std::filesystem::path& project_root);
// [[draw_distance.clamp]], read last.
void read_draw_distance_clamps(const toml::value& root, GameConfig& cfg);

// Shared by the runtime-block readers: a TOML integer that must lie in lo..hi, else
// message (a format string with one "{}" for the value) is thrown.
int64_t int_in_range(const toml::value& table, const char* key, int64_t lo, int64_t hi, const char* message);
void set_int_in_range(const toml::value& table, const char* key, int64_t lo, int64_t hi, const char* message,
    int32_t& out, bool& present);
// The [video], [audio] and [controller] tables, read after [timing].
void read_video_audio_controller(const toml::value& root, RuntimeConfig& rc);

} // namespace CorvaneV4
