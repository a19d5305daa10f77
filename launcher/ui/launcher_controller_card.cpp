// The Dashboard's controller card: player tabs, the pad picture, pad modes, the input-source
// combo whose gamepad list merges the pads the mapping store remembers, the player's own and
// the connected ones, Configure with the status dot, and the pak kind with the pak card
// beside or below.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_pad_identity.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_controls.h"
#include "launcher/ui/launcher_theme.h"

namespace {

// Zero-based index of the player whose card is shown. player_tabs writes it on a click, and
// panel_controller_draw puts it back to 0 when the visible player count no longer reaches it.
int s_player_tab;

const char* tr(const char* s) { return launcher_i18n_text(s); }

// One gamepad row of the source combo. The instance is only meaningful for telling pads apart
// while connected is true; a remembered pad that is unplugged carries 0 there, so such rows are
// matched by GUID instead.
struct PadChoice {
    char guid[40];
    char label[64];
    int32_t instance;
    bool connected;
};
// Both the size of the row array in draw_source_selectables and the limit add_choice checks, so
// the two have to stay tied to this one constant.
constexpr int k_max_choices = 32;

// The netplay seat player 1 plays: the launch record's, else the member of the local name.
int netplay_seat(const LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = m->netplay;
    if (!np || !np->user)
        return 0;
    // The launch record has priority, but only while it is active and its local slot is not
    // negative. Otherwise the seat is worked out from the member list below.
    if (np->fill_launch) {
        SkiffLauncherCNetplayLaunch launch{};
        if (np->fill_launch(np->user, &launch) && launch.active && launch.local_slot >= 0)
            return launch.local_slot;
    }
    const char* name = m->settings.player_name;
    // An empty name in the settings falls back to the name the netplay provider reports.
    if (!name[0] && np->player_name)
        name = np->player_name(np->user);
    if (name && *name && np->member_count && np->member_get) {
        const int n = np->member_count(np->user);
        for (int i = 0; i < n; i++) {
            SkiffLauncherCNetplayMember member{};
            // A member without a slot yet counts as sitting at its list position: slot -1 at index
            // 2 gives seat 2, which the card head prints as player 3. If several members share the
            // name, the first one wins.
            if (np->member_get(np->user, i, &member) && std::strcmp(member.display_name, name) == 0)
                return member.slot >= 0 ? member.slot : i;
        }
    }
    return 0;
}

// Appends one row unless the GUID is empty, the list is full or the pad is already there. The
// first entry for a pad is kept and later ones are dropped, so the order of calls in build_choices
// decides which label and state a row gets.
void add_choice(PadChoice* list, int& n, bool psx, const char* guid, const char* label, int32_t instance,
                bool connected)
{
    if (!guid || !*guid || n >= k_max_choices)
        return;
    for (int i = 0; i < n; i++) {
        // Two pads of the same model can share a GUID. On psx a connected pad is therefore
        // compared by instance: instances 3 and 5 with one GUID give two rows. On the other
        // consoles, and for disconnected pads, the GUID alone decides, so the second one is
        // dropped.
        const bool same = psx && connected ? list[i].connected && list[i].instance == instance
                                           : std::strcmp(list[i].guid, guid) == 0;
        if (same)
            return;
    }
    PadChoice& c = list[n++];
    std::snprintf(c.guid, sizeof c.guid, "%s", guid);
    std::snprintf(c.label, sizeof c.label, "%s", launcher_pad_name_is_placeholder(label) ? "Controller" : label);
    c.instance = instance;
    c.connected = connected;
}

// Finds the first live pad with this GUID, or null when it is not plugged in. The result points
// into g_pads itself and is not a copy.
const LauncherPad* connected_pad(const char* guid)
{
    for (int i = 0; i < g_pad_count; i++)
        if (std::strcmp(g_pads[i].guid, guid) == 0)
            return &g_pads[i];
    return nullptr;
}

// Fills list, which must have room for k_max_choices rows, and returns how many were written. On
// psx the remembered pads come first, then the player's own, then the live ones; elsewhere only
// the live ones are listed.
int build_choices(const LauncherModel* m, int p, PadChoice* list)
{
    const bool psx = launcher_model_console_is(m, "psx");
    int n = 0;
    if (psx) {
        const int known = launcher_binds_psx_known_count();
        for (int k = 0; k < known; k++) {
            char guid[40] = {}, name[64] = {};
            if (!launcher_binds_psx_known_at(k, guid, sizeof guid, name, sizeof name))
                continue;
            const LauncherPad* pad = connected_pad(guid);
            // The label is picked in this order: a custom name from the store, then the live pad's
            // own name if it is a real one, then whatever name the store holds.
            const char* label = name;
            if (pad && !launcher_binds_psx_name_is_custom(guid) && !launcher_pad_name_is_placeholder(pad->name))
                label = pad->name;
            add_choice(list, n, psx, guid, label, pad ? int32_t(pad->instance_id) : 0, pad != nullptr);
        }
        // Keeps the player's current pad in the list even when the store does not know it and it
        // is unplugged, so the selection still has a row to show. If the pad was added above,
        // add_choice drops this entry.
        if (m->settings.player_source[p] == 2 && m->settings.player_pad_guid[p][0]) {
            const LauncherPad* pad = connected_pad(m->settings.player_pad_guid[p]);
            add_choice(list, n, psx, m->settings.player_pad_guid[p], m->player_pad_name[p],
                       pad ? int32_t(pad->instance_id) : m->player_pad_instance[p], pad != nullptr);
        }
    }
    for (int i = 0; i < g_pad_count; i++) {
        const char* label = g_pads[i].name;
        // A second pad with the same GUID gets its own row here, so it has to borrow the custom
        // name from the row already listed; otherwise twins would appear under different names.
        if (psx && launcher_binds_psx_name_is_custom(g_pads[i].guid))
            for (int j = 0; j < n; j++)
                if (std::strcmp(list[j].guid, g_pads[i].guid) == 0) {
                    label = list[j].label;
                    break;
                }
        add_choice(list, n, psx, g_pads[i].guid, label, int32_t(g_pads[i].instance_id), true);
    }
    return n;
}

// Makes the pad the player's source and then loads what belongs to it. The source is set first
// because the profile calls get only the model and the player, not the pad; the refresh comes last
// so that it sees the applied profile.
void choose_pad(LauncherModel* m, int p, const PadChoice& c)
{
    launcher_model_set_source(m, p, 2, c.instance, c.label, c.guid);
    if (launcher_model_console_is(m, "psx")) {
        // player_pad_bound holds the instance plus one, with 0 for no instance. An unplugged pad
        // has no live instance to hold on to, so the player is left with the GUID alone.
        if (!c.connected)
            m->settings.player_pad_bound[p] = 0;
        launcher_binds_apply_psx_pad_profile(m, p);
        launcher_binds_refresh(m);
    } else if (launcher_model_console_is(m, "n64")) {
        launcher_binds_refresh(m);
    } else if (launcher_model_console_is(m, "snes")) {
        // The snes call is given the player number counted from 1, while the psx call above gets
        // the zero-based index.
        launcher_binds_apply_snes_pad_profile(m, p + 1);
        launcher_binds_refresh(m);
    }
}

// The picture of the player's pad, fitted into 120 x 78 and centred.
void pad_picture(const LauncherModel* m, int p)
{
    const LauncherSystemProfile* prof = m->system_profile;
    const LauncherTexture* tex = &g_pad;
    // Only a profile with an analog picture switches between images. With no mode list a keyboard
    // player gets the digital one, in step with mode_buttons, which locks Analog in that case.
    // Mode 2 is digital too, and everything else shows analog.
    if (prof && prof->pad_image_analog) {
        const bool no_modes = prof->pad_mode_count < 1;
        if (m->settings.player_source[p] == 1 && no_modes)
            tex = &g_pad_digital;
        else
            tex = m->settings.pad_mode[p == 0 ? 0 : 1] == 2 ? &g_pad_digital : &g_pad_analog;
    }
    const float box_w = 120, box_h = 78;
    const float x0 = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    // Without a usable texture an empty box of the full size is laid out, so the controls below do
    // not jump when the picture becomes available. The size test also keeps zero out of the
    // division below.
    if (!tex->id || tex->width <= 0 || tex->height <= 0) {
        ImGui::SetCursorPosX(x0 + std::max(0.0f, (avail - box_w) / 2));
        ImGui::Dummy(ImVec2(box_w, box_h));
    } else {
        // The smaller ratio keeps the aspect and fits both sides: a 240 x 120 texture gives
        // min(0.5, 0.65) = 0.5 and is drawn at 120 x 60. Textures smaller than the box are scaled
        // up.
        const float s = std::min(box_w / float(tex->width), box_h / float(tex->height));
        const float w = float(tex->width) * s, h = float(tex->height) * s;
        ImGui::SetCursorPosX(x0 + std::max(0.0f, (avail - w) / 2));
        ImGui::Image((ImTextureID)(uintptr_t)tex->id, ImVec2(w, h));
    }
    ImGui::Dummy(ImVec2(0, 6));
}

// Draws one button per pad mode across the width W. The modes come from the system profile, or
// from the Analog and D-Pad pair when the profile lists none.
void mode_buttons(LauncherModel* m, const LauncherTheme& th, int p, float W)
{
    static const LauncherPadMode k_default_modes[2] = {{1, "Analog", 0}, {2, "D-Pad", 0}};
    const LauncherSystemProfile* prof = m->system_profile;
    const bool listed = prof && prof->pad_mode_count > 0;
    const LauncherPadMode* modes = listed ? prof->pad_modes : k_default_modes;
    const int k = listed ? std::min(prof->pad_mode_count, 8) : 2;
    // There are k - 1 gaps of 4 between k buttons: a width of 300 with two modes gives (300 - 4) /
    // 2 = 148 each. k is at least 1 in both cases, so the division holds.
    const float bw = (W - 4.0f * float(k - 1)) / float(k);
    // The mode setting has one entry for the first player and one that all the later players
    // share.
    const int current = m->settings.pad_mode[p == 0 ? 0 : 1];
    for (int i = 0; i < k; i++) {
        if (i)
            ImGui::SameLine(0, 4);
        // A keyboard player cannot pick Analog from the default pair. The lock does not apply to
        // modes a profile lists itself, and a locked mode is not shown as selected even if it is
        // the stored one.
        const bool locked = !listed && m->settings.player_source[p] == 1 && modes[i].id == 1;
        const bool sel = modes[i].id == current && !locked;
        ImGui::PushStyleColor(ImGuiCol_Button, launcher_col(sel ? th.accent : th.frame));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, launcher_col(locked ? th.frame : sel ? th.accent : th.frame_hover));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, launcher_col(locked ? th.frame : th.accent));
        ImGui::PushStyleColor(ImGuiCol_Text, launcher_col(sel ? th.on_accent : locked ? th.text_dim : th.text));
        ImGui::PushID(i);
        if (locked)
            ImGui::BeginDisabled();
        if (ImGui::Button(modes[i].name, ImVec2(bw, 28)) && !locked)
            launcher_model_set_pad_mode(m, p, modes[i].id);
        if (locked)
            ImGui::EndDisabled();
        ImGui::PopID();
        ImGui::PopStyleColor(4);
    }
    ImGui::Dummy(ImVec2(0, 6));
}

void player_tabs(LauncherModel* m, const LauncherTheme& th, int n)
{
    const float W = ImGui::GetContentRegionAvail().x;
    // Tabs share the row but stop growing at 120. Four tabs in 400 get (400 - 12) / 4 = 97 each;
    // two would get 198 and are held to 120.
    const float bw = std::min(120.0f, (W - 4.0f * float(n - 1)) / float(n));
    for (int i = 0; i < n; i++) {
        if (i)
            ImGui::SameLine(0, 4);
        const bool sel = i == s_player_tab;
        const bool has_source = m->settings.player_source[i] != 0;
        ImGui::PushStyleColor(ImGuiCol_Button, launcher_col(sel ? th.accent : th.frame));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, launcher_col(sel ? th.accent : th.frame_hover));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, launcher_col(th.accent));
        ImGui::PushStyleColor(ImGuiCol_Text, launcher_col(sel ? th.on_accent : has_source ? th.text : th.text_dim));
        char label[48];
        // ImGui takes the widget ID from the part after ###, so the tab keeps its identity when
        // the translated caption changes with the language.
        std::snprintf(label, sizeof label, "%s %d###ptab%d", tr("PLAYER"), i + 1, i);
        if (ImGui::Button(label, ImVec2(bw, 30)))
            s_player_tab = i;
        ImGui::PopStyleColor(4);
    }
    ImGui::Dummy(ImVec2(0, th.space_s));
}

void status_row(LauncherModel* m, const LauncherTheme& th, int p, float W)
{
    if (ImGui::Button(tr("Configure"), ImVec2((W - th.space_s) / 2, 32)))
        launcher_model_open_config(m, p);
    ImGui::SameLine(0, th.space_s);
    // The dot and word follow the assigned source, so the keyboard counts as connected as well.
    const bool on = m->settings.player_source[p] != 0;
    const char* word = tr(on ? "connected" : "not assigned");
    const float half = (W - th.space_s) / 2;
    // The width of the drawn group: a dot of radius 5 on both sides of its centre, a gap of 10,
    // then the word. This has to agree with the offsets x + 5 and x + 20 used below.
    const float group = 5 + 5 + 10 + ImGui::CalcTextSize(word).x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float x = at.x + std::max(0.0f, (half - group) / 2);
    const float cy = at.y + 16;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (on)
        dl->AddCircleFilled(ImVec2(x + 5, cy), 5, launcher_u32(th.good));
    else
        dl->AddCircle(ImVec2(x + 5, cy), 5, launcher_u32(th.text_dim), 0, 1.5f);
    // Drawn, not laid out: the button's line would push laid-out text down by its padding.
    dl->AddText(ImVec2(x + 20, cy - ImGui::GetTextLineHeight() / 2), launcher_u32(on ? th.good : th.text_dim), word);
    // Draw list calls do not move the layout cursor, so this reserves the space of the drawn half
    // at the button's height.
    ImGui::Dummy(ImVec2(half, 32));
}

} // namespace

// Combo for the pak kind, shared by the Dashboard card and the configuration page. The scope ID
// keeps its fixed combo label apart from the caller's other widgets.
void pak_kind_picker(LauncherModel* m, int p, float width)
{
    if (!m)
        return;
    ImGui::PushID("pak");
    const bool on = launcher_model_tpak_enabled(m, p) != 0;
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pakkind", tr(on ? "Transfer Pak" : "None"))) {
        // The model offers a toggle rather than a setter here, so picking the row that is already
        // active must do nothing; without the check on the current state it would flip the pak to
        // the other kind.
        if (ImGui::Selectable(tr("None"), !on) && on)
            launcher_model_toggle_tpak(m, p);
        if (ImGui::Selectable(tr("Transfer Pak"), on) && !on)
            launcher_model_toggle_tpak(m, p);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

// Draws the rows of the input source list: None, the keyboard variants, then the gamepads. The
// caller must have the combo open, since only its contents are drawn here. Sources are 0 for none,
// 1 for keyboard and 2 for gamepad.
void draw_source_selectables(LauncherModel* m, int p)
{
    if (!m || p < 0 || p > 7)
        return;
    const bool psx = launcher_model_console_is(m, "psx");
    const int source = m->settings.player_source[p];
    if (ImGui::Selectable(tr("None"), source == 0)) {
        launcher_model_set_source(m, p, 0, 0, nullptr, nullptr);
        if (psx)
            launcher_binds_refresh(m);
    }
    // Keyboard with mouse is a choice for the first player only, and only where the model offers
    // it. The mouse setter takes no player index for that reason.
    if (p > 0 || !m->offers_mouse_source) {
        if (ImGui::Selectable(tr("Keyboard"), source == 1)) {
            launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
            if (psx)
                launcher_binds_refresh(m);
        }
    } else {
        if (ImGui::Selectable(tr("Keyboard + Mouse"), source == 1 && m->settings.mouse_source))
            launcher_model_set_mouse_source(m, 1);
        if (ImGui::Selectable(tr("Keyboard"), source == 1 && !m->settings.mouse_source))
            launcher_model_set_mouse_source(m, 0);
    }
    // Counts gamepad rows from either branch, so that the placeholder at the end appears only when
    // none was drawn.
    int drawn = 0;
    if (launcher_model_console_is(m, "nes")) {
        for (int i = 0; i < g_pad_count; i++, drawn++) {
            const LauncherPad& pad = g_pads[i];
            const int32_t bound = m->settings.player_pad_bound[p];
            // A bound instance decides when there is one: instance 4 is stored as 5. With 0
            // stored, the GUID is compared, and an empty GUID matches nothing.
            const bool sel = source == 2 && (bound ? bound == int32_t(pad.instance_id) + 1
                                                   : pad.guid[0] && std::strcmp(pad.guid, m->settings.player_pad_guid[p]) == 0);
            ImGui::PushID(i);
            if (ImGui::Selectable(pad.name, sel))
                launcher_model_set_source(m, p, 2, int32_t(pad.instance_id), pad.name, pad.guid);
            ImGui::PopID();
        }
    } else {
        PadChoice list[k_max_choices];
        const int n = build_choices(m, p, list);
        for (int i = 0; i < n; i++, drawn++) {
            const PadChoice& c = list[i];
            char text[96];
            // Numbers connected psx pads that share a GUID. If they sit in rows 1 and 3, row 3
            // finds two twins and position 2, so its label ends in #2. A pad without a twin gets
            // no number.
            int twins = 0, position = 0;
            for (int j = 0; psx && c.connected && j < n; j++)
                if (list[j].connected && std::strcmp(list[j].guid, c.guid) == 0) {
                    twins++;
                    if (j <= i)
                        position++;
                }
            if (!c.connected)
                std::snprintf(text, sizeof text, "%s %s", c.label, tr("(disconnected)"));
            else if (twins >= 2)
                std::snprintf(text, sizeof text, "%s #%d", c.label, position);
            else
                std::snprintf(text, sizeof text, "%s", c.label);
            // Claims are checked by instance for connected psx pads, so holding one of two twins
            // does not block the other. A held row is disabled and its click ignored.
            const bool held = psx && c.connected ? launcher_model_gamepad_instance_claimed(m, p, c.instance) != 0
                                                 : launcher_model_gamepad_claimed(m, p, c.guid) != 0;
            bool sel = source == 2 && m->settings.player_pad_guid[p][0] && std::strcmp(m->settings.player_pad_guid[p], c.guid) == 0;
            // The GUID match alone would highlight both twins, so for a connected psx pad the
            // bound instance must agree as well.
            if (sel && psx && c.connected)
                sel = c.instance == m->settings.player_pad_bound[p] - 1;
            ImGui::PushID(i);
            if (ImGui::Selectable(text, sel, held ? ImGuiSelectableFlags_Disabled : 0) && !held)
                choose_pad(m, p, c);
            ImGui::PopID();
        }
    }
    if (!drawn)
        ImGui::Selectable(tr("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
}

void panel_controller_draw(LauncherModel* m, const LauncherTheme& th)
{
    if (!m)
        return;
    // Clamping to at least 1 keeps n - 1 a valid tab index and the tab width division defined,
    // whatever count the model reports.
    const int n = std::clamp(launcher_model_visible_player_count(m), 1, 8);
    if (s_player_tab < 0 || s_player_tab > n - 1)
        s_player_tab = 0;
    if (n >= 2)
        player_tabs(m, th, n);
    const int p = s_player_tab;
    const int ports = launcher_model_pak_ports(m);
    const float gap = th.space_m;
    const float full = ImGui::GetContentRegionAvail().x;
    // The pak card goes beside only if both cards can be at least 300 wide. With a gap of 12 that
    // starts at 612, where each gets (612 - 12) / 2 = 300. The width is split even while the pak
    // is off, so the card does not resize when it is switched on.
    const bool beside = full >= gap + 600 && p < ports;
    const float card_w = beside ? (full - gap) / 2 : full;
    // The outer card is only a frame around the player's card, so its background is transparent.
    // The colour is popped straight after the begin call so that the inner card gets its normal
    // background.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const bool outer = launcher_card_begin("pc", 0, card_w, false);
    ImGui::PopStyleColor();
    if (outer) {
        char id[16];
        std::snprintf(id, sizeof id, "player%d", p);
        if (launcher_card_begin(id, 0, card_w)) {
            // The scope differs per player, so widgets with fixed names such as ##src keep
            // separate state from tab to tab.
            ImGui::PushID(p);
            const float W = ImGui::GetContentRegionAvail().x;
            char head[64];
            if (p == 0 && m->netplay_enabled)
                std::snprintf(head, sizeof head, "%s %d / %s", tr("PLAYER"), netplay_seat(m) + 1, tr("NETPLAY"));
            else
                std::snprintf(head, sizeof head, "%s %d", tr("PLAYER"), p + 1);
            eyebrow_tracked(head);
            pad_picture(m, p);
            if (m->offers_pad_mode && m->offers_analog)
                mode_buttons(m, th, p, W);
            ImGui::SetNextItemWidth(W);
            if (ImGui::BeginCombo("##src", tr(launcher_model_player_src_label(m, p)))) {
                draw_source_selectables(m, p);
                ImGui::EndCombo();
            }
            ImGui::Dummy(ImVec2(0, 4));
            status_row(m, th, p, W);
            if (p < ports) {
                ImGui::Dummy(ImVec2(0, 6));
                pak_kind_picker(m, p, W);
            }
            ImGui::PopID();
        }
        // Both end calls run whatever their begin call returned; moving one inside its condition
        // would leave the nesting unbalanced when a card is clipped.
        launcher_card_end();
    }
    launcher_card_end();
    if (p < ports && launcher_model_tpak_enabled(m, p)) {
        // SameLine refers to the last item laid out, which must be the outer card, so nothing may
        // be drawn between its end and this line.
        if (beside)
            ImGui::SameLine(0, gap);
        else
            ImGui::Dummy(ImVec2(0, gap));
        draw_pak_card(m, th, p, card_w);
    }
}
