// Fuzz target for the server's messages: the input is split at NUL bytes into messages, each
// handed to handle_server_json, the first after a seated room was entered when the input's
// first byte is odd; afterwards every table count stays within its table and every text
// within its field. Runs in a network namespace of its own when it may (probes and beacons of
// fuzzed endpoints then reach nothing).
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_conn.h"

namespace {

template <size_t N> void ends(const char (&text)[N])
{
    if (!std::memchr(text, 0, N))
        __builtin_trap();
}

void check(void)
{
    const PsxLobbyClient& c = g_lc;
    if (c.room_count < 0 || c.room_count > 32 || c.online_count < 0 || c.online_count > 64 || c.member_count < 0 ||
        c.member_count > 12 || c.chat_count < 0 || c.chat_count > 64 || c.server_chat_count < 0 ||
        c.server_chat_count > 64 || c.signal_count < 0 || c.signal_count > PSX_LOBBY_SIGNAL_SLOTS ||
        c.need_mods_count < 0 || c.need_mods_count > 12 || c.pending_count < 0 || c.pending_count > 8 ||
        g_il.seat_count < 0 || g_il.seat_count > 8)
        __builtin_trap();
    for (int i = 0; i < c.room_count; i++) {
        const PsxLobbyListEntry& r = c.rooms[i];
        if (r.lan_endpoint_count < 0 || r.lan_endpoint_count > 4)
            __builtin_trap();
        ends(r.lobby_id), ends(r.name), ends(r.game_version), ends(r.host_endpoint), ends(r.host_country);
        for (const auto& lan : r.lan_endpoints)
            ends(lan);
    }
    for (int i = 0; i < c.online_count; i++)
        ends(c.online[i].display_name), ends(c.online[i].tag);
    for (int i = 0; i < c.member_count; i++) {
        const PsxLobbyMember& m = c.members[i];
        ends(m.player_id), ends(m.display_name), ends(m.path), ends(m.file_keys);
        if (m.missing_mods < 0 || m.missing_mods > 99 || m.missing_files < 0 || m.missing_files > 99)
            __builtin_trap();
    }
    for (const PsxLobbyChatLine& l : c.chat)
        ends(l.text), ends(l.from), ends(l.mid);
    for (const PsxLobbySignal& s : c.signals)
        ends(s.text), ends(s.from);
    ends(c.join.last_error), ends(c.join.host_endpoint), ends(c.join.guest_endpoint), ends(c.join.bind_address),
        ends(c.join.peer_address), ends(c.join.lobby_id), ends(c.turn.user), ends(c.turn.pass), ends(c.player_id),
        ends(c.host_player_id), ends(g_il.error);
    for (int v : c.member_rtt_ms)
        if (v < -1 || v > 60000)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    unshare(CLONE_NEWNET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lobby_connectivity_leave();
    lobby_client_reset_keep_identity();
    std::strcpy(g_lc.player_id, "me");
    g_lc.tcp_connected = 1;
    g_lc.sock = 1 << 20; // never written: the upgrade is not done
    if (size && (data[0] & 1))
        handle_server_json(R"({"op":"joined","lobby_id":"L","host_player_id":"h","slots":[{"slot":0,"player_id":"h"},)"
                           R"({"slot":1,"player_id":"me"}],"spectators":[{"slot":64,"player_id":"s"}]})");
    const std::string all(reinterpret_cast<const char*>(data), size);
    for (size_t at = size ? 1 : 0; at <= all.size();) {
        const size_t end = std::min(all.find('\0', at), all.size());
        handle_server_json(all.substr(at, end - at).c_str());
        check();
        at = end + 1;
    }
    lobby_list_rtt_stop();
    lobby_connectivity_leave();
    lobby_client_reset_keep_identity();
    return 0;
}
