// The host's presentation: the cadence (whether the display driver's vsync may set the frame
// rate or the host paces to the wall clock, the panel's refresh rate, the swap interval of
// the active renderer), the window's fullscreen modes, the internal scale from the
// resolution settings, the software present path (SDL renderer, streaming texture, CPU
// picture), the netplay GPU set-up, the screenshot hand-off, and the present of one guest
// frame. Callers: start-up and the boot (window and renderer creation), the host frame (a
// probe and a present per frame), the frontend controls, netplay and the debug server
// (screenshots). Main thread, except the screenshot requester and its pollers.
#pragma once

#include <cstddef>

#include "host/host_present.h"
#include "runtime/core/cpu/cpu_state.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

// ---- Cadence ---------------------------------------------------------------------------
// The guest's frame period, the pacing period in use (0 or less: no pacing), the panel's
// current and highest rate (0 unknown), the display and tick of the last probe.
extern double g_guest_frame_period_ms;
extern double g_frame_period_ms;
extern double g_host_refresh_hz;
extern double g_host_refresh_max_hz;
extern int g_host_refresh_display_idx;
extern u64 g_host_refresh_last_probe_ms;
// Vsync turned off after slow presents; presents of more than 250 ms while vsync was on.
extern int g_present_vsync_disabled;
extern u32 g_present_slow_count;
extern int g_netplay_vsync_forced_off;

// psx_present_vsync_owns_cadence (host_present.h): no netplay (nor its forced vsync off), no
// interpolation, pacing on, vsync mode neither 0 nor 2, vsync not turned off after slow
// presents, a known panel rate within 2 % of the guest rate.
// g_video_vsync while vsync owns the cadence, else 0.
int present_effective_swap_interval(void);
// Hands the effective swap interval to the active renderer (and the latency ring).
void apply_present_cadence(void);
// Re-reads the panel's rate (at most once a second per display unless reprobe) and derives
// g_frame_period_ms; force re-derives it even for an unchanged rate.
void refresh_host_display_cadence(int force, int reprobe);
// One line on standard output: the cadence decision.
void log_present_cadence(void);

// Window modes 0 windowed, 1 borderless desktop, 2 exclusive: 0, or -1 (mode 3 and above,
// no window, a failed switch, which leaves the stored mode).
int psx_window_fullscreen_set(SDL_Window* window, int mode);
int psx_window_fullscreen_mode(void);
// Forgets the stored mode and windowed geometry (a new window starts windowed).
void psx_window_fullscreen_reset(void);
// OpenGL context attributes before the context is made: core 3.3, double-buffered, 8
// stencil bits.
void configure_core_gl_context_attributes(void);
// The internal scale for a resolution setting (-1 the display's lines, 0/1 native, >= 2
// output lines), reference and display lines, a maximum scale and supersampling in
// thousandths.
int psx_resolve_internal_scale_ss(int ir, int ref_lines, int display_lines, int max_scale, int ss_milli);

// ---- The software present path -----------------------------------------------------------
extern SDL_Window* sdl_window;
extern SDL_Renderer* sdl_renderer;
extern SDL_Texture* sdl_texture;
extern int sdl_texture_width, sdl_texture_height;
extern u32* sdl_pixel_buf;
extern u64 sdl_pixel_buf_capacity; // pixels
extern int g_logical_w;            // logical presentation width (640 at first)
// Netplay GPU flags: the set-up is in force, OpenGL presents a software picture, the
// simulated picture is 1x.
extern int s_netplay_sw_gpu_locked, s_netplay_gl_present, s_netplay_sim_native_scale;

// The renderer of the software path: SDL's default; vsync on when flags >= 2.
SDL_Renderer* psx_sdl_create_renderer(SDL_Window* window, int flags, unsigned unused);
bool ensure_sdl_pixel_buf_capacity(u64 count);
int ensure_sdl_present_texture(int w, int h);
// Makes whatever of the path is missing for sdl_window: 0, or -1 with a line on stderr.
int ensure_sw_sdl_present(void);
// Releases the path (renderer, texture, picture) and forgets the window; the end of a run.
void present_sdl_path_release(void);
void psx_frontend_netplay_force_sw_gpu(void);
int netplay_gl_dual_quality(void);

// ---- Screenshots ----------------------------------------------------------------------
// Queues a screenshot of the next software present. The path names a file inside the
// screenshots folder (present_shot_set_folder; by default "screenshots" in the working
// folder): absolute paths, ".." parts and empty names are refused (0), as are requests in
// headless runs and with Vulkan. A later request replaces a pending one.
int present_shot_request(const char* path);
// present_shot_take and present_shot_done are in host_present.h (the renderers take shots too).
u32 present_shot_seq(void);
int present_shot_ok(void);
void present_shot_set_folder(const char* folder);
// Writes the renderer's whole output as a PNG at the pending path inside the folder (a
// temporary file renamed over it, so a failed shot leaves nothing broken): 1 written.
int present_shot_write_output(SDL_Renderer* renderer, const char* path);

// ---- One frame ---------------------------------------------------------------------------
// The present stage of the host frame: gates, the blank or disabled display, the choice of
// presenter and the software path with its screenshot. Returns 1 when the frame counts as
// presented.
int host_present_frame(void);
// The CPU picture of the display (scale 1: pixel by pixel or the 24-bit staging; 2 and
// above: the renderer's high-resolution read-out) into px; answers the scale it has.
struct GpuDisplayInfo;
int present_read_display(const GpuDisplayInfo* info, u32* px, int scale);
// Uploads width x height of sdl_pixel_buf into the texture, with a black row below it.
void present_upload_picture(int width, int height);
// The save-state load notification's part: show one more blank frame.
void present_force_after_load(void);
// Frame-blend history (PSX_FRAME_BLEND) is forgotten.
void present_frame_blend_reset(void);
// A present slower than this counts as slow (ms); tests shorten the wait through the hook.
enum { PRESENT_SLOW_MS = 250, PRESENT_SLOW_LIMIT = 3 };
extern void (*g_present_test_delay)(void); // called just before SDL's present (null: none)
extern u64 g_present_blank_count;          // blank frames shown
