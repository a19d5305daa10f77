// The room page's body: the back end pumped and its errors and announced launch taken each
// frame, "Leaving lobby…" once the room is gone, the seat area with its notices (status, BIOS
// agreement, swap requests and their automatic declining), the chat side panel, and the
// dialogs (Lobby Settings, "Swap seats?", "Game ROM needed", the mod dialogs).
#include <cstdio>
#include <cstring>

#include <imgui.h>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_profiles.h"
#include "launcher/ui/launcher_chat.h"
#include "launcher/ui/launcher_lobby.h"
#include "launcher/ui/launcher_netplay.h"
#include "launcher/ui/launcher_np_widgets.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"

namespace {

// Starts at zero, so nothing is declined until "Keep my seat" sets a deadline. swap_lines counts
// it down and swap_request answers no by itself until it passes.
double s_swap_decline_until; // ImGui clock seconds: swap requests declined until then

// Begins with a newline, so bios_line can append it to any agreement line and have it land on a
// row of its own in the same coloured block.
constexpr const char* k_bios_note = "\nNote: Save states are not cross compatible between retail BIOS and built-in "
                                    "BIOS sessions";

// A null or an empty noun both fall back to "ROM", so the sentences built from it are never left
// with a gap.
const char* noun(const LauncherModel* m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }

} // namespace

// Describes the seats as tables that point into the snapshot, then draws them one by one. Each
// draw gets the whole array, because a row dropped on one table may have been dragged from another
// and lobby_seat_drop has to find it there.
void lobby_seat_tables_draw(LauncherModel* m, const LobbySnapshot& s, const LauncherTheme& th)
{
    // The fourth value is the seat number of row 0: players count from 0, spectators from
    // spectator_base. Row index plus base is the number the back end's callbacks receive.
    const LobbySeatTable tables[2] = {{s.players, s.player_present, s.seat_count, 0, false, "P"},
                                      {s.spectators, s.spectator_present, s.spectator_capacity, s.spectator_base, true,
                                       "S"}};
    // Without spectator places the second descriptor is left out of the array, so no drop can
    // resolve to it.
    const int count = s.spectator_capacity > 0 ? 2 : 1;
    if (s.link_lobby) {
        np_text(th.accent, np_tr("VIV-Azaz lobby"));
        ImGui::SameLine(0, 0);
        np_text(th.text_dim, np_tr(" â two linked consoles, 2 players each"));
        LobbySeatTable a = tables[0], b = tables[0];
        a.count = 2;
        // At most four seats are shown here, two for each console, even if the room reports more.
        b.count = s.seat_count < 4 ? s.seat_count : 4;
        LobbySeatTable linked[3] = {a, b, tables[1]};
        // During this first draw the second entry still spans all the linked seats from base 0. A
        // row dragged up from seat 2 or 3 is therefore found as a source when it is dropped on
        // console A.
        lobby_seat_table_draw(m, th, linked, count == 2 ? 3 : 2, 0, "lobby_players_a",
                              "Console A â Players 1 & 2", s.is_host);
        ImGui::Spacing();
        // Console B's rows are seats 2 and 3: a table of its own from base 2.
        linked[1].members = s.players + 2;
        // Both pointers move on by the same two places as the base; if one were left behind,
        // names, presence and seat numbers would no longer describe the same seat.
        linked[1].present = s.player_present + 2;
        linked[1].base = 2;
        linked[1].count = b.count - 2;
        lobby_seat_table_draw(m, th, linked, count == 2 ? 3 : 2, 1, "lobby_players_b",
                              "Console B â Players 3 & 4", s.is_host);
        // Shown only when neither seat 2 nor seat 3 is taken. The seat count is tested before each
        // index, so a seat outside the room is not consulted.
        if (s.seat_count < 3 || (!s.player_present[2] && (s.seat_count < 4 || !s.player_present[3])))
            np_text(th.text_dim,
                    np_tr("Console B is empty â the match will start as a standard 2-player race."));
    } else
        lobby_seat_table_draw(m, th, tables, count, 0, "lobby_players", count == 2 ? "Players" : nullptr, s.is_host);
    if (launcher_model_console_is(m, "psx"))
        lobby_memcard_line(m, s, th);
    if (count < 2)
        return;
    ImGui::Spacing();
    lobby_seat_table_draw(m, th, tables, count, 1, "lobby_spectators", "Spectators", s.is_host);
    // Looks for the host among the spectators. The wording depends on whether the local player is
    // that host, and one note is enough, so the loop ends at the first match.
    for (int i = 0; i < s.spectator_capacity; i++)
        if (s.spectator_present[i] && s.spectators[i].is_host) {
            np_text_wrapped(th.text_dim,
                            np_tr(s.is_host ? "You are hosting from the spectator table: you keep save states and the "
                                              "host controls; your controller is not in the game."
                                            : "The host is spectating and still runs the match."),
                            ImGui::GetContentRegionAvail().x);
            break;
        }
}

// Returns 0 for nothing to say, 1 when the host runs built-in, 2 when every seated player can use
// retail, and 3 when the host wants retail but somebody seated cannot. Only player seats are read,
// so a host at the spectator table gives 0. Example: a host offering retail and a guest without
// can_scph1001 give 3.
int lobby_bios_agreement(const LobbySnapshot& s)
{
    int seated = 0;
    bool host_seen = false, builtin = false, all_retail = true;
    for (int i = 0; i < s.seat_count; i++) {
        if (!s.player_present[i])
            continue;
        const SkiffLauncherCNetplayMember& r = s.players[i];
        seated++;
        if (r.is_host) {
            host_seen = true;
            // A host who has sent no BIOS offer counts as built-in, the same as one who prefers
            // it.
            builtin = !r.bios_offer_present || r.prefer_openbios;
        }
        // The host is included in this test, so a host without the retail image also turns the
        // answer from 2 into 3.
        all_retail = all_retail && r.bios_offer_present && r.can_scph1001;
    }
    if (!seated || !host_seen)
        return 0;
    return builtin ? 1 : all_retail ? 2 : 3;
}

namespace {

void bios_line(const LobbySnapshot& s, const LauncherTheme& th)
{
    const int kind = lobby_bios_agreement(s);
    if (!kind)
        return;
    // Indexed by the value of lobby_bios_agreement. Entry 0 only keeps the positions aligned,
    // since kind 0 has already returned.
    static const char* const lines[] = {"", "Host has selected the built-in BIOS for this session.",
                                        "All users agree on the retail BIOS for this session.",
                                        "1 or more users lacks the retail BIOS, using the built-in BIOS for this "
                                        "session instead."};
    char text[256];
    std::snprintf(text, sizeof text, "%s%s", np_tr(lines[kind]), k_bios_note);
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, np_col(kind == 3 ? th.warn : th.good));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// Shows where the local player's own swap request stands, then the time left in which incoming
// ones are declined. Without the outgoing callback the state counts as 0 and no request line
// appears.
void swap_lines(const SkiffLauncherCNetplayCallbacks* np, const LauncherTheme& th)
{
    const int out = np->seat_swap_outgoing ? np->seat_swap_outgoing(np->user) : 0;
    // The refusal stays on screen until OK clears it in the back end; state 2 below is cleared at
    // once and shows no text.
    if (out == -1) {
        np_text(th.warn, np_tr("That player kept their seat."));
        ImGui::SameLine();
        if (ImGui::SmallButton("OK##swapres") && np->seat_swap_clear)
            np->seat_swap_clear(np->user);
    } else if (out == 2) {
        if (np->seat_swap_clear)
            np->seat_swap_clear(np->user);
    } else if (out == 1)
        np_text(th.text_dim, np_tr("Waiting for the other player to accept the seat swap\xE2\x80\xA6"));
    const double now = ImGui::GetTime();
    if (now < s_swap_decline_until) {
        char line[96];
        // Adding one rounds the remaining time up: 29.4 seconds left reads 30, and the last 0.3
        // seconds read 1 instead of 0.
        std::snprintf(line, sizeof line, np_tr("Declining seat requests for another %d s."),
                      int(s_swap_decline_until - now) + 1);
        np_text(th.text_dim, line);
    }
}

void seat_area(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, const LobbySnapshot& s,
               const LauncherTheme& th)
{
    np_text(th.link, np_tr("PLAYERS"));
    ImGui::SameLine(0, 0);
    char seated[48];
    std::snprintf(seated, sizeof seated, np_tr("  %d / %d seated"), s.seated_count, s.seat_count);
    np_text(th.text_dim, seated);
    // lobby_seat_drop writes this text while the tables below are being drawn, so a failed move
    // shows up here on the next frame.
    if (m->lobby_status[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, np_col(th.warn));
        ImGui::TextWrapped("%s", m->lobby_status);
        ImGui::PopStyleColor();
    }
    lobby_seat_tables_draw(m, s, th);
    if (launcher_model_console_is(m, "psx"))
        bios_line(s, th);
    swap_lines(np, th);
    if (s.is_host && (np->move_member || np->kick_member)) {
        ImGui::Spacing();
        np_text_wrapped(th.text_dim,
                        np_tr(s.spectator_capacity > 0
                                  ? "Drag a row to move a player; drag between the tables to move somebody in or out "
                                    "of play."
                                  : "Drag a row to move a player to another seat."),
                        ImGui::GetContentRegionAvail().x);
    }
}

void side_panel(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, const LauncherTheme& th)
{
    // The panel needs all three callbacks; if one is absent the plain notice below takes its
    // place. The input text, the seen mark and the refocus flag live in the model and so outlast
    // the frame.
    if (np->chat_send && np->chat_count && np->chat_get) {
        draw_chat_panel(m, th, launcher_chat_lobby_io(np), "lobby_chat", np_tr("CHAT"),
                        np_tr("Say hello \xE2\x80\x94 everyone in the room sees this."),
                        np_tr("Message the lobby\xE2\x80\xA6"), np_tr("Chat is not available in this room."),
                        m->lobby_chat_input, &m->lobby_chat_seen, &m->lobby_chat_refocus);
        return;
    }
    np_text(th.link, np_tr("CHAT"));
    ImGui::Spacing();
    np_text_wrapped(th.text_dim, np_tr("This build does not have lobby chat."), ImGui::GetContentRegionAvail().x);
}

void swap_request(const SkiffLauncherCNetplayCallbacks* np, const LobbySnapshot& s, const LauncherTheme& th)
{
    // The name and seat of the request are kept between frames, because the modal is redrawn from
    // them even on a frame when the back end reports no request.
    static char s_name[64];
    static int s_seat = -1;
    const char* title = "Swap seats?";
    if (np->seat_swap_incoming) {
        char name[64] = "";
        // Stays -1 if the callback does not fill it in, and the line saying where the other player
        // sits is then left out.
        int seat = -1;
        if (np->seat_swap_incoming(np->user, name, sizeof name, &seat)) {
            name[sizeof name - 1] = 0;
            // Inside the decline window the request is answered with 0 and no dialog opens, so
            // repeated requests cannot keep interrupting the player.
            if (ImGui::GetTime() < s_swap_decline_until) {
                if (np->seat_swap_respond)
                    np->seat_swap_respond(np->user, 0);
            } else {
                std::snprintf(s_name, sizeof s_name, "%s", name);
                s_seat = seat;
                // The same title string is the popup's id in all three calls. The check keeps a
                // request that is still pending from reopening the popup every frame.
                if (!ImGui::IsPopupOpen(title))
                    ImGui::OpenPopup(title);
            }
        }
    }
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    char line[160];
    std::snprintf(line, sizeof line, np_tr("%s wants to swap seats with you."), s_name[0] ? s_name : np_tr("Another player"));
    ImGui::TextUnformatted(line);
    if (s_seat >= 0) {
        // Seats below spectator_base are player seats. With a base of 8, seat 1 reads P2 and seat
        // 9 reads S2 (9 - 8 + 1). A base under 1 means there is no spectator range to compare
        // with.
        if (s.spectator_base < 1 || s_seat < s.spectator_base)
            std::snprintf(line, sizeof line, np_tr("They are in P%d; you would move there."), s_seat + 1);
        else
            std::snprintf(line, sizeof line,
                          np_tr("They are watching from S%d; you would move there and they would take your seat."),
                          s_seat - s.spectator_base + 1);
        np_text(th.text_dim, line);
    }
    if (ImGui::Button(np_tr("Swap"), ImVec2(120, 0))) {
        if (np->seat_swap_respond)
            np->seat_swap_respond(np->user, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(np_tr("Keep my seat"), ImVec2(140, 0))) {
        if (np->seat_swap_respond)
            np->seat_swap_respond(np->user, 0);
        // Refusing starts 30 seconds of automatic declining, measured on the same ImGui clock that
        // swap_lines reads.
        s_swap_decline_until = ImGui::GetTime() + 30.0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void rom_needed(LauncherModel* m, const LobbySnapshot& s, const LauncherTheme& th)
{
    const char* title = "Game ROM needed";
    // Once the image is no longer needed the "Later" choice is dropped, so a new need in the same
    // run asks again. While the picker is open the dialog stays away.
    if (!s.needs_game_image)
        lobby_forget_rom_dismissal();
    else if (!lobby_rom_dismissed() && !g_picker.open && !ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // The need can end while the dialog is up. It then closes itself, and EndPopup must still run
    // because BeginPopupModal returned true.
    if (!s.needs_game_image) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const char* game = m->title && *m->title ? m->title : "this game";
    char line[384];
    std::snprintf(line, sizeof line,
                  np_tr("Every player runs the match from their own copy of %s. Select your %s so the match can start."),
                  game, noun(m));
    // The window sizes itself to its content, so the text needs a fixed wrap width or the long
    // sentence would stretch the dialog.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
    ImGui::TextUnformatted(line);
    // A file has been chosen but the image is still needed, so the player is told that the choice
    // was not accepted.
    if (m->rom_path[0] && m->rom_display_name[0]) {
        ImGui::Spacing();
        std::snprintf(line, sizeof line, np_tr("%s is not a recognized copy of %s."), m->rom_display_name, game);
        np_text(th.warn, line);
    }
    ImGui::PopTextWrapPos();
    char label[96];
    std::snprintf(label, sizeof label, np_tr("Select %s\xE2\x80\xA6"), noun(m));
    if (ImGui::Button(label, ImVec2(180, 0))) {
        // No dismissal is recorded here: if the picker closes without a usable file, the dialog
        // opens again.
        lobby_pick_game_rom(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(np_tr("Later"), ImVec2(120, 0))) {
        lobby_dismiss_rom();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

} // namespace

// Draws one frame of the room. The back end is pumped before anything is read from it, then a
// single snapshot is taken and passed to the seat area and the dialogs that need it, so they agree
// with each other within the frame.
void draw_lobby(LauncherModel* m, const LauncherTheme& th)
{
    const SkiffLauncherCNetplayCallbacks* np = m && m->netplay_enabled ? m->netplay : nullptr;
    if (!np)
        return;
    void* u = np->user;
    np_view_combo(m);
    if (np->pump)
        np->pump(u);
    np_ingest_lobby_error(m, np);
    if (np->memcard_offer_set && launcher_model_console_is(m, "psx"))
        np->memcard_offer_set(u, lobby_local_card(m), -1);
    if (np->launch_ready_set)
        np->launch_ready_set(u, launcher_model_can_launch(m));
    // Checked before the room test below, so a launch that is announced as the room goes away is
    // still tried.
    if (np->launch_pending && np->launch_pending(u))
        np_try_launch(m);
    // Back ends without the in_lobby callback are judged by the model's own LAN flag.
    const bool in_room = np->in_lobby ? np->in_lobby(u) != 0 : m->in_lan_room;
    if (!in_room) {
        np_text(th.text_dim, np_tr("Leaving lobby\xE2\x80\xA6"));
        return;
    }
    LobbySnapshot s;
    np_lobby_snapshot(m, np, &s);
    const float w = ImGui::GetContentRegionAvail().x;
    // From 920 up the two panes sit side by side: a width of 1000 gives 600 for the seats, a gap
    // of 20 and 380 for the chat. Below that the chat goes underneath at a height of 320.
    const bool wide = w >= 920;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("lobby_seats", ImVec2(wide ? w - 380 - 20 : w, wide ? 0 : 0), false,
                      wide ? 0 : ImGuiWindowFlags_AlwaysAutoResize);
    seat_area(m, np, s, th);
    ImGui::EndChild();
    if (wide)
        ImGui::SameLine(0, 20);
    else
        ImGui::Dummy(ImVec2(0, 12));
    ImGui::BeginChild("lobby_side", ImVec2(wide ? 380 : w, wide ? 0 : 320), false);
    side_panel(m, np, th);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    // The dialogs are drawn after both child panes have ended, so they belong to the page itself
    // in either layout.
    lobby_settings_dialog_draw(m, th, s.is_host);
    swap_request(np, s, th);
    rom_needed(m, s, th);
    lobby_mod_dialogs_draw(m, s, th);
}
