// The game.toml phase of main: find the file (working folder, beside the executable, then
// every folder above it), load it and hand each value to its owner, in one fixed order of
// setter calls (through g_startup_setters), then release the record. Any failure of the
// load or of the application stops start-up with one line naming the file (and, in a
// window run, a box saying the same).
#include "host/host_paths.h"
#include "host/host_settings.h"
#include "host/startup/runtime_paths.h"
#include "host/startup/startup_bios.h"
#include "host/startup/startup_disc.h"
#include "host/startup/startup_message.h"
#include "host/startup/startup_phases.h"
#include "host/startup/startup_setters.h"
#include "launcher/core/launcher.h"
#include "runtime/config/codegen_config_hash.h"
#include "runtime/config/game_config.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/media/cdrom/cdrom_turbo.h"
#include "runtime/media/disc/disc_content.h"
#include "runtime/ports/host_controllers.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace fs = std::filesystem;
using CorvaneV4::GameConfig;
using CorvaneV4::RuntimeConfig;

// Settings flow from one parsed record to three kinds of place: the StartupState later phases
// read, globals of other modules, and setters that take values or arrays. The path is resolved
// first, then eight apply steps run in turn, some relying on globals set a few lines earlier.
// Where a step looks at an environment switch, it does so beside the file's value and lets the
// switch win. Arrays are handed over as pointers into the record or into local vectors, so they
// last no longer than the load. An exception midway leaves the steps already done in force.
std::string s_picker_game_name;

namespace {

// Drops the top three address bits, which select the MIPS segment: 0x80010000 and 0xA0010000 both
// become 0x00010000.
constexpr u32 k_phys_mask = 0x1FFFFFFFu;
constexpr u32 k_overlay_floor_min = 0x10000u;
// Bounds the shift in chord_of_button: button 25 gives 1000 + 33554432 = 33555432, well inside an
// int.
constexpr int k_direct_button_max = 25;
constexpr int k_default_deadzone = 3277;
constexpr int k_default_clip_edge_width = 320;

// The setters count in int while vectors count in size_t; the conversion is kept in one place.
int count_of(size_t n) { return int(n); }

// The stick record a title's direct shortcut writes: 1000 + 2^button.
int chord_of_button(int button) { return 1000 + (1 << button); }

// The reader the guest cycle scale's RAM gate is given. It gathers up to four bytes, lowest
// address first, and treats a larger size as four.
u32 gcs_gate_read_ram(u32 address, u32 size)
{
    const u8* ram = memory_get_ram_ptr();
    const u32 bytes = memory_get_ram_bytes();
    // Returning 0 here looks the same to the caller as a stored zero. The size test also matters
    // for the mask below, since 0 - 1 would let every address through.
    if (!ram || bytes == 0 || size == 0)
        return 0;
    // Past the end of RAM the read wraps to its start, as every other address does.
    u32 value = 0;
    // Bytes 34 12 read with size 2 give 0x1234. Masking with bytes - 1 needs a power-of-two RAM
    // size; with 2 MB it also strips the segment, turning 0x80010000 into 0x10000.
    for (u32 k = 0; k < size && k < 4; k++)
        value |= u32(ram[(address + k) & (bytes - 1)]) << (8 * k);
    return value;
}

// Many setters want parallel arrays instead of records. The order is kept, so entry i of each list
// made from the same records describes the same site. The result must be held in a variable until
// the setter has returned.
template <typename T, typename F> std::vector<u32> field_list(const std::vector<T>& records, F field)
{
    std::vector<u32> out;
    out.reserve(records.size());
    for (const T& r : records)
        out.push_back(u32(field(r)));
    return out;
}

void apply_netplay_and_discs(StartupState& st, const GameConfig& g, const StartupSetters& S)
{
    st.game_name = g.name;
    st.game_id = g.id;
    st.region = g.region;
    st.players = g.players;
    // A file that says nothing about the multitap gets it switched on.
    st.multitap = g.runtime.has_multitap ? g.runtime.multitap : true;
    // Offline play has one pad or two: a four-player game still gives 2, and a count of 0 or 1
    // gives 1.
    g_offline_pad_count = g.players >= 2 ? 2 : 1;
    st.disc_crc = g.disc_crc;
    st.has_disc_crc = g.has_disc_crc;

    // The accessors return references, so assigning here sets the values that both disc checks
    // later read through the same calls.
    CorvaneV4::required_disc_sha256() = g.required_disc_sha256;
    CorvaneV4::required_disc_fps() = g.required_disc_fps;
    // Filled by position, so the order here must follow the order of the fields in
    // NetplayDiscExpect.
    g_netplay_disc_expect = {g.netplay_require_cue, g.netplay_required_tracks, g.netplay_has_required_leadout_lba,
                             g.netplay_required_leadout_lba, g.netplay_required_disc_fp};

    g_netplay_local_viewport = g.local_viewport == "vertical_split";
    const std::string& aspect = g.local_viewport_aspect;
    // The text becomes a number: "21:9" gives 2. An empty or unknown text gives 0 without a
    // message.
    g_netplay_local_viewport_aspect = aspect == "16:9"       ? 1
                                      : aspect == "21:9"     ? 2
                                      : aspect == "adaptive" ? 3
                                      : aspect == "fixed"    ? 4
                                                             : 0;
    S.gpu_ws_set_local_viewport_width_sites(g.local_viewport_width_sites.data(),
                                            count_of(g.local_viewport_width_sites.size()));
    g_netplay_local_viewport_projection = g.local_viewport_renderer == "projection";
    // Reads the two globals set just above, so it must come after them: native wide views apply to
    // a vertical split that is not drawn by projection.
    S.gpu_ws_set_local_viewport_native_wide(g_netplay_local_viewport && !g_netplay_local_viewport_projection);
    S.gpu_ws_set_local_viewport_state_gate(g.local_viewport_state_addr, g.local_viewport_state_values.data(),
                                           count_of(g.local_viewport_state_values.size()));

    // The mod may have no profile, and a profile may have no package name, so pointer, name and
    // first character are tested in that order.
    const ZUDIvaNetplayProfile* profile = S.psx_mod_netplay_profile();
    // Either side can ask for negotiation: the game file or the active mod's profile.
    const bool negotiation =
        g.content_negotiation || (profile && profile->options_package && *profile->options_package);
    g_netplay_content_negotiation = negotiation;
    S.mod_runtime_set_netplay_content_negotiation(negotiation);

    st.roster = g.discs;
    // Entries of an earlier load must not survive: one stale serial would keep the table from
    // being empty and so switch off the default serial for all other discs.
    g_disc_serials.clear();
    g_disc_netplay_fps.clear();
    // Serials are paired with discs by position. A shorter list or an empty entry leaves that disc
    // out of the table; with three discs and serials for two, the third is accepted with any game
    // ID.
    for (size_t i = 0; i < g.discs.size() && i < g.disc_serials.size(); i++)
        if (!g.disc_serials[i].empty())
            g_disc_serials[disc_stem_key(g.discs[i])] = g.disc_serials[i];
    // Paired in the same way, but a disc left out here falls back to the default fingerprint.
    for (size_t i = 0; i < g.discs.size() && i < g.netplay_required_disc_fps.size(); i++)
        if (!g.netplay_required_disc_fps[i].empty())
            g_disc_netplay_fps[disc_stem_key(g.discs[i])] = g.netplay_required_disc_fps[i];
    // The first disc of the roster is the one to start with; an empty roster leaves the path as it
    // was.
    if (!st.roster.empty())
        st.disc_path = st.roster[0];
}

void apply_runtime_block(StartupState& st, const GameConfig& g, const StartupSetters& S)
{
    const RuntimeConfig& r = g.runtime;
    // The has_ flags tell a key that was written from one that was left out, so a missing key
    // keeps the value already in the state.
    if (r.has_memcard_dir)
        st.writable_dir = r.memcard_dir;
    if (r.has_window_title)
        st.window_title = r.window_title;
    S.text_xlate_init(g.project_root.c_str(), r.language.c_str());
    st.language = r.language;
    st.languages = r.languages;
    if (r.has_disc_speed)
        st.disc_speed = r.disc_speed;
    // Unlike the disc speed, a missing limit is written as 0 and does not keep an earlier value.
    st.instant_max_per_frame = r.has_instant_max_per_frame ? r.instant_max_per_frame : 0;
    st.warm_cd_routes = r.warm_cd_routes;

    // Only the presence of the keys is looked at, so even a false value brings the notice. With
    // both present it names "turbo_loads / offer_turbo_loads".
    if (r.has_turbo_loads || r.has_offer_turbo_loads)
        std::printf("corvane: game.toml [runtime] %s%s%s is DEPRECATED and ignored; load acceleration is off unless "
                    "the player enables the \"Fast Loading (host pacing)\" mod. Remove the key from game.toml.\n",
                    r.has_turbo_loads ? "turbo_loads" : "", r.has_turbo_loads && r.has_offer_turbo_loads ? " / " : "",
                    r.has_offer_turbo_loads ? "offer_turbo_loads" : "");
    // This can switch the sink on but not off; a false or missing key leaves both globals alone.
    if (r.turbo_audio_sink) {
        g_turbo_audio_sink_config_enabled = 1;
        g_turbo_audio_sink_enabled = 1;
        std::printf("corvane: turbo_audio_sink enabled (opt-in)\n");
    }
}

void apply_idle_skip(const GameConfig& g, const StartupSetters& S)
{
    const RuntimeConfig& r = g.runtime;
    // Being set and being on are kept apart: PSX_IDLE_SKIP=0 is set but not on, which lets the
    // user turn off what the file turns on. Unset, the file decides.
    const bool env_skip = psx_switch_set("PSX_IDLE_SKIP");
    const bool env_ext = psx_switch_set("PSX_IDLE_SKIP_EXT");
    g_idle_skip_enabled = env_skip ? psx_switch_on("PSX_IDLE_SKIP") : r.idle_skip;
    // The idle-skip code gets the host's word writer and the addresses of the last-store globals,
    // so it works on the same variables as the rest of the runtime.
    S.psx_idle_skip_set_host_writer(psx_host_write_word);
    S.psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
    g_idle_skip_ext = env_ext ? psx_switch_on("PSX_IDLE_SKIP_EXT") : r.idle_skip_store_counters;
    S.psx_idle_skip_set_store_counter_sites(r.idle_skip_store_counter_sites.data(),
                                            count_of(r.idle_skip_store_counter_sites.size()));
    // Runs after the file's choices are in place, because it may replace them. The code below
    // takes a negative result as no build-selected family and any other as its number of sites.
    const int built = S.psx_build_idle_wait_configure();
    // The build's own wait family replaces game.toml's choice, but PSX_IDLE_SKIP set to
    // anything but "1" is the user turning skipping off, and that wins over the build.
    const bool env_off = env_skip && !psx_switch_on("PSX_IDLE_SKIP");
    if (env_off)
        g_idle_skip_enabled = 0;
    // The reason names what decided last. With PSX_IDLE_SKIP=1 and a build family present, the
    // build is named, since the switch did not turn skipping off.
    std::printf("corvane: idle_skip %s%s\n", g_idle_skip_enabled > 0 ? "enabled" : "disabled",
                env_off          ? " (environment override)"
                : built >= 0     ? " (build-selected wait family)"
                : env_skip       ? " (environment override)"
                                 : "");
    if (g_idle_skip_enabled > 0 && g_idle_skip_ext > 0) {
        // The count follows the list in force: a build result of 3 is reported as 3 even if the
        // file lists 10 sites.
        const size_t sites = built >= 0 ? size_t(built) : r.idle_skip_store_counter_sites.size();
        std::printf("corvane: idle_skip store-counter loops on%s, %zu audited site(s)%s\n",
                    env_ext ? " (environment override)" : "", sites,
                    sites == 0 ? " -- none listed, so nothing is skipped" : "");
    }
    S.psx_precise_slice_init_from_env();
    // These sites are handed over one at a time, and the extra ones go to their own setter, so the
    // two lists stay distinct for the receiver.
    for (const u32 site : g.vsync_query_event_horizon_sites)
        S.psx_vsync_query_hle_add_event_horizon_site(site);
    for (const u32 site : g.vsync_query_event_horizon_extra_sites)
        S.psx_vsync_query_hle_add_extra_event_horizon_site(site);
}

// Copies the picture settings into globals without checking ranges; a value is taken as the loader
// delivered it. No setter is called, so nothing acts on them here.
void apply_video(const RuntimeConfig& r)
{
    g_video_scale = r.supersampling;
    g_video_depth24_trailing_margin = r.depth24_trailing_margin;
    g_video_internal_res = r.internal_resolution;
    g_video_ref_lines = r.resolution_reference_lines;
    g_video_dynres = r.dynamic_resolution;
    g_video_dynres_min = r.dynamic_resolution_min;
    // A width of 0 or less means none was given, and the window keeps the width it already had.
    if (r.window_width > 0)
        g_video_win_w = r.window_width;
    g_video_aa = r.antialiasing;
    g_video_post_aa = r.antialiasing_mode;
    g_video_ss_milli = r.supersample_milli;
    g_video_texfilter = r.texture_filtering;
    g_video_fmv_filter = r.fmv_filter;
    g_video_geometry_correction = r.geometry_correction;
    g_video_perspective_texturing = r.perspective_texturing;
    g_video_pgxp_cpu_mode = r.pgxp_cpu_mode;
    g_video_pgxp_tolerance = float(r.pgxp_tolerance);
    // The flag travels with the value, so later code can tell a tolerance the file chose from a
    // default that happens to be equal. The position fallback below does the same.
    g_video_pgxp_tolerance_set = r.has_pgxp_tolerance;
    g_video_pgxp_position_fallback = r.pgxp_position_fallback;
    g_video_pgxp_position_fallback_set = r.has_pgxp_position_fallback;
    g_video_pgxp_preserve_projection = r.pgxp_preserve_projection;
    g_video_pgxp_mod_only = r.pgxp_mod_only;
    g_video_pgxp_depth_buffer = r.pgxp_depth_buffer;
    g_video_fmv_chroma = r.fmv_chroma_smoothing;
    g_video_texture_lod = r.texture_lod;
    g_video_aniso = r.anisotropic_filtering;
    g_video_accurate_blending = r.accurate_blending;
    g_video_pgxp_color_correction = r.pgxp_color_correction;
    g_video_pgxp_seam = r.pgxp_seam;
    g_video_pgxp_depth_threshold = float(r.pgxp_depth_threshold);
    g_video_renderer = r.renderer;
    g_video_screen = r.crt_filter;
    g_video_scanlines = r.scanlines;
    g_video_scanline_strength = float(r.scanline_strength);
    g_video_aspect_num = r.aspect_num;
    g_video_aspect_den = r.aspect_den;
}

void apply_threads_and_timing(StartupState& st, const RuntimeConfig& r, const StartupSetters& S)
{
    // This loader is given the path of the file, not the parsed record, so the path must already
    // be resolved.
    g_fov_scale = S.psx_projection_scale_load_config(st.game_config.c_str());
    g_low_latency_input = r.low_latency_input;
    S.gl_renderer_set_texture_window_batching(r.texture_window_batching);
    g_render_thread = r.render_thread;
    g_frame_generation = r.frame_generation;
    g_frame_generation_method = r.frame_generation_method;

    S.psx_guest_cycle_scale_set_gated(r.guest_cycle_scale_gated);
    // As with idle skipping, a switch that is set decides in both directions, and the file counts
    // only without it.
    g_psx_gcs_batch = psx_switch_set("PSX_GCS_BATCH") ? psx_switch_on("PSX_GCS_BATCH") : r.guest_cycle_scale_batch;
    // Predicates add up, so the old ones go first; otherwise a second load would gate on both
    // sets.
    S.psx_guest_cycle_scale_ram_gate_clear();
    // The reader is in place before the first predicate is added, so none can be tested without a
    // way to read RAM.
    S.psx_guest_cycle_scale_set_ram_reader(gcs_gate_read_ram);
    for (const RuntimeConfig::GuestCycleScaleGatePred& p : r.guest_cycle_scale_gate)
        S.psx_guest_cycle_scale_ram_gate_add(p.addr, p.size, p.mask, p.value);
    S.psx_guest_cycle_scale_set(u32(r.guest_cycle_scale));
    // Comes after the file's value and replaces it if positive. "0" or a text that is no number
    // makes atoi return 0, and the file's scale stands.
    if (const char* env = psx_switch_text("PSX_GUEST_CYCLE_SCALE"); env && std::atoi(env) > 0)
        S.psx_guest_cycle_scale_set(u32(std::atoi(env)));
    // Read back instead of reusing the request, so the line reports the scale actually held. A
    // scale of 4 prints that instructions charge 1/4 of their cycles; 1 changes nothing and prints
    // nothing.
    const u32 scale = S.psx_guest_cycle_scale_config();
    if (scale != 1)
        std::fprintf(stderr,
                     "[timing] guest_cycle_scale %u%s%s (instructions charge 1/%u of their guest cycles; "
                     "VBlank/timers/CD/SPU/DMA unchanged)\n",
                     scale, r.guest_cycle_scale_gate.empty() ? "" : ", RAM gate",
                     r.guest_cycle_scale_gated ? ", mod gate" : "", scale);

    g_present_thread = r.present_thread;
    g_video_vsync = r.vsync;
    g_frame_interpolation = r.frame_interpolation;
    g_frame_interpolation_fps = r.frame_interpolation_fps;
    g_fmv_skip_total_table = r.fmv_skip_total_table;
    g_fmv_skip_movie_id = r.fmv_skip_movie_id;
    // Zero stands for "not given" and leaves the existing total in place.
    if (r.fmv_skip_end_total != 0)
        g_fmv_skip_end_total = r.fmv_skip_end_total;
    g_fmv_skip_no_xa = r.fmv_skip_no_xa;
    g_fmv_skip_no_xa_hold = r.fmv_skip_no_xa_hold;
}

void apply_widescreen(StartupState& st, const GameConfig& g, const StartupSetters& S)
{
    g_ws_anchor_addr = g.widescreen_sprite_anchor_addr;
    g_ws_hud_sprt = g.widescreen_hud_sprt_squash;
    S.gpu_ws_set_auto_ui_squash(g.widescreen_auto_ui_squash);
    S.gpu_ws_set_auto_ui_in_place(g.widescreen_auto_ui_in_place);
    S.gpu_ws_set_auto_ui_proportional(g.widescreen_auto_ui_proportional);
    // The same value is kept in a global beside the setter call, so the configured choice can
    // still be read if the live one changes.
    g_ws_auto_ui_proportional_cfg = g.widescreen_auto_ui_proportional;
    S.gpu_ws_set_full_2d(g.widescreen_full_2d);
    S.gpu_ws_bg2d_configure(g.widescreen_bg2d_layer_base, g.widescreen_bg2d_ring_base, g.widescreen_bg2d_map_size_addr,
                            g.widescreen_bg2d_layer_stride_addr, g.widescreen_bg2d_ring_cols,
                            g.widescreen_bg2d_layer_count, g.widescreen_bg2d_layer_struct_stride,
                            g.widescreen_bg2d_packet_cap);
    S.gpu_ws_set_gte_game_mode(g.widescreen_gte_game_mode);
    S.gpu_ws_set_precise_nclip(g.widescreen_precise_nclip);
    S.gpu_ws_set_gameplay_state_gate(g.widescreen_gameplay_state_addr, g.widescreen_gameplay_state_values.data(),
                                     count_of(g.widescreen_gameplay_state_values.size()));
    g_ws_native_wide = g.widescreen_native_wide;
    S.gpu_ws_set_nw_hud_corners(g.widescreen_nw_hud_corners);
    S.gpu_ws_set_nw_left_hud_packet_range(g.widescreen_nw_left_hud_packet_lo, g.widescreen_nw_left_hud_packet_hi);
    S.gpu_ws_set_nw_backdrop(g.widescreen_nw_backdrop);
    S.gpu_ws_set_nw_flat_backdrop(g.widescreen_nw_flat_backdrop);
    S.gpu_ws_set_nw_phase_backdrop(g.widescreen_nw_phase_backdrop);
    S.gpu_ws_set_nw_textured_edges(g.widescreen_nw_textured_edges, g.widescreen_nw_textured_edge_scale);
    // Inverted on purpose: the fast wide path is on unless the file asks for the full mirror.
    S.gl_renderer_set_wide_fast(!g.widescreen_nw_full_mirror);

    using CorvaneV4::WidescreenSignedBoundSite;
    const auto& sxb = g.widescreen_signed_x_bound;
    // The address and the expected value of a site share an index, and one count covers both
    // arrays. The site groups further down are taken apart in the same way.
    const std::vector<u32> sxb_a = field_list(sxb, [](const WidescreenSignedBoundSite& s) { return s.address; });
    const std::vector<u32> sxb_w = field_list(sxb, [](const WidescreenSignedBoundSite& s) { return s.expected; });
    S.gpu_ws_set_signed_x_bound_sites(sxb_a.data(), sxb_w.data(), count_of(sxb.size()));
    S.gpu_ws_set_clear_reveal(g.widescreen_clear_reveal);
    S.gpu_ws_set_cull_guard_pixels(s32(g.widescreen_cull_guard_pixels));
    S.gpu_ws_set_activation_guard_pixels(s32(g.widescreen_cull_activation_guard_pixels));

    // Pairs a pointer with its count. It takes the vector by reference, and the vectors are
    // members of the record, so the pointers outlive this lambda. An empty list gives a count of
    // 0.
    auto list = [](const std::vector<u32>& v) { return std::make_pair(v.data(), count_of(v.size())); };
    const auto bias = list(g.widescreen_cull_bias_sites), slti = list(g.widescreen_cull_slti_sites),
               range = list(g.widescreen_cull_range_sites);
    S.gpu_ws_set_explicit_cull_sites(bias.first, bias.second, slti.first, slti.second, range.first, range.second);
    S.gpu_ws_set_slti_lower_cull_sites(g.widescreen_cull_slti_lower_sites.data(),
                                       count_of(g.widescreen_cull_slti_lower_sites.size()));
    S.gpu_ws_set_bias_lower_cull_sites(g.widescreen_cull_bias_lower_sites.data(),
                                       count_of(g.widescreen_cull_bias_lower_sites.size()));
    S.gpu_ws_set_negsub_cull_sites(g.widescreen_cull_negsub_sites.data(), count_of(g.widescreen_cull_negsub_sites.size()));
    S.gpu_ws_set_vxrange_cull_sites(g.widescreen_cull_vxrange_sites.data(),
                                    count_of(g.widescreen_cull_vxrange_sites.size()));
    S.gpu_ws_set_depth_cull_sites(g.widescreen_cull_depth_sites.data(), count_of(g.widescreen_cull_depth_sites.size()));
    S.gpu_ws_set_plane_nx_sites(g.widescreen_cull_plane_nx_sites.data(), count_of(g.widescreen_cull_plane_nx_sites.size()));
    S.gpu_ws_set_xclip_load_sites(g.widescreen_cull_xclip_load_sites.data(),
                                  count_of(g.widescreen_cull_xclip_load_sites.size()));
    const auto bltz = list(g.widescreen_cull_bltz_sites), bgez = list(g.widescreen_cull_bgez_sites),
               keep = list(g.widescreen_cull_branch_keep_sites);
    S.gpu_ws_set_branch_cull_sites(bltz.first, bltz.second, bgez.first, bgez.second, keep.first, keep.second);
    // The first source that says something wins: an explicit width, then the first screen-width
    // immediate, then 320. With a width of 0 and immediates 384 and 400, the result is 384. It is
    // a named variable because the setter takes its address.
    int width = g.widescreen_cull_clip_edge_width != 0 ? int(g.widescreen_cull_clip_edge_width)
                : !g.widescreen_cull_screen_w_imms.empty() ? int(g.widescreen_cull_screen_w_imms[0])
                                                           : k_default_clip_edge_width;
    S.gpu_ws_set_clip_edge_x_load_sites(g.widescreen_cull_clip_edge_x_load_sites.data(),
                                        count_of(g.widescreen_cull_clip_edge_x_load_sites.size()), &width);

    using CorvaneV4::WidescreenCullKeepSite;
    const auto& ck = g.widescreen_cull_keep;
    // Three arrays over one index this time; leaving one out of step would pair a site with
    // another site's result.
    const std::vector<u32> ck_a = field_list(ck, [](const WidescreenCullKeepSite& s) { return s.address; });
    const std::vector<u32> ck_w = field_list(ck, [](const WidescreenCullKeepSite& s) { return s.expected; });
    const std::vector<u32> ck_r = field_list(ck, [](const WidescreenCullKeepSite& s) { return s.result; });
    S.gpu_ws_set_cull_keep_sites(ck_a.data(), ck_w.data(), ck_r.data(), count_of(ck.size()));

    using CorvaneV4::WidescreenMaskedRejectSite;
    const auto& mr = g.widescreen_cull_masked_reject;
    const std::vector<u32> mr_a = field_list(mr, [](const WidescreenMaskedRejectSite& s) { return s.address; });
    const std::vector<u32> mr_w = field_list(mr, [](const WidescreenMaskedRejectSite& s) { return s.expected; });
    const std::vector<u32> mr_m = field_list(mr, [](const WidescreenMaskedRejectSite& s) { return s.reject_mask; });
    S.gpu_ws_set_masked_reject_sites(mr_a.data(), mr_w.data(), mr_m.data(), count_of(mr.size()));

    using CorvaneV4::WidescreenCullScaleSite;
    const auto& cs = g.widescreen_cull_scale;
    const std::vector<u32> cs_a = field_list(cs, [](const WidescreenCullScaleSite& s) { return s.address; });
    const std::vector<u32> cs_w = field_list(cs, [](const WidescreenCullScaleSite& s) { return s.expected; });
    const std::vector<u32> cs_o = field_list(cs, [](const WidescreenCullScaleSite& s) { return s.operand; });
    const std::vector<u32> cs_h = field_list(cs, [](const WidescreenCullScaleSite& s) { return s.half_extent; });
    S.gpu_ws_set_cull_scale_sites(cs_a.data(), cs_w.data(), cs_o.data(), cs_h.data(), count_of(cs.size()));

    using CorvaneV4::WidescreenAngleSite;
    const auto& an = g.widescreen_cull_angle;
    const std::vector<u32> an_a = field_list(an, [](const WidescreenAngleSite& s) { return s.address; });
    const std::vector<u32> an_w = field_list(an, [](const WidescreenAngleSite& s) { return s.expected; });
    S.gpu_ws_set_angle_sites(an_a.data(), an_w.data(), count_of(an.size()));

    // Unlike the groups around it, this setter takes whole records, so each one is rebuilt in the
    // runtime's own struct. The braces fill it by position: address, expected, register, maximum.
    std::vector<PsxDrawDistanceClampSite> clamps;
    clamps.reserve(g.draw_distance_clamps.size());
    for (const CorvaneV4::DrawDistanceClampSite& c : g.draw_distance_clamps)
        clamps.push_back({c.address, c.expected, c.reg, c.max});
    S.psx_draw_distance_set_clamp_sites(clamps.data(), count_of(clamps.size()));

    using CorvaneV4::WidescreenAspectConeSite;
    const auto& ac = g.widescreen_aspect_cone_sites;
    const std::vector<u32> ac_a = field_list(ac, [](const WidescreenAspectConeSite& s) { return s.address; });
    const std::vector<u32> ac_w = field_list(ac, [](const WidescreenAspectConeSite& s) { return s.expected; });
    // Eight arrays describe one cone site each by index, and a single count covers them, so each
    // loop pass has to push to all of those filled here.
    std::vector<s32> ac_t;
    std::vector<u8> ac_o, ac_x, ac_z, ac_y, ac_q;
    for (const WidescreenAspectConeSite& s : ac) {
        ac_t.push_back(s.cosine_threshold);
        // Narrowed to a byte because the setter's arrays hold bytes; a MIPS register number, 0 to
        // 31, fits.
        ac_o.push_back(u8(s.object_reg));
        ac_x.push_back(u8(s.x_reg));
        ac_z.push_back(u8(s.z_reg));
        ac_y.push_back(u8(s.y_reg));
        ac_q.push_back(u8(s.queue_guard));
    }
    // The count covers the site arrays. The three queue arrays at the end go without one, so their
    // length has to be what the setter expects.
    S.gpu_ws_set_aspect_cone(ac_a.data(), ac_w.data(), ac_t.data(), ac_o.data(), ac_x.data(), ac_z.data(), ac_y.data(),
                             ac_q.data(), count_of(ac.size()), g.widescreen_aspect_cone_forward_addr,
                             g.widescreen_aspect_cone_object_type_offset,
                             s32(g.widescreen_aspect_cone_hysteresis_pixels),
                             s32(g.widescreen_aspect_cone_queue_reserve),
                             g.widescreen_aspect_cone_queue_count_addrs.data(),
                             g.widescreen_aspect_cone_queue_capacities.data(),
                             g.widescreen_aspect_cone_queue_type_masks.data());
    S.gte_ws_configure_dome_sites(g.widescreen_dome_call_sites.data(), count_of(g.widescreen_dome_call_sites.size()));
    S.gpu_ws_set_auto_hooks(g.widescreen_cull_auto_screen_x, g.widescreen_cull_auto_backdrop);
    // Called when either list has an entry; with both empty the setter is not called at all and
    // its earlier state stays.
    if (!g.widescreen_cull_screen_w_imms.empty() || !g.widescreen_cull_screen_h_imms.empty())
        S.gpu_ws_set_cull_imms(g.widescreen_cull_screen_w_imms.data(), count_of(g.widescreen_cull_screen_w_imms.size()),
                               g.widescreen_cull_screen_h_imms.data(), count_of(g.widescreen_cull_screen_h_imms.size()));
    st.offer_vulkan = g.offer_vulkan;
    // An empty list skips this call too, whereas most of the site setters above are called with a
    // count of 0.
    if (!g.widescreen_backdrop_x_sites.empty())
        S.psx_ws_set_backdrop_sites(g.widescreen_backdrop_x_sites.data(), count_of(g.widescreen_backdrop_x_sites.size()));
}

void apply_controls(StartupState& st, const RuntimeConfig& r, const StartupSetters& S)
{
    g_audio_spu_hq = r.spu_hq;
    g_auto_skip_fmv = r.auto_skip_fmv;

    // A title may bind one action directly to one pad button. Both names must be recognised;
    // otherwise nothing is changed and a line on standard error says so.
    if (!r.direct_shortcut.empty()) {
        const std::string& a = r.direct_shortcut;
        // The number is also the index into hotkeys below, so the two orders must stay the same.
        const int action = a == "rewind"                ? 0
                           : a == "save_state_menu"     ? 1
                           : a == "fast_forward"        ? 2
                           : a == "fast_forward_toggle" ? 3
                                                        : -1;
        const int button = S.gamepad_button_from_string(r.direct_shortcut_button.c_str());
        // Keeps the array index and the shift in range. "fast_forward" with button 4 gives action
        // 2 and stores 1000 + 16 = 1016 in the fast-forward hotkey.
        if (action >= 0 && button >= 0 && button <= k_direct_button_max) {
            g_title_direct_shortcut = action;
            g_title_direct_button = button;
            int* hotkeys[] = {&g_hotkey_pad_rewind, &g_hotkey_pad_save_state_menu, &g_hotkey_pad_fast_forward,
                              &g_hotkey_pad_fast_forward_toggle};
            *hotkeys[action] = chord_of_button(button);
        } else {
            std::fprintf(stderr, "corvane: [controller] direct_shortcut '%s' / button '%s' not recognised; ignored\n",
                         r.direct_shortcut.c_str(), r.direct_shortcut_button.c_str());
        }
    }

    // One flag covers both players, so the two modes are taken together, while each device has a
    // flag of its own.
    if (r.has_pad_modes) {
        st.pad_mode[0] = r.p1_pad_mode;
        st.pad_mode[1] = r.p2_pad_mode;
    }
    if (r.has_p1_device)
        st.pad_device[0] = r.p1_device;
    if (r.has_p2_device)
        st.pad_device[1] = r.p2_device;
    // Without a key the players get the default, but the global value becomes -1, so later code
    // can still see that the file chose nothing.
    st.deadzone[0] = st.deadzone[1] = r.has_deadzone ? r.deadzone : k_default_deadzone;
    st.global_deadzone = r.has_deadzone ? r.deadzone : -1;
    if (r.has_anti_deadzone)
        controller_anti_deadzone = r.anti_deadzone;
    // Copied after the file's modes are in, so the locked modes hold the title's choice even if
    // pad_mode is changed later.
    st.locked_pad_mode[0] = st.pad_mode[0];
    st.locked_pad_mode[1] = st.pad_mode[1];
    st.lock_mode = r.lock_mode;
    st.lock_device = r.lock_device;
    // The second argument is true for port 2 alone. Without the key the setter is not called.
    if (r.has_multitap_port)
        S.sio_set_multitap_port(u32(r.multitap_port), r.multitap_port == 2);
    // On unless the file says otherwise. The same result goes to the serial port code and to the
    // launcher's global, so the two agree.
    st.multitap_analog = r.has_multitap_analog ? r.multitap_analog : true;
    S.sio_set_multitap_analog(st.multitap_analog);
    g_lnch_multitap_analog = st.multitap_analog;
    S.sio_set_legacy_cfg(r.legacy_pad_config);
    // The switch can raise this flag but does not lower it when off.
    if (psx_switch_on("PSX_GL_FORCE_CPU_PRESENT"))
        g_gl_fbo_present = 1;
}

void apply_boot_and_overlays(StartupState& st, const GameConfig& g, const StartupSetters& S, const char* argv0)
{
    const RuntimeConfig& r = g.runtime;
    st.entry_pc = g.entry_pc;
    st.fast_boot = r.fast_boot;
    st.bios_hle = r.bios_hle;
    st.bios_hle_keep_intro = r.bios_hle_keep_intro;
    S.mod_runtime_set_hide_hidden_features(r.hide_hidden_mod_features);
    s_openbios_allowed = r.openbios;
    st.exe_path = g.exe_path.string();
    st.load_address = g.load_address;
    S.psx_hle_scheduler_set_default(r.hle_scheduler);

    // Overlays start where the game's own code ends: loading 0x60000 bytes at 0x80010000 gives an
    // end of 0x70000. An end at or below 0x10000 is not used, and the floor stays as it was.
    const u32 end = (g.load_address + g.text_size) & k_phys_mask;
    if (end > k_overlay_floor_min)
        g_overlay_region_floor = end;
    const u32 load_phys = g.load_address & k_phys_mask;
    // The start must lie above 0x10000 and below the floor. It is tested against the floor from
    // the text end, before the overrides below, so moving the floor by hand does not change it
    // here.
    if (load_phys >= k_overlay_floor_min + 1 && load_phys < g_overlay_region_floor)
        g_text_image_lo = load_phys;
    // An explicit floor replaces the computed one, but one below 0x10000 after masking is ignored.
    if (r.has_overlay_region_floor && (r.overlay_region_floor & k_phys_mask) >= k_overlay_floor_min)
        g_overlay_region_floor = r.overlay_region_floor & k_phys_mask;
    // Tested last, so it beats both the file and the computed end. Base 0 accepts hexadecimal with
    // 0x as well as decimal; a text that is no number becomes 0 and fails the minimum.
    if (const char* env = psx_switch_text("PSX_OVERLAY_REGION_FLOOR"); env && *env) {
        const u32 v = u32(std::strtoul(env, nullptr, 0)) & k_phys_mask;
        if (v >= k_overlay_floor_min)
            g_overlay_region_floor = v;
    }
    std::printf("corvane: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n",
                g_overlay_region_floor, g_text_image_lo);

    st.overlay_worker_enabled = r.overlay_cache;
    // The worker's inputs are copied only when the cache is on. They are written into the state
    // because the record is gone once start-up leaves this phase.
    if (r.overlay_cache) {
        HostOverlayWorkerInputs& in = st.overlay_inputs;
        // A std::string cannot be built from a null pointer, so a missing program name becomes an
        // empty one.
        in.argv0 = argv0 ? argv0 : "";
        in.project_root = g.project_root.string();
        in.serial = g.id;
        in.game_config_path = st.game_config;
        in.native_block = r.overlay_native_block;
        // Taken over the whole record, so settings outside the overlay block can take part in the
        // hash as well.
        in.codegen_hash = CorvaneV4::overlay_codegen_config_hash(g);
        in.backend = r.overlay_backend;
        in.has_autocompile_cmd = r.has_overlay_autocompile_cmd;
        in.autocompile_cmd = r.overlay_autocompile_cmd;
        in.has_autocompile_cmd_tcc = r.has_overlay_autocompile_cmd_tcc;
        in.autocompile_cmd_tcc = r.overlay_autocompile_cmd_tcc;
        in.capture_history = r.overlay_capture_history;
        in.capture_persist_dir = r.overlay_capture_persist_dir;
    }
    std::printf("corvane: loaded game config %s (%s, %s)\n", st.game_config.c_str(), g.name.c_str(), g.id.c_str());
    st.audio_buffer_ms = r.buffer_ms;
}

} // namespace

// Returns 1 to go on and 0 to stop, with exit_status set to 1. Finding no file when none was named
// is no failure: the apply steps are skipped and start-up continues on the values it already has.
int startup_game_config(StartupState& st, const char* argv0)
{
    if (st.game_arg) {
        st.game_config = st.game_arg;
        if (!CorvaneV4::host_path_is_absolute(st.game_config)) {
            const fs::path found = resolve_existing_runtime_path(st.game_arg, argv0);
            // A relative name that is found nowhere is kept as typed, so that the load fails on it
            // and the message shows the user's own text.
            if (!found.empty())
                st.game_config = found.string();
        }
    } else {
        st.game_config = resolve_existing_runtime_path("game.toml", argv0).string();
    }
    // Set before the load, so the path is known even if loading fails; it is empty when no file
    // was found.
    g_active_config_path = st.game_config;
    if (!st.game_config.empty()) {
        // Followed only when there is a file to apply, so the table must be in place by then.
        const StartupSetters& S = *g_startup_setters;
        try {
            // The record lives in this block, so it is released on success and on an exception
            // alike.
            const GameConfig g = CorvaneV4::load_game_config(st.game_config);
            apply_netplay_and_discs(st, g, S);
            apply_runtime_block(st, g, S);
            apply_idle_skip(g, S);
            apply_video(g.runtime);
            apply_threads_and_timing(st, g.runtime, S);
            apply_widescreen(st, g, S);
            apply_controls(st, g.runtime, S);
            apply_boot_and_overlays(st, g, S, argv0);
        } catch (const std::exception& e) {
            // Steps finished before the exception are not undone; the caller has to end the run
            // and not carry on with half a configuration.
            std::fprintf(stderr, "corvane: failed to load --game %s: %s\n", st.game_config.c_str(), e.what());
            // A player who started the program from a desktop sees no standard error.
            const std::string text = "The game configuration could not be loaded, so the game does not start.\n\n" +
                                     st.game_config + "\n\n" + e.what();
            startup_message_box(PLAT_SDL_MESSAGE_ERROR, "Game Configuration Not Loaded", text.c_str());
            st.exit_status = 1;
            return 0;
        }
    }
    launcher_boot_timing_mark("host:game_config_done");
    // A game without a name leaves the picker's earlier text alone.
    if (!st.game_name.empty())
        s_picker_game_name = st.game_name;
    return 1;
}
