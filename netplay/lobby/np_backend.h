// The launcher netplay back end's own state and the callbacks of its table that connect to
// the online lobby, pump it, name the player, list rooms, report addresses and errors, and
// create, join, leave and manage rooms, with the table itself, g_lnch_netplay_callbacks
// (np_table.cpp; launcher_netplay.h names the late slots start-up fills). Online work goes to
// the lobby client (lobby_api.h),
// LAN work to the LAN lobby (np_lan.h). Every callback takes the table's context pointer
// first and ignores it. Main thread only; nothing here takes a lock.
#pragma once

#include "launcher/core/skiff_launcher_c.h"
#include "netplay/lobby/lobby_api.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Mode: this player hosts a LAN room, sits in one as a guest, and that joined room lives on
// another machine (its state kept in memory). LAN mode is hosting or joined. All start at 0.
extern uint8_t g_lnch_hosting_lan;
extern uint8_t g_lnch_joined_lan;
extern uint8_t g_lnch_remote_lan;
// Room list scope: 0 online and LAN, 1 LAN only, 2 online only.
extern int32_t g_lnch_list_scope;

bool ae_np_lan_mode(void);

// A fixed text field copied into another, cut to the smaller one and always terminated (the
// source need not be).
template <size_t N, size_t M>
void ae_np_copy_field(char (&to)[N], const char (&from)[M])
{
    std::snprintf(to, N, "%.*s", int(strnlen(from, M)), from);
}

// The table the launcher is lent when netplay is offered: slots 1 to 45 are set where it is
// defined, start-up (ae_fill_psx_launcher_game_info) stores the later ones.
extern SkiffLauncherCNetplayCallbacks g_lnch_netplay_callbacks;

// Connection, identity, list and addresses (slots 1-12, 28, 30, 31, 45, 100).
const char* ae_np_default_url(void* u);
void ae_np_set_lobby_url(void* u, const char* url);
int32_t ae_np_connect(void* u);
int32_t ae_np_connected(void* u);
int32_t ae_np_connecting(void* u);
int32_t ae_np_pump(void* u);
void ae_np_set_player_name(void* u, const char* name);
const char* ae_np_player_name(void* u);
void ae_np_request_list(void* u);
int32_t ae_np_list_count(void* u);
int32_t ae_np_list_get(void* u, int32_t index, SkiffLauncherCNetplayLobby* out);
int32_t ae_np_local_ip(void* u, char* buffer, size_t size);
int32_t ae_np_external_ip(void* u, char* buffer, size_t size);
int32_t ae_np_local_address_get(void* u, int32_t index, SkiffLauncherCNetplayLocalAddress* out);
const char* ae_np_last_error(void* u);
void ae_np_clear_last_error(void* u);
void ae_np_list_scope_set(void* u, int32_t scope);

// Hands the lobby URL to the account sign-in, once per URL (not a slot).
void ae_np_account_sync(void);

// Rooms and members (slots 13-23, 29, 36).
int32_t ae_np_create(void* u, const char* room_name, char* bind_text, const char* password,
                     const SkiffLauncherCSettings* settings, int32_t lan_room, int32_t ignored);
int32_t ae_np_join(void* u, const char* room_id, const char* password, char* endpoint);
void ae_np_leave(void* u);
int32_t ae_np_in_lobby(void* u);
int32_t ae_np_is_host(void* u);
int32_t ae_np_member_count(void* u);
int32_t ae_np_member_get(void* u, int32_t index, SkiffLauncherCNetplayMember* out);
int32_t ae_np_move_member(void* u, int32_t from_seat, int32_t to_seat);
int32_t ae_np_kick_member(void* u, int32_t seat);
int32_t ae_np_local_ready(void* u);
int32_t ae_np_all_ready(void* u);
int32_t ae_np_set_ready(void* u, int32_t ready);
int32_t ae_np_lobby_max_slots(void* u);

// The IP-echo service asked by ae_np_external_ip: PSX_NET_IP_ECHO ("host" or "host:port",
// port 80 when none), else the built-in host. host gets at most host_size - 1 characters.
void ae_np_ip_echo_service(char* host, size_t host_size, char* port, size_t port_size);
// An IP-echo reply (NUL-terminated) read: the first run of digits and dots of its body (after the
// first blank line, else the whole text), at most 63 characters, into out ("%s", cut to size):
// 1, or 0 with out untouched when there is no such run.
int32_t ae_np_parse_ip_echo_reply(const char* reply, char* out, size_t size);
