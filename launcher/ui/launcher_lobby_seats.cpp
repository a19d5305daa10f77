// The room's seat tables: one row per seat with who sits there, their status and latency and
// the kick box, dragged rows dropped on seats as moves or swap requests (only the moves the
// local player may make start a drag, and the drop chooses the callback), and P2's memory-card
// pictogram.
#include <cstdio>
#include <cstring>

#include <imgui.h>

#include "launcher/core/launcher_model.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_chat.h"
#include "launcher/ui/launcher_emoji.h"
#include "launcher/ui/launcher_lobby.h"
#include "launcher/ui/launcher_np_widgets.h"

namespace {

// Shared by the row, its drop area, the drag handle and the text padding, so they stay aligned
// when it changes.
constexpr float k_row_h = 42;
// ImGui pairs a drag source with a drop target by this string. The data behind it is one int, the
// seat number being dragged.
constexpr const char* k_payload = "NETPLAY_MEMBER_SLOT";

// Until mods_known is set the counts say nothing, so neither check reports a player as lacking
// something.
bool needs_mods(const SkiffLauncherCNetplayMember& r) { return r.mods_known && r.missing_mods >= 1; }
bool needs_files(const SkiffLauncherCNetplayMember& r) { return r.mods_known && r.missing_files >= 1; }

const char* status_text(const LobbySeatTable& t, const SkiffLauncherCNetplayMember& r)
{
    return lobby_seat_status(t.spectator, r);
}

// Picks out the same players for whom lobby_seat_status answers "Needs mods", "Needs files" or
// "Not ready". The two have to change together, or the colour and the word will disagree.
bool status_warns(const LobbySeatTable& t, const SkiffLauncherCNetplayMember& r)
{
    return !r.is_host && !t.spectator && (needs_mods(r) || needs_files(r) || !r.ready);
}

// Returns a fixed text, the caller's buffer or null when there is nothing to add. The result may
// point into buf, so it must be used while buf is alive.
const char* status_tip(const LauncherModel* m, const LobbySeatTable& t, const SkiffLauncherCNetplayMember& r,
                       char* buf, size_t size)
{
    const bool guest_seat = !t.spectator && !r.is_host;
    if (guest_seat && !r.ready && !needs_mods(r) && !needs_files(r))
        return "Has not selected their copy of the game yet.";
    // Tested before the spectator text, so somebody watching who still lacks files is shown which
    // ones, although their status reads "Watching".
    if (!r.is_host && r.mods_known && r.missing_mods == 0 && r.missing_files > 0) {
        std::snprintf(buf, size, np_tr("Has to select: %s"), lobby_files_labels(m, r.missing_file_keys).c_str());
        return buf;
    }
    if (t.spectator)
        return "Runs the match in sync. Its controllers do not reach the game.";
    if (!r.bios_offer_present)
        return nullptr;
    std::snprintf(buf, size, "BIOS: %s%s", r.prefer_openbios ? "built-in" : "retail",
                  r.can_scph1001 ? "" : " (no retail dump)");
    return buf;
}

void kick_box(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, const LobbySeatTable& t, int row,
              bool is_host)
{
    const int seat = t.base + row;
    const bool present = t.present[row];
    const SkiffLauncherCNetplayMember& r = t.members[row];
    // The host flag is read only for an occupied seat, as the record of an empty one describes
    // nobody. A null answer means that kicking is allowed.
    const char* why = lobby_kick_refusal(is_host, present, present && r.is_host, np->kick_member != nullptr,
                                         t.spectator);
    char boot[16];
    emoji_display("\xF0\x9F\xA5\xBE", boot, sizeof boot);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float x = p.x + (ImGui::GetContentRegionAvail().x - 34) * 0.5f;
    // The caller has already moved the cursor down to centre a line of text. This takes that
    // padding back and adds 4, so the 34-high box has 4 above and 4 below it in the 42-high row.
    ImGui::SetCursorScreenPos(ImVec2(x, p.y + 4 - (k_row_h - ImGui::GetTextLineHeight()) * 0.5f));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 ts = ImGui::CalcTextSize(boot);
    const ImVec2 text_at(at.x + (34 - ts.x) * 0.5f, at.y + (34 - ts.y) * 0.5f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (!why) {
        if (ImGui::Button("##kick", ImVec2(34, 34)) && np->kick_member)
            np->kick_member(np->user, seat);
        dl->AddText(text_at, ImGui::GetColorU32(ImGuiCol_Text), boot);
        launcher_tooltip_now(np_tr("Kick player"));
        return;
    }
    // The refused box is still an item that can be hovered, so the tooltip can give the reason.
    // Its frame and glyph are drawn by hand in disabled colours, and clicks on it do nothing.
    ImGui::InvisibleButton("##kick_off", ImVec2(34, 34));
    dl->AddRect(at, ImVec2(at.x + 34, at.y + 34), ImGui::GetColorU32(ImGuiCol_Border), ImGui::GetStyle().FrameRounding);
    dl->AddText(text_at, ImGui::GetColorU32(ImGuiCol_TextDisabled), boot);
    launcher_tooltip_now(np_tr(why));
}

// The drag handle's grip: three lines, 14 wide, at the centre and 4 above and below.
void grip(ImVec2 c, ImU32 col)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (float dy : {-4.0f, 0.0f, 4.0f})
        dl->AddLine(ImVec2(c.x - 7, c.y + dy), ImVec2(c.x + 7, c.y + dy), col, 1.5f);
}

} // namespace

// The first match wins: a host is "Host" even in the spectator table, and missing mods hide
// missing files. The words are returned untranslated, because the table compares one of them
// before translating.
const char* lobby_seat_status(bool spectator_table, const SkiffLauncherCNetplayMember& r)
{
    if (r.is_host)
        return "Host";
    if (spectator_table)
        return "Watching";
    if (needs_mods(r))
        return "Needs mods";
    if (needs_files(r))
        return "Needs files";
    return r.ready ? "Connected" : "Not ready";
}

// Returns the reason a kick is refused, or null if it may go ahead. Order matters: a guest is told
// that only the host can kick even on an empty row, before anything about the row itself is
// considered.
const char* lobby_kick_refusal(bool is_host, bool present, bool row_is_host, bool can_kick, bool spectator)
{
    if (!is_host)
        return "Only the host can kick";
    if (!present)
        return spectator ? "Open seat" : "Open slot";
    if (row_is_host)
        return "Cannot kick the host";
    return can_kick ? nullptr : "Kick unavailable";
}

// Decides what a dropped row means. The host moves other players directly; the local player's own
// row becomes a move to a free seat or a swap request to whoever sits there. from and to are seat
// numbers, not rows, and failures are written to lobby_status for the page to show.
void lobby_seat_drop(LauncherModel* m, const LobbySeatTable* tables, int table_count, int target_table, int from,
                     int to)
{
    const SkiffLauncherCNetplayCallbacks* np = m ? m->netplay : nullptr;
    if (!np || target_table < 0 || target_table >= table_count || from == to)
        return;
    const LobbySeatTable* src = nullptr;
    // The ranges may overlap: while console A is drawn, the second linked table also covers seats
    // 0 and 1. The last match is kept, which does no harm as both point at the same player array.
    for (int i = 0; i < table_count; i++)
        if (from >= tables[i].base && from < tables[i].base + tables[i].count)
            src = &tables[i];
    if (!src || !src->members)
        return;
    const LobbySeatTable& dst = tables[target_table];
    const SkiffLauncherCNetplayMember& who = src->members[from - src->base];
    const int drow = to - dst.base;
    if (drow < 0 || drow >= dst.count)
        return;
    void* u = np->user;
    const bool host = np->is_host && np->is_host(u);
    const bool local = who.is_self != 0;
    const bool spect = src->spectator || dst.spectator;
    const bool may_spectate = np->host_can_spectate && np->host_can_spectate(u);
    // The host's own row takes this path only when a spectator seat is involved and the room
    // allows the host to watch. Otherwise it goes on to the rules for one's own seat, like any
    // other player's.
    if (host && np->move_member && (!local || (spect && may_spectate))) {
        if (np->move_member(u, from, to) != 0) {
            char where[16];
            std::snprintf(where, sizeof where, "%s%d", dst.prefix, drow + 1);
            std::snprintf(m->lobby_status, sizeof m->lobby_status, np_tr("Could not move %s to %s."), who.display_name,
                          where);
        }
        return;
    }
    // From here on only one's own seat can be changed, so the drop of another player's row ends
    // without a call.
    if (!local)
        return;
    const bool occupied = dst.present[drow];
    const SkiffLauncherCNetplayMember& there = dst.members[drow];
    // Two drops would leave the host watching: the host going to a spectator seat, and a spectator
    // swapping with a host who is playing. Both are stopped here with a message when the room
    // cannot run that way.
    if (spect && ((host && dst.spectator) || (!host && src->spectator && occupied && there.is_host)) &&
        !may_spectate) {
        std::snprintf(m->lobby_status, sizeof m->lobby_status, "%s",
                      np_tr("This room cannot run the match with the host in the spectator table."));
        return;
    }
    // A free seat needs nobody's consent but can still be refused. A missing callback is reported
    // in the same words as a refusal.
    if (!occupied) {
        if (!np->seat_move_self || np->seat_move_self(u, to) != 0)
            std::snprintf(m->lobby_status, sizeof m->lobby_status,
                          np_tr("Could not move to %s%d (seat refused by the host)."), dst.prefix, drow + 1);
        return;
    }
    if (np->seat_swap_request) {
        // Zero means only that the request was sent. The other player's answer comes later through
        // the outgoing swap state that the page polls.
        if (np->seat_swap_request(u, to) != 0)
            std::snprintf(m->lobby_status, sizeof m->lobby_status, np_tr("Could not ask %s to swap seats."),
                          there.display_name);
    } else if (spect)
        std::snprintf(m->lobby_status, sizeof m->lobby_status, np_tr("%s%d is taken."), dst.prefix, drow + 1);
}

// Draws one table of the array, with the others passed along so that drops between tables can be
// resolved. The model and its netplay callbacks must not be null and index must lie within the
// array, as none of this is checked here.
void lobby_seat_table_draw(LauncherModel* m, const LauncherTheme& th, const LobbySeatTable* tables, int table_count,
                           int index, const char* id, const char* title, bool is_host)
{
    const SkiffLauncherCNetplayCallbacks* np = m->netplay;
    const LobbySeatTable& t = tables[index];
    if (title)
        np_text(th.text_dim, np_tr(title));
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
    // EndTable may be called only after BeginTable has returned true, so a clipped table leaves
    // here.
    if (!ImGui::BeginTable(id, 6, flags))
        return;
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
    ImGui::TableSetupColumn(np_tr("Slot"), ImGuiTableColumnFlags_WidthFixed, 40);
    ImGui::TableSetupColumn(np_tr(t.spectator ? "Spectator" : "Player"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(np_tr("Status"), ImGuiTableColumnFlags_WidthFixed, 100);
    ImGui::TableSetupColumn(np_tr("Latency"), ImGuiTableColumnFlags_WidthFixed, 72);
    ImGui::TableSetupColumn(np_tr("Kick"), ImGuiTableColumnFlags_WidthFixed, 56);
    ImGui::TableHeadersRow();
    const float pad = (k_row_h - ImGui::GetTextLineHeight()) * 0.5f;
    for (int row = 0; row < t.count; row++) {
        const int seat = t.base + row;
        const bool present = t.present[row];
        const SkiffLauncherCNetplayMember& r = t.members[row];
        // The widget ids below are the same in every row, and the seat number is what keeps them
        // apart.
        ImGui::PushID(seat);
        ImGui::TableNextRow(0, k_row_h);
        ImGui::TableSetColumnIndex(0);
        const ImVec2 row_at = ImGui::GetCursorScreenPos();
        // An invisible layer over the whole row that serves as the drop target. Overlap is allowed
        // so that the handle, the player menu and the kick button placed on top still receive the
        // mouse.
        ImGui::Selectable("##member_row_drop", false,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(0, k_row_h));
        if (ImGui::BeginDragDropTarget()) {
            // Gives a payload only when the mouse button is released over the row, so the move
            // runs once for each drop and not while hovering.
            if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(k_payload))
                if (p->DataSize == sizeof(int)) {
                    int from;
                    std::memcpy(&from, p->Data, sizeof from);
                    lobby_seat_drop(m, tables, table_count, index, from, seat);
                }
            ImGui::EndDragDropTarget();
        }
        // The host can drag any occupied row if the back end can move members. Everybody else can
        // drag only their own row, and only if moving or asking for a swap is supported.
        const bool draggable =
            present && ((is_host && np->move_member) || (r.is_self && (np->seat_move_self || np->seat_swap_request)));
        // The selectable has moved the cursor on, so it is put back to lay the handle over the
        // start of the same row.
        ImGui::SetCursorScreenPos(row_at);
        ImGui::InvisibleButton("##member_drag_handle", ImVec2(28, k_row_h));
        grip(ImVec2(row_at.x + 14, row_at.y + k_row_h * 0.5f), np_u32(draggable ? th.text_dim : th.border));
        if (draggable) {
            if (ImGui::IsItemHovered())
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
                // ImGui copies the bytes, so passing the address of a local variable is fine
                // although the drag lasts many frames.
                ImGui::SetDragDropPayload(k_payload, &seat, sizeof seat);
                ImGui::Text("%s%d", t.prefix, row + 1);
                ImGui::TextUnformatted(r.display_name);
                np_text(th.good, np_tr(r.is_host ? "Host" : t.spectator ? "Watching" : "Connected"));
                ImGui::EndDragDropSource();
            }
        }
        ImGui::TableSetColumnIndex(1);
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
        ImGui::Text("%s%d", t.prefix, row + 1);
        ImGui::TableSetColumnIndex(2);
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
        if (!present)
            np_text(th.text_dim, np_tr(t.spectator ? "Open seat" : "Open slot"));
        else {
            np_draw_country_flag(th, r.country);
            ImGui::TextUnformatted(r.display_name);
            if (!r.is_self)
                np_player_menu(m, th, r.account, r.display_name, nullptr);
            // Seat 1 is the second player's, and the number alone is not enough: the spectator
            // table has to be ruled out as well.
            if (!t.spectator && seat == 1 && np->memcard_offer_set && launcher_model_console_is(m, "psx"))
                lobby_memcard_toggle(m, r, is_host, th);
        }
        ImGui::TableSetColumnIndex(3);
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
        if (!present)
            np_text(th.text_dim, np_tr("Waiting"));
        else {
            const char* s = status_text(t, r);
            // Compared before translation, since a translated word would not match. Watching is
            // dim, a problem is shown in the warning colour and everything else in the good one.
            np_text(std::strcmp(s, "Watching") == 0 ? th.text_dim : status_warns(t, r) ? th.warn : th.good, np_tr(s));
            char buf[320];
            launcher_tooltip_now(status_tip(m, t, r, buf, sizeof buf));
        }
        ImGui::TableSetColumnIndex(4);
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
        // A dash stands for an empty seat, for the local player, who has no latency to themselves,
        // and for a negative value, which is not a usable measurement.
        if (present && !r.is_self && r.latency_ms >= 0)
            ImGui::Text("%d ms", r.latency_ms);
        else
            np_text(th.text_dim, "\xE2\x80\x94");
        ImGui::TableSetColumnIndex(5);
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
        kick_box(m, np, t, row, is_host);
        ImGui::PopID();
    }
    ImGui::EndTable();
}
