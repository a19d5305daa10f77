// The lists of server messages: the room list with its filters, cuts and carried round trips
// and the players online ("lobby_list"), the room and server chat rings, and the member table
// of a room's seats and spectators with their offers.
#include "netplay/lobby/lobby_conn.h"

#include "mods/runtime/psx_mod_netplay.h"
#include "netplay/lib/sknt_chat_filter.h"
#include "netplay/lobby/lobby_bios.h"
#include "netplay/lobby/lobby_caps.h"
#include "netplay/lobby/lobby_json.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

void copy_text(char* dst, size_t cap, const char* src) { lobby_copy_text(dst, cap, src); }

bool eq(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The local version the room list is filtered by; empty: no filter.
const char* local_version(void)
{
    // A profile decides alone: one without a version gives the empty text and so no filter, and
    // g_lc.game_version is not consulted. The fixed version is for a client that has neither.
    if (const ZUDIvaNetplayProfile* profile = psx_mod_netplay_profile())
        return profile->version ? profile->version : "";
    return g_lc.game_version[0] ? g_lc.game_version : "1.0.17";
}

void read_players(const char* json)
{
    static char obj[512];
    g_lc.online_count = 0;
    const char* p = lobby_json_array_of(json, "players");
    int i = 0;
    bool closed = false;
    // The index moves on for a kept player alone, so a rejected entry is overwritten by the next
    // one; the list stops at 64.
    while (p && i < 64 && (p = lobby_json_next_object(p, obj, sizeof obj, &closed))) {
        PsxLobbyOnlinePlayer& e = g_lc.online[i];
        e = PsxLobbyOnlinePlayer{};
        lobby_get_str(obj, "display_name", e.display_name);
        lobby_get_str(obj, "country", e.country);
        lobby_get_str(obj, "lobby_id", e.lobby_id);
        lobby_get_str(obj, "lobby_name", e.lobby_name);
        e.hosting = json_get_bool(obj, "hosting", 0);
        lobby_get_str(obj, "tag", e.tag);
        lobby_get_str(obj, "game_name", e.game_name);
        lobby_get_str(obj, "account", e.account);
        // A player needs a name. The game filter works when both games are known: an empty game
        // name on either side lets the player through.
        if (e.display_name[0] && (!g_lc.game_name[0] || !e.game_name[0] || eq(e.game_name, g_lc.game_name)))
            i++;
    }
    g_lc.online_count = i;
}

// The LAN endpoints of a room object (at most 4, each cut to 63 characters).
void read_lan_endpoints(const char* obj, PsxLobbyListEntry& e)
{
    const char* p = lobby_json_array_of(obj, "lan_endpoints");
    while (p && e.lan_endpoint_count < 4) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ',')
            p++;
        if (*p != '"')
            return;
        p++;
        char* out = e.lan_endpoints[e.lan_endpoint_count];
        size_t n = 0;
        while (*p && *p != '"' && n < 63) {
            if (*p == '\\' && p[1])
                p++;
            out[n++] = *p++;
        }
        out[n] = 0;
        if (*p == '"')
            p++;
        if (n)
            e.lan_endpoint_count++;
    }
}

void lan_joined(const PsxLobbyListEntry& e, char* out, size_t cap)
{
    size_t n = 0;
    out[0] = 0;
    // snprintf returns the length it wanted, so n can pass cap after a cut; the loop test then
    // stops before cap - n wraps. Four endpoints of 63 characters with three bars are 255 bytes,
    // which just fits the callers' 256.
    for (int j = 0; j < e.lan_endpoint_count && n + 1 < cap; j++)
        n += size_t(std::snprintf(out + n, cap - n, "%s%s", j ? "|" : "", e.lan_endpoints[j]));
}

// What identifies a room from one list to the next. The round trip is carried over when the id,
// the host endpoint and the joined LAN list are all equal, as a measurement says nothing about a
// changed address.
struct RememberedRoom {
    char lobby_id[40], host_endpoint[64], lan[256];
    int rtt_ms;
};

} // namespace

// The new list is built over the old one in g_lc.rooms, so the old rooms' keys and round trips go
// to prev first. The static buffers make the function non-reentrant.
void lobby_apply_list(const char* json)
{
    static char obj[1536];
    static RememberedRoom prev[32];
    read_players(json);
    const int prev_count = g_lc.room_count < 32 ? g_lc.room_count : 32;
    for (int i = 0; i < prev_count; i++) {
        copy_text(prev[i].lobby_id, sizeof prev[i].lobby_id, g_lc.rooms[i].lobby_id);
        copy_text(prev[i].host_endpoint, sizeof prev[i].host_endpoint, g_lc.rooms[i].host_endpoint);
        lan_joined(g_lc.rooms[i], prev[i].lan, sizeof prev[i].lan);
        prev[i].rtt_ms = g_lc.rooms[i].rtt_ms;
    }
    // Read and cleared before the early return below, so a forced measurement is used up by this
    // one list even when it has no lobbies.
    const int forced = g_list_rtt_on_next_list;
    g_list_rtt_on_next_list = 0;
    g_lc.room_count = 0;
    const char* p = lobby_json_array_of(json, "lobbies");
    if (!p)
        return;
    const char* version = local_version();
    // A local version of dev, or none, shows rooms of every version; otherwise a local 1.0.17
    // hides a room of 1.0.16 but keeps one that names no version.
    const bool by_version = version[0] && !eq(version, "dev");
    int k = 0;
    bool closed = false;
    while (k < 32 && (p = lobby_json_next_object(p, obj, sizeof obj, &closed))) {
        PsxLobbyListEntry& e = g_lc.rooms[k];
        e = PsxLobbyListEntry{};
        e.rtt_ms = -1;
        lobby_get_str(obj, "lobby_id", e.lobby_id);
        lobby_get_str(obj, "name", e.name);
        lobby_get_str(obj, "game_name", e.game_name);
        lobby_get_str(obj, "game_version", e.game_version);
        if (g_lc.game_name[0] && !eq(g_lc.game_name, e.game_name))
            continue;
        if (by_version && e.game_version[0] && !eq(e.game_version, version))
            continue;
        // Must follow the version filter: filled in earlier, dev would differ from a local 1.0.17
        // and hide the room.
        if (!e.game_version[0])
            copy_text(e.game_version, sizeof e.game_version, "dev");
        e.player_count = json_get_int(obj, "player_count", 0);
        e.max_slots = json_get_int(obj, "max_slots", 2);
        e.has_password = json_get_bool(obj, "has_password", 0);
        lobby_get_str(obj, "host_country", e.host_country);
        e.allow_spectators = json_get_bool(obj, "allow_spectators", 0);
        e.max_spectators = json_get_int(obj, "max_spectators", 0);
        e.spectator_count = json_get_int(obj, "spectator_count", 0);
        lobby_get_str(obj, "host_endpoint", e.host_endpoint);
        read_lan_endpoints(obj, e);
        // A forced list carries nothing over, so its rooms stay at -1, not measured. Rooms without
        // an id are not matched, as empty ids would equal each other.
        if (!forced && e.lobby_id[0]) {
            char lan[256];
            lan_joined(e, lan, sizeof lan);
            for (int i = 0; i < prev_count; i++)
                if (eq(prev[i].lobby_id, e.lobby_id) && eq(prev[i].host_endpoint, e.host_endpoint) &&
                    eq(prev[i].lan, lan)) {
                    e.rtt_ms = prev[i].rtt_ms;
                    break;
                }
        }
        k++;
    }
    g_lc.room_count = k;
    // closed is true when the walk met the ]. It stays false for a list cut short and for one
    // stopped at 32 rooms, since each call for an object clears it; then a measurement starts only
    // if some room has an address and no round trip.
    if (forced) {
        lobby_list_rtt_start(1);
    } else if (closed) {
        if (k >= 1 && !g_list_rtt_active)
            lobby_list_rtt_start(0);
    } else {
        for (int i = 0; i < k; i++)
            if (g_lc.rooms[i].rtt_ms < 0 && (g_lc.rooms[i].host_endpoint[0] || g_lc.rooms[i].lan_endpoint_count)) {
                lobby_list_rtt_start(0);
                break;
            }
    }
}


// The array that is the member key of json: just past its '[', or null.
const char* lobby_json_array_of(const char* json, const char* key)
{
    const char* p = lobby_json_member(json, key, nullptr);
    if (!p)
        return nullptr;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        p++;
    return *p == '[' ? p + 1 : nullptr;
}

// The next object of an array walk into out (cut to cap - 1): the text after it, or null at
// ']' or the end (*closed says which).
const char* lobby_json_next_object(const char* p, char* out, size_t cap, bool* closed)
{
    *closed = false;
    while (*p && *p != '{' && *p != ']')
        p++;
    if (*p != '{') {
        *closed = *p == ']';
        return nullptr;
    }
    const char* end = lobby_json_skip_value(p);
    // An object the text cuts off runs to the end; the next call then starts at the terminator and
    // returns null with *closed false.
    if (!end)
        end = p + std::strlen(p);
    // Only the copy is cut: with cap 512 a 600-byte object gives 511 bytes, whose lost members
    // read as missing, while the returned end lies past the whole object and keeps the walk
    // aligned.
    const size_t n = size_t(end - p) < cap - 1 ? size_t(end - p) : cap - 1;
    std::memcpy(out, p, n);
    out[n] = 0;
    return end;
}

namespace {

// The next line of a 64-line ring, cleared: with 64 stored the oldest is overwritten.
PsxLobbyChatLine& ring_push(PsxLobbyChatLine* ring, int& head, int& count, int& seq, const char* from_player_id,
                            const char* from, const char* text, const char* mid, const char* from_account)
{
    int slot;
    // head is the oldest line. With head 63 and a full ring, slot 63 is overwritten and head wraps
    // to 0; with head 0 and 5 lines stored, the new one takes slot 5.
    if (count == 64) {
        slot = head;
        head = (head + 1) % 64;
    } else {
        slot = (head + count++) % 64;
    }
    PsxLobbyChatLine& l = ring[slot];
    l = PsxLobbyChatLine{};
    copy_text(l.from_player_id, sizeof l.from_player_id, from_player_id);
    copy_text(l.from, sizeof l.from, from);
    copy_text(l.text, sizeof l.text, text);
    copy_text(l.mid, sizeof l.mid, mid);
    copy_text(l.from_account, sizeof l.from_account, from_account);
    // seq rises with each line and is not tied to count, so a new line still shows when count
    // stays at 64.
    l.seq = ++seq;
    return l;
}

void filter_and_own(PsxLobbyChatLine& l)
{
    sknt_chat_filter_apply(l.text, sizeof l.text);
    // Before the server has given this client an id, both ids could be empty and equal; the first
    // test keeps such lines from counting as its own.
    l.is_self = g_lc.player_id[0] && eq(g_lc.player_id, l.from_player_id);
}

} // namespace

void chat_push(const char* from_player_id, const char* from, const char* text, const char* mid,
               const char* from_account, int system)
{
    if (!text || !text[0])
        return;
    PsxLobbyChatLine& l = ring_push(g_lc.chat, g_lc.chat_head, g_lc.chat_count, g_lc.chat_seq, from_player_id, from,
                                    text, system ? "" : mid, system ? "" : from_account);
    if (system)
        l.system = 1; // a server notice: not filtered, never this player's
    else
        filter_and_own(l);
}

void schat_push(const char* from_player_id, const char* from, const char* text, const char* mid,
                const char* from_account)
{
    if (!text || !text[0])
        return;
    filter_and_own(ring_push(g_lc.server_chat, g_lc.server_chat_head, g_lc.server_chat_count, g_lc.server_chat_seq,
                             from_player_id, from, text, mid, from_account));
}

// Appends from index start and returns the new total, so calls can be chained; a missing array
// returns start unchanged. The limit of 12 counts the entries of all chained calls together.
int parse_seat_array(const char* json, const char* key, int spectator, int start)
{
    static char obj[768], offer[512], name[16];
    const char* p = lobby_json_array_of(json, key);
    if (!p || start >= 12)
        return start;
    int i = start;
    bool closed = false;
    while (i < 12 && (p = lobby_json_next_object(p, obj, sizeof obj, &closed))) {
        PsxLobbyMember& m = g_lc.members[i];
        m = PsxLobbyMember{};
        m.slot = json_get_int(obj, "slot", i);
        lobby_get_str(obj, "player_id", m.player_id);
        lobby_get_str(obj, "path", m.path);
        m.path_fresh = json_get_bool(obj, "path_fresh", 0);
        lobby_get_str(obj, "display_name", m.display_name);
        m.ready = json_get_bool(obj, "ready", 0);
        m.spectator = spectator;
        // One buffer serves all three offers, so each is read out before the next is extracted.
        if (json_extract_object(obj, "bios_offer", offer, sizeof offer)) {
            m.bios_offer_present = 1;
            m.can_openbios = json_get_bool(offer, "can_openbios", 1);
            m.can_scph1001 = json_get_bool(offer, "can_scph1001", 0);
            lobby_get_str(offer, "prefer", name);
            m.prefer_openbios = eq(name, "openbios");
            char crc[32];
            lobby_get_str(offer, "retail_crc", crc);
            m.retail_crc = netplay_bios_parse_crc(crc);
        }
        lobby_get_str(obj, "country", m.country);
        lobby_get_str(obj, "account", m.account);
        if (json_extract_object(obj, "memcard_offer", offer, sizeof offer)) {
            m.memcard_offer_present = 1;
            m.has_card = json_get_bool(offer, "has_card", 0);
            m.share = json_get_bool(offer, "share", 0);
        }
        if (json_extract_object(obj, "mods_status", offer, sizeof offer)) {
            m.mods_status_present = 1;
            m.missing_mods = std::clamp(json_get_int(offer, "missing_mods", 0), 0, 99);
            m.missing_files = std::clamp(json_get_int(offer, "missing_files", 0), 0, 99);
            lobby_get_str(offer, "file_keys", m.file_keys);
        }
        if (g_lc.player_id[0] && eq(g_lc.player_id, m.player_id)) {
            g_lc.local_ready = m.ready;
            g_lc.join.local_seat = m.slot;
            g_lc.join.local_is_spectator = spectator;
        }
        i++;
    }
    return i;
}

int parse_slots_array(const char* json)
{
    PsxLobbyJoinInfo& j = g_lc.join;
    // Cleared first because parse_seat_array sets local_ready and the spectator flag from this
    // client's own row; without such a row they stay 0, while local_seat keeps its value.
    g_lc.member_count = 0;
    g_lc.local_ready = 0;
    j.local_is_spectator = 0;
    // Members the message leaves out keep their values, except host_spectates, which falls to 0.
    j.allow_spectators = json_get_bool(json, "allow_spectators", j.allow_spectators);
    j.max_spectators = json_get_int(json, "max_spectators", j.max_spectators);
    j.spectator_count = json_get_int(json, "spectator_count", j.spectator_count);
    j.spectator_relay_base = json_get_int(json, "spectator_relay_base", j.spectator_relay_base);
    j.host_spectates = json_get_bool(json, "host_spectates", 0);
    // The message's value, else an earlier positive one, else 64.
    j.spectator_seat_base = json_get_int(json, "spectator_slot_base", j.spectator_seat_base > 0 ? j.spectator_seat_base : 64);
    int n = parse_seat_array(json, "slots", 0, 0);
    // Spectators follow the seats: with 3 seated players they start at index 3.
    n = parse_seat_array(json, "spectators", 1, n);
    g_lc.member_count = n;
    return n;
}

