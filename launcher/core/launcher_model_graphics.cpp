// The video card's rows besides the renderer: the host's internal-resolution list and the
// supersampling factor, anti-aliasing, texture and movie filters, geometry options, the custom
// shader and the render-pipeline rows. See launcher_model_settings.h.
#include <cstdio>

#include "launcher/core/launcher_model_settings.h"
#include "launcher/core/launcher_model_util.h"

namespace {

// Reads, steps and labels the video settings held in m->settings. The resolution functions share
// one test for a complete host list; without it they report a count of 0, an index of -1 and an
// empty label, and change nothing. The cycling functions accept stored values outside their range
// and bring them back into it. Rows also affect one another: choosing a shader switches the
// renderer, and the render-pipeline rows show only for renderer index 1.
bool resolution_list(const LauncherModel* m)
{
    return m && m->offers_internal_resolution && m->internal_resolution_labels && m->internal_resolution_values &&
           m->internal_resolution_count > 0;
}

bool in_list(const LauncherModel* m, int index) { return index >= 0 && index < m->internal_resolution_count; }

} // namespace

int launcher_model_internal_resolution_offered(const LauncherModel* m) { return resolution_list(m); }

int launcher_model_internal_resolution_count(const LauncherModel* m)
{
    return resolution_list(m) ? m->internal_resolution_count : 0;
}

const char* launcher_model_internal_resolution_label_at(const LauncherModel* m, int index)
{
    // A null entry in the host's label array also gives "", as does the index -1 passed on when
    // the stored value is not listed.
    if (!resolution_list(m) || !in_list(m, index) || !m->internal_resolution_labels[index])
        return "";
    return m->internal_resolution_labels[index];
}

int launcher_model_internal_resolution_index(const LauncherModel* m)
{
    if (!resolution_list(m))
        return -1;
    // The setting holds a value, not a position: with values 1, 2, 4 a setting of 4 gives index 2.
    // For duplicates the first position wins.
    for (int i = 0; i < m->internal_resolution_count; i++)
        if (m->internal_resolution_values[i] == m->settings.internal_resolution)
            return i;
    return -1;
}

const char* launcher_model_internal_resolution_label(const LauncherModel* m)
{
    return launcher_model_internal_resolution_label_at(m, launcher_model_internal_resolution_index(m));
}

void launcher_model_set_internal_resolution(LauncherModel* m, int index)
{
    if (resolution_list(m) && in_list(m, index))
        m->settings.internal_resolution = m->internal_resolution_values[index];
}

const char* launcher_model_internal_resolution_note(const LauncherModel* m)
{
    return resolution_list(m) ? m->internal_resolution_note : nullptr;
}

void launcher_model_apply_internal_resolution_settings(LauncherModel* m)
{
    // A stored value that the host no longer lists falls back to the first entry; without a list
    // it is kept.
    if (resolution_list(m) && launcher_model_internal_resolution_index(m) < 0)
        m->settings.internal_resolution = m->internal_resolution_values[0];
}

void launcher_model_cycle_supersampling(LauncherModel* m)
{
    if (!m)
        return;
    int32_t& v = m->settings.supersampling;
    // Steps 1, 2, 3, 4 and back to 1. A value below 1 is shown as 1x, so it moves on to 2; one
    // above 4 is shown as 4x and wraps to 1.
    v = v >= 1 && v <= 3 ? v + 1 : v < 1 ? 2 : 1;
}

const char* launcher_model_supersampling_label(const LauncherModel* m)
{
    // One buffer shared by all calls: the text changes with the next call, so copy it to keep it.
    static char s_label[8];
    const int v = m ? m->settings.supersampling : 1;
    std::snprintf(s_label, sizeof s_label, "%dx", v < 2 ? 1 : v > 4 ? 4 : v);
    return s_label;
}

void launcher_model_cycle_aa(LauncherModel* m)
{
    if (!m)
        return;
    int32_t& v = m->settings.antialiasing;
    // Steps 0, 2, 4, 8 and back to 0; an unlisted value such as 3, labelled "On", also goes to 0.
    v = v == 0 ? 2 : v == 2 ? 4 : v == 4 ? 8 : 0;
}

const char* launcher_model_aa_label(const LauncherModel* m)
{
    const int v = m ? m->settings.antialiasing : 0;
    switch (v) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
    }
}

void launcher_model_toggle_texture_filter(LauncherModel* m)
{
    if (m)
        m->settings.texture_filter = m->settings.texture_filter == 0;
}

const char* launcher_model_texture_filter_label(const LauncherModel* m)
{
    return m && m->settings.texture_filter ? "Bilinear" : "Nearest";
}

void launcher_model_cycle_fmv_filter(LauncherModel* m)
{
    if (!m || !m->offers_fmv_filter)
        return;
    int32_t& v = m->settings.fmv_filter;
    // Steps 1, 2, 3, 4 and back to 1. Other values, such as 0, are labelled "Bicubic" like 4 and
    // likewise move to 1.
    v = v >= 1 && v <= 3 ? v + 1 : 1;
}

const char* launcher_model_fmv_filter_label(const LauncherModel* m)
{
    switch (m ? m->settings.fmv_filter : 4) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
    }
}

// Returns the new state, 1 for on and 0 for off, or 0 for a null model.
int launcher_model_toggle_geometry_correction(LauncherModel* m)
{
    if (!m)
        return 0;
    return m->settings.geometry_correction = m->settings.geometry_correction == 0;
}

void launcher_model_toggle_perspective_texturing(LauncherModel* m)
{
    if (m)
        m->settings.perspective_textures = m->settings.perspective_textures == 0;
}

int launcher_model_geometry_correction_inert(const LauncherModel* m)
{
    if (!m || !m->settings.geometry_correction)
        return 0;
    // An offered resolution list takes over from supersampling here: with a listed value of 1 the
    // result is 1 even at 4x supersampling.
    if (resolution_list(m))
        return m->settings.internal_resolution == 1;
    return m->settings.supersampling < 2;
}

void launcher_model_set_shader_path(LauncherModel* m, const char* path)
{
    if (!m || !m->offers_shader)
        return;
    SkiffLauncherCSettings& s = m->settings;
    lm_copy_text(s.shader_path, path, 511);
    // An empty path only clears the shader; the renderer stays as chosen.
    if (!s.shader_path[0])
        return;
    // A shader runs only on the OpenGL renderer.
    s.output_method = 2;
    s.renderer_index = 1;
    // Entry 1 is read only when the host lists at least two renderers, and matches the
    // renderer_index set above.
    lm_copy_text(s.renderer_id, m->renderer_ids && m->renderer_count >= 2 ? m->renderer_ids[1] : nullptr, 63);
}

void launcher_model_clear_shader_path(LauncherModel* m)
{
    // The renderer that launcher_model_set_shader_path selected is not put back.
    if (m && m->offers_shader)
        m->settings.shader_path[0] = 0;
}

int launcher_model_render_pipeline_offered(const LauncherModel* m)
{
    return m && m->offers_render_pipeline && m->settings.renderer_index == 1;
}

int launcher_model_render_pipeline_children_enabled(const LauncherModel* m)
{
    // The dependent rows need both an offered pipeline and the render thread switched on.
    return launcher_model_render_pipeline_offered(m) && m->settings.render_thread;
}
