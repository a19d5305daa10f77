// OpenGL contexts through the SDL layer, in SDL3's shape (SDL_GL_DestroyContext, a swap
// interval read into an out value). Callers: start-up and tests request the context's
// version and framebuffer before they create a window with PLAT_SDL_WINDOW_OPENGL; the
// OpenGL renderer creates, binds and destroys the context and looks up its entry points.
// Contexts pass through as opaque pointers; functions that can fail return 1 on success and
// 0 on failure, with SDL's text in plat_sdl_error().
#pragma once

struct SDL_Window;

enum : int {
    PLAT_SDL_GL_CORE = 1 << 0,  // core profile (else whatever SDL picks)
    PLAT_SDL_GL_DEBUG = 1 << 1, // debug context (debug output delivered)
};
// The version and kind of the contexts created from now on.
int plat_sdl_gl_request_context(int major, int minor, int flags);
// Double buffering and stencil bits of the framebuffer of windows and contexts created from
// now on.
int plat_sdl_gl_request_framebuffer(int double_buffer, int stencil_bits);

// A context for the window (made current on this thread); null on failure.
void* plat_sdl_gl_create_context(SDL_Window* window);
// A context for the window sharing objects (textures, buffers, syncs) with the context
// current on this thread, which it replaces as current; null on failure.
void* plat_sdl_gl_create_shared_context(SDL_Window* window);
// Binds the context to the window on this thread; a null context releases the thread's.
int plat_sdl_gl_make_current(SDL_Window* window, void* context);
void plat_sdl_gl_destroy_context(void* context); // null is ignored
// The entry point of that name in the current driver, or null.
void* plat_sdl_gl_get_proc_address(const char* name);
// Swap interval of the current context: 0 immediate, 1 vsync, -1 adaptive.
int plat_sdl_gl_set_swap_interval(int interval);
int plat_sdl_gl_get_swap_interval(int* interval);
// Shows the back buffer of the window's current context.
void plat_sdl_gl_swap_window(SDL_Window* window);
// The window's drawable size in pixels (0 x 0 for none).
void plat_sdl_gl_drawable_size(SDL_Window* window, int* w, int* h);
// Depth bits of the framebuffer of windows created from now on.
int plat_sdl_gl_request_depth(int depth_bits);
