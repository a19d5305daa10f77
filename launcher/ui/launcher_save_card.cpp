// The Dashboard's save card: one card per memory-card slot (picture, switch, file, the strip
// of fifteen blocks, Browse and New), or the SAVES card; and the save row the game card also
// ends with: the game password and the battery save with Import and Clear (see
// launcher_cards.h).
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_model_util.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_layouts.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/plat_dir.h"

namespace {

// Blocks on a card; block b is bit b of the mask the model returns, so bits 0 to 14 count.
constexpr int k_blocks = 15;
constexpr float k_switched_off_alpha = 0.4f;

// Edit state of the password row, kept between frames. There is one copy, so each card that ends
// with the save row shows the same draft.
bool s_pw_editing;
char s_pw_buf[128];

const char* tr(const char* s) { return launcher_i18n_text(s); }

const char* const k_card_patterns[] = {"*.mcd", "*.mcr", "*.mc"};

// Builds a new list per call because the picker takes ownership of the one it is given.
std::vector<std::string> card_patterns() { return {k_card_patterns[0], k_card_patterns[1], k_card_patterns[2]}; }

// The battery save exists: a path that opens for reading and reports a size.
bool save_exists(const LauncherModel* m)
{
    uint64_t size = 0;
    return !lm_empty(m->sram_path) && lm_file_opens(m->sram_path) && plat_file_info(m->sram_path, &size, nullptr) == 1;
}

// The file-name part cut at the right behind "…" to fit w (the ellipsis alone when nothing fits).
std::string elide_right(const char* text, float w)
{
    // With no room at all (w of zero or less) the text comes back whole, not cut.
    std::string s = text;
    if (w <= 0 || ImGui::CalcTextSize(s.c_str()).x <= w)
        return s;
    // Tries ever shorter prefixes, from one byte less down to none: "save.srm" is first tried as
    // "save.sr…". The decrement happens inside the condition, so n runs from size - 1 to 0 and an
    // empty text skips the loop.
    for (size_t n = s.size(); n-- > 0;) {
        // A byte of the form 10xxxxxx continues a UTF-8 character, and cutting in front of it
        // would split that character. Such positions are passed over.
        if (n && ((unsigned char)s[n] & 0xC0) == 0x80)
            continue;
        std::string candidate = s.substr(0, n) + "\xE2\x80\xA6";
        if (ImGui::CalcTextSize(candidate.c_str()).x <= w)
            return candidate;
    }
    return "\xE2\x80\xA6";
}

// Draws one slot as a transparent card around a visible one, like the pak cards. With fill the
// card takes the height left in the panel and does not scroll; otherwise its height is left to the
// card.
void memcard_slot(LauncherModel* m, const LauncherTheme& th, int i, float card_w, bool fill)
{
    // Read before the card begins, because inside it the available region is the card's own.
    const float fill_h = ImGui::GetContentRegionAvail().y;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    char id[16];
    std::snprintf(id, sizeof id, "mcc%d", i);
    const int no_scroll = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    const bool outer = fill ? launcher_card_begin_fixed(id, card_w, fill_h, false, no_scroll)
                            : launcher_card_begin(id, 0, card_w, false);
    ImGui::PopStyleColor();
    if (outer) {
        std::snprintf(id, sizeof id, "mcp%d", i);
        const bool inner = fill ? launcher_card_begin_fixed(id, card_w, 0, true, no_scroll)
                                : launcher_card_begin(id, 0, card_w);
        if (inner) {
            // Each slot has the same Enabled, Browse and New labels, so the slot number goes into
            // their ids.
            ImGui::PushID(i);
            const bool on = m->settings.memcard_enabled[i] != 0;
            float h = 108;
            // Filling, the picture gets the height that half the width gives at 37 to 41, but
            // leaves 110 pixels for the rows below. With 272 x 300 available that is min(150.7,
            // 190) = 150.7. The result is kept between 92 and 200.
            if (fill)
                h = std::clamp(std::min(ImGui::GetContentRegionAvail().x * 0.5f * 41 / 37,
                                        ImGui::GetContentRegionAvail().y - 110),
                               92.0f, 200.0f);
            const ImVec2 top = ImGui::GetCursorPos();
            // The width follows the texture's proportions. Without a usable texture 37 to 41
            // stands in, so a height of 108 reserves about 97 pixels and the text column stays in
            // place.
            const float pic_w = g_memcard.id && g_memcard.height > 0 ? h * g_memcard.width / g_memcard.height : 37.0f / 41 * h;
            if (g_memcard.id)
                ImGui::Image((ImTextureID)(intptr_t)g_memcard.id, ImVec2(pic_w, h));
            else
                ImGui::Dummy(ImVec2(pic_w, h));
            const float right = top.x + pic_w + 14;
            ImGui::SetCursorPos(ImVec2(right, top.y));
            // The checkbox flips this copy and the model is changed through the toggle. The rest
            // of the card is drawn with the old state until the next frame.
            bool enabled = on;
            if (ImGui::Checkbox(tr("Enabled"), &enabled))
                launcher_model_toggle_memcard(m, i);
            ImGui::SetCursorPos(ImVec2(right, top.y + ImGui::GetFrameHeight() + 10));
            char name[160];
            if (m->settings.memcard_path[i][0])
                std::snprintf(name, sizeof name, "%s", lm_last_component(m->settings.memcard_path[i]));
            else
                std::snprintf(name, sizeof name, "%s %d", tr("Memory Card"), i + 1);
            ImGui::TextColored(launcher_col(on ? th.accent : th.text_dim), "%s", name);
            ImGui::SetCursorPos(ImVec2(right, top.y + ImGui::GetFrameHeight() + 10 + ImGui::GetTextLineHeight() + 6));
            // A mask of binary 101 means that blocks 0 and 2 are used, and the text reads "2 /
            // 15".
            const int mask = launcher_model_memcard_blocks_used(m, i);
            int used = 0;
            for (int b = 0; b < k_blocks; b++)
                used += (mask >> b) & 1;
            ImGui::TextColored(launcher_col(th.text_dim), "%d / 15", used);

            ImGui::SetCursorPos(ImVec2(top.x, top.y + h + 14));
            // Dims the strip and the buttons of a slot that is switched off; the buttons still
            // work. It multiplies the current alpha, so dimming set further out is kept, and it
            // has to be popped before this block ends.
            ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (on ? 1.0f : k_switched_off_alpha));
            // 56 is the 14 gaps of 4 pixels between 15 blocks. With 272 pixels available a block
            // is (272 - 56) / 15 = 14.4 wide; from 326 on it stays at 18.
            const float side = std::min(18.0f, (ImGui::GetContentRegionAvail().x - 56) / k_blocks);
            const ImVec2 s0 = ImGui::GetCursorScreenPos();
            ImDrawList* dl = ImGui::GetWindowDrawList();
            for (int b = 0; b < k_blocks; b++) {
                const ImVec2 a(s0.x + b * (side + 4), s0.y), z(a.x + side, a.y + side);
                dl->AddRectFilled(a, z, launcher_u32((mask >> b) & 1 ? th.accent : th.frame), 3);
                dl->AddRect(a, z, launcher_u32(th.border), 3, 0, 1);
            }
            // Shapes added to the draw list do not move the cursor, so this reserves the strip's
            // space for the layout.
            ImGui::Dummy(ImVec2(k_blocks * side + 56, side));
            // When filling, the spacer takes what is left above the 32 pixel buttons and so pushes
            // them to the bottom edge, with at least 16 pixels in between.
            ImGui::Dummy(ImVec2(0, fill ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32) : 16));
            const float bw = (ImGui::GetContentRegionAvail().x - th.space_s) / 2;
            if (ImGui::Button(tr("Browse"), ImVec2(bw, 32)))
                ui_pick_file(m, "Select memory card image", card_patterns(), "PS1 memory card (.mcd .mcr .mc)",
                             [m, i](const char* path) {
                                 if (path)
                                     launcher_model_set_memcard_path(m, i, path);
                             });
            ImGui::SameLine(0, th.space_s);
            if (ImGui::Button(tr("New"), ImVec2(bw, 32))) {
                // Built by hand because ui_pick_file makes only open requests, and a new card
                // needs a save request that can name a file not there yet.
                PickRequest r;
                r.kind = 1;
                r.title = "Create new memory card";
                r.patterns = card_patterns();
                r.filter_label = "PS1 memory card (.mcd)";
                r.on_pick = [m, i](const char* path) {
                    if (path)
                        launcher_model_new_memcard(m, i, path);
                };
                ui_pick(m, std::move(r));
            }
            ImGui::PopStyleVar();
            ImGui::PopID();
        }
        launcher_card_end();
    }
    launcher_card_end();
}

} // namespace

// Chooses by the system profile: save kind 2 gets a card per slot, while any other kind, or no
// profile, gets the single card with the save row. The model must not be null.
void panel_save_draw(LauncherModel* m, const LauncherTheme& th)
{
    const LauncherSystemProfile* prof = m->system_profile;
    if (!prof || prof->save_kind != 2) {
        if (launcher_card_begin("save")) {
            eyebrow_tracked(tr("SAVES"));
            draw_save_row(m, th);
        }
        launcher_card_end();
        return;
    }
    // Any slot count other than 1 or 2 is treated as 2.
    const int slots = prof->save_slots == 1 || prof->save_slots == 2 ? prof->save_slots : 2;
    const float gap = th.space_s, w = ImGui::GetContentRegionAvail().x;
    const float card_w = w < 300 ? w : 300;
    // With a gap of 8 and cards of 300, a width of 620 gives 628 / 308, so 2 columns, and 600
    // gives only 1. Below 300 the card shrinks to the width and the quotient is exactly 1.
    const int cols = std::clamp((int)((w + gap) / (gap + card_w)), 1, slots);
    // At 180 pixels or less the cards keep their natural height even if filling was asked for.
    const bool fill = g_save_fill_h && ImGui::GetContentRegionAvail().y > 180;
    for (int i = 0; i < slots; i++) {
        if (i % cols == 0) {
            if (i)
                ImGui::Dummy(ImVec2(0, gap));
        } else
            ImGui::SameLine(0, gap);
        memcard_slot(m, th, i, card_w, fill);
    }
    // The request to fill holds for one drawing of the slots, so it has to be set again before the
    // next.
    g_save_fill_h = false;
}

// Draws up to two independent rows: the password if the model has either password path, and the
// battery save if it has SRAM. With neither it draws nothing.
void draw_save_row(LauncherModel* m, const LauncherTheme& th)
{
    const bool pw_file = !lm_empty(m->password_text_path), pw_save = !lm_empty(m->password_save_path);
    if (pw_file || pw_save) {
        // One label for the row: this program's host gives a single one.
        const char* label = !lm_empty(m->password_label) ? m->password_label : "Password";
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(launcher_col(th.text_dim), "%s", tr(label));
        ImGui::SameLine(0, th.space_l);
        if (s_pw_editing) {
            // 168 is the two 84 pixel buttons, with a gap before each; the field keeps at least 80
            // pixels.
            ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 168 - 2 * th.space_s));
            // Enter does not commit here, unlike in the light-sensor rows; the Save button is the
            // only way.
            ImGui::InputText("##pwedit", s_pw_buf, sizeof s_pw_buf);
            ImGui::SameLine(0, th.space_s);
            if (ImGui::Button((std::string(tr("Save")) + "##pwsave").c_str(), ImVec2(84, 30))) {
                launcher_model_password_commit(m, s_pw_buf);
                s_pw_editing = false;
            }
            ImGui::SameLine(0, th.space_s);
            if (ImGui::Button((std::string(tr("Cancel")) + "##pwcancel").c_str(), ImVec2(84, 30)))
                s_pw_editing = false;
        } else {
            if (m->password_display[0])
                ImGui::TextUnformatted(m->password_display);
            else
                ImGui::TextColored(launcher_col(th.text_dim), "%s", tr("(Not set)"));
            // After the text the cursor is back at the start of a line, so its x plus the
            // available width is the right edge, less the button's 84 pixels.
            ImGui::SameLine(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 84);
            if (ImGui::Button((std::string(tr("Edit")) + "##pwedit_btn").c_str(), ImVec2(84, 30))) {
                // Each edit starts from the password now shown, cut to 127 bytes if it is longer,
                // not from a cancelled draft.
                std::snprintf(s_pw_buf, sizeof s_pw_buf, "%s", m->password_display);
                s_pw_editing = true;
            }
        }
        // Ends here without the battery row, so that no empty gap is left below the password.
        if (!m->has_sram)
            return;
        ImGui::Dummy(ImVec2(0, 4));
    }
    if (!m->has_sram)
        return;
    // Checked against the file system on each draw, so an imported or cleared save shows on the
    // next frame without a flag to keep up to date.
    const bool exists = save_exists(m);
    const float x0 = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_col(th.text_dim), "%s", tr("Save"));
    ImGui::SameLine(x0 + 76);
    if (exists) {
        // Leaves room for both buttons, the gap between them and a margin. With 400 pixels left
        // and gaps of 8 and 12 the name gets 400 - 176 - 12 = 212.
        const float room = ImGui::GetContentRegionAvail().x - (th.space_s + 168) - th.space_m;
        ImGui::TextUnformatted(elide_right(lm_last_component(m->sram_path), room).c_str());
    } else
        ImGui::TextColored(launcher_col(th.text_dim), "%s", tr("no save yet"));
    ImGui::SameLine(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - (168 + th.space_s));
    if (ImGui::Button("Import##sram", ImVec2(84, 30)))
        ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)", [m](const char* path) {
            if (path)
                launcher_model_import_sram(m, path);
        });
    ImGui::SameLine(0, th.space_s);
    // Clear is greyed out when there is no save file. The end call must run in both cases, since
    // begin opens a scope even when it disables nothing.
    ImGui::BeginDisabled(!exists);
    if (ImGui::Button((std::string(tr("Clear")) + "##sram").c_str(), ImVec2(84, 30)))
        launcher_model_clear_sram(m);
    ImGui::EndDisabled();
}
