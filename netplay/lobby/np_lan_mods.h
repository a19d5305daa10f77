// The mod standing of a LAN room's members (see np_lan_mods.cpp): per seat, sent by guests to
// the host as "VRAX5 MODNEED" (id, missing mods, missing files, keys) and by the host to every
// guest as "VRAX5 MODROOM" (session, then four lines per seat 0 to 7: known, missing mods,
// missing files, keys). Counts are read as 0..99; keys keep only the characters of ids and
// their separators. Main thread.
#pragma once

#include "netplay/lobby/lobby_api.h"
#include "netplay/lobby/np_lan_state.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Per seat: the standing the host holds (a guest: the host's last MODROOM). Reset with the
// room's other per-seat tables.
extern PsxLobbyModStatus g_lnch_lan_slot_mods[8];

std::string ae_np_lan_format_mod_need(const char* id, const PsxLobbyModStatus& status);
std::string ae_np_lan_format_mod_room(uint32_t session, const PsxLobbyModStatus (&seats)[8]);
// The datagram read back: false (nothing written) when it is not one or a line is missing.
bool ae_np_lan_parse_mod_need(const char* data, size_t size, std::string* id, PsxLobbyModStatus* out);
bool ae_np_lan_parse_mod_room(const char* data, size_t size, PsxLobbyModStatus (&seats)[8]);

// The host: a guest's standing for its seat (the host's own seat is never taken from a guest);
// the room goes to the guests when it changed.
void ae_np_lan_host_mod_need(const AeLanLobbyState& room, int32_t seat, const PsxLobbyModStatus& status);
// A guest: the host's MODROOM taken (only from the host's endpoint, the caller's check).
void ae_np_lan_guest_mod_room(const char* data, size_t size);
// This player's seat record from its own standing.
void ae_np_lan_sync_local_slot_mods(void);
// In a LAN room, every frame: the standing refreshed; a host whose own changed sends the room,
// a guest tells its host when the host does not have it.
void ae_np_lan_mod_status_pump(void);
void ae_np_lan_reset_slot_mods(void);
