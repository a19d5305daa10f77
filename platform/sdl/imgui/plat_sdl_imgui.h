// Dear ImGui on the SDL layer: the SDL2 platform back end and the OpenGL 3 renderer back end
// for one window with its GL context. SDL's events pass through as this layer's opaque copies
// (plat_sdl_wait_event). Callers: the launcher's front end.
#pragma once

struct SDL_Window;
union SDL_Event;
struct ImDrawData;

// Both back ends for the current Dear ImGui context, the renderer with shaders of
// "#version 330"; false when either refuses (the other is shut down again).
bool plat_sdl_imgui_init(SDL_Window* window, void* gl_context);
void plat_sdl_imgui_shutdown(void);
// Hands an event to the platform back end; true when Dear ImGui used it.
bool plat_sdl_imgui_process_event(const union SDL_Event* event);
// The renderer's and the platform's part of a new frame, in that order.
void plat_sdl_imgui_new_frame_renderer(void);
void plat_sdl_imgui_new_frame_platform(void);
void plat_sdl_imgui_render(ImDrawData* data);
// Drops and uploads the renderer's font texture again (after the atlas was rebuilt).
void plat_sdl_imgui_recreate_font_texture(void);
