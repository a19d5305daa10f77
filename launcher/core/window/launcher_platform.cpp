// The launcher's window and its sizing (see launcher_platform.h).
#include "launcher/core/window/launcher_platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/core/launcher.h"
#include "platform/plat_env.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "platform/sdl/plat_sdl_present.h"

namespace {

// Creates the launcher's window and OpenGL context and keeps its metrics current. Opening starts
// SDL, requests the context attributes, creates the window at a size shrunk to the desktop, then
// measures it and places it using its real borders. Placement and metrics depend on each other:
// the coordinate scale from one refresh sizes the window, and a second refresh records the
// outcome. This flag is shared by a failed open and by close, and decides whether they also shut
// SDL down.
bool s_quit_sdl = true;

// The usable bounds of the window's display (the primary one without a window).
bool display_bounds(SDL_Window* window, int* x, int* y, int* w, int* h)
{
    const int display = window ? plat_sdl_window_display(window) : 0;
    PlatRect r{};
    if (display < 0 || !plat_sdl_display_usable_bounds(display, &r))
        return false;
    *x = r.x;
    *y = r.y;
    *w = r.w;
    *h = r.h;
    return true;
}

void window_size(SDL_Window* window, int* w, int* h)
{
    PlatRect r{};
    plat_sdl_window_get_rect(window, &r);
    *w = r.w;
    *h = r.h;
}

// DUV_FORCE_USABLE_BOUNDS as "WxH" with both positive.
bool forced_bounds(int* w, int* h)
{
    const char* v = plat_env_get("DUV_FORCE_USABLE_BOUNDS");
    int a = 0, b = 0;
    if (!v || std::sscanf(v, "%dx%d", &a, &b) != 2 || a <= 0 || b <= 0)
        return false;
    *w = a;
    *h = b;
    return true;
}

} // namespace

// Leaves the size alone when it fits with 64 to spare, or when the bounds or size are too small to
// work with. Otherwise the tighter axis sets one factor for both. Wanting 2000 x 1000 on bounds of
// 1064 x 864 leaves 1000 x 800, so the factors are 0.5 and 0.8; 0.5 gives 1000 x 500, and the
// height is then raised to 600. The minimums can therefore change the aspect ratio.
void launcher_platform_fit_size(int bounds_w, int bounds_h, int* width, int* height)
{
    const int bw = bounds_w, bh = bounds_h;
    if (bw < 65 || bh < 65 || *width < 1 || *height < 1 || (*width <= bw - 64 && *height <= bh - 64))
        return;
    const double sx = double(bw - 64) / *width, sy = double(bh - 64) / *height;
    const double s = sx < sy ? sx : sy;
    if (!(s > 0 && s < 1))
        return;
    int w = int(*width * s), h = int(*height * s);
    // 884 is 820 plus the 64 margin, so the minimum applies only where it fits; 664 does the same
    // for the height below.
    if (w < 820 && bw >= 884)
        w = 820;
    if (w > bw - 64)
        w = bw - 64;
    if (h < 600 && bh >= 664)
        h = 600;
    if (h > bh - 64)
        h = bh - 64;
    if (w >= 1)
        *width = w;
    if (h >= 1)
        *height = h;
}

namespace {

// The creation size: the wanted one shrunk to the free area when it does not fit.
void first_size(int* width, int* height)
{
    int bw = 0, bh = 0, bx = 0, by = 0;
    if (forced_bounds(&bw, &bh) || display_bounds(nullptr, &bx, &by, &bw, &bh))
        launcher_platform_fit_size(bw, bh, width, height);
}

// Sizes and centres the window once its borders can be measured. It starts from the originally
// wanted size, not the shrunk creation size, so a window that fits after all gets its full size
// back. width and height are logical units, and coord_scale turns them into window coordinates.
void final_placement(LauncherPlatform* p, int width, int height)
{
    const float c = p->coord_scale > 0 ? p->coord_scale : 1.0f;
    const int W = int(width * c), H = int(height * c);
    int bx = 0, by = 0, bw = 0, bh = 0;
    const bool bounds = forced_bounds(&bw, &bh) || display_bounds(p->window, &bx, &by, &bw, &bh);
    // Without bounds there is nothing to fit against, so the window is touched only when the
    // coordinate scale makes the created size wrong.
    if (!bounds) {
        if (c != 1.0f) {
            plat_sdl_window_set_size(p->window, W, H);
            plat_sdl_window_centre(p->window);
            launcher_platform_refresh_metrics(p);
        }
        return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    plat_sdl_window_borders(p->window, &top, &left, &bottom, &right);
    // A margin of 16 logical units on each side. At scale 1, bounds of 1920 x 1080 with a 30 high
    // title bar leave 1888 x 1018, so a 1280 x 1100 window becomes 1280 x 1018 and is then
    // maximised.
    const int m = 2 * int(16 * c);
    const int free_w = bw - m - left - right, free_h = bh - m - top - bottom;
    bool maximise = false;
    if (free_w <= 0 || free_h <= 0 || (W <= free_w && H <= free_h)) {
        plat_sdl_window_set_size(p->window, W, H);
    } else {
        plat_sdl_window_set_size(p->window, W < free_w ? W : free_w, H < free_h ? H : free_h);
        maximise = true;
    }
    int ww = 0, wh = 0;
    // Reads the size back, since the window manager may not have granted the one requested;
    // centring uses the real one.
    window_size(p->window, &ww, &wh);
    const int dx = (bw - left - right - ww) / 2, dy = (bh - top - bottom - wh) / 2;
    // The position is that of the client area, so the left and top borders are added; a negative
    // offset becomes 0 to keep the title bar inside the bounds.
    plat_sdl_window_set_position(p->window, bx + left + (dx > 0 ? dx : 0), by + top + (dy > 0 ? dy : 0));
    if (maximise)
        plat_sdl_window_maximize(p->window);
    launcher_platform_refresh_metrics(p);
}

} // namespace

void launcher_platform_set_quit_sdl(int quit) { s_quit_sdl = quit != 0; }

bool launcher_platform_open(LauncherPlatform* p, const char* title, int width, int height)
{
    launcher_boot_timing_mark("skf:platform_open:begin");
    if (!plat_sdl_init_launcher()) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", plat_sdl_error());
        return false;
    }
    int major = 0, minor = 0, micro = 0;
    const char* revision = "";
    plat_sdl_linked_version(&major, &minor, &micro, &revision);
    std::fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", major, minor, micro, revision ? revision : "");

    // SDL applies these attributes when the window and context are created, so they must be set
    // before either.
    plat_sdl_gl_request_context(3, 3, PLAT_SDL_GL_CORE);
    plat_sdl_gl_request_framebuffer(1, 0);
    plat_sdl_gl_request_depth(0);

    uint32_t flags = PLAT_SDL_WINDOW_OPENGL | PLAT_SDL_WINDOW_RESIZABLE | PLAT_SDL_WINDOW_HIGH_DPI;
    const char* hidden = plat_env_get("DUV_TEST_HIDDEN");
    // Any non-null DUV_TCP_PORT hides the window, while DUV_TEST_HIDDEN must be exactly "1".
    if (plat_env_get("DUV_TCP_PORT") || (hidden && std::strcmp(hidden, "1") == 0))
        flags |= PLAT_SDL_WINDOW_HIDDEN;

    int w = width, h = height;
    if (width >= 1 && height >= 1)
        first_size(&w, &h);
    p->window = plat_sdl_window_create(title ? title : "Launcher", w, h, flags);
    if (!p->window) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", plat_sdl_error());
    } else {
        p->gl_context = plat_sdl_gl_create_context(p->window);
        if (!p->gl_context) {
            std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", plat_sdl_error());
            // Dropping the window too lets both failures share the exit below, with p->window
            // null.
            plat_sdl_window_destroy(p->window);
            p->window = nullptr;
        }
    }
    if (!p->window) {
        if (s_quit_sdl)
            plat_sdl_quit_all();
        return false;
    }
    plat_sdl_gl_make_current(p->window, p->gl_context);
    plat_sdl_gl_set_swap_interval(1);
    // Must come before final_placement, which reads coord_scale.
    launcher_platform_refresh_metrics(p);
    if (width > 0 && height > 0)
        final_placement(p, width, height);
    launcher_boot_timing_mark("skf:platform_open:window+gl_ready");
    return true;
}

void launcher_platform_refresh_metrics(LauncherPlatform* p)
{
    if (!p || !p->window)
        return;
    int w = 0, h = 0;
    window_size(p->window, &w, &h);
    plat_sdl_window_size_in_pixels(p->window, &p->pixel_width, &p->pixel_height);
    // SDL2 has no display scale: 1 unless forced.
    float scale = 1.0f;
    const char* forced = plat_env_get("DUV_FORCE_SCALE");
    if (forced && *forced) {
        const float f = std::strtof(forced, nullptr);
        // Values of 1 or less, above 4 or not numeric leave the scale at 1.
        if (f > 1.0f && f <= 4.0f)
            scale = f;
    }
    p->ui_scale = scale;
    p->coord_scale = 1.0f;
    p->logical_width = w;
    p->logical_height = h;
    // Applies a forced scale only when window units equal pixels. A 1280 wide window at scale 2
    // gets a logical width of 640 and a coord_scale of 2. If the drawable already differs from the
    // window, the logical size stays the window size.
    if (scale > 1.0f && w > 0 && w == p->pixel_width) {
        const int lw = int(p->pixel_width / scale), lh = int(p->pixel_height / scale);
        p->logical_width = lw;
        p->logical_height = lh;
        if (lw > 0)
            p->coord_scale = float(w) / float(lw);
    }
}

void launcher_platform_set_icon(LauncherPlatform* p, const char* image_path)
{
    if (!p || !p->window || !image_path || !*image_path)
        return;
    int w = 0, h = 0;
    uint8_t* rgba = launcher_image_load_rgba(image_path, &w, &h);
    if (!rgba)
        return;
    plat_sdl_window_set_icon_rgba(p->window, rgba, w, h);
    launcher_image_free(rgba);
}

void launcher_platform_present(LauncherPlatform* p)
{
    if (p && p->window)
        plat_sdl_gl_swap_window(p->window);
}

void launcher_platform_close(LauncherPlatform* p)
{
    if (!p)
        return;
    // The context goes before the window it was created for, and SDL itself last.
    plat_sdl_gl_destroy_context(p->gl_context);
    p->gl_context = nullptr;
    plat_sdl_window_destroy(p->window);
    p->window = nullptr;
    if (s_quit_sdl)
        plat_sdl_quit_all();
}
