// The launcher's frame (see launcher_frame.h): the "##launcher" window over the main viewport,
// the room follow, the header with the brand, title and page buttons, the accent bar, the body
// with the current page, the footer with the page's actions and Play, and the dialogs. The
// pages' own bodies are in launcher_layouts.cpp and launcher_pages.h.
#include "launcher/ui/launcher_frame.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/core/launcher_mod_listing.h"
#include "launcher/core/launcher_mod_prep.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_patches.h"
#include "launcher/core/launcher_model_settings.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_layouts.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/sdl/plat_sdl_synthetic.h"

namespace {

constexpr float k_header_button_w = 110, k_header_button_h = 34, k_header_gap = 6;
constexpr float k_name_button_w = 170;
constexpr float k_footer_h = 46, k_footer_row_offset = 23.75f;
// k_side_offset is the side button's width of 170 plus a gap of 12, measured left from the Play
// button.
constexpr float k_play_w = 210, k_side_w = 170, k_side_offset = 182;

// Set by launcher_frame_note_pad_button, read by focus_key_pressed and cleared at the end of
// draw_ui, so a press lasts for one drawn frame whether or not a page used it.
bool s_pad_focus_pressed;

// alpha_scale multiplies the theme's own alpha instead of replacing it, so a translucent theme
// colour stays proportionally translucent.
ImVec4 col(const LauncherThemeColor& c, float alpha_scale = 1.0f) { return ImVec4(c.r, c.g, c.b, c.a * alpha_scale); }
ImU32 u32(const LauncherThemeColor& c, float alpha_scale = 1.0f) { return ImGui::GetColorU32(col(c, alpha_scale)); }

const char* tr(const char* text) { return launcher_i18n_text(text); }

bool offered(const LauncherModel* m) { return m->netplay_enabled; }

// 2. The room follow: the page follows the back end's room (or the LAN room flag).
void follow_room(LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = m->netplay;
    if (!offered(m) || !np)
        return;
    // When the back end has an in_lobby callback its answer decides alone; the LAN flag counts
    // only without one. The test runs every frame, so a page change that disagrees with the room
    // is undone on the next frame.
    const bool in_room = np->in_lobby ? np->in_lobby(np->user) != 0 : m->in_lan_room;
    if (in_room && m->view != LAUNCHER_VIEW_LOBBY) {
        launcher_model_set_view(m, LAUNCHER_VIEW_LOBBY);
        // Cleared on entering as well as on leaving, so settings synced for one room are not taken
        // as synced for the next.
        g_lobby_settings_synced = false;
    } else if (!in_room && m->view == LAUNCHER_VIEW_LOBBY) {
        // The LAN flag may still be set when the callback reported the end of the room. The flag,
        // the room's dialogs and the listing state are all dropped, so the netplay page starts
        // without leftovers of the room.
        m->in_lan_room = false;
        m->lobby_dialogs[0] = m->lobby_dialogs[1] = false;
        g_lobby_settings_synced = false;
        launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
        m->netplay_listed = false;
    }
}

// An image scaled uniformly into the box, or the box's space when the texture has no size.
void fitted_image(const LauncherTexture& t, float box_w, float box_h)
{
    // The Dummy takes up the same box, so what follows does not jump when a texture has no size.
    if (t.width < 1 || t.height < 1) {
        ImGui::Dummy(ImVec2(box_w, box_h));
        return;
    }
    // The smaller ratio keeps both sides inside the box. A 200 x 100 texture in a 44 x 33 box gets
    // min(0.22, 0.33) and is drawn 44 x 22.
    const float f = std::min(box_w / float(t.width), box_h / float(t.height));
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)), ImVec2(t.width * f, t.height * f));
}

// The room page's label: the mods the room plays with.
void lobby_mods_label(const LauncherModel* m, const LauncherTheme& th, float right, float row_y)
{
    // Stays as it is when there is no mod provider; with one, it is replaced by the mod text
    // below.
    char label[192] = "LOBBY";
    const SkiffLauncherCModProvider* p = m->mod_provider;
    if (p) {
        int listed = 0;
        char first[128] = "";
        const int count = p->feature_count ? p->feature_count(p->user) : 0;
        for (int i = 0; i < count; i++) {
            // Zeroed for each feature, so fields that feature_get leaves untouched do not carry
            // over from the previous one. Without a feature_get callback nothing is listed and the
            // label says vanilla.
            SkiffLauncherCModFeature f{};
            if (!p->feature_get || !p->feature_get(p->user, i, &f) || !f.enabled || !launcher_mod_feature_listed(p, &f))
                continue;
            // Keeps the first name and counts the rest: three listed features A, B and C give
            // "Mods: A +2 more". A translation of these formats has to keep the %s and then the
            // %d.
            if (listed++ == 0)
                std::snprintf(first, sizeof first, "%.127s", f.name);
        }
        if (listed == 0)
            std::snprintf(label, sizeof label, "%s", tr("Mods: vanilla match"));
        else if (listed == 1)
            std::snprintf(label, sizeof label, tr("Mods: %s"), first);
        else
            std::snprintf(label, sizeof label, tr("Mods: %s +%d more"), first, listed - 1);
    }
    // Measured first, because the label is aligned to its right edge and centred on the height of
    // the header buttons.
    const ImVec2 size = ImGui::CalcTextSize(label);
    ImGui::SetCursorScreenPos(ImVec2(right - size.x, row_y + (k_header_button_h - size.y) * 0.5f));
    ImGui::TextColored(col(th.link), "%s", label);
}

void name_button(LauncherModel* m, float x, float y)
{
    const SkiffLauncherCNetplayCallbacks* np = m->netplay;
    // Account state 2 with a handle that is not empty counts as signed in. Otherwise the name from
    // the settings is shown, and failing that the prompt to set one.
    const char* handle = np && np->account_state && np->account_handle && np->account_state(np->user) == 2
                             ? np->account_handle(np->user)
                             : nullptr;
    const bool signed_in = handle && *handle;
    const char* name = signed_in ? handle : m->settings.player_name[0] ? m->settings.player_name : nullptr;
    char label[96];
    std::snprintf(label, sizeof label, "%.95s", name ? name : tr("Set player name"));
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    // The label is free text and also feeds the button's ID, so the pushed ID keeps a player named
    // like another button from clashing with it.
    ImGui::PushID("player_name");
    if (ImGui::Button(label, ImVec2(k_name_button_w, k_header_button_h))) {
        // Fills the editor from the name itself, not from the label, so the "Set player name"
        // prompt never ends up as text to edit. The old error is cleared before the dialog opens.
        std::snprintf(m->name_edit, sizeof m->name_edit, "%s", signed_in ? handle : m->settings.player_name);
        m->name_error[0] = 0;
        m->name_dialog_open = true;
    }
    ImGui::PopID();
}

// Places the brand and title by normal layout, then the buttons at absolute positions from the
// right edge. The cursor saved after the title block is put back at the end, so the accent bar
// starts below the title wherever the last button was.
void header(LauncherModel* m, const LauncherTheme& th)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float y0 = start.y;
    // Expected height of the text block: a title line at 1.55 and a second line at 1.0 of the line
    // height, plus the spacing. It is worked out before the text is drawn, to centre the image
    // beside it.
    const float block_h = ImGui::GetTextLineHeight() * 2.55f + style.ItemSpacing.y;
    const LauncherSystemProfile* profile = m->system_profile;
    if (g_brand.id && g_brand.width >= 1) {
        float box_w = 44, box_h = 33;
        // A profile's own brand image gets a box 32 high and as wide as its shape needs, up to
        // 130. An image of 256 x 64 gets 128 x 32; one of 320 x 64 would need 160, is held to 130
        // and comes out 26 high.
        if (profile && profile->brand_image && *profile->brand_image && g_brand.height >= 1) {
            box_h = 32;
            box_w = std::min(float(g_brand.width) * 32.0f / float(g_brand.height), 130.0f);
        }
        float img_h = box_h;
        if (g_brand.width >= 1 && g_brand.height >= 1)
            img_h = float(g_brand.height) * std::min(box_w / float(g_brand.width), box_h / float(g_brand.height));
        ImGui::SetCursorScreenPos(ImVec2(start.x, y0 + (block_h - img_h) * 0.5f));
        fitted_image(g_brand, box_w, box_h);
        ImGui::SameLine(0, 12);
        // SameLine gives the x after the image, but the image was moved down to be centred, so y
        // goes back to the top of the block.
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, y0));
    }
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(1.55f);
    ImGui::TextUnformatted(m->title ? m->title : "(null)");
    // The font scale belongs to the window and would otherwise enlarge everything drawn after the
    // title.
    ImGui::SetWindowFontScale(1.0f);
    if (g_wordmark.id && g_wordmark.width >= 1) {
        ImGui::Dummy(ImVec2(0, 2));
        fitted_image(g_wordmark, 240, 20);
    } else if (m->subtitle && *m->subtitle) {
        ImGui::TextColored(col(th.text_dim), "%s", m->subtitle);
    }
    ImGui::EndGroup();
    const ImVec2 after = ImGui::GetCursorScreenPos();

    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const float row_y = y0 + 6;
    // A copy, so the header finishes drawing the page it began with even when a button below
    // changes m->view. The body and footer read the model again and show the new page in the same
    // frame.
    const int view = m->view;
    if (view == LAUNCHER_VIEW_DASHBOARD) {
        struct Button {
            const char* label;
            int target;
            bool shown;
        } buttons[] = {
            {"Settings", LAUNCHER_VIEW_SETTINGS, true},
            {"Mods", LAUNCHER_VIEW_MODS, m->mod_provider != nullptr},
            {"Assist Tools", LAUNCHER_VIEW_ASSIST, m->hotkeys_need_assist_tools},
            {"Credits", LAUNCHER_VIEW_CREDITS, m->credits_text && *m->credits_text},
        };
        // The shown buttons are counted first, so the row ends at the right edge without holes:
        // four take 4 * 110 + 3 * 6 = 458. Settings is shown in every case, so the count is at
        // least 1.
        int n = 0;
        for (const Button& b : buttons)
            n += b.shown;
        float x = right - (float(n) * k_header_button_w + float(n - 1) * k_header_gap);
        for (const Button& b : buttons) {
            if (!b.shown)
                continue;
            ImGui::SetCursorScreenPos(ImVec2(x, row_y));
            if (ImGui::Button(tr(b.label), ImVec2(k_header_button_w, k_header_button_h)))
                launcher_model_set_view(m, unsigned(b.target));
            x += k_header_button_w + k_header_gap;
        }
    }
    // Leaves room for the Back button, which both of these pages also have, so the name starts 110
    // + 170 + 6 = 286 left of the edge.
    if ((view == LAUNCHER_VIEW_NETPLAY || view == LAUNCHER_VIEW_NETPLAY_MODE) && offered(m))
        name_button(m, right - k_header_button_w - k_name_button_w - k_header_gap, row_y);
    // The room page has no Back button: follow_room would return to it while the room lasts. The
    // netplay list and the sign-in page go back to the mode page, the others to the dashboard.
    if (view != LAUNCHER_VIEW_DASHBOARD && view != LAUNCHER_VIEW_LOBBY) {
        ImGui::SetCursorScreenPos(ImVec2(right - k_header_button_w, row_y));
        if (ImGui::Button(tr("< Back"), ImVec2(k_header_button_w, k_header_button_h)))
            launcher_model_set_view(m, view == LAUNCHER_VIEW_NETPLAY || view == LAUNCHER_VIEW_NETPLAY_SIGN_IN
                                           ? LAUNCHER_VIEW_NETPLAY_MODE
                                           : LAUNCHER_VIEW_DASHBOARD);
    }
    if (view == LAUNCHER_VIEW_LOBBY)
        lobby_mods_label(m, th, right, row_y);
    ImGui::SetCursorScreenPos(ImVec2(after.x, after.y + 8));
}

void accent_bar(const LauncherTheme& th)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const ImU32 left = u32(th.link, 0.9f), right = u32(th.link, 0.15f);
    dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2), left, right, right, left);
    // The glow is three rounded rectangles over the left half of the bar. The one that reaches
    // furthest, 6 px, has the weakest alpha, 1/60 of the link colour's, so the light fades
    // outwards.
    const float grow[3] = {6, 4, 2}, divide[3] = {60, 30, 20};
    for (int i = 0; i < 3; i++)
        dl->AddRectFilled(ImVec2(p.x - grow[i], p.y - grow[i]), ImVec2(p.x + w * 0.5f + grow[i], p.y + 2 + grow[i]),
                          ImGui::GetColorU32(ImVec4(th.link.r, th.link.g, th.link.b, th.link.a / divide[i])), grow[i]);
    // Draw list calls do not move the layout cursor, so the bar's 2 px and a gap of 12 are stepped
    // over by hand.
    ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 2 + 12));
}

void body(LauncherModel* m, const LauncherTheme& th, int width)
{
    // Keeps 92 px for the footer but never makes the body lower than 80: with 600 available it
    // gets 508, with 100 it gets 80.
    const float h = std::max(ImGui::GetContentRegionAvail().y - 92.0f, 80.0f);
    // Stays pushed while the page draws, so child windows inside a page are transparent too unless
    // the page sets their colour.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("body", ImVec2(0, h), false);
    switch (m->view) {
    case LAUNCHER_VIEW_DASHBOARD: launcher_layout_dashboard(m, th, width); break;
    case LAUNCHER_VIEW_SETTINGS: launcher_layout_settings(m, th); break;
    case LAUNCHER_VIEW_CONTROLLER: launcher_layout_controller(m, th); break;
    case LAUNCHER_VIEW_NETPLAY: page_netplay_draw(m, th); break;
    case LAUNCHER_VIEW_MODS: page_mods_draw(m, th); break;
    case LAUNCHER_VIEW_ASSIST: page_assist_draw(m, th); break;
    case LAUNCHER_VIEW_CREDITS: page_credits_draw(m, th); break;
    case LAUNCHER_VIEW_LOBBY: draw_lobby(m, th); break;
    case LAUNCHER_VIEW_NETPLAY_MODE: page_netplay_mode_draw(m, th); break;
    case LAUNCHER_VIEW_NETPLAY_SIGN_IN: page_netplay_signin_draw(m, th); break;
    // An unknown view leaves the body empty; EndChild and PopStyleColor still have to run to keep
    // Dear ImGui's stacks balanced.
    default: break;
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void set_status(LauncherModel* m, const char* text) { std::snprintf(m->mod_status, sizeof m->mod_status, "%s", text); }

// Goes through the launch conditions in order and leaves at the first that fails. Setting
// m->action to 1 is the signal to start or resume, so each path that stops early leaves it alone.
void play(LauncherModel* m)
{
    // The Play button stays enabled in this state, so the click ends in the BIOS prompt instead of
    // doing nothing.
    if (launcher_model_bios_blocks_play(m)) {
        launcher_model_bios_play_prompt(m);
        return;
    }
    // When preparing an enabled patch fails, the player is taken to the mods page; otherwise the
    // click just ends here.
    if (!launcher_model_prepare_rom_patch(m)) {
        if (m->has_rom_patch && m->settings.rom_patch_enabled)
            launcher_model_set_view(m, LAUNCHER_VIEW_MODS);
        return;
    }
    const char* image = launcher_model_effective_rom_path(m);
    // With a preparation object, its launch call replaces the provider's plain commit below, hence
    // the return in every case. Result 3 shows the commit error, or the prepare error when that is
    // empty, on the mods page. Result 1 starts the game, and other results leave the action
    // unchanged.
    if (LauncherModPreparation* prep = launcher_launch_commit()) {
        const int r = prep->launch(m->mod_provider, m->in_game, image);
        if (r == 3) {
            set_status(m, prep->commit_error[0] ? prep->commit_error : prep->prepare_error);
            launcher_model_set_view(m, LAUNCHER_VIEW_MODS);
        } else if (r == 1) {
            m->mod_status[0] = 0;
            m->action = 1;
        }
        return;
    }
    const SkiffLauncherCModProvider* p = m->mod_provider;
    // A commit result of 0 is a failure and stops the launch, with a general message when the
    // provider gives none. Without a provider or a commit callback the launch goes on.
    if (p && p->commit && p->commit(p->user, image) == 0) {
        const char* e = p->error ? p->error(p->user) : nullptr;
        set_status(m, e && *e ? e : "The mod operation failed.");
        return;
    }
    m->action = 1;
}

bool focus_key_pressed(void)
{
    const ImGuiIO& io = ImGui::GetIO();
    // Backspace must keep its meaning in a text field, and an item in use or an open popup must
    // not lose the focus. A pad press is ignored in these cases too, and draw_ui then clears it.
    if (io.WantTextInput || ImGui::IsAnyItemActive() ||
        ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        return false;
    return s_pad_focus_pressed || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false);
}

void footer(LauncherModel* m, const LauncherTheme& th)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const ImU32 left = u32(th.border, 0.2f), right = u32(th.link, 0.7f);
    dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 1.5f), left, right, right, left);
    const float row = p.y + k_footer_row_offset;
    const int view = m->view;
    if (view == LAUNCHER_VIEW_SETTINGS && launcher_model_can_restore_defaults(m)) {
        ImGui::SetCursorScreenPos(ImVec2(p.x, row + 6));
        if (ImGui::Button(tr("Restore Defaults"), ImVec2(150, 34)))
            launcher_model_request_restore_defaults(m);
    }
    if (view == LAUNCHER_VIEW_DASHBOARD) {
        ImGui::SetCursorScreenPos(ImVec2(p.x, row + (k_footer_h - ImGui::GetFrameHeight()) * 0.5f));
        // The checkbox works on a copy. A click only asks the model for the change, so the box
        // keeps showing the stored setting until the model has changed it.
        bool skip = m->settings.skip_launcher != 0;
        if (ImGui::Checkbox(tr("Skip launcher on boot"), &skip))
            launcher_model_request_skip_toggle(m);
    }
    if (view == LAUNCHER_VIEW_NETPLAY) {
        page_netplay_footer_draw(m, th);
        return;
    }
    if (view == LAUNCHER_VIEW_LOBBY) {
        draw_lobby_footer(m, th);
        return;
    }
    // Dear ImGui gives the focus to the next item submitted, so this has to stand before the
    // buttons. The side button takes it when one is drawn, otherwise Play does.
    if (focus_key_pressed())
        ImGui::SetKeyboardFocusHere();
    const float play_x = p.x + w - k_play_w;
    // The side slot holds Quit during a game and Netplay otherwise. The Netplay test compares view
    // numbers, so it depends on the order of the LAUNCHER_VIEW_ values: a page numbered from
    // LAUNCHER_VIEW_NETPLAY on does not get the button.
    if (m->in_game) {
        ImGui::SetCursorScreenPos(ImVec2(play_x - k_side_offset, row));
        if (neon_cta("##quit", tr("QUIT GAME"), k_side_w, k_footer_h, true, false))
            m->action = 2;
    } else if (offered(m) && view < LAUNCHER_VIEW_NETPLAY) {
        ImGui::SetCursorScreenPos(ImVec2(play_x - k_side_offset, row));
        if (neon_cta("##netplay", tr("NETPLAY"), k_side_w, k_footer_h, true, false))
            launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY_MODE);
    }
    if (view == LAUNCHER_VIEW_NETPLAY_MODE)
        return;
    // A BIOS that blocks play still leaves the button enabled, because play() answers that click
    // with a prompt.
    const bool enabled = launcher_model_can_launch(m) || launcher_model_bios_blocks_play(m);
    ImGui::SetCursorScreenPos(ImVec2(play_x, row));
    if (neon_cta("##play", tr(m->in_game ? "RESUME" : "PLAY"), k_play_w, k_footer_h, enabled, true))
        play(m);
    // Applies to the last item submitted. neon_cta submits just its invisible button and paints
    // the rest through the draw list, so that item is the Play button.
    ImGui::SetItemDefaultFocus();
    // neon_cta dims a disabled button but still submits it as a normal item, so hovering and
    // clicking can be detected here: the tooltip gives the reason, and in setup mode a click opens
    // the wizard.
    if (!enabled) {
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", launcher_play_disabled_reason(m));
        if (ImGui::IsItemClicked() && m->setup_mode)
            m->setup_wizard_open = true;
    }
}

} // namespace

bool g_lobby_settings_synced;

// Gives the first reason that holds, in the order in which the player can deal with them: BIOS,
// image, disc check, running job. The text is in a static buffer that the next call overwrites, so
// use or copy it at once.
const char* launcher_play_disabled_reason(const LauncherModel* m)
{
    static char text[256];
    const char* noun = m->media_noun ? m->media_noun : "ROM";
    if (m->bios_file_name && launcher_model_bios_missing(m))
        std::snprintf(text, sizeof text, tr("Select the %s first"), m->bios_file_name);
    else if (m->uses_bios && !m->bios_ready)
        std::snprintf(text, sizeof text, "%s", tr("Select a valid BIOS first (or Use OpenBIOS when this build allows it)."));
    else if (!m->rom_loaded || std::strcmp(m->rom_size_text, "--") == 0)
        std::snprintf(text, sizeof text, tr("Select a valid %s first"), noun);
    else if (m->system_profile && m->system_profile->disc_based &&
             (m->disc_check.verdict == 0 || m->disc_check.verdict == 3))
        std::snprintf(text, sizeof text, tr("Select a verified %s first"), noun);
    else if (m->job_running)
        std::snprintf(text, sizeof text, "%s", tr("Wait for the current setup job to finish"));
    else
        std::snprintf(text, sizeof text, tr("Select a valid %s first"), noun);
    return text;
}

// Only records the press, since the decision needs Dear ImGui's state during the frame; the footer
// makes it through focus_key_pressed.
void launcher_frame_note_pad_button(int button)
{
    if (button == PLAT_SDL_PAD_BUTTON_EAST || button == PLAT_SDL_PAD_BUTTON_START)
        s_pad_focus_pressed = true;
}

// An invisible button handles the input and the look is painted over its rectangle. The id is
// separate from the label, so "##play" stays the same item when its text changes from PLAY to
// RESUME or is translated.
bool neon_cta(const char* id, const char* label, float w, float h, bool enabled, bool primary)
{
    const LauncherTheme* th = launcher_current_theme();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(w, h));
    // A disabled button shows no hover colour, and the return value below drops its clicks.
    const bool hovered = enabled && ImGui::IsItemHovered();
    // Without a current theme nothing is painted, but the button keeps its place and still reports
    // clicks.
    if (th) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const LauncherThemeColor& fill = primary ? (hovered ? th->accent_dim : th->accent)
                                                 : (hovered ? th->frame_hover : th->panel_raised);
        const float alpha = enabled ? 1.0f : 0.45f;
        if (primary && enabled)
            for (int i = 3; i >= 1; i--)
                dl->AddRect(ImVec2(p.x - i, p.y - i), ImVec2(p.x + w + i, p.y + h + i), u32(th->accent, 0.08f * i),
                            th->radius_l + i, 0, 1.0f);
        dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), u32(fill, alpha), th->radius_s);
        // Follows Dear ImGui's rule that text from "##" on is not shown. Without that mark the
        // pointer is null, which makes both text calls run to the end of the string.
        const char* end = std::strstr(label, "##");
        const ImVec2 size = ImGui::CalcTextSize(label, end);
        const LauncherThemeColor& ink = primary ? th->on_accent : th->text;
        dl->AddText(ImVec2(p.x + (w - size.x) * 0.5f, p.y + (h - size.y) * 0.5f), u32(ink, alpha), label, end);
    }
    return clicked && enabled;
}

void launcher_panel_placeholder(const char* id, const LauncherTheme& th)
{
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const float h = th.row_height * 3;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), u32(th.panel), th.radius_l);
    dl->AddRect(p, ImVec2(p.x + w, p.y + h), u32(th.border), th.radius_l);
    dl->AddText(ImVec2(p.x + th.space_m, p.y + th.space_m), u32(th.text_dim), id ? id : "");
    // The panel is painted through the draw list, which takes no layout space, so the Dummy
    // reserves its area for what comes next.
    ImGui::Dummy(ImVec2(w, h));
}

void draw_ui(LauncherModel* m, const LauncherTheme& th, int width, int)
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    draw_crt_background(th, vp->Pos.x, vp->Pos.y, vp->Size.x, vp->Size.y);
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // The window has no background of its own, so the backdrop drawn before it stays visible. The
    // result of Begin is not needed, as End has to be called either way.
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
    // Runs before anything is drawn, so header, body and footer agree on the page when a room has
    // just opened or closed.
    follow_room(m);
    header(m, th);
    accent_bar(th);
    body(m, th, width);
    footer(m, th);
    s_pad_focus_pressed = false;
    // The launcher's dialogs are held back while a mod preparation is active or a start is
    // requested. This is asked after the footer, where a click on Play may have used the same
    // object.
    const LauncherModPreparation* prep = launcher_launch_commit();
    if (!(prep && (prep->active || prep->start_requested)))
        launcher_dialogs_draw(m, th);
    ImGui::End();
}
