// The Netplay page's body (see launcher_netplay.h): the network settings read once per
// process, the automatic name prompt, the listing request, the connection status, the room
// table, the players online and the server chat, and the block list kept current on the
// lobby server.
#include "launcher/ui/launcher_netplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/skiff_moderation.h"
#include "launcher/ui/launcher_chat.h"
#include "launcher/ui/launcher_emoji.h"
#include "launcher/ui/launcher_np_widgets.h"

namespace {

// This is the size of both the freshly built list and the copy of the last one sent, so
// np_push_blocks can copy the whole array from one to the other. Change them together.
constexpr size_t k_blocks_bytes = 10496;
constexpr size_t k_settings_file_max = 64 * 1024;
constexpr float k_row_h = 32, k_online_row_h = 26, k_online_w = 300, k_online_gap = 20, k_chat_h = 230;

// Set by the first attempt, whether or not the file exists, and not cleared again in this process.
bool s_network_settings_loaded;
// The block list as it was last handed to set_blocks, kept to notice a change.
char s_last_blocks[k_blocks_bytes];
// True once the list has been sent on the present connection; false makes the next connected call
// send it even when the text is unchanged.
bool s_was_connected;

bool starts_with(const char* text, const char* prefix) { return !std::strncmp(text, prefix, std::strlen(prefix)); }

// Calls a slot that takes only the user pointer. An empty slot gives 0, so callers read it as "no"
// or as an empty list without a test of their own.
int call(const SkiffLauncherCNetplayCallbacks* np, int32_t (*slot)(void*))
{
    return slot ? slot(np->user) : 0;
}

// Runs its steps on the first call only: the file into the model, the URL on to the back end, the
// two relay switches, then the choice of a hosting address.
void load_network_settings(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np)
{
    if (s_network_settings_loaded)
        return;
    // Set before the open, so a missing or unreadable file is not tried again on every frame.
    s_network_settings_loaded = true;
    if (std::FILE* f = std::fopen(k_np_network_settings_path, "rb")) {
        // Static to keep 64 KiB off the stack. fread adds no terminator, so the length n travels
        // with the text; bytes past the buffer's size are not read.
        static char text[k_settings_file_max];
        const size_t n = std::fread(text, 1, sizeof text, f);
        std::fclose(f);
        np_apply_network_settings(m, text, n);
        // An empty lobby_url is held back, so a file without a URL does not overwrite the one the
        // back end has.
        if (m->lobby_url[0] && np->set_lobby_url)
            np->set_lobby_url(np->user, m->lobby_url);
    }
    // From here on the steps do not depend on the file: they also run when it could not be opened.
    if (np->relay_via_ice_set)
        np->relay_via_ice_set(np->user, 1);
    if (np->relay_host_set)
        np->relay_host_set(np->user, 1);
    // Comes after the file is applied, so that a saved address is already in host_ip and
    // preferred_ip when the choice is made.
    np_refresh_host_ip(m);
}

// Gives the handle only in account state 2 (signed in). A missing slot, another state or an empty
// handle all give null, so callers need a single test.
const char* signed_in_handle(const SkiffLauncherCNetplayCallbacks* np)
{
    if (!np->account_state || !np->account_handle || np->account_state(np->user) != 2)
        return nullptr;
    const char* h = np->account_handle(np->user);
    return h && *h ? h : nullptr;
}

} // namespace

// Cheap enough to call on every frame: it rebuilds the list as text, compares it with the last one
// sent and calls set_blocks only on a difference or a new connection.
void np_push_blocks(const SkiffLauncherCNetplayCallbacks* np, bool connected)
{
    if (!np->set_blocks)
        return;
    char text[k_blocks_bytes];
    // Makes the buffer a valid empty string before the list is written into it, since strcmp reads
    // it below.
    text[0] = 0;
    skiff_moderation_blocked_list(text, sizeof text);
    // Forgetting the connection here is what forces a resend after a reconnect. s_last_blocks may
    // stay as it is, because it is compared only while s_was_connected is true.
    if (!connected) {
        s_was_connected = false;
        return;
    }
    if (s_was_connected && !std::strcmp(text, s_last_blocks))
        return;
    s_was_connected = true;
    std::memcpy(s_last_blocks, text, sizeof text);
    np->set_blocks(np->user, text);
}

namespace {

// Text centred vertically in a row of height h that began at row_y.
void row_text(float row_y, float h, const LauncherThemeColor& c, const char* text)
{
    ImGui::SetCursorPosY(row_y + (h - ImGui::GetTextLineHeight()) * 0.5f);
    np_text(c, text);
}

// Draws one row per room the back end lists. The loop index is also the back end's list index, and
// it is what lobby_selected holds and np_join_selected works from, so rows must not be sorted or
// renumbered here.
void lobby_table(LauncherModel* m, const LauncherTheme& th, const SkiffLauncherCNetplayCallbacks* np)
{
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14, 3));
    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
    if (ImGui::BeginTable("netplay_lobby_table", 5, flags)) {
        ImGui::TableSetupColumn(np_tr("Lobby"), ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn(np_tr("Players"), ImGuiTableColumnFlags_WidthFixed, 64);
        ImGui::TableSetupColumn(np_tr("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82);
        ImGui::TableSetupColumn(np_tr("Latency"), ImGuiTableColumnFlags_WidthFixed, 64);
        ImGui::TableSetupColumn(np_tr("Join"), ImGuiTableColumnFlags_WidthFixed, 80);
        ImGui::TableHeadersRow();
        const int count = call(np, np->list_count);
        // A count of zero, a negative one and an empty list_count slot all end here, with one
        // explanatory row in place of rooms.
        if (count < 1) {
            ImGui::TableNextRow(0, k_row_h);
            ImGui::TableSetColumnIndex(0);
            row_text(ImGui::GetCursorPosY(), k_row_h, th.text_dim, np_tr("No lobbies yet - host one."));
        }
        // Asked once before the loop, so BeginDisabled and EndDisabled in each row see the same
        // answer and stay paired.
        const bool disc_ok = launcher_model_netplay_disc_ok(m);
        for (int i = 0; i < count; i++) {
            SkiffLauncherCNetplayLobby row{};
            if (!np->list_get || !np->list_get(np->user, i, &row))
                continue;
            // The strings come from the back end in fixed arrays; the last byte is forced to zero
            // so that no later read can run past them.
            row.name[sizeof row.name - 1] = row.host_country[sizeof row.host_country - 1] = 0;
            // Each row uses the same labels, "##lobby_row" and "Join"; the index on the ID stack
            // keeps their ImGui IDs apart.
            ImGui::PushID(i);
            ImGui::TableNextRow(0, k_row_h);
            ImGui::TableSetColumnIndex(0);
            // The top of the row, kept because each item moves the cursor. All cells and the
            // button are placed from this value.
            const float y = ImGui::GetCursorPosY();
            // The selectable covers the whole row, including the last column. AllowItemOverlap is
            // what lets the Join button drawn on top of it still take its own clicks.
            if (ImGui::Selectable("##lobby_row", m->lobby_selected == i,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                                      ImGuiSelectableFlags_AllowDoubleClick,
                                  ImVec2(0, k_row_h))) {
                m->lobby_selected = i;
                // Clears the old message first, so that whatever the status line shows afterwards
                // belongs to this room.
                m->netplay_status[0] = 0;
                if (ImGui::IsMouseDoubleClicked(0))
                    np_join_selected(m);
            }
            ImGui::SameLine(0, 0);
            ImGui::SetCursorPosY(y + (k_row_h - ImGui::GetTextLineHeight()) * 0.5f);
            np_draw_country_flag(th, row.host_country);
            char label[96];
            // The row record carries no room kind, so every listed room is of the standard kind.
            std::snprintf(label, sizeof label, "%s%s", row.name[0] ? row.name : np_tr("Unnamed lobby"),
                          np_lobby_suffix(0, row.has_password != 0));
            ImGui::SetCursorPosY(y + (k_row_h - ImGui::GetTextLineHeight()) * 0.5f);
            np_text(th.text, label);
            char cell[32];
            ImGui::TableSetColumnIndex(1);
            std::snprintf(cell, sizeof cell, "%d/%d", int(row.player_count), int(row.max_slots));
            row_text(y, k_row_h, th.text, cell);
            ImGui::TableSetColumnIndex(2);
            if (row.allow_spectators && row.max_spectators >= 1) {
                std::snprintf(cell, sizeof cell, "%d/%d", int(row.spectator_count), int(row.max_spectators));
                row_text(y, k_row_h, th.text, cell);
            } else {
                row_text(y, k_row_h, th.text_dim, np_tr("No"));
            }
            ImGui::TableSetColumnIndex(3);
            // A negative rtt_ms means there is no figure to show and becomes a dash; 0 is a valid
            // value and reads "0 ms".
            if (row.rtt_ms >= 0) {
                std::snprintf(cell, sizeof cell, "%d ms", int(row.rtt_ms));
                row_text(y, k_row_h, th.text, cell);
            } else {
                row_text(y, k_row_h, th.text_dim, "\xE2\x80\x94");
            }
            ImGui::TableSetColumnIndex(4);
            const float col_w = ImGui::GetContentRegionAvail().x;
            // Centres the 64 wide button: with 80 available it moves 8 to the right, and with less
            // than 64 the offset stays 0. The 4 centres its height of 24 in the row of 32.
            ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + std::max(0.0f, (col_w - 64) * 0.5f), y + 4));
            // The vertical padding is worked out from the text height so the label fits a 24 high
            // button: a line of 16 gives 4 above and below.
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                                ImVec2(ImGui::GetStyle().FramePadding.x, (24 - ImGui::GetTextLineHeight()) * 0.5f));
            if (!disc_ok)
                ImGui::BeginDisabled();
            if (ImGui::Button(np_tr("Join"), ImVec2(64, 24))) {
                m->lobby_selected = i;
                m->netplay_status[0] = 0;
                np_join_selected(m);
            }
            if (!disc_ok)
                ImGui::EndDisabled();
            ImGui::PopStyleVar();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// Calls online_count and online_get without testing them; page_netplay_draw calls this only when
// both slots are filled.
void online_list(LauncherModel* m, const LauncherTheme& th, const SkiffLauncherCNetplayCallbacks* np, float h)
{
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("netplay_online", ImVec2(k_online_w, h), false);
    const int count = np->online_count(np->user);
    np_text(th.link, np_tr("PLAYERS ONLINE"));
    ImGui::SameLine();
    char number[16];
    std::snprintf(number, sizeof number, "%d", count);
    np_text(th.text_dim, number);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", np_tr("Players on the lobby server for this game."));
    ImGui::Spacing();
    if (count < 1) {
        np_text(th.text_dim, np_tr("Nobody else is online for this game."));
    } else {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
        if (ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_RowBg)) {
            ImGui::TableSetupColumn(np_tr("Player"), ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn(np_tr("Where"), ImGuiTableColumnFlags_WidthFixed, 72);
            for (int i = 0; i < count; i++) {
                SkiffLauncherCNetplayOnlinePlayer p{};
                if (!np->online_get(np->user, i, &p))
                    continue;
                // These indices are written out as numbers, so they have to change whenever the
                // array sizes in the player record do.
                p.display_name[63] = p.account[39] = p.country[3] = p.lobby_name[63] = 0;
                // Blocked players get no row at all, while ignored ones below keep theirs with a
                // tag. The user's own row is exempt from the test.
                if (!p.is_self && skiff_moderation_is_blocked(p.account))
                    continue;
                ImGui::PushID(i);
                ImGui::TableNextRow(0, k_online_row_h);
                ImGui::TableSetColumnIndex(0);
                const float y = ImGui::GetCursorPosY();
                ImGui::SetCursorPosY(y + (k_online_row_h - ImGui::GetTextLineHeight()) * 0.5f);
                np_draw_country_flag(th, p.country);
                char name[96];
                emoji_display(p.display_name[0] ? p.display_name : "Player", name, sizeof name);
                ImGui::SetCursorPosY(y + (k_online_row_h - ImGui::GetTextLineHeight()) * 0.5f);
                if (p.is_self) {
                    np_text(th.link, name);
                    ImGui::SameLine(0, 4);
                    np_text(th.text_dim, np_tr("(you)"));
                } else {
                    np_text(th.text, name);
                    // The menu is given the display name as received, not the emoji form in name,
                    // which is for drawing only.
                    np_player_menu(m, th, p.account, p.display_name, nullptr);
                    if (skiff_moderation_is_ignored(p.account)) {
                        ImGui::SameLine(0, 4);
                        np_text(th.text_dim, np_tr("(ignored)"));
                    }
                }
                ImGui::TableSetColumnIndex(1);
                if (p.in_lobby) {
                    row_text(y, k_online_row_h, p.hosting ? th.good : th.text,
                             np_tr(p.hosting ? "Hosting" : "In lobby"));
                    // IsItemHovered asks about the last item drawn, so this has to follow row_text
                    // directly.
                    if (p.lobby_name[0] && ImGui::IsItemHovered()) {
                        char room[96];
                        emoji_display(p.lobby_name, room, sizeof room);
                        ImGui::SetTooltip("%s", room);
                    }
                } else {
                    row_text(y, k_online_row_h, th.text_dim, np_tr("Browsing"));
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    }
    // ImGui wants EndChild after each BeginChild whatever that returned, unlike EndTable, which
    // belongs only to a BeginTable that returned true.
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

} // namespace

bool np_network_settings_read(void) { return s_network_settings_loaded; }

void np_listing_request(LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = m->netplay;
    // Mode 1 is LAN: it asks for the list at once without connecting to the lobby server. Other
    // modes go through np_connect_and_list.
    if (m->netplay_mode != 1) {
        np_connect_and_list(m);
    } else {
        // The scope is set before request_list, so that the request is made for LAN rooms.
        if (np->list_scope_set)
            np->list_scope_set(np->user, 1);
        // The saved name is the one a LAN room seats, as the online listing hands it over;
        // without it a restarted launcher hosts as "Host" and joins as "Player".
        if (m->settings.player_name[0] && np->set_player_name)
            np->set_player_name(np->user, m->settings.player_name);
        if (np->request_list)
            np->request_list(np->user);
        // Both flags together stop page_netplay_draw from asking again on the next frame.
        m->netplay_listed = true;
        m->netplay_list_requested = true;
        m->netplay_status[0] = 0;
    }
    // A new list may hold other rooms at the same indices, so an old selection could point at the
    // wrong one.
    m->lobby_selected = -1;
}

void page_netplay_draw(LauncherModel* m, const LauncherTheme& th)
{
    const SkiffLauncherCNetplayCallbacks* np = m->netplay;
    if (!m->netplay_enabled || !np)
        return;
    np_view_combo(m);
    load_network_settings(m, np);
    const char* handle = signed_in_handle(np);
    // name_prompted limits the automatic prompt to one opening. np_cancel_player_name clears it
    // when it sends the user away without a name, so the prompt returns on the next visit.
    if (!handle && !m->settings.player_name[0] && !m->name_dialog_open && !m->name_prompted) {
        m->name_prompted = true;
        std::snprintf(m->name_edit, sizeof m->name_edit, "%s", m->settings.player_name);
        m->name_error[0] = 0;
        m->name_dialog_open = true;
    }
    if (!m->netplay_listed || !m->netplay_list_requested)
        np_listing_request(m);
    // Runs before the error, launch and connection checks, so that they read the back end's state
    // as it is after the pump.
    if (np->pump)
        np->pump(np->user);
    np_ingest_last_error(m, np);
    if (call(np, np->launch_pending))
        np_try_launch(m);
    const bool connected = call(np, np->connected) != 0;
    // Both tests look for the English word at the start of the status line, so a "Connecting"
    // status that is reworded or translated would no longer be cleared or replaced.
    if (connected && starts_with(m->netplay_status, "Connecting"))
        m->netplay_status[0] = 0;
    // The attempt is over without a connection. Only a "Connecting" text is replaced, so a more
    // exact error taken in above stays on screen.
    if (!connected && !call(np, np->connecting) && m->netplay_listed && starts_with(m->netplay_status, "Connecting"))
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s", "Could not reach lobby server.");

    const bool lan = m->netplay_mode == 1;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The players column needs a width of 880 or more; at exactly 880 the room list keeps 880 -
    // (300 + 20) = 560.
    const bool online = !lan && np->online_count && np->online_get && avail.x >= 880;
    const bool chat = !lan && np->server_chat_send && np->server_chat_count && np->server_chat_get && connected;
    const float g = std::max(2 * ImGui::GetStyle().ItemSpacing.y, 10.0f);
    // With a height of 600 and a gap of 10 the list gets 600 - 230 - 10 - 2 = 358. At 430 or less
    // it keeps the full height and the chat follows below it.
    const float list_h = chat && avail.y > 430 ? avail.y - k_chat_h - g - 2 : avail.y;
    const float list_w = online ? avail.x - (k_online_w + k_online_gap) : avail.x;

    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("netplay_lobbies", ImVec2(list_w, list_h), false);
    np_text(th.link, np_tr("LOBBIES"));
    if (m->netplay_status[0])
        np_text_wrapped(th.warn, m->netplay_status, list_w);
    ImGui::Spacing();
    np_push_blocks(np, connected);
    // Repeated on each frame, 1 for LAN and 2 otherwise, and placed before lobby_table so that the
    // rows are read under the scope of the current mode.
    if (np->list_scope_set)
        np->list_scope_set(np->user, lan ? 1 : 2);
    lobby_table(m, th, np);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    if (online) {
        ImGui::SameLine(0, k_online_gap);
        online_list(m, th, np, list_h);
    }
    if (chat) {
        // Fills up only what two item spacings leave of the gap: with a spacing of 4, g is 10 and
        // the dummy is 2 high.
        ImGui::Dummy(ImVec2(0, std::max(0.0f, g - 2 * ImGui::GetStyle().ItemSpacing.y)));
        ImGui::BeginChild("netplay_server_chat", ImVec2(0, k_chat_h), false);
        draw_chat_panel(m, th, launcher_chat_server_io(np), "server_chat", "SERVER CHAT",
                        "Everyone online for this game sees this \xE2\x80\x94 no history, only what is said while you "
                        "are here.",
                        "Message everyone playing this game\xE2\x80\xA6", "Server chat is not available right now.",
                        m->server_chat_input, &m->server_chat_seen, &m->server_chat_refocus);
        ImGui::EndChild();
    }
}
