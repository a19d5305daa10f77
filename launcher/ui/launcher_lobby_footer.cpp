// The room page's footer (Leave Lobby, the settings and mods dialogs, PLAY or the guest's note)
// and the host's start with the delay and prediction from the seated players' round trips.
#include <cstdio>

#include <imgui.h>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_lobby.h"
#include "launcher/ui/launcher_netplay.h"
#include "launcher/ui/launcher_np_widgets.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_theme.h"

namespace {

constexpr float k_h = 46, k_row_offset = 23.75f, k_cta_w = 210;

void tooltip(const char* text, ImGuiHoveredFlags flags = 0)
{
    if (ImGui::IsItemHovered(flags))
        ImGui::SetTooltip("%s", np_tr(text));
}

// The largest round trip over the other members (signed, from 0).
int worst_round_trip(const SkiffLauncherCNetplayCallbacks* np)
{
    if (!np->member_count || !np->member_get)
        return 0;
    int worst = 0;
    const int n = np->member_count(np->user);
    for (int i = 0; i < n; i++) {
        SkiffLauncherCNetplayMember r{};
        if (np->member_get(np->user, i, &r) && !r.is_self && r.latency_ms > worst)
            worst = r.latency_ms;
    }
    return worst;
}

void leave(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np)
{
    lobby_forget_rom_dismissal();
    m->in_lan_room = false;
    m->lobby_dialogs[0] = m->lobby_dialogs[1] = false;
    m->room_seats = 0;
    if (np->leave)
        np->leave(np->user);
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
    m->netplay_listed = false;
}

} // namespace

int lobby_start_delay(bool rollback, unsigned t)
{
    if (rollback)
        return t < 50 ? 4 : t < 80 ? 5 : t < 120 ? 7 : t < 160 ? 8 : t < 200 ? 9 : 10;
    if (t == 0)
        return 4;
    const unsigned frames = (t + 32) / 33;
    return int(frames < 17 ? frames : 17) + 3;
}

int lobby_start_prediction(int delay)
{
    const int p = (delay > 2 ? delay : 2) + 4;
    return p < 16 ? p : 16;
}

const char* lobby_play_blocked(const LobbySnapshot& s)
{
    if (s.seated_count < 2)
        return "Waiting for another player to join";
    if (s.needs_game_image)
        return "Select your copy of the game first";
    if (s.local_missing_count >= 1)
        return "Select the files this lobby's mods need first";
    if (s.not_ready_count >= 1)
        return "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
    if (s.needs_files_count >= 1)
        return "Waiting for every player to select the files this lobby's mods need";
    return nullptr;
}

void lobby_start_match(LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = m ? m->netplay : nullptr;
    if (!np)
        return;
    void* u = np->user;
    if (np->rollback_set)
        np->rollback_set(u, m->rollback);
    const int worst = worst_round_trip(np);
    if (!m->input_delay_manual && np->input_delay_set) {
        m->input_delay = lobby_start_delay(m->rollback, (unsigned)worst);
        np->input_delay_set(u, m->input_delay);
    }
    if (m->rollback && !m->prediction_manual && np->input_prediction_set) {
        m->prediction = lobby_start_prediction(m->input_delay);
        np->input_prediction_set(u, m->prediction);
    }
    if (np->set_ready)
        np->set_ready(u, np->lobby_mods_missing ? np->lobby_mods_missing(u) == 0 : 1);
    if (!np->request_start || np->request_start(u, &m->settings) != 0) {
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s",
                      "Could not start lobby (need at least two players, or server rejected start).");
        return;
    }
    m->netplay_status[0] = 0;
    if (np->launch_pending && np->launch_pending(u))
        np_try_launch(m);
    else
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s", "Starting match\xE2\x80\xA6");
}

void draw_lobby_footer(LauncherModel* m, const LauncherTheme& th)
{
    const SkiffLauncherCNetplayCallbacks* np = m ? m->netplay : nullptr;
    if (!np || !m->netplay_enabled)
        return;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float right = p.x + ImGui::GetContentRegionAvail().x, row = p.y + k_row_offset;
    LobbySnapshot s;
    np_lobby_snapshot(m, np, &s);

    ImGui::SetCursorScreenPos(ImVec2(p.x, row));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    const bool left = ImGui::Button(np_tr("Leave Lobby"), ImVec2(150, k_h));
    ImGui::PopStyleColor(4);
    if (left) {
        leave(m, np);
        return;
    }

    ImGui::SetCursorScreenPos(ImVec2(p.x + 160, row));
    if (ImGui::Button(np_tr(s.is_host ? "Settings" : "Room Info"), ImVec2(130, k_h))) {
        g_lobby_settings_synced = false;
        m->lobby_dialogs[0] = true;
    }
    tooltip(s.is_host ? "Room address, match settings, and the mod plan" : "Room address and the settings the host chose");
    if (m->mod_provider) {
        ImGui::SetCursorScreenPos(ImVec2(p.x + 300, row));
        if (ImGui::Button(np_tr(s.is_host ? "Mods" : "View Mods"), ImVec2(130, k_h)))
            m->lobby_dialogs[1] = true;
        tooltip(s.is_host ? "Pick the mods everyone in this lobby will run"
                          : "See the mods the host has enabled for this lobby");
    }

    if (!s.is_host) {
        if (!s.needs_game_image) {
            const char* note = np_tr("Waiting for the host to start\xE2\x80\xA6");
            ImGui::SetCursorScreenPos(ImVec2(right - k_cta_w, row + (k_h - ImGui::GetTextLineHeight()) * 0.5f));
            np_text(th.text_dim, note);
            return;
        }
        char label[96];
        std::snprintf(label, sizeof label, "Select %s\xE2\x80\xA6",
                      m->media_noun && *m->media_noun ? m->media_noun : "ROM");
        ImGui::SetCursorScreenPos(ImVec2(right - k_cta_w, row));
        if (neon_cta("##lobby_select_rom", label, k_cta_w, k_h, true, true))
            lobby_pick_game_rom(m);
        tooltip("The match cannot start until you select your copy of the game.");
        return;
    }
    const char* blocked = lobby_play_blocked(s);
    ImGui::SetCursorScreenPos(ImVec2(right - k_cta_w, row));
    if (neon_cta("##lobby_play", np_tr("PLAY"), k_cta_w, k_h, blocked == nullptr, true))
        lobby_start_match(m);
    if (blocked)
        tooltip(blocked, ImGuiHoveredFlags_AllowWhenDisabled);
}
