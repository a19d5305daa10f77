// The room chat (an online room's through the lobby client, a LAN room's through the LAN chat
// ring and datagrams), the server-wide chat, the players online, chat reports and block lists.
// Entering or leaving a room starts an empty room chat.
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_guest.h"
#include "netplay/lobby/np_lan_host.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_lan_wire.h"
#include "platform/plat_udp.h"

#include <cstdio>
#include <cstring>
#include <string>

// Room chat goes to the lobby client when online and to the LAN ring when ae_np_lan_mode() holds.
// Sent text is cleaned first; then a LAN host pushes and relays the line, while a guest only asks
// its host to. The launcher reads by count and index, and both sources fill the same message
// record. The variable here holds the seated state last seen, which is compared again when room
// chat is sent or counted, not when a line is fetched.
int32_t g_lnch_chat_was_seated;

namespace {

void seated_check(void)
{
    const int32_t seated = ae_np_lan_mode() || psx_lobby_in_lobby() ? 1 : 0;
    if (seated == g_lnch_chat_was_seated)
        return;
    ae_np_lan_chat_clear();
    // Remembered so that the ring is emptied once per change and not on every call.
    g_lnch_chat_was_seated = seated;
}

// The joined host's address for chat: its endpoint's port, 7777 when it has none or an unusable one.
bool chat_host_address(PlatSockaddrIn* out)
{
    const std::string& ep = g_lnch_lan_endpoint;
    const size_t colon = ep.rfind(':');
    const std::string host = colon == std::string::npos ? ep : ep.substr(0, colon);
    return ae_np_lan_endpoint_address(host + ":" + std::to_string(ae_np_lan_endpoint_port(ep.c_str())), out);
}

int32_t lan_host_send(const std::string& text)
{
    AeLanLobbyState room;
    if (!ae_np_read_lan_state(room))
        return -1;
    const int32_t seat = room.host_seat;
    // The display name stands in when the host's seat is outside 0 to 7 or has no name. The range
    // test must come first, because it guards the array index.
    const char* name = seat >= 0 && seat <= 7 && !room.seat_names[seat].empty() ? room.seat_names[seat].c_str()
                                                                                 : psx_lobby_display_name();
    // The host enters its own line here, before relaying it. The 0 returned below means the line
    // was handed on, not that a guest received it.
    ae_np_lan_chat_push(ae_np_lan_local_player_id(), name, text.c_str(), false);
    ae_np_lan_send_chat_to_peers(ae_np_lan_local_player_id(), name, text.c_str());
    return 0;
}

// A guest on the host's own machine has no socket to the host: its chat is refused.
int32_t lan_guest_send(const std::string& text)
{
    PlatSockaddrIn to;
    if (!g_lnch_remote_lan || g_lnch_lan_udp == k_plat_socket_invalid || !chat_host_address(&to))
        return -1;
    char request[400];
    // The guest does not push its own line. Its ring is filled from the host's VRAX5 CHAT
    // datagrams, so its words show only when the host sends them back.
    std::snprintf(request, sizeof request, "VRAX5 CHATREQ\n%s\n%s\n", ae_np_lan_local_player_id(), text.c_str());
    ae_np_lan_udp_sendto(to, request);
    return 0;
}

void copy_line(const PsxLobbyChatLine& line, SkiffLauncherCNetplayChatMessage* out)
{
    ae_np_copy_field(out->from, line.from);
    ae_np_copy_field(out->text, line.text);
    ae_np_copy_field(out->mid, line.mid);
    ae_np_copy_field(out->from_account, line.from_account);
    out->is_self = line.is_self;
    out->system = line.system;
    out->seq = line.seq;
}

} // namespace

int32_t ae_np_chat_send(void*, const char* text)
{
    seated_check();
    const std::string clean = ae_np_lan_clean_chat(text);
    if (clean.empty())
        return -1;
    if (g_lnch_hosting_lan)
        return lan_host_send(clean);
    if (!g_lnch_joined_lan)
        return psx_lobby_send_chat(clean.c_str());
    return lan_guest_send(clean);
}

int32_t ae_np_chat_count(void*)
{
    // Runs before the count is read, so lines from before a room was entered or left are cleared
    // first.
    seated_check();
    return ae_np_lan_mode() ? g_lnch_lan_chat_count : psx_lobby_chat_count();
}

int32_t ae_np_chat_get(void*, int32_t index, SkiffLauncherCNetplayChatMessage* out)
{
    if (!out)
        return 0;
    // Cleared first, so a failed fetch leaves an empty message and a LAN line leaves mid and
    // from_account blank.
    std::memset(out, 0, sizeof *out);
    if (!ae_np_lan_mode()) {
        PsxLobbyChatLine line{};
        if (!psx_lobby_chat_get(index, &line))
            return 0;
        copy_line(line, out);
        return 1;
    }
    if (index < 0 || index >= g_lnch_lan_chat_count)
        return 0;
    // Index 0 is the slot at head, and the modulo wraps past the end: with head on the last slot,
    // index 1 reads slot 0.
    const AeLanChatLine& line = g_lnch_lan_chat[(g_lnch_lan_chat_head + index) % k_lan_chat_lines];
    ae_np_copy_field(out->from, line.sender_name);
    ae_np_copy_field(out->text, line.text);
    out->is_self = std::strcmp(line.sender_id, ae_np_lan_local_player_id()) == 0 ? 1 : 0;
    out->system = line.system;
    // Added as unsigned so that a large base wraps without signed overflow; base 40 and index 2
    // give 42.
    out->seq = int32_t(uint32_t(index) + g_lnch_lan_chat_seq_base);
    return 1;
}

int32_t ae_np_server_chat_send(void*, const char* text)
{
    if (ae_np_lan_mode() || !psx_lobby_connected())
        return -1;
    const std::string clean = ae_np_lan_clean_chat(text);
    if (clean.empty())
        return -1;
    return psx_lobby_send_server_chat(clean.c_str());
}

int32_t ae_np_server_chat_count(void*) { return ae_np_lan_mode() ? 0 : psx_lobby_server_chat_count(); }

int32_t ae_np_server_chat_get(void*, int32_t index, SkiffLauncherCNetplayChatMessage* out)
{
    if (!out)
        return 0;
    std::memset(out, 0, sizeof *out);
    PsxLobbyChatLine line{};
    if (!psx_lobby_server_chat_get(index, &line))
        return 0;
    copy_line(line, out);
    return 1;
}

int32_t ae_np_online_count(void*) { return psx_lobby_connected() ? psx_lobby_online_count() : 0; }

int32_t ae_np_online_get(void*, int32_t index, SkiffLauncherCNetplayOnlinePlayer* out)
{
    if (!out)
        return 0;
    PsxLobbyOnlinePlayer p{};
    if (!psx_lobby_online_get(index, &p))
        return 0;
    // Cleared only after the fetch succeeded, so a refused index leaves the caller's record as it
    // was, unlike the chat getters.
    std::memset(out, 0, sizeof *out);
    ae_np_copy_field(out->display_name, p.display_name);
    ae_np_copy_field(out->country, p.country);
    ae_np_copy_field(out->account, p.account);
    ae_np_copy_field(out->lobby_name, p.lobby_name);
    out->in_lobby = p.lobby_id[0] ? 1 : 0;
    out->hosting = p.hosting;
    // The tag is matched as a prefix of this player's id: tag "ab12" matches id "ab12cd". strnlen
    // allows for a tag that fills its array with no terminator. An empty tag is ruled out below
    // because comparing zero characters would match everyone.
    const size_t tag = strnlen(p.tag, sizeof p.tag);
    const char* me = psx_lobby_player_id();
    out->is_self = tag && me && std::strncmp(me, p.tag, tag) == 0 ? 1 : 0;
    return 1;
}

int32_t ae_np_chat_report(void*, const char* const* message_ids, int32_t count, const char* reason, const char* note)
{
    return ae_np_lan_mode() ? -1 : psx_lobby_report_chat(message_ids, count, reason, note);
}

int32_t ae_np_set_blocks(void*, const char* blocked_ids)
{
    return ae_np_lan_mode() ? -1 : psx_lobby_set_blocks(blocked_ids);
}
