// The room's "Lobby Settings" dialog: how others reach the room, and the match settings the
// host edits and guests read back from the room every frame.
#include <cstdio>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_lobby.h"
#include "launcher/ui/launcher_np_widgets.h"

namespace {

// Asked of the back end once per run: a router's public address does not change while the
// launcher shows.
bool s_public_ip_fetched;
// Filled on the first drawing of a LAN room and kept for later frames: the address the callback
// gave, or the text "Unavailable".
char s_public_ip[64];

constexpr const char* k_forward_help =
    "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the Port "
    "shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join Direct with "
    "your Public IP and that Port.\n3. Players on your local network can keep using the LAN IP Address.\n\nRouter "
    "menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.";
constexpr const char* k_manual_delay_help =
    "Off (default): at match start the host sets input delay from the highest peer latency in the lobby.\n\nOn: use "
    "the frame value to the right for every player.";
// The \x escapes are UTF-8 bytes, and the literals are split right after them because a hex escape
// takes in every hex digit that follows: joined up, "\xA7" and "59" would be read as one escape.
// Keep the splits when editing the text.
constexpr const char* k_delay_help =
    "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max peer RTT "
    "(\xC2\xA7" "59/\xC2\xA7" "60 WAN-aware):\n  0\xE2\x80\x93" "50 ms \xE2\x86\x92 4, 50\xE2\x80\x93" "80 \xE2\x86\x92 5, "
    "80\xE2\x80\x93" "120 \xE2\x86\x92 7,\n  120\xE2\x80\x93" "160 \xE2\x86\x92 8, 160\xE2\x80\x93" "200 \xE2\x86\x92 9, "
    "200+ \xE2\x86\x92 10.\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync "
    "(Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) "
    "+ 3  (min 3, max 20)\n\nToo low stalls when packets arrive late. Too high adds input lag for everyone.";
constexpr const char* k_manual_prediction_help =
    "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame value to "
    "the right.\n\nLocked when Disable Rollback is on (delay-sync).";
// The automatic range quoted here is narrower than the manual one: D = 2 gives P = 6 and D = 12
// gives 16, while the field in the dialog accepts 2 to 16.
constexpr const char* k_prediction_help =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\nTip: "
    "prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the same "
    "relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until the buffer "
    "refills; sustained freezes raise delay.";
constexpr const char* k_multitap_help =
    "Host-enforced DualShock sticks on multitap tap seats for this match (match_caps.multitap_analog). Off = faithful "
    "digital taps. Peers apply the host setting at launch.";

// In seconds, the unit of ImGui's HoveredIdTimer.
constexpr float k_tip_delay = 0.40f; // as the launcher's other delayed tooltips

// Both bounds are inclusive: clamp(1, 2, 20) gives 2 and clamp(25, 2, 20) gives 20.
int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Describes the item submitted just before the call, so it has to follow that item directly.
// Disabled items count as hovered too, which lets guests and locked rows still show their help.
void tip(const char* text)
{
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) || GImGui->HoveredIdTimer < k_tip_delay)
        return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(360);
    // Drawn unformatted, so a percent sign in a help text is shown as it stands.
    ImGui::TextUnformatted(np_tr(text));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// The field stays an InputText so its text can be selected and copied. InputText wants a writable
// buffer even when read-only, which is why callers pass local arrays instead of model strings.
// Hovered and active colours equal the resting one, so the field does not react like an editable
// one.
void readonly_field(const char* label, char* text, size_t size, const LauncherTheme& th, float width)
{
    const ImVec4 b = np_col(th.frame);
    const ImVec4 frame(b.x * 0.65f, b.y * 0.65f, b.z * 0.65f, b.w * 0.65f);
    ImGui::PushStyleColor(ImGuiCol_Text, np_col(th.text_dim));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
    ImGui::SetNextItemWidth(width);
    ImGui::InputText(label, text, size, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(4);
}

// A click does nothing; the button is only something to hover. The label is also the ImGui id, so
// two help buttons in one window need different text after "##".
void help_button(const char* label, const char* text)
{
    const float h = ImGui::GetFrameHeight();
    ImGui::Button(label, ImVec2(h, h));
    tip(text);
}

void room_lines(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, const LauncherTheme& th)
{
    const float avail = ImGui::GetContentRegionAvail().x;
    if (m->in_lan_room) {
        // The last colon splits the endpoint: "myhost:9000" gives "myhost" and "9000". Without a
        // colon the whole text is the address and the port stays 7777.
        char ip[64] = "", port[16] = "7777";
        const char* colon = std::strrchr(m->lan_endpoint, ':');
        if (colon) {
            std::snprintf(ip, sizeof ip, "%.*s", int(colon - m->lan_endpoint), m->lan_endpoint);
            std::snprintf(port, sizeof port, "%s", colon + 1);
        } else
            std::snprintf(ip, sizeof ip, "%.63s", m->lan_endpoint);
        // The flag is set before the call, so a failed lookup is remembered too and not repeated
        // every frame. A missing callback, a zero result and an empty text all end as
        // "Unavailable".
        if (!s_public_ip_fetched) {
            s_public_ip_fetched = true;
            s_public_ip[0] = 0;
            if (!np->external_ip || !np->external_ip(np->user, s_public_ip, sizeof s_public_ip) || !s_public_ip[0])
                std::snprintf(s_public_ip, sizeof s_public_ip, "%s", "Unavailable");
            s_public_ip[sizeof s_public_ip - 1] = 0;
        }
        // The port column is 96 pixels wide and the gap is 8. With 504 available the address field
        // takes 400 and the port field starts at 408, which is also where its label is placed (504
        // - 96).
        const float x = ImGui::GetCursorPosX();
        np_text(th.text_dim, np_tr("LAN IP Address"));
        ImGui::SameLine(x + avail - 96);
        np_text(th.text_dim, np_tr("Port"));
        readonly_field("##lobby_ip", ip, sizeof ip, th, avail - 96 - 8);
        ImGui::SameLine(0, 8);
        readonly_field("##lobby_port", port, sizeof port, th, 96);
        ImGui::Spacing();
        np_text(th.text_dim, np_tr("Public IP Address"));
        const float h = ImGui::GetFrameHeight();
        readonly_field("##lobby_public_ip", s_public_ip, sizeof s_public_ip, th, avail - h - 8);
        ImGui::SameLine(0, 8);
        help_button("?", k_forward_help);
        return;
    }
    char server[256];
    // The callback's address wins, then the model's own, then a plain placeholder text, so the
    // field is not left blank.
    const char* url = np->default_url ? np->default_url(np->user) : nullptr;
    std::snprintf(server, sizeof server, "%s",
                  url && *url ? url : m->lobby_url[0] ? m->lobby_url : "lobby server");
    np_text(th.text_dim, np_tr("Lobby Server"));
    readonly_field("##lobby_server", server, sizeof server, th, avail);
    char relay[200] = "";
    // The comma expression ends the buffer before its first byte is tested. The relay row is left
    // out when the callback is missing, returns zero or writes an empty text.
    if (np->relay_status && np->relay_status(np->user, relay, sizeof relay) && (relay[sizeof relay - 1] = 0, relay[0])) {
        ImGui::Spacing();
        np_text(th.text_dim, np_tr("Match Relay"));
        ImGui::TextWrapped("%s", relay);
    }
}

// The room's values into the model: every frame for guests, once per opening for the host.
void sync_from_room(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np)
{
    void* u = np->user;
    // A missing getter leaves the model's value alone. The bounds repeat those of the edit rows
    // below, so a room value of 25 is shown as a delay of 20; change both places together.
    if (np->input_delay_get)
        m->input_delay = clamp(np->input_delay_get(u), 2, 20);
    if (np->input_prediction_get)
        m->prediction = clamp(np->input_prediction_get(u), 2, 16);
    if (np->rollback_get)
        m->rollback = np->rollback_get(u) != 0;
}

// A frame count edited in a 140-pixel field: each change and the end of editing are clamped,
// stored and sent.
void frames_field(const char* label, int* value, int lo, int hi, void (*send)(void*, int32_t), void* u)
{
    ImGui::SetNextItemWidth(140);
    // Edited in a copy, so an out-of-range number does not reach the model: typing 45 with bounds
    // 2 and 20 stores and sends 20.
    int v = *value;
    const bool changed = ImGui::InputInt(label, &v, 1);
    if (changed || ImGui::IsItemDeactivatedAfterEdit()) {
        *value = clamp(v, lo, hi);
        if (send)
            send(u, *value);
    }
}

// A "Manual …" row: its title, the manual box, the frame field locked unless manual, and help.
struct FramesRow {
    // Only the title is shown as text; box, field and help_id are ImGui ids, and lo and hi are the
    // inclusive bounds of the frame count.
    const char *title, *box, *box_help, *field;
    int lo, hi;
    const char *help_id, *help;
};
// The checkbox writes only to *manual; send is called from the frame field alone, with the clamped
// count.
void frames_row(const LauncherTheme& th, const FramesRow& r, bool* manual, int* value, void (*send)(void*, int32_t),
                void* u)
{
    np_text(th.text, np_tr(r.title));
    ImGui::SameLine();
    np_text(th.text_dim, np_tr("(frames)"));
    ImGui::Checkbox(r.box, manual);
    tip(r.box_help);
    ImGui::SameLine();
    // Read after the checkbox, so ticking it unlocks the field in the same frame. ImGui keeps an
    // outer disabled block in force, so this cannot unlock the field for a guest.
    ImGui::BeginDisabled(!*manual);
    frames_field(r.field, value, r.lo, r.hi, send, u);
    ImGui::EndDisabled();
    ImGui::SameLine();
    help_button(r.help_id, r.help);
}

// Draws nothing unless the count, label and current-value callbacks exist and there is at least
// one type. The setter is optional; without it the list can be opened but a choice has no effect.
void connection_type(const SkiffLauncherCNetplayCallbacks* np)
{
    if (!np->connection_type_count || !np->connection_type_label || !np->connection_type_get)
        return;
    void* u = np->user;
    const int n = np->connection_type_count(u);
    if (n <= 0)
        return;
    const int cur = np->connection_type_get(u);
    // An index outside 0..n-1 is not passed to the label callback; the combo then says the type is
    // unsupported.
    const char* preview = cur >= 0 && cur < n ? np->connection_type_label(u, cur, nullptr) : nullptr;
    if (!ImGui::BeginCombo(np_tr("Connection type"), preview ? preview : np_tr("Unsupported connection type")))
        return;
    for (int i = 0; i < n; i++) {
        const char* label = np->connection_type_label(u, i, nullptr);
        // The index as id keeps entries with equal or missing labels apart.
        ImGui::PushID(i);
        if (ImGui::Selectable(label ? label : "", i == cur) && np->connection_type_set)
            np->connection_type_set(u, i);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

} // namespace

void lobby_settings_dialog_draw(LauncherModel* m, const LauncherTheme& th, bool is_host)
{
    const SkiffLauncherCNetplayCallbacks* np = m ? m->netplay : nullptr;
    if (!np)
        return;
    const char* name = "Lobby Settings";
    bool& open = m->lobby_dialogs[0];
    // The flag in the model asks for the dialog and ImGui holds the popup's own state; the popup
    // is opened only when the two differ. The same name must reach OpenPopup and the modal, since
    // it is the id.
    if (open && !ImGui::IsPopupOpen(name))
        ImGui::OpenPopup(name);
    ImGui::SetNextWindowSize(ImVec2(520, 0));
    if (!np_begin_flag_modal(name, &open))
        return;
    void* u = np->user;
    np_text(th.link, np_tr("ROOM"));
    ImGui::Spacing();
    room_lines(m, np, th);
    ImGui::Dummy(ImVec2(0, 14));
    np_text(th.link, np_tr("MATCH SETTINGS"));
    if (!is_host) {
        ImGui::SameLine(0, 0);
        np_text(th.text_dim, np_tr(" (set by the host)"));
    }
    ImGui::Spacing();
    // Host edits live in the model, so reading the room again each frame could overwrite a number
    // with the room's older one.
    if (!is_host || !g_lobby_settings_synced) {
        sync_from_room(m, np);
        g_lobby_settings_synced = true;
    }
    ImGui::BeginDisabled(!is_host);
    connection_type(np);

    const FramesRow delay{"Manual Input Delay", "##manual_input_delay", k_manual_delay_help, "##lobby_input_delay",
                          2, 20, "?##input_delay_help", k_delay_help};
    frames_row(th, delay, &m->input_delay_manual, &m->input_delay, np->input_delay_set, u);
    // Without rollback there is no prediction to set, so the whole row is locked, its checkbox
    // included.
    ImGui::BeginDisabled(!m->rollback);
    const FramesRow prediction{"Manual Input Prediction", "##manual_input_prediction", k_manual_prediction_help,
                               "##lobby_input_prediction", 2, 16, "?##input_prediction_help", k_prediction_help};
    frames_row(th, prediction, &m->prediction_manual, &m->prediction, np->input_prediction_set, u);
    ImGui::EndDisabled();

    if (launcher_model_multitap_analog_available(m)) {
        // The room's value is preferred and the saved setting stands in when there is no getter. A
        // change is written to both.
        bool on = np->multitap_analog_get ? np->multitap_analog_get(u) != 0 : m->settings.multitap_analog != 0;
        if (ImGui::Checkbox(np_tr("Multitap analog (hack)"), &on)) {
            m->settings.multitap_analog = on;
            if (np->multitap_analog_set)
                np->multitap_analog_set(u, on);
        }
        tip(k_multitap_help);
    }
    ImGui::EndDisabled();
    if (ImGui::Button(np_tr("Close"), ImVec2(120, 0))) {
        // Both steps are needed: with the flag still set, the next frame would open the popup
        // again.
        open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
