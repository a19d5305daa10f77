// The LAN lobby as the launcher netplay back end reaches it: the browse and socket pumps, the
// LAN rows of the room list, and the LAN side of creating, joining, leaving and managing a
// room (the mode flags are the back end's, np_backend.h). Main thread.
#pragma once

#include "launcher/core/skiff_launcher_c.h"
#include "netplay/lobby/lobby_api.h"

#include <cstdint>

// Per-frame work, after the lobby client's pump: room discovery, then the room's socket.
void ae_np_lan_browse_pump(void);
void ae_np_lan_udp_pump(void);
// Closes the LAN room's socket (its peers forgotten).
void ae_np_lan_udp_close(void);

// The LAN part of asking for the room list: the host's own room entered, or a browse started.
void ae_np_lan_list_request(void);
// LAN rows after rows not heard for 8000 ms are dropped, counting the room recorded in the
// local state file when none was discovered; row index (0 first) into out: 1, else 0.
int32_t ae_np_lan_list_count(void);
int32_t ae_np_lan_list_get(int32_t index, SkiffLauncherCNetplayLobby* out);

// Creates a LAN room bound to bind_text (a host:port text, copied back into bind_out of 96
// bytes on success): 0, or -4 when no port or socket could be had.
int32_t ae_np_lan_create(const char* room_name, const char* bind_text, const char* password,
                         const SkiffLauncherCSettings* settings, char* bind_out);
// Joins the LAN room "lan:" + host endpoint (the guest's own endpoint text is not used: its
// socket takes a port of the system's): 0, -1 refused, -2 wrong password, -3 host not
// reachable. A room of this machine's room file is joined through the file.
int32_t ae_np_lan_join(const char* room_id, const char* password, const char* endpoint);
// Ends whatever LAN room this player is in (the leave message sent or the file updated) and
// resets the LAN side: socket closed, remote state emptied, LAN endpoint and seat cleared.
void ae_np_lan_leave(void);
// Ends the LAN side before an online room: with delete_room_file a hosted room's state file
// is deleted; the socket is closed, the remote state emptied and the LAN endpoint cleared.
void ae_np_lan_end_for_online(bool delete_room_file);

// In LAN mode: whether the room still exists (repairing this player's seat), its occupied seat
// count (at least 1), member index (occupied seats in seat order) into out (1 / 0), the host's
// seat move and kick (0 / -1), and the room's seat count (at least 2).
int32_t ae_np_lan_in_room(void);
int32_t ae_np_lan_member_count(void);
int32_t ae_np_lan_member_get(int32_t index, SkiffLauncherCNetplayMember* out);
int32_t ae_np_lan_move_member(int32_t from_seat, int32_t to_seat);
int32_t ae_np_lan_kick_member(int32_t seat);
int32_t ae_np_lan_max_slots(void);

// Starting a LAN match and after it. The host's start (caps, session BIOS, the room marked
// started, the start datagram): 0 / -1; the launch record of a started room into out: 1, else
// 0; this player's memory-card offer announced (a host to its guests, a guest to its host); the
// room sent to every guest; a rematch (started mark cleared, socket reopened).
int32_t ae_np_lan_start(const SkiffLauncherCSettings* settings, const char* bios_path);
int32_t ae_np_lan_launch_ready(SkiffLauncherCNetplayLaunch* out);
// The hosting side's last launch: its seated guests' IPv4 addresses, comma-separated (empty
// for a guest's launch or when no guest's address is known).
const char* ae_np_lan_match_guests(void);
void ae_np_lan_memcard_announce(const PsxLobbyMemcardOffer* offer);
void ae_np_lan_send_update_to_peers(void);
void ae_np_lan_rematch(void);
// A LAN host with content negotiation publishes caps: the room state's caps text (encoded JSON),
// the local caps, the state written and sent to the guests: 0 / -1.
int32_t ae_np_lan_publish_caps(const PsxLobbyMatchCaps* caps);
// The settled session BIOS line on standard output, where naming the room kind ("lobby", "LAN").
void ae_np_log_settled_bios(const char* where);
