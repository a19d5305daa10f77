// A LAN match: the host's start (session BIOS settled from every seat's offer, the room marked
// started with its next session number, the start datagram to each guest), the launch record
// every launcher of the room builds from the started room with the dense seat plan, the way
// back for a rematch, and the caps a negotiating host keeps in its room.
#include "netplay/lobby/np_lan.h"

#include "host/host_settings.h"
#include "host/startup/startup_bios.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/lobby_bios.h"
#include "netplay/lobby/lobby_caps.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_guest.h"
#include "netplay/lobby/np_lan_host.h"
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_lan_wire.h"
#include "netplay/lobby/np_match.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Takes a LAN room into a match and back again. The host settles BIOS and memory card, writes the
// room as started under a new session number and then tells the guests; each launcher asks
// ae_np_lan_launch_ready until the started room is there, which closes the room's socket and fills
// the launch record. ae_np_lan_rematch withdraws the mark and opens the socket again. The entry
// points read the room afresh, while session BIOS, delay, prediction, rollback and the card choice
// pass between them in globals.
constexpr size_t k_caps_json_max = 8192;

int32_t seats_in(const AeLanLobbyState& room) { return room.seat_count < 8 ? room.seat_count : 8; }

// The session BIOS every seated player can run: 0 with token and crc, -1 when refused (the
// reason printed and kept as the lobby's last error).
int settle_bios(const AeLanLobbyState& room, const char** token, uint32_t* crc)
{
    // This player's own record is refreshed first, since the offers below are taken from the seat
    // table.
    ae_np_lan_sync_local_slot_bios();
    NetplayBiosOffer offers[8];
    int n = 0;
    for (int32_t i = 0; i < seats_in(room); i++) {
        if (room.seat_names[i].empty())
            continue;
        const AeLanSlotBios& b = g_lnch_lan_slot_bios[i];
        // Offers are packed without gaps: with seats 0 and 2 taken they become entries 0 and 1.
        // The index therefore no longer names the seat, and the host is marked inside its offer.
        offers[n++] = NetplayBiosOffer{b.valid, b.can_openbios, b.can_scph1001, b.prefer_openbios, b.retail_crc,
                                       i == room.host_seat};
    }
    NetplayBiosSettlement s{};
    netplay_bios_settle(&s, offers, n);
    if (s.kind == 2) {
        char why[192];
        netplay_bios_describe_refusal(&s, offers, n, why, sizeof why);
        std::printf("corvane: LAN start refused: %s\n", why);
        std::fflush(stdout);
        psx_lobby_set_last_error(why);
        // The token is cleared so that a refused start does not leave an earlier match's BIOS
        // standing as the settled one.
        ae_np_set_session_bios_token(nullptr, 0);
        return -1;
    }
    *token = netplay_bios_token(s.kind);
    *crc = s.crc;
    return 0;
}

std::string start_datagram(const AeLanLobbyState& room, const char* token)
{
    const bool negotiated = g_netplay_content_negotiation != 0;
    char crc[16] = "";
    netplay_bios_format_crc(g_lnch_session_bios_crc, crc, sizeof crc);
    char head[160];
    // Both forms share these lines and differ in head and tail: VRAX6 ends with the room's caps,
    // VRAX1 with a line for the BIOS crc. Delay is held to 2..20 and prediction to 2..16, so a
    // delay of 1 is sent as 2 and one of 30 as 20.
    std::snprintf(head, sizeof head, "%s START\n%u\n%d\n%d\n%d\n%s\n%d\n", negotiated ? "VRAX6" : "VRAX1", room.session,
                  std::clamp(g_lnch_lobby_input_delay, 2, 20), std::clamp(g_lnch_lobby_input_prediction, 2, 16),
                  g_lnch_rollback ? 1 : 0, token, g_lnch_lan_guest_memcard_active ? 1 : 0);
    std::string text = std::string(head) + (negotiated ? room.match_caps : std::string(crc) + "\n");
    if (text.size() > k_lan_datagram_max)
        text.resize(k_lan_datagram_max);
    return text;
}

void fill_launch(const AeLanLobbyState& room, SkiffLauncherCNetplayLaunch* out)
{
    const bool host = g_lnch_hosting_lan != 0;
    int32_t seats[8];
    int n = 0;
    // Gathers the taken seats in rising order: seats 0, 2 and 5 give a list of three. A seat
    // counts when it has a name or an id.
    for (int32_t i = 0; i < 8; i++)
        if (!room.seat_names[i].empty() || !room.seat_ids[i].empty())
            seats[n++] = i;
    // A guest without a noted seat is taken to sit in seat 1.
    const int32_t local = host ? room.host_seat : g_lnch_lan_my_slot >= 0 ? g_lnch_lan_my_slot : 1;
    AeSlotPlan plan{};
    ae_np_plan_session_slots(seats, n, room.host_seat, local, host, &plan);
    SkiffLauncherCNetplayLaunch l{};
    l.active = 1;
    l.local_slot = plan.local_slot >= 0 ? plan.local_slot : host ? 0 : 1;
    l.local_port = -1;
    if (host)
        std::snprintf(l.bind_address, sizeof l.bind_address, "0.0.0.0:%d",
                      ae_np_lan_endpoint_port(room.host_endpoint.c_str()));
    else {
        // A guest binds port 0, which lets the system choose a free port, and gets the host's
        // endpoint as its peer. The host binds the room's port and names no peer.
        std::snprintf(l.bind_address, sizeof l.bind_address, "0.0.0.0:0");
        std::snprintf(l.peer_address, sizeof l.peer_address, "%s", room.host_endpoint.c_str());
    }
    // The record never carries session 0, matching ae_np_lan_start, which skips 0 when the number
    // wraps.
    l.session_id = room.session ? room.session : 1;
    l.input_delay = g_lnch_lobby_input_delay;
    l.input_prediction = g_lnch_lobby_input_prediction;
    l.seat_count = 2;
    l.local_index = l.local_slot;
    l.player_count = plan.slot_count;
    l.rollback = g_lnch_rollback != 0;
    l.guest_memcard_active = g_lnch_lan_guest_memcard_active != 0;
    l.plan_valid = 1;
    for (int i = 0; i < 8; i++)
        l.wire_seat[i] = plan.seats[i];
    *out = l;
}

// The addresses the host knows its seated guests by, before the room's socket forgets them:
// a host's match learns its peer only from one of them.
std::string s_match_guests;

void note_match_guests(const AeLanLobbyState& room)
{
    // Cleared before the host test, so a guest, or a host without known peers, does not keep the
    // list of an earlier match.
    s_match_guests.clear();
    if (!g_lnch_hosting_lan)
        return;
    for (int32_t i = 0; i < seats_in(room); i++) {
        if (i == room.host_seat || room.seat_names[i].empty() || !g_lnch_lan_peer_ok[i])
            continue;
        // The address is held in network byte order; the swap brings its first part into the top
        // eight bits, from where the shifts take the four parts in written order.
        const uint32_t a = __builtin_bswap32(g_lnch_lan_peers[i].addr_be);
        char ip[20];
        std::snprintf(ip, sizeof ip, "%s%u.%u.%u.%u", s_match_guests.empty() ? "" : ",", a >> 24, a >> 16 & 255,
                      a >> 8 & 255, a & 255);
        // Seven guests at 15 characters each with six commas make 111, so a full room fits within
        // the limit.
        if (s_match_guests.size() + std::strlen(ip) < 128)
            s_match_guests += ip;
    }
}

} // namespace

// The pointer goes stale when the next launch rebuilds the list, so a caller that needs it longer
// must copy the text.
const char* ae_np_lan_match_guests(void) { return s_match_guests.c_str(); }

// Returns 0 once the guests were told, or -1. Whatever can refuse the start comes before the room
// is written, so a refusal leaves the stored room not started.
int32_t ae_np_lan_start(const SkiffLauncherCSettings* settings, const char* bios_path)
{
    ae_np_push_match_caps(settings);
    AeLanLobbyState room;
    if (!g_lnch_mod_plan_error.empty() || !ae_np_read_lan_state(room) || ae_np_lan_occupied_seats(room) < 2)
        return -1;
    ae_np_refresh_bios_offer(bios_path);
    const char* token = "openbios";
    uint32_t crc = 0;
    if (ae_np_read_lan_state(room) && settle_bios(room, &token, &crc) != 0)
        return -1;
    ae_np_set_session_bios_token(nullptr, 0);
    ae_np_set_session_bios_token(token && *token ? token : "openbios", crc);
    ae_np_log_settled_bios("LAN");
    const int32_t own = g_lnch_hosting_lan ? room.host_seat : g_lnch_lan_my_slot;
    // The local card offer goes into the seat table first, because the decision below reads seat 1
    // from that table and this player may be the one sitting there.
    if (own >= 0 && own <= 7 && g_lnch_memcard_offer.valid)
        g_lnch_lan_slot_memcard[own] =
            AeLanSlotMemcard{1, g_lnch_memcard_offer.has_card != 0, g_lnch_memcard_offer.share != 0};
    const AeLanSlotMemcard& seat1 = g_lnch_lan_slot_memcard[1];
    // Only seat 1 can bring the guest card: the setting must be on, the seat taken, and its player
    // must both have a card and share it. A card offered from seat 2 or higher changes nothing.
    g_lnch_lan_guest_memcard_active = g_lnch_guest_memcard && room.seat_count >= 2 &&
                                      (!room.seat_names[1].empty() || !room.seat_ids[1].empty()) && seat1.valid &&
                                      seat1.has_card && seat1.share;
    const char* session_token = g_lnch_session_bios[0] ? g_lnch_session_bios : "openbios";
    if (g_netplay_content_negotiation) {
        PsxLobbyMatchCaps caps = ae_netplay_caps_from_settings(settings);
        // The caps built from the settings are overwritten with what was settled for this match,
        // so every launcher decoding them gets the same BIOS and card choice.
        std::snprintf(caps.session_bios, sizeof caps.session_bios, "%s", session_token);
        caps.session_bios_crc = g_lnch_session_bios_crc;
        caps.guest_memcard_active = g_lnch_lan_guest_memcard_active;
        static char json[k_caps_json_max];
        if (!g_lnch_mod_plan_error.empty() || !psx_lobby_encode_match_caps(json, sizeof json, &caps))
            return -1;
        room.match_caps = json;
        psx_lobby_set_local_match_caps(&caps);
    }
    room.started = true;
    // The number after 4294967295 would be 0, and 1 is used instead.
    room.session = room.session + 1 ? room.session + 1 : 1;
    if (!ae_np_write_lan_state(room))
        return -1;
    // Sent only after the file was written, so guests never hear of a start the host could not
    // store. A remote guest needs both this update, for the started mark, and the start datagram,
    // for the BIOS; whichever comes first, it waits for the other.
    ae_np_lan_send_room_to_peers(room);
    std::printf("corvane: LAN guest memcard (P2 card as slot 2) = %s\n", g_lnch_lan_guest_memcard_active ? "on" : "off");
    std::fflush(stdout);
    const std::string text = start_datagram(room, session_token);
    for (int i = 0; i < 8; i++)
        if (g_lnch_lan_peer_ok[i])
            ae_np_lan_udp_sendto(g_lnch_lan_peers[i], text);
    return 0;
}

// Meant to be asked repeatedly: 0 means not yet, 1 means out is filled and the room's socket is
// closed.
int32_t ae_np_lan_launch_ready(SkiffLauncherCNetplayLaunch* out)
{
    AeLanLobbyState room;
    if (!out || !ae_np_lan_mode() || !ae_np_read_lan_state(room) || !room.started)
        return 0;
    // A guest waits for the start datagram, which names the session BIOS.
    if (!g_lnch_hosting_lan && !g_lnch_session_bios[0])
        return 0;
    if (g_netplay_content_negotiation) {
        // A remote guest launches only when the start datagram it holds belongs to the room's
        // present session: one kept from session 4 does not launch session 5.
        if (g_lnch_remote_lan && !g_lnch_hosting_lan && uint32_t(g_lnch_lan_start_plan_session) != room.session)
            return 0;
        if (!room.match_caps.empty()) {
            PsxLobbyMatchCaps caps{};
            // Caps that cannot be decoded hold the launch back, as the match would otherwise run
            // on settings that differ from the host's.
            if (!psx_lobby_decode_match_caps(room.match_caps.c_str(), &caps))
                return 0;
            psx_lobby_set_local_match_caps(&caps);
        }
    }
    note_match_guests(room);
    // Closed before the launch because the host's record binds the same port again; the guests'
    // addresses have been noted by then.
    ae_np_lan_socket_close();
    fill_launch(room, out);
    return 1;
}

void ae_np_lan_rematch(void)
{
    AeLanLobbyState room;
    // The result is kept because the host reopens its socket even when the room could not be read;
    // only the update to the guests is left out then. A guest on the same machine has no socket to
    // renew and is done after the write.
    const bool read = ae_np_read_lan_state(room);
    if (read) {
        room.started = false;
        ae_np_write_lan_state(room);
    }
    if (g_lnch_hosting_lan) {
        if (g_lnch_lan_endpoint.empty())
            return;
        ae_np_lan_socket_close();
        ae_np_lan_udp_ensure(true, ae_np_lan_endpoint_port(g_lnch_lan_endpoint.c_str()));
        if (read)
            ae_np_lan_send_room_to_peers(room);
    } else if (g_lnch_joined_lan && g_lnch_remote_lan) {
        ae_np_lan_socket_close();
        ae_np_lan_udp_ensure(false, 0);
        g_lnch_lan_join_pulse_ms = 0;
    }
}

// Works only for a host with content negotiation on and no mod plan error; otherwise it returns -1
// and changes nothing.
int32_t ae_np_lan_publish_caps(const PsxLobbyMatchCaps* caps)
{
    AeLanLobbyState room;
    if (!caps || !g_lnch_hosting_lan || !g_netplay_content_negotiation || !g_lnch_mod_plan_error.empty() ||
        !ae_np_read_lan_state(room))
        return -1;
    static char json[k_caps_json_max];
    if (!psx_lobby_encode_match_caps(json, sizeof json, caps))
        return -1;
    // Only the caps are replaced. The started mark and session number stay as read, so publishing
    // does not set off a launch.
    room.match_caps = json;
    psx_lobby_set_local_match_caps(caps);
    if (!ae_np_write_lan_state(room))
        return -1;
    ae_np_lan_send_room_to_peers(room);
    return 0;
}

void ae_np_log_settled_bios(const char* where)
{
    const char* token = g_lnch_session_bios[0] ? g_lnch_session_bios : "openbios";
    // The retail name is looked up from the crc, so without one the shorter line with the token
    // alone is printed.
    if (std::strcmp(token, "scph1001") == 0 && g_lnch_session_bios_crc) {
        char name[96];
        netplay_bios_describe_crc(g_lnch_session_bios_crc, name, sizeof name);
        std::printf("corvane: %s settled session BIOS = %s (retail %s, crc %08x)\n", where, token, name,
                    unsigned(g_lnch_session_bios_crc));
    } else {
        std::printf("corvane: %s settled session BIOS = %s\n", where, token);
    }
    std::fflush(stdout);
}
