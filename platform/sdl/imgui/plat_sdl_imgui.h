// Dear ImGui on the SDL layer: the SDL2 platform back end and the OpenGL 3 renderer back end
// for one window with its GL context. SDL's events pass through as this layer's opaque copies
// (plat_sdl_wait_event). Callers: the launcher's front end.
#pragma once

#include <cstddef>

struct SDL_Window;
union SDL_Event;
struct ImDrawData;

// Both back ends for the current Dear ImGui context, the renderer with shaders of
// "#version 330"; false when either refuses (the other is shut down again).
bool plat_sdl_imgui_init(SDL_Window* window, void* gl_context);
void plat_sdl_imgui_shutdown(void);
// Hands an event to the platform back end; true when Dear ImGui used it.
bool plat_sdl_imgui_process_event(const union SDL_Event* event);
// Typed text passes through filter (UTF-8 in, at most out_size bytes with the terminator out)
// before Dear ImGui sees it; an empty result drops the event. Null removes the filter.
typedef void (*PlatSdlImguiTextFilter)(const char* text, char* out, size_t out_size);
void plat_sdl_imgui_set_text_filter(PlatSdlImguiTextFilter filter);
// The renderer's and the platform's part of a new frame, in that order.
void plat_sdl_imgui_new_frame_renderer(void);
void plat_sdl_imgui_new_frame_platform(void);
void plat_sdl_imgui_render(ImDrawData* data);
// Takes Dear ImGui's mouse position from the window's own pointer state (SDL's motion events)
// while the pointer is over the window; for a host under a server whose global pointer state
// SDL does not refresh on synthetic motion (Xvfb driven by xdotool). Call after the
// platform's new frame.
void plat_sdl_imgui_mouse_from_window(void);
// Drops and uploads the renderer's font texture again (after the atlas was rebuilt).
void plat_sdl_imgui_recreate_font_texture(void);
