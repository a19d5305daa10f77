// What the host's present path takes of SDL beyond plat_sdl.h, in SDL3's shape on SDL2:
// display modes for the refresh probe, window modes for the fullscreen switch, the cursor,
// and the 2D renderer's present calls (vsync, logical presentation, texture updates with
// scale modes, copies between float rectangles, reading the whole output back). SDL2 has no
// pixel density, so displays report 1. Functions that can fail return 1 on success and 0 on
// failure, with SDL's text in plat_sdl_error().
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

struct PlatRect {
    int x, y, w, h;
};
struct PlatFRect {
    float x, y, w, h;
};
struct PlatDisplayMode {
    int w, h;
    float refresh_hz; // 0 when the driver reports none
};

// The display the window is on (-1 none), the primary display's index (0) and the modes.
int plat_sdl_window_display(SDL_Window* window);
int plat_sdl_display_current_mode(int display, PlatDisplayMode* mode);
int plat_sdl_display_desktop_mode(int display, PlatDisplayMode* mode);
// The highest refresh rate among the display's modes of w x h (0 when none).
float plat_sdl_display_max_refresh(int display, int w, int h);
// The display's mode closest to want (0 when none fits).
int plat_sdl_display_closest_mode(int display, const PlatDisplayMode* want, PlatDisplayMode* out);
int plat_sdl_display_bounds(int display, PlatRect* bounds);
// The part of the display windows may use (without panels and docks).
int plat_sdl_display_usable_bounds(int display, PlatRect* bounds);
// 1 while the window is shown (not hidden).
int plat_sdl_window_shown(SDL_Window* window);

// Window state for the fullscreen switch.
enum : uint32_t {
    PLAT_SDL_WSTATE_BORDERLESS = 1u << 0,
    PLAT_SDL_WSTATE_MAXIMIZED = 1u << 1,
    PLAT_SDL_WSTATE_RESIZABLE = 1u << 2,
    PLAT_SDL_WSTATE_FULLSCREEN = 1u << 3,
};
uint32_t plat_sdl_window_state(SDL_Window* window);
void plat_sdl_window_get_rect(SDL_Window* window, PlatRect* r);
void plat_sdl_window_set_rect(SDL_Window* window, const PlatRect* r);
void plat_sdl_window_set_bordered(SDL_Window* window, int bordered);
void plat_sdl_window_set_resizable(SDL_Window* window, int resizable);
void plat_sdl_window_restore(SDL_Window* window);
void plat_sdl_window_maximize(SDL_Window* window);
// Waits until the window manager has carried out the requests made so far (SDL3's
// SDL_SyncWindow; SDL2 pumps events and flushes, best effort).
void plat_sdl_window_sync(SDL_Window* window);
// The exclusive mode used by the next fullscreen (null: the desktop's), then fullscreen on
// or off.
int plat_sdl_window_set_fullscreen_mode(SDL_Window* window, const PlatDisplayMode* mode);
int plat_sdl_window_set_fullscreen(SDL_Window* window, int on);
// The window's size in pixels (its drawable size), and setting its size.
void plat_sdl_window_pixel_size(SDL_Window* window, int* w, int* h);
void plat_sdl_window_set_size(SDL_Window* window, int w, int h);
int plat_sdl_cursor_visible(void);
void plat_sdl_cursor_show(int on);

// A hint of SDL's by name (SDL_RENDER_DRIVER and the like).
void plat_sdl_set_hint(const char* name, const char* value);
// The hint back to SDL's default (as if never set).
void plat_sdl_reset_hint(const char* name);
// SDL's default 2D renderer for the window (the hint above picks its driver).
SDL_Renderer* plat_sdl_renderer_create_default(SDL_Window* window);
int plat_sdl_render_set_vsync(SDL_Renderer* renderer, int on);
// Letterboxed logical presentation of w x h.
int plat_sdl_render_set_letterbox(SDL_Renderer* renderer, int w, int h);
// SDL_RenderTexture: src in texture pixels, dst in logical coordinates; null is the whole.
int plat_sdl_render_texture_rect(SDL_Renderer* renderer, SDL_Texture* texture, const PlatFRect* src,
    const PlatFRect* dst);
// The whole output (w x h as plat_sdl_render_output_size gives, letterbox bands included)
// as 24-bit RGB rows without gaps.
int plat_sdl_render_read_output_rgb(SDL_Renderer* renderer, uint8_t* rgb, int w, int h);
// A streaming ARGB8888 texture without blending (the presented picture is opaque).
SDL_Texture* plat_sdl_texture_create_stream(SDL_Renderer* renderer, int w, int h);
int plat_sdl_texture_update(SDL_Texture* texture, const PlatRect* rect, const void* pixels, int pitch);
int plat_sdl_texture_set_linear(SDL_Texture* texture, int linear);
