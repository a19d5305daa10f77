// Dear ImGui's back ends behind the SDL layer (see plat_sdl_imgui.h).
#include "platform/sdl/imgui/plat_sdl_imgui.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <SDL.h>

namespace {

// Null lets typed text through unchanged. Neither init nor shutdown touches this pointer, so a
// filter set before init is already in force for the first event.
PlatSdlImguiTextFilter s_text_filter = nullptr;
SDL_Window* s_window = nullptr;

} // namespace

bool plat_sdl_imgui_init(SDL_Window* window, void* gl_context)
{
    s_window = window;
    if (!ImGui_ImplSDL2_InitForOpenGL(window, gl_context))
        return false;
    // The platform back end is already up here, so a renderer failure has to undo it; after false
    // the caller has nothing to shut down.
    if (!ImGui_ImplOpenGL3_Init("#version 330")) {
        ImGui_ImplSDL2_Shutdown();
        return false;
    }
    return true;
}

void plat_sdl_imgui_shutdown(void)
{
    // Reverse order of init.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
}

bool plat_sdl_imgui_process_event(const SDL_Event* event)
{
    if (!event)
        return false;
    if (event->type == SDL_TEXTINPUT && s_text_filter) {
        // The event belongs to the caller and is const, so the filter reads the original and
        // writes into a copy, bounded by SDL's fixed text array.
        SDL_Event copy = *event;
        s_text_filter(event->text.text, copy.text.text, sizeof copy.text.text);
        // Returning true counts the event as used, although Dear ImGui never saw it.
        if (!copy.text.text[0])
            return true; // all of it held back by the filter
        return ImGui_ImplSDL2_ProcessEvent(&copy);
    }
    return ImGui_ImplSDL2_ProcessEvent(event);
}

void plat_sdl_imgui_set_text_filter(PlatSdlImguiTextFilter filter) { s_text_filter = filter; }

void plat_sdl_imgui_new_frame_renderer(void) { ImGui_ImplOpenGL3_NewFrame(); }

void plat_sdl_imgui_new_frame_platform(void) { ImGui_ImplSDL2_NewFrame(); }

void plat_sdl_imgui_render(ImDrawData* data) { ImGui_ImplOpenGL3_RenderDrawData(data); }

void plat_sdl_imgui_recreate_font_texture(void)
{
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

void plat_sdl_imgui_mouse_from_window(void)
{
    if (!s_window || SDL_GetMouseFocus() != s_window)
        return;
    // SDL gives these coordinates relative to the focused window, hence the focus test above.
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    ImGui::GetIO().MousePos = ImVec2(float(x), float(y));
}
