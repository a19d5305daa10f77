// The network guest's side of a LAN room.
#include "netplay/lobby/np_lan_guest.h"

#include "host/host_settings.h"
#include "host/startup/startup_bios.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/lobby_api.h"
#include "netplay/lobby/lobby_bios.h"
#include "netplay/lobby/lobby_caps.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_host.h"
#include "netplay/lobby/np_lan_mods.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_lan_wire.h"
#include "netplay/lobby/np_match.h"
#include "platform/plat_udp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps a local copy of the host's room in step through datagrams on one UDP socket. The pump
// repeats the join request and hands each datagram to the handler, which drops other senders and
// picks an action by header. Updates replace the room copy and find this player's seat in it; a
// start message marks the room started and sets the match options. Leaving clears the endpoint and
// closes the socket, which also ends the pump's loop.
uint32_t g_lnch_lan_join_pulse_ms;

namespace {

bool host_address(PlatSockaddrIn* out) { return ae_np_lan_endpoint_address(g_lnch_lan_endpoint, out); }

const char* display_name(void)
{
    const char* n = ae_np_player_name(nullptr);
    return n && *n ? n : "Player";
}

void apply_update(int version, const char* body, size_t size)
{
    // Parsing works on a copy, so a refused update leaves the current room in place, and fields
    // the parser does not set keep their values.
    AeLanLobbyState copy = g_lnch_remote_lan_state;
    int32_t allow = g_lnch_lan_guest_memcard_allow;
    if (!ae_np_lan_parse_update(version, body, size, copy, g_lnch_lan_slot_bios, g_lnch_lan_slot_memcard, &allow))
        return;
    if (version == 5)
        g_lnch_lan_guest_memcard_allow = allow;
    copy.host_endpoint = g_lnch_lan_endpoint;
    g_lnch_remote_lan_state = copy;
    int32_t seat = -1;
    // From version 3 the seat is found by player id. Version 2 keeps the current seat while it
    // still has a name, and otherwise searches by display name.
    if (version >= 3) {
        seat = ae_np_lan_find_slot_by_id(copy, ae_np_lan_local_player_id());
    } else {
        const int32_t own = g_lnch_lan_my_slot;
        seat = own >= 0 && own < copy.seat_count && !copy.seat_names[own].empty()
                   ? own
                   : ae_np_lan_find_guest_slot_by_name(copy, display_name());
    }
    // No seat in the update means this player is no longer in the room, so the LAN side is left
    // while the room copy is kept.
    if (seat < 0) {
        ae_np_lan_guest_leave_room(false);
        return;
    }
    g_lnch_lan_my_slot = seat;
    if (version == 4)
        ae_np_lan_sync_local_slot_bios();
    if (version == 5) {
        // Taken before the sync calls, so the test below compares the offer with what the host
        // sent. If the host noted no card and this player now offers one, the offer goes out
        // again; once they agree, sending stops.
        const AeLanSlotMemcard noted = seat <= 7 ? g_lnch_lan_slot_memcard[seat] : AeLanSlotMemcard{};
        ae_np_lan_sync_local_slot_bios();
        ae_np_lan_sync_local_slot_memcard();
        const PsxLobbyMemcardOffer& o = g_lnch_memcard_offer;
        if (o.valid && (!noted.valid || noted.has_card != (o.has_card != 0) || noted.share != (o.share != 0)))
            ae_np_lan_send_memcard_offer_to_host();
    }
}

bool take_caps(const std::string& json)
{
    PsxLobbyMatchCaps caps{};
    // Decoded before anything is stored, so bad JSON changes neither the room nor the local caps.
    if (!psx_lobby_decode_match_caps(json.c_str(), &caps))
        return false;
    g_lnch_remote_lan_state.match_caps = json;
    psx_lobby_set_local_match_caps(&caps);
    return true;
}

void start(const char* body, size_t size)
{
    AeLanLines in{body, body + size};
    AeLanLobbyState& room = g_lnch_remote_lan_state;
    room.started = true;
    std::string first;
    const bool whole_first = in.line(first);
    if (!whole_first)
        first = in.rest();
    if (!first.empty()) {
        // A zero or unreadable session number keeps the one the room already has.
        const uint32_t s = uint32_t(std::strtoul(first.c_str(), nullptr, 10));
        if (s)
            room.session = s;
    }
    g_lnch_lan_guest_memcard_active = 0;
    if (!whole_first)
        return;
    std::string v[6];
    int present = 0;
    // Counting stops at the first missing or empty line, so later values are ignored even if
    // present. The order is input delay, prediction, rollback, BIOS token, memory-card flag and
    // BIOS checksum.
    while (present < 6 && in.line(v[present]) && !v[present].empty())
        present++;
    auto clamp = [](long x, long lo, long hi) { return int32_t(x < lo ? lo : x > hi ? hi : x); };
    if (present >= 5)
        g_lnch_lan_guest_memcard_active = std::strtol(v[4].c_str(), nullptr, 10) != 0;
    // Out-of-range values are pulled to the nearest limit: "30" becomes 20, and text with no
    // number reads as 0 and becomes 2.
    if (present >= 1)
        g_lnch_lobby_input_delay = clamp(std::strtol(v[0].c_str(), nullptr, 10), 2, 20);
    if (present >= 2)
        g_lnch_lobby_input_prediction = clamp(std::strtol(v[1].c_str(), nullptr, 10), 2, 16);
    if (present >= 3)
        g_lnch_rollback = std::strtol(v[2].c_str(), nullptr, 10) != 0;
    if (present < 4)
        ae_np_set_session_bios_token("openbios", 0);
    else if (present < 6)
        ae_np_set_session_bios_token(v[3].c_str(), 0);
    else
        ae_np_set_session_bios_token(v[3].c_str(), netplay_bios_parse_crc(v[5].c_str()));
    PsxLobbyMatchCaps caps{};
    // Caps override the BIOS token set above only when they came with a start message for this
    // same session, so an older plan is not applied to a new match.
    if (uint32_t(g_lnch_lan_start_plan_session) == room.session && !room.match_caps.empty() &&
        psx_lobby_decode_match_caps(room.match_caps.c_str(), &caps) && caps.session_bios[0])
        ae_np_set_session_bios_token(caps.session_bios, caps.session_bios_crc);
}

} // namespace

bool ae_np_lan_send_to_host(const std::string& text)
{
    PlatSockaddrIn to;
    if (!g_lnch_joined_lan || !g_lnch_remote_lan || g_lnch_lan_udp == k_plat_socket_invalid || !host_address(&to))
        return false;
    // The true returned after this means the text was given to the socket, not that the host
    // received it.
    ae_np_lan_udp_sendto(to, text);
    return true;
}

void ae_np_lan_send_memcard_offer_to_host(void)
{
    ae_np_lan_send_to_host(std::string("VRAX5 MEMCARD\n") + ae_np_lan_local_player_id() + "\n" +
                           (g_lnch_memcard_offer.has_card ? "1" : "0") + "\n" + (g_lnch_memcard_offer.share ? "1" : "0") +
                           "\n");
}

std::string ae_np_lan_guest_join_text(void)
{
    // Refreshed first, so that the join text built next carries the current BIOS offer.
    ae_np_refresh_bios_offer(nullptr);
    return ae_np_lan_format_join(ae_np_lan_local_player_id(), display_name(), g_lnch_remote_lan_state.password.c_str(),
                                 psx_lobby_bios_offer(), &g_lnch_memcard_offer);
}

// With reset_copy the whole room copy is emptied, including the password used in join requests;
// without it the copy stays and the seat becomes -1.
void ae_np_lan_guest_leave_room(bool reset_copy)
{
    g_lnch_joined_lan = 0;
    g_lnch_remote_lan = 0;
    g_lnch_lan_endpoint.clear();
    if (reset_copy)
        g_lnch_remote_lan_state = AeLanLobbyState{};
    else
        g_lnch_lan_my_slot = -1;
    ae_np_lan_socket_close();
}

void ae_np_lan_guest_handle(const char* data, size_t size, const PlatSockaddrIn& from)
{
    PlatSockaddrIn host;
    // Both address and port must match the joined host, and this runs before any header is read,
    // so other senders cannot change the room.
    if (!host_address(&host) || host.addr_be != from.addr_be || host.port_be != from.port_be)
        return;
    const bool negotiated = g_netplay_content_negotiation != 0;
    // Skips the header's length unchecked, so it may be used only after ae_np_lan_starts has
    // matched that header.
    auto body = [&](const char* header) { return AeLanLines{data + std::strlen(header), data + size}; };
    std::string a, b;
    if (ae_np_lan_starts(data, size, "VRAX6 MODS\n")) {
        AeLanLines in = body("VRAX6 MODS\n");
        if (negotiated && in.line(a))
            take_caps(in.rest());
    } else if (ae_np_lan_starts(data, size, "VRAX5 SWAPASK\n")) {
        AeLanLines in = body("VRAX5 SWAPASK\n");
        if (!in.line(a) || !in.line(b))
            return;
        g_lnch_lan_swap.incoming = 1;
        std::snprintf(g_lnch_lan_swap.asker_id, sizeof g_lnch_lan_swap.asker_id, "%s", a.c_str());
        std::snprintf(g_lnch_lan_swap.asker_name, sizeof g_lnch_lan_swap.asker_name, "%s", b.c_str());
        g_lnch_lan_swap.asker_seat = int32_t(std::strtol(in.rest().c_str(), nullptr, 10));
    } else if (ae_np_lan_starts(data, size, "VRAX5 SWAPRES\n")) {
        // Any non-zero answer becomes 2, and zero becomes -1.
        g_lnch_lan_swap.outgoing = std::strtol(body("VRAX5 SWAPRES\n").rest().c_str(), nullptr, 10) != 0 ? 2 : -1;
    } else if (ae_np_lan_starts(data, size, "VRAX5 MODROOM\n")) {
        ae_np_lan_guest_mod_room(data, size);
    } else if (ae_np_lan_starts(data, size, "VRAX5 CHAT\n")) {
        AeLanLines in = body("VRAX5 CHAT\n");
        if (!in.line(a) || !in.line(b))
            return;
        std::string text;
        if (!in.line(text))
            text = in.rest();
        ae_np_lan_chat_push(a.c_str(), b.c_str(), text.c_str(), b.empty());
    } else if (size >= 13 && std::memcmp(data, "VRAX", 4) == 0 && data[4] >= '2' && data[4] <= '5' &&
               ae_np_lan_starts(data + 5, size - 5, " UPDATE\n")) {
        apply_update(data[4] - '0', data + 13, size - 13);
    } else if (ae_np_lan_starts(data, size, "VRAX1 UPDATE\n")) {
        AeLanLobbyState& room = g_lnch_remote_lan_state;
        if (!ae_np_lan_parse_vrax1_update(data + 13, size - 13, room))
            return;
        if (room.guest_name != display_name()) {
            ae_np_lan_guest_leave_room(false);
            return;
        }
        // This form has two seats, so the guest takes the one the host does not: host seat 0 gives
        // 1.
        g_lnch_lan_my_slot = 1 - room.host_seat;
    } else if (ae_np_lan_starts(data, size, "VRAX6 START\n")) {
        if (!negotiated)
            return;
        AeLanLines in = body("VRAX6 START\n");
        std::string first, line;
        if (!in.line(first))
            return;
        // Five more lines are passed over to reach the caps JSON; a message missing one is dropped
        // before anything changes.
        for (int i = 1; i < 6; i++)
            if (!in.line(line))
                return;
        if (!take_caps(in.rest()))
            return;
        // Stored before start() runs, because start() compares it with the room's session to
        // decide whether the caps' BIOS applies.
        g_lnch_lan_start_plan_session = int32_t(std::strtoul(first.c_str(), nullptr, 10));
        const size_t caps_at = size_t(in.p - data);
        start(data + 12, caps_at - 12);
    } else if (ae_np_lan_starts(data, size, "VRAX1 START\n")) {
        start(data + 12, size - 12);
    } else if (ae_np_lan_starts(data, size, "VRAX1 KICK\n") || ae_np_lan_starts(data, size, "VRAX1 ERR\n")) {
        ae_np_lan_guest_leave_room(true);
    }
}

void ae_np_lan_guest_pump(uint32_t now)
{
    if (!ae_np_lan_udp_ensure(false, 0))
        return;
    // The request repeats every 400 ms for as long as the guest pumps, not just until an answer
    // comes, since a datagram can be lost.
    if (now - g_lnch_lan_join_pulse_ms >= 400) {
        g_lnch_lan_join_pulse_ms = now;
        ae_np_lan_send_to_host(ae_np_lan_guest_join_text());
    }
    static char buf[k_lan_datagram_max + 1];
    // The socket is tested again each round because a handled datagram, such as a kick, may have
    // closed it.
    while (g_lnch_lan_udp != k_plat_socket_invalid) {
        PlatSockaddrIn from{};
        int would_block = 0;
        const int n = plat_socket_recvfrom(g_lnch_lan_udp, buf, k_lan_datagram_max, &from, &would_block);
        if (n < 0)
            break;
        // The buffer has one byte more than the largest read, which leaves room for this
        // terminator.
        buf[n] = 0;
        ae_np_lan_guest_handle(buf, size_t(n), from);
    }
}
