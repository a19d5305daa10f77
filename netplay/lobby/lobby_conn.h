// Inside the lobby client: the connectivity a room keeps ready while players wait (the host
// relay and ICE hub of the netplay library, the ICE stash of a launch, the waiting-room and
// room-list round-trip probes, the LAN beacon, the host's advertisement) and the steps the
// server messages, the signals and the pump share. Only netplay/lobby and its tests include
// this; everything runs on the lobby's one thread.
#pragma once

#include "netplay/lobby/lobby_json.h"
#include "netplay/lobby/lobby_state.h"

#include <cstddef>
#include <cstdint>

struct SkntHostRelay;
struct SkntHostIce;
struct SkntRttProbe;
struct SkntIceRtt;
struct SkntLanBeacon;
struct SkntIceSignal;

// The agents captured at a launch until the match takes them.
struct PsxLobbyIceStash {
    int captured;
    int is_host;
    int seat_count;
    PsxLobbyIceHubSeat seats[8];
    SkntIceAgent* guest_agent;
    uint64_t captured_at_ms;
    char error[200];
};

inline constexpr int PSX_LOBBY_LIST_RTT_SLOTS = 160;
inline constexpr uint64_t PSX_LOBBY_LIST_RTT_WAIT_MS = 1500;
inline constexpr uint64_t PSX_LOBBY_ICE_STASH_MS = 60000;

extern SkntHostRelay* g_host_relay;
extern SkntHostIce* g_host_ice;
extern PsxLobbyIceStash g_il;
extern int g_relay_host_pref;
extern int g_host_adv_state; // 0 idle, 1 due, 2 done
extern uint64_t g_host_adv_deadline_ms;
extern SkntLanBeacon* g_lan_beacon_pub;
extern SkntLanBeacon* g_lan_beacon_listen;
extern SkntRttProbe* g_rtt_probe;
extern SkntIceRtt* g_ice_rtt;
extern char g_ice_rtt_peer_id[40];
extern SkntRttProbe* g_list_rtt_probe;
extern int g_list_rtt_active;
extern int g_list_rtt_pend_count;
extern int g_list_rtt_pend_active[PSX_LOBBY_LIST_RTT_SLOTS];
extern uint64_t g_list_rtt_sent_ts[PSX_LOBBY_LIST_RTT_SLOTS];
extern int g_list_rtt_lobby_idx[PSX_LOBBY_LIST_RTT_SLOTS];
// Where each slot's ping went: pings of one millisecond share their send key, so a reply
// names its room by key and sender together.
extern uint32_t g_list_rtt_addr_be[PSX_LOBBY_LIST_RTT_SLOTS];
extern uint16_t g_list_rtt_port_be[PSX_LOBBY_LIST_RTT_SLOTS];
extern uint64_t g_list_rtt_deadline_ms;

// A string member of a server message into dst, emptied when absent or no string.
inline void lobby_get_str(const char* json, const char* key, char* dst, size_t cap)
{
    dst[0] = 0;
    json_get_str(json, key, dst, cap);
}

template <size_t N> void lobby_get_str(const char* json, const char* key, char (&dst)[N])
{
    lobby_get_str(json, key, dst, N);
}

// The lobby's monotonic clock in milliseconds (the netplay library's).
uint64_t lobby_now_ms(void);

// Endpoint texts: host ':' port, the port after the last ':'.
int endpoint_port_is_zero(const char* endpoint);
int endpoint_is_public_ipv4(const char* endpoint);
// 1 for a dotted 10/8, 172.16/12 or 192.168/16 address.
int lobby_private_ipv4(const char* host);
// 1 for "::1", "localhost" or an address beginning "127.".
int lobby_loopback_host(const char* host);
// The port of an endpoint when it is 1..65535 and a host is before its last ':', else 0;
// the host (cut to host_size - 1) into host when given.
int lobby_endpoint_split(const char* endpoint, char* host, size_t host_size);

// The room's peer: for a guest the host, else the first other seated member with a player id
// (spectators never); empty when there is none.
const char* lobby_room_peer_id(void);
// The seat index 0..11 of member_rtt_ms for a seat, -1 for none.
int lobby_rtt_index(int seat);
// Stores a round trip for a seat when larger than the one held.
void lobby_store_rtt(int seat, int ms);

// Room signals.
void enqueue_signal(const char* from, int type, int flag, const char* text);
int member_slot_for_player(const char* player_id);
int host_ice_send_signal(const char* to_player_id, int type, int flag, const char* text);
int host_relay_send(const char* json);
void lobby_ice_rtt_emit(const SkntIceSignal* signal, void* user);
void lobby_signals_reset(void); // the ring emptied and acceptance 1

// Endpoints of the match.
int using_server_input_relay(void);
void fill_peer_bind_from_join(void);
int rewrite_relay_endpoint_to_lobby_host(char* endpoint);

// The ICE stash.
void ice_launch_capture(void);
void ice_launch_discard(void);

// Probes, beacon and the host's public endpoint.
int lobby_host_stun_public(char* dst);
void lobby_rtt_ensure(void);
void lobby_lan_beacon_publish_update(void);
void lobby_list_rtt_start(int force);
void lobby_list_rtt_stop(void);
void lobby_ice_rtt_close(void);
void lobby_rtt_probe_close(void);

// The lists of server messages: "lobby_list", the chat rings and the member table; the
// array member key of json (just past its '[', or null) and the next object of an array walk
// copied cut into out (the text after it, or null at ']' or the end; *closed says which).
void lobby_apply_list(const char* json);
const char* lobby_json_array_of(const char* json, const char* key);
const char* lobby_json_next_object(const char* p, char* out, size_t cap, bool* closed);
void chat_push(const char* from_player_id, const char* from, const char* text, const char* mid,
               const char* from_account, int system);
void schat_push(const char* from_player_id, const char* from, const char* text, const char* mid,
                const char* from_account);
int parse_slots_array(const char* json);
int parse_seat_array(const char* json, const char* key, int spectator, int start);

// The pump's connectivity steps before and after the connection's reads.
void lobby_pump_before_reads(void);
void lobby_pump_after_reads(void);
// The host ICE hub brought to the room's current state, as the next pump would: a hub signal
// read in the same pump as the room message that seats its sender needs the hub in its role.
void lobby_host_ice_refresh(void);
// Everything of a room's connectivity closed (leave, connect, disconnect).
void lobby_connectivity_leave(void);
