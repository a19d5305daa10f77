// A guest's side of a LAN room joined over the network: the join repeated every 400 ms, the
// requests to the host, and what the host sends (updates of every layout, caps, chat, swap
// prompts and outcomes, the start, kick and error). Only datagrams from the joined host's
// endpoint are taken, so no other machine on the network can move, start or remove a guest.
// Main thread only.
#pragma once

#include "platform/plat_net_addr.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern uint32_t g_lnch_lan_join_pulse_ms;

// Sends text to the joined host: false when not a network guest, the socket is closed or the
// endpoint is unusable.
bool ae_np_lan_send_to_host(const std::string& text);
void ae_np_lan_send_memcard_offer_to_host(void);
// The guest's "VRAX3 JOIN" with its current offers.
std::string ae_np_lan_guest_join_text(void);
// One datagram received by a network guest.
void ae_np_lan_guest_handle(const char* data, size_t size, const PlatSockaddrIn& from);
// Ends the guest's room: kicked (the room copy reset) or dropped (the copy kept, seat -1).
void ae_np_lan_guest_leave_room(bool reset_copy);
// The guest's frame: the socket opened, the join every 400 ms, every waiting datagram handled.
void ae_np_lan_guest_pump(uint32_t now);
