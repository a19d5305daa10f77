// CorvaneV4::GameConfig: everything game.toml says, as one plain record, and its
// loader. Start-up calls load_game_config once and applies the record through setter
// calls; every failure is thrown (the text names the table and key), so a caller never
// sees a half-filled record. parse_hex and find_project_root serve every config reader.
// Site records name one instruction of the game: its address as written (KUSEG, KSEG0 or
// KSEG1 form) and the instruction word the loader has checked the shape of.
#pragma once

#include "runtime/config/runtime_config.h"

#include <array>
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

// [[widescreen.signed_x_bound]]: a LUI, or ADDIU/ORI from $zero, loading a signed
// horizontal screen bound.
struct WidescreenSignedBoundSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    bool operator==(const WidescreenSignedBoundSite&) const = default;
};

// [[widescreen.cull.masked_reject]]: a BNE reg,$zero that may reject only while the
// tested register AND reject_mask is not 0.
struct WidescreenMaskedRejectSite {
    uint32_t address = 0; // a multiple of 4
    uint32_t expected = 0;
    uint32_t reject_mask = 0; // not 0
    bool operator==(const WidescreenMaskedRejectSite&) const = default;
};

// [[widescreen.cull.keep]]: an SLT/SLTU/SLTI/SLTIU whose result is pinned to 0 or 1.
struct WidescreenCullKeepSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    int32_t result = 0;
    bool operator==(const WidescreenCullKeepSite&) const = default;
};

// [[widescreen.cull.scale]]: an SLT/SLTU with one operand scaled to the wide screen.
struct WidescreenCullScaleSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    uint32_t operand = 0; // 0 rs, 1 rt
    int32_t half_extent = 0; // 1..1024 guest pixels
    bool operator==(const WidescreenCullScaleSite&) const = default;
};

// [[widescreen.cull.angle]]: an ADDI/ADDIU rt,$zero,imm view-angle constant, imm 1..1023.
struct WidescreenAngleSite {
    uint32_t address = 0; // a multiple of 4
    uint32_t expected = 0;
    bool operator==(const WidescreenAngleSite&) const = default;
};

// [[widescreen.cull.aspect_cone.sites]]: a signed SLT/SLTI cone test against a cosine.
struct WidescreenAspectConeSite {
    uint32_t address = 0; // a multiple of 4
    uint32_t expected = 0;
    int32_t cosine_threshold = 0; // 1..1023
    uint32_t object_reg = 0; // registers 0..31
    uint32_t x_reg = 0;
    uint32_t z_reg = 0;
    uint32_t y_reg = 0;
    bool queue_guard = true;
    bool operator==(const WidescreenAspectConeSite&) const = default;
};

// [[draw_distance.clamp]]; the same fields, order and widths as the interpreter's
// installed clamp site, so start-up copies each record unchanged.
struct DrawDistanceClampSite {
    uint32_t address = 0; // a multiple of 4
    uint32_t expected = 0; // an ALU instruction that reads reg
    uint32_t reg = 0; // 1..31
    int32_t max = 0;
    bool operator==(const DrawDistanceClampSite&) const = default;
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

    // [widescreen] HUD sprites
    std::vector<uint32_t> widescreen_sprite_tag_funcs;
    uint32_t widescreen_sprite_anchor_addr = 0;
    bool widescreen_hud_sprt_squash = false;
    bool widescreen_auto_ui_squash = false;
    bool widescreen_auto_ui_in_place = false; // auto_ui_anchor "in_place" (else "edges")
    bool widescreen_auto_ui_proportional = false; // auto_ui_size "proportional" (else "original")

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

    // [widescreen.cull] site lists and records
    std::vector<uint32_t> widescreen_cull_bias_sites;
    std::vector<uint32_t> widescreen_cull_bias_lower_sites;
    std::vector<uint32_t> widescreen_cull_range_sites;
    std::vector<uint32_t> widescreen_cull_a1_sites;
    std::vector<uint32_t> widescreen_cull_screen_x_sites;
    std::vector<uint32_t> widescreen_cull_slti_sites;
    std::vector<uint32_t> widescreen_cull_slti_lower_sites;
    std::vector<uint32_t> widescreen_cull_bltz_sites;
    std::vector<uint32_t> widescreen_cull_negsub_sites;
    std::vector<uint32_t> widescreen_cull_vxrange_sites;
    std::vector<uint32_t> widescreen_cull_depth_sites;
    std::vector<uint32_t> widescreen_cull_plane_nx_sites;
    std::vector<uint32_t> widescreen_cull_xclip_load_sites;
    std::vector<uint32_t> widescreen_cull_nclip_keep_sites;
    std::vector<uint32_t> widescreen_cull_nclip_exact_sites;
    std::vector<uint32_t> widescreen_cull_branch_keep_sites;
    std::vector<WidescreenCullKeepSite> widescreen_cull_keep;
    std::vector<WidescreenCullScaleSite> widescreen_cull_scale;
    std::vector<WidescreenAngleSite> widescreen_cull_angle;

    // [widescreen.cull.aspect_cone]
    std::vector<WidescreenAspectConeSite> widescreen_aspect_cone_sites;
    uint32_t widescreen_aspect_cone_forward_addr = 0; // halfword-aligned
    uint32_t widescreen_aspect_cone_object_type_offset = 0; // 0..65535
    uint32_t widescreen_aspect_cone_object_reg = 0; // the sites' default registers
    uint32_t widescreen_aspect_cone_x_reg = 0;
    uint32_t widescreen_aspect_cone_z_reg = 0;
    uint32_t widescreen_aspect_cone_y_reg = 0;
    uint32_t widescreen_aspect_cone_hysteresis_pixels = 0; // 0..256
    uint32_t widescreen_aspect_cone_queue_reserve = 0; // 0..256, below every capacity
    std::array<uint32_t, 3> widescreen_aspect_cone_queue_count_addrs {};
    std::array<uint32_t, 3> widescreen_aspect_cone_queue_capacities {}; // 1..32767
    std::array<uint32_t, 3> widescreen_aspect_cone_queue_type_masks {}; // no bit in two masks

    // [widescreen.cull] guards and screen-size immediates
    uint32_t widescreen_cull_guard_pixels = 0;
    uint32_t widescreen_cull_activation_guard_pixels = 0;
    std::vector<uint32_t> widescreen_cull_screen_w_imms { 320, 321 };
    std::vector<uint32_t> widescreen_cull_screen_h_imms { 224, 241 };

    // [widescreen.backdrop] and [widescreen.dome]
    std::vector<uint32_t> widescreen_backdrop_x_sites;
    std::vector<uint32_t> widescreen_backdrop_unsquash_funcs;
    std::vector<uint32_t> widescreen_dome_call_sites;

    bool widescreen_cull_auto_screen_x = false;
    bool widescreen_cull_auto_backdrop = false;

    // [widescreen] modes, gameplay gate and native-wide presentation
    bool widescreen_full_2d = false;
    bool widescreen_gte_game_mode = false;
    bool widescreen_precise_nclip = false;
    uint32_t widescreen_gameplay_state_addr = 0;
    std::vector<uint32_t> widescreen_gameplay_state_values;
    bool widescreen_native_wide = true;
    bool widescreen_nw_hud_corners = false;
    uint32_t widescreen_nw_left_hud_packet_lo = 0;
    uint32_t widescreen_nw_left_hud_packet_hi = 0;
    bool widescreen_nw_backdrop = false;
    bool widescreen_clear_reveal = false;
    bool widescreen_nw_flat_backdrop = false;
    bool widescreen_nw_phase_backdrop = false;
    bool widescreen_nw_textured_edges = false;
    int32_t widescreen_nw_textured_edge_scale = 0; // 0, or 100..400 percent
    bool widescreen_nw_full_mirror = false;
    std::vector<WidescreenSignedBoundSite> widescreen_signed_x_bound;
    bool widescreen_offer = true;

    bool offer_vulkan = false; // [video] offer_vulkan, the copy start-up reads

    bool widescreen_adaptive_view = false;
    bool widescreen_offer_ultrawide = false;

    // [widescreen.bg2d]
    uint32_t widescreen_bg2d_count_site = 0;
    uint32_t widescreen_bg2d_startcol_site = 0;
    uint32_t widescreen_bg2d_startx_site = 0;
    uint32_t widescreen_bg2d_stream_left_site = 0;
    uint32_t widescreen_bg2d_stream_right_site = 0;
    uint32_t widescreen_bg2d_bufbase_site = 0;
    uint32_t widescreen_bg2d_cap_site = 0;
    uint32_t widescreen_bg2d_layer_base = 0x800971F8u;
    uint32_t widescreen_bg2d_ring_base = 0x800A21B8u;
    uint32_t widescreen_bg2d_map_size_addr = 0x800CD338u;
    uint32_t widescreen_bg2d_layer_stride_addr = 0x8008EC10u;
    uint32_t widescreen_bg2d_ring_cols = 64; // a power of two
    uint32_t widescreen_bg2d_layer_count = 3;
    uint32_t widescreen_bg2d_layer_struct_stride = 84;
    uint32_t widescreen_bg2d_init_func = 0;
    uint32_t widescreen_bg2d_packet_cap = 1000;

    std::vector<uint32_t> widescreen_cull_bgez_sites;
    std::vector<uint32_t> widescreen_cull_clip_edge_x_load_sites;
    uint32_t widescreen_cull_clip_edge_width = 0; // 1..1024; 0 not set
    std::vector<WidescreenMaskedRejectSite> widescreen_cull_masked_reject; // at most 256

    std::vector<DrawDistanceClampSite> draw_distance_clamps;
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

// True when instruction is an ALU instruction (immediate, shift or register form) that
// reads general register reg (1..31); loads, stores, branches, LUI, MULT/DIV never do.
bool draw_distance_clamp_reads(uint32_t instruction, uint32_t reg);

} // namespace CorvaneV4
