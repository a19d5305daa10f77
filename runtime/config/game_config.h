// CorvaneV4::GameConfig: everything game.toml says, as one plain record, and its
// loader. Start-up calls load_game_config once and applies the record through setter
// calls; every failure is thrown (the text names the table and key), so a caller never
// sees a half-filled record. parse_hex and find_project_root serve every config reader.
#pragma once

#include "runtime/config/runtime_config.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace CorvaneV4 {

struct RecompilerPatch {
    std::string id;
    uint32_t address = 0; // as written; a multiple of 4, physical form unique
    uint32_t expected = 0;
    uint32_t replacement = 0;
    std::string note;
    bool operator==(const RecompilerPatch&) const = default;
};

struct GameConfig {
    std::filesystem::path config_path;
    std::filesystem::path project_root;

    // [game] (or [program])
    std::string name;
    std::string id;
    std::string region;
    int32_t players = 1;
    std::filesystem::path exe_path;
    uint32_t load_address = 0;
    uint32_t entry_pc = 0;
    uint32_t text_size = 0;
    uint32_t stack_base = 0;
    std::vector<std::filesystem::path> discs;
    std::vector<std::string> disc_serials;
    bool has_disc_crc = false;
    uint32_t disc_crc = 0;
    std::string disc_sha1;
    std::vector<std::string> required_disc_sha256;
    std::vector<std::string> required_disc_fps;

    // [netplay]
    bool netplay_require_cue = false;
    int32_t netplay_required_tracks = 0;
    bool netplay_has_required_leadout_lba = false;
    uint32_t netplay_required_leadout_lba = 0;
    std::string netplay_required_disc_fp;
    std::vector<std::string> netplay_required_disc_fps;
    std::string local_viewport; // "" or "vertical_split"
    std::string local_viewport_aspect; // "", "16:9", "21:9", "fixed", "adaptive"
    std::string local_viewport_renderer; // "", "native_wide", "projection"
    std::vector<uint32_t> local_viewport_width_sites;
    uint32_t local_viewport_state_addr = 0;
    std::vector<uint32_t> local_viewport_state_values;
    bool content_negotiation = false;

    // [recompiler]
    std::filesystem::path seeds_path;
    std::filesystem::path bios_thunks_path;
    std::filesystem::path bios_config_path;
    std::filesystem::path out_dir;
    bool strict = true;
    std::string discovery = "whole-image";
    std::string out_stem;
    std::vector<RecompilerPatch> patches;

    RuntimeConfig runtime;

    // Hook sites of the generated code
    std::vector<uint32_t> data_shard_funcs;
    std::vector<uint32_t> mod_function_entry_funcs;
    std::vector<uint32_t> mod_instruction_sites;
    std::vector<uint32_t> hot_funcs;
    bool load_charge_batch = false;
    std::vector<uint32_t> load_charge_batch_funcs;

    // [load_accel.vsync_query]
    uint32_t vsync_query_func = 0;
    uint32_t vsync_query_counter_addr = 0;
    uint32_t vsync_query_gpustat_ptr_addr = 0;
    uint32_t vsync_query_timer1_ptr_addr = 0;
    uint32_t vsync_query_timer1_cache_addr = 0;
    std::vector<uint32_t> vsync_query_event_horizon_sites;
    std::vector<uint32_t> vsync_query_event_horizon_extra_sites;
    bool vsync_query_event_horizon_any = false;

    bool offer_vulkan = false; // [video] offer_vulkan, the copy start-up reads
};

// Reads game.toml (absolute, or relative to the working folder). Throws on any failure.
GameConfig load_game_config(const std::filesystem::path& path);

// The folder against which game.toml's relative paths resolve: the nearest of the file's
// folder and its seven ancestors holding ".gitignore", ".git" or "CMakeLists.txt", else
// the file's own folder.
std::filesystem::path find_project_root(const std::filesystem::path& config_path);

// Hexadecimal text (optional leading blanks and 0x/0X prefix) to 32 bits. The whole text
// must be digits: signs and trailing characters are refused, not read as a prefix.
// field only names the value in the error text.
uint32_t parse_hex(const std::string& text, const std::string& field);

// The file name without a trailing ".bin" or ".exe" (any case); other names unchanged.
std::string derive_out_stem(const std::string& file_name);

} // namespace CorvaneV4
