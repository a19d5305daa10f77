// The LAN room's socket, its senders and the host's datagram handlers.
#include "netplay/lobby/np_lan_host.h"

#include "netplay/lobby/lobby_api.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_mods.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_lan_wire.h"
#include "netplay/lobby/np_match.h"
#include "platform/plat_udp.h"
#include "runtime/core/util/psx_switches.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs a LAN room from the host's machine over one non-blocking UDP socket. On each pump the room
// is read, the socket opened if needed, a beacon sent while the room is not started, and the
// waiting datagrams passed to the handler. The handler picks a request by its header line, checks
// a seated player's sender against the address recorded for the seat, changes the room or the
// seat's offers, and sends the result to the recorded guests. Room changes are written before they
// are published, since the functions here read the room again instead of sharing one copy. The
// per-seat arrays have to follow the players whenever seats change.
int64_t g_lnch_lan_udp = k_plat_socket_invalid;
// Indexed by seat, like the two arrays below. An entry means something only while its
// g_lnch_lan_peer_ok flag is set; freeing a seat clears the flag and leaves the old address
// behind.
PlatSockaddrIn g_lnch_lan_peers[8];
uint8_t g_lnch_lan_peer_ok[8];
uint32_t g_lnch_lan_peer_join_ms[8];
uint32_t g_lnch_lan_beacon_announce_ms;
AeLanSwapState g_lnch_lan_swap;
// Read together with g_lnch_lan_kicked_ms, and only for an id that holds no seat, so an empty id
// never matches.
std::string g_lnch_lan_kicked_id;
uint32_t g_lnch_lan_kicked_ms;

namespace {

// Port and address both have to match, so two guests behind one address stay distinct. Both sides
// are in network order and need no swapping for the comparison.
bool same_address(const PlatSockaddrIn& a, const PlatSockaddrIn& b)
{
    return a.addr_be == b.addr_be && a.port_be == b.port_be;
}

uint32_t host_order(uint32_t be) { return __builtin_bswap32(be); }
uint16_t host_port(uint16_t be) { return __builtin_bswap16(be); }

// The seat of id when the datagram comes from the address recorded for it, else -1.
int32_t seat_of_sender(const AeLanLobbyState& room, const std::string& id, const PlatSockaddrIn& from)
{
    // The host's seat is refused as well, so no datagram can act as the host. Seats above 7 have
    // no entry in the address array and are refused before it is indexed.
    const int32_t seat = ae_np_lan_find_slot_by_id(room, id.c_str());
    if (seat < 0 || seat > 7 || seat == room.host_seat || !g_lnch_lan_peer_ok[seat] ||
        !same_address(g_lnch_lan_peers[seat], from))
        return -1;
    return seat;
}

void send_text(const PlatSockaddrIn& to, const char* text) { ae_np_lan_udp_sendto(to, text); }

// Handles first joins and the repeats a guest keeps sending, which also refresh its address and
// join tick. With a last join at tick 5000, a join of the same id from another address is dropped
// without a reply at 6999 and may take the seat at 7000.
void join(const AeLanLobbyState& read_room, const AeLanJoin& j, const PlatSockaddrIn& from, uint32_t now)
{
    AeLanLobbyState room = read_room;
    if (j.password != room.password) {
        send_text(from, "VRAX1 ERR\nbad_password\n");
        return;
    }
    // Looked up before seating, because afterwards a newcomer has a seat too. A negative value
    // here marks a new arrival, so the chat line at the end is not repeated with every later join.
    const int32_t held = ae_np_lan_find_slot_by_id(room, j.id.c_str());
    // Unsigned subtraction keeps the window right when the tick counter wraps. For a kick at tick
    // 10000, a join at 10400 is answered with the kick again, while one at 12000 is seated as
    // usual.
    if (held < 0 && !j.id.empty() && j.id == g_lnch_lan_kicked_id && now - g_lnch_lan_kicked_ms < k_lan_seat_repoint_ms) {
        send_text(from, "VRAX1 KICK\n");
        return;
    }
    // A seat whose guest is still joining from its own address is not handed to another one.
    if (held >= 0 && held <= 7 && held != room.host_seat && g_lnch_lan_peer_ok[held] &&
        !same_address(g_lnch_lan_peers[held], from) && now - g_lnch_lan_peer_join_ms[held] < k_lan_seat_repoint_ms)
        return;
    const int32_t seat = ae_np_lan_seat_guest(room, j.id.c_str(), j.name.c_str());
    if (seat < 0) {
        send_text(from, "VRAX1 ERR\nfull\n");
        return;
    }
    // The offers and addresses are kept for seats 0 to 7 only, so a higher seat is held in the
    // room without them.
    if (seat <= 7) {
        g_lnch_lan_slot_bios[seat] = j.bios;
        g_lnch_lan_slot_memcard[seat] = j.card;
    }
    room.started = false;
    if (!ae_np_write_lan_state(room))
        return;
    // Recorded after the write succeeded and before the room is sent, so the newcomer receives
    // this first update along with the other guests.
    if (seat <= 7) {
        g_lnch_lan_peer_ok[seat] = 1;
        g_lnch_lan_peers[seat] = from;
        g_lnch_lan_peer_join_ms[seat] = now;
    }
    ae_np_lan_send_room_to_peers(room);
    if (held < 0)
        ae_np_lan_chat_announce(room.seat_names[seat].c_str(), "has joined.");
}

// The name is taken while the seat is emptied, since the chat line needs it afterwards. The
// address flag is cleared before the sends, so the leaving guest gets neither the update nor the
// announcement.
void leave(AeLanLobbyState& room, int32_t seat)
{
    const std::string name = seat >= 0 ? ae_np_lan_free_seat(room, seat) : std::string();
    ae_np_write_lan_state(room);
    if (seat >= 0 && seat <= 7)
        g_lnch_lan_peer_ok[seat] = 0;
    ae_np_lan_send_room_to_peers(room);
    if (seat >= 0 && !name.empty())
        ae_np_lan_chat_announce(name.c_str(), "has left.");
}

} // namespace

// The seat must be a valid index into the room. The guest's address flag is left alone for the
// caller to clear, which lets a kick still send its message to that address after the seat has
// been emptied.
std::string ae_np_lan_free_seat(AeLanLobbyState& room, int32_t seat)
{
    std::string name = room.seat_names[seat];
    room.seat_names[seat].clear();
    room.seat_ids[seat].clear();
    if (seat <= 7) {
        g_lnch_lan_slot_bios[seat] = AeLanSlotBios{};
        g_lnch_lan_slot_memcard[seat] = AeLanSlotMemcard{};
        g_lnch_lan_slot_mods[seat] = PsxLobbyModStatus{};
    }
    room.started = false;
    return name;
}

bool ae_np_lan_endpoint_address(const std::string& endpoint, PlatSockaddrIn* out)
{
    uint32_t ip = 0;
    uint16_t port = 0;
    if (!ae_np_lan_endpoint_split(endpoint.c_str(), &ip, &port))
        return false;
    *out = PlatSockaddrIn{};
    // The split values are in host order and the socket address wants network order, hence the
    // byte swaps: port 7000 is 0x1B58 and is stored as 0x581B on a little-endian machine.
    out->family = k_plat_af_inet;
    out->addr_be = __builtin_bswap32(ip);
    out->port_be = __builtin_bswap16(port);
    return true;
}

bool ae_np_lan_tracing(void) { return psx_switch_text("PSX_NET_LOBBY_TRACE") != nullptr; }

bool ae_np_lan_udp_ensure(bool bind, int32_t port)
{
    // An open socket is kept as it is, without comparing bind or port, so a different port takes
    // effect only after ae_np_lan_socket_close.
    if (g_lnch_lan_udp != k_plat_socket_invalid)
        return true;
    g_lnch_lan_udp = plat_udp_socket();
    if (g_lnch_lan_udp == k_plat_socket_invalid)
        return false;
    bool ok = plat_socket_set_nonblocking(g_lnch_lan_udp) == 0;
    if (ok && bind) {
        PlatSockaddrIn any{};
        any.family = k_plat_af_inet;
        any.port_be = __builtin_bswap16(uint16_t(port));
        ok = plat_socket_bind(g_lnch_lan_udp, &any) == 0;
    }
    // A half-prepared socket is closed so the handle is invalid again and the next call starts
    // over instead of taking it for a working one.
    if (!ok)
        ae_np_lan_socket_close();
    return ok;
}

void ae_np_lan_socket_close(void)
{
    if (ae_np_lan_tracing())
        std::fprintf(stderr, "LAN trace: close socket (host=%d guest=%d)\n", g_lnch_hosting_lan, g_lnch_joined_lan);
    plat_socket_close(g_lnch_lan_udp);
    g_lnch_lan_udp = k_plat_socket_invalid;
    // The flags go with the socket: guests have to join again before they are sent anything or
    // their requests are accepted.
    std::memset(g_lnch_lan_peer_ok, 0, sizeof g_lnch_lan_peer_ok);
}

void ae_np_lan_udp_sendto(const PlatSockaddrIn& to, const std::string& text)
{
    if (ae_np_lan_tracing()) {
        // The trace shows just the header line, or the whole text when it has no line break.
        const size_t nl = text.find('\n');
        std::fprintf(stderr, "LAN trace: send %.*s to %08x:%u\n", int(nl == std::string::npos ? text.size() : nl),
                     text.c_str(), host_order(to.addr_be), unsigned(host_port(to.port_be)));
    }
    if (!text.empty() && g_lnch_lan_udp != k_plat_socket_invalid)
        plat_socket_sendto(g_lnch_lan_udp, text.data(), text.size(), &to);
}

void ae_np_lan_sync_local_slot_bios(void)
{
    ae_np_refresh_bios_offer(nullptr);
    const PsxLobbyBiosOffer* offer = psx_lobby_bios_offer();
    AeLanLobbyState room;
    // A host's seat is read from the room because a swap can move it; a guest uses the seat it was
    // given. An unreadable room gives -1, and the records stay unchanged.
    const int32_t seat = g_lnch_hosting_lan ? (ae_np_read_lan_state(room) ? room.host_seat : -1) : g_lnch_lan_my_slot;
    if (seat < 0 || seat > 7 || !offer || !offer->valid)
        return;
    AeLanSlotBios& b = g_lnch_lan_slot_bios[seat];
    // The checksum is filled in only when the retail BIOS is on offer, otherwise it is 0. Without
    // a valid offer the function has already returned and the earlier record stands.
    b = AeLanSlotBios{1, offer->prefer_openbios != 0, offer->can_openbios != 0, offer->can_scph1001 != 0,
                      offer->can_scph1001 ? offer->retail_crc : 0};
    ae_np_lan_bios_either(b);
}

void ae_np_lan_sync_local_slot_memcard(void)
{
    AeLanLobbyState room;
    const int32_t seat = g_lnch_hosting_lan ? (ae_np_read_lan_state(room) ? room.host_seat : -1) : g_lnch_lan_my_slot;
    if (seat < 0 || seat > 7 || !g_lnch_memcard_offer.valid)
        return;
    g_lnch_lan_slot_memcard[seat] =
        AeLanSlotMemcard{1, g_lnch_memcard_offer.has_card != 0, g_lnch_memcard_offer.share != 0};
}

void ae_np_lan_send_room_to_peers(const AeLanLobbyState& state)
{
    // Works on a copy because the legacy names are brought in line with the seats before
    // formatting, and the caller's room must not change.
    AeLanLobbyState room = state;
    ae_np_lan_sync_legacy_names(room);
    // The host's own BIOS and mod records are refreshed before the texts are built from them. Its
    // card record is not refreshed here, so whoever changes that must store it before calling.
    if (g_lnch_hosting_lan) {
        ae_np_lan_sync_local_slot_bios();
        ae_np_lan_sync_local_slot_mods();
    }
    const std::string standing = ae_np_lan_format_mod_room(room.session, g_lnch_lan_slot_mods);
    const std::string u3 = ae_np_lan_format_update(3, room, g_lnch_lan_slot_bios, g_lnch_lan_slot_memcard, g_lnch_guest_memcard);
    const std::string u4 = ae_np_lan_format_update(4, room, g_lnch_lan_slot_bios, g_lnch_lan_slot_memcard, g_lnch_guest_memcard);
    const std::string u5 = ae_np_lan_format_update(5, room, g_lnch_lan_slot_bios, g_lnch_lan_slot_memcard, g_lnch_guest_memcard);
    const std::string mods =
        room.match_caps.empty() ? std::string() : "VRAX6 MODS\n" + std::to_string(room.session) + "\n" + room.match_caps;
    // The texts are built once and are the same for each guest: four datagrams, or five when the
    // room has caps.
    for (int i = 0; i < 8; i++) {
        if (!g_lnch_lan_peer_ok[i])
            continue;
        if (!mods.empty())
            ae_np_lan_udp_sendto(g_lnch_lan_peers[i], mods);
        for (const std::string* u : {&u3, &u4, &u5, &standing})
            ae_np_lan_udp_sendto(g_lnch_lan_peers[i], *u);
    }
}

void ae_np_lan_send_chat_to_peers(const char* id, const char* name, const char* text)
{
    std::string t = std::string("VRAX5 CHAT\n") + (id ? id : "") + "\n" + (name ? name : "") + "\n" + (text ? text : "") + "\n";
    // The limit covers the whole datagram, header, id and name included, so a long name leaves
    // less room for the chat text.
    if (t.size() > 447)
        t.resize(447);
    for (int i = 0; i < 8; i++)
        if (g_lnch_lan_peer_ok[i])
            ae_np_lan_udp_sendto(g_lnch_lan_peers[i], t);
}

void ae_np_lan_chat_announce(const char* name, const char* text)
{
    if (!name || !*name)
        return;
    // Longer lines are cut to 223 characters by snprintf. The empty id and name sent below set a
    // room line apart from a player's chat.
    char line[224];
    std::snprintf(line, sizeof line, "%s %s", name, text ? text : "");
    ae_np_lan_chat_push("", "", line, true);
    ae_np_lan_send_chat_to_peers("", "", line);
}

// Also serves a move to an empty seat, which is a swap with blank names and ids. Both seats must
// lie below seat_count and differ.
bool ae_np_lan_swap_seats(int32_t a, int32_t b)
{
    AeLanLobbyState room;
    if (!ae_np_read_lan_state(room) || a < 0 || b < 0 || a == b || a >= room.seat_count || b >= room.seat_count)
        return false;
    std::swap(room.seat_names[a], room.seat_names[b]);
    std::swap(room.seat_ids[a], room.seat_ids[b]);
    // The host seat follows the player: with the host in seat 0, swapping 0 and 2 makes host_seat
    // 2.
    if (room.host_seat == a)
        room.host_seat = b;
    else if (room.host_seat == b)
        room.host_seat = a;
    if (a <= 7 && b <= 7) {
        // Addresses move with the names and ids. Otherwise seat_of_sender would compare each guest
        // with the other one's address and refuse both.
        std::swap(g_lnch_lan_peers[a], g_lnch_lan_peers[b]);
        std::swap(g_lnch_lan_peer_ok[a], g_lnch_lan_peer_ok[b]);
        std::swap(g_lnch_lan_peer_join_ms[a], g_lnch_lan_peer_join_ms[b]);
        std::swap(g_lnch_lan_slot_bios[a], g_lnch_lan_slot_bios[b]);
        std::swap(g_lnch_lan_slot_memcard[a], g_lnch_lan_slot_memcard[b]);
        std::swap(g_lnch_lan_slot_mods[a], g_lnch_lan_slot_mods[b]);
    }
    room.started = false;
    ae_np_lan_sync_legacy_names(room);
    if (!ae_np_write_lan_state(room))
        return false;
    ae_np_lan_send_room_to_peers(room);
    return true;
}

void ae_np_lan_host_seat_answer(const char* answerer_id, const char* asker_id, bool accept)
{
    AeLanLobbyState room;
    if (!ae_np_read_lan_state(room))
        return;
    const int32_t answerer = ae_np_lan_find_slot_by_id(room, answerer_id);
    const int32_t asker = ae_np_lan_find_slot_by_id(room, asker_id);
    // The swap is attempted only when both players are still seated and the answer was yes; a
    // failed swap is reported to the asker as a refusal.
    const bool outcome = answerer >= 0 && asker >= 0 && accept && ae_np_lan_swap_seats(answerer, asker);
    const bool local = asker_id && std::strcmp(asker_id, ae_np_lan_local_player_id()) == 0;
    if (!local) {
        // The room is read again because an accepted swap has moved the asker. If the asker went
        // from seat 2 to seat 1, its address is now in entry 1 as well.
        AeLanLobbyState after;
        if (ae_np_read_lan_state(after) && asker_id && *asker_id) {
            const int32_t seat = ae_np_lan_find_slot_by_id(after, asker_id);
            if (seat >= 0 && seat <= 7 && g_lnch_lan_peer_ok[seat])
                ae_np_lan_udp_sendto(g_lnch_lan_peers[seat], outcome ? "VRAX5 SWAPRES\n1\n" : "VRAX5 SWAPRES\n0\n");
        }
    } else {
        g_lnch_lan_swap.outgoing = outcome ? 2 : -1;
    }
}

void ae_np_lan_host_handle(const char* data, size_t size, const PlatSockaddrIn& from, uint32_t now)
{
    auto after = [&](const char* header) { return AeLanLines{data + std::strlen(header), data + size}; };
    // Answered before the room is read, so a ping gets its reply even when there is no readable
    // room.
    if (ae_np_lan_starts(data, size, "VRAX1 PING")) {
        send_text(from, "VRAX1 PONG\n");
        return;
    }
    AeLanLobbyState room;
    if (!ae_np_read_lan_state(room))
        return;
    if (ae_np_lan_starts(data, size, "VRAX1 BROWSE")) {
        if (!room.started)
            ae_np_lan_udp_sendto(from, ae_np_lan_format_beacon(room, g_lnch_lobby_input_delay,
                                                               g_lnch_lobby_input_prediction, g_lnch_rollback));
        return;
    }
    AeLanJoin j;
    for (int version : {3, 1}) {
        const char* header = version == 3 ? "VRAX3 JOIN\n" : "VRAX1 JOIN\n";
        if (!ae_np_lan_starts(data, size, header))
            continue;
        const size_t n = std::strlen(header);
        if (!ae_np_lan_parse_join(data + n, size - n, version == 3, &j))
            return;
        if (version == 1) {
            char id[32];
            std::snprintf(id, sizeof id, "vrax1-%08x-%04x", host_order(from.addr_be), unsigned(host_port(from.port_be)));
            j.id = id;
        }
        join(room, j, from, now);
        return;
    }
    std::string id, line;
    if (ae_np_lan_starts(data, size, "VRAX5 SEATMOVE\n")) {
        AeLanLines in = after("VRAX5 SEATMOVE\n");
        int32_t wanted = -1;
        if (!in.line(id) || !in.last_number(&wanted))
            return;
        const int32_t asker = seat_of_sender(room, id, from);
        if (asker < 0 || wanted < 0 || wanted == asker || wanted >= room.seat_count)
            return;
        // An empty seat is taken at once. For the host's seat the request is stored in
        // g_lnch_lan_swap for the local player, and for another guest's seat it is forwarded to
        // that guest, whose reply comes back as SWAPANS.
        if (room.seat_names[wanted].empty()) {
            ae_np_lan_swap_seats(asker, wanted);
        } else if (wanted == room.host_seat) {
            g_lnch_lan_swap.incoming = 1;
            std::snprintf(g_lnch_lan_swap.asker_id, sizeof g_lnch_lan_swap.asker_id, "%s", id.c_str());
            std::snprintf(g_lnch_lan_swap.asker_name, sizeof g_lnch_lan_swap.asker_name, "%s", room.seat_names[asker].c_str());
            g_lnch_lan_swap.asker_seat = asker;
        } else if (wanted <= 7 && g_lnch_lan_peer_ok[wanted]) {
            std::string ask = "VRAX5 SWAPASK\n" + id + "\n" + room.seat_names[asker] + "\n" + std::to_string(asker) + "\n";
            if (ask.size() > 223)
                ask.resize(223);
            ae_np_lan_udp_sendto(g_lnch_lan_peers[wanted], ask);
        }
    } else if (ae_np_lan_starts(data, size, "VRAX5 SWAPANS\n")) {
        AeLanLines in = after("VRAX5 SWAPANS\n");
        std::string asker;
        int32_t answer = 0;
        if (!in.line(id) || !in.line(asker) || !in.last_number(&answer))
            return;
        if (seat_of_sender(room, id, from) < 0)
            return;
        ae_np_lan_host_seat_answer(id.c_str(), asker.c_str(), answer != 0);
    } else if (ae_np_lan_starts(data, size, "VRAX5 CHATREQ\n")) {
        AeLanLines in = after("VRAX5 CHATREQ\n");
        if (!in.line(id))
            return;
        std::string raw;
        in.last(raw);
        const std::string text = ae_np_lan_clean_chat(raw.c_str());
        const int32_t seat = seat_of_sender(room, id, from);
        if (text.empty() || seat < 0)
            return;
        // The name comes from the room, not from the datagram, so a guest cannot chat under
        // another name. The line goes to each recorded guest, its sender included.
        ae_np_lan_chat_push(id.c_str(), room.seat_names[seat].c_str(), text.c_str(), false);
        ae_np_lan_send_chat_to_peers(id.c_str(), room.seat_names[seat].c_str(), text.c_str());
    } else if (ae_np_lan_starts(data, size, "VRAX5 MEMCARD\n")) {
        AeLanLines in = after("VRAX5 MEMCARD\n");
        std::string has;
        int32_t share = 0;
        if (!in.line(id) || !in.line(has) || !in.last_number(&share))
            return;
        const int32_t seat = seat_of_sender(room, id, from);
        if (seat < 0)
            return;
        g_lnch_lan_slot_memcard[seat] =
            AeLanSlotMemcard{1, std::strtol(has.c_str(), nullptr, 10) != 0, share != 0};
        ae_np_lan_send_room_to_peers(room);
    } else if (ae_np_lan_starts(data, size, "VRAX5 MODNEED\n")) {
        PsxLobbyModStatus standing;
        if (ae_np_lan_parse_mod_need(data, size, &id, &standing))
            ae_np_lan_host_mod_need(room, seat_of_sender(room, id, from), standing);
    } else if (ae_np_lan_starts(data, size, "VRAX3 LEAVE\n") || ae_np_lan_starts(data, size, "VRAX1 LEAVE\n")) {
        // Only the leaving guest's own seat is freed: by id from its address, or (the old
        // form) the seat recorded with the sender's address.
        const bool by_id = data[4] == '3';
        // Both LEAVE headers have the same length, so skipping the newer one also reaches the text
        // after the older one.
        AeLanLines in = after("VRAX3 LEAVE\n");
        std::string key;
        in.last(key);
        int32_t seat = -1;
        if (by_id) {
            seat = seat_of_sender(room, key, from);
        } else {
            for (int32_t i = 0; i < room.seat_count && i < 8 && seat < 0; i++)
                if (i != room.host_seat && g_lnch_lan_peer_ok[i] && same_address(g_lnch_lan_peers[i], from) &&
                    !room.seat_names[i].empty() && (key.empty() || room.seat_names[i] == key))
                    seat = i;
        }
        if (seat < 0)
            return;
        leave(room, seat);
    }
}

void ae_np_lan_host_pump(uint32_t now)
{
    AeLanLobbyState room;
    if (!ae_np_read_lan_state(room))
        return;
    const int32_t port = ae_np_lan_endpoint_port(room.host_endpoint.c_str());
    if (!ae_np_lan_udp_ensure(true, port))
        return;
    if (!room.started && (g_lnch_lan_beacon_announce_ms == 0 || now - g_lnch_lan_beacon_announce_ms >= 2000)) {
        // Zero means no beacon has been sent yet, so a tick of 0 is stored as 1.
        g_lnch_lan_beacon_announce_ms = now ? now : 1;
        plat_socket_set(g_lnch_lan_udp, PLAT_SOCK_BROADCAST, 1);
        PlatSockaddrIn all{};
        all.family = k_plat_af_inet;
        all.port_be = __builtin_bswap16(uint16_t(port));
        all.addr_be = 0xFFFFFFFFu;
        const std::string beacon =
            ae_np_lan_format_beacon(room, g_lnch_lobby_input_delay, g_lnch_lobby_input_prediction, g_lnch_rollback);
        plat_socket_sendto(g_lnch_lan_udp, beacon.data(), beacon.size(), &all);
    }
    static char buf[k_lan_datagram_max + 1];
    for (;;) {
        PlatSockaddrIn from{};
        int would_block = 0;
        // Reads at most k_lan_datagram_max bytes into a buffer one byte longer, which leaves space
        // for the terminating zero. A negative result, whether nothing is waiting or an error,
        // ends the loop until the next pump.
        const int n = plat_socket_recvfrom(g_lnch_lan_udp, buf, k_lan_datagram_max, &from, &would_block);
        if (n < 0)
            break;
        buf[n] = 0;
        if (ae_np_lan_tracing()) {
            const char* nl = static_cast<const char*>(std::memchr(buf, '\n', size_t(n)));
            std::fprintf(stderr, "LAN trace: receive %.*s from %08x:%u\n", int(nl ? nl - buf : n), buf,
                         host_order(from.addr_be), unsigned(host_port(from.port_be)));
        }
        ae_np_lan_host_handle(buf, size_t(n), from, now);
    }
}
