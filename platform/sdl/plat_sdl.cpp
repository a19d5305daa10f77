// SDL3's calls on SDL2 (see plat_sdl.h). Keeps no state of its own: SDL owns the windows,
// renderers and textures it hands out.
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_display_loss.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstring>

const char* plat_sdl_error(void) { return SDL_GetError(); }

int plat_sdl_video_init(void)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return 0;
    plat_sdl_display_loss_arm();
    return 1;
}

bool plat_sdl_video_unseen(void)
{
    // With no display answering, SDL2 falls back on its offscreen driver, whose windows nobody
    // sees; SDL_VIDEODRIVER naming it (or the dummy driver) is a choice, not a fallback.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool unseen = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    return unseen && !(chosen && *chosen);
}

void plat_sdl_video_quit(void) { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
void plat_sdl_quit_all(void) { SDL_Quit(); }

uint64_t plat_sdl_ticks_ms(void) { return SDL_GetTicks64(); }

uint64_t plat_sdl_perf_counter(void) { return SDL_GetPerformanceCounter(); }

uint64_t plat_sdl_perf_frequency(void) { return SDL_GetPerformanceFrequency(); }

std::string plat_sdl_base_path(void)
{
    char* p = SDL_GetBasePath();
    if (!p)
        return std::string();
    std::string s(p);
    SDL_free(p);
    return s;
}

int plat_sdl_show_message(PlatSdlMessageKind kind, const char* title, const char* text)
{
    const Uint32 flags = kind == PLAT_SDL_MESSAGE_INFO      ? SDL_MESSAGEBOX_INFORMATION
                         : kind == PLAT_SDL_MESSAGE_WARNING ? SDL_MESSAGEBOX_WARNING
                                                            : SDL_MESSAGEBOX_ERROR;
    // Without the video subsystem SDL2 only tries zenity; with it, the X11 box is drawn.
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    const int shown = SDL_ShowSimpleMessageBox(flags, title, text, nullptr) == 0;
    if (started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shown;
}

int plat_sdl_gamepad_button_from_string(const char* name)
{
    return name ? int(SDL_GameControllerGetButtonFromString(name)) : -1;
}

SDL_Window* plat_sdl_window_create(const char* title, int w, int h, uint32_t flags)
{
    Uint32 sdl_flags = 0;
    if (flags & PLAT_SDL_WINDOW_HIDDEN)
        sdl_flags |= SDL_WINDOW_HIDDEN;
    if (flags & PLAT_SDL_WINDOW_RESIZABLE)
        sdl_flags |= SDL_WINDOW_RESIZABLE;
    if (flags & PLAT_SDL_WINDOW_OPENGL)
        sdl_flags |= SDL_WINDOW_OPENGL;
    if (flags & PLAT_SDL_WINDOW_HIGH_DPI)
        sdl_flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (flags & PLAT_SDL_WINDOW_VULKAN)
        sdl_flags |= SDL_WINDOW_VULKAN;
    return SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, sdl_flags);
}

void plat_sdl_window_destroy(SDL_Window* window)
{
    if (window)
        SDL_DestroyWindow(window);
}

std::string plat_sdl_window_title(SDL_Window* window)
{
    const char* t = window ? SDL_GetWindowTitle(window) : nullptr;
    return t ? t : "";
}

void plat_sdl_window_set_title(SDL_Window* window, const char* title)
{
    if (window)
        SDL_SetWindowTitle(window, title ? title : "");
}



unsigned long plat_sdl_window_x11_id(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info))
        return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11)
        return (unsigned long)info.info.x11.window;
#endif
    return 0;
}

int plat_sdl_window_set_icon_rgba(SDL_Window* window, const void* rgba, int w, int h)
{
    if (!window || !rgba || w < 1 || h < 1) {
        SDL_SetError("no window or no icon pixels");
        return 0;
    }
    // SDL copies the icon, so the surface may wrap the caller's pixels.
    SDL_Surface* s
        = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(rgba), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s)
        return 0;
    SDL_SetWindowIcon(window, s);
    SDL_FreeSurface(s);
    return 1;
}

SDL_Renderer* plat_sdl_renderer_create(SDL_Window* window, int software)
{
    if (!software)
        return SDL_CreateRenderer(window, -1, 0);
    // SDL2 may back a window's surface with an OpenGL texture even for the software renderer;
    // the driver's own framebuffer keeps the picture in plain memory and loads no GL.
    const char* was = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    const std::string saved = was ? was : "";
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (was)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, saved.c_str());
    else
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    return r;
}

void plat_sdl_renderer_destroy(SDL_Renderer* renderer)
{
    if (renderer)
        SDL_DestroyRenderer(renderer);
}

int plat_sdl_render_logical_presentation(SDL_Renderer* renderer, int* w, int* h)
{
    int lw = 0, lh = 0;
    if (!renderer) {
        SDL_SetError("no renderer");
        return 0;
    }
    SDL_RenderGetLogicalSize(renderer, &lw, &lh);
    if (w)
        *w = lw;
    if (h)
        *h = lh;
    return 1;
}

int plat_sdl_render_set_logical_presentation(SDL_Renderer* renderer, int w, int h)
{
    return SDL_RenderSetLogicalSize(renderer, w, h) == 0;
}

int plat_sdl_render_output_size(SDL_Renderer* renderer, int* w, int* h)
{
    return SDL_GetRendererOutputSize(renderer, w, h) == 0;
}

int plat_sdl_render_clear(SDL_Renderer* renderer, uint32_t argb)
{
    if (SDL_SetRenderDrawColor(renderer, Uint8(argb >> 16), Uint8(argb >> 8), Uint8(argb), Uint8(argb >> 24)) != 0)
        return 0;
    return SDL_RenderClear(renderer) == 0;
}

int plat_sdl_render_texture(SDL_Renderer* renderer, SDL_Texture* texture, float x, float y, float w, float h)
{
    const SDL_FRect dst = { x, y, w, h };
    return SDL_RenderCopyF(renderer, texture, nullptr, &dst) == 0;
}

int plat_sdl_render_read_argb(SDL_Renderer* renderer, uint32_t* pixels, int w, int h)
{
    const SDL_Rect r = { 0, 0, w, h };
    return SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, pixels, w * 4) == 0;
}

void plat_sdl_render_present(SDL_Renderer* renderer) { SDL_RenderPresent(renderer); }

SDL_Texture* plat_sdl_texture_create_argb(SDL_Renderer* renderer, int w, int h)
{
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!t)
        return nullptr;
    // SDL3 makes textures with linear scaling; the overlays are pixel art, scaled by whole
    // steps, so they ask for nearest explicitly on either version.
    if (SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND) != 0 || SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest) != 0) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    SDL_SetTextureUserData(t, renderer); // SDL2 cannot tell a texture's renderer; SDL3 can
    return t;
}

SDL_Renderer* plat_sdl_texture_renderer(SDL_Texture* texture)
{
    return texture ? static_cast<SDL_Renderer*>(SDL_GetTextureUserData(texture)) : nullptr;
}

void plat_sdl_texture_destroy(SDL_Texture* texture)
{
    if (texture)
        SDL_DestroyTexture(texture);
}

int plat_sdl_texture_lock(SDL_Texture* texture, void** pixels, int* pitch)
{
    return SDL_LockTexture(texture, nullptr, pixels, pitch) == 0;
}

void plat_sdl_texture_unlock(SDL_Texture* texture) { SDL_UnlockTexture(texture); }
