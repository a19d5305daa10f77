// The page layouts of the Dashboard, Settings and Controller pages (see launcher_layouts.h).
#include "launcher/ui/launcher_layouts.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_theme.h"

// Keeps its value between frames, so each path of launcher_layout_dashboard that draws the game
// card sets it first. panel_game_draw reads it to choose between filling its region and growing
// with its content.
bool g_game_fill_h;
// Raised only around a single draw of the save panel and lowered straight after, so the other
// arrangements see false.
bool g_save_fill_h;
// Written on every pass of launcher_layout_settings before any panel is drawn, so panels read this
// frame's value.
bool g_settings_two_col;
bool g_layout_placeholder_cards;

namespace {

// The first width with two columns: 819 still stacks the panels, 820 puts them side by side.
constexpr int k_dashboard_two_columns = 820;
constexpr float k_game_column_w = 400;
constexpr float k_card_h = 240;
constexpr ImGuiWindowFlags k_plain = ImGuiWindowFlags_None;

// Accepts null, so callers can pass a lookup result straight in. A panel without a draw function
// shows nothing, unless placeholder cards are on, which take precedence over the real panel.
void draw(const LauncherPanel* p, LauncherModel* m, const LauncherTheme& th)
{
    if (p && g_layout_placeholder_cards)
        launcher_panel_placeholder(p->id, th);
    else if (p && p->draw)
        p->draw(m, th);
}

// A transparent, borderless child region.
bool begin_region(const char* id, ImVec2 size, ImGuiWindowFlags flags = k_plain)
{
    // Popped right after BeginChild, which has by then taken the colour, so child windows opened
    // inside keep their normal background. The caller must call EndChild whatever is returned.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const bool open = ImGui::BeginChild(id, size, false, flags);
    ImGui::PopStyleColor();
    return open;
}

// A child region as high as what it holds: drawn, measured and sized on the next frame.
void fitted_region(const char* id, float width, LauncherModel* m, const LauncherTheme& th, const LauncherPanel* p,
                   float fixed_h = 0)
{
    // Storage and key are fetched before BeginChild, because inside the child both would belong to
    // the child window. The same pointer is used again after EndChild.
    ImGuiStorage* store = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id);
    // The floor of 1 matters because ImGui reads a child height of 0 as "use the remaining space".
    // A panel 312 high is therefore given 1 on its first frame and 312 on the next. A positive
    // fixed_h overrides the stored value.
    const float h = fixed_h > 0 ? fixed_h : std::max(store->GetFloat(key, 1.0f), 1.0f);
    begin_region(id, ImVec2(width, h), ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const float top = ImGui::GetCursorPosY();
    draw(p, m, th);
    const float content = ImGui::GetCursorPosY() - top;
    ImGui::EndChild();
    store->SetFloat(key, content);
}

void spacing(float h) { ImGui::Dummy(ImVec2(0, h)); }

} // namespace

// A panel is returned only if the profile's null-terminated list names it, it is registered, and
// it is available for this model. A null list, as with no profile, gives null, which draw ignores.
const LauncherPanel* launcher_layout_panel(const LauncherModel* m, const char* const* list, const char* id)
{
    if (!list || !id)
        return nullptr;
    for (; *list; list++) {
        if (std::strcmp(*list, id) != 0)
            continue;
        const LauncherPanel* p = launcher_panel_find(id);
        return p && launcher_panel_available(p, m) ? p : nullptr;
    }
    return nullptr;
}

// Measured in the current font and language, so a longer translation raises the width at which
// Settings splits. With a label 200 wide and space_m 16 the need is 200 + 150 + 48 = 398, so two
// columns start at 2 * 398 + 16 = 812.
float launcher_settings_column_need(const LauncherTheme& th)
{
    return ImGui::CalcTextSize(launcher_i18n_text("Affine background smoothing")).x + 150.0f + 3.0f * th.space_m;
}

// Chooses among a single stacked column, two columns with a save panel, and two columns without
// one. Panels absent from the profile's list come back null and leave no gap behind.
void launcher_layout_dashboard(LauncherModel* m, const LauncherTheme& th, int width)
{
    const char* const* list = m->system_profile ? m->system_profile->dashboard_panels : nullptr;
    const LauncherPanel* game = launcher_layout_panel(m, list, "game");
    const LauncherPanel* ctrl = launcher_layout_panel(m, list, "controller");
    const LauncherPanel* save = launcher_layout_panel(m, list, "save");
    const LauncherPanel* tpak = launcher_layout_panel(m, list, "tpak");
    const LauncherPanel* ident = launcher_layout_panel(m, list, "identity");
    const float gap = th.space_m;
    const float vspace = ImGui::GetStyle().ItemSpacing.y;
    if (width < k_dashboard_two_columns) {
        g_game_fill_h = false;
        draw(game, m, th);
        if (ctrl) {
            if (game)
                spacing(vspace);
            draw(ctrl, m, th);
        }
        for (const LauncherPanel* p : {tpak, ident, save})
            if (p) {
                spacing(vspace);
                draw(p, m, th);
            }
        return;
    }
    if (save) {
        if (game) {
            g_game_fill_h = false;
            fitted_region("dash_l", k_game_column_w, m, th, game);
        }
        if (!ctrl)
            return;
        // Places the right column beside the child just ended. Without a game card the column
        // starts at the left edge instead.
        if (game)
            ImGui::SameLine(0, gap);
        // With fewer than three players the right column is sized to its content by the same
        // measure-and-store steps as fitted_region, written out here because several panels share
        // the child.
        if (launcher_model_visible_player_count(m) < 3) {
            ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
            ImGuiStorage* store = ImGui::GetStateStorage();
            const ImGuiID key = ImGui::GetID("dash_r");
            ImGui::BeginChild("dash_r", ImVec2(0, std::max(store->GetFloat(key, 1.0f), 1.0f)), false,
                              ImGuiWindowFlags_NoScrollbar);
            ImGui::PopStyleColor();
            const float top = ImGui::GetCursorPosY();
            draw(ctrl, m, th);
            for (const LauncherPanel* p : {tpak, ident})
                if (p) {
                    spacing(gap);
                    draw(p, m, th);
                }
            spacing(gap);
            draw(save, m, th);
            const float content = ImGui::GetCursorPosY() - top;
            ImGui::EndChild();
            store->SetFloat(key, content);
            return;
        }
        begin_region("dash_r", ImVec2(0, std::max(ImGui::GetContentRegionAvail().y, 80.0f)), ImGuiWindowFlags_NoScrollbar);
        // The controller panel scrolls in its own region so that 300 plus the gap stay free below
        // it: with 800 available and a gap of 16 it gets 484, and never less than 100.
        begin_region("dash_ctrl", ImVec2(0, std::max(ImGui::GetContentRegionAvail().y - 300.0f - gap, 100.0f)));
        draw(ctrl, m, th);
        ImGui::EndChild();
        for (const LauncherPanel* p : {tpak, ident})
            if (p) {
                spacing(gap);
                draw(p, m, th);
            }
        spacing(gap);
        g_save_fill_h = true;
        draw(save, m, th);
        g_save_fill_h = false;
        ImGui::EndChild();
        return;
    }
    if (game) {
        // With no save panel the game card may take the whole page height, so the region is opened
        // at that height and the card told to fill it.
        g_game_fill_h = true;
        begin_region("dash_l", ImVec2(k_game_column_w, ImGui::GetContentRegionAvail().y));
        draw(game, m, th);
        ImGui::EndChild();
    }
    if (!ctrl)
        return;
    if (game)
        ImGui::SameLine(0, gap);
    begin_region("dash_r", ImVec2(0, ImGui::GetContentRegionAvail().y));
    draw(ctrl, m, th);
    for (const LauncherPanel* p : {tpak, ident})
        if (p) {
            spacing(gap);
            draw(p, m, th);
        }
    ImGui::EndChild();
}

// Places video and audio first, then stacks the remaining right-column panels by explicit screen
// positions. left_bottom and right_bottom follow the lower edge of each column and have to be
// updated after each region.
void launcher_layout_settings(LauncherModel* m, const LauncherTheme& th)
{
    if (m->settings_file_supported) {
        ImGui::TextDisabled("%s", launcher_i18n_text("Changes are saved when you press Play or close the launcher."));
        ImGui::Spacing();
    }
    const float avail = ImGui::GetContentRegionAvail().x;
    const float gap = th.space_m;
    const float half = (avail - gap) / 2;
    const bool two = half >= launcher_settings_column_need(th);
    g_settings_two_col = two;
    const float col_w = two ? half : avail;
    const bool grows = video_card_grows(m);
    const LauncherSystemProfile* profile = m->system_profile;
    const char* const* list = profile ? profile->settings_panels : nullptr;
    const LauncherPanel* video = launcher_layout_panel(m, list, "video");
    const LauncherPanel* audio = launcher_layout_panel(m, list, "audio");
    const LauncherPanel* hotkeys = launcher_layout_panel(m, list, "hotkeys");
    const bool psx = profile && profile->console_id && std::strcmp(profile->console_id, "psx") == 0;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    float left_bottom = start.y, right_bottom = start.y;
    if (video) {
        // The fixed height lines the two top cards up when they stand side by side. A video card
        // that can grow is fitted to its content instead.
        fitted_region("set_l", col_w, m, th, video, two && !grows ? k_card_h : 0);
        // After EndChild the last item is the child itself, so this is the region's bottom edge.
        left_bottom = ImGui::GetItemRectMax().y;
    }
    float right_x = start.x;
    if (audio) {
        if (two && video) {
            ImGui::SameLine(0, gap);
        } else if (video) {
            ImGui::SetCursorScreenPos(ImVec2(start.x, left_bottom + gap));
        }
        // Read once the cursor has been placed, so it holds for side-by-side and stacked layouts
        // alike; the panels below align to it.
        right_x = ImGui::GetCursorScreenPos().x;
        const bool compact = !m->offers_hq_spu && m->language_count <= 0 && m->audio_label_count <= 0;
        fitted_region("set_r", col_w, m, th, audio, two && compact ? k_card_h : 0);
        right_bottom = ImGui::GetItemRectMax().y;
    }
    bool drew_right = false, drew_hotkeys = false;
    for (const char* const* id = list; id && *id; id++) {
        // Video and audio are already placed. Hotkeys join the right column only for the "psx"
        // console and otherwise wait for the end of the page.
        if (!**id || !std::strcmp(*id, "video") || !std::strcmp(*id, "audio") ||
            (!std::strcmp(*id, "hotkeys") && !psx))
            continue;
        const LauncherPanel* p = launcher_layout_panel(m, list, *id);
        const bool is_hotkeys = !std::strcmp(*id, "hotkeys");
        if (!p || !(p->column == 1 || is_hotkeys))
            continue;
        if (audio) {
            char name[96];
            // The panel's id makes the region name unique, so each region keeps its own stored
            // height.
            std::snprintf(name, sizeof name, "set_r_%s", *id);
            ImGui::SetCursorScreenPos(ImVec2(right_x, right_bottom + gap));
            fitted_region(name, col_w, m, th, p);
            right_bottom = ImGui::GetItemRectMax().y;
        } else {
            draw(p, m, th);
            right_bottom = ImGui::GetItemRectMax().y;
        }
        drew_right = true;
        drew_hotkeys |= is_hotkeys;
    }
    // Returns the cursor to the left edge below the longer column. With bottoms at 500 and 620 and
    // a gap of 16, what follows starts at 636 and overlaps neither.
    if (audio && drew_right)
        ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(left_bottom, right_bottom) + gap));
    // The flag keeps hotkeys from being drawn twice when the loop has already placed them.
    if (hotkeys && !drew_hotkeys)
        draw(hotkeys, m, th);
}

// Without a profile, or when the panel is not listed or available, the lookup gives null and the
// page body stays empty.
void launcher_layout_controller(LauncherModel* m, const LauncherTheme& th)
{
    const char* const* list = m->system_profile ? m->system_profile->controller_panels : nullptr;
    draw(launcher_layout_panel(m, list, "controller_config"), m, th);
}
