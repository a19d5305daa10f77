// The display rows of the Settings page: window scale and size, fullscreen, vsync, output
// filters, frame blending and run-ahead, view mode and aspect, the host's layouts,
// widescreen cells, the screen model and scanlines, frame interpolation, integer scaling and
// the HD texture pack. See launcher_model_settings.h.
#include <cstdio>

#include "launcher/core/launcher_model_settings.h"
#include "launcher/core/launcher_model_util.h"

namespace {

// Indexed by display_aspect, 0 to 2, when the host supplies no aspect labels of its own.
const char* const k_builtin_aspects[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};

void flip(int32_t& v) { v = v == 0; }

// Needs both the array and a positive count; otherwise the built-in aspects apply. This helper and
// the two after it read m without a null check, so callers test it first.
bool aspect_list(const LauncherModel* m) { return m->aspect_labels && m->aspect_label_count > 0; }
bool layout_list(const LauncherModel* m) { return m->display_layout_labels && m->display_layout_count > 0; }
// A stored adaptive_view counts only while the host offers it, so a leftover 1 has no effect
// elsewhere.
bool adaptive_on(const LauncherModel* m) { return m->offers_adaptive_view && m->settings.adaptive_view; }

// The next entry of a list of count for a stepping row: a negative value starts at 1.
int next_in_list(int current, int count) { return current < 0 ? 1 % count : (lm_clamp(current, 0, count - 1) + 1) % count; }

// Turns a null entry into an empty string. The index is not checked here, so callers clamp it to
// the list first.
const char* label_or_empty(const char* const* labels, int index) { return labels[index] ? labels[index] : ""; }

// The end of the view-mode cycle: Adaptive when offered, else back to Native.
void end_view_cycle(LauncherModel* m)
{
    // display_aspect is left as it was when Adaptive goes on; launcher_model_cycle_view_mode
    // resets it on the next step.
    if (m->offers_adaptive_view)
        m->settings.adaptive_view = 1;
    else
        m->settings.display_aspect = 0;
}

// Picks the profile's list if it is complete, else the default one. The count handed back is
// always above zero, which next_in_list needs for its modulo. The 4 is written by hand and must
// keep in step with the default list.
void screen_kinds(const LauncherModel* m, const char* const** list, int* count)
{
    const LauncherSystemProfile* p = m->system_profile;
    if (p && p->screen_kinds && p->screen_kind_count > 0) {
        *list = p->screen_kinds;
        *count = p->screen_kind_count;
    } else {
        *list = k_launcher_default_screen_kinds;
        *count = 4;
    }
}

} // namespace

int launcher_model_cycle_scale(LauncherModel* m)
{
    if (!m)
        return 0;
    int32_t& v = m->settings.window_scale;
    // Steps 1 to 6 and then back to 1. A value out of range also restarts at 1.
    v = v >= 1 && v <= 5 ? v + 1 : 1;
    return v;
}

void launcher_model_set_scale(LauncherModel* m, int scale)
{
    if (m)
        m->settings.window_scale = lm_clamp(scale, 1, 6);
}

void launcher_model_cycle_window_size(LauncherModel* m)
{
    if (!m)
        return;
    int32_t& w = m->settings.window_width;
    // An unlisted width goes to 1280, the step after 960, which is also the width the size label
    // assumes for values below 1.
    w = w == 960 ? 1280 : w == 1280 ? 1600 : w == 1600 ? 1920 : w == 1920 ? 960 : 1280;
}

int launcher_model_cycle_fullscreen(LauncherModel* m)
{
    if (!m)
        return 0;
    int32_t& v = m->settings.fullscreen;
    // Goes from Off to Borderless to Exclusive and round again. The clamp makes a stray 7 count as
    // 2, so it steps to 0.
    v = (lm_clamp(v, 0, 2) + 1) % 3;
    return v;
}

void launcher_model_set_fullscreen(LauncherModel* m, int mode)
{
    if (m)
        m->settings.fullscreen = lm_clamp(mode, 0, 2);
}

int launcher_model_toggle_fullscreen(LauncherModel* m)
{
    if (!m)
        return 0;
    // Switches between Off and Borderless only: either fullscreen mode goes to 0, and 0 goes to 1,
    // so Exclusive is never reached from here.
    flip(m->settings.fullscreen);
    return m->settings.fullscreen;
}

void launcher_model_set_vsync(LauncherModel* m, int mode)
{
    // The modes are 1 for On, 2 for Off and 3 for Adaptive. Other numbers are ignored rather than
    // clamped, so a bad call keeps the current choice.
    if (m && m->offers_vsync && mode >= 1 && mode <= 3)
        m->settings.vsync = mode;
}

void launcher_model_cycle_vsync(LauncherModel* m)
{
    if (!m || !m->offers_vsync)
        return;
    int32_t& v = m->settings.vsync;
    // An unknown value goes to Off because the label shows it as On, and Off is the step after On.
    v = v == 1 ? 2 : v == 2 ? 3 : v == 3 ? 1 : 2;
}

void launcher_model_toggle_vsync(LauncherModel* m)
{
    // Adaptive counts as on here, so both 1 and 3 go to Off, and Off returns to plain On.
    if (m && m->offers_vsync)
        m->settings.vsync = m->settings.vsync == 2 ? 1 : 2;
}

void launcher_model_toggle_filter(LauncherModel* m)
{
    if (!m)
        return;
    SkiffLauncherCSettings& s = m->settings;
    flip(s.linear_filtering);
    // Sharp fractional wins over linear in the label and in the cycle, so it has to be cleared for
    // the newly enabled linear filter to show.
    if (s.linear_filtering && m->offers_scaling_filter)
        s.sharp_fractional = 0;
}

void launcher_model_cycle_scaling_filter(LauncherModel* m)
{
    if (!m || !m->offers_scaling_filter)
        return;
    SkiffLauncherCSettings& s = m->settings;
    // The order is Nearest, Linear, Sharp fractional, Nearest. Sharp is tested first, as in the
    // label, so if both flags are set the step starts from the name on screen.
    if (s.sharp_fractional) {
        s.sharp_fractional = 0;
        s.linear_filtering = 0;
    } else if (s.linear_filtering) {
        s.sharp_fractional = 1;
        s.linear_filtering = 0;
    } else {
        s.linear_filtering = 1;
    }
}

void launcher_model_toggle_affine_filter(LauncherModel* m)
{
    if (m && m->offers_affine_smoothing)
        flip(m->settings.affine_smoothing);
}

void launcher_model_toggle_frame_blend(LauncherModel* m)
{
    if (m && m->offers_frame_blend)
        flip(m->settings.frame_blend);
}

void launcher_model_set_run_ahead(LauncherModel* m, int frames)
{
    if (m && m->offers_run_ahead)
        m->settings.run_ahead = lm_clamp(frames, 0, 4);
}

void launcher_model_toggle_widescreen(LauncherModel* m)
{
    if (m && m->has_widescreen)
        flip(m->settings.widescreen);
}

void launcher_model_toggle_adaptive_view(LauncherModel* m)
{
    if (m && m->offers_adaptive_view)
        flip(m->settings.adaptive_view);
}

void launcher_model_cycle_view_mode(LauncherModel* m)
{
    if (!m)
        return;
    SkiffLauncherCSettings& s = m->settings;
    // With neither host aspects nor aspect flags, the view is held in the widescreen switch
    // instead of display_aspect.
    const bool simple = !aspect_list(m) && m->aspect_flags == 0;
    // Adaptive is the last stop, so leaving it returns to the first one. It must be tested before
    // the rest because the aspect or widescreen value beneath it is still stored.
    if (adaptive_on(m)) {
        s.adaptive_view = 0;
        if (simple)
            s.widescreen = 0;
        else
            s.display_aspect = 0;
        return;
    }
    if (simple) {
        // Runs from Native to widescreen to Adaptive and back to Native, passing over what is not
        // available. Without widescreen, Native goes straight to Adaptive.
        if (m->has_widescreen && !s.widescreen) {
            s.widescreen = 1;
        } else {
            s.widescreen = 0;
            if (m->offers_adaptive_view)
                s.adaptive_view = 1;
        }
        return;
    }
    if (aspect_list(m)) {
        // A stored -1 moves to entry 0. With 3 labels, 0 and 1 step up by one, while 2 ends the
        // cycle, as 2 + 1 is not below 3.
        if (s.display_aspect >= -1 && s.display_aspect + 1 < m->aspect_label_count)
            s.display_aspect++;
        else
            end_view_cycle(m);
        return;
    }
    // Bit value 2 offers aspect 1 and bit value 4 offers aspect 2, the same test as
    // launcher_model_aspect_offered. Flags of 6 give 0, 1, 2 and then the end; flags of 4 go from
    // 0 straight to 2.
    const bool wide = m->aspect_flags & 2u, ultra = m->aspect_flags & 4u;
    if (s.display_aspect < 0)
        s.display_aspect = 0;
    else if (s.display_aspect == 0 && (wide || ultra))
        s.display_aspect = wide ? 1 : 2;
    else if (s.display_aspect == 1 && ultra)
        s.display_aspect = 2;
    else
        end_view_cycle(m);
}

void launcher_model_cycle_aspect(LauncherModel* m)
{
    // In fullscreen an active adaptive view blocks this row; in a window the aspect can still be
    // changed.
    if (!m || (adaptive_on(m) && m->settings.fullscreen != 0))
        return;
    int32_t& a = m->settings.display_aspect;
    if (aspect_list(m)) {
        a = next_in_list(a, m->aspect_label_count);
        return;
    }
    if (m->aspect_flags == 0)
        return;
    int next = lm_clamp(a, 0, 2);
    // The loop always ends because aspect 0 is always offered. With flags of 4, a start at 0 tries
    // 1, rejects it and stops at 2; the next call wraps to 0.
    do
        next = (next + 1) % 3;
    while (!launcher_model_aspect_offered(m, next));
    a = next;
}

void launcher_model_cycle_display_layout(LauncherModel* m)
{
    if (m && layout_list(m))
        m->settings.display_layout = next_in_list(m->settings.display_layout, m->display_layout_count);
}

void launcher_model_ws_cells_delta(LauncherModel* m, int delta)
{
    if (!m || !m->system_profile || !m->system_profile->ws_cells_offered)
        return;
    int32_t& cells = m->settings.ws_cells;
    // A stored 0 stands for the default of 8, so a first step of +1 gives 9. The lower bound of 1
    // means a step never stores 0 again.
    cells = lm_clamp((cells == 0 ? 8 : cells) + delta, 1, 16);
}

int launcher_model_cycle_screen_kind(LauncherModel* m)
{
    if (!m)
        return 0;
    const char* const* list;
    int count;
    screen_kinds(m, &list, &count);
    int32_t& kind = m->settings.screen_kind;
    kind = next_in_list(kind, count);
    // Reports whether the step landed on the first kind, not the new index. A null model also
    // gives 0.
    return kind == 0;
}

void launcher_model_toggle_scanlines(LauncherModel* m)
{
    if (!m || !m->offers_scanlines)
        return;
    SkiffLauncherCSettings& s = m->settings;
    flip(s.scanlines);
    // A strength of 0 counts as not chosen and becomes 50. Any other strength survives switching
    // scanlines off and on.
    if (s.scanlines && s.scanline_strength == 0)
        s.scanline_strength = 50;
}

void launcher_model_set_scanline_strength_pct(LauncherModel* m, int percent)
{
    // The minimum is 1 because launcher_model_toggle_scanlines would replace a 0 with 50.
    if (m && m->offers_scanlines)
        m->settings.scanline_strength = lm_clamp(percent, 1, 100);
}

int launcher_model_toggle_frame_interp(LauncherModel* m)
{
    if (!m)
        return 0;
    flip(m->settings.frame_interpolation);
    return m->settings.frame_interpolation;
}

int launcher_model_cycle_interp_fps(LauncherModel* m)
{
    if (!m)
        return 0;
    int32_t& v = m->settings.interp_fps;
    // Runs 90, 120, 144, 165, 240, then 0, which the label shows as the display refresh. Both 0
    // and any unlisted rate go to 90.
    v = v == 90 ? 120 : v == 120 ? 144 : v == 144 ? 165 : v == 165 ? 240 : v == 240 ? 0 : 90;
    return v;
}

void launcher_model_toggle_integer_scale(LauncherModel* m)
{
    if (m && m->offers_integer_scaling)
        flip(m->settings.integer_scale);
}

void launcher_model_toggle_hdpack(LauncherModel* m)
{
    if (m && m->has_hd_pack)
        flip(m->settings.hdpack_enabled);
}

void launcher_model_set_hdpack_dir(LauncherModel* m, const char* folder)
{
    if (m)
        lm_copy_text(m->settings.hdpack_dir, folder, 511);
}

// ---- Labels ----

const char* launcher_model_window_size_label(const LauncherModel* m)
{
    static char s_label[32];
    if (!m)
        return "";
    const int width = m->settings.window_width < 1 ? 960 : m->settings.window_width;
    const int aspect = m->settings.display_aspect;
    // Multiplying before dividing keeps the precision: a width of 1280 gives 960 at aspect 0, 720
    // at aspect 1 and 548 at aspect 2 or above, rounded down.
    const int height = aspect >= 2 ? width * 9 / 21 : aspect == 1 ? width * 9 / 16 : width * 3 / 4;
    // Writes into one static buffer, so the next call replaces the text an earlier caller may
    // still hold.
    std::snprintf(s_label, sizeof s_label, "%d \u00d7 %d", width, height);
    return s_label;
}

const char* launcher_model_fullscreen_label(const LauncherModel* m)
{
    static const char* const k_names[3] = {"Off", "Borderless", "Exclusive"};
    return k_names[lm_clamp(m ? m->settings.fullscreen : 0, 0, 2)];
}

const char* launcher_model_vsync_label(const LauncherModel* m)
{
    const int v = m ? m->settings.vsync : 1;
    return v == 2 ? "Off" : v == 3 ? "Adaptive" : "On";
}

const char* launcher_model_scaling_filter_label(const LauncherModel* m)
{
    if (m && m->settings.sharp_fractional)
        return "Sharp fractional";
    return m && m->settings.linear_filtering ? "Linear" : "Nearest";
}

const char* launcher_model_view_mode_label(const LauncherModel* m)
{
    if (!m)
        return "Native";
    // Tests in the same order as launcher_model_cycle_view_mode, so the name shown is the state
    // the next step leaves from.
    if (adaptive_on(m))
        return "Adaptive";
    if (aspect_list(m))
        return launcher_model_aspect_label(m);
    if (m->aspect_flags == 0)
        return m->settings.widescreen ? "16:9 fixed" : "Native";
    return k_builtin_aspects[lm_clamp(m->settings.display_aspect, 0, 2)];
}

const char* launcher_model_aspect_label(const LauncherModel* m)
{
    if (!m)
        return k_builtin_aspects[0];
    if (aspect_list(m))
        return label_or_empty(m->aspect_labels, lm_clamp(m->settings.display_aspect, 0, m->aspect_label_count - 1));
    return k_builtin_aspects[lm_clamp(m->settings.display_aspect, 0, 2)];
}

int launcher_model_aspect_offered(const LauncherModel* m, int aspect)
{
    if (!m)
        return 0;
    // Native needs no flag, and the search loop in launcher_model_cycle_aspect depends on that.
    // Any aspect outside 0 to 2 is refused.
    return aspect == 0 || (aspect == 1 && (m->aspect_flags & 2u)) || (aspect == 2 && (m->aspect_flags & 4u));
}

const char* launcher_model_display_layout_label(const LauncherModel* m)
{
    if (!m || !layout_list(m))
        return "Default";
    return label_or_empty(m->display_layout_labels,
                          lm_clamp(m->settings.display_layout, 0, m->display_layout_count - 1));
}

const char* launcher_model_ws_cells_label(const LauncherModel* m)
{
    static char s_label[16];
    const int cells = m ? m->settings.ws_cells : 0;
    // Shows 0 as 8, the same default from which launcher_model_ws_cells_delta starts counting.
    std::snprintf(s_label, sizeof s_label, "%d cells", cells == 0 ? 8 : lm_clamp(cells, 1, 16));
    return s_label;
}

const char* launcher_model_screen_kind_label(const LauncherModel* m)
{
    if (!m)
        return k_launcher_default_screen_kinds[0];
    const char* const* list;
    int count;
    screen_kinds(m, &list, &count);
    return label_or_empty(list, lm_clamp(m->settings.screen_kind, 0, count - 1));
}

int launcher_model_scanline_strength_pct(const LauncherModel* m)
{
    const int v = m ? m->settings.scanline_strength : 50;
    // Values out of range become 50 instead of the nearest bound, so both 0 and 150 read as 50.
    return v >= 1 && v <= 100 ? v : 50;
}

const char* launcher_model_interp_fps_label(const LauncherModel* m)
{
    static char s_label[16];
    const int fps = m ? m->settings.interp_fps : 0;
    if (fps == 0)
        return "Display refresh";
    std::snprintf(s_label, sizeof s_label, "%d fps", fps);
    return s_label;
}
