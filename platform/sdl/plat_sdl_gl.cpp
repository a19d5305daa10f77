// OpenGL contexts on SDL2 (see plat_sdl_gl.h). Keeps no state: SDL owns the contexts.
#include "platform/sdl/plat_sdl_gl.h"

#include <SDL2/SDL.h>

// Stores attributes that SDL reads at a later creation, so it must run first. Because &= does not
// short-circuit, all four are attempted even after one fails, and a result of 0 can leave some of
// them changed.
int plat_sdl_gl_request_context(int major, int minor, int flags)
{
    int ok = SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major) == 0;
    ok &= SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor) == 0;
    ok &= SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                              (flags & PLAT_SDL_GL_CORE) ? SDL_GL_CONTEXT_PROFILE_CORE : 0)
          == 0;
    // Flags left out are written as 0, so a debug request does not linger into the next one: flags
    // 3 asks for core and debug, flags 0 clears both.
    ok &= SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, (flags & PLAT_SDL_GL_DEBUG) ? SDL_GL_CONTEXT_DEBUG_FLAG : 0)
          == 0;
    return ok;
}

int plat_sdl_gl_request_framebuffer(int double_buffer, int stencil_bits)
{
    // Unlike the context request, this stops at the first failure, leaving the stencil size as it
    // was.
    return SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, double_buffer ? 1 : 0) == 0
           && SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil_bits) == 0;
}

void* plat_sdl_gl_create_context(SDL_Window* window) { return SDL_GL_CreateContext(window); }

void* plat_sdl_gl_create_shared_context(SDL_Window* window)
{
    // The sharing request holds for the one creation only.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    // The context to share with must already be current on this thread.
    void* ctx = SDL_GL_CreateContext(window);
    // Runs after a failed creation too, so later plain contexts do not share by accident.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    return ctx;
}

int plat_sdl_gl_make_current(SDL_Window* window, void* context) { return SDL_GL_MakeCurrent(window, context) == 0; }

void plat_sdl_gl_destroy_context(void* context)
{
    if (context)
        SDL_GL_DeleteContext(context);
}

void* plat_sdl_gl_get_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

void plat_sdl_gl_swap_window(SDL_Window* window) { SDL_GL_SwapWindow(window); }

void plat_sdl_gl_drawable_size(SDL_Window* window, int* w, int* h)
{
    *w = *h = 0;
    // A null window keeps the zeros written above; w and h themselves must not be null.
    if (window)
        SDL_GL_GetDrawableSize(window, w, h);
}

int plat_sdl_gl_set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

int plat_sdl_gl_get_swap_interval(int* interval)
{
    // SDL2 answers 0 when it cannot tell and has no failure of its own; SDL3 reports one.
    *interval = SDL_GL_GetSwapInterval();
    // Since this is 1 in every case, an interval of 0 can mean either immediate swaps or unknown.
    return 1;
}

int plat_sdl_gl_request_depth(int depth_bits) { return SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits) == 0; }
