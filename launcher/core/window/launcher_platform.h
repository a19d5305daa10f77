// The launcher's window: one resizable SDL window with an OpenGL 3.3 core context, sized to
// fit the desktop's free area, its logical size, pixel size and UI scale kept current; and
// image files as RGBA pixels and as OpenGL textures with an optional colour key. Callers: the
// launcher's entry point (open, icon, close) and its front end (metrics, present, textures),
// all on the UI thread that owns the context.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Window;

struct LauncherPlatform {
    SDL_Window* window;  // null when closed
    void* gl_context;    // null when closed
    int logical_width, logical_height; // in logical UI units
    int pixel_width, pixel_height;     // the drawable
    float ui_scale;      // the display's scale or the forced one
    float coord_scale;   // window coordinate units per logical unit (1 normally)
    bool close_requested; // set by the front end when the window is to close
};

struct LauncherTexture {
    unsigned id; // 0 = none
    int width, height;
};

// Whether close and a failed open end SDL (initially yes); a host that goes on using SDL after
// the launcher clears it.
void launcher_platform_set_quit_sdl(int quit);
// Opens the window (title null = "Launcher") at the wanted logical size, fitted to the
// desktop; false with a line on standard error when SDL, the window or the context fails.
bool launcher_platform_open(LauncherPlatform* p, const char* title, int width, int height);
// The size the window is created at for a wanted size on usable bounds: unchanged when it
// fits within 64 of them, else shrunk by one factor (kept at least 820 x 600 where the bounds
// allow it).
void launcher_platform_fit_size(int bounds_w, int bounds_h, int* width, int* height);
void launcher_platform_refresh_metrics(LauncherPlatform* p);
void launcher_platform_set_icon(LauncherPlatform* p, const char* image_path);
void launcher_platform_present(LauncherPlatform* p);
void launcher_platform_close(LauncherPlatform* p);

// The file decoded as 8-bit RGBA (rows top first; PNG, JPEG or TGA), owned by the caller; null
// for an empty path, a failed decode or no pixels.
uint8_t* launcher_image_load_rgba(const char* path, int* width, int* height);
void launcher_image_free(uint8_t* pixels); // null is ignored
// The same from bytes in memory (what the file reader hands on).
uint8_t* launcher_image_decode_rgba(const uint8_t* data, size_t size, int* width, int* height);

// The record filled from the file (id 0 on failure) and returned. The colour key makes every
// pixel within tolerance of the top-left pixel's colour in each channel transparent (below 1
// = the exact colour). Need the context current.
LauncherTexture* launcher_texture_load(LauncherTexture* t, const char* path);
LauncherTexture* launcher_texture_load_colorkey(LauncherTexture* t, const char* path, int tolerance);
void launcher_texture_free(LauncherTexture* t);
// The colour key on pixels in memory (tolerance 0 or more).
void launcher_image_colour_key(uint8_t* rgba, int width, int height, int tolerance);
