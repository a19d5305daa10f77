// Fuzz helper for targets that call the launcher's drawing code: one Dear ImGui context with
// the default font built, made on first use and kept for the process's life.
#pragma once
#include <imgui.h>

inline void fuzz_imgui_context()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.Fonts->AddFontDefault();
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
}
