// Fuzz helper for targets that call the launcher's drawing code: one Dear ImGui context with
// the default font built, made on first use and kept for the process's life. Benchmarks of the
// drawing code use it too, with the display size they measure at.
#pragma once
#include <imgui.h>

inline void fuzz_imgui_context(ImVec2 display = ImVec2(800, 600))
{
    static bool made = false;
    if (made) {
        ImGui::GetIO().DisplaySize = display;
        return;
    }
    made = true;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = display;
    io.Fonts->AddFontDefault();
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
}
