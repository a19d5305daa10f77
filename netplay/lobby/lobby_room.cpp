// The room as the client holds it: getters and setters over g_lc, the seat rules, the offers
// this player makes, the session BIOS settlement of a start and the hand-off replay.
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_state.h"

#include "netplay/lobby/lobby_bios.h"
#include "netplay/lobby/lobby_json.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Gives the rest of the program its access to g_lc. Reads by index copy one record out and return
// 0 for a bad index, while several other getters hand out pointers to the live state; setters
// accept null as "clear" where they take a record. Seats have one numbering, players from 0 and
// spectators from a base, which seat_index folds into a single table. The BIOS settlement turns
// the members' offers and the local one into rows for a shared decision, and the replay rebuilds a
// room by passing saved objects to handle_server_json, the seat before the room.
void copy_text(char* dst, size_t cap, const char* src) { std::snprintf(dst, cap, "%s", src ? src : ""); }

// A base below 1 counts as not given and becomes 64. lobby_rtt_index applies the same rule and
// must stay in step, because both find entries in member_rtt_ms.
int spectator_base(void) { return g_lc.join.spectator_seat_base < 1 ? 64 : g_lc.join.spectator_seat_base; }

// Index 0..11 of a seat in the per-seat tables, -1 for an invalid seat.
int seat_index(int seat)
{
    if (seat >= 0 && seat <= 7)
        return seat;
    // With base 64, seat 66 gives index 10 and seat 68 gives -1.
    const int d = seat - spectator_base();
    return d >= 0 && d <= 3 ? 8 + d : -1;
}

// Copies the record, so the caller's version outlives later changes to the table. On 0 the output
// is left untouched.
template <typename T> int copy_out(const T* table, int count, int i, T* out)
{
    if (!out || i < 0 || i >= count)
        return 0;
    *out = table[i];
    return 1;
}

int chat_line(const PsxLobbyChatLine* ring, int head, int count, int i, PsxLobbyChatLine* out)
{
    if (!out || i < 0 || i >= count)
        return 0;
    *out = ring[(head + i) % 64];
    return 1;
}

} // namespace

int psx_lobby_list_count(void) { return g_lc.room_count; }
int psx_lobby_list_get(int i, PsxLobbyListEntry* out) { return copy_out(g_lc.rooms, g_lc.room_count, i, out); }
int psx_lobby_online_count(void) { return g_lc.online_count; }
int psx_lobby_online_get(int i, PsxLobbyOnlinePlayer* out) { return copy_out(g_lc.online, g_lc.online_count, i, out); }
int psx_lobby_in_lobby(void) { return g_lc.in_lobby; }
int psx_lobby_is_host(void) { return g_lc.is_host; }
const char* psx_lobby_host_player_id(void) { return g_lc.host_player_id; }
const PsxLobbyJoinInfo* psx_lobby_join_info(void) { return &g_lc.join; }

void psx_lobby_set_last_error(const char* text)
{
    copy_text(g_lc.join.last_error, sizeof g_lc.join.last_error, text);
}

// Null puts the capabilities back to their reset state instead of leaving the previous ones in
// force.
void psx_lobby_set_local_match_caps(const PsxLobbyMatchCaps* caps)
{
    if (caps)
        g_lc.caps = *caps;
    else
        psx_lobby_caps_reset(&g_lc.caps);
}

int psx_lobby_member_count(void) { return g_lc.member_count; }
int psx_lobby_member_get(int i, PsxLobbyMember* out) { return copy_out(g_lc.members, g_lc.member_count, i, out); }

// Both ids must be present, or a member without an id would pass for the host while the host is
// unknown.
int psx_lobby_member_is_host(const PsxLobbyMember* member)
{
    return member && member->player_id[0] && g_lc.host_player_id[0] &&
           std::strcmp(member->player_id, g_lc.host_player_id) == 0;
}

// Returns -1 for an invalid seat and for the player's own, which has no round trip to itself.
int psx_lobby_member_latency_ms(int seat)
{
    const int i = seat_index(seat);
    if (i < 0 || seat == g_lc.join.local_seat)
        return -1;
    return g_lc.member_rtt_ms[i];
}

int psx_lobby_local_ready(void) { return g_lc.local_ready; }
// A player alone in a room is never "all ready", whatever the flag says.
int psx_lobby_all_ready(void) { return g_lc.join.player_count > 1 && g_lc.in_lobby && g_lc.all_ready; }
void psx_lobby_set_allow_spectators(int on) { g_allow_spectators_pref = on != 0; }
int psx_lobby_allow_spectators_pref(void) { return g_allow_spectators_pref; }
int psx_lobby_allow_spectators(void) { return g_lc.join.allow_spectators != 0; }
int psx_lobby_max_spectators(void) { return g_lc.join.max_spectators; }
int psx_lobby_spectator_count(void) { return g_lc.join.spectator_count; }
int psx_lobby_local_is_spectator(void) { return g_lc.join.local_is_spectator != 0; }
int psx_lobby_spectator_slot_base(void) { return spectator_base(); }
int psx_lobby_spectator_slot(int i) { return i >= 0 && i <= 3 ? spectator_base() + i : -1; }

// Moves a spectator's seat onto the relay's numbering: with spectator base 64 and relay base 8,
// seat 66 gives 10. Players, and spectators without a relay base, get -1.
int psx_lobby_local_wire_slot(void)
{
    if (!g_lc.join.local_is_spectator || g_lc.join.spectator_relay_base < 1)
        return -1;
    const int d = g_lc.join.local_seat - spectator_base();
    return d >= 0 && d <= 3 ? g_lc.join.spectator_relay_base + d : -1;
}

int psx_lobby_seat_valid(int seat) { return seat_index(seat) >= 0; }
// Clamped to 2..8: 0 gives 2, 5 stays 5, 20 gives 8.
void psx_lobby_set_max_slots(int slots) { g_lobby_max_slots = slots < 3 ? 2 : slots > 8 ? 8 : slots; }

void psx_lobby_set_mod_offer(const PsxLobbyModOffer* offer)
{
    if (!offer) {
        std::memset(&g_lc.mod_offer, 0, sizeof g_lc.mod_offer);
        return;
    }
    g_lc.mod_offer = *offer;
    // The count comes from the caller and is capped, so that code walking the stored packages
    // stays within the limit of 12.
    if (g_lc.mod_offer.count > PSX_LOBBY_MAX_MODS)
        g_lc.mod_offer.count = PSX_LOBBY_MAX_MODS;
}

const PsxLobbyModOffer* psx_lobby_mod_offer(void) { return &g_lc.mod_offer; }
int psx_lobby_need_mods_count(void) { return g_lc.need_mods_count; }
int psx_lobby_need_mods_get(int i, PsxLobbyModPkg* out) { return copy_out(g_lc.need_mods, g_lc.need_mods_count, i, out); }
// Mod transfer through the lobby is not offered.
int psx_lobby_need_mods_can_transfer(void) { return 0; }
int psx_lobby_mod_xfer_start(void) { return -1; }
void psx_lobby_mod_xfer_cancel(void) {}
int psx_lobby_mod_xfer_progress(void) { return -1; }

int psx_lobby_mod_xfer_failed(char* out, size_t size)
{
    if (out && size)
        out[0] = 0;
    return 0;
}

void psx_lobby_set_bios_offer(const PsxLobbyBiosOffer* offer)
{
    g_lc.bios_offer = offer ? *offer : PsxLobbyBiosOffer{};
    // A valid offer that names neither BIOS is taken as able to run OpenBIOS, so a stored valid
    // offer has at least one choice.
    if (g_lc.bios_offer.valid && !g_lc.bios_offer.can_openbios && !g_lc.bios_offer.can_scph1001)
        g_lc.bios_offer.can_openbios = 1;
}

const PsxLobbyBiosOffer* psx_lobby_bios_offer(void) { return &g_lc.bios_offer; }

void psx_lobby_set_memcard_offer(const PsxLobbyMemcardOffer* offer)
{
    g_lc.memcard_offer = offer ? *offer : PsxLobbyMemcardOffer{};
}

const PsxLobbyMemcardOffer* psx_lobby_memcard_offer(void) { return &g_lc.memcard_offer; }

void psx_lobby_set_mods_status(const PsxLobbyModStatus* status)
{
    g_lc.mods_status = status ? *status : PsxLobbyModStatus{};
    // The record is copied whole, so the last byte is set to NUL in case the caller filled
    // file_keys to the end.
    g_lc.mods_status.file_keys[sizeof g_lc.mods_status.file_keys - 1] = 0;
}

const PsxLobbyModStatus* psx_lobby_mods_status(void) { return &g_lc.mods_status; }

// Copies as many whole keys, each ended by ';', as fit with a NUL, and returns their length.
// "ab;cd;ef;" with cap 7 gives "ab;cd;" and 6. Text after the last ';' is dropped, so a key is
// never passed on in part; null keys give an empty text.
size_t psx_lobby_cut_keys(const char* keys, char* out, size_t cap)
{
    if (!out || !cap)
        return 0;
    out[0] = 0;
    size_t kept = 0;
    for (size_t i = 0; keys && keys[i]; i++)
        if (keys[i] == ';') {
            if (i + 1 >= cap)
                break;
            kept = i + 1;
        }
    if (kept)
        std::memcpy(out, keys, kept);
    out[kept] = 0;
    return kept;
}

// Returns 0 and leaves the outputs alone when no request is waiting; either output may be null.
int psx_lobby_seat_swap_incoming(char* name_out, size_t size, int* slot_out)
{
    if (!g_lc.swap_incoming)
        return 0;
    if (name_out && size)
        copy_text(name_out, size, g_lc.swap_asker_name);
    if (slot_out)
        *slot_out = g_lc.swap_from_slot;
    return 1;
}

int psx_lobby_seat_swap_outgoing(void) { return g_lc.swap_result; }

// Resets every result except 1, which stays in place.
void psx_lobby_seat_swap_clear(void)
{
    if (g_lc.swap_result != 1)
        g_lc.swap_result = 0;
}

int psx_lobby_chat_count(void) { return g_lc.chat_count; }
int psx_lobby_chat_get(int i, PsxLobbyChatLine* out) { return chat_line(g_lc.chat, g_lc.chat_head, g_lc.chat_count, i, out); }
// The lines themselves stay in the ring, but a count of 0 puts them out of reach of the getter.
void psx_lobby_chat_clear(void) { g_lc.chat_head = g_lc.chat_count = 0; }
int psx_lobby_server_chat_count(void) { return g_lc.server_chat_count; }

int psx_lobby_server_chat_get(int i, PsxLobbyChatLine* out)
{
    return chat_line(g_lc.server_chat, g_lc.server_chat_head, g_lc.server_chat_count, i, out);
}

// Returns 0 with a token and checksum when the offers agree on a BIOS, 1 with a reason when they
// do not, and -1 for a token buffer under 9 bytes. The outputs are emptied first, so a refusal
// leaves no token behind.
int psx_lobby_settle_session_bios(char* token_out, size_t token_cap, uint32_t* crc_out, char* reason_out,
                                  size_t reason_cap)
{
    if (!token_out || token_cap < 9)
        return -1;
    token_out[0] = 0;
    if (crc_out)
        *crc_out = 0;
    if (reason_out && reason_cap)
        reason_out[0] = 0;
    // Room for twelve members and the local offer.
    NetplayBiosOffer rows[13];
    int n = 0;
    const bool own_row = g_lc.player_id[0] && g_lc.bios_offer.valid;
    for (int i = 0; i < g_lc.member_count && i < 12; i++) {
        const PsxLobbyMember& m = g_lc.members[i];
        if (!m.player_id[0] && !m.display_name[0])
            continue;
        // This player's entry in the member list is skipped when a valid local offer exists; that
        // one is added after the loop, so the player is counted once and with its current
        // settings.
        if (own_row && std::strcmp(m.player_id, g_lc.player_id) == 0)
            continue;
        rows[n++] = NetplayBiosOffer{m.bios_offer_present, m.can_openbios,  m.can_scph1001, m.prefer_openbios,
                                     m.retail_crc,         psx_lobby_member_is_host(&m)};
    }
    if (g_lc.bios_offer.valid) {
        const PsxLobbyBiosOffer& b = g_lc.bios_offer;
        rows[n++] = NetplayBiosOffer{1, b.can_openbios, b.can_scph1001, b.prefer_openbios, b.retail_crc, g_lc.is_host};
    }
    NetplayBiosSettlement result;
    netplay_bios_settle(&result, rows, n);
    // Kind 2 is the refusal; the same rows go to the description so that it can explain the
    // result.
    if (result.kind == 2) {
        if (reason_out && reason_cap)
            netplay_bios_describe_refusal(&result, rows, n, reason_out, reason_cap);
        return 1;
    }
    copy_text(token_out, token_cap, netplay_bios_token(result.kind));
    if (crc_out)
        *crc_out = result.crc;
    return 0;
}

// Returns a copy of the object under key, which the caller must free with delete[], or null when
// the key is missing, its value is not a complete object or memory runs out.
char* handoff_object(const char* text, const char* key)
{
    if (!text || !key)
        return nullptr;
    const char* p = lobby_json_member(text, key, nullptr);
    if (!p)
        return nullptr;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        p++;
    if (*p != '{')
        return nullptr;
    const char* end = lobby_json_skip_value(p);
    if (!end)
        return nullptr;
    // The object sits inside a longer text, so it is copied out to get a NUL of its own before it
    // is handled as a separate message.
    char* copy = new (std::nothrow) char[size_t(end - p) + 1];
    if (!copy)
        return nullptr;
    std::memcpy(copy, p, size_t(end - p));
    copy[end - p] = 0;
    return copy;
}

// Returns 0 once the seat has been handed on, otherwise -1. The player id, the server address and
// the IP are stored before the seat is looked for, so a failure there leaves them changed. A null
// json gives -1 with an empty error.
int psx_lobby_replay_room(const char* json, char* error, size_t error_size)
{
    if (error && error_size)
        error[0] = 0;
    if (!json)
        return -1;
    json_get_str(json, "handoff_player_id", g_lc.player_id, sizeof g_lc.player_id);
    if (!g_lc.player_id[0]) {
        if (error && error_size)
            copy_text(error, error_size, "the launch record names no player");
        return -1;
    }
    char url[256];
    if (json_get_str(json, "handoff_lobby_url", url, sizeof url)) {
        char host[128], path[128];
        int port = 0;
        // Parsed into locals first, so a malformed URL leaves the stored host and port as they
        // were and does not stop the replay.
        if (parse_ws_url(url, host, sizeof host, &port, path, sizeof path) == 0) {
            copy_text(g_lc.url_host, sizeof g_lc.url_host, host);
            g_lc.url_port = port;
        }
    }
    json_get_str(json, "handoff_server_ip", g_lc.server_ip, sizeof g_lc.server_ip);
    char* seat = handoff_object(json, "handoff_seat");
    if (!seat) {
        if (error && error_size)
            copy_text(error, error_size, "the launch record has no seat");
        return -1;
    }
    handle_server_json(seat);
    delete[] seat;
    // Unlike the seat, the room object is optional; without it the replay still succeeds with the
    // seat alone.
    if (char* room = handoff_object(json, "handoff_room")) {
        handle_server_json(room);
        delete[] room;
    }
    return 0;
}
