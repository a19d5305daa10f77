// SDL3's present-path calls on SDL2 (see plat_sdl_present.h). Keeps no state of its own.
#include "platform/sdl/plat_sdl_present.h"

#include <SDL2/SDL.h>

namespace {

// Wraps SDL2's display, window, cursor, hint, renderer and texture calls, turning its 0 for
// success into 1 and copying between its structs and this layer's. Display calls take the index
// that plat_sdl_window_display returns, and the mode queries fill their result through to_mode.
// Window changes are requests that may take effect later, so call plat_sdl_window_sync between
// changing a window and reading it back. The letterbox is renderer state that scales later
// drawing, which is why reading the output has to lift it for a moment.
void to_mode(const SDL_DisplayMode& m, PlatDisplayMode* out)
{
    out->w = m.w;
    out->h = m.h;
    out->refresh_hz = m.refresh_rate > 0 ? float(m.refresh_rate) : 0.0f;
}

} // namespace

int plat_sdl_window_display(SDL_Window* window) { return window ? SDL_GetWindowDisplayIndex(window) : -1; }

int plat_sdl_display_current_mode(int display, PlatDisplayMode* mode)
{
    SDL_DisplayMode m;
    // On failure the caller's mode is left as it was.
    if (SDL_GetCurrentDisplayMode(display, &m) != 0)
        return 0;
    to_mode(m, mode);
    return 1;
}

// The desktop's own mode, which can differ from the current one while a fullscreen window has
// switched the display.
int plat_sdl_display_desktop_mode(int display, PlatDisplayMode* mode)
{
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(display, &m) != 0)
        return 0;
    to_mode(m, mode);
    return 1;
}

// With 1920x1080 at 60 and 144 and 2560x1440 at 165, asking for 1920x1080 gives 144. The result is
// 0 when no mode has exactly that size, when the rates are unknown or when SDL reports an error as
// a negative count.
float plat_sdl_display_max_refresh(int display, int w, int h)
{
    float best = 0.0f;
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; i++) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) == 0 && m.w == w && m.h == h && float(m.refresh_rate) > best)
            best = float(m.refresh_rate);
    }
    return best;
}

int plat_sdl_display_closest_mode(int display, const PlatDisplayMode* want, PlatDisplayMode* out)
{
    SDL_DisplayMode w {}, got {};
    w.w = want->w;
    w.h = want->h;
    // SDL2 keeps whole hertz, so the rate is rounded: 59.94 becomes 60 where a plain cast would
    // give 59. A rate of 0 stays 0, which states no preference.
    w.refresh_rate = int(want->refresh_hz + 0.5f);
    // SDL returns null when no mode is large enough; out is then left untouched.
    if (!SDL_GetClosestDisplayMode(display, &w, &got))
        return 0;
    to_mode(got, out);
    return 1;
}

int plat_sdl_window_shown(SDL_Window* window)
{
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) && !(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
}

namespace {

// Shared by the full and the usable bounds, which differ only in the SDL getter passed in. The -1
// of plat_sdl_window_display is refused here, so its result can be passed straight on.
int display_rect(int (*get)(int, SDL_Rect*), int display, PlatRect* bounds)
{
    SDL_Rect r;
    if (display < 0 || get(display, &r) != 0)
        return 0;
    *bounds = { r.x, r.y, r.w, r.h };
    return 1;
}

} // namespace

int plat_sdl_display_bounds(int display, PlatRect* bounds) { return display_rect(SDL_GetDisplayBounds, display, bounds); }

// Usable bounds leave out what the desktop reserves, such as taskbars and docks.
int plat_sdl_display_usable_bounds(int display, PlatRect* bounds)
{
    return display_rect(SDL_GetDisplayUsableBounds, display, bounds);
}

uint32_t plat_sdl_window_state(SDL_Window* window)
{
    const Uint32 f = SDL_GetWindowFlags(window);
    uint32_t s = 0;
    if (f & SDL_WINDOW_BORDERLESS)
        s |= PLAT_SDL_WSTATE_BORDERLESS;
    if (f & SDL_WINDOW_MAXIMIZED)
        s |= PLAT_SDL_WSTATE_MAXIMIZED;
    if (f & SDL_WINDOW_RESIZABLE)
        s |= PLAT_SDL_WSTATE_RESIZABLE;
    // SDL's desktop-fullscreen flag contains this bit too, so both kinds of fullscreen set the
    // state.
    if (f & SDL_WINDOW_FULLSCREEN)
        s |= PLAT_SDL_WSTATE_FULLSCREEN;
    return s;
}

void plat_sdl_window_get_rect(SDL_Window* window, PlatRect* r)
{
    SDL_GetWindowPosition(window, &r->x, &r->y);
    SDL_GetWindowSize(window, &r->w, &r->h);
}

void plat_sdl_window_set_rect(SDL_Window* window, const PlatRect* r)
{
    // Size and position go out as separate requests, and the window manager may adjust either, so
    // the rectangle read back can differ from r.
    SDL_SetWindowSize(window, r->w, r->h);
    SDL_SetWindowPosition(window, r->x, r->y);
}

void plat_sdl_window_set_bordered(SDL_Window* window, int bordered)
{
    SDL_SetWindowBordered(window, bordered ? SDL_TRUE : SDL_FALSE);
}

void plat_sdl_window_set_resizable(SDL_Window* window, int resizable)
{
    SDL_SetWindowResizable(window, resizable ? SDL_TRUE : SDL_FALSE);
}

void plat_sdl_window_restore(SDL_Window* window) { SDL_RestoreWindow(window); }
void plat_sdl_window_maximize(SDL_Window* window) { SDL_MaximizeWindow(window); }

void plat_sdl_window_sync(SDL_Window* window)
{
    // SDL2 sends X requests asynchronously; a short round of event pumping lets the window
    // manager's answers arrive before the caller reads the window back.
    for (int i = 0; i < 10; i++) {
        // Ten rounds of 5 ms block the caller for at least 50 ms. Pumping only gathers events;
        // they stay queued for the next poll.
        SDL_PumpEvents();
        SDL_Delay(5);
    }
}

int plat_sdl_window_set_fullscreen_mode(SDL_Window* window, const PlatDisplayMode* mode)
{
    // Null drops the chosen mode: fullscreen then uses the window's size with the desktop's format
    // and refresh rate.
    if (!mode)
        return SDL_SetWindowDisplayMode(window, nullptr) == 0;
    SDL_DisplayMode m {};
    m.w = mode->w;
    m.h = mode->h;
    m.refresh_rate = int(mode->refresh_hz + 0.5f);
    // The mode counts only while the window is fullscreen, so set it before
    // plat_sdl_window_set_fullscreen.
    return SDL_SetWindowDisplayMode(window, &m) == 0;
}

int plat_sdl_window_set_fullscreen(SDL_Window* window, int on)
{
    // Uses real fullscreen and not the desktop-sized kind, which would ignore the mode chosen
    // above.
    return SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN : 0) == 0;
}

void plat_sdl_window_pixel_size(SDL_Window* window, int* w, int* h)
{
    int pw = 0, ph = 0;
    if (window) {
        SDL_Renderer* r = SDL_GetRenderer(window);
        // On high-density displays the renderer's output has more pixels than the window has
        // units. The window size stands in when there is no renderer or its query fails; a null
        // window gives 0 by 0.
        if (!r || SDL_GetRendererOutputSize(r, &pw, &ph) != 0)
            SDL_GetWindowSize(window, &pw, &ph);
    }
    *w = pw;
    *h = ph;
}

void plat_sdl_window_set_size(SDL_Window* window, int w, int h) { SDL_SetWindowSize(window, w, h); }

// SDL_QUERY reports the cursor's state without changing it.
int plat_sdl_cursor_visible(void) { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }
void plat_sdl_cursor_show(int on) { SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE); }

void plat_sdl_set_hint(const char* name, const char* value) { SDL_SetHint(name, value); }
void plat_sdl_reset_hint(const char* name) { SDL_ResetHint(name); }

// -1 lets SDL pick the driver. No flags are asked for, so vsync is left to
// plat_sdl_render_set_vsync.
SDL_Renderer* plat_sdl_renderer_create_default(SDL_Window* window) { return SDL_CreateRenderer(window, -1, 0); }

int plat_sdl_render_set_vsync(SDL_Renderer* renderer, int on) { return SDL_RenderSetVSync(renderer, on ? 1 : 0) == 0; }

int plat_sdl_render_set_letterbox(SDL_Renderer* renderer, int w, int h)
{
    // SDL2's logical size is always letterboxed.
    return SDL_RenderSetLogicalSize(renderer, w, h) == 0;
}

int plat_sdl_render_texture_rect(SDL_Renderer* renderer, SDL_Texture* texture, const PlatFRect* src,
    const PlatFRect* dst)
{
    // SDL2 takes an integer source rectangle; the present path's are whole pixels.
    SDL_Rect s;
    if (src)
        s = { int(src->x), int(src->y), int(src->w), int(src->h) };
    SDL_FRect d;
    if (dst)
        d = { dst->x, dst->y, dst->w, dst->h };
    // A null src means the whole texture and a null dst the whole target; s and d are then unset
    // and not read.
    return SDL_RenderCopyF(renderer, texture, src ? &s : nullptr, dst ? &d : nullptr) == 0;
}

int plat_sdl_render_read_output_rgb(SDL_Renderer* renderer, uint8_t* rgb, int w, int h)
{
    // SDL2 reads inside the logical viewport; the bands belong to the frame too, so the
    // logical size is lifted around the read.
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer, &lw, &lh);
    // A logical size of 0 by 0 means none is set, so there is nothing to lift or restore.
    if (lw > 0 && lh > 0)
        SDL_RenderSetLogicalSize(renderer, 0, 0);
    const SDL_Rect r = { 0, 0, w, h };
    // Rows are packed without padding, 5760 bytes for a width of 1920, so rgb must hold w * h * 3
    // bytes.
    const int ok = SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGB24, rgb, w * 3) == 0;
    // Restored whether or not the read worked, or later drawing would lose its letterbox.
    if (lw > 0 && lh > 0)
        SDL_RenderSetLogicalSize(renderer, lw, lh);
    return ok;
}

SDL_Texture* plat_sdl_texture_create_stream(SDL_Renderer* renderer, int w, int h)
{
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    // Blending is off so that a copy replaces what lies below whatever the alpha bytes hold. If
    // that fails the texture is destroyed, leaving the caller nothing to free.
    if (t && SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE) != 0) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    return t;
}

int plat_sdl_texture_update(SDL_Texture* texture, const PlatRect* rect, const void* pixels, int pitch)
{
    SDL_Rect r;
    if (rect)
        r = { rect->x, rect->y, rect->w, rect->h };
    // pixels points at the first pixel of the updated area, not of the whole texture, and pitch is
    // the bytes from one source row to the next.
    return SDL_UpdateTexture(texture, rect ? &r : nullptr, pixels, pitch) == 0;
}

int plat_sdl_texture_set_linear(SDL_Texture* texture, int linear)
{
    // The filter belongs to the texture, so other textures on the renderer keep theirs.
    return SDL_SetTextureScaleMode(texture, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest) == 0;
}
