// The Settings page's operations on the launcher model: the video card (renderer, internal
// resolution and supersampling, filters, geometry, shader, render pipeline, graphics
// presets), the display rows (window, fullscreen, vsync, output filters, view mode and
// aspect, layouts, widescreen cells, screen model, scanlines, frame interpolation, HD
// textures) and the audio, system and rewind rows. Each changes fields of the model's
// settings record; a row the host does not offer makes its operation a no-op. Same rules as
// launcher_model.h: null model = no-op or neutral answer, labels are constants, host texts
// or a static buffer of the operation. Main thread only.
#pragma once

#include "launcher/core/launcher_model.h"

// Graphics preset numbers.
enum LauncherQualityPreset {
    LAUNCHER_QUALITY_NONE = 0,
    LAUNCHER_QUALITY_LOW = 1,
    LAUNCHER_QUALITY_MEDIUM = 2,
    LAUNCHER_QUALITY_HIGH = 3,
    LAUNCHER_QUALITY_ULTRA = 4,
    LAUNCHER_QUALITY_CUSTOM = 5,
};

// ---- Renderer (host ids, else host labels, else the two built-in renderers) ----

void launcher_model_toggle_renderer(LauncherModel* model);
int launcher_model_renderer_count(const LauncherModel* model);
int launcher_model_renderer_offered(const LauncherModel* model);
const char* launcher_model_renderer_id(const LauncherModel* model);
// Selects the host renderer whose id equals id exactly; anything else changes nothing.
void launcher_model_set_renderer_id(LauncherModel* model, const char* id);
void launcher_model_set_renderer(LauncherModel* model, int index);
const char* launcher_model_renderer_note(const LauncherModel* model);
const char* launcher_model_renderer_label_at(const LauncherModel* model, int index);
const char* launcher_model_renderer_label(const LauncherModel* model);

// ---- Internal resolution (the host's list) and supersampling ----

int launcher_model_internal_resolution_offered(const LauncherModel* model);
int launcher_model_internal_resolution_count(const LauncherModel* model);
const char* launcher_model_internal_resolution_label_at(const LauncherModel* model, int index);
int launcher_model_internal_resolution_index(const LauncherModel* model); // -1 when absent
const char* launcher_model_internal_resolution_label(const LauncherModel* model);
void launcher_model_set_internal_resolution(LauncherModel* model, int index);
const char* launcher_model_internal_resolution_note(const LauncherModel* model);
void launcher_model_apply_internal_resolution_settings(LauncherModel* model);
void launcher_model_cycle_supersampling(LauncherModel* model);
const char* launcher_model_supersampling_label(const LauncherModel* model);

// ---- Filters, geometry, shader and render pipeline ----

void launcher_model_cycle_aa(LauncherModel* model);
const char* launcher_model_aa_label(const LauncherModel* model);
void launcher_model_toggle_texture_filter(LauncherModel* model);
const char* launcher_model_texture_filter_label(const LauncherModel* model);
void launcher_model_cycle_fmv_filter(LauncherModel* model);
const char* launcher_model_fmv_filter_label(const LauncherModel* model);
int launcher_model_toggle_geometry_correction(LauncherModel* model);
void launcher_model_toggle_perspective_texturing(LauncherModel* model);
// Geometry correction is on but changes nothing at the native resolution.
int launcher_model_geometry_correction_inert(const LauncherModel* model);
// A non-empty shader also switches to the OpenGL renderer (index 1) and output method 2.
void launcher_model_set_shader_path(LauncherModel* model, const char* path);
void launcher_model_clear_shader_path(LauncherModel* model);
int launcher_model_render_pipeline_offered(const LauncherModel* model);
int launcher_model_render_pipeline_children_enabled(const LauncherModel* model);

// ---- Graphics presets ----
// Selecting or re-detecting a preset lets the host rewrite the settings and keeps a copy of
// the result as the baseline; tracking turns the preset into "Custom" once one of the
// fourteen tracked fields differs from it.

int launcher_model_quality_offered(const LauncherModel* model);
const char* launcher_model_quality_label(int preset);
void launcher_model_quality_select(LauncherModel* model, int preset);
void launcher_model_quality_redetect(LauncherModel* model);
void launcher_model_quality_track(LauncherModel* model);

// ---- Window, view and screen ----

int launcher_model_cycle_scale(LauncherModel* model);
void launcher_model_set_scale(LauncherModel* model, int scale);
void launcher_model_cycle_window_size(LauncherModel* model);
int launcher_model_cycle_fullscreen(LauncherModel* model);
void launcher_model_set_fullscreen(LauncherModel* model, int mode);
int launcher_model_toggle_fullscreen(LauncherModel* model);
void launcher_model_set_vsync(LauncherModel* model, int mode);
void launcher_model_cycle_vsync(LauncherModel* model);
void launcher_model_toggle_vsync(LauncherModel* model);
void launcher_model_toggle_filter(LauncherModel* model);
void launcher_model_cycle_scaling_filter(LauncherModel* model);
void launcher_model_toggle_affine_filter(LauncherModel* model);
void launcher_model_toggle_frame_blend(LauncherModel* model);
void launcher_model_set_run_ahead(LauncherModel* model, int frames);
void launcher_model_toggle_widescreen(LauncherModel* model);
void launcher_model_toggle_adaptive_view(LauncherModel* model);
// Native -> 16:9 -> 21:9 (each when offered) -> Adaptive (when offered) -> Native.
void launcher_model_cycle_view_mode(LauncherModel* model);
void launcher_model_cycle_aspect(LauncherModel* model);
void launcher_model_cycle_display_layout(LauncherModel* model);
void launcher_model_ws_cells_delta(LauncherModel* model, int delta);
int launcher_model_cycle_screen_kind(LauncherModel* model); // 1 when it wrapped to the first
void launcher_model_toggle_scanlines(LauncherModel* model);
void launcher_model_set_scanline_strength_pct(LauncherModel* model, int percent);
int launcher_model_toggle_frame_interp(LauncherModel* model);
int launcher_model_cycle_interp_fps(LauncherModel* model);
void launcher_model_toggle_integer_scale(LauncherModel* model);
void launcher_model_toggle_hdpack(LauncherModel* model);
void launcher_model_set_hdpack_dir(LauncherModel* model, const char* folder);

const char* launcher_model_window_size_label(const LauncherModel* model);
const char* launcher_model_fullscreen_label(const LauncherModel* model);
const char* launcher_model_vsync_label(const LauncherModel* model);
const char* launcher_model_scaling_filter_label(const LauncherModel* model);
const char* launcher_model_view_mode_label(const LauncherModel* model);
const char* launcher_model_aspect_label(const LauncherModel* model);
int launcher_model_aspect_offered(const LauncherModel* model, int aspect);
const char* launcher_model_display_layout_label(const LauncherModel* model);
const char* launcher_model_ws_cells_label(const LauncherModel* model);
const char* launcher_model_screen_kind_label(const LauncherModel* model);
int launcher_model_scanline_strength_pct(const LauncherModel* model);
const char* launcher_model_interp_fps_label(const LauncherModel* model);

// ---- Audio, system and rewind ----

void launcher_model_cycle_freq(LauncherModel* model);
void launcher_model_volume_delta(LauncherModel* model, int delta);
void launcher_model_set_audio_device(LauncherModel* model, const char* name); // null: system default
const char* launcher_model_audio_device_label(const LauncherModel* model);
int launcher_model_toggle_spu_hq(LauncherModel* model);
void launcher_model_toggle_msu1(LauncherModel* model);
void launcher_model_set_msu1_dir(LauncherModel* model, const char* folder);
void launcher_model_toggle_rewind_enabled(LauncherModel* model);
void launcher_model_cycle_rewind_depth(LauncherModel* model);
const char* launcher_model_rewind_depth_label(const LauncherModel* model);
void launcher_model_cycle_rewind_interval(LauncherModel* model);
const char* launcher_model_rewind_interval_label(const LauncherModel* model);
int launcher_model_toggle_skip_fmv(LauncherModel* model);
int launcher_model_toggle_turbo_loads(LauncherModel* model);
void launcher_model_cycle_language(LauncherModel* model);
const char* launcher_model_language_label(const LauncherModel* model);
// Players 1 and 2 share the stepped deadzone (0, 5, ... 50); returns it.
int launcher_model_cycle_deadzone_pct(LauncherModel* model);
const char* launcher_model_deadzone_pct_label(const LauncherModel* model);
// Turning the skip-launcher switch on asks first; turning it off never does.
void launcher_model_request_skip_toggle(LauncherModel* model);
void launcher_model_skip_confirm(LauncherModel* model);
void launcher_model_skip_cancel(LauncherModel* model);
