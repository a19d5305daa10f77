// Inside the lobby client: the one client record g_lc every lobby file reads and writes on
// the caller's thread, the op queue, and the steps the connection, the ops and the resets
// share. Only netplay/lobby and its tests include this.
#pragma once

#include "netplay/lobby/lobby_client.h"

#include <cstddef>
#include <cstdint>

// Longest op text and the most ops the queue holds.
inline constexpr size_t PSX_LOBBY_OP_MAX = 17806;
inline constexpr int PSX_LOBBY_QUEUE_SLOTS = 8;
// Received bytes buffered at most (a frame that cannot fit disconnects).
inline constexpr size_t PSX_LOBBY_RX_MAX = 17823;
inline constexpr size_t PSX_LOBBY_HANDSHAKE_SIZE = 4096;

// One received room signal with the player who sent it.
struct PsxLobbySignal {
    int type, flag;
    char from[40];
    char text[2048];
};

inline constexpr int PSX_LOBBY_SIGNAL_SLOTS = 32;

struct PsxLobbyClient {
    int64_t sock;
    int tcp_connected;
    int ws_open;
    char player_id[40];
    char display_name[64];
    char url_host[128];
    int url_port;
    char server_ip[64];
    char url_path[128];
    char handshake_buf[PSX_LOBBY_HANDSHAKE_SIZE];
    uint64_t handshake_len;
    uint8_t rx_buf[PSX_LOBBY_RX_MAX + 1];
    uint64_t rx_len;
    char ws_key[32]; // the upgrade's Sec-WebSocket-Key, for checking the server's accept value
    PsxLobbyListEntry rooms[32];
    int room_count;
    PsxLobbyOnlinePlayer online[64];
    int online_count;
    int in_lobby;
    int is_host;
    char host_player_id[40];
    char host_bind[64];
    char game_name[64];
    char game_version[64];
    char disc_fp[65];
    PsxLobbyJoinInfo join;
    PsxLobbyMember members[12];
    int member_count;
    int local_ready;
    int all_ready;
    int launch_pending;
    PsxLobbyMatchCaps caps;
    PsxLobbyModOffer mod_offer;
    PsxLobbyModPkg need_mods[12];
    int need_mods_count;
    int need_mods_can_transfer;
    PsxLobbyBiosOffer bios_offer;
    PsxLobbyMemcardOffer memcard_offer;
    PsxLobbyModStatus mods_status;
    int swap_incoming;
    char swap_asker_player_id[40];
    char swap_asker_name[64];
    int swap_from_slot;
    int swap_result;
    PsxLobbyChatLine chat[64];
    int chat_head, chat_count, chat_seq;
    PsxLobbyChatLine server_chat[64];
    int server_chat_head, server_chat_count, server_chat_seq;
    char pending[PSX_LOBBY_QUEUE_SLOTS][PSX_LOBBY_OP_MAX + 1];
    int pending_count;
    int rtt_suspended;
    int member_rtt_ms[12];
    uint64_t next_rtt_ping_ms;
    PsxLobbySignal signals[PSX_LOBBY_SIGNAL_SLOTS];
    int signal_head, signal_tail, signal_count;
    int ice_signal_accept;
    PsxLobbyTurnCredentials turn;
    int room_from_automatch;
};

extern PsxLobbyClient g_lc;
extern int g_lobby_max_slots;
extern int g_allow_spectators_pref;
extern int g_list_rtt_on_next_list;

// 1 when text was queued: not null, at most 17,806 characters, and a free slot.
int queue_send(const char* text);
// With the connection open: writes every queued op in order and empties the queue.
void flush_pending(void);
// queue_send and then, with the connection open, flush_pending: 0, or -1 when dropped.
int lobby_send_op(const char* text);
// Handles every complete frame in rx_buf.
void drain_ws_pending(void);
// Clears the record but for the identity (display name, disc fingerprint, game name and
// version); the socket becomes -1.
void lobby_client_reset_keep_identity(void);
// ws:// URL into host, port and path (empty path: "/"): 0, or -1 for the secure scheme.
int parse_ws_url(const char* url, char* host, size_t host_size, int* port, char* path, size_t path_size);
// 1 when tcp_connected and sock >= 0.
int lobby_connected(void);
// The hello op sent (or queued): 0, or -1.
int queue_hello(void);
// The list request queued: 0, or -1.
int queue_list_request(void);
// The version sent to the lobby (never null).
const char* lobby_version(void);
