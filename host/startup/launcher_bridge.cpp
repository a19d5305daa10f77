// The launcher's game information for this game (see launcher_bridge.h). The launcher's record
// names its fields its own way; by role, the host writes: the region label to subtitle, the
// player count to max_players, config.ini and keybinds.ini to config_path and bindings_path,
// the choice of input source to offers_pad_mode, the choice of pad mode (1 unless locked) to
// offers_analog, the locked pad mode to pad_kind, the hidden controller panel to
// hide_binding_list, window size to offers_window_scale, texture and movie filtering to
// offers_texture_filter and offers_fmv_filter, the BIOS choice to uses_bios, dead-zone
// percents to offers_deadzone, the language labels to languages, the host shortcuts to
// binds_in_settings, their key and pad defaults and the single-button shortcut to
// assist_default_keys, assist_default_buttons and assist_pad_capture_index, netplay to
// netplay_enabled and netplay, the netplay page to reopen and the LAN endpoint to
// return_to_lobby and return_lan_endpoint, and the resolution choices to
// internal_resolution_labels, _values, _count and _note.
#include "host/startup/launcher_bridge.h"

#include "host/host_settings.h"
#include "host/host_window_icon.h"
#include "host/startup/launcher_settings.h"
#include "host/startup/runtime_paths.h"
#include "host/startup/startup_bios.h"
#include "host/startup/startup_disc.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/ports/memcard.h"

#include <cstdio>
#include <string>

const char* g_ir_labels[PSX_IR_MAX_ROWS];
int32_t g_ir_values[PSX_IR_MAX_ROWS];
int32_t g_ir_count;
char g_ir_custom_label[48];

const char* const kPsxRendererLabels[3] = {"Software", "OpenGL (Recommended)", "Vulkan"};
const char* const kPsxHostShortcutLabels[4] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};

int32_t g_lnch_game_players;
const char* g_lnch_argv0;

namespace {

struct IrRow {
    const char* label;
    int32_t value;
};
constexpr IrRow k_ir_rows[8] = {{"Native", 1}, {"720p", 720},   {"1080p", 1080}, {"1440p", 1440},
                                {"4K", 2160},   {"5K", 2880},    {"8K", 4320},    {"Match display", -1}};

constexpr int k_shortcut_count = 8;
// No keyboard defaults; pad chords are 1,000 plus SDL gamepad button bits (4 back, 8 right
// stick, 9 left shoulder, 10 right shoulder).
constexpr int32_t k_key_defaults[k_shortcut_count] = {};
constexpr int32_t k_pad_defaults[k_shortcut_count] = {1272, 2040, 1528, 0};
constexpr int k_highest_button = 20;

constexpr const char* k_resolution_note =
    "Above 4x: OpenGL only. Past 16x on Apple GPUs only the displayed frame is kept at full resolution.";

void fill_resolution_table(void)
{
    g_ir_count = 0;
    for (const IrRow& row : k_ir_rows) {
        g_ir_labels[g_ir_count] = row.label;
        g_ir_values[g_ir_count++] = row.value;
    }
    const int current = internal_resolution_for_launcher();
    if (current <= 1)
        return;
    for (const IrRow& row : k_ir_rows)
        if (row.value == current)
            return;
    const int ref = g_video_ref_lines < 1 ? 240 : g_video_ref_lines;
    const int scale = ref < current ? int(((long long)current + ref - 1) / ref) : 1;
    std::snprintf(g_ir_custom_label, sizeof g_ir_custom_label, "%dx (%d lines)", scale, current);
    g_ir_labels[g_ir_count] = g_ir_custom_label;
    g_ir_values[g_ir_count++] = current;
}

void fill_netplay_slots(void)
{
#define LNCH_SET_SLOT(slot) g_lnch_netplay_callbacks.slot = ae_np_##slot;
    LNCH_NETPLAY_LATE_SLOTS(LNCH_SET_SLOT)
    if (g_netplay_content_negotiation) {
        LNCH_NETPLAY_MOD_SLOTS(LNCH_SET_SLOT)
        g_lnch_netplay_callbacks.push_match_caps = ae_np_push_match_caps_cb;
    }
#undef LNCH_SET_SLOT
}

// The shortcut defaults with the game's single-button shortcut in its entry; false (no
// defaults at all) when the game has none.
bool fill_shortcut_defaults(SkiffLauncherCGameInfo* info)
{
    static int32_t keys[k_shortcut_count], pads[k_shortcut_count];
    const int index = g_title_direct_shortcut, button = g_title_direct_button;
    if (index < 0 || index >= k_shortcut_count || button < 0 || button > k_highest_button)
        return false;
    for (int i = 0; i < k_shortcut_count; i++) {
        keys[i] = k_key_defaults[i];
        pads[i] = k_pad_defaults[i];
    }
    pads[index] = 1000 + (1 << button);
    info->assist_default_keys = keys;
    info->assist_default_buttons = pads;
    info->assist_pad_capture_index = index + 1;
    return true;
}

} // namespace

void ae_fill_psx_launcher_game_info(SkiffLauncherCGameInfo* info, const char* title, const char* region_label,
                                    int players, int offer_vulkan, int lock_pad_mode, int lock_input_device,
                                    int pad_mode_p1, const char* const* language_labels, int language_count,
                                    int open_netplay_page)
{
    g_lnch_game_players = players;
    g_lnch_netplay_available = players == 2;
    fill_resolution_table();
    fill_netplay_slots();
    if (!info)
        return;
    info->title = title;
    info->subtitle = region_label && *region_label ? region_label : nullptr;
    info->max_players = players;
    info->console_name = "PLAYSTATION";
    info->console_id = "psx";
    info->config_path = g_skf_config_ini_path.empty() ? nullptr : g_skf_config_ini_path.c_str();
    info->bindings_path = g_skf_keybinds_path.empty() ? nullptr : g_skf_keybinds_path.c_str();
    info->offers_pad_mode = 1;
    info->offers_analog = lock_pad_mode ? 0 : 1;
    info->pad_kind = pad_mode_p1;
    info->hide_binding_list = lock_input_device ? 1 : 0;
    info->offers_window_scale = info->offers_renderer = info->offers_internal_resolution = 1;
    info->offers_antialiasing = info->offers_texture_filter = info->offers_screen_model = info->offers_hq_spu = 1;
    info->offers_rewind = info->offers_vsync = info->offers_fmv_filter = info->offers_scanlines = 1;
    info->offers_frame_interpolation = 0;
    info->uses_bios = psx_bios_has_selectable();
    info->offers_deadzone = 1;
    info->offers_perspective_textures = g_video_pgxp_mod_only ? 0 : 1;
    info->media_noun = "Disc";
    const bool languages = language_labels && language_count > 0;
    info->languages = languages ? language_labels : nullptr;
    info->language_count = languages ? language_count : 0;
    info->disc_verify = ae_disc_verify;
    info->memcard_inspect = ae_memcard_inspect;
    info->bios_verify = ae_bios_verify;
    info->renderer_labels = kPsxRendererLabels;
    info->renderer_count = offer_vulkan ? 3 : 2;
    info->binds_in_settings = 1;
    info->assist_labels = kPsxHostShortcutLabels;
    info->assist_count = 4;
    if (!fill_shortcut_defaults(info)) {
        info->assist_default_keys = info->assist_default_buttons = nullptr;
        info->assist_pad_capture_index = 0;
    }
    info->netplay_enabled = g_lnch_netplay_available ? 1 : 0;
    info->netplay = g_lnch_netplay_available ? &g_lnch_netplay_callbacks : nullptr;
    info->return_to_lobby = open_netplay_page ? 1 : 0;
    info->return_lan_endpoint =
        open_netplay_page && !g_lnch_lan_endpoint.empty() ? g_lnch_lan_endpoint.c_str() : nullptr;
    info->mod_provider = mod_runtime_launcher_provider();
    static std::string icon;
    icon = psx_window_icon_path(g_lnch_argv0);
    info->icon_path = icon.empty() ? nullptr : icon.c_str();
    info->internal_resolution_labels = g_ir_labels;
    info->internal_resolution_values = g_ir_values;
    info->internal_resolution_count = g_ir_count;
    info->internal_resolution_note = k_resolution_note;
    info->offers_dynamic_resolution = info->offers_render_pipeline = 1;
}

int32_t ae_memcard_inspect(const char* path, SkiffLauncherCMemcard* out)
{
    if (!path || !*path || !out)
        return 0;
    *out = SkiffLauncherCMemcard{};
    MemcardSummary summary{};
    memcard_summary_path(path, &summary);
    out->formatted = summary.valid;
    out->blocks_used = summary.blocks_used;
    for (int i = 0; i < 15; i++)
        out->block_used[i] = summary.used[i];
    return 1;
}

bool ae_np_launch_is_ice_hub(const SkiffLauncherCNetplayLaunch* launch)
{
    if (!launch || !launch->active)
        return false;
    if (g_lnch_hosting_lan || g_lnch_joined_lan)
        return false;
    const PsxLobbyJoinInfo* join = psx_lobby_join_info();
    return join && join->valid && join->ice_hub;
}
