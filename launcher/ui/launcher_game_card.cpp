// The Dashboard's game card: the box art or its drawn placeholder, the image status or the
// disc checklist, the file row, Browse (and the built-in browser when the desktop dialog is
// missing), the BIOS notice, the image error, the add-on audio patch offer and the save row
// (see launcher_cards.h).
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_patches.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_text.h"
#include "launcher/core/window/launcher_pickers.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_layouts.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"

namespace {

// Bounds for the height of the box art. launcher_game_art_height clamps to this pair, so a card
// crowded with notices still shows art 248 high, and a tall page stops at 368.
constexpr float k_art_min = 248, k_art_max = 368;
const ImVec4 k_failed_red(0.945f, 0.322f, 0.322f, 1.0f);

const char* tr(const char* s) { return launcher_i18n_text(s); }
// Falls back to "ROM" for a null or an empty noun, so callers can format the result with %s
// without testing it.
const char* noun(const LauncherModel* m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }
// Decides between the disc checklist and the one-line status. Only the exact value 1 counts as
// disc based, and a model without a profile gets the one-line status.
bool checklist(const LauncherModel* m) { return m->system_profile && m->system_profile->disc_based == 1; }
bool has_password(const LauncherModel* m) { return m->password_text_path && *m->password_text_path; }
bool has_password_save(const LauncherModel* m) { return m->password_save_path && *m->password_save_path; }
// Both the height estimate and the drawing ask this, so the room held back and the notice appear
// together. The name is tested because the notice prints it with %s.
bool bios_notice(const LauncherModel* m)
{
    return m->bios_file_name && *m->bios_file_name && launcher_model_bios_missing(m);
}

// Going through intptr_t lets the same cast compile whether ImTextureID is a pointer or an integer
// type.
ImTextureID tex(const LauncherTexture& t) { return (ImTextureID)(intptr_t)t.id; }

// The image patterns the card's pickers use: the host's, else the profile's, else none.
struct Patterns {
    const char* const* list = nullptr;
    int count = 0;
    const char* label = nullptr;
};
// The first source with a positive count wins outright; the two lists are not merged. The host's
// list must also be non-null. The pointers are borrowed from the model or its profile, and with
// neither source the result stays null, 0, null.
Patterns image_patterns(const LauncherModel* m)
{
    Patterns p;
    if (m->media_filter_count > 0 && m->media_filters) {
        p.list = m->media_filters;
        p.count = m->media_filter_count;
        p.label = m->media_filter_name;
    } else if (m->system_profile && m->system_profile->media_pattern_count > 0) {
        p.list = m->system_profile->media_patterns;
        p.count = m->system_profile->media_pattern_count;
        p.label = m->system_profile->media_picker_text;
    }
    return p;
}

// Paints with the draw list only, which does not move the layout cursor, so the caller has to
// reserve the space itself. All sizes follow from pw: at 200 wide the inner shape is 104 wide and
// about 108 high, centred in the panel.
void draw_placeholder(const LauncherTheme& th, ImVec2 p, float pw, float ph)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + pw, p.y + ph), launcher_u32(th.panel_raised), 6);
    dl->AddRect(p, ImVec2(p.x + pw, p.y + ph), launcher_u32(th.border), 6);
    const float d = 0.52f * pw, bh = 1.04f * d;
    const ImVec2 b(p.x + (pw - d) * 0.5f, p.y + (ph - bh) * 0.5f);
    // Drawn before the body on purpose: each tab runs from 5% of bh above the body to 10% below
    // its top edge, and the body then covers the lower part. Starts at 0.2, 0.44 and 0.68 with a
    // width of 0.12 leave equal margins of 0.2 on both sides.
    for (float at : {0.2f, 0.44f, 0.68f})
        dl->AddRectFilled(ImVec2(b.x + at * d, b.y - 0.05f * bh), ImVec2(b.x + at * d + 0.12f * d, b.y + 0.1f * bh),
                          launcher_u32(th.accent), 0.03f * d);
    dl->AddRectFilled(b, ImVec2(b.x + d, b.y + bh), launcher_u32(th.accent_dim), 0.1f * d);
    dl->AddRectFilled(ImVec2(b.x + 0.16f * d, b.y + 0.3f * bh), ImVec2(b.x + d - 0.16f * d, b.y + bh - 0.16f * bh),
                      launcher_u32(th.panel), 0.04f * d);
}

void draw_art(const LauncherModel* m, const LauncherTheme& th, float w, float art_h)
{
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    // The size test also guards the two divisions below; a texture without a usable size gets the
    // placeholder.
    if (g_boxart.id && g_boxart.width >= 1 && g_boxart.height >= 1) {
        // Fits by height first and falls back to the width if that is too wide. With w 360, art_h
        // 300 and an 800 x 400 image, dw starts at 600, is cut to 360, and dh becomes 180, which
        // keeps the 2:1 shape.
        float dh = art_h, dw = art_h * (float)g_boxart.width / (float)g_boxart.height;
        if (dw > w) {
            dw = w;
            dh = w * (float)g_boxart.height / (float)g_boxart.width;
        }
        const ImVec2 a(p0.x + (w - dw) * 0.5f, p0.y), b(a.x + dw, a.y + dh);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddImageRounded(tex(g_boxart), a, b, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4);
        dl->AddRect(a, b, launcher_u32(th.border), 4, 0, 1);
        // Reserves the height really used, so wide art pulls the rest of the card up instead of
        // leaving a gap. The full width is reserved because the image was centred by hand.
        ImGui::Dummy(ImVec2(w, dh));
    } else {
        const float pw = std::min(w, 0.72f * art_h);
        draw_placeholder(th, ImVec2(p0.x + (w - pw) * 0.5f, p0.y), pw, art_h);
        ImGui::Dummy(ImVec2(w, art_h));
    }
    (void)m;
    ImGui::Dummy(ImVec2(0, 10));
}

void browse_buttons(LauncherModel* m, const LauncherTheme& th, float w)
{
    const int discs = launcher_model_disc_count(m);
    // Stays 0 unless there are at least two discs, so a single-disc game reads "Select ROM" and
    // not "Select ROM 1".
    const int number = discs >= 2 ? launcher_model_disc_number(m, launcher_model_disc_selected(m)) : 0;
    char label[160], title[160];
    if (number >= 1) {
        // ImGui takes the widget's identity from the part after ###, so the button stays the same
        // one when the disc number or the language changes its visible text.
        std::snprintf(label, sizeof label, "%s %s %d###browse", tr("Browse For"), tr(noun(m)), number);
        std::snprintf(title, sizeof title, "Select %s %d", noun(m), number);
    } else {
        std::snprintf(label, sizeof label, "%s %s###browse", tr("Browse For"), tr(noun(m)));
        std::snprintf(title, sizeof title, "Select %s", noun(m));
    }
    const Patterns pats = image_patterns(m);
    if (ImGui::Button(label, ImVec2(w, 34)))
        request_rom_picker(m, title, pats.list, pats.count, pats.label, false);

    const bool native = launcher_native_file_picker_available();
    // The built-in browser below is offered in two cases: no desktop picker is available, or one
    // was available but g_native_picker_failed is set. The message that follows tells the two
    // apart.
    if (!g_native_picker_failed && native)
        return;
    ImGui::TextColored(launcher_col(th.text_dim), "%s",
                       tr(g_native_picker_failed ? "The desktop file picker could not run."
                                                 : "No desktop file picker (zenity/kdialog) found."));
    char builtin[192];
    std::snprintf(builtin, sizeof builtin, "%s %s (built-in)###browse_builtin", tr("Browse For"), tr(noun(m)));
    if (ImGui::Button(builtin, ImVec2(w, 28))) {
        char t[160];
        std::snprintf(t, sizeof t, "Select %s", noun(m));
        PickRequest r = rom_pick_request(m, t, pats.list, pats.count, pats.label, false);
        // The callback keeps the raw model pointer, so the model has to outlive the open picker. A
        // null path leaves the current image as it is.
        r.on_pick = [m](const char* path) {
            if (path)
                launcher_model_set_rom(m, path);
        };
        open_builtin_picker(m, std::move(r));
    }
}

} // namespace

// Estimates what the rest of the card needs and gives the art the remainder. The figures are fixed
// estimates, so a row added to panel_game_draw needs its share here too. With content_h 700, a
// disc system with two discs reserves 318 + 62 = 380 and the art gets 320.
float launcher_game_art_height(const LauncherModel* m, float content_h)
{
    float reserve = checklist(m) ? 318 : 198;
    if (launcher_model_disc_count(m) > 1)
        reserve += 62;
    if (m->has_sram)
        reserve += 96;
    if (has_password(m))
        reserve += 96;
    if (bios_notice(m))
        reserve += 110;
    if (m->msu1_patch_offered)
        reserve += 198;
    // The lower bound also covers the first frame inside fitted_region, whose child starts 1 high:
    // 1 - 198 is negative and becomes 248.
    return std::clamp(content_h - reserve, k_art_min, k_art_max);
}

// Works in one of two modes chosen by the Dashboard layout through g_game_fill_h, which must be
// set before this call. In fill mode the art is sized from the room inside the card, otherwise
// from the height measured before the card was opened.
void panel_game_draw(LauncherModel* m, const LauncherTheme& th)
{
    // The art's room: the content height the page gives the card.
    const float outer = ImGui::GetContentRegionAvail().y;
    const bool shown = g_game_fill_h ? launcher_card_begin_fixed("game", 0, 0, true) : launcher_card_begin("game");
    // The card is ended even when its begin returns false, the same pairing the patch block
    // further down uses.
    if (!shown) {
        launcher_card_end();
        return;
    }
    const float w = ImGui::GetContentRegionAvail().x;
    const float region = g_game_fill_h ? ImGui::GetContentRegionAvail().y : outer;
    draw_art(m, th, w, launcher_game_art_height(m, region));

    if (checklist(m))
        draw_verdict_block(m, th, w);
    else {
        const bool ok = launcher_model_rom_verified(m) != 0;
        char text[160];
        // A verified image wins over a merely loaded one, so the three results are, for example,
        // "ROM verified", "ROM not recognized" and "No ROM loaded". The translated text serves as
        // the format, so each translation has to keep its single %s.
        std::snprintf(text, sizeof text, tr(ok ? "%s verified" : m->rom_loaded ? "%s not recognized" : "No %s loaded"),
                      noun(m));
        const float lh = ImGui::GetTextLineHeight();
        // Measures the mark as one line height plus the gap of 6, matching the SameLine below.
        // With w 360, a line height of 16 and text 98 wide the row is 120, so it moves right by
        // 120; a row wider than the card stays at the left edge.
        const float row = lh + 6 + ImGui::CalcTextSize(text).x;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (w - row) * 0.5f));
        state_mark(ok, th);
        ImGui::SameLine(0, 6);
        ImGui::TextColored(launcher_col(ok ? th.good : th.warn), "%s", text);
        ImGui::Dummy(ImVec2(0, 10));
    }

    if (ImGui::BeginTable("meta", 2)) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        auto row = [&](const char* k, const char* v) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextColored(launcher_col(th.text_dim), "%s", tr(k));
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(v);
        };
        // Disc systems are left out because draw_verdict_block has its own Region row, taken from
        // the disc check.
        if (!checklist(m) && m->subtitle && *m->subtitle)
            row("Region", m->subtitle);
        row("File", m->rom_display_name);
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 12));
    browse_buttons(m, th, w);

    if (bios_notice(m)) {
        ImGui::Dummy(ImVec2(0, 10));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        ImGui::TextColored(launcher_col(th.warn), "%s %s", m->bios_file_name, tr("required"));
        if (m->bios_message[0])
            ImGui::TextColored(launcher_col(th.text_dim), "%s", m->bios_message);
        ImGui::TextColored(launcher_col(th.text_dim), "%s", tr("Select it in Settings > System."));
        ImGui::PopTextWrapPos();
    }
    if (m->job_error[0]) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        ImGui::TextColored(launcher_col(th.warn), "%s", m->job_error);
        ImGui::PopTextWrapPos();
    }
    if (m->msu1_patch_offered) {
        ImGui::Dummy(ImVec2(0, 10));
        // Both colours stay pushed until after launcher_card_end and are popped together, outside
        // the if, so the stack balances even when the card is not drawn.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, launcher_col(th.panel_raised));
        ImGui::PushStyleColor(ImGuiCol_Border, launcher_col(th.warn));
        if (launcher_card_begin("msu1_patch_block", 0, w)) {
            ImGui::TextColored(launcher_col(th.warn), "%s", tr("MSU-1 patch available"));
            // A wrap position of 0 means the right edge of the current window's content, unlike
            // the other notices here, which compute theirs from w.
            ImGui::PushTextWrapPos(0);
            // A note from the model replaces the default text and is shown as it is; only the
            // default goes through tr.
            ImGui::TextColored(launcher_col(th.text_dim), "%s",
                               m->msu1_note && *m->msu1_note
                                   ? m->msu1_note
                                   : tr("An MSU-1 patch exists for this game. Patch a copy beside your ROM (the "
                                        "original is never modified)?"));
            ImGui::PopTextWrapPos();
            ImGui::Dummy(ImVec2(0, 8));
            if (ImGui::Button(tr("Patch ROM"), ImVec2(-1, 32)))
                launcher_model_apply_msu1_patch(m);
            ImGui::Dummy(ImVec2(0, th.space_xs));
            if (ImGui::Button(tr("Skip (Play Unpatched)"), ImVec2(-1, 32)))
                launcher_model_skip_msu1_patch(m);
        }
        launcher_card_end();
        ImGui::PopStyleColor(2);
    }
    // The separator belongs to the save row, so one test guards both and no lone line is left at
    // the bottom of the card.
    if (m->has_sram || has_password(m) || has_password_save(m)) {
        ImGui::Dummy(ImVec2(0, 8));
        ImGui::PushStyleColor(ImGuiCol_Separator, launcher_col(th.border));
        ImGui::Separator();
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 6));
        draw_save_row(m, th);
    }
    launcher_card_end();
}

// Replaces the one-line status on disc systems: verdict line, disc selector for multi-disc games,
// then the checklist. The verdict counts only while an image is loaded, so a leftover value cannot
// show beside "No disc selected".
void draw_verdict_block(LauncherModel* m, const LauncherTheme& th, float w)
{
    const bool chosen = m->rom_loaded;
    const int verdict = m->disc_check.verdict;
    const char* text = "No disc selected";
    ImVec4 colour = launcher_col(th.text_dim);
    const LauncherTexture* icon = &g_verdict_none;
    if (chosen) {
        if (verdict == 1) {
            text = "Disc verified";
            colour = launcher_col(th.good);
            icon = &g_verdict_ok;
        } else if (verdict == 2) {
            text = "Disc verified (warnings)";
            colour = launcher_col(th.warn);
            icon = &g_verdict_warn;
        } else if (verdict == 3) {
            text = "Disc verification failed";
            colour = k_failed_red;
            icon = &g_verdict_bad;
        } else {
            // Any verdict other than 1, 2 or 3 lands here and keeps the neutral icon set above.
            text = "Disc not recognized";
            colour = launcher_col(th.warn);
        }
    }
    const float ih = 1.35f * ImGui::GetTextLineHeight();
    // Scales the icon to 1.35 line heights with its own aspect ratio: at a line height of 20 it is
    // 27 high, and a 64 x 32 icon is 54 wide. An icon without a size counts as square, which
    // avoids dividing by zero.
    const float iw = icon->width > 0 && icon->height > 0 ? ih * (float)icon->width / (float)icon->height : ih;
    const char* shown = tr(text);
    const float total = iw + 6 + ImGui::CalcTextSize(shown).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (w - total) * 0.5f));
    // Without a texture the drawn mark stands in, positive only for verdict 1. With no image
    // chosen an empty item fills the place, so the SameLine below still has something to follow.
    if (icon->id)
        ImGui::Image(tex(*icon), ImVec2(iw, ih));
    else if (chosen)
        state_mark(verdict == 1, th);
    else
        ImGui::Dummy(ImVec2(iw, ih));
    ImGui::SameLine(0, 6);
    ImGui::TextColored(colour, "%s", shown);
    ImGui::Dummy(ImVec2(0, 8));

    const int discs = launcher_model_disc_count(m);
    if (discs > 1) {
        ImGui::TextColored(launcher_col(th.text_dim), "%s", tr("Disc Selection"));
        ImGui::Dummy(ImVec2(0, 4));
        const int sel = launcher_model_disc_selected(m);
        ImGui::SetNextItemWidth(w);
        // A negative selection shows an empty preview instead of asking for the label of a disc
        // that does not exist.
        if (ImGui::BeginCombo("##disc_selection", sel >= 0 ? launcher_model_disc_label(m, sel) : "")) {
            for (int i = 0; i < discs; i++) {
                // The index keeps the entries' identities apart even when two discs carry the same
                // label.
                ImGui::PushID(i);
                if (ImGui::Selectable(launcher_model_disc_label(m, i), i == sel))
                    launcher_model_select_disc(m, i);
                if (i == sel)
                    ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::Dummy(ImVec2(0, 10));
    }

    const bool layout_ok = m->disc_check.expected_match != 0;
    const char* note = m->disc_check.note;
    if (ImGui::BeginTable("verdict_checklist", 3)) {
        // The key column is at least 96 wide and grows with the translated "ISO header": a text
        // 100 wide gives 118.
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed,
                                std::max(96.0f, ImGui::CalcTextSize(tr("ISO header")).x + 18));
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28);
        if (chosen) {
            // For Serial and Region the last argument only says that a text was found; nothing is
            // compared with an expected value here.
            kv_row("Serial", m->disc_check.serial, th, true, m->disc_check.serial[0] != 0);
            kv_row("Region", m->disc_check.region, th, true, m->disc_check.region[0] != 0);
            kv_row("ISO header", tr(m->disc_check.iso_header_ok ? "OK" : "Mismatch"), th, true,
                   m->disc_check.iso_header_ok != 0);
            if (m->netplay_enabled) {
                char count[16];
                std::snprintf(count, sizeof count, "%d", m->disc_check.track_count);
                // A track count of 0 still gets a row if there is a note to explain it, with a
                // dash for the number. With neither count nor note the row is left out.
                if (m->disc_check.track_count > 0)
                    kv_row("Tracks", count, th, true, layout_ok);
                else if (note[0])
                    kv_row("Tracks", "\xE2\x80\x94", th, true, layout_ok);
            }
        } else {
            // The same three keys appear before a disc is chosen, so the checklist does not start
            // out empty.
            for (const char* k : {"Serial", "Region", "ISO header"})
                kv_row(k, "\xE2\x80\x94", th, false, false);
        }
        ImGui::EndTable();
    }
    // The note appears only when the layout does not match, and only with netplay enabled, the
    // same condition that brings in the Tracks row.
    if (chosen && m->netplay_enabled && note[0] && !layout_ok) {
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        ImGui::TextColored(launcher_col(th.warn), "%s", note);
        ImGui::PopTextWrapPos();
    }
}
