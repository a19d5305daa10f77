// The in-game menu drawn into a host's Dear ImGui frame: one centred window with the
// sections and the items (two panes when it is wide enough, else one with "< Back"), mouse and
// touch clicks turned into the menu's own operations, the inline text editor and the toast.
// Keyboard and pad navigation stay with the menu's input handling, so ImGui's navigation
// inputs are off unless text is being typed. Keeps no state of its own: hover and clicks
// write the menu's cursor. Bit 0 of the menu's flags picks the touch layout (sizes from the
// display, rows 92 to 124 pixels high).
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/ui/ingame/runtime_ui.h"
#include "launcher/ui/ingame/runtime_ui_values.h"
#include "launcher/ui/launcher_theme.h"

namespace {

// Turns the menu's state into ImGui widgets afresh each frame and feeds clicks back into it.
// skiff_runtime_ui_render_imgui needs a current context with a frame under way; it dims the
// background, opens the main window, fills it through draw_sections and draw_items, and finishes
// with the toast. Those two write section, item and in_section directly, then call the menu's
// operations, which work from that cursor, so the cursor must be set first. A change made by a
// click may show only in the next frame. ImGui's push and pop calls must balance on each path.
ImVec4 rgba(const LauncherThemeColor& c, float alpha_scale = 1.0f)
{
    return ImVec4(c.r, c.g, c.b, c.a * alpha_scale);
}

// Packed form for the draw list. GetColorU32 also applies the style's alpha, so text drawn this
// way fades inside BeginDisabled like ordinary widgets.
ImU32 u32(const LauncherThemeColor& c, float alpha_scale = 1.0f)
{
    return ImGui::GetColorU32(rgba(c, alpha_scale));
}

bool touch_layout(const SkiffRuntimeUi* ui)
{
    return (ui->flags & SKIFF_RUNTIME_UI_FLAG_TOUCH) != 0;
}

// Draws the toast in a window of its own, sized to its text, so it works with the menu open or
// closed.
void draw_toast(const SkiffRuntimeUi* ui, const LauncherTheme& th)
{
    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    if (ds.x <= 0 || ds.y <= 0)
        return;
    // The pivot of 0.5, 0 centres the window whatever width its text gives it.
    ImGui::SetNextWindowPos(ImVec2(ds.x * 0.5f, th.space_l), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.92f * ui->panel_opacity);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, th.radius_l);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(th.space_l, th.space_m));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, rgba(th.panel));
    ImGui::PushStyleColor(ImGuiCol_Border, rgba(th.link, 0.85f));
    ImGui::PushStyleColor(ImGuiCol_Text, rgba(th.text));
    // NoInputs lets clicks through to what lies beneath, and NoFocusOnAppearing keeps a new toast
    // from taking the keyboard from the text editor.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin("##skiff-runtime-ui-toast", nullptr, flags)) {
        if (ui->toast_title[0])
            ImGui::TextColored(rgba(th.link), "%s", ui->toast_title);
        if (ui->toast_title[0] && ui->toast_text[0])
            ImGui::Separator();
        if (ui->toast_text[0])
            ImGui::TextUnformatted(ui->toast_text);
    }
    // ImGui wants End after Begin even when Begin returned false.
    ImGui::End();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
}

// Hovering a row is enough to choose its section, so with two panes the item list follows the
// pointer. enter_on_click is for the single pane, where a click has to swap the section list for
// the items.
void draw_sections(SkiffRuntimeUi* ui, const LauncherTheme& th, bool enter_on_click)
{
    for (uint32_t i = 0; i < ui->section_count; ++i) {
        // The index serves as ID so that sections with equal names do not clash.
        ImGui::PushID(int(i));
        if (ImGui::Selectable(ui->section_names[i], i == ui->section, 0, ImVec2(0, th.row_height))) {
            ui->section = i;
            if (enter_on_click)
                skiff_runtime_ui_enter_section(ui, i);
        }
        if (ImGui::IsItemHovered())
            ui->section = i;
        ImGui::PopID();
    }
}

// Order matters here: text and action items return before the numeric cases, and what remains goes
// to rui_value_text.
void value_text(const SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* it, char* out, size_t cap)
{
    if (it->kind == SKIFF_RUNTIME_UI_TEXT) {
        skiff_runtime_ui_current_text(ui, it, out, cap);
        // An empty text would leave the row looking as if it had no value.
        if (!out[0])
            std::snprintf(out, cap, "(not set)");
        return;
    }
    if (it->kind == SKIFF_RUNTIME_UI_ACTION) {
        std::snprintf(out, cap, "OPEN");
        return;
    }
    // One host setting reads as a factor: hundredths shown as "1.25x".
    int32_t v = 0;
    // Toggles and choices with labels read as words, so they never take the factor form, whatever
    // their id.
    const bool plain_number =
        it->kind != SKIFF_RUNTIME_UI_TOGGLE && !(it->kind == SKIFF_RUNTIME_UI_CHOICE && it->choice_labels);
    // When the current value cannot be read, this falls through to the general formatting below.
    if (plain_number && it->id && std::strcmp(it->id, "input.gyro_sensitivity") == 0 &&
        skiff_runtime_ui_current_value(ui, it, &v)) {
        std::snprintf(out, cap, "%.2fx", double(v) / 100.0);
        return;
    }
    rui_value_text(ui, it, "Unavailable", out, cap);
}

// Each row is one unlabelled Selectable that catches hover and clicks, with label, value and help
// painted over it by the draw list. The edit field or the range buttons are then placed on top,
// and the layout cursor is finally moved to the row's end.
void draw_items(SkiffRuntimeUi* ui, const LauncherTheme& th, bool touch)
{
    const uint32_t n = skiff_runtime_ui_section_item_count(ui, ui->section);
    for (uint32_t j = 0; j < n; ++j) {
        const SkiffRuntimeUiItem* it = skiff_runtime_ui_section_item(ui, ui->section, j);
        // Skipped before PushID, so the ID stack stays balanced.
        if (!it)
            continue;
        ImGui::PushID(int(j));
        // Read once per row: a click below may change the answer, yet BeginDisabled and
        // EndDisabled must still pair up.
        const bool enabled = skiff_runtime_ui_item_enabled(ui, it);
        // Taken before this frame's hover is handled, so the highlight follows the pointer one
        // frame later.
        const bool current = ui->in_section && j == ui->item;
        const bool range = it->kind == SKIFF_RUNTIME_UI_RANGE;
        const bool has_help = it->help && it->help[0];
        char value[128];
        value_text(ui, it, value, sizeof value);
        if (!enabled)
            ImGui::BeginDisabled();

        // Rows with help are taller by one small space for the second line of text.
        const float R = th.row_height + (has_help ? th.space_s : 0.0f);
        const float button_w = touch ? std::max(0.9f * R, 76.0f) : 38.0f;
        const float gap = touch ? 12.0f : 6.0f;
        // Keeps the value clear of the two buttons: 2 x 38 + 6 = 82 pixels plus a small space on
        // the desktop. Disabled ranges reserve it too, although their buttons are not drawn, so
        // values stay in line.
        const float reserved = range ? 2 * button_w + gap + th.space_s : 0.0f;
        // The row's origin. The widgets below move ImGui's cursor, so everything in the row is
        // placed from this saved point.
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const float row_w = ImGui::GetContentRegionAvail().x;
        // Without overlap the Selectable would keep the mouse from the buttons and the edit field
        // lying on it.
        const ImGuiSelectableFlags flags =
            range || it->kind == SKIFF_RUNTIME_UI_TEXT ? ImGuiSelectableFlags_AllowItemOverlap : 0;
        const bool clicked = ImGui::Selectable("##setting", current, flags, ImVec2(0, R));
        // Must come before the adjust call, which is given no item and relies on the cursor. ImGui
        // reports no hover for disabled items, so the pointer does not pull the cursor onto them.
        if (ImGui::IsItemHovered() || clicked) {
            ui->item = j;
            ui->in_section = true;
        }
        // A click on a range row only selects it; its value changes through the buttons.
        if (clicked && !range) {
            ui->text_active = false; // a click on any row ends the edit under way
            skiff_runtime_ui_adjust_current(ui, 1, true, false);
        }

        ImDrawList* dl = ImGui::GetWindowDrawList();
        const float line = ImGui::GetTextLineHeight();
        dl->AddText(ImVec2(pos.x + th.space_m, pos.y + th.space_s),
                    enabled ? u32(th.text) : u32(th.text_dim, 0.65f), it->label ? it->label : "");
        // The editor shows only on the row under the cursor; text_active alone does not say which
        // item is being edited.
        const bool editing = ui->text_active && current && enabled && it->kind == SKIFF_RUNTIME_UI_TEXT;
        if (!editing) {
            const float vw = ImGui::CalcTextSize(value).x;
            dl->AddText(ImVec2(pos.x + row_w - th.space_m - reserved - vw, pos.y + th.space_s),
                        current && enabled ? u32(th.link) : u32(th.text_dim), value);
        }
        if (has_help)
            dl->AddText(ImVec2(pos.x + th.space_m, pos.y + th.space_s + line + 2), u32(th.text_dim), it->help);

        if (editing) {
            const float frame_h = ImGui::GetFrameHeight();
            const float ew = touch ? std::clamp(0.42f * row_w, 240.0f, 520.0f) : 200.0f;
            const float eh = touch ? std::max(0.72f * R, frame_h) : frame_h;
            // Right-aligned with the value it replaces and centred in the row's height.
            ImGui::SetCursorScreenPos(ImVec2(pos.x + row_w - th.space_m - ew, pos.y + (R - eh) * 0.5f));
            // Asked for only while no widget is active; repeating it each frame would disturb the
            // typing or take the focus from another widget.
            if (!ImGui::IsAnyItemActive())
                ImGui::SetKeyboardFocusHere();
            ImGui::SetNextItemWidth(ew);
            // A field is as high as its text plus twice this padding: for a height of 72 and a
            // line of 40 it is 16.
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                                ImVec2(ImGui::GetStyle().FramePadding.x, std::max(0.0f, (eh - line) * 0.5f)));
            // Edits the menu's own buffer in place; the return value is true only on Enter.
            const bool enter = ImGui::InputText("##edit", ui->edit_text, sizeof ui->edit_text,
                                                ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
            ImGui::PopStyleVar();
            // Enter stores the text; Escape leaves without storing it. A field that loses focus in
            // any other way keeps text_active set and gets the focus back once nothing else is
            // active.
            if (enter) {
                skiff_runtime_ui_commit_text(ui, it, ui->edit_text);
                ui->text_active = false;
            } else if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
                ui->text_active = false;
            }
        }

        // Placed inside the space reserved above, minus first and plus second.
        if (range && enabled) {
            const float bh = touch ? std::max(0.72f * R, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
            ImGui::SetCursorScreenPos(
                ImVec2(pos.x + row_w - th.space_s - 2 * button_w - gap, pos.y + (R - bh) * 0.5f));
            for (int dir : {-1, 1}) {
                if (dir > 0)
                    ImGui::SameLine(0, gap);
                if (ImGui::Button(dir < 0 ? "-" : "+", ImVec2(button_w, bh))) {
                    // The button lies over the Selectable, so the cursor is set here as well
                    // before adjusting.
                    ui->item = j;
                    ui->in_section = true;
                    skiff_runtime_ui_adjust_current(ui, dir, true, false);
                }
            }
        }

        // Undoes the cursor moves of the overlaid widgets, so that the next row starts below this
        // one. The empty Dummy submits an item there, which makes the child's scroll range include
        // the row.
        ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + R));
        ImGui::Dummy(ImVec2(0, 0));
        if (!enabled)
            ImGui::EndDisabled();
        ImGui::PopID();
    }
}

// Gives an empty name when the index is out of range, as with no sections at all.
const char* section_name(const SkiffRuntimeUi* ui)
{
    return ui->section < ui->section_count ? ui->section_names[ui->section] : "";
}

} // namespace

// Draws one frame of the menu. Once the main window is begun there is no early return, since End
// and the pops must run.
extern "C" void skiff_runtime_ui_render_imgui(SkiffRuntimeUi* ui)
{
    if (!ui || !ImGui::GetCurrentContext())
        return;
    // A local copy, so the touch scaling below starts from the plain theme each frame and never
    // builds up.
    LauncherTheme th;
    launcher_theme_by_name(&th, ui->theme_name);
    if (!ui->open) {
        if (skiff_runtime_ui_toast_visible(ui))
            draw_toast(ui, th);
        return;
    }
    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    if (ds.x <= 0 || ds.y <= 0)
        return;
    // The background list lies behind all windows, so the dimming covers the game but not the
    // menu.
    ImGui::GetBackgroundDrawList()->AddRectFilled(
        ImVec2(0, 0), ds, IM_COL32(0, 0, 0, int(std::lround(ui->backdrop_dim * 255.0f))));

    const bool touch = touch_layout(ui);
    // The shorter side, so touch sizes stay the same when the display is rotated.
    const float min_dim = std::min(ds.x, ds.y);
    ImVec2 size;
    float two_panes;
    if (!touch) {
        // Leaves 24 pixels free on each side up to the maximum size: a 1280 x 720 display gets 780
        // x 672.
        size = ImVec2(std::min(ds.x - 48, 780.0f), std::min(ds.y - 48, 680.0f));
        two_panes = 640;
    } else {
        // Worked out before the loop because row_height is itself scaled there. With a shorter
        // side of 1080, 91.8 is raised to a row of 92 pixels, and the spacing and radii grow by
        // the same factor.
        const float k = std::clamp(0.085f * min_dim, 92.0f, 124.0f) / th.row_height;
        for (float* f : {&th.space_s, &th.space_m, &th.space_l, &th.radius_s, &th.radius_l, &th.row_height})
            *f *= k;
        const float margin = std::max(0.025f * min_dim, 20.0f);
        size = ImVec2(ds.x - 2 * margin, ds.y - 2 * margin);
        two_panes = 900;
    }
    // A display smaller than the margins still gets a window ImGui can lay out.
    size = ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f));
    ImGui::SetNextWindowPos(ImVec2(ds.x * 0.5f, ds.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);

    const ImGuiStyle& style = ImGui::GetStyle();
    const float bar = touch ? std::max(1.5f * th.space_l, 30.0f) : 0.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, th.radius_l);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, th.radius_s);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, th.radius_s);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(th.space_l, th.space_l));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(th.space_s, th.space_s));
    // Off touch this pushes the value already in force, so the number of pushes stays at seven for
    // the single pop at the end.
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, touch ? bar : style.ScrollbarSize);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, touch ? bar : style.GrabMinSize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, rgba(th.bg, 0.98f * ui->panel_opacity));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, rgba(th.panel, 0.96f * ui->panel_opacity));
    ImGui::PushStyleColor(ImGuiCol_Border, rgba(th.border));
    ImGui::PushStyleColor(ImGuiCol_Text, rgba(th.text));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, rgba(th.text_dim));
    ImGui::PushStyleColor(ImGuiCol_Header, rgba(th.frame_hover));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, rgba(th.panel_raised));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, rgba(th.accent_dim));
    ImGui::PushStyleColor(ImGuiCol_Button, rgba(th.frame));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgba(th.frame_hover));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, rgba(th.accent_dim));

    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings;
    if (!ui->text_active)
        flags |= ImGuiWindowFlags_NoNavInputs;
    if (ImGui::Begin("##skiff-runtime-ui", nullptr, flags)) {
        if (touch) {
            // With a shorter side of 1080 this asks for about 39 pixels; over a 13 pixel font that
            // is a scale of about 3.
            const float px = std::clamp(0.036f * min_dim, 34.0f, 48.0f);
            // Against the font's own size: the current size already carries last frame's scale.
            const float base = ImGui::GetFont()->FontSize * ImGui::GetIO().FontGlobalScale;
            ImGui::SetWindowFontScale(std::clamp(px / base, 1.0f, 4.0f));
        }
        ImGui::TextColored(rgba(th.link), "%s", ui->menu_title ? ui->menu_title : "Settings");
        if (ui->menu_subtitle && ui->menu_subtitle[0]) {
            ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - ImGui::CalcTextSize(ui->menu_subtitle).x);
            ImGui::TextDisabled("%s", ui->menu_subtitle);
        }
        ImGui::Separator();

        const float button_h = std::max(0.82f * th.row_height, ImGui::GetFrameHeight());
        // Room for the last line is set aside first. If the panes took the full height, the footer
        // would fall outside a window that has no scrollbar.
        const float footer = touch ? 2 * th.space_s + button_h
                                   : ImGui::GetTextLineHeightWithSpacing() + th.space_l + 2;
        const float content_h = ImGui::GetContentRegionAvail().y - footer;
        // The touch threshold is higher because its section pane alone takes at least 280 pixels.
        if (ImGui::GetWindowWidth() >= two_panes) {
            const float sections_w = touch ? std::clamp(0.2f * ImGui::GetWindowWidth(), 280.0f, 520.0f) : 190.0f;
            ImGui::BeginChild("##sections", ImVec2(sections_w, content_h), true);
            draw_sections(ui, th, false);
            ImGui::EndChild();
            ImGui::SameLine();
            ImGui::BeginChild("##items", ImVec2(0, content_h), true);
            ImGui::TextColored(rgba(th.link), "%s", section_name(ui));
            ImGui::Separator();
            draw_items(ui, th, touch);
            ImGui::EndChild();
        } else {
            ImGui::BeginChild("##content", ImVec2(0, content_h), true);
            // With one pane, in_section decides which of the two lists is on show.
            if (ui->in_section) {
                // The items are still drawn for the rest of this frame; the section list appears
                // in the next.
                if (ImGui::SmallButton("< Back"))
                    skiff_runtime_ui_leave_section(ui);
                ImGui::SameLine();
                ImGui::TextUnformatted(section_name(ui));
                ImGui::Separator();
                draw_items(ui, th, touch);
            } else {
                draw_sections(ui, th, true);
            }
            ImGui::EndChild();
        }

        ImGui::Separator();
        if (touch)
            ImGui::TextDisabled("Tap a section or setting");
        else
            ImGui::TextDisabled("%s  Select    %s  Back    D-pad / Arrows  Navigate",
                                ui->select_label ? ui->select_label : "Select",
                                ui->back_label ? ui->back_label : "Back");
        // The countdown moves only in frames where the menu's window is drawn.
        if (ui->status_frames > 0) {
            ImGui::SameLine();
            ImGui::TextColored(rgba(th.link), "%s", ui->status_message);
            --ui->status_frames;
        }
        // Measured beforehand so that the button can end at the right edge of the content.
        float resume_w = 2 * th.space_l + ImGui::CalcTextSize("Resume").x;
        if (touch)
            resume_w = std::max(resume_w, 320.0f);
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - resume_w);
        if (ImGui::Button("Resume", ImVec2(resume_w, touch ? button_h : 0.0f)))
            skiff_runtime_ui_close(ui);
    }
    ImGui::End();
    ImGui::PopStyleColor(11);
    ImGui::PopStyleVar(7);
    // After the pops, so the toast wears only its own style and looks the same as with the menu
    // closed.
    if (skiff_runtime_ui_toast_visible(ui))
        draw_toast(ui, th);
}
