// LAN room discovery: one "VRAX1 BROWSE" broadcast to ports 7777 to 7808 and the beacons that
// answer it collected into a table of up to 16 rooms that age out 8000 ms after they were last
// heard. Main thread only.
#pragma once

#include "netplay/lobby/np_lan_wire.h"

#include <cstdint>

constexpr int32_t k_lan_room_rows = 16;
constexpr uint32_t k_lan_room_max_age_ms = 8000;
extern AeLanRoomRow g_lnch_lan_discovered[k_lan_room_rows];
extern int32_t g_lnch_lan_discovered_n;
extern int64_t g_lan_browse_sock; // -1 when no browse runs
extern uint32_t g_lan_browse_t0, g_lan_browse_deadline;

// A row entered by its address: the row of the same address overwritten, else appended, else
// the row heard longest ago replaced. A row without an address is not entered.
void ae_np_lan_room_insert(const AeLanRoomRow& row);
// Rows last heard more than 8000 ms before now removed, the order of the rest kept.
void ae_np_lan_rooms_expire(uint32_t now);
// Starts a browse of timeout_ms unless one runs: false when its socket cannot be made.
bool ae_np_lan_browse_start(uint32_t now, uint32_t timeout_ms);
// A running browse's frame: every waiting beacon entered with its latency; at the deadline
// the socket is closed and old rows expire.
void ae_np_lan_browse_receive(uint32_t now);
