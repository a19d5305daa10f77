// The LAN room's rules shared by the host's datagram handlers and the launcher's callbacks:
// who the local player is, which seat a joining player gets and under which name, and the
// chat ring of the room. Main thread only.
#pragma once

#include "netplay/lobby/np_lan_state.h"

#include <cstdint>

// The local player id: the lobby client's when it has one, else a random 8-4-4-4-12 hex id,
// fixed for the life of the process.
const char* ae_np_lan_local_player_id(void);

// Seat lookups among the first seat_count seats: by id, and a guest seat by name; -1 for none
// or for an absent or empty key.
int32_t ae_np_lan_find_slot_by_id(const AeLanLobbyState& state, const char* id);
int32_t ae_np_lan_find_guest_slot_by_name(const AeLanLobbyState& state, const char* name);
// A display name no other seat holds: name ("Player" when empty), else "name (2)", "name (3)".
std::string ae_np_lan_unique_display_name(const AeLanLobbyState& state, const char* name, int32_t ignore_seat);
// Seats a player (its own seat again on a repeat, else the first free guest seat): the seat,
// or -1 (no id, the host's own id, no free seat). The caller writes the state.
int32_t ae_np_lan_seat_guest(AeLanLobbyState& state, const char* id, const char* name);

struct AeLanChatLine {
    char sender_id[48];
    char sender_name[64];
    char text[256];
    int32_t system;
};
constexpr int32_t k_lan_chat_lines = 64;
extern AeLanChatLine g_lnch_lan_chat[k_lan_chat_lines];
extern int32_t g_lnch_lan_chat_head;     // the oldest line
extern int32_t g_lnch_lan_chat_count;    // lines held, 0..64
extern uint32_t g_lnch_lan_chat_seq;     // lines ever pushed
extern uint32_t g_lnch_lan_chat_seq_base; // number of the oldest line held
// Appends a line (nothing for an empty text), the oldest dropped when the ring is full; a
// player line goes through the chat word filter.
void ae_np_lan_chat_push(const char* sender_id, const char* sender_name, const char* text, bool system);
// Empties the ring.
void ae_np_lan_chat_clear(void);
