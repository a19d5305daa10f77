// Seat changes and spectators. Online both go to the lobby client. In a LAN room the host
// moves itself or asks a seated guest to swap directly, while a guest only asks the host (which
// applies its seat rules); a swap has one request of its own waiting at a time. Spectators exist
// only in online rooms.
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_guest.h"
#include "netplay/lobby/np_lan_host.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_lan_state.h"

#include <cstdio>
#include <string>

namespace {

// Routes each seat action by the room's kind and, in a LAN room, by this player's role, which
// g_lnch_hosting_lan and g_lnch_joined_lan tell. The LAN swap handshake lives in g_lnch_lan_swap:
// outgoing is 1 while this player's request waits, and incoming is 1 while someone else's request
// waits for an answer here. Requests set outgoing, the incoming query hands the asker to the
// screen, and the response consumes it. LAN messages are plain text, a header line followed by one
// value per line.
bool online_room(void) { return !ae_np_lan_mode() && psx_lobby_in_lobby(); }

// "VRAX5 SEATMOVE" from this guest to the host.
bool guest_ask_seat(int32_t seat)
{
    char text[96];
    // The seat goes out counted from 0. The same message serves a move to a free seat and a swap
    // with a seated player.
    std::snprintf(text, sizeof text, "VRAX5 SEATMOVE\n%s\n%d\n", ae_np_lan_local_player_id(), seat);
    return ae_np_lan_send_to_host(text);
}

bool host_room(AeLanLobbyState& room, int32_t seat)
{
    // Fills room for the caller as well as checking the seat. The read has to come first, since
    // the bounds and the host's seat are taken from it.
    return ae_np_read_lan_state(room) && seat >= 0 && seat < room.seat_count && seat != room.host_seat;
}

} // namespace

int32_t ae_np_seat_move_self(void*, int32_t to_seat)
{
    if (g_lnch_hosting_lan) {
        AeLanLobbyState room;
        // Only a seat without a name counts as free; a taken one gives -1 here and needs
        // ae_np_seat_swap_request.
        if (!host_room(room, to_seat) || !room.seat_names[to_seat].empty())
            return -1;
        return ae_np_lan_swap_seats(room.host_seat, to_seat) ? 0 : -1;
    }
    if (!g_lnch_joined_lan)
        return psx_lobby_seat_move_self(to_seat);
    return guest_ask_seat(to_seat) ? 0 : -1;
}

int32_t ae_np_seat_swap_request(void*, int32_t target_seat)
{
    if (g_lnch_hosting_lan) {
        AeLanLobbyState room;
        // The order matters: the seat is bounded to 0..7 and to the room's seat count before it
        // indexes the names and the per-seat peer tables.
        if (!host_room(room, target_seat) || target_seat > 7 || room.seat_names[target_seat].empty() ||
            g_lnch_lan_swap.outgoing == 1 || g_lnch_lan_peer_ok[target_seat] != 1)
            return -1;
        const int32_t host = room.host_seat;
        char text[224];
        std::snprintf(text, sizeof text, "VRAX5 SWAPASK\n%s\n%s\n%d\n", ae_np_lan_local_player_id(),
                      host >= 0 && host <= 7 ? room.seat_names[host].c_str() : "", host);
        ae_np_lan_udp_sendto(g_lnch_lan_peers[target_seat], text);
        g_lnch_lan_swap.outgoing = 1;
        return 0;
    }
    if (!g_lnch_joined_lan)
        return psx_lobby_seat_swap_request(target_seat);
    // The waiting test runs first, so a second request sends nothing, and outgoing is set only
    // once the message to the host was sent.
    if (g_lnch_lan_swap.outgoing == 1 || !guest_ask_seat(target_seat))
        return -1;
    g_lnch_lan_swap.outgoing = 1;
    return 0;
}

int32_t ae_np_seat_swap_incoming(void*, char* name, size_t name_size, int32_t* from_seat)
{
    if (!ae_np_lan_mode())
        return psx_lobby_seat_swap_incoming(name, name_size, from_seat);
    if (g_lnch_lan_swap.incoming != 1)
        return 0;
    // Both outputs are optional, and they stay untouched when nothing is waiting.
    if (name && name_size)
        std::snprintf(name, name_size, "%s", g_lnch_lan_swap.asker_name);
    if (from_seat)
        *from_seat = g_lnch_lan_swap.asker_seat;
    return 1;
}

int32_t ae_np_seat_swap_respond(void*, int32_t accept)
{
    if (!ae_np_lan_mode())
        return psx_lobby_seat_swap_respond(accept);
    if (g_lnch_lan_swap.incoming != 1)
        return -1;
    // Cleared before the answer goes out, so answering the same request twice gives -1. The
    // asker's id stays in place and is still read below.
    g_lnch_lan_swap.incoming = 0;
    if (g_lnch_hosting_lan) {
        // The host hands its answer straight to the LAN host code, while a guest has to send it to
        // the host as a message.
        ae_np_lan_host_seat_answer(ae_np_lan_local_player_id(), g_lnch_lan_swap.asker_id, accept != 0);
        return 0;
    }
    char text[160];
    std::snprintf(text, sizeof text, "VRAX5 SWAPANS\n%s\n%s\n%d\n", ae_np_lan_local_player_id(),
                  g_lnch_lan_swap.asker_id, accept ? 1 : 0);
    return ae_np_lan_send_to_host(text) ? 0 : -1;
}

int32_t ae_np_seat_swap_outgoing(void*)
{
    return ae_np_lan_mode() ? g_lnch_lan_swap.outgoing : psx_lobby_seat_swap_outgoing();
}

void ae_np_seat_swap_clear(void*)
{
    if (!ae_np_lan_mode())
        psx_lobby_seat_swap_clear();
    else if (g_lnch_lan_swap.outgoing != 1)
        g_lnch_lan_swap.outgoing = 0; // a request still waiting stays
}

int32_t ae_np_allow_spectators_get(void*) { return psx_lobby_allow_spectators_pref(); }

void ae_np_allow_spectators_set(void*, int32_t on)
{
    if (!ae_np_lan_mode())
        psx_lobby_set_allow_spectators(on);
}

int32_t ae_np_lobby_allow_spectators(void*) { return online_room() ? psx_lobby_allow_spectators() : 0; }
int32_t ae_np_lobby_max_spectators(void*) { return online_room() ? psx_lobby_max_spectators() : 0; }
int32_t ae_np_lobby_spectator_count(void*) { return online_room() ? psx_lobby_spectator_count() : 0; }
int32_t ae_np_local_is_spectator(void*) { return online_room() ? psx_lobby_local_is_spectator() : 0; }
// Outside an online room this gives -1 rather than 0, because 0 could be taken for a real slot.
int32_t ae_np_spectator_slot(void*, int32_t index) { return online_room() ? psx_lobby_spectator_slot(index) : -1; }
int32_t ae_np_host_can_spectate(void*) { return online_room() && psx_lobby_is_host() ? 1 : 0; }
