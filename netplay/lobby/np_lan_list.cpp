// The LAN side of the launcher's room list and its per-frame work: the browse a list request
// starts (and starts again every 2000 ms while the launcher reads the list), the room of this
// machine's room file listed beside the discovered ones, the rows the launcher reads, and the
// pumps of the browse and of the room's socket.
#include "netplay/lobby/np_lan.h"

#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_browse.h"
#include "netplay/lobby/np_lan_guest.h"
#include "netplay/lobby/np_lan_host.h"
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_match.h"
#include "platform/plat_udp.h"
#include "platform/sdl/plat_sdl.h"

#include <cstdio>
#include <cstring>

namespace {

// A browse asked while neither hosting nor joined also lists this machine's room file.
bool s_file_pending;
// The hosts' periodic beacons go to their own port, which a browser does not listen on: while
// the launcher lists LAN rooms it browses again at the beacon period, so a room that still
// answers stays listed (a row expires 8000 ms after its last beacon).
constexpr uint32_t k_rebrowse_ms = 2000;
bool s_listing;
uint32_t s_browse_started_ms;
// Set by a hosting launcher's list request: its own room shows latency 0.
bool s_own_latency_known;

uint32_t now_ms(void) { return uint32_t(plat_sdl_ticks_ms()); }

AeLanRoomRow file_row(const AeLanLobbyState& room, int32_t latency_ms, uint32_t now)
{
    AeLanRoomRow row{};
    std::snprintf(row.address, sizeof row.address, "%s", room.host_endpoint.c_str());
    std::snprintf(row.room_name, sizeof row.room_name, "%s", room.room_name.empty() ? "LAN Lobby" : room.room_name.c_str());
    std::snprintf(row.game_name, sizeof row.game_name, "%s", room.game_name.empty() ? "PSX" : room.game_name.c_str());
    row.players = ae_np_lan_occupied_seats(room);
    row.seat_count = room.seat_count < 2 ? 2 : room.seat_count;
    row.has_password = !room.password.empty();
    row.latency_ms = latency_ms;
    row.input_delay = g_lnch_lobby_input_delay;
    row.input_prediction = g_lnch_lobby_input_prediction;
    row.rollback = g_lnch_rollback;
    row.session = room.session ? room.session : 1;
    row.last_seen_ms = now;
    return row;
}

void promote_file_room(uint32_t now)
{
    AeLanLobbyState room;
    const bool read = ae_np_read_lan_file(room);
    s_own_latency_known = false;
    if (!read || room.started)
        return;
    for (int32_t i = 0; i < g_lnch_lan_discovered_n; i++)
        if (room.host_endpoint == g_lnch_lan_discovered[i].address)
            return;
    ae_np_lan_room_insert(file_row(room, -1, now));
}

// The room of this machine's file when it is one a player could join.
bool file_room_visible(void)
{
    AeLanLobbyState room;
    return ae_np_read_lan_file(room) && !room.started;
}

void fill_row(SkiffLauncherCNetplayLobby* out, const char* endpoint, const std::string& name, const std::string& game,
              int32_t players, int32_t slots, int32_t has_password, int32_t rtt)
{
    *out = SkiffLauncherCNetplayLobby{};
    std::snprintf(out->lobby_id, sizeof out->lobby_id, "lan:%s", endpoint);
    std::snprintf(out->name, sizeof out->name, "LAN - %s", name.empty() ? "Lobby" : name.c_str());
    std::snprintf(out->game_name, sizeof out->game_name, "%s", game.empty() ? "PSX" : game.c_str());
    out->player_count = players;
    out->max_slots = slots;
    out->has_password = has_password;
    out->rtt_ms = rtt;
}

} // namespace

void ae_np_lan_browse_pump(void)
{
    const uint32_t now = now_ms();
    ae_np_lan_browse_receive(now);
    if (g_lan_browse_sock != k_plat_socket_invalid || !s_file_pending)
        return;
    s_file_pending = false;
    if (!g_lnch_hosting_lan && !g_lnch_joined_lan)
        promote_file_room(now);
}

void ae_np_lan_udp_pump(void)
{
    const uint32_t now = now_ms();
    if (g_lnch_hosting_lan)
        ae_np_lan_host_pump(now);
    else if (g_lnch_joined_lan && g_lnch_remote_lan)
        ae_np_lan_guest_pump(now);
}

void ae_np_lan_list_request(void)
{
    const uint32_t now = now_ms();
    if (g_lnch_hosting_lan) {
        s_own_latency_known = true;
        ae_np_lan_browse_start(now, 200);
        AeLanLobbyState room;
        if (ae_np_read_lan_file(room) && !room.started)
            ae_np_lan_room_insert(file_row(room, 0, now));
    } else if (!g_lnch_joined_lan) {
        s_file_pending = true;
        s_listing = true;
        s_browse_started_ms = now;
        ae_np_lan_browse_start(now, 300);
        ae_np_lan_browse_pump();
    }
}

int32_t ae_np_lan_list_count(void)
{
    const uint32_t now = now_ms();
    if (g_lnch_hosting_lan || g_lnch_joined_lan)
        s_listing = false;
    else if (s_listing && g_lan_browse_sock == k_plat_socket_invalid && now - s_browse_started_ms >= k_rebrowse_ms) {
        s_file_pending = true;
        s_browse_started_ms = now;
        ae_np_lan_browse_start(now, 300);
    }
    ae_np_lan_rooms_expire(now);
    if (g_lnch_lan_discovered_n > 0)
        return g_lnch_lan_discovered_n;
    return file_room_visible() ? 1 : 0;
}

int32_t ae_np_lan_list_get(int32_t index, SkiffLauncherCNetplayLobby* out)
{
    if (!out || index < 0)
        return 0;
    ae_np_lan_rooms_expire(now_ms());
    if (index < g_lnch_lan_discovered_n) {
        const AeLanRoomRow& r = g_lnch_lan_discovered[index];
        fill_row(out, r.address, r.room_name, r.game_name, r.players, r.seat_count, r.has_password, r.latency_ms);
        return 1;
    }
    AeLanLobbyState room;
    if (g_lnch_lan_discovered_n > 0 || index != 0 || !ae_np_read_lan_state(room))
        return 0;
    fill_row(out, room.host_endpoint.c_str(), room.room_name, room.game_name, ae_np_lan_occupied_seats(room), 2,
             !room.password.empty(), s_own_latency_known || g_lnch_hosting_lan ? 0 : -1);
    return 1;
}
