// The LAN room's socket and the host's side of it: the beacon, the datagram handlers that
// seat, move, swap, chat and free players, and the senders to the seated guests. A request
// naming a seated player is taken only from the address that player's seat was recorded with,
// so another machine on the network cannot act for it. Main thread only.
#pragma once

#include "netplay/lobby/np_lan_state.h"
#include "platform/plat_net_addr.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern int64_t g_lnch_lan_udp; // -1 when closed
// Per seat: the guest's address, whether one is recorded, and the tick of its last join from it.
extern PlatSockaddrIn g_lnch_lan_peers[8];
extern uint8_t g_lnch_lan_peer_ok[8];
extern uint32_t g_lnch_lan_peer_join_ms[8];
extern uint32_t g_lnch_lan_beacon_announce_ms;
// How long a seat's recorded address must stay silent before a join from another address
// may take the seat over (a live guest repeats its join every 400 ms).
constexpr uint32_t k_lan_seat_repoint_ms = 2000;

// The player the host kicked last and when: a join of that id in the next
// k_lan_seat_repoint_ms (one sent before the kick arrived) is answered with the kick again
// instead of seating the player anew.
extern std::string g_lnch_lan_kicked_id;
extern uint32_t g_lnch_lan_kicked_ms;

struct AeLanSwapState {
    uint8_t incoming;
    char asker_id[48];
    char asker_name[64];
    int32_t asker_seat;
    int32_t outgoing; // 0 none, 1 waiting, 2 accepted, -1 refused
};
extern AeLanSwapState g_lnch_lan_swap;

// Opens the socket (non-blocking; with bind, on port of all interfaces) unless it is open.
bool ae_np_lan_udp_ensure(bool bind, int32_t port);
// Closes the socket and forgets every recorded guest address.
void ae_np_lan_socket_close(void);
void ae_np_lan_udp_sendto(const PlatSockaddrIn& to, const std::string& text);

// The host's own seat BIOS record refreshed from the local offer (also its card record).
void ae_np_lan_sync_local_slot_bios(void);
void ae_np_lan_sync_local_slot_memcard(void);
// The room's caps (when it has them) and its three updates to every recorded guest.
void ae_np_lan_send_room_to_peers(const AeLanLobbyState& room);
void ae_np_lan_send_chat_to_peers(const char* id, const char* name, const char* text);
// "name text" kept as a room line and sent to the guests; nothing for an empty name.
void ae_np_lan_chat_announce(const char* name, const char* text);
// Empties a seat of room (its name and id, and its offers back to the defaults) and clears
// started; the seat's name. The caller writes the room.
std::string ae_np_lan_free_seat(AeLanLobbyState& room, int32_t seat);
// A usable endpoint ("a.b.c.d:port") as a socket address: false when it is not one.
bool ae_np_lan_endpoint_address(const std::string& endpoint, PlatSockaddrIn* out);
// Exchanges two seats of the room with their addresses and offers, writes and publishes it.
bool ae_np_lan_swap_seats(int32_t a, int32_t b);
void ae_np_lan_host_seat_answer(const char* answerer_id, const char* asker_id, bool accept);

// One datagram received by the host from from at tick now.
void ae_np_lan_host_handle(const char* data, size_t size, const PlatSockaddrIn& from, uint32_t now);
// The host's frame: the room read, the socket opened on its port, the beacon every 2000 ms
// while not started, then every waiting datagram handled.
void ae_np_lan_host_pump(uint32_t now);
// Whether PSX_NET_LOBBY_TRACE asks for the LAN trace lines on standard error.
bool ae_np_lan_tracing(void);
