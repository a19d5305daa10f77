// Fuzz target for automatch's outside input: the input is split at NUL bytes; each piece is a
// server message (through handle_server_json, so the kinds and error codes reach automatch as
// they do in the client) or, when its first byte is odd, a latency probe answer taken while a
// probe with a known nonce is in flight. Afterwards every count stays within its table, every
// text within its field and the state and round trip within their ranges.
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "netplay/lobby/lobby_automatch.h"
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
    const PsxLobbyAutomatch& a = g_am;
    if (a.ruleset_count < 0 || a.ruleset_count > 8 || a.state < 0 || a.state > 4 || a.rtt_ms < -1 ||
        a.rtt_ms > 2000 || g_lc.pending_count < 0 || g_lc.pending_count > 8)
        __builtin_trap();
    for (const PsxLobbyAutomatchRuleset& r : a.rulesets)
        ends(r.id), ends(r.label), ends(r.caps_summary), ends(r.game_version);
    ends(a.ticket_id), ends(a.match_id), ends(a.error), ends(a.probe_host);
    const PsxLobbyAutomatchFound& f = a.found;
    ends(f.opponent_handle), ends(f.opponent_discord_username), ends(f.opponent_country), ends(f.ruleset_id),
        ends(f.ruleset_label);
    PsxLobbyAutomatchFound out;
    if (psx_lobby_automatch_found_get(&out) && out.accept_secs < 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    unshare(CLONE_NEWNET); // probes of fuzzed endpoints then reach nothing
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lobby_connectivity_leave();
    lobby_client_reset_keep_identity();
    automatch_welcome_reset();
    std::strcpy(g_lc.player_id, "me");
    psx_lobby_set_game_identity("G", "1.0");
    psx_lobby_set_disc_fp(std::string(64, 'a').c_str());
    g_lc.tcp_connected = 1;
    g_lc.sock = 1 << 20; // never written: the upgrade is not done
    const std::string all(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at <= all.size();) {
        const size_t end = std::min(all.find('\0', at), all.size());
        const std::string piece = all.substr(at, end - at);
        if (!piece.empty() && (piece[0] & 1)) {
            g_am.probe_sent_at = 1;
            g_am.probe_nonce = 0x01020304;
            automatch_probe_answer(reinterpret_cast<const uint8_t*>(piece.data()) + 1, int(piece.size() - 1));
            g_am.probe_sent_at = 0;
        } else
            handle_server_json(piece.c_str());
        if (g_am.state == 2 && piece.size() > 2 && piece[1] == 'A')
            psx_lobby_automatch_accept(piece[2] & 1);
        if (g_am.state == 0 && g_lc.pending_count < 4)
            psx_lobby_automatch_queue(nullptr, 1, piece.c_str());
        check();
        g_lc.pending_count = 0;
        at = end + 1;
    }
    automatch_welcome_reset();
    lobby_connectivity_leave();
    lobby_client_reset_keep_identity();
    return 0;
}
