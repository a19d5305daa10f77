// The pak cards (one per player whose pak is on, in columns of at least 300 pixels; the body
// shows the pak, the cartridge and its save, with insert, change, remove and the battery
// save) and the light-sensor card (live daylight at a postal code and country, or a fixed
// level).
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_controls.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"

namespace {

// Edit flags of the postal code and country rows. They live outside the draw functions because the
// card is redrawn from scratch each frame and a half-typed entry has to survive between frames.
bool s_zip_editing, s_cc_editing;
// Drafts for those two rows, holding up to 15 and 7 bytes plus the terminator. They are filled
// from the settings when Edit is pressed, so redrawing does not overwrite what is being typed.
char s_zip_buf[16], s_cc_buf[8];

const char* tr(const char* s) { return launcher_i18n_text(s); }

// Returns a pointer into path, not a copy, so it is good only as long as path is. Both separators
// count: "a/b\c.gb" gives "c.gb", a path without one comes back whole, and one that ends in a
// separator gives an empty string.
const char* file_part(const char* path)
{
    const char* cut = path;
    for (const char* c = path; *c; c++)
        if (*c == '/' || *c == '\\')
            cut = c + 1;
    return cut;
}

// The texture fitted into w x h keeping its aspect; an empty space of that size without it.
void fitted(const LauncherTexture& t, float w, float h)
{
    // A zero width or height would divide by zero below. The dummy takes the full box, so the
    // layout stays the same without a picture.
    if (!t.id || t.width <= 0 || t.height <= 0) {
        ImGui::Dummy(ImVec2(w, h));
        return;
    }
    // The smaller ratio makes both sides fit. A 176 x 112 texture in an 88 x 112 box gets min(0.5,
    // 1) = 0.5 and is drawn 88 x 56. Small textures are scaled up the same way.
    const float s = std::min(w / float(t.width), h / float(t.height));
    ImGui::Image((ImTextureID)(uintptr_t)t.id, ImVec2(float(t.width) * s, float(t.height) * s));
}

// Ends with SameLine, so whatever the caller draws next lands on the label's line. The
// frame-padding call lowers the text to line up with the buttons and fields beside it.
void muted_label(const LauncherTheme& th, const char* label)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_col(th.text_dim), "%s", tr(label));
    ImGui::SameLine(0, th.space_m);
}

// Places the next control of width w at the right edge of the line.
void at_right(float w)
{
    const float x = ImGui::GetWindowContentRegionMax().x - w;
    // SameLine measures its offset from the window's left edge, as the content maximum does. When
    // the control is wider than the space, the cursor's own x is used instead of a position
    // further left.
    ImGui::SameLine(std::max(x, ImGui::GetCursorPosX()));
}

// One settings row with two states: the value with an Edit button, or a field with Save and
// Cancel. The caller owns editing and buf and keeps them between frames; value is only read and
// must not be null. The model changes through save alone.
void text_row(const LauncherTheme& th, const char* label, const char* id, bool& editing, char* buf, size_t size,
              float min_field, const char* value, const char* empty, void (*save)(LauncherModel*, const char*),
              LauncherModel* m)
{
    // Rows on the same card share the button labels Save, Cancel and Edit; the pushed id keeps
    // their ImGui ids apart.
    ImGui::PushID(id);
    muted_label(th, label);
    if (editing) {
        // 156 is the two 78 pixel buttons, plus a gap before each. With 400 pixels left and a gap
        // of 8 the field gets 400 - 156 - 16 = 228, and it does not shrink below min_field.
        const float field = std::max(min_field, ImGui::GetContentRegionAvail().x - 156 - 2 * th.space_s);
        ImGui::SetNextItemWidth(field);
        char fid[24];
        std::snprintf(fid, sizeof fid, "##%s", id);
        const bool enter = ImGui::InputText(fid, buf, size, ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine(0, th.space_s);
        // The button stands first in the condition on purpose: with enter first, the short circuit
        // would skip drawing Save on the frame Enter is pressed.
        if (ImGui::Button(tr("Save"), ImVec2(78, 28)) || enter) {
            save(m, buf);
            editing = false;
        }
        ImGui::SameLine(0, th.space_s);
        // Cancel leaves the draft in buf. That is harmless, as Edit overwrites it with the stored
        // value before the field shows again.
        if (ImGui::Button(tr("Cancel"), ImVec2(78, 28)))
            editing = false;
    } else {
        if (value[0])
            ImGui::TextColored(launcher_col(th.text), "%s", value);
        else
            ImGui::TextColored(launcher_col(th.text_dim), "%s", empty);
        at_right(78);
        if (ImGui::Button(tr("Edit"), ImVec2(78, 28))) {
            std::snprintf(buf, size, "%s", value);
            editing = true;
        }
    }
    ImGui::PopID();
}

} // namespace

// Lays the body out by absolute positions from the starting cursor o: the pak picture at the left,
// and a text and button column 100 pixels in. The port p counts from 0 and must be below 4.
void pak_body_transfer(LauncherModel* m, const LauncherTheme& th, int p)
{
    if (!m || p < 0 || p > 3)
        return;
    const ImVec2 o = ImGui::GetCursorPos();
    const float w = std::min(ImGui::GetContentRegionAvail().x, 420.0f);
    const float x1 = o.x + 100;
    // With 500 pixels available w is capped at 420 and the column gets 320; with 150 available it
    // would get 50 and is held at 80.
    const float bw = std::max(80.0f, w - 100);
    const char* rom = m->settings.tpak_rom_path[p];
    const bool cart = rom[0] != 0;
    const SkiffLauncherCTpakInfo& info = m->tpak_info[p];
    // The cartridge details are used only when a path is set and both the model's flag and the
    // record's own flag agree. Otherwise the title falls back to the file name.
    const bool valid = cart && m->tpak_info_valid[p] && info.valid;
    fitted(g_tpak, 88, 112);
    ImGui::SetCursorPos(ImVec2(x1, o.y));
    fitted(g_cart[0], 28, 28);
    // Scratch space for the shortened texts. It is reused for title, subtitle and save name, so
    // each one has to be drawn before the next elide_left call.
    char line[256];
    ImGui::SetCursorPos(ImVec2(x1 + 32, o.y + 2));
    const char* title = !cart ? tr("Empty") : valid && info.title[0] ? info.title : file_part(rom);
    ImGui::TextColored(launcher_col(cart ? th.text : th.text_dim), "%s", elide_left(title, bw - 32, line, sizeof line));
    ImGui::SetCursorPos(ImVec2(x1 + 32, o.y + 2 + ImGui::GetTextLineHeight() + 4));
    const char* sub = !cart ? tr("No cartridge") : valid && info.message[0] ? info.message : tr("No save data");
    ImGui::TextColored(launcher_col(th.text_dim), "%s", elide_left(sub, bw - 32, line, sizeof line));
    ImGui::SetCursorPos(ImVec2(x1, o.y + 48));
    if (ImGui::Button(tr(cart ? "Change cartridge..." : "Insert cartridge..."), ImVec2(bw, 28)))
        ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                     [m, p](const char* path) {
                         // Null means the pick was cancelled, and the cartridge in place is kept.
                         // The built-in browser answers on a later frame, after this function has
                         // returned, which is why m and p are captured by value; the model has to
                         // outlive the pick.
                         if (path)
                             launcher_model_set_tpak_rom(m, p, path);
                     });
    if (!cart) {
        // Moving the cursor alone does not grow the card, so an empty item is placed below the 112
        // pixel picture to claim the height.
        ImGui::SetCursorPos(ImVec2(o.x, o.y + 122));
        ImGui::Dummy(ImVec2(0, 0));
        return;
    }
    ImGui::SetCursorPos(ImVec2(x1, o.y + 80));
    if (ImGui::Button(tr("Remove"), ImVec2(bw, 26))) {
        launcher_model_clear_tpak(m, p);
        // The toggle runs only if clearing left the pak switched off; an unconditional toggle
        // would switch off one that is still on.
        if (!launcher_model_tpak_enabled(m, p))
            launcher_model_toggle_tpak(m, p); // Remove empties the pak; it stays plugged in
    }
    ImGui::SetCursorPos(ImVec2(o.x, o.y + 122));
    ImGui::TextColored(launcher_col(th.text_dim), "%s", tr("Battery save"));
    const char* save = m->settings.tpak_save_path[p];
    ImGui::TextUnformatted(elide_left(save[0] ? file_part(save) : tr("Default (runtime chooses)"), w, line, sizeof line));
    const float half = (w - th.space_s) / 2;
    if (ImGui::Button(tr("Browse save..."), ImVec2(half, 26)))
        ui_pick_file(m, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)", [m, p](const char* path) {
            if (path)
                launcher_model_set_tpak_save(m, p, path);
        });
    ImGui::SameLine(0, th.space_s);
    if (ImGui::Button(tr("Use default"), ImVec2(half, 26)))
        launcher_model_set_tpak_save(m, p, "");
}

// Nests two cards: a transparent outer one that holds the column's width, and the visible one
// inside it. Each end call runs whether or not its begin returned true, so the pairs stay
// balanced.
void draw_pak_card(LauncherModel* m, const LauncherTheme& th, int p, float width)
{
    if (!m)
        return;
    char id[16];
    std::snprintf(id, sizeof id, "pk%d", p);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const bool outer = launcher_card_begin(id, 0, width, false);
    // Popped before the inner card begins, so that only the outer one is transparent.
    ImGui::PopStyleColor();
    if (outer) {
        std::snprintf(id, sizeof id, "pak%d", p);
        if (launcher_card_begin(id, 0, width)) {
            ImGui::PushID(p);
            const bool on = launcher_model_tpak_enabled(m, p) != 0;
            char head[96];
            std::snprintf(head, sizeof head, "%s %d - %s", tr("PLAYER"), p + 1, tr(on ? "Transfer Pak" : "None"));
            // Only the bytes a to z are changed, which leaves the multi-byte UTF-8 characters of a
            // translated heading intact.
            for (char* c = head; *c; c++)
                if (*c >= 'a' && *c <= 'z')
                    *c = char(*c - 'a' + 'A');
            eyebrow_tracked(head);
            if (on)
                pak_body_transfer(m, th, p);
            ImGui::PopID();
        }
        launcher_card_end();
    }
    launcher_card_end();
}

void panel_tpak_draw(LauncherModel* m, const LauncherTheme& th)
{
    if (!m)
        return;
    // The enabled ports are gathered before anything is drawn, because the column count depends on
    // how many cards there will be.
    int cards[4], n = 0;
    // Four is the size of cards and the number of ports pak_body_transfer accepts.
    const int ports = std::min(launcher_model_pak_ports(m), 4);
    for (int p = 0; p < ports; p++)
        if (launcher_model_tpak_enabled(m, p))
            cards[n++] = p;
    if (!n)
        return;
    const float gap = th.space_m;
    const float W = ImGui::GetContentRegionAvail().x;
    // One gap is added to W because n columns have only n - 1 gaps. With a gap of 12, W = 920
    // gives 932 / 312, so 2 columns of (920 - 12) / 2 = 454 pixels; W = 924 is the first width to
    // give 3. The upper bound n lets a single card take the whole width.
    const int columns = std::clamp(int((W + gap) / (300 + gap)), 1, n);
    float card_w = (W - float(columns - 1) * gap) / float(columns);
    if (card_w < 1)
        card_w = W;
    for (int i = 0; i < n; i++) {
        draw_pak_card(m, th, cards[i], card_w);
        if (i + 1 < n) {
            // With 3 cards in 2 columns, card 0 is followed by SameLine, card 1 by a vertical gap
            // and card 2 by nothing.
            if ((i + 1) % columns)
                ImGui::SameLine(0, gap);
            else
                ImGui::Dummy(ImVec2(0, gap));
        }
    }
}

void panel_solar_draw(LauncherModel* m, const LauncherTheme& th)
{
    if (!m)
        return;
    if (launcher_card_begin("solar")) {
        eyebrow_tracked(tr("SOLAR SENSOR"));
        // Source 0 is live and any other value counts as fixed. It is read before the buttons, so
        // a press changes the rows below from the next frame on.
        const bool live = m->settings.solar_source == 0;
        muted_label(th, "Light source");
        at_right(96 * 2 + th.space_s);
        if (ImGui::Button(live ? "Live \xE2\x9C\x93" : "Live", ImVec2(96, 28)))
            launcher_model_set_solar_source(m, 0);
        launcher_tooltip_delayed("Read the current sunlight where you are.");
        ImGui::SameLine(0, th.space_s);
        if (ImGui::Button(!live ? "Fixed \xE2\x9C\x93" : "Fixed", ImVec2(96, 28)))
            launcher_model_set_solar_source(m, 1);
        launcher_tooltip_delayed("Hold a chosen level. Makes no network request.");
        ImGui::Dummy(ImVec2(0, 4));
        if (!live) {
            muted_label(th, "Level");
            at_right(200);
            // The slider works on a copy; the model changes only through its setter, and the next
            // frame reads the stored step back.
            int step = m->settings.solar_manual_step;
            ImGui::SetNextItemWidth(200);
            if (ImGui::SliderInt("##solarlevel", &step, 0, 8, "%d / 8"))
                launcher_model_set_solar_manual_step(m, step);
        } else {
            text_row(th, "Postal code", "solarzip", s_zip_editing, s_zip_buf, sizeof s_zip_buf, 80,
                     m->settings.solar_zip, "(not set \xE2\x80\x94 sensor stays dark)", launcher_model_set_solar_zip, m);
            ImGui::Dummy(ImVec2(0, 4));
            text_row(th, "Country", "solarcc", s_cc_editing, s_cc_buf, sizeof s_cc_buf, 60, m->settings.solar_country,
                     "us", launcher_model_set_solar_country, m);
            ImGui::Dummy(ImVec2(0, 4));
            muted_label(th, "Full sun");
            at_right(200);
            // A stored value of zero or less counts as not set and shows as 900. Nothing is
            // written until the slider is moved.
            int level = m->settings.solar_full_sun > 0 ? m->settings.solar_full_sun : 900;
            ImGui::SetNextItemWidth(200);
            if (ImGui::SliderInt("##solarfullsun", &level, 300, 1200, "%d W/m\xC2\xB2"))
                launcher_model_set_solar_full_sun(m, level);
            launcher_tooltip_delayed("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
        }
    }
    launcher_card_end();
}
