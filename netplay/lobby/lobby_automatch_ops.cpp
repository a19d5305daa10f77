// Automatch's client side: the ruleset request, queueing with the disc fingerprint, the mod
// exemptions and the latency, answering an offer, cancelling, the getters, and the one UDP
// latency probe whose answer the pump collects.
#include "netplay/lobby/lobby_automatch.h"

#include "netplay/lib/sknt_os.h"
#include "netplay/lobby/lobby_api.h"
#include "netplay/lobby/lobby_conn.h"
#include "netplay/lobby/lobby_json.h"
#include "netplay/lobby/lobby_state.h"
#include "runtime/core/util/psx_host.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Serves both as the wait before a probe is given up and as the highest round trip recorded.
constexpr uint64_t k_probe_timeout_ms = 2000;

// The mod exemption list as a JSON array of strings into out: 0, or -1 when it would pass 766
// characters.
int exempt_array(const char* list, std::string& out)
{
    out = "[";
    const char* p = list ? list : "";
    while (*p) {
        const size_t n = std::strcspn(p, ";\n");
        // Empty items and items over 159 characters are skipped without an error; only the total
        // length makes the list fail.
        if (n >= 1 && n <= 159) {
            const std::string item(p, n);
            char esc[327];
            lobby_json_escape(esc, 326, item.c_str());
            // Counts the two quotes, plus a comma once something follows the opening bracket. For
            // "a;b" the text grows from 1 to 4 to 8 characters, and the closing bracket makes 9.
            const size_t add = std::strlen(esc) + 2 + (out.size() > 1 ? 1 : 0);
            // The extra 1 reserves room for the closing bracket.
            if (out.size() + add + 1 > 766)
                return -1;
            if (out.size() > 1)
                out += ',';
            out += '"';
            out += esc;
            out += '"';
        }
        p += n;
        // Steps over the separator but not over the terminating NUL, which would carry the scan
        // past the string.
        if (*p)
            p++;
    }
    out += ']';
    return 0;
}

// Ends a probe whether answered or timed out. Zeroing the send time is what allows the next one.
void close_probe(void)
{
    sknt_os_socket_destroy(&g_am.probe_sock);
    g_am.probe_sent_at = 0;
}

// Writes the low byte first whatever the host's byte order; 200 in two bytes becomes C8 00.
void put_le(uint8_t* at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        at[i] = uint8_t(v >> (8 * i));
}

uint32_t get_le32(const uint8_t* at)
{
    // Each byte is widened before its shift, as a plain byte would be promoted to int and could
    // overflow into the sign bit at 24.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

int psx_lobby_automatch_request_rulesets(void)
{
    if (!g_lc.tcp_connected || !g_lc.game_name[0])
        return -1;
    // A request still waiting for its answer counts as success, so repeated calls send one op.
    // on_rulesets clears the flag.
    if (g_am.rulesets_requested)
        return 0;
    char game[135];
    lobby_json_escape(game, 134, g_lc.game_name);
    char op[256];
    std::snprintf(op, sizeof op, "{\"op\":\"automatch_rulesets\",\"game_name\":\"%s\"}", game);
    queue_send(op);
    g_am.rulesets_requested = 1;
    return 0;
}

int psx_lobby_automatch_available(void) { return g_am.rulesets_ready && g_am.ruleset_count > 0; }
int psx_lobby_automatch_ruleset_count(void) { return g_am.ruleset_count; }

int psx_lobby_automatch_ruleset_get(int index, PsxLobbyAutomatchRuleset* out)
{
    if (!out || index < 0 || index >= g_am.ruleset_count)
        return 0;
    *out = g_am.rulesets[index];
    return 1;
}

int psx_lobby_automatch_queue(const char* ruleset_id, int mods_enabled, const char* mod_exempt)
{
    // Without a chosen ruleset the first one is taken; with no rulesets the id is empty and the
    // next check refuses.
    const char* id = ruleset_id && *ruleset_id ? ruleset_id : g_am.ruleset_count > 0 ? g_am.rulesets[0].id : "";
    // States 1 to 3 already hold a queue place or an offer, and queue_pending covers the gap
    // before the server confirms. These refusals change nothing, whereas the two failures below
    // set state 4 and a text for the player.
    if (!g_lc.tcp_connected || !*id || (g_am.state >= 1 && g_am.state <= 3) || g_am.queue_pending)
        return -1;
    const char* fp = psx_lobby_disc_fp();
    if (!fp || std::strlen(fp) != 64) {
        automatch_fail("this build cannot fingerprint its disc, so it cannot queue");
        return -1;
    }
    std::string exempt;
    if (exempt_array(mod_exempt, exempt) != 0) {
        automatch_fail("too many mod exemptions to declare");
        return -1;
    }
    char game[135], version[135], rid[103];
    lobby_json_escape(game, 134, g_lc.game_name);
    lobby_json_escape(version, 134, psx_lobby_game_version());
    lobby_json_escape(rid, 102, id);
    // Queueing doesn't wait for the probe. Its answer is only read by the pump, so this op goes
    // without a latency, which follows in an automatch_rtt op.
    if (g_am.rtt_ms < 0)
        automatch_probe_send();
    const int known = g_am.rtt_ms >= 0;
    // Stays empty when the latency is unknown, so the field vanishes from the op instead of
    // carrying -1.
    char rtt[32] = "";
    if (known)
        std::snprintf(rtt, sizeof rtt, ",\"rtt_ms\":%d", g_am.rtt_ms);
    char op[2048];
    std::snprintf(op, sizeof op,
                  "{\"op\":\"automatch_queue\",\"titles\":[{\"game_name\":\"%s\",\"game_version\":\"%s\",\"disc_fp\":"
                  "\"%s\",\"ruleset_id\":\"%s\",\"max_slots\":2}],\"mods_enabled\":%s,\"mod_exempt\":%s%s}",
                  game, version, fp, rid, mods_enabled ? "true" : "false", exempt.c_str(), rtt);
    lobby_send_op(op);
    g_am.error[0] = 0;
    // The state is left alone until the server answers; this flag is what lets
    // automatch_claim_error take a refusal in the meantime.
    g_am.queue_pending = 1;
    g_am.rtt_reported = known;
    return 0;
}

// Valid only while an offer waits. Accepting moves to state 3 until the server reacts, while
// declining returns to idle at once; a cooldown for it may still arrive through on_cancelled.
int psx_lobby_automatch_accept(int accept)
{
    if (!g_lc.tcp_connected || g_am.state != 2)
        return -1;
    char mid[87];
    lobby_json_escape(mid, 86, g_am.match_id);
    char op[192];
    std::snprintf(op, sizeof op, "{\"op\":\"automatch_accept\",\"match_id\":\"%s\",\"accept\":%s}", mid,
                  accept ? "true" : "false");
    lobby_send_op(op);
    if (accept)
        g_am.state = 3;
    else
        automatch_reset();
    return 0;
}

int psx_lobby_automatch_cancel(void)
{
    if (!g_lc.tcp_connected)
        return -1;
    // Nothing changes locally: the state is reset when the server's automatch_cancelled arrives.
    lobby_send_op("{\"op\":\"automatch_cancel\"}");
    return 0;
}

int psx_lobby_automatch_state(void) { return g_am.state; }
int psx_lobby_automatch_queued_secs(void) { return g_am.queued_secs; }
int psx_lobby_automatch_pool(void) { return g_am.pool; }
int psx_lobby_automatch_room(void) { return g_lc.room_from_automatch; }
const char* psx_lobby_automatch_error(void) { return g_am.error; }

// An offer already accepted is state 3 and gives 0 here too. The countdown is written to the copy,
// so the stored accept_secs keeps its original value.
int psx_lobby_automatch_found_get(PsxLobbyAutomatchFound* out)
{
    if (!out || g_am.state != 2)
        return 0;
    *out = g_am.found;
    if (g_am.accept_deadline_ms) {
        const uint64_t now = lobby_now_ms();
        // Adding 999 rounds up: 14,001 ms left shows 15 and 1 ms shows 1. The comparison comes
        // first because the unsigned difference would wrap past the deadline.
        out->accept_secs = now >= g_am.accept_deadline_ms ? 0 : int((g_am.accept_deadline_ms - now + 999) / 1000);
    }
    return 1;
}

// Each failure here returns quietly with probe_sent_at still 0, so the latency stays unknown and a
// later call can try again.
void automatch_probe_send(void)
{
    if (!g_am.probe_host[0] || g_am.probe_port < 1 || g_am.probe_port > 65535 || g_am.probe_sent_at)
        return;
    SkntSockaddrIn to;
    if (sknt_os_resolve_sockaddr(g_am.probe_host, uint16_t(g_am.probe_port), &to) != 0)
        return;
    SkntSocket s = sknt_os_socket_create_dgram();
    if (!sknt_os_socket_valid(s))
        return;
    // The clock's low bits through a multiplicative hash: probes of different milliseconds
    // carry different nonces, so a late answer to an earlier probe is not taken.
    const uint32_t nonce = uint32_t(psx_host_mono_ms()) * 2654435761u;
    // Layout: magic in bytes 0 to 3, type in 4 and 5, nonce in 6 to 9, the last four zero.
    // automatch_probe_answer expects the nonce at the same place.
    uint8_t d[14] = {};
    put_le(d, g_am.probe_magic, 4);
    put_le(d + 4, uint32_t(g_am.probe_type ? g_am.probe_type : 200), 2);
    put_le(d + 6, nonce, 4);
    // The socket must not block, because automatch_pump reads it until nothing is left, on the
    // thread that runs everything else.
    if (sknt_os_set_nonblocking(s) != 0 || sknt_os_sendto(s, d, sizeof d, &to) != int(sizeof d)) {
        sknt_os_socket_destroy(&s);
        return;
    }
    // The record changes only once the datagram is out. The previous socket is closed first, or
    // its descriptor would be lost.
    sknt_os_socket_destroy(&g_am.probe_sock);
    g_am.probe_sock = s;
    g_am.probe_nonce = nonce;
    g_am.probe_sent_at = lobby_now_ms();
}

int automatch_probe_answer(const uint8_t* d, int n)
{
    // Ten bytes is the least that holds the nonce at 6 to 9, so the length is tested before it is
    // read.
    if (!g_am.probe_sent_at || !d || n < 10 || get_le32(d + 6) != g_am.probe_nonce)
        return 0;
    // Taken before close_probe, which zeroes the send time.
    const uint64_t dt = lobby_now_ms() - g_am.probe_sent_at;
    // A slow pump may pick up an answer late; 2,600 ms is recorded as 2,000.
    g_am.rtt_ms = int(dt > k_probe_timeout_ms ? k_probe_timeout_ms : dt);
    std::fprintf(stderr, "psx_lobby: automatch probe %s:%d rtt=%d ms\n", g_am.probe_host, g_am.probe_port, g_am.rtt_ms);
    close_probe();
    // In any other state the latency is only stored: the next queue op carries it, or on_queued
    // reports it if that op has already gone.
    if (g_am.state == 1 && !g_am.rtt_reported) {
        char op[64];
        std::snprintf(op, sizeof op, "{\"op\":\"automatch_rtt\",\"rtt_ms\":%d}", g_am.rtt_ms);
        queue_send(op);
        g_am.rtt_reported = 1;
    }
    return 1;
}

void automatch_pump(void)
{
    if (!sknt_os_socket_valid(g_am.probe_sock) || !g_am.probe_sent_at)
        return;
    uint8_t d[64];
    bool waiting = false;
    for (;;) {
        int would_block = 0;
        const int n = sknt_os_recvfrom(g_am.probe_sock, d, sizeof d, nullptr, &would_block);
        if (n < 0)
            break; // nothing waiting, or a socket fault the time-out ends
        // Any datagram counts, even one that is not the answer, and holds off the time-out for
        // this pump.
        waiting = true;
        if (automatch_probe_answer(d, n))
            return;
    }
    // A late answer may sit behind stray datagrams: only a pump that found none times out.
    if (!waiting && lobby_now_ms() - g_am.probe_sent_at > k_probe_timeout_ms) {
        std::fprintf(stderr, "psx_lobby: automatch probe timed out (%s:%d) -- queueing without a latency estimate\n",
                     g_am.probe_host, g_am.probe_port);
        // rtt_ms stays as it was, so while it is unknown the next queue request or rulesets answer
        // can probe again.
        close_probe();
    }
}
