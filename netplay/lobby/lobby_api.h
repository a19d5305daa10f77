// The lobby client: one WebSocket connection to a "ws://" lobby server opened on a worker
// thread, the client's identity, every JSON op it sends, the room it is in, the offers it
// makes and the getters the launcher's netplay back end and the match layer read. Everything
// runs on the caller's one thread (the launcher's main thread, in a match the match layer's
// pump); only the connect worker runs beside it. Senders return 0 when the op was queued
// (and, with the connection open, written), -1 when refused or dropped; getters that copy a
// record return 1, or 0 for an index out of range. Words: a seat is a player seat 0..7 or a
// spectator seat base..base+3 (a base below 1 counts as 64); the queue holds at most 8 ops of
// at most 17,806 characters until the upgrade completes.
#pragma once

#include "netplay/lobby/lobby_caps.h"

#include <cstddef>
#include <cstdint>

// The built-in lobby server.
#define PSX_LOBBY_DEFAULT_URL "ws://lobby.corvane.invalid:8765"

// The room this client is in, as a match start reads it (never null from psx_lobby_join_info).
struct PsxLobbyJoinInfo {
    int32_t valid;
    uint32_t session_id;
    int32_t local_seat;
    char host_endpoint[64], guest_endpoint[64], bind_address[64], peer_address[64];
    int32_t player_count, max_slots, local_is_spectator, allow_spectators, max_spectators, spectator_count,
        spectator_seat_base, spectator_relay_base, host_spectates, transport_is_host, transport_is_ice, ice_hub;
    char last_error[192];
    char lobby_id[64];
    int32_t launch_transport_ice; // the launch runs peer to peer over ICE
    int32_t launch_ice_hub;       // the launch adopts the host's ICE hub agents
    int32_t launch_pending;
};

// One room of the room list.
struct PsxLobbyListEntry {
    char lobby_id[40], name[64], game_name[64], game_version[64];
    int player_count, max_slots, has_password;
    char host_endpoint[64];
    char lan_endpoints[4][64];
    int lan_endpoint_count, rtt_ms;
    char host_country[4];
    int allow_spectators, max_spectators, spectator_count;
};

// One player of the server's online list.
struct PsxLobbyOnlinePlayer {
    char display_name[64], country[4], lobby_id[40], lobby_name[64];
    int hosting;
    char tag[12], game_name[64], account[40];
};

// One seated player or spectator of the room, with the offers the server passed on.
struct PsxLobbyMember {
    int slot;
    char player_id[40], display_name[64];
    int ready, spectator;
    int bios_offer_present, can_openbios, can_scph1001, prefer_openbios;
    uint32_t retail_crc;
    int memcard_offer_present, has_card, share;
    char country[4], account[40], path[8];
    int path_fresh;
    // The member's standing against the room's mods, when it published one.
    int mods_status_present, missing_mods, missing_files;
    char file_keys[256];
};

// One line of room or server chat.
struct PsxLobbyChatLine {
    char from_player_id[40], from[64], text[256], mid[40], from_account[40];
    int is_self, system, seq;
};

struct PsxLobbyModOffer {
    int valid;
    int count; // 0..12
    PsxLobbyModPkg pkgs[12];
};

struct PsxLobbyBiosOffer {
    int valid, can_openbios, can_scph1001, prefer_openbios;
    uint32_t retail_crc;
};

struct PsxLobbyMemcardOffer {
    int valid, has_card, share;
};

// This player's standing against the room's mod plan: the room's mods it lacks, the game files
// its installed ones still want from it, and the ';'-separated "package/feature" keys of those.
struct PsxLobbyModStatus {
    int valid, missing_mods, missing_files;
    char file_keys[256];
};

// Connection.
const char* psx_lobby_default_url(void); // PSX_NET_LOBBY_URL when set and not empty
// 0 when an attempt started (or one runs, or connected); -1 refused URL; -3 no worker thread.
int psx_lobby_connect(const char* url);
int psx_lobby_connected(void);
int psx_lobby_connecting(void);
void psx_lobby_disconnect(void);
// Per-frame work: adopts a finished connect, reads the upgrade answer, writes queued ops and
// hands every received text frame to handle_server_json.
void psx_lobby_pump(void);

// Identity.
void psx_lobby_set_display_name(const char* name);
const char* psx_lobby_display_name(void);
const char* psx_lobby_player_id(void);
void psx_lobby_set_game_identity(const char* name, const char* version);
const char* psx_lobby_game_version(void);
void psx_lobby_set_disc_fp(const char* fingerprint); // 64 hex digits, stored lower-case, else empty
const char* psx_lobby_disc_fp(void);

// Ops.
int psx_lobby_request_list(void);
int psx_lobby_create(const char* name, const char* game_name, const char* game_version, const char* password,
                     const char* host_bind, const PsxLobbyMatchCaps* caps);
int psx_lobby_join(const char* lobby_id, const char* password, const char* guest_bind);
void psx_lobby_leave(void); // always succeeds
int psx_lobby_kick(int slot);
int psx_lobby_move_member(int from_slot, int to_slot);
int psx_lobby_seat_move_self(int to_slot);
int psx_lobby_seat_swap_request(int target_slot);
int psx_lobby_seat_swap_respond(int accept);
int psx_lobby_set_match_caps(const PsxLobbyMatchCaps* caps);
// The set_ready and start messages into buffer: 0 when written, -1 otherwise.
int psx_lobby_ready_message(int ready, char* buffer, size_t size);
int psx_lobby_set_ready(int ready);
int psx_lobby_start_message(const PsxLobbyMatchCaps* caps, char* buffer, size_t size);
int psx_lobby_request_start(const PsxLobbyMatchCaps* caps);
int psx_lobby_send_chat(const char* text);
int psx_lobby_send_server_chat(const char* text);
int psx_lobby_report_chat(const char* const* message_ids, int count, const char* reason, const char* note);
int psx_lobby_set_blocks(const char* list); // account ids separated by ";"

// Room state and settings.
int psx_lobby_list_count(void);
int psx_lobby_list_get(int i, PsxLobbyListEntry* out);
int psx_lobby_online_count(void);
int psx_lobby_online_get(int i, PsxLobbyOnlinePlayer* out);
int psx_lobby_in_lobby(void);
int psx_lobby_is_host(void);
const char* psx_lobby_host_player_id(void);
const PsxLobbyJoinInfo* psx_lobby_join_info(void);
void psx_lobby_set_last_error(const char* text); // null or empty: none
void psx_lobby_set_local_match_caps(const PsxLobbyMatchCaps* caps); // null: the defaults
int psx_lobby_member_count(void);
int psx_lobby_member_get(int i, PsxLobbyMember* out);
int psx_lobby_member_is_host(const PsxLobbyMember* member);
int psx_lobby_member_latency_ms(int seat); // -1 unknown, invalid or this player's own seat
int psx_lobby_local_ready(void);
int psx_lobby_all_ready(void);
void psx_lobby_set_allow_spectators(int on);
int psx_lobby_allow_spectators_pref(void);
int psx_lobby_allow_spectators(void);
int psx_lobby_max_spectators(void);
int psx_lobby_spectator_count(void);
int psx_lobby_local_is_spectator(void);
int psx_lobby_spectator_slot_base(void);
int psx_lobby_spectator_slot(int i);
int psx_lobby_local_wire_slot(void);
int psx_lobby_seat_valid(int seat);
void psx_lobby_set_max_slots(int slots); // clamped to 2..8
void psx_lobby_set_mod_offer(const PsxLobbyModOffer* offer);
const PsxLobbyModOffer* psx_lobby_mod_offer(void);
int psx_lobby_need_mods_count(void);
int psx_lobby_need_mods_get(int i, PsxLobbyModPkg* out);
int psx_lobby_need_mods_can_transfer(void);
int psx_lobby_mod_xfer_start(void);
void psx_lobby_mod_xfer_cancel(void);
int psx_lobby_mod_xfer_progress(void);
int psx_lobby_mod_xfer_failed(char* out, size_t size);
void psx_lobby_set_bios_offer(const PsxLobbyBiosOffer* offer);
const PsxLobbyBiosOffer* psx_lobby_bios_offer(void);
void psx_lobby_set_memcard_offer(const PsxLobbyMemcardOffer* offer);
const PsxLobbyMemcardOffer* psx_lobby_memcard_offer(void);
// The mod standing the ready message carries (null clears it).
void psx_lobby_set_mods_status(const PsxLobbyModStatus* status);
const PsxLobbyModStatus* psx_lobby_mods_status(void);
// The most bytes of file keys a published standing carries: a member object the server passes
// on stays within what the member reader copies.
inline constexpr size_t PSX_LOBBY_MODS_KEYS_MAX = 160;
// The ';'-ended keys of a list that fit cap - 1 bytes whole, into out; returns the bytes.
size_t psx_lobby_cut_keys(const char* keys, char* out, size_t cap);
int psx_lobby_seat_swap_incoming(char* name_out, size_t size, int* slot_out);
int psx_lobby_seat_swap_outgoing(void);
void psx_lobby_seat_swap_clear(void);
int psx_lobby_chat_count(void);
int psx_lobby_chat_get(int i, PsxLobbyChatLine* out);
void psx_lobby_chat_clear(void);
int psx_lobby_server_chat_count(void);
int psx_lobby_server_chat_get(int i, PsxLobbyChatLine* out);

// The room's session BIOS from every offer: -1 for a null token or token_cap below 9; 0
// settled (token "openbios", "scph1001" or empty, crc_out when given); 1 refused (the reason in
// reason_out when given).
int psx_lobby_settle_session_bios(char* token_out, size_t token_cap, uint32_t* crc_out, char* reason_out,
                                  size_t reason_cap);

// The room described by a hand-off record rebuilt locally: 0, or -1 with the reason in error.
int psx_lobby_replay_room(const char* json, char* error, size_t error_size);
// A copy (the caller frees it with delete[]) of the object that is the member key of text,
// or null.
char* handoff_object(const char* text, const char* key);
