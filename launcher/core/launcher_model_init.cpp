// The launcher model's record: initialisation from the host's records (copy, normalise,
// choose the profile, take the image), the page switch, restore defaults, the commit that
// hands the settings back and remembers a verified cartridge, and the labels several pages
// share. See launcher_model.h.
#include "launcher/core/launcher_model.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/core/launcher_model_util.h"
#include "platform/plat_exe_dir.h"

namespace {

// The host's records carry switches as int32_t, so any non-zero value, negative ones included,
// counts as on.
bool flag(int32_t v) { return v != 0; }

// Runs only when the host sets setup_jobs_enabled. Otherwise these members keep the zeros from the
// memset in launcher_model_init: setup mode stays off and every callback here stays null.
void copy_setup_block(LauncherModel* m, const SkiffLauncherCGameInfo* g)
{
    // Besides opening the way to the wizard check in start_pages, this flag makes
    // launcher_model_commit return before it remembers an image.
    m->setup_mode = true;
    m->prepare_disc = g->prepare_disc;
    m->prepare_disc_into = g->prepare_disc_into;
    m->rebuild = g->rebuild;
    m->pgo_optimize = g->pgo_optimize;
    m->fmv_timing_optimize = g->fmv_timing_optimize;
    m->ensure_toolchain = g->ensure_toolchain;
    m->toolchain_ready = g->toolchain_ready;
    m->toolchain_version = g->toolchain_version;
    m->prepare_bios = g->prepare_bios;
    m->prepare_disc_progress_text = g->prepare_disc_progress_text;
    m->prepare_disc_done_text = g->prepare_disc_done_text;
    m->rebuild_progress_text = g->rebuild_progress_text;
    m->rebuild_done_text = g->rebuild_done_text;
    m->pgo_progress_text = g->pgo_progress_text;
    m->pgo_done_text = g->pgo_done_text;
    m->fmv_timing_progress_text = g->fmv_timing_progress_text;
    m->fmv_timing_done_text = g->fmv_timing_done_text;
    m->prepare_bios_title = g->prepare_bios_title;
    m->prepare_bios_note = g->prepare_bios_note;
    m->prepare_bios_button = g->prepare_bios_button;
    m->prepare_bios_progress_text = g->prepare_bios_progress_text;
    m->prepare_bios_done_text = g->prepare_bios_done_text;
    m->setup_generate_button = g->setup_generate_button;
    m->setup_generate_text = g->setup_generate_text;
    m->setup_generate_title = g->setup_generate_title;
    m->generate_without_media = flag(g->generate_without_media);
    m->rebuild_after_prepare = flag(g->rebuild_after_prepare);
    m->restart_after_build = flag(g->restart_after_build);
    m->require_built_media = flag(g->require_built_media);
    // Provisional for the toolchain members: when this flag is zero, start_pages clears the
    // toolchain callbacks again.
    m->toolchain_required = flag(g->toolchain_required);
}

// Step 2 with game information: the host description, normalised on the way.
void copy_host(LauncherModel* m, const SkiffLauncherCGameInfo* g)
{
    m->title = g->title ? g->title : "Unknown Game";
    m->subtitle = g->subtitle ? g->subtitle : "";
    m->console_name = g->console_name;
    m->rom_cache_file = g->rom_cache_file;
    m->has_widescreen = flag(g->has_widescreen);
    m->has_msu1 = flag(g->has_msu1);
    m->msu1_note = g->msu1_note;
    m->msu1_patch_path = g->msu1_patch_path;
    m->sram_path = g->sram_path;
    // Presence is judged by the pointer alone, so an empty string still counts as having SRAM.
    m->has_sram = g->sram_path != nullptr;
    m->has_solar_sensor = flag(g->has_solar_sensor);
    m->in_game = flag(g->in_game);
    m->offers_launcher_hotkey = flag(g->offers_launcher_hotkey);
    m->offers_integer_scaling = flag(g->offers_integer_scaling);
    m->has_hd_pack = flag(g->has_hd_pack);
    m->password_text_path = g->password_text_path;
    m->password_label = g->password_label;
    m->password_save_path = g->password_save_path;
    m->password_hint = g->password_hint;
    m->password_file_size = g->password_file_size;
    m->password_offset = g->password_offset;
    m->has_zapper = flag(g->has_zapper);
    m->disc_verify = g->disc_verify;
    m->memcard_inspect = g->memcard_inspect;
    m->bios_verify = g->bios_verify;
    m->bios_verify_ex = g->bios_verify_ex;
    m->bios_verify_user = g->bios_verify_user;
    m->host_persists_paths = flag(g->host_persists_paths);
    m->persist_paths = g->persist_paths;
    m->persist_disc_set = g->persist_disc_set;
    m->persist_user = g->persist_user;
    if (g->setup_jobs_enabled)
        copy_setup_block(m, g);
    m->boxart_path = g->boxart_path;
    m->pak_port_count = lm_clamp(g->pak_port_count, 0, 4);
    m->tpak_inspect = g->tpak_inspect;
    m->audio_labels = g->audio_labels;
    m->audio_label_count = g->audio_label_count;
    m->renderer_labels = g->renderer_labels;
    m->renderer_count = g->renderer_count;
    m->renderer_ids = g->renderer_ids;
    m->renderer_note = g->renderer_note;
    m->internal_resolution_labels = g->internal_resolution_labels;
    m->internal_resolution_values = g->internal_resolution_values;
    m->internal_resolution_count = g->internal_resolution_count;
    m->internal_resolution_note = g->internal_resolution_note;
    m->offers_dynamic_resolution = flag(g->offers_dynamic_resolution);
    m->offers_render_pipeline = flag(g->offers_render_pipeline);
    m->quality_flags = (uint32_t)g->quality_flags;
    m->quality_detected = g->quality_detected;
    m->quality_detected_text = g->quality_detected_text;
    m->quality_apply = g->quality_apply;
    m->quality_detect = g->quality_detect;

    m->hide_binding_list = flag(g->hide_binding_list);
    m->offers_mouse_source = flag(g->offers_mouse_source);
    m->offers_gyro = flag(g->offers_gyro);
    m->offers_scaling_filter = flag(g->offers_scaling_filter);
    m->offers_affine_smoothing = flag(g->offers_affine_smoothing);
    m->offers_frame_blend = flag(g->offers_frame_blend);
    m->offers_run_ahead = flag(g->offers_run_ahead);
    m->offers_shader = flag(g->offers_shader);
    m->netplay = g->netplay;
    // Needs both the switch and a callback table. Because of this, table() returns a usable
    // pointer whenever netplay_enabled is set, and callers need only test its result.
    m->netplay_enabled = g->netplay_enabled && g->netplay;
    m->netplay_mode_changed = g->netplay_mode_changed;
    // Without netplay or labels the count stays 0, and normalise_settings then resets any saved
    // netplay_view to 0.
    if (m->netplay_enabled && g->netplay_view_labels) {
        m->netplay_view_labels = g->netplay_view_labels;
        m->netplay_view_count = lm_clamp(g->netplay_view_count, 0, 16);
    }
    m->mod_provider = g->mod_provider;
    m->has_rom_patch = flag(g->has_rom_patch);
    m->rom_patch_note = g->rom_patch_note;
    m->rom_patch_cache_dir = g->rom_patch_cache_dir;
    m->rom_patch_sha1 = g->rom_patch_sha1;
    m->aspect_labels = g->aspect_labels;
    m->aspect_label_count = g->aspect_label_count;
    m->aspect_experimental = flag(g->aspect_experimental);
    m->aspect_row_label = g->aspect_row_label;
    m->aspect_row_tooltip = g->aspect_row_tooltip;
    m->offers_adaptive_view = flag(g->offers_adaptive_view);
    m->display_layout_labels = g->display_layout_labels;
    m->display_layout_count = g->display_layout_count;
    m->hotkeys_need_assist_tools = flag(g->hotkeys_need_assist_tools);
    m->assist_note = g->assist_note;
    m->has_virtual_stylus = flag(g->has_virtual_stylus);
    m->binds_in_settings = flag(g->binds_in_settings);
    m->assist_labels = g->assist_labels;
    m->assist_count = lm_clamp(g->assist_count, 0, 8);
    // The host counts from 1 and uses 0 for none, while the model counts from 0 and uses -1. With
    // an assist_count of 4, a host value of 3 becomes 2, and 0 or 5 becomes -1. The clamped
    // assist_count must be set first, since it is the upper bound.
    m->assist_pad_capture_index = g->assist_pad_capture_index >= 1 && g->assist_pad_capture_index <= m->assist_count
                                      ? g->assist_pad_capture_index - 1
                                      : -1;
    m->credits_text = g->credits_text;
    // Keeps 0 < min <= max, which the clamp of fast_forward_speed relies on. Host values 0 and 0
    // give 2 and 2; 3 and 8 are kept; 4 and 3 give 4 and 4.
    m->fast_forward_min = g->fast_forward_min > 0 ? g->fast_forward_min : 2;
    m->fast_forward_max = g->fast_forward_max > m->fast_forward_min ? g->fast_forward_max : m->fast_forward_min;
    // Zero means the host gave no figure and yields 2; a negative value is clamped to 1.
    // launcher_model_init lowers the result further if the chosen profile allows fewer players.
    m->max_players = g->max_players == 0 ? 2 : lm_clamp(g->max_players, 1, 8);
    m->rom_crc32 = g->rom_crc32;
    m->rom_crc32_valid = g->rom_crc32_valid;
    m->rom_sha256 = g->rom_sha256;
    m->rom_sha256_count = g->rom_sha256_count;
    m->rom_sha1 = g->rom_sha1;
    m->rom_sha1_count = g->rom_sha1_count;
    m->offers_pad_mode = flag(g->offers_pad_mode);
    m->offers_analog = flag(g->offers_analog);
    m->pad_kind = lm_clamp(g->pad_kind, 0, 2);
    m->has_transfer_pak = flag(g->has_transfer_pak);
    m->allow_shared_gamepads = flag(g->allow_shared_gamepads);
    m->aspect_flags = (uint32_t)g->aspect_flags;
    m->offers_window_scale = flag(g->offers_window_scale);
    m->offers_renderer = flag(g->offers_renderer);
    m->offers_internal_resolution = flag(g->offers_internal_resolution);
    m->offers_antialiasing = flag(g->offers_antialiasing);
    m->offers_texture_filter = flag(g->offers_texture_filter);
    m->offers_fmv_filter = flag(g->offers_fmv_filter);
    m->offers_screen_model = flag(g->offers_screen_model);
    m->offers_scanlines = flag(g->offers_scanlines);
    // Table and count are taken together or not at all, so a non-zero count implies a non-null
    // table. The BIOS filters below follow the same rule.
    if (g->media_filters && g->media_filter_count > 0) {
        m->media_filters = g->media_filters;
        m->media_filter_count = g->media_filter_count;
    }
    m->media_filter_name = g->media_filter_name;
    m->offers_frame_interpolation = flag(g->offers_frame_interpolation);
    m->offers_hq_spu = flag(g->offers_hq_spu);
    m->offers_rewind = flag(g->offers_rewind);
    m->offers_vsync = flag(g->offers_vsync);
    m->offers_skip_fmv = flag(g->offers_skip_fmv);
    m->offers_perspective_textures = flag(g->offers_perspective_textures);
    m->uses_bios = flag(g->uses_bios);
    m->bios_file_name = g->bios_file_name;
    if (g->bios_filters && g->bios_filter_count > 0) {
        m->bios_filters = g->bios_filters;
        m->bios_filter_count = g->bios_filter_count;
    }
    m->bios_filter_name = g->bios_filter_name;
    m->offers_deadzone = flag(g->offers_deadzone);
    m->offers_identity = flag(g->offers_identity);
    m->identity_note = g->identity_note;
    m->media_noun = g->media_noun ? g->media_noun : "ROM";
    m->languages = g->languages;
    m->language_count = g->language_count;

    // The disc set: the leading entries with a suggested path, at most 8.
    const int limit = lm_clamp(g->disc_count, 0, 8);
    // Counting stops at the first entry without a path, so the set has no gaps. With four entries
    // of which the third has an empty path, the result is 2 and the fourth is ignored.
    int discs = 0;
    while (g->discs && discs < limit && !lm_empty(g->discs[discs].suggested_path))
        discs++;
    // A null table goes with a zero count, and normalise_settings turns that into selected_disc
    // -1.
    m->discs = discs ? g->discs : nullptr;
    m->disc_count = discs;
}

// Exact membership test for settings that are picked from a fixed list rather than a range.
bool one_of(int v, std::initializer_list<int> allowed)
{
    for (int a : allowed)
        if (v == a)
            return true;
    return false;
}

// A value off the list falls back to one fixed choice, not to the nearest entry: a depth of 120
// becomes 50, not 100. Shared by initialisation and restore defaults, so both end up with the same
// permitted values.
void normalise_rewind(SkiffLauncherCSettings& s)
{
    if (!one_of(s.rewind_depth, {50, 100, 150, 200}))
        s.rewind_depth = 50;
    if (!one_of(s.rewind_interval, {1, 4, 8, 12, 15, 30}))
        s.rewind_interval = 15;
}

// Netplay table calls are made only for a host that enables netplay.
const SkiffLauncherCNetplayCallbacks* table(const LauncherModel* m) { return m->netplay_enabled ? m->netplay : nullptr; }

// Step 4: the settings record made consistent with what the host offers.
void normalise_settings(LauncherModel* m, const SkiffLauncherCGameInfo* g)
{
    // A reference into the model, so every correction below lands in the record that
    // launcher_model_commit hands back. The system profile is not chosen yet at this point; checks
    // that need it belong in normalise_profile_rows.
    SkiffLauncherCSettings& s = m->settings;
    if (s.netplay_view < 0 || s.netplay_view >= m->netplay_view_count)
        s.netplay_view = 0;
    // disc_number counts from 1 and selected_disc from 0. With three discs, a saved 5 is clamped
    // to 3 and selects index 2, a saved 0 selects index 0, and without a disc set the index is -1.
    m->selected_disc = m->disc_count ? lm_clamp(s.disc_number, 1, m->disc_count) - 1 : -1;
    normalise_rewind(s);
    // A patch can only be on when there is a path to go with it. If the host does not support
    // patches, the path is erased too, so a leftover from saved settings cannot come back.
    if (m->has_rom_patch) {
        s.rom_patch_enabled = s.rom_patch_enabled && s.rom_patch_path[0];
    } else {
        s.rom_patch_enabled = 0;
        s.rom_patch_path[0] = 0;
    }
    // These three describe the result of an earlier patch run, so they start empty whatever the
    // incoming settings held.
    s.patched_source_path[0] = 0;
    s.patched_sha1[0] = 0;
    s.patched_crc32[0] = 0;
    if (s.fast_forward_speed < 1)
        s.fast_forward_speed = m->fast_forward_min;
    // With limits 2 and 8, a saved 0 or 1 becomes 2 and 12 becomes 8.
    s.fast_forward_speed = lm_clamp(s.fast_forward_speed, m->fast_forward_min, m->fast_forward_max);

    // Both tables must be given for the host's defaults to be used. The copy size is that of the
    // model's arrays, so each host table must be at least that large, even if assist_count is
    // smaller.
    if (g && g->assist_default_keys && g->assist_default_buttons) {
        std::memcpy(m->assist_default_keys, g->assist_default_keys, sizeof m->assist_default_keys);
        std::memcpy(m->assist_default_buttons, g->assist_default_buttons, sizeof m->assist_default_buttons);
        // An action counts as unset only if both its key and its button are zero. If the player
        // bound just one of them, the other stays zero and is not filled from the defaults.
        for (int i = 0; i < m->assist_count; i++)
            if (s.assist_keys[i] == 0 && s.assist_buttons[i] == 0) {
                s.assist_keys[i] = m->assist_default_keys[i];
                s.assist_buttons[i] = m->assist_default_buttons[i];
            }
    } else {
        // Without host tables, the bindings that came in with the settings serve as the defaults.
        std::memcpy(m->assist_default_keys, s.assist_keys, sizeof m->assist_default_keys);
        std::memcpy(m->assist_default_buttons, s.assist_buttons, sizeof m->assist_default_buttons);
    }
    if (m->offers_scaling_filter) {
        s.linear_filtering = s.linear_filtering != 0;
        // The two filters exclude each other and linear wins: with both on, sharp_fractional is
        // switched off. linear_filtering has to be reduced to 0 or 1 first.
        s.sharp_fractional = s.sharp_fractional && !s.linear_filtering;
    }
    if (m->offers_frame_blend)
        s.frame_blend = s.frame_blend != 0;
    if (m->offers_run_ahead)
        s.run_ahead = lm_clamp(s.run_ahead, 0, 4);
    // Launch data from an earlier session must not be handed back by launcher_model_commit as if
    // it were new.
    std::memset(&s.netplay_launch, 0, sizeof s.netplay_launch);

    const SkiffLauncherCNetplayCallbacks* np = table(m);
    // The host is asked for a name only when the settings have none, so a name the player saved is
    // kept.
    if (np && np->player_name && !s.player_name[0])
        lm_copy_text(s.player_name, np->player_name(np->user), 63);
    // Comes after the fallback above, so the edit field and the lobby name below show the same
    // name that is in the settings.
    lm_copy_text(m->name_edit, s.player_name);
    if (np && np->default_url)
        lm_copy_text(m->lobby_url, np->default_url(np->user), 255);
    // Without a player name, host_name stays empty from the initial memset.
    if (s.player_name[0])
        std::snprintf(m->host_name, sizeof m->host_name, "%s's Lobby", s.player_name);
    lm_copy_text(m->host_port, "7777");
    lm_copy_text(m->host_ip, "Detecting...");
    lm_copy_text(m->join_ip, "127.0.0.1");
    lm_copy_text(m->join_port, "7777");
    // Starting values for the netplay pages; -1 means no lobby is selected. Rollback may be
    // replaced in normalise_profile_rows, and both rollback and input delay in start_pages when
    // the player is still in a lobby.
    m->lobby_selected = -1;
    m->input_delay = 6;
    m->prediction = 10;
    m->rollback = true;

    // The defaults are copied by value, so restoring them later does not depend on the host's
    // record. The flag is what enables the restore functions further down.
    if (g && g->default_settings) {
        m->default_settings = *g->default_settings;
        m->has_default_settings = true;
    }
    // Forced to 0 when the host does not offer it, unlike the scaling, blend and run-ahead
    // settings above, which are left as they came.
    s.adaptive_view = m->offers_adaptive_view ? s.adaptive_view != 0 : 0;
    for (int32_t& on : s.memcard_enabled)
        on = on >= 0;
}

// Second pass over the settings, for rows that depend on the system profile. It reads the profile
// without a null check and uses the final max_players, so it must run after launcher_model_init
// has set both.
void normalise_profile_rows(LauncherModel* m)
{
    SkiffLauncherCSettings& s = m->settings;
    const LauncherSystemProfile* p = m->system_profile;

    // Room size of the netplay pages.
    int room = m->max_players < 1 ? 2 : m->max_players;
    const SkiffLauncherCNetplayCallbacks* np = table(m);
    // Replies of 1 or less are ignored in favour of the model's own limit. With max_players 2, a
    // reply of 4 gives 4, a reply of 0 leaves 2, and a reply of 12 ends as 8 after the clamp.
    if (np && np->room_max_players) {
        const int r = np->room_max_players(np->user, 0);
        if (r > 1)
            room = r;
    }
    m->host_max_players = lm_clamp(room, 2, 8);
    // The reply doubles as the rollback choice: negative leaves the setting as it was, 0 turns
    // rollback off and a positive value turns it on.
    if (np && np->set_room_players) {
        const int r = np->set_room_players(np->user, m->host_max_players);
        if (r >= 0)
            m->rollback = r != 0;
    }

    // All eight seats are corrected, not just those up to max_players.
    if (m->offers_pad_mode) {
        for (int i = 0; i < 8; i++) {
            if (!m->offers_analog) {
                // With no analog choice there is nothing for the player to pick, so the host's pad
                // kind overrides whatever was saved.
                s.pad_mode[i] = m->pad_kind;
            } else if (p->pad_modes && p->pad_mode_count > 0) {
                // Mode ids need not be consecutive, so the saved id is looked up in the profile's
                // list instead of being clamped. An id that is not listed becomes the first
                // entry's.
                bool known = false;
                for (int k = 0; k < p->pad_mode_count; k++)
                    known = known || p->pad_modes[k].id == s.pad_mode[i];
                if (!known)
                    s.pad_mode[i] = p->pad_modes[0].id;
            } else {
                // Without a profile list, 0 counts as unset and becomes 1. A seat whose source is
                // 1, the keyboard, then gets mode 2 whatever was saved, which is why that test
                // comes second.
                if (s.pad_mode[i] == 0)
                    s.pad_mode[i] = 1;
                if (s.player_source[i] == 1)
                    s.pad_mode[i] = 2;
            }
        }
    }

    const int paks = launcher_model_pak_ports(m);
    for (int port = 0; port < paks && port < 4; port++)
        lm_inspect_tpak(m, port);

    // A label table takes precedence over the flag bits and makes the setting an index into that
    // table. With neither, the saved value is left alone.
    if (m->aspect_labels && m->aspect_label_count > 0) {
        s.display_aspect = lm_clamp(s.display_aspect, 0, m->aspect_label_count - 1);
    } else if (m->aspect_flags) {
        // Falls back step by step to a choice the flags permit. A saved 2 with only bit 2 set
        // becomes 1; with neither bit 4 nor bit 2 it becomes 0. The next test handles a value that
        // was 1 on arrival.
        if (s.display_aspect == 2 && !(m->aspect_flags & 4))
            s.display_aspect = (m->aspect_flags & 2) ? 1 : 0;
        if (s.display_aspect == 1 && !(m->aspect_flags & 2))
            s.display_aspect = 0;
    }
    s.display_layout = m->display_layout_labels && m->display_layout_count > 0
                           ? lm_clamp(s.display_layout, 0, m->display_layout_count - 1)
                           : 0;

    // An unlisted width is not rounded to a neighbour: 1366 becomes 960.
    if (m->offers_window_scale && !one_of(s.window_width, {960, 1280, 1600, 1920}))
        s.window_width = 960;
    if (m->offers_internal_resolution) {
        if (s.supersampling == 0)
            s.supersampling = 1;
        s.supersampling = lm_clamp(s.supersampling, 1, 4);
        // internal_resolution stores one of the listed values, not its position in the list, so it
        // is searched for and replaced by the first value if absent.
        if (m->internal_resolution_labels && m->internal_resolution_values && m->internal_resolution_count > 0) {
            bool listed = false;
            for (int i = 0; i < m->internal_resolution_count; i++)
                listed = listed || m->internal_resolution_values[i] == s.internal_resolution;
            if (!listed)
                s.internal_resolution = m->internal_resolution_values[0];
        }
    }
    // The upper bound comes from the profile's list of screen kinds, or is 3 when the profile has
    // none.
    if (m->offers_screen_model)
        s.screen_kind = lm_clamp(s.screen_kind, 0, p->screen_kinds ? p->screen_kind_count - 1 : 3);
    if (m->offers_texture_filter)
        s.texture_filter = s.texture_filter != 0;
    if (m->offers_fmv_filter && (s.fmv_filter < 1 || s.fmv_filter > 4))
        s.fmv_filter = 4;

    launcher_model_apply_renderer_settings(m);

    if (m->offers_frame_interpolation && !one_of(s.interp_fps, {0, 90, 120, 144, 165, 240}))
        s.interp_fps = 0;
    if (m->offers_vsync && (s.vsync < 1 || s.vsync > 3))
        s.vsync = 1;
    if (m->languages && m->language_count > 0)
        s.language = lm_clamp(s.language, 0, m->language_count - 1);
    if (m->offers_deadzone) {
        // Integer division rounds down to a multiple of 5 before the clamp: 37 becomes 35, and 63
        // becomes 60 and then 50. The first player's value is applied to both players, replacing
        // the second's.
        const int cut = lm_clamp(s.player_deadzone[0] / 5 * 5, 0, 50);
        s.player_deadzone[0] = s.player_deadzone[1] = cut;
    }
    if (m->offers_mouse_source) {
        // A sensitivity of zero or less marks mouse settings that were never filled in, so the
        // whole group gets its starting values, including the keyboard as the first player's
        // source. A positive value means the bindings are the player's own; only the sensitivity
        // is then limited to 0.01 to 0.5.
        if (s.mouse_sensitivity <= 0) {
            s.player_source[0] = 1;
            s.mouse_source = 1;
            s.mouse_sensitivity = 0.06f;
            s.mouse_invert_x = 0;
            s.mouse_invert_y = 1;
            s.mouse_binds[0] = 0;
            s.mouse_binds[1] = 2;
            s.mouse_binds[2] = -1;
        } else {
            s.mouse_sensitivity = s.mouse_sensitivity < 0.01f ? 0.01f : s.mouse_sensitivity > 0.5f ? 0.5f : s.mouse_sensitivity;
        }
    }
    if (m->offers_gyro)
        s.gyro_sensitivity = s.gyro_sensitivity <= 0 ? 1.0f
                             : s.gyro_sensitivity < 0.25f ? 0.25f
                             : s.gyro_sensitivity > 4.0f  ? 4.0f
                                                          : s.gyro_sensitivity;
    // Zero means unset and gives 8, which a plain clamp would have turned into 1.
    if (p->ws_cells_offered)
        s.ws_cells = s.ws_cells == 0 ? 8 : lm_clamp(s.ws_cells, 1, 16);
}

// Step 18: the image to load, from the default path or the remembered caches.
void take_image(LauncherModel* m, const char* default_image_path)
{
    // path may point into this buffer, so it has to live until launcher_model_set_rom has
    // returned.
    char cached[1024] = "";
    const char* path = default_image_path;
    // The given path wins only if the file opens. If no cache yields an image either, path still
    // holds the given value, possibly null, and launcher_model_set_rom receives it as it is.
    if (lm_empty(default_image_path) || !lm_file_opens(default_image_path)) {
        const char* host_cache = lm_empty(m->rom_cache_file) ? "rom.cfg" : m->rom_cache_file;
        const char* host_name = lm_last_component(host_cache);
        // Tried in order of preference: the host's own cache file first, then the two common
        // names. The first that yields an image ends the search.
        const char* names[] = {host_cache, "rom.cfg", "disc.cfg"};
        for (int i = 0; i < 3; i++) {
            // Skips a common name that the host's cache file already bears, ignoring case. Without
            // a host name the first entry is rom.cfg itself, so only rom.cfg and disc.cfg are
            // tried.
            if (i > 0 && lm_same_ignoring_case(names[i], host_name))
                continue;
            if (lm_try_cached_rom_name(names[i], cached)) {
                path = cached;
                break;
            }
        }
    }
    // The image is set before the password and memory card data are read, and before start_pages,
    // whose wizard check looks at rom_loaded.
    launcher_model_set_rom(m, path);
    launcher_model_password_reload(m);
    lm_inspect_memcard(m, 0);
    lm_inspect_memcard(m, 1);
}

// Acts only on the change into lobby mode, so the host hears 1 once however many netplay pages are
// visited. The matching 0 is sent by launcher_model_set_view.
void enter_lobby_mode(LauncherModel* m)
{
    if (m->lobby_mode)
        return;
    m->lobby_mode = true;
    if (m->netplay_mode_changed)
        m->netplay_mode_changed(1);
}

// Step 19: page, set-up and netplay return state.
void start_pages(LauncherModel* m, const SkiffLauncherCGameInfo* g)
{
    m->view = 0;
    m->action = 0;
    m->player = 0;
    // Assumed present until probed below, so a host that needs no toolchain does not get the
    // toolchain step of the wizard.
    m->toolchain_present = true;
    m->setup_step = 1;
    m->job_spinner = 0;
    m->job_progress = -1.0f;
    // Undoes what copy_setup_block may have copied. With the callbacks null, nothing can probe or
    // install a toolchain the host does not require.
    if (!g || !g->toolchain_required) {
        m->toolchain_required = false;
        m->toolchain_ready = nullptr;
        m->ensure_toolchain = nullptr;
        m->toolchain_version = nullptr;
    }
    // Must come before the wizard check below, which reads the BIOS state.
    launcher_model_refresh_bios_status(m);
    if (!g)
        return;

    // The host may restart the launcher straight into the netplay page. Lobby mode is entered
    // first, so the host is told of it just as when the player opens the page.
    if (g->return_to_lobby && m->netplay_enabled) {
        enter_lobby_mode(m);
        m->view = LAUNCHER_VIEW_NETPLAY;
        m->netplay_listed = true;
    }
    const SkiffLauncherCNetplayCallbacks* np = table(m);
    // The player is still in a lobby, so the session's own rollback and delay replace the starting
    // values set during normalisation.
    if (np && np->in_lobby && np->in_lobby(np->user)) {
        if (!lm_empty(g->return_lan_endpoint)) {
            m->in_lan_room = true;
            lm_copy_text(m->lan_endpoint, g->return_lan_endpoint, 95);
        }
        if (np->rollback_get)
            m->rollback = np->rollback_get(np->user) != 0;
        if (np->input_delay_get) {
            const int delay = np->input_delay_get(np->user);
            // A reply below 2 is not accepted as a delay: 1 gives 6, while 3 stays 3.
            m->input_delay = delay >= 2 ? delay : 6;
        }
    }

    if (m->setup_mode) {
        // A missing BIOS opens the wizard only if it is not one that still has to be prepared.
        const bool bios_waits = m->uses_bios && !m->bios_ready && !m->bios_needs_prepare;
        // The wizard also opens when an image is loaded but its size text is still the "--"
        // placeholder.
        m->setup_wizard_open = g->force_setup || !m->rom_loaded || std::strcmp(m->rom_size_text, "--") == 0 ||
                               bios_waits;
    }
    if (m->toolchain_required) {
        // A missing probe callback counts as no toolchain.
        m->toolchain_present = m->toolchain_ready && m->toolchain_ready();
        m->toolchain_update_offered = false;
        m->toolchain_installed_version[0] = 0;
        m->toolchain_offered_version[0] = 0;
        // The notice is requested only when the toolchain is missing, and an empty one leaves
        // job_status unchanged.
        if (!m->toolchain_present && g->startup_notice) {
            const char* notice = g->startup_notice();
            if (!lm_empty(notice))
                lm_copy_text(m->job_status, notice, 255);
        }
        if (m->toolchain_present && m->toolchain_version) {
            char installed[64] = "", offered[64] = "";
            // A non-zero return means an update is offered. Otherwise the callback may still have
            // filled in either version, and only the texts it did fill are shown.
            if (m->toolchain_version(installed, sizeof installed, offered, sizeof offered)) {
                m->toolchain_update_offered = true;
                lm_copy_text(m->toolchain_installed_version, installed, 63);
                lm_copy_text(m->toolchain_offered_version, offered, 63);
            } else {
                if (installed[0])
                    lm_copy_text(m->toolchain_installed_version, installed, 63);
                if (offered[0])
                    lm_copy_text(m->toolchain_offered_version, offered, 63);
            }
        }
    }
    // The condition groups as closed wizard, or toolchain present with no update offered. Step 0,
    // the toolchain step, is therefore chosen only for an open wizard whose toolchain is missing
    // or can be updated.
    m->setup_step = !m->setup_wizard_open || (m->toolchain_present && !m->toolchain_update_offered) ? 1 : 0;
}

// Step 20: the default binding texts, replaced by the binding files right after.
void default_binding_texts(LauncherModel* m)
{
    static const char* const k_default_keys[12] = {"Up", "Down", "Left", "Right", "X", "Z",
                                                   "S",  "A",    "D",    "C",     "Enter", "RShift"};
    // The cap of 24 bounds the writes to the label arrays, whatever count the profile states.
    const int buttons = m->system_profile ? lm_clamp(m->system_profile->button_count, 0, 24) : 12;
    // Only the first player's keyboard gets real names, and only for the first 12 buttons. With 14
    // buttons, numbers 12 and 13 read "(unbound)", as does everything for the second player and
    // the pads.
    for (int b = 0; b < buttons; b++) {
        lm_copy_text(m->key_labels[0][b], b < 12 ? k_default_keys[b] : "(unbound)");
        lm_copy_text(m->key_labels[1][b], "(unbound)");
        lm_copy_text(m->pad_labels[0][b], "(unbound)");
        lm_copy_text(m->pad_labels[1][b], "(unbound)");
    }
    for (auto& label : m->hotkey_labels)
        label[0] = 0;
}

} // namespace

// The order of the steps matters. copy_host sets the limits that normalise_settings clamps
// against, the profile must be chosen before normalise_profile_rows, and the image must be taken
// before start_pages decides on the wizard. settings and g may both be null.
void launcher_model_init(LauncherModel* m, const SkiffLauncherCSettings* settings, const SkiffLauncherCGameInfo* g,
                         const char* default_image_path)
{
    if (!m)
        return;
    // The later steps fill only what applies and rely on zero or null elsewhere. Clearing by
    // memset also requires the record to hold plain data only; a member with a constructor would
    // be corrupted.
    std::memset(m, 0, sizeof *m);
    if (g) {
        copy_host(m, g);
    } else {
        m->title = "Unknown Game";
        m->subtitle = "";
        m->max_players = 2;
        m->media_noun = "ROM";
        // Has to be set explicitly, because the zero left by the memset would mean the first
        // assist action.
        m->assist_pad_capture_index = -1;
    }
    m->preset_baseline_valid = false;
    // With no settings the record stays all zero, and normalisation supplies starting values, such
    // as 50 for rewind_depth.
    if (settings)
        m->settings = *settings;
    normalise_settings(m, g);
    m->system_profile = launcher_system_profile_choose(g);
    // The profile can only lower the host's figure: host 4 with profile 2 gives 2, and host 1 with
    // profile 2 stays 1. A profile value of 0 sets no limit.
    if (m->system_profile->max_players > 0)
        m->max_players = m->max_players < 1 ? 1 : m->max_players < m->system_profile->max_players
                                                      ? m->max_players
                                                      : m->system_profile->max_players;
    normalise_profile_rows(m);
    take_image(m, default_image_path);
    start_pages(m, g);
    default_binding_texts(m);
}

void launcher_model_commit(LauncherModel* m, SkiffLauncherCSettings* settings)
{
    if (!m)
        return;
    // Done before any of the early returns below, so the caller gets the settings back even when
    // no image is remembered.
    if (settings)
        *settings = m->settings;
    // Only a single cartridge image that still opens is remembered. Set-up mode, multi-disc sets
    // and disc-based systems are left out.
    if (m->setup_mode || m->disc_count > 1 || (m->system_profile && m->system_profile->disc_based) ||
        !m->rom_path[0] || !lm_file_opens(m->rom_path))
        return;
    // If the host lists any digest, the image must match to be remembered. With none listed there
    // is nothing to check against, and the image is accepted.
    const bool lists_digests = m->rom_crc32_valid || m->rom_sha256_count > 0 || m->rom_sha1_count > 0;
    if (lists_digests && !launcher_model_rom_verified(m))
        return;
    std::error_code error;
    // Stored as an absolute path so that it still resolves when the next start has a different
    // working directory. The error_code overload reports failure without throwing.
    const std::string absolute = std::filesystem::absolute(m->rom_path, error).string();
    // 1023 characters plus the terminator just fill the 1024-byte buffer in take_image.
    if (error || absolute.empty() || absolute.size() > 1023)
        return;
    // Same fallback name as in take_image, so the next start looks for the file written here.
    const char* name = lm_empty(m->rom_cache_file) ? "rom.cfg" : m->rom_cache_file;
    char path[1100];
    // A failure here does not end the function; the copy for the executable's directory is still
    // attempted below.
    if (lm_cache_candidate_path(nullptr, name, path, sizeof path))
        lm_write_sidecar_in_dir(nullptr, path, absolute.c_str());
    const std::string exe_dir = plat_executable_dir();
    if (exe_dir.empty() || exe_dir.size() >= 260)
        return;
    if (lm_cache_candidate_path(exe_dir.c_str(), name, path, sizeof path))
        lm_write_sidecar_in_dir(nullptr, path, absolute.c_str());
}

void launcher_model_set_view(LauncherModel* m, unsigned view)
{
    // view is unsigned, so a negative number passed by a caller arrives as a huge one and is
    // rejected here too.
    if (!m || view > 9)
        return;
    // Lobby mode starts on any of the netplay pages and ends only on page 0. Going from the lobby
    // to the settings, for example, keeps it on and sends the host no callback.
    const bool netplay_view = view == 3 || view == 7 || view == 8 || view == 9;
    if (netplay_view && m->netplay_enabled) {
        enter_lobby_mode(m);
    } else if (view == 0 && m->lobby_mode) {
        m->lobby_mode = false;
        if (m->netplay_mode_changed)
            m->netplay_mode_changed(0);
    }
    // Compares with the old page, so it must stand before the assignment below. Clearing the flag
    // lets the list be requested afresh on the next visit.
    if (m->view == LAUNCHER_VIEW_NETPLAY && view != LAUNCHER_VIEW_NETPLAY)
        m->netplay_list_requested = false;
    m->view = (int32_t)view;
}

const char* launcher_view_name(int index)
{
    // Indexed by the view number, so the order must follow the page numbering, and the length must
    // match the limit in launcher_model_set_view.
    static const char* const k_names[10] = {"Dashboard", "Settings", "Controller", "Netplay",      "Mods",
                                            "Assist Tools", "Credits", "Lobby",   "Netplay Mode", "Netplay Sign In"};
    return index >= 0 && index < 10 ? k_names[index] : "?";
}

// Sets the page directly, so lobby mode stays as it is and the host gets no callback.
void launcher_model_open_config(LauncherModel* m, int player)
{
    if (!m)
        return;
    m->player = lm_clamp(player, 0, 7);
    m->view = LAUNCHER_VIEW_CONTROLLER;
}

int launcher_model_can_restore_defaults(const LauncherModel* m) { return m && m->has_default_settings; }

// Only raises the confirmation; the settings change when launcher_model_restore_defaults is
// called, and launcher_model_cancel_restore_defaults withdraws the request.
void launcher_model_request_restore_defaults(LauncherModel* m)
{
    if (m && m->has_default_settings)
        m->restore_confirm_pending = true;
}

// Replaces the whole settings record without checking that a confirmation is pending, so the
// caller must have obtained it. The defaults were stored as the host gave them, hence the repeated
// rewind and run-ahead limits.
void launcher_model_restore_defaults(LauncherModel* m)
{
    if (!m || !m->has_default_settings)
        return;
    m->settings = m->default_settings;
    normalise_rewind(m->settings);
    m->settings.run_ahead = lm_clamp(m->settings.run_ahead, 0, 4);
    m->restore_confirm_pending = false;
}

void launcher_model_cancel_restore_defaults(LauncherModel* m)
{
    if (m)
        m->restore_confirm_pending = false;
}

const char* launcher_button_name(int index)
{
    static const char* const k_names[12] = {"Up", "Down", "Left", "Right", "A", "B",
                                            "X",  "Y",    "L",    "R",     "Start", "Select"};
    return index >= 0 && index < 12 ? k_names[index] : "?";
}

const char* launcher_hotkey_name(int index)
{
    static const char* const k_names[18] = {
        "Fullscreen",   "Reset",         "Pause",           "Pause (dimmed)",   "Fast-forward", "Window bigger",
        "Window smaller", "Volume up",   "Volume down",     "FPS readout",      "Toggle renderer", "Solar level up",
        "Solar level down", "Resume live solar", "Rewind", "Save states menu", "Open launcher", "Fast-forward toggle"};
    return index >= 0 && index < 18 ? k_names[index] : "?";
}

const char* launcher_model_scale_label(const LauncherModel* m)
{
    // The result lives in a static buffer and is overwritten by the next call, so it must be used
    // or copied before then. Scales below 2, including an unset 0, read "1x".
    static char s_label[16];
    if (!m)
        return "";
    std::snprintf(s_label, sizeof s_label, "%dx", m->settings.window_scale < 2 ? 1 : m->settings.window_scale);
    return s_label;
}

const char* launcher_model_freq_label(const LauncherModel* m)
{
    // A buffer of its own, so this label and the scale label can be held at the same time.
    static char s_label[24];
    if (!m)
        return "";
    std::snprintf(s_label, sizeof s_label, "%d Hz", m->settings.audio_freq);
    return s_label;
}

// The pad name and GUID are returned as pointers into the model, so they change with it and must
// not outlive it.
const char* launcher_model_player_src_label(const LauncherModel* m, int player)
{
    if (!m)
        return "";
    const int p = lm_clamp(player, 0, 7);
    const int source = lm_clamp(m->settings.player_source[p], 0, 2);
    // Only the first player can combine keyboard and mouse.
    if (source == 1 && p == 0 && m->offers_mouse_source)
        return m->settings.mouse_source ? "Keyboard + Mouse" : "Keyboard";
    if (source == 2) {
        // A pad that is merely called "Gamepad" says nothing about which one it is, so its GUID is
        // shown instead if there is one.
        if (m->player_pad_name[p][0] && std::strcmp(m->player_pad_name[p], "Gamepad") != 0)
            return m->player_pad_name[p];
        if (m->settings.player_pad_guid[p][0])
            return m->settings.player_pad_guid[p];
        return "Gamepad";
    }
    static const char* const k_sources[3] = {"None", "Keyboard", "Gamepad"};
    return k_sources[source];
}

// Follows the same rule as host_max_players in normalise_profile_rows, but asks the netplay table
// on each call and can request the figure for all seats.
int launcher_model_netplay_room_max_players(const LauncherModel* m, int all_seats)
{
    if (!m)
        return 2;
    int room = m->max_players < 1 ? 2 : m->max_players;
    const SkiffLauncherCNetplayCallbacks* np = table(m);
    if (np && np->room_max_players) {
        const int r = np->room_max_players(np->user, all_seats ? 1 : 0);
        if (r >= 2)
            room = r;
    }
    return lm_clamp(room, 2, 8);
}

// The comparison is case-sensitive, and a missing model, profile or console id gives false. id
// itself must not be null.
bool launcher_model_console_is(const LauncherModel* m, const char* id)
{
    return m && m->system_profile && m->system_profile->console_id && std::strcmp(m->system_profile->console_id, id) == 0;
}
