// Creating, joining and leaving a LAN room as the launcher asks: a hosted room lives in the room
// file (deleted when the host leaves or the process ends), a room on this machine is joined by
// writing a seat into that file, and a room elsewhere by a ping and a join answered by the
// host's first update, which only the host's own address may send.
#include "netplay/lobby/np_lan.h"

#include "host/host_settings.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/startup_bios.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_browse.h"
#include "netplay/lobby/np_lan_guest.h"
#include "netplay/lobby/np_lan_host.h"
#include "netplay/lobby/np_lan_mods.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_lan_wire.h"
#include "netplay/lobby/np_local_addr.h"
#include "netplay/lobby/np_match.h"
#include "platform/plat_clock.h"
#include "platform/plat_udp.h"
#include "platform/sdl/plat_sdl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Creates, joins and leaves LAN rooms and tells whether this player still sits in one. The shared
// flags pick the path: a host owns the room file and a bound socket, a joined player without
// g_lnch_remote_lan has its seat in that file, and one with it lives on the state copied from the
// host's update. Creating and joining both leave the lobby client's room first. A join blocks its
// caller for up to about 750 ms of ping and another 1000 ms of waiting for the host.
constexpr uint32_t k_ping_wait_ms = 750;
constexpr uint32_t k_join_wait_ms = 1000;
constexpr uint64_t k_poll_sleep_ns = 5000000;

uint32_t now_ms(void) { return uint32_t(plat_sdl_ticks_ms()); }
uint64_t mono_ms(void) { return plat_mono_ns() / 1000000; }

const char* display_name(const char* fallback)
{
    const char* n = ae_np_player_name(nullptr);
    return n && *n ? n : fallback;
}

void delete_room_file(void)
{
    std::error_code ec;
    std::filesystem::remove(ae_np_lan_file(), ec);
}

// Leaves g_lnch_hosting_lan and g_lnch_lan_my_slot as they are, so each caller sets them itself. A
// host's file must be deleted while the hosting flag still stands.
void clear_lan_side(void)
{
    ae_np_lan_socket_close();
    g_lnch_joined_lan = g_lnch_remote_lan = 0;
    g_lnch_remote_lan_state = AeLanLobbyState{};
    g_lnch_lan_endpoint.clear();
}

// Stays registered until the process ends, even after the room was left, so the flag decides:
// without it a process that no longer hosts would delete a room file that another launcher on this
// machine may be using.
void atexit_cleanup(void)
{
    if (!g_lnch_hosting_lan)
        return;
    delete_room_file();
    g_lnch_hosting_lan = 0;
}

// Whether the host answers a ping within 750 ms.
bool reachable(const PlatSockaddrIn& to)
{
    const int64_t s = plat_udp_socket();
    if (s == k_plat_socket_invalid)
        return false;
    bool answered = false;
    // The ping goes out on a socket of its own, so the room's socket is neither opened nor
    // disturbed. The 11 bytes sent include the newline, while the answer is compared over 10 bytes
    // and so matches with or without one.
    if (plat_socket_set_nonblocking(s) == 0 && plat_socket_sendto(s, "VRAX1 PING\n", 11, &to) == 11) {
        const uint64_t end = mono_ms() + k_ping_wait_ms;
        char buf[64];
        while (!answered && mono_ms() < end) {
            PlatSockaddrIn from{};
            int would_block = 0;
            // An empty socket, an error and a short datagram all give n below 10 and take the same
            // way: sleep 5 ms and try again until the deadline.
            const int n = plat_socket_recvfrom(s, buf, sizeof buf, &from, &would_block);
            if (n >= 10 && std::memcmp(buf, "VRAX1 PONG", 10) == 0)
                answered = true;
            else
                plat_sleep_ns(k_poll_sleep_ns);
        }
    }
    plat_socket_close(s);
    return answered;
}

int32_t join_same_machine(AeLanLobbyState& room, const char* password)
{
    if (room.password != password)
        return -2;
    const int32_t seat = ae_np_lan_seat_guest(room, ae_np_lan_local_player_id(), display_name("Player"));
    if (seat < 0)
        return -1;
    // ae_np_lan_launch_ready goes ahead only on a started room, so taking the mark away makes the
    // new guest wait for the host's next start.
    room.started = false;
    ae_np_lan_sync_legacy_names(room);
    g_lnch_remote_lan_state = AeLanLobbyState{};
    if (!ae_np_write_lan_state(room))
        return -1;
    // Flags and seat are set only after the file was written, so a failed write never leaves a
    // player marked as joined without a seat in the file.
    g_lnch_hosting_lan = 0;
    g_lnch_joined_lan = 1;
    g_lnch_lan_my_slot = seat;
    g_lnch_lan_endpoint = room.host_endpoint;
    return 0;
}

// The seat the host's first answer gives this player: >= 0, -1 refused or not seated, -2 wrong
// password, -3 no answer; -4 keeps waiting.
int32_t read_join_answer(const char* data, size_t size, AeLanLobbyState& room)
{
    // The 22 is the 10 bytes of the head plus the 12 of "bad_password"; testing it first keeps
    // memcmp inside the datagram. Any other error text counts as a plain refusal, -1.
    if (ae_np_lan_starts(data, size, "VRAX1 ERR\n"))
        return size >= 22 && std::memcmp(data + 10, "bad_password", 12) == 0 ? -2 : -1;
    const char* name = display_name("Player");
    AeLanSlotBios bios[8];
    AeLanSlotMemcard cards[8];
    if (ae_np_lan_starts(data, size, "VRAX3 UPDATE\n")) {
        // The head is 13 bytes long, hence data + 13. An update that does not parse gives -4, so
        // one damaged datagram keeps the join waiting instead of ending it.
        if (!ae_np_lan_parse_update(3, data + 13, size - 13, room, bios, cards, nullptr))
            return -4;
        return ae_np_lan_find_slot_by_id(room, ae_np_lan_local_player_id());
    }
    if (ae_np_lan_starts(data, size, "VRAX2 UPDATE\n")) {
        if (!ae_np_lan_parse_update(2, data + 13, size - 13, room, bios, cards, nullptr))
            return -4;
        // This form is searched by name, not by id. If host and guest are both "Ann", the guest is
        // listed as "Ann (2)": the exact lookup skips the host's seat and finds nothing, then the
        // loop takes the first guest seat whose name begins with "Ann". Trying the exact name
        // first keeps "Ann" from landing on an "Anna" in an earlier seat.
        int32_t seat = ae_np_lan_find_guest_slot_by_name(room, name);
        for (int32_t i = 0; seat < 0 && i < room.seat_count && i < 8; i++)
            if (i != room.host_seat && room.seat_names[i].compare(0, std::strlen(name), name) == 0 &&
                !room.seat_names[i].empty())
                seat = i;
        return seat;
    }
    if (ae_np_lan_starts(data, size, "VRAX1 UPDATE\n")) {
        if (!ae_np_lan_parse_vrax1_update(data + 13, size - 13, room))
            return -4;
        // This form names a single guest, so the room has two seats and the guest's is the one the
        // host does not hold: host seat 0 gives 1, host seat 1 gives 0.
        return room.guest_name == name ? 1 - room.host_seat : -1;
    }
    return -4;
}

// Sends the join once and takes the first usable answer. The joined flags, the seat and the room
// copy change only when a seat was given; after a failure the caller, ae_np_lan_join, closes the
// socket and resets the rest.
int32_t join_network(const std::string& endpoint, const char* password, const PlatSockaddrIn& host)
{
    ae_np_lan_socket_close();
    AeLanLobbyState room;
    room.room_name = "Direct";
    room.game_name = g_lnch_netplay_game_name.empty() ? "PSX" : g_lnch_netplay_game_name;
    room.host_endpoint = endpoint;
    room.password = password;
    if (!ae_np_lan_udp_ensure(false, 0))
        return -3;
    ae_np_refresh_bios_offer(nullptr);
    ae_np_lan_udp_sendto(host, ae_np_lan_format_join(ae_np_lan_local_player_id(), display_name("Player"), password,
                                                     psx_lobby_bios_offer(), &g_lnch_memcard_offer));
    const uint64_t end = mono_ms() + k_join_wait_ms;
    static char buf[2560];
    while (mono_ms() < end) {
        PlatSockaddrIn from{};
        int would_block = 0;
        const int n = plat_socket_recvfrom(g_lnch_lan_udp, buf, sizeof buf - 1, &from, &would_block);
        // Only the host's own address answers the join.
        const bool from_host = n >= 0 && from.addr_be == host.addr_be && from.port_be == host.port_be;
        // Here -4 stands for nothing received, a datagram from another address and an unreadable
        // one. A negative n makes from_host false, so it is never turned into a size.
        const int32_t seat = from_host ? read_join_answer(buf, size_t(n), room) : -4;
        if (seat == -4) {
            plat_sleep_ns(k_poll_sleep_ns);
            continue;
        }
        if (seat < 0)
            return seat;
        ae_np_lan_sync_legacy_names(room);
        g_lnch_remote_lan_state = room;
        g_lnch_remote_lan = 1;
        g_lnch_hosting_lan = 0;
        g_lnch_joined_lan = 1;
        g_lnch_lan_my_slot = seat;
        g_lnch_lan_endpoint = endpoint;
        g_lnch_lan_join_pulse_ms = now_ms();
        return 0;
    }
    return -3;
}

// The seat this same-machine guest holds in room: by id, else its noted guest seat, else by name.
int32_t own_seat_in_file(const AeLanLobbyState& room)
{
    // None of the three ways returns the host's seat. ae_np_lan_leave blanks the seat found here,
    // and blanking the host's would spoil the room for everyone.
    int32_t seat = ae_np_lan_find_slot_by_id(room, ae_np_lan_local_player_id());
    if (seat >= 0 && seat != room.host_seat)
        return seat;
    const int32_t noted = g_lnch_lan_my_slot;
    // The noted seat counts only while somebody's name is still in it; once it was emptied in the
    // file, the search goes on by name.
    if (noted >= 0 && noted < room.seat_count && noted != room.host_seat && !room.seat_names[noted].empty())
        return noted;
    return ae_np_lan_find_guest_slot_by_name(room, display_name("Player"));
}

} // namespace

void ae_np_lan_udp_close(void) { ae_np_lan_socket_close(); }

// Returns 0, or -4 when the port, the socket or the room file fails. The old socket is closed
// before the port is checked, as a socket left from an earlier room would still hold it. bind_out,
// when given, must have room for 96 bytes.
int32_t ae_np_lan_create(const char* room_name, const char* bind_text, const char* password,
                         const SkiffLauncherCSettings* settings, char* bind_out)
{
    psx_lobby_leave();
    clear_lan_side();
    g_lnch_lan_my_slot = 0;
    AeLanLobbyState room;
    room.room_name = room_name && *room_name ? room_name : "LAN Lobby";
    room.game_name = g_lnch_netplay_game_name.empty() ? "PSX" : g_lnch_netplay_game_name;
    room.host_endpoint = bind_text ? bind_text : "";
    room.seat_names[0] = display_name("Host");
    room.seat_ids[0] = ae_np_lan_local_player_id();
    room.password = password ? password : "";
    const int32_t port = ae_np_lan_endpoint_port(room.host_endpoint.c_str());
    // The file is written last, so a port that is taken or cannot be bound never gets a room file
    // announcing it.
    if (!ae_np_udp_port_available(port) || !ae_np_lan_udp_ensure(true, port) || !ae_np_write_lan_state(room)) {
        ae_np_lan_socket_close();
        return -4;
    }
    g_lnch_hosting_lan = 1;
    g_lnch_joined_lan = 0;
    g_lnch_lan_endpoint = room.host_endpoint;
    g_lnch_lan_beacon_announce_ms = 0;
    g_lnch_lan_kicked_id.clear();
    // The tables are emptied before the host's own BIOS record is put in; the other way round the
    // reset would wipe it.
    ae_np_lan_reset_slot_tables();
    ae_np_set_session_bios_token(nullptr, 0);
    ae_np_lan_sync_local_slot_bios();
    static bool registered = false;
    // Registered once per process however many rooms are created; if atexit fails, the flag stays
    // false and the next room tries again.
    if (!registered)
        registered = std::atexit(atexit_cleanup) == 0;
    ae_np_push_match_caps(settings);
    if (bind_out)
        std::snprintf(bind_out, 96, "%s", room.host_endpoint.c_str());
    return 0;
}

int32_t ae_np_lan_join(const char* room_id, const char* password, const char*)
{
    const std::string endpoint = room_id && std::strncmp(room_id, "lan:", 4) == 0 ? room_id + 4 : "";
    if (endpoint.empty())
        return -1;
    psx_lobby_leave();
    // A room found by browsing brings its own delay, prediction and rollback. An endpoint that is
    // not in the list leaves the current values standing.
    for (int32_t i = 0; i < g_lnch_lan_discovered_n; i++)
        if (endpoint == g_lnch_lan_discovered[i].address) {
            g_lnch_lobby_input_delay = g_lnch_lan_discovered[i].input_delay;
            g_lnch_lobby_input_prediction = g_lnch_lan_discovered[i].input_prediction;
            g_lnch_rollback = g_lnch_lan_discovered[i].rollback;
        }
    const char* pass = password ? password : "";
    PlatSockaddrIn host{};
    if (!ae_np_lan_endpoint_address(endpoint, &host) || !reachable(host))
        return -3;
    AeLanLobbyState file;
    int32_t rc;
    // The room counts as being on this machine when the local room file names the very endpoint
    // asked for. While this process hosts, the file is its own room, so that case goes over the
    // network.
    if (ae_np_read_lan_file(file) && !g_lnch_hosting_lan && file.host_endpoint == endpoint) {
        g_lnch_remote_lan = 0;
        rc = join_same_machine(file, pass);
    } else {
        rc = join_network(endpoint, pass, host);
    }
    // Either way of joining can fail halfway, for example with the socket already open, so the
    // cleanup for both is done here.
    if (rc != 0) {
        clear_lan_side();
        g_lnch_lan_my_slot = -1;
    }
    return rc;
}

// The order matters: KICK and LEAVE need the socket and the peer addresses, so clear_lan_side
// comes after them, and the branches test flags which it resets.
void ae_np_lan_leave(void)
{
    if (g_netplay_content_negotiation && ae_np_lan_mode())
        psx_lobby_set_local_match_caps(nullptr);
    if (g_lnch_hosting_lan) {
        for (int i = 0; i < 8; i++)
            if (g_lnch_lan_peer_ok[i])
                ae_np_lan_udp_sendto(g_lnch_lan_peers[i], "VRAX1 KICK\n");
        delete_room_file();
        g_lnch_hosting_lan = 0;
    } else if (g_lnch_joined_lan && g_lnch_remote_lan) {
        ae_np_lan_send_to_host(std::string("VRAX3 LEAVE\n") + ae_np_lan_local_player_id() + "\n");
    } else if (g_lnch_joined_lan) {
        AeLanLobbyState room;
        if (ae_np_read_lan_state(room)) {
            const int32_t seat = own_seat_in_file(room);
            if (seat >= 0) {
                // Name and id are both cleared because fill_launch counts a seat as occupied when
                // either is left.
                room.seat_names[seat].clear();
                room.seat_ids[seat].clear();
            }
            room.started = false;
            ae_np_lan_sync_legacy_names(room);
            ae_np_write_lan_state(room);
        }
    }
    clear_lan_side();
    ae_np_lan_reset_slot_mods();
    g_lnch_lan_my_slot = -1;
}

// Unlike ae_np_lan_leave this sends neither KICK nor LEAVE and takes no guest seat out of the
// file. The hosting flag is dropped last because the deletion depends on it.
void ae_np_lan_end_for_online(bool delete_hosted_file)
{
    if (delete_hosted_file && g_lnch_hosting_lan)
        delete_room_file();
    clear_lan_side();
    g_lnch_hosting_lan = 0;
}

// A same-machine guest gets no datagram about its seat, so the file is read again at each call.
// When the file is gone or its seat was emptied, the player is marked as out of the room;
// otherwise the noted seat is brought up to date. A remote guest is answered from its flags alone.
int32_t ae_np_lan_in_room(void)
{
    AeLanLobbyState room;
    if (g_lnch_hosting_lan)
        return ae_np_read_lan_state(room) ? 1 : 0;
    if (!g_lnch_joined_lan)
        return 0;
    if (g_lnch_remote_lan)
        return 1;
    int32_t seat = -1;
    if (ae_np_read_lan_state(room)) {
        seat = ae_np_lan_find_slot_by_id(room, ae_np_lan_local_player_id());
        if (seat < 0 || seat == room.host_seat)
            seat = own_seat_in_file(room);
    }
    if (seat < 0) {
        g_lnch_joined_lan = 0;
        g_lnch_lan_endpoint.clear();
        g_lnch_lan_my_slot = -1;
        return 0;
    }
    g_lnch_lan_my_slot = seat;
    return 1;
}
