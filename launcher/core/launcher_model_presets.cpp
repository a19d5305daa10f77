// Graphics presets: the host computes a preset's settings, the model keeps the result as the
// baseline and turns the preset into "Custom" once a tracked video setting leaves it. The
// pages call the tracking after every change on the video card. See launcher_model_settings.h.
#include "launcher/core/launcher_model_settings.h"

namespace {

bool preset_bit(const LauncherModel* m, int preset) { return (m->quality_flags >> (preset - 1)) & 1u; }

void apply_preset(LauncherModel* m, int preset)
{
    m->quality_apply(preset, &m->settings);
    m->settings.quality_preset = preset;
    m->settings.quality_base_preset = preset;
    m->preset_baseline = m->settings;
    m->preset_baseline_valid = true;
}

// The fields a preset decides; any other change (window scale, audio, ...) keeps the preset.
bool tracked_fields_differ(const SkiffLauncherCSettings& a, const SkiffLauncherCSettings& b)
{
    return a.internal_resolution != b.internal_resolution || a.supersampling != b.supersampling ||
           a.dynamic_resolution != b.dynamic_resolution || a.dynamic_resolution_min != b.dynamic_resolution_min ||
           a.render_thread != b.render_thread || a.present_thread != b.present_thread ||
           a.smooth_motion != b.smooth_motion || a.antialiasing != b.antialiasing ||
           a.texture_filter != b.texture_filter || a.fmv_filter != b.fmv_filter ||
           a.geometry_correction != b.geometry_correction || a.perspective_textures != b.perspective_textures ||
           a.frame_interpolation != b.frame_interpolation || a.interp_fps != b.interp_fps;
}

} // namespace

int launcher_model_quality_offered(const LauncherModel* m)
{
    return m && (m->quality_flags & 0xFu) && m->quality_apply;
}

const char* launcher_model_quality_label(int preset)
{
    static const char* const k_names[] = {"Low", "Medium", "High", "Ultra", "Custom"};
    return preset >= 1 && preset <= 5 ? k_names[preset - 1] : "";
}

void launcher_model_quality_select(LauncherModel* m, int preset)
{
    if (launcher_model_quality_offered(m) && preset >= 1 && preset <= 4 && preset_bit(m, preset))
        apply_preset(m, preset);
}

void launcher_model_quality_redetect(LauncherModel* m)
{
    if (!launcher_model_quality_offered(m) || !m->quality_detect)
        return;
    const int preset = m->quality_detect();
    if (preset < 1 || preset > 4)
        return;
    m->quality_detected = preset;
    if (preset_bit(m, preset))
        apply_preset(m, preset);
}

void launcher_model_quality_track(LauncherModel* m)
{
    if (!launcher_model_quality_offered(m))
        return;
    SkiffLauncherCSettings& s = m->settings;
    if (s.quality_preset < 1 || s.quality_preset > 4)
        return;
    if (!m->preset_baseline_valid) {
        // A preset stored by an earlier run: what it shows now is its baseline.
        m->preset_baseline = s;
        m->preset_baseline_valid = true;
        return;
    }
    if (tracked_fields_differ(s, m->preset_baseline)) {
        s.quality_base_preset = s.quality_preset;
        s.quality_preset = LAUNCHER_QUALITY_CUSTOM;
    }
}
