// LAN seats, unique names, the local player id and the chat ring.
#include "netplay/lobby/np_lan_seats.h"

#include "netplay/lib/sknt_chat_filter.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lobby/lobby_api.h"

#include <chrono>
#include <cstdio>
#include <cstring>

// Finds or gives a player's seat, settles the name shown there and keeps the room's latest chat
// lines. Seating joins the id lookup and the unique name, and works on the caller's copy of the
// state. The chat globals move together: the line at position k, counted from the oldest, lies in
// slot (head + k) % 64 and has the number seq_base + k, so seq always equals seq_base + count.
AeLanChatLine g_lnch_lan_chat[k_lan_chat_lines];
int32_t g_lnch_lan_chat_head;
int32_t g_lnch_lan_chat_count;
uint32_t g_lnch_lan_chat_seq;
uint32_t g_lnch_lan_chat_seq_base;

namespace {

std::string g_player_id;

// The seat arrays have eight entries, so a larger seat_count read from a file or datagram must not
// lead the loops past them.
int32_t seats_in(const AeLanLobbyState& s) { return s.seat_count < 8 ? s.seat_count : 8; }

bool name_taken(const AeLanLobbyState& s, const std::string& name, int32_t ignore)
{
    for (int32_t i = 0; i < seats_in(s); i++)
        if (i != ignore && s.seat_names[i] == name)
            return true;
    return false;
}

} // namespace

const char* ae_np_lan_local_player_id(void)
{
    // The first id found is kept, even if the lobby client gets one later: seats are matched by
    // id, and a changed one would no longer find the player's own seat.
    if (!g_player_id.empty())
        return g_player_id.c_str();
    const char* lobby = psx_lobby_player_id();
    if (lobby && *lobby) {
        g_player_id = lobby;
        return g_player_id.c_str();
    }
    // The random per-process part keeps ids unpredictable from the clock.
    uint64_t per_process = 0;
    if (sknt_os_random_bytes(&per_process, sizeof per_process) != 0)
        per_process = uint64_t(reinterpret_cast<uintptr_t>(&per_process)) << 32;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const uint64_t counter = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    const uint64_t ms = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    uint64_t x = (counter << 17) ^ ms ^ per_process;
    unsigned char b[16];
    for (unsigned char& byte : b) {
        // Each step works modulo 2^64 and gives its top eight bits, since the lowest bits of such
        // a sequence repeat soonest.
        x = x * 6364136223846793005ull + 1;
        byte = static_cast<unsigned char>(x >> 56);
    }
    char text[40];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    g_player_id = text;
    return g_player_id.c_str();
}

// The host's seat can be the answer here, unlike in the lookup by name, so a caller looking for a
// guest must compare with host_seat.
int32_t ae_np_lan_find_slot_by_id(const AeLanLobbyState& s, const char* id)
{
    if (!id || !*id)
        return -1;
    for (int32_t i = 0; i < seats_in(s); i++)
        if (s.seat_ids[i] == id)
            return i;
    return -1;
}

int32_t ae_np_lan_find_guest_slot_by_name(const AeLanLobbyState& s, const char* name)
{
    if (!name || !*name)
        return -1;
    for (int32_t i = 0; i < seats_in(s); i++)
        if (i != s.host_seat && s.seat_names[i] == name)
            return i;
    return -1;
}

std::string ae_np_lan_unique_display_name(const AeLanLobbyState& s, const char* name, int32_t ignore)
{
    const std::string base = name && *name ? name : "Player";
    if (!name_taken(s, base, ignore))
        return base;
    // One seat holds the base name itself, so at most seven of the eight can hold numbered ones,
    // and a free name turns up by "(9)" as long as name and number fit the buffer.
    for (int n = 2; n <= 64; n++) {
        char candidate[96];
        std::snprintf(candidate, sizeof candidate, "%s (%d)", base.c_str(), n);
        if (!name_taken(s, candidate, ignore))
            return candidate;
    }
    return base;
}

int32_t ae_np_lan_seat_guest(AeLanLobbyState& s, const char* id, const char* name)
{
    if (!id || !*id || s.seat_count < 1)
        return -1;
    const int32_t own = ae_np_lan_find_slot_by_id(s, id);
    if (own >= 0) {
        if (own == s.host_seat)
            return -1;
        // The player's own seat is left out of the comparison; otherwise a repeated join would
        // turn "Ann" into "Ann (2)" against itself.
        s.seat_names[own] = ae_np_lan_unique_display_name(s, name, own);
        return own;
    }
    for (int32_t i = 0; i < seats_in(s); i++)
        if (i != s.host_seat && s.seat_names[i].empty()) {
            s.seat_ids[i] = id;
            s.seat_names[i] = ae_np_lan_unique_display_name(s, name, -1);
            return i;
        }
    return -1;
}

void ae_np_lan_chat_push(const char* sender_id, const char* sender_name, const char* text, bool system)
{
    if (!text || !*text)
        return;
    int32_t slot;
    if (g_lnch_lan_chat_count == k_lan_chat_lines) {
        // With the ring full and head at 5, the new line overwrites slot 5, head moves to 6 and
        // the oldest number held rises by one, while the count stays at 64.
        slot = g_lnch_lan_chat_head;
        g_lnch_lan_chat_head = (g_lnch_lan_chat_head + 1) % k_lan_chat_lines;
        g_lnch_lan_chat_seq_base++;
    } else {
        slot = (g_lnch_lan_chat_head + g_lnch_lan_chat_count) % k_lan_chat_lines;
        g_lnch_lan_chat_count++;
    }
    AeLanChatLine& line = g_lnch_lan_chat[slot];
    std::memset(&line, 0, sizeof line);
    std::snprintf(line.sender_id, sizeof line.sender_id, "%s", sender_id ? sender_id : "");
    std::snprintf(line.sender_name, sizeof line.sender_name, "%s", sender_name ? sender_name : "");
    std::snprintf(line.text, sizeof line.text, "%s", text);
    // Filtered after the copy, so the filter works on the text as cut to the line's 256 bytes and
    // the caller's string stays untouched.
    if (!system)
        sknt_chat_filter_apply(line.text, sizeof line.text);
    line.system = system ? 1 : 0;
    g_lnch_lan_chat_seq++;
}

void ae_np_lan_chat_clear(void)
{
    g_lnch_lan_chat_head = 0;
    g_lnch_lan_chat_count = 0;
    // The running number is not set back, so a line pushed after clearing never reuses the number
    // of an earlier one.
    g_lnch_lan_chat_seq_base = g_lnch_lan_chat_seq;
}
