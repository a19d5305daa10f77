// The launcher's settings record both ways (see launcher_settings.h). The record names
// things its own way: its texture-filter flag is linear_filtering, the two widescreen flags
// widescreen and ignore_aspect_ratio, the flag that is always 1 enable_audio, the input kinds
// player_source, the device names player_pad_guid, the gamepad numbers player_pad_bound, the
// CRT filter screen_kind, automatic movie skip skip_fmv, the four pad hotkeys
// assist_buttons[0..3], the disc index disc_number and frame generation smooth_motion.
#include "host/startup/launcher_settings.h"

#include "host/host_osd.h"
#include "host/host_paths.h"
#include "host/host_settings.h"
#include "host/present/dynres_host.h"
#include "host/startup/runtime_paths.h"
#include "host/startup/startup_bios.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_present.h"
#include "runtime/core/bios/psx_bios_module.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/media/cdrom/cdrom_turbo.h"
#include "runtime/ports/pad_capture.h"
#include "runtime/ports/host_controllers.h"

#include <cmath>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;
using CorvaneV4::UserSettings;

namespace {

constexpr int k_default_rewind_depth = 50;
constexpr int k_default_rewind_interval = 15;
constexpr int k_default_scanline_percent = 50;
constexpr int k_max_internal_lines = 8640;
constexpr int k_deadzone_full = 32767;
constexpr int k_gl_max_scale = 32, k_max_scale = 4; // OpenGL's and the other renderers' largest scale
// Kept in ascending order: lines_for_scale returns the first preset that fits a scale.
constexpr int k_line_presets[] = {720, 1080, 1440, 2160, 2880, 4320};

// The record's texts end within their arrays.
template <size_t N> void copy_text(char (&dst)[N], const std::string& text)
{
    // A text too long for the array is cut to N - 1 bytes and still ends with a NUL.
    std::snprintf(dst, N, "%s", text.c_str());
}

// A text of the record: it ends within its array, at the last byte at the latest, whether or
// not the launcher put a NUL there.
template <size_t N> std::string text_of(const char (&src)[N])
{
    // The scan stops at N - 1 even when no NUL was found, so the last byte is never part of the
    // result.
    size_t n = 0;
    while (n < N - 1 && src[n])
        n++;
    return std::string(src, n);
}

// Reference lines below 1 count as unset. The 240 also keeps the divisions by ref in the callers
// from dividing by zero.
int ref_lines_or_default(int ref) { return ref < 1 ? 240 : ref; }

// The internal-resolution value a supersampling scale stands for over ref reference lines.
int lines_for_scale(int scale, int ref)
{
    // Scales 0 and 1 both mean native, which the setting writes as 1 and not as a line count.
    if (scale < 2)
        return 1;
    // A preset wins over the plain product so that the launcher can show one of its named rows.
    // With ref 240, scale 5 matches 1080, since (1080 + 239) / 240 is 5, and gives 1080 instead of
    // 1200. Scale 4 matches no preset and gives 960.
    for (const int preset : k_line_presets)
        if (preset > ref && scale == (preset + ref - 1) / ref)
            return preset;
    // The product is taken in 64 bits and then capped: with ref 240, scale 40 would be 9600 lines
    // and becomes 8640.
    const long long lines = (long long)ref * scale;
    return int(lines > k_max_internal_lines ? k_max_internal_lines : lines);
}

// The scale of an image of lines output lines: 1 up to the reference lines and below 2.
int scale_for_lines(int lines, int ref, int max_scale)
{
    // This also covers a display height of 0, which psx_sdl_display_pixel_height returns on
    // failure: the scale is then 1.
    if (lines <= ref)
        return 1;
    long long scale = ((long long)lines + ref - 1) / ref; // a setting near INT_MAX must not wrap
    if (scale > max_scale)
        scale = max_scale;
    // Rounding up means the rendered image has at least the wanted lines unless max_scale cuts it.
    // With ref 240, 1080 lines need scale 5, and a max_scale of 4 gives 4.
    return scale < 2 ? 1 : int(scale);
}

// One pad shortcut as pointers to its UserSettings members, with the code used when the stored one
// is not acceptable. It lets seeding, filling and reading back share one index.
struct Hotkey {
    int32_t UserSettings::*value;
    bool UserSettings::*has;
    int fallback;
};
// The order is that of the record's assist_buttons and of the hotkeys array in
// launcher_seed_settings. Reordering one alone would swap shortcuts.
const Hotkey k_hotkeys[4] = {
    {&UserSettings::rewind_pad, &UserSettings::has_rewind_pad, HOST_HOTKEY_PAD_REWIND_DEFAULT},
    {&UserSettings::save_state_menu_pad, &UserSettings::has_save_state_menu_pad, HOST_HOTKEY_PAD_SAVE_STATE_MENU_DEFAULT},
    {&UserSettings::fast_forward_pad, &UserSettings::has_fast_forward_pad, HOST_HOTKEY_PAD_FAST_FORWARD_DEFAULT},
    {&UserSettings::fast_forward_toggle_pad, &UserSettings::has_fast_forward_toggle_pad,
     HOST_HOTKEY_PAD_FAST_FORWARD_TOGGLE_DEFAULT},
};

// Zero counts as unset here, just like a negative value.
int positive_or(int v, int fallback) { return v > 0 ? v : fallback; }

// The card the launcher shows for a slot without an override: the writable-state folder's.
fs::path default_card(const StartupState& st, int slot)
{
    // launcher_settings_fill shows this path and launcher_settings_read_back compares the returned
    // text with it, so both must build it here or an untouched card would look like a choice.
    return st.writable_dir / (slot ? "card2.mcd" : "card1.mcd");
}

// Returns 1 for exactly 16:9, 2 for 21:9 in any equal form and 0 otherwise. For 7:3 the products
// are 7 * 9 = 63 and 3 * 21 = 63, so it gives 2. The cross product avoids rounding.
int aspect_index(int num, int den)
{
    if (num == 16 && den == 9)
        return 1;
    return (long long)num * 9 == (long long)den * 21 ? 2 : 0;
}

// 0 none, 1 keyboard, 2 a gamepad.
int input_kind(const std::string& device)
{
    // Any word other than empty, "none" or "keyboard" counts as a gamepad, so a specific device
    // name gives 2 as well.
    const std::string word = CorvaneV4::normalize_launcher_device(device);
    return word.empty() || word == "none" ? 0 : word == "keyboard" ? 1 : 2;
}

// Writes both players' input choices into u. The gamepad number goes to out instead, from where
// launcher_apply_cards_and_pads copies it into the startup state.
void read_back_devices(const SkiffLauncherCSettings& rec, const StartupState& st, UserSettings* u,
                       LauncherReadBack* out)
{
    for (int p = 0; p < 2; p++) {
        const int kind = rec.player_source[p];
        if (kind == 0) {
            u->device[size_t(p)] = "none";
        } else if (kind == 1) {
            u->device[size_t(p)] = "keyboard";
        } else if (kind == 2) {
            out->gamepad[p] = rec.player_pad_bound[p];
            // A device name from the record wins. Without one, an earlier gamepad word such as
            // "auto" is kept, and only an empty, "none" or "keyboard" entry turns into the generic
            // "gamepad".
            const std::string word = CorvaneV4::normalize_launcher_device(u->device[size_t(p)]);
            if (rec.player_pad_guid[p][0])
                u->device[size_t(p)] = text_of(rec.player_pad_guid[p]);
            else if (word.empty() || word == "none" || word == "keyboard")
                u->device[size_t(p)] = "gamepad";
        }
        // A mod's override (0 or more) comes first, then the locked mode, and the record's choice
        // counts only when neither applies.
        u->pad_mode[size_t(p)] = g_mod_controller_mode_override[p] >= 0 ? g_mod_controller_mode_override[p]
                                 : st.lock_mode                      ? st.locked_pad_mode[p]
                                                                     : rec.pad_mode[p];
        // A percent past 0..100 would give a dead zone beyond a stick's travel (or overflow).
        const int percent = rec.player_deadzone[p] < 0 ? 0 : rec.player_deadzone[p] > 100 ? 100 : rec.player_deadzone[p];
        // The percent becomes a stick distance, rounded down: 50 gives 50 * 32767 / 100 = 16383.
        // launcher_settings_fill rounds to nearest on the way back, so 16383 shows as 50 again.
        u->player_deadzone[size_t(p)] = percent * k_deadzone_full / 100;
        u->has_device[size_t(p)] = u->has_pad_mode[size_t(p)] = u->has_player_deadzone[size_t(p)] = true;
    }
    // The single dead-zone setting follows the first player's.
    u->deadzone = u->player_deadzone[0];
    u->has_deadzone = true;
}

void read_back_bios(const SkiffLauncherCSettings& rec, bool offered, const char* argv0, UserSettings* u)
{
    // The old path is dropped before the checks, so an emptied field, or a BIOS step that was not
    // offered, leaves no path in u.
    u->has_bios_path = false;
    u->bios_path.clear();
    const std::string text = text_of(rec.bios_path);
    if (!offered || text.empty())
        return;
    u->bios_path = launcher_bios_path(text, argv0);
    u->has_bios_path = true;
}

} // namespace

// Accepts 0, 1 to 26, 100 to 111 and codes above 1000; anything else becomes the fallback. A
// stored 0 is kept as it is and does not bring the default back. So 1272 passes, while 50 and 1000
// are replaced.
int host_hotkey_pad_checked(int code, int fallback)
{
    const bool ok = code == 0 || (code >= 1 && code <= 26) || (code >= 100 && code <= 111) || code > 1000;
    return ok ? code : fallback;
}

// Builds the settings the launcher opens on from the host's current globals and the startup state,
// not from settings.toml. The result is meant for launcher_settings_fill, which turns it into the
// record.
UserSettings launcher_seed_settings(const StartupState& st, int render_thread, int present_thread,
                                    int frame_generation)
{
    UserSettings u;
    // Sets a value together with its has_ flag, because other code here, such as
    // launcher_apply_saved_pads, ignores a value whose flag is off.
    auto set = [](auto& member, bool& has, auto value) {
        member = value;
        has = true;
    };
    set(u.renderer, u.has_renderer, g_video_renderer);
    set(u.supersampling, u.has_supersampling, g_video_scale);
    set(u.internal_resolution, u.has_internal_resolution, internal_resolution_for_launcher());
    set(u.dynamic_resolution, u.has_dynamic_resolution, (g_video_dynres_env >= 0 ? g_video_dynres_env : g_video_dynres) != 0);
    // These come from the caller's arguments and get their values only; their has_ flags are set
    // when the record is read back.
    u.render_thread = render_thread != 0;
    u.present_thread = present_thread != 0;
    u.frame_generation = frame_generation != 0;
    set(u.dynamic_resolution_min, u.has_dynamic_resolution_min,
        g_video_dynres_min_env != 0 ? g_video_dynres_min_env : g_video_dynres_min);
    set(u.antialiasing, u.has_antialiasing, g_video_aa != 0);
    set(u.texture_filtering, u.has_texture_filtering, g_video_texfilter);
    set(u.fmv_filter, u.has_fmv_filter, g_video_fmv_filter);
    set(u.geometry_correction, u.has_geometry_correction, g_video_geometry_correction != 0);
    set(u.perspective_texturing, u.has_perspective_texturing, g_video_perspective_texturing != 0);
    set(u.crt_filter, u.has_crt_filter, g_video_screen);
    set(u.scanlines, u.has_scanlines, g_video_scanlines != 0);
    set(u.scanline_strength, u.has_scanline_strength, double(g_video_scanline_strength));
    u.auto_skip_fmv = g_auto_skip_fmv != 0;
    u.turbo_loads = g_turbo_loads_enabled != 0;
    set(u.fast_boot, u.has_fast_boot, st.fast_boot);
    set(u.bios_hle, u.has_bios_hle, st.bios_hle);
    set(u.fullscreen, u.has_fullscreen, g_fullscreen);
    set(u.frame_interpolation, u.has_frame_interpolation, g_frame_interpolation != 0);
    set(u.frame_interpolation_fps, u.has_frame_interpolation_fps, g_frame_interpolation_fps);
    // Two members share one flag, so the helper does not fit.
    u.aspect_num = g_video_aspect_num;
    u.aspect_den = g_video_aspect_den;
    u.has_aspect_ratio = true;
    set(u.frequency, u.has_frequency, g_audio_freq);
    set(u.spu_hq, u.has_spu_hq, g_audio_spu_hq != 0);
    set(u.rewind, u.has_rewind, g_rewind_enabled != 0);
    set(u.rewind_depth, u.has_rewind_depth, g_rewind_depth);
    set(u.rewind_interval, u.has_rewind_interval, g_rewind_interval);
    set(u.vsync, u.has_vsync, g_video_vsync); // the launcher shows it, so it opens on the saved choice
    // Same order as k_hotkeys, since the loop pairs the two arrays by index.
    const int* const hotkeys[4] = {&g_hotkey_pad_rewind, &g_hotkey_pad_save_state_menu, &g_hotkey_pad_fast_forward,
                                   &g_hotkey_pad_fast_forward_toggle};
    for (int i = 0; i < 4; i++) {
        u.*k_hotkeys[i].value = *hotkeys[i];
        u.*k_hotkeys[i].has = true;
    }
    set(u.skip_launcher, u.has_skip_launcher, st.skip_launcher);
    // An empty text means nothing was chosen, so the member and its flag are left alone. The same
    // holds for the lobby address, the disc and the cards below.
    if (!st.player_name.empty())
        set(u.player_name, u.has_player_name, st.player_name);
    if (!g_lnch_lobby_url.empty())
        set(u.lobby_url, u.has_lobby_url, g_lnch_lobby_url);
    if (!st.disc_path.empty())
        set(u.disc_path, u.has_disc_path, st.disc_path);
    set(u.memcard_dir, u.has_memcard_dir, st.writable_dir);
    set(u.enable1, u.has_enable1, st.card_enabled[0]);
    set(u.enable2, u.has_enable2, st.card_enabled[1]);
    set(u.multitap, u.has_multitap, st.multitap);
    set(u.multitap_analog, u.has_multitap_analog, st.multitap_analog);
    // Without an override has_card1 is not set here, which makes launcher_settings_fill show the
    // default card for the slot.
    if (!st.card_path[0].empty())
        set(u.card1, u.has_card1, st.card_path[0]);
    if (!st.card_path[1].empty())
        set(u.card2, u.has_card2, st.card_path[1]);
    set(u.language, u.has_language, st.language);
    for (size_t p = 0; p < 2; p++) {
        set(u.device[p], u.has_device[p], st.pad_device[p]);
        set(u.pad_mode[p], u.has_pad_mode[p], st.pad_mode[p]);
        set(u.player_deadzone[p], u.has_player_deadzone[p], st.deadzone[p]);
    }
    set(u.deadzone, u.has_deadzone, st.deadzone[0]);
    set(u.window_width, u.has_window_width, g_video_win_w);
    return u;
}

// Translates settings into the launcher's encodings; launcher_settings_read_back must undo each
// one, so a change to an encoding belongs in both. The record is cleared first, and fields not
// assigned here stay zero.
void launcher_settings_fill(const UserSettings& u, const StartupState& st, SkiffLauncherCSettings* rec)
{
    *rec = SkiffLauncherCSettings{};
    rec->output_method = 2;
    // Whole multiples of 320 pixels, held between 1 and 4: a width of 960 gives 3, 1279 also gives
    // 3, and 200 gives 1 instead of 0.
    rec->window_scale = u.window_width >= 1280 ? 4 : u.window_width / 320 < 1 ? 1 : u.window_width / 320;
    rec->fullscreen = u.fullscreen;
    rec->linear_filtering = u.texture_filtering != 0;
    rec->widescreen = rec->ignore_aspect_ratio = u.aspect_num == 16 && u.aspect_den == 9;
    rec->enable_audio = 1;
    rec->audio_freq = u.frequency;
    // The volume comes from the running host and not from u, which launcher_seed_settings does not
    // give one.
    rec->volume = host_volume_get();
    for (size_t p = 0; p < 2; p++) {
        rec->player_source[p] = input_kind(u.device[p]);
        // Adding half the full range rounds to the nearest percent. Plain division would turn the
        // 16383 stored for 50 percent into 49, and the value would sink with each visit to the
        // launcher.
        rec->player_deadzone[p] = int(((long long)u.player_deadzone[p] * 100 + k_deadzone_full / 2) / k_deadzone_full);
        rec->pad_mode[p] = u.pad_mode[p];
        const std::string word = CorvaneV4::normalize_launcher_device(u.device[p]);
        // Only a specific device is copied, in its own spelling with the ends trimmed. The generic
        // words leave the name empty, and reading back then keeps the word already in the
        // settings.
        if (rec->player_source[p] == 2 && word != "auto" && word != "gamepad" && word != "controller")
            copy_text(rec->player_pad_guid[p], trim_copy(u.device[p]));
    }
    rec->skip_launcher = u.skip_launcher;
    rec->display_aspect = aspect_index(u.aspect_num, u.aspect_den);
    rec->window_width = u.window_width;
    int renderer = u.renderer;
    // Index 2 is valid only when Vulkan is offered; an index outside the offered list becomes 1,
    // OpenGL.
    if (renderer < 0 || renderer > (st.offer_vulkan ? 2 : 1))
        renderer = 1;
    // Software (0) is shown only if a settings file chose a renderer. Otherwise the launcher opens
    // on OpenGL.
    rec->renderer_index = renderer == 0 && !st.settings_chose_renderer ? 1 : renderer;
    rec->supersampling = u.supersampling;
    rec->antialiasing = u.antialiasing;
    rec->texture_filter = u.texture_filtering;
    rec->screen_kind = u.crt_filter;
    rec->frame_interpolation = u.frame_interpolation;
    rec->interp_fps = u.frame_interpolation_fps;
    rec->spu_hq = u.spu_hq;
    rec->skip_fmv = u.auto_skip_fmv;
    rec->turbo_loads = u.turbo_loads;
    // The record holds a position in st.languages, not a code. If no code matches, it stays at 0,
    // the first entry.
    for (size_t i = 0; i < st.languages.size(); i++)
        if (st.languages[i].code == u.language) {
            rec->language = int(i);
            break;
        }
    copy_text(rec->bios_path, u.has_bios_path ? u.bios_path.string() : std::string());
    const fs::path cards[2] = {u.has_card1 && !u.card1.empty() ? u.card1 : default_card(st, 0),
                               u.has_card2 && !u.card2.empty() ? u.card2 : default_card(st, 1)};
    for (int i = 0; i < 2; i++)
        copy_text(rec->memcard_path[i], cards[i].string());
    // A disabled card is -1, not 0. Reading back tests for a value above 0, so a zero would also
    // count as disabled.
    rec->memcard_enabled[0] = u.enable1 ? 1 : -1;
    rec->memcard_enabled[1] = u.enable2 ? 1 : -1;
    // The name is taken from the startup state, not from u.
    copy_text(rec->player_name, st.player_name);
    rec->geometry_correction = u.geometry_correction;
    rec->perspective_textures = u.perspective_texturing;
    rec->multitap = u.multitap;
    rec->multitap_analog = u.multitap_analog;
    // The setting is also published in a global as the record is filled.
    g_lnch_multitap_analog = u.multitap_analog;
    for (int i = 0; i < 4; i++)
        rec->assist_buttons[i] = host_hotkey_pad_checked(u.*k_hotkeys[i].value, k_hotkeys[i].fallback);
    rec->rewind_depth = positive_or(u.rewind_depth, k_default_rewind_depth);
    rec->rewind_interval = positive_or(u.rewind_interval, k_default_rewind_interval);
    // The record counts from 1, so filter 2 is stored as 3 and read back as 2. A value outside 0
    // to 3 is shown as filter 0.
    rec->fmv_filter = u.fmv_filter >= 0 && u.fmv_filter <= 3 ? u.fmv_filter + 1 : 1;
    // Off (0) becomes 2, -1 becomes 3 and anything else becomes 1. A vsync of 2 therefore also
    // shows as 1, and reading back needs g_video_vsync to tell the two apart.
    rec->vsync = u.vsync == 0 ? 2 : u.vsync == -1 ? 3 : 1;
    rec->rewind_enabled = u.rewind;
    rec->disc_number = st.disc_index;
    rec->scanlines = u.scanlines;
    // The fraction becomes a rounded percent: 0.35 gives 35.5, cut to 35. The half also absorbs
    // products that land just below a whole number.
    rec->scanline_strength =
        u.has_scanline_strength ? int(u.scanline_strength * 100 + 0.5) : k_default_scanline_percent;
    rec->internal_resolution = u.internal_resolution;
    rec->dynamic_resolution = u.dynamic_resolution;
    rec->dynamic_resolution_min = u.dynamic_resolution_min;
    rec->render_thread = u.render_thread;
    rec->present_thread = u.present_thread;
    rec->smooth_motion = u.frame_generation;
}

// Lays the record over the settings already in u, so whatever the record does not carry, or
// carries out of range in the checked cases, keeps its earlier value. Values the caller needs
// apart from the settings go to out, which is reset first.
void launcher_settings_read_back(const SkiffLauncherCSettings& rec, int result, const StartupState& st,
                                 bool bios_step_offered, const char* argv0, UserSettings* u, LauncherReadBack* out)
{
    *out = LauncherReadBack{};
    out->volume = rec.volume < 0 ? 0 : rec.volume > 100 ? 100 : rec.volume;
    auto set = [](auto& member, bool& has, auto value) {
        member = value;
        has = true;
    };
    set(u->fullscreen, u->has_fullscreen, rec.fullscreen);
    set(u->frequency, u->has_frequency, rec.audio_freq);
    set(u->volume, u->has_volume, out->volume);
    read_back_devices(rec, st, u, out);
    set(u->skip_launcher, u->has_skip_launcher, rec.skip_launcher != 0);
    // The record knows three shapes only: 2 is 21:9, 1 is 16:9, and everything else is 4:3. A
    // custom ratio that opened as index 0 thus comes back as 4:3.
    u->aspect_num = rec.display_aspect == 2 ? 21 : rec.display_aspect == 1 ? 16 : 4;
    u->aspect_den = rec.display_aspect == 2 ? 9 : rec.display_aspect == 1 ? 9 : 3;
    u->has_aspect_ratio = true;
    set(u->window_width, u->has_window_width, rec.window_width);
    set(u->renderer, u->has_renderer, rec.renderer_index);
    set(u->supersampling, u->has_supersampling, rec.supersampling);
    set(u->antialiasing, u->has_antialiasing, rec.antialiasing != 0);
    set(u->texture_filtering, u->has_texture_filtering, rec.texture_filter != 0 ? 1 : 0);
    set(u->crt_filter, u->has_crt_filter, rec.screen_kind);
    set(u->frame_interpolation, u->has_frame_interpolation, rec.frame_interpolation != 0);
    set(u->frame_interpolation_fps, u->has_frame_interpolation_fps, rec.interp_fps);
    set(u->spu_hq, u->has_spu_hq, rec.spu_hq != 0);
    u->auto_skip_fmv = rec.skip_fmv != 0;
    u->turbo_loads = rec.turbo_loads != 0;
    // An index outside the list, as with an empty one, leaves the language unchanged.
    if (rec.language >= 0 && size_t(rec.language) < st.languages.size())
        set(u->language, u->has_language, st.languages[size_t(rec.language)].code);
    read_back_bios(rec, bios_step_offered, argv0, u);
    // A card still at the path the launcher was given for a slot without an override is the
    // writable-state folder's card, which may be a --memcard-dir of this run only: not a choice.
    fs::path UserSettings::*const card_member[2] = {&UserSettings::card1, &UserSettings::card2};
    bool UserSettings::*const card_flag[2] = {&UserSettings::has_card1, &UserSettings::has_card2};
    for (int i = 0; i < 2; i++) {
        const std::string text = text_of(rec.memcard_path[i]);
        // With no override for slot 0, a text still equal to the default card1.mcd path changes
        // nothing. With an override in place, that same path counts as a real choice and is
        // stored.
        if (!text.empty() && !(st.card_path[i].empty() && text == default_card(st, i).string()))
            set(u->*card_member[i], u->*card_flag[i], fs::path(text));
    }
    set(u->enable1, u->has_enable1, rec.memcard_enabled[0] > 0);
    set(u->enable2, u->has_enable2, rec.memcard_enabled[1] > 0);
    set(u->player_name, u->has_player_name, text_of(rec.player_name));
    set(u->geometry_correction, u->has_geometry_correction, rec.geometry_correction != 0);
    set(u->perspective_texturing, u->has_perspective_texturing, rec.perspective_textures != 0);
    set(u->multitap, u->has_multitap, rec.multitap != 0);
    set(u->multitap_analog, u->has_multitap_analog, rec.multitap_analog != 0 && !g_force_digital_pads);
    for (int i = 0; i < 4; i++) {
        u->*k_hotkeys[i].value = host_hotkey_pad_checked(rec.assist_buttons[i], k_hotkeys[i].fallback);
        u->*k_hotkeys[i].has = true;
    }
    set(u->rewind_depth, u->has_rewind_depth, positive_or(rec.rewind_depth, k_default_rewind_depth));
    set(u->rewind_interval, u->has_rewind_interval, positive_or(rec.rewind_interval, k_default_rewind_interval));
    set(u->fmv_filter, u->has_fmv_filter, rec.fmv_filter >= 1 && rec.fmv_filter <= 4 ? rec.fmv_filter - 1 : 0);
    // Undoes the mapping of launcher_settings_fill. Choice 1 yields 2 if the host already runs
    // with vsync 2, so opening the launcher does not lower it to 1. Outside 1 to 3, has_vsync
    // stays false and u keeps its value.
    if (rec.vsync >= 1 && rec.vsync <= 3) {
        out->vsync = rec.vsync == 2 ? 0 : rec.vsync == 3 ? -1 : g_video_vsync == 2 ? 2 : 1;
        out->has_vsync = true;
        set(u->vsync, u->has_vsync, out->vsync);
    }
    set(u->rewind, u->has_rewind, rec.rewind_enabled != 0);
    // A disc pick counts only for result 0 and a roster of at least two discs; otherwise
    // out->disc_index stays as reset.
    if (result == 0 && st.roster.size() >= 2 && rec.disc_number > 0) {
        set(u->disc_selected, u->has_disc_selected, rec.disc_number);
        out->disc_index = rec.disc_number;
    }
    set(u->scanlines, u->has_scanlines, rec.scanlines != 0);
    // Percent back to a fraction, 35 to 0.35. A negative strength keeps the one in u.
    if (rec.scanline_strength >= 0)
        set(u->scanline_strength, u->has_scanline_strength, rec.scanline_strength / 100.0);
    set(u->internal_resolution, u->has_internal_resolution, rec.internal_resolution);
    set(u->dynamic_resolution, u->has_dynamic_resolution, rec.dynamic_resolution != 0);
    set(u->dynamic_resolution_min, u->has_dynamic_resolution_min, rec.dynamic_resolution_min);
    set(u->render_thread, u->has_render_thread, rec.render_thread != 0);
    set(u->present_thread, u->has_present_thread, rec.present_thread != 0);
    set(u->frame_generation, u->has_frame_generation, rec.smooth_motion != 0);
}

// Reloads settings.toml and lays the record over it, so settings the launcher does not handle
// survive the rewrite.
void launcher_settings_save(StartupState& st, const SkiffLauncherCSettings& rec, const UserSettings& chosen,
                            bool bios_step_offered, const char* argv0, const fs::path& answered_disc)
{
    const fs::path path = exe_dir_from_argv(argv0) / "settings.toml";
    UserSettings file = CorvaneV4::load_user_settings(path);
    // Saving now would replace a file whose contents could not be taken in, and the user would
    // lose the rest of it.
    if (file.read_failed || file.parse_failed) {
        std::fprintf(stderr, "corvane: %s cannot be %s; the launcher's choices are not saved to it\n", path.c_str(),
                     file.read_failed ? "read" : "parsed");
        return;
    }
    LauncherReadBack ignored;
    // Result 0 is passed whatever ended the launcher, so a disc pick is saved too. The values in
    // ignored are for the running session and are not needed for the file.
    launcher_settings_read_back(rec, 0, st, bios_step_offered, argv0, &file, &ignored);
    // The record's raw resolution values, just read back, give way to those in chosen.
    // launcher_adopt_internal_resolution is what settles this pair in a UserSettings.
    file.supersampling = chosen.supersampling;
    file.internal_resolution = chosen.internal_resolution;
    file.has_internal_resolution = chosen.has_internal_resolution;
    // An empty path means no disc was answered, and the file keeps its own.
    if (!answered_disc.empty()) {
        file.disc_path = answered_disc;
        file.has_disc_path = true;
    }
    // Set only after a successful save: the file now holds a renderer, so a later fill may show
    // Software as the choice.
    if (CorvaneV4::save_user_settings(path, file))
        st.settings_chose_renderer = true;
}

// Settles the launcher's resolution choice, with setting0 and scale0 as the fallback for an
// unusable one. The scale limit depends on g_video_renderer, so the chosen renderer must be in
// that global before this call.
void launcher_adopt_internal_resolution(UserSettings& u, int setting0, int scale0)
{
    const PsxIrAdoption a =
        psx_ir_adopt_launcher(setting0, scale0, u.internal_resolution, g_video_ref_lines,
                              psx_sdl_display_pixel_height(nullptr), g_video_renderer == 1 ? k_gl_max_scale : k_max_scale);
    // The globals get the full scale, while u gets the preview scale of at most 4. The line count
    // in u carries the real choice: 1080 lines at ref 240 under OpenGL run at scale 5 with 4
    // stored in u.
    g_video_internal_res = a.setting;
    g_video_scale = a.scale;
    u.supersampling = a.preview_scale;
    u.internal_resolution = a.lines;
    u.has_internal_resolution = a.lines != 0;
}

// Copies only what is flagged as set, so a missing entry leaves the startup state's value in
// place.
void launcher_apply_saved_pads(StartupState& st, const UserSettings& u)
{
    if (u.has_language)
        st.language = u.language;
    for (size_t p = 0; p < 2; p++) {
        if (u.has_device[p])
            st.pad_device[p] = u.device[p];
        if (u.has_pad_mode[p])
            st.pad_mode[p] = u.pad_mode[p];
        if (u.has_player_deadzone[p])
            st.deadzone[p] = u.player_deadzone[p];
    }
    if (u.has_deadzone)
        st.global_deadzone = u.deadzone;
}

// Applies a finished launcher visit to the startup state. The enable switches and the player name
// are copied without looking at their flags, so u must already have been through
// launcher_settings_read_back.
void launcher_apply_cards_and_pads(StartupState& st, const UserSettings& u, const LauncherReadBack& back,
                                   const char* argv0)
{
    st.card_enabled[0] = u.enable1;
    st.card_enabled[1] = u.enable2;
    // A relative card path is tied to the executable's folder, not to the working folder.
    if (u.has_card1)
        st.card_path[0] = anchor_on_exe_dir(argv0, u.card1);
    if (u.has_card2)
        st.card_path[1] = anchor_on_exe_dir(argv0, u.card2);
    launcher_apply_saved_pads(st, u);
    for (size_t p = 0; p < 2; p++)
        st.launcher_gamepad[p] = back.gamepad[p];
    st.player_name = u.player_name;
    // 0 means that reading back accepted no disc pick, and the earlier index stays.
    if (back.disc_index > 0)
        st.disc_index = back.disc_index;
}

void launcher_apply_video_switches(const UserSettings& u)
{
    g_video_dynres = u.dynamic_resolution;
    g_video_dynres_min = u.dynamic_resolution_min;
    g_render_thread = u.render_thread;
    g_present_thread = u.present_thread;
    g_frame_generation = u.frame_generation;
    g_video_aa = u.antialiasing;
    g_video_texfilter = u.texture_filtering;
    g_video_fmv_filter = u.fmv_filter;
    g_video_geometry_correction = u.geometry_correction;
    g_video_perspective_texturing = u.perspective_texturing;
    g_video_screen = u.crt_filter;
    // The scanline values are taken only when set; the other switches above are copied as they
    // stand in u.
    if (u.has_scanlines)
        g_video_scanlines = u.scanlines;
    if (u.has_scanline_strength)
        g_video_scanline_strength = float(u.scanline_strength);
    // Called last and with the globals, so the GL renderer gets the values in force even when u
    // changed neither.
    gl_renderer_set_scanlines(g_video_scanlines, g_video_scanline_strength);
}

// Turns the BIOS text into a full path if it leads to an existing file. Otherwise the text is
// returned as typed, so the user's entry is not lost.
fs::path launcher_bios_path(const std::string& text, const char* argv0)
{
    const fs::path resolved = resolve_bios_path(text.c_str(), argv0);
    // With an error code these filesystem calls report failure through ec instead of throwing.
    std::error_code ec;
    if (resolved.empty() || !fs::exists(resolved, ec))
        return text;
    const fs::path canonical = fs::weakly_canonical(resolved, ec);
    // If the canonical form cannot be worked out, the absolute path is used.
    return ec ? CorvaneV4::host_absolute(resolved, ec) : canonical;
}

// One reason is enough: a selectable BIOS, an empty registry, or a BIOS module supported for the
// executable's folder.
bool launcher_bios_step_offered(const char* argv0)
{
    return psx_bios_has_selectable() != 0 || psx_bios_registry_count == 0 ||
           psx_bios_module_supported(exe_dir_from_argv(argv0).string().c_str()) != 0;
}

int internal_resolution_for_launcher(void)
{
    // A setting of 0 means that none was made, so the value is derived from the scale: scale 3
    // over 240 lines shows as 720.
    if (g_video_internal_res != 0)
        return g_video_internal_res;
    return lines_for_scale(g_video_scale, ref_lines_or_default(g_video_ref_lines));
}

// Works on its arguments alone. A choice of 1080 with ref 240 and max_scale 32 gives scale 5,
// preview 4 and 1080 lines; a choice of -1 on a 2160-line display gives scale 9, preview 4 and
// lines -1.
PsxIrAdoption psx_ir_adopt_launcher(int current_setting, int current_scale, int choice, int ref_lines,
                                    int display_height, int max_scale)
{
    const int ref = ref_lines_or_default(ref_lines);
    // The accepted values are -1 (match display), 1 (native) and 2 to 8640 lines. A 0 is refused
    // and leads to the current setting.
    auto in_range = [](int v) { return v == -1 || v == 1 || (v >= 2 && v <= k_max_internal_lines); };
    int setting = choice;
    // The current setting stands in, or, if that is 0 too, the lines its scale stands for.
    if (!in_range(setting))
        setting = current_setting != 0 ? current_setting : lines_for_scale(current_scale, ref);
    // Scale 1 already fits native, so only the other two cases compute one.
    PsxIrAdoption a{setting, 1, 1, setting};
    if (setting == -1)
        a.scale = scale_for_lines(display_height, ref, max_scale);
    else if (setting >= 2)
        a.scale = scale_for_lines(setting, ref, max_scale);
    a.preview_scale = a.scale > 4 ? 4 : a.scale;
    return a;
}

int psx_sdl_display_pixel_height(SDL_Window* window)
{
    // A null window, or one whose display is not found, is measured on display 0.
    int display = window ? plat_sdl_window_display(window) : 0;
    if (display < 0)
        display = 0;
    PlatDisplayMode mode{};
    if (!plat_sdl_display_current_mode(display, &mode) || mode.h <= 0)
        return 0;
    return mode.h; // pixel density 1 on this platform
}
