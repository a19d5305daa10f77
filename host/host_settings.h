// The host shell's process-wide settings: what start-up settles from game.toml,
// settings.toml, its fixed policies and the environment before the first boot, and what the
// launcher and the rematch may change between boots. Written by host/startup; read by the
// boot, the host frame, the renderers and the launcher bridge. Defaults are the built-in
// values a run without game.toml keeps.
#pragma once

#include <string>

// Window output: none (headless), none but a hidden OpenGL context, or a hidden window.
extern bool g_headless;
extern bool g_headless_opengl;
extern bool g_hidden_window;

// Video. Renderer 0 software, 1 OpenGL, 2 Vulkan; internal resolution 0 follows the scale.
extern int g_video_renderer;
extern int g_video_scale;
extern int g_video_internal_res;
extern int g_video_ref_lines;
extern int g_video_dynres;
extern int g_video_dynres_min;
extern int g_video_win_w; // 0: the built-in size
extern int g_video_aa;
extern int g_video_post_aa;
extern int g_video_ss_milli;
extern int g_video_texfilter;
extern int g_video_fmv_filter;
extern int g_video_geometry_correction;
extern int g_video_perspective_texturing;
extern int g_video_pgxp_cpu_mode;
extern float g_video_pgxp_tolerance;
extern int g_video_pgxp_tolerance_set;
extern int g_video_pgxp_position_fallback;
extern int g_video_pgxp_position_fallback_set;
extern int g_video_pgxp_preserve_projection;
extern int g_video_pgxp_mod_only;
extern int g_video_pgxp_depth_buffer;
extern int g_video_fmv_chroma;
extern int g_video_texture_lod;
extern int g_video_aniso;
extern int g_video_accurate_blending;
extern int g_video_pgxp_color_correction;
extern int g_video_pgxp_seam;
extern float g_video_pgxp_depth_threshold;
extern int g_video_depth24_trailing_margin;
extern int g_video_screen; // CRT filter
extern int g_video_scanlines;
extern float g_video_scanline_strength;
extern int g_video_aspect_num;
extern int g_video_aspect_den;
extern int g_video_vsync; // 1 on, 0 immediate, -1 adaptive, 2 variable refresh
extern int g_fullscreen;
extern double g_fov_scale;

// Threads and frames.
extern int g_low_latency_input;
extern int g_render_thread;
extern int g_present_thread;
extern int g_present_thread_slots;
extern int g_render_thread_frames; // frames in flight
extern int g_frame_generation;
extern int g_frame_generation_method;
extern int g_frame_interpolation;
extern int g_frame_interpolation_fps;
extern int g_smooth_60fps;

// Audio and movies.
extern int g_audio_freq;
extern int g_audio_spu_hq;
extern int g_auto_skip_fmv;
extern int g_fmv_skip_total_table;
extern int g_fmv_skip_movie_id;
extern int g_fmv_skip_end_total;
extern int g_fmv_skip_no_xa;
extern int g_fmv_skip_no_xa_hold;

// Rewind and gamepad hotkeys (0 none, 1..26 and 100..111 single buttons, above 1000 a chord).
extern int g_rewind_enabled;
extern int g_rewind_depth;
extern int g_rewind_interval;
extern int g_hotkey_pad_rewind;
extern int g_hotkey_pad_save_state_menu;
extern int g_hotkey_pad_fast_forward;
extern int g_hotkey_pad_fast_forward_toggle;
constexpr int HOST_HOTKEY_PAD_REWIND_DEFAULT = 1272;
constexpr int HOST_HOTKEY_PAD_SAVE_STATE_MENU_DEFAULT = 2040;
constexpr int HOST_HOTKEY_PAD_FAST_FORWARD_DEFAULT = 1528;
constexpr int HOST_HOTKEY_PAD_FAST_FORWARD_TOGGLE_DEFAULT = 0;
// The title's direct shortcut: action 0 rewind, 1 save-state menu, 2 fast forward, 3 its
// toggle, on one gamepad button; -1 when none.
extern int g_title_direct_shortcut;
extern int g_title_direct_button;

// Pads.
extern int g_offline_pad_count;
extern int g_force_digital_pads;
extern int g_lnch_multitap_analog;

// Widescreen and netplay presentation.
extern unsigned g_ws_anchor_addr;
extern int g_ws_hud_sprt;
extern int g_ws_auto_ui_proportional_cfg;
extern int g_ws_native_wide;
extern int g_netplay_local_viewport;
extern int g_netplay_local_viewport_aspect; // 1 16:9, 2 21:9, 3 adaptive, 4 fixed, else 0
extern int g_netplay_local_viewport_projection;
extern int g_netplay_content_negotiation;

// Others: the game.toml in use, the turbo audio sink's configured state, the OpenGL
// present through the CPU image, the settings file and lobby the launcher uses.
extern std::string g_active_config_path;
extern int g_turbo_audio_sink_config_enabled;
extern int g_gl_fbo_present;
extern std::string g_lnch_settings_path;
extern std::string g_lnch_lobby_url;
