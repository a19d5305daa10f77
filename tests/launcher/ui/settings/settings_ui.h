// What the Settings page tests share: the card harness over the fake host's model, a model
// whose host offers none of the display rows (each test turns on what it needs), whether a
// checkbox was drawn ticked (its check mark's colour inside its rectangle), how a drawn text
// looks (its run, drawn disabled) and the open combo's list.
#pragma once

#include <string>

#include "launcher/core/launcher_model_settings.h"
#include "launcher/ui/launcher_settings.h"
#include "launcher/ui/launcher_cards.h"
#include "tests/launcher/ui/cards/card_ui.h"
#include "tests/launcher/ui/controls/controls_support.h"

class SettingsUi : public CardUi {
protected:
    // The fake host's model with every display capability off.
    LauncherModel& bare()
    {
        LauncherModel& m = init();
        m.offers_window_scale = m.offers_internal_resolution = m.offers_antialiasing = m.offers_texture_filter = false;
        m.offers_screen_model = m.offers_scanlines = m.offers_fmv_filter = m.offers_frame_interpolation = false;
        m.offers_skip_fmv = m.offers_perspective_textures = m.offers_rewind = m.offers_vsync = false;
        m.offers_integer_scaling = m.has_hd_pack = m.offers_dynamic_resolution = m.offers_scaling_filter = false;
        m.offers_affine_smoothing = m.offers_frame_blend = m.offers_run_ahead = m.offers_shader = false;
        m.offers_render_pipeline = m.offers_renderer = false;
        m.renderer_count = 0;
        m.renderer_labels = m.renderer_ids = nullptr;
        m.aspect_labels = nullptr;
        m.aspect_label_count = 0;
        m.aspect_flags = 0;
        m.display_layout_count = 0;
        return m;
    }
    void display(LauncherModel& m)
    {
        body = [&m, this] { draw_display_controls(&m, theme); };
        frame(2);
    }
    // Drawn with Dear ImGui's disabled alpha, the last run of that text (an open list's item
    // after its combo's preview).
    bool disabled(const std::string& s)
    {
        const Run* r = nullptr;
        for (const Run& x : runs)
            if (x.text == s)
                r = &x;
        EXPECT_NE(r, nullptr) << s << "\n" << text;
        return r && ((r->col >> IM_COL32_A_SHIFT) & 0xFF) < 0xC0;
    }
    // Whether the last frame drew a check mark inside the item's rectangle.
    bool ticked(const std::string& win, ImGuiID box)
    {
        const ImRect r = rect(win, box);
        EXPECT_GT(r.GetWidth(), 0) << "no such checkbox";
        frame();
        const ImU32 mark = ImGui::GetColorU32(ImGuiCol_CheckMark);
        const ImDrawData* dd = ImGui::GetDrawData();
        for (int l = 0; dd && l < dd->CmdListsCount; l++)
            for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer)
                if (v.col == mark && r.Contains(v.pos))
                    return true;
        return false;
    }
    // An item of the open combo's list under the pushed integer (or none).
    ImGuiID combo_item(const std::string& list, const char* label, int pushed = -1)
    {
        ImGuiWindow* w = window(list);
        if (!w)
            return 0;
        const ImGuiID seed = pushed < 0 ? w->ID : ImHashData(&pushed, sizeof pushed, w->ID);
        return ImHashStr(label, 0, seed);
    }
};
