// What the netplay page files share for drawing: theme colours for Dear ImGui, and texts that
// are always drawn as text (peer names, room names and errors never reach a format).
#pragma once

#include <imgui.h>

#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_theme.h"

inline ImVec4 np_col(const LauncherThemeColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
inline ImU32 np_u32(const LauncherThemeColor& c) { return ImGui::GetColorU32(np_col(c)); }
inline const char* np_tr(const char* text) { return launcher_i18n_text(text); }

inline void np_text(const LauncherThemeColor& c, const char* text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, np_col(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// Wrapped at wrap pixels from the current position (or the available width when smaller).
inline void np_text_wrapped(const LauncherThemeColor& c, const char* text, float wrap)
{
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + (wrap < avail || avail <= 0 ? wrap : avail));
    np_text(c, text);
    ImGui::PopTextWrapPos();
}

// Begins the modal of the flag: opened on the first frame the flag is set, centred when it
// appears; false (and closed) while the flag is clear.
inline bool np_begin_modal(const char* name, bool open, float width = 0)
{
    if (open && !ImGui::IsPopupOpen(name))
        ImGui::OpenPopup(name);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (width > 0)
        ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return false;
    if (!open) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

// Begins a modal whose close box clears *open; closed (and false) once *open is clear. The
// caller opens it.
inline bool np_begin_flag_modal(const char* name, bool* open)
{
    if (!ImGui::BeginPopupModal(name, open, ImGuiWindowFlags_AlwaysAutoResize))
        return false;
    if (!*open) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}
