// The pump's connectivity while players wait: the host relay and the host ICE hub fed every
// call, the stash's expiry, the host's endpoint advertisement, the LAN beacon published or
// listened to, the waiting-room UDP and ICE round-trip probes with their reports, and the
// replies of a room-list round.
#include "netplay/lobby/lobby_conn.h"

#include "netplay/lib/sknt_host_ice.h"
#include "netplay/lib/sknt_host_relay.h"
#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_lan_beacon.h"
#include "netplay/lib/sknt_local_addr.h"
#include "netplay/lib/sknt_rtt_probe.h"
#include "netplay/lib/sknt_stun.h"
#include "netplay/lobby/lobby_automatch.h"
#include "netplay/lobby/lobby_json.h"

#include <cstdio>
#include <cstring>

// Runs the waiting room's connectivity as a row of independent steps on each pump call. A step
// looks at g_lc, decides whether its relay, hub, beacon or probe should run now, and opens, feeds
// or closes it, so a change of room state takes effect at the next call without any notice. Round
// trips from the UDP and ICE probes meet in lobby_store_rtt, and a guest also sends its own as a
// signal. lobby_connectivity_leave takes down the probes, the published beacon and any pending
// advertisement in one go.
int g_host_adv_state;
// Until this time a pending advertisement waits for TURN credentials; afterwards it goes ahead
// without them.
uint64_t g_host_adv_deadline_ms;
SkntIceRtt* g_ice_rtt;
char g_ice_rtt_peer_id[40];

namespace {

int g_ice_rtt_force_relay;
uint64_t g_ice_rtt_last_log_ms;
char g_ice_path_reported[16];
uint64_t g_ice_path_report_ms;
// The last round trip reported, -1 for none, so that a first measurement of 0 ms still counts as a
// change.
int g_ice_rtt_sent_ms = -1;

bool eq(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool spectator(void) { return g_lc.join.local_is_spectator != 0; }

// The seat of this player in the member list, or -1. The test for an own id keeps a client without
// one from matching a member whose id is empty.
int own_seat(void)
{
    for (int i = 0; i < g_lc.member_count; i++)
        if (g_lc.player_id[0] && eq(g_lc.members[i].player_id, g_lc.player_id))
            return g_lc.members[i].slot;
    return -1;
}

int relay_op(const char* json, void*) { return host_relay_send(json); }

void hub_signal(const char* player_id, int type, uint32_t generation, const char* text, void*)
{
    host_ice_send_signal(player_id, type, int(generation), text);
}

void send_rtt_report(int ms)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", ms);
    psx_lobby_send_signal(102, 0, text);
}

// The relay gets a configuration on every call, also with enabled at 0; that is how it learns that
// the room was left or a launch began.
void host_relay_step(void)
{
    if (!g_host_relay && !(g_host_relay = sknt_host_relay_create()))
        return;
    const int port = lobby_endpoint_split(g_lc.host_bind, nullptr, 0);
    SkntHostRelayConfig c{};
    // relay_via_ice decides between this relay and the ICE hub: this step needs it clear and
    // host_ice_step needs it set, so the two are never enabled together. A host also needs a valid
    // port in host_bind.
    c.enabled = lobby_connected() && g_lc.in_lobby && !g_lc.launch_pending && !spectator() && g_lc.caps.v &&
                g_lc.caps.relay_host && !g_lc.caps.relay_via_ice && (!g_lc.is_host || port > 0);
    c.is_host = g_lc.is_host;
    c.game_port = uint16_t(port);
    c.target = g_lc.join.host_endpoint;
    c.op = relay_op;
    sknt_host_relay_update(g_host_relay, &c);
}

void host_ice_step(void)
{
    if (!g_host_ice && !(g_host_ice = sknt_host_ice_create()))
        return;
    // A captured launch is kept for PSX_LOBBY_ICE_STASH_MS at most and is dropped here even when
    // the hub itself is disabled.
    if (g_il.captured && lobby_now_ms() - g_il.captured_at_ms > PSX_LOBBY_ICE_STASH_MS)
        ice_launch_discard();
    SkntHostIceMember peers[8];
    int n = 0;
    const int seat = own_seat();
    SkntHostIceConfig c{};
    c.is_host = g_lc.is_host;
    c.local_seat = seat;
    if (lobby_connected() && g_lc.in_lobby && !g_lc.launch_pending && !g_lc.rtt_suspended && !spectator() &&
        g_lc.caps.v && g_lc.caps.relay_host && g_lc.caps.relay_via_ice) {
        c.enabled = seat >= 0;
        for (int i = 0; i < g_lc.member_count && n < 8; i++) {
            const PsxLobbyMember& m = g_lc.members[i];
            if (m.spectator || !m.player_id[0] || eq(m.player_id, g_lc.player_id))
                continue;
            // The links form a star: the host lists every other player with an id, a guest only
            // the host, and only while the host has a seat.
            if (g_lc.is_host || (eq(m.player_id, g_lc.host_player_id) && m.slot >= 0))
                peers[n++] = SkntHostIceMember{m.player_id, m.slot};
        }
        // A guest has nobody to connect to without the host; a host stays enabled with no peers
        // yet.
        if (!g_lc.is_host && n == 0)
            c.enabled = 0;
    }
    c.members = peers;
    c.member_count = n;
    const PsxLobbyTurnCredentials* t = psx_lobby_turn_credentials();
    c.stun_host = t->valid && t->stun_host[0] ? t->stun_host : "";
    c.stun_port = uint16_t(t->valid && t->stun_host[0] && t->stun_port > 0 ? t->stun_port : 3478);
    c.signal = hub_signal;
    c.operation = relay_op;
    sknt_host_ice_update(g_host_ice, &c);
}

// Does its work once per request: state 1 means an advertisement is due, 2 that it has been dealt
// with, 0 that there is none. Losing the host role, leaving the room or a pending launch cancels
// it.
void advertise_step(void)
{
    if (g_host_adv_state != 1)
        return;
    if (!g_lc.is_host || !g_lc.in_lobby || g_lc.launch_pending) {
        g_host_adv_state = 0;
        g_host_adv_deadline_ms = 0;
        return;
    }
    if (using_server_input_relay()) {
        g_host_adv_state = 2;
        return;
    }
    // The credentials can name the STUN server that lobby_host_stun_public tries first, so it is
    // worth waiting for them until the deadline.
    if (!psx_lobby_turn_credentials()->valid && lobby_now_ms() < g_host_adv_deadline_ms)
        return;
    if (!g_lc.host_bind[0]) {
        g_host_adv_state = 2;
        return;
    }
    // Points into the join info, so an address found below also replaces the one the rest of the
    // client reads.
    char* ep = g_lc.join.host_endpoint;
    // These prefixes include the port, unlike the test in lobby_loopback_host. A loopback endpoint
    // is advertised unchanged, without asking STUN.
    const bool loopback = eq(ep, "::1") || eq(ep, "localhost") || std::strncmp(ep, "127.", 4) == 0 ||
                          std::strncmp(ep, "::1:", 4) == 0 || std::strncmp(ep, "localhost:", 10) == 0;
    if (!loopback) {
        // The host's probe may be bound to the very port that STUN has to use, so it is closed for
        // the discovery and opened again by lobby_rtt_ensure afterwards.
        lobby_rtt_probe_close();
        char got[64];
        const int rc = lobby_host_stun_public(got);
        if (rc == 0)
            lobby_copy_text(ep, 64, got);
        else
            std::fprintf(stderr, "psx_lobby: STUN advertise failed (%d) — keeping %s%s\n", rc, ep[0] ? ep : "(none)",
                         endpoint_is_public_ipv4(ep) ? "" : " (use LAN beacon for local list RTT)");
        lobby_rtt_ensure();
    }
    lobby_lan_beacon_publish_update();
    g_host_adv_state = 2;
    // Also reached when STUN failed: the endpoint held before is then sent, and only an empty one
    // is not.
    if (ep[0]) {
        char esc[135], op[384];
        lobby_json_escape(esc, 134, ep);
        std::snprintf(op, sizeof op, "{\"op\":\"set_host_endpoint\",\"host_endpoint\":\"%s\"}", esc);
        lobby_send_op(op);
        std::fprintf(stderr, "psx_lobby: advertised host_endpoint=%s (LAN via local beacon)\n", ep);
    }
}

// A host publishes and everyone else listens. A pending launch closes the publisher, but the
// client still counts as hosting and does not begin to listen.
void beacon_steps(void)
{
    const bool hosting = g_lc.is_host && g_lc.in_lobby;
    if (hosting && !g_lc.launch_pending) {
        if (!g_lan_beacon_pub)
            lobby_lan_beacon_publish_update();
        if (g_lan_beacon_pub)
            sknt_lan_beacon_publish_tick(g_lan_beacon_pub);
    } else if (g_lan_beacon_pub) {
        sknt_lan_beacon_close(&g_lan_beacon_pub);
    }
    if (hosting)
        return;
    if (!g_lan_beacon_listen && sknt_lan_beacon_listen_open(&g_lan_beacon_listen, 0) != 0)
        return;
    // New beacon data may supply a LAN address for a room not yet measured. A running round is
    // left alone, since starting another would throw away its outstanding pings.
    if (sknt_lan_beacon_listen_pump(g_lan_beacon_listen) > 0 && g_lc.room_count > 0 && !g_list_rtt_active)
        for (int i = 0; i < g_lc.room_count; i++)
            if (g_lc.rooms[i].rtt_ms < 0) {
                lobby_list_rtt_start(0);
                break;
            }
}

void udp_probe_step(void)
{
    if (!g_lc.in_lobby || g_lc.launch_pending || g_lc.rtt_suspended || using_server_input_relay()) {
        lobby_rtt_probe_close();
        return;
    }
    lobby_rtt_ensure();
    if (!g_rtt_probe)
        return;
    int ms = -1;
    // Both sides store the value for the peer's seat, but only a guest reports it.
    if (sknt_rtt_probe_pump(g_rtt_probe, &ms) == 1) {
        lobby_store_rtt(member_slot_for_player(lobby_room_peer_id()), ms);
        if (!g_lc.is_host)
            send_rtt_report(ms);
    }
    const uint64_t now = lobby_now_ms();
    // Pings go out at most every 2500 ms, and none before the probe knows its peer.
    if (now >= g_lc.next_rtt_ping_ms && sknt_rtt_probe_peer_known(g_rtt_probe)) {
        sknt_rtt_probe_ping(g_rtt_probe);
        g_lc.next_rtt_ping_ms = now + 2500;
    }
}

// Reduces an ICE candidate type to the word reported: "srflx" gives "direct", since only "relay"
// passes through a TURN server. Other text gives null, and then nothing is reported.
const char* path_word(const char* path)
{
    if (eq(path, "host") || eq(path, "srflx") || eq(path, "prflx"))
        return "direct";
    if (eq(path, "relay"))
        return "relay";
    if (eq(path, "failed"))
        return "fail";
    return nullptr;
}

// Measures the round trip to the room's one peer over ICE. It stands down when the capabilities
// give the links to the host ICE hub, and it needs valid credentials before it opens a session.
void ice_probe_step(void)
{
    const bool hub_measures = g_lc.caps.v && g_lc.caps.relay_host && g_lc.caps.relay_via_ice;
    if (!g_lc.in_lobby || g_lc.rtt_suspended || g_lc.launch_pending || g_lc.member_count < 2 || hub_measures) {
        lobby_ice_rtt_close();
        return;
    }
    const PsxLobbyTurnCredentials* t = psx_lobby_turn_credentials();
    if (!t->valid) {
        if (!g_lc.turn.requested && lobby_connected())
            queue_send("{\"op\":\"get_turn_credentials\"}");
        g_lc.turn.requested = 1;
        return;
    }
    const int relay_only = g_lc.caps.v && g_lc.caps.force_turn;
    const char* peer = lobby_room_peer_id();
    if (!peer[0]) {
        lobby_ice_rtt_close();
        return;
    }
    g_lc.ice_signal_accept = 1;
    // A session is tied to its peer and its relay mode; when either changes it is closed and the
    // signal queue reset, so that signals for the old session are not fed to the new one.
    if (g_ice_rtt && (!eq(g_ice_rtt_peer_id, peer) || g_ice_rtt_force_relay != relay_only)) {
        sknt_ice_rtt_close(&g_ice_rtt);
        lobby_signals_reset();
    }
    if (!g_ice_rtt) {
        SkntIceConfig c{};
        c.stun_host = t->stun_host[0] ? t->stun_host : SKNT_DEFAULT_STUN_HOST;
        c.stun_port = t->stun_host[0] ? (t->stun_port > 0 ? t->stun_port : 3478) : SKNT_DEFAULT_STUN_PORT;
        const bool turn = t->turn_host[0] && t->user[0] && t->pass[0];
        if (turn) {
            c.turn_host = t->turn_host;
            c.turn_port = t->turn_port > 0 ? t->turn_port : 3478;
            c.turn_username = t->user;
            c.turn_password = t->pass;
        }
        c.controlling = uint8_t(g_lc.is_host != 0);
        c.force_relay = uint8_t(relay_only);
        SkntIpv4Address addrs[8];
        // Static because the configuration keeps only a pointer to this text, which so stays valid
        // after the function returns.
        static char local[16];
        if (sknt_ipv4_enumerate(addrs, 8) > 0) {
            lobby_copy_text(local, sizeof local, addrs[0].address);
            c.bind_address = local;
        }
        // Relay-only mode without full TURN details has no path to use, so no session is opened.
        // The queue below is not touched then, and the next call tries again.
        if ((relay_only && !turn) || sknt_ice_rtt_open(&g_ice_rtt, &c, lobby_ice_rtt_emit, nullptr) != 0)
            return;
        lobby_copy_text(g_ice_rtt_peer_id, sizeof g_ice_rtt_peer_id, peer);
        g_ice_rtt_force_relay = relay_only;
        std::fprintf(stderr, "psx_lobby: ICE RTT probe start (controlling=%d force_relay=%d)\n", g_lc.is_host != 0,
                     relay_only);
    }
    // Empties the ring from its oldest entry, so signals reach the session in the order they were
    // queued.
    while (g_lc.signal_count > 0) {
        static SkntIceSignal s;
        const PsxLobbySignal& in = g_lc.signals[g_lc.signal_head];
        // The two sides number signal types differently: 1 becomes 2, 3 becomes 4, and the others
        // pass unchanged.
        s.type = uint32_t(in.type == 1 ? 2 : in.type == 3 ? 4 : in.type);
        s.flag = uint8_t(in.flag);
        s.slot = 255;
        std::snprintf(s.text, sizeof s.text, "%s", in.text);
        g_lc.signal_head = (g_lc.signal_head + 1) % PSX_LOBBY_SIGNAL_SLOTS;
        g_lc.signal_count--;
        sknt_ice_rtt_push_signal(g_ice_rtt, &s);
    }
    sknt_ice_rtt_pump(g_ice_rtt);
    const int ms = sknt_ice_rtt_ms(g_ice_rtt);
    if (ms >= 0) {
        lobby_store_rtt(member_slot_for_player(peer), ms);
        if (!g_lc.is_host && ms != g_ice_rtt_sent_ms) {
            send_rtt_report(ms);
            g_ice_rtt_sent_ms = ms;
        }
    }
    char path[16];
    sknt_ice_rtt_selected_path(g_ice_rtt, path, sizeof path);
    const uint64_t now = lobby_now_ms();
    if (now - g_ice_rtt_last_log_ms >= 3000 || g_ice_rtt_last_log_ms == 0) {
        std::fprintf(stderr, "psx_lobby: ICE RTT state=%s path=%s rtt=%d\n",
                     sknt_ice_state_name(sknt_ice_rtt_state(g_ice_rtt)), path, ms);
        g_ice_rtt_last_log_ms = now;
    }
    const char* word = path_word(path);
    // Sent only in a room of exactly two, when the word differs from the last one sent or ten
    // seconds have gone by.
    if (word && g_lc.member_count == 2 &&
        (!eq(word, g_ice_path_reported) || now - g_ice_path_report_ms > 9999)) {
        char escaped[6 * 16 + 1], op[160];
        if (!sknt_json_escape(word, escaped, sizeof escaped))
            return;
        std::snprintf(op, sizeof op, "{\"op\":\"path_report\",\"path\":\"%s\"}", escaped);
        queue_send(op);
        lobby_copy_text(g_ice_path_reported, sizeof g_ice_path_reported, word);
        g_ice_path_report_ms = now ? now : 1;
        std::fprintf(stderr, "psx_lobby: path_report %s (telemetry)\n", word);
    }
}

void list_replies_step(void)
{
    if (!g_list_rtt_probe || !g_list_rtt_active)
        return;
    int ms = -1;
    uint64_t key = 0;
    SkntSockaddrIn from{};
    while (sknt_rtt_probe_pump_from(g_list_rtt_probe, &ms, &key, &from) == 1) {
        int room = -1;
        // The timestamp alone could belong to two pings sent close together, so the source address
        // and port must match as well.
        for (int i = 0; i < g_list_rtt_pend_count && room < 0; i++)
            if (g_list_rtt_pend_active[i] && g_list_rtt_sent_ts[i] == key && g_list_rtt_addr_be[i] == from.addr_be &&
                g_list_rtt_port_be[i] == from.port_be)
                room = g_list_rtt_lobby_idx[i];
        if (room < 0)
            continue;
        // The first reply decides a room's value. The index is checked because the list may have
        // become shorter since the ping.
        if (room < g_lc.room_count && g_lc.rooms[room].rtt_ms < 0)
            g_lc.rooms[room].rtt_ms = ms;
        // Retires the room's other candidates too, so a slower path can no longer match and the
        // round need not wait for it.
        for (int i = 0; i < g_list_rtt_pend_count; i++)
            if (g_list_rtt_lobby_idx[i] == room)
                g_list_rtt_pend_active[i] = 0;
    }
    bool waiting = false;
    for (int i = 0; i < g_list_rtt_pend_count; i++)
        waiting = waiting || g_list_rtt_pend_active[i];
    if (!waiting || lobby_now_ms() >= g_list_rtt_deadline_ms)
        lobby_list_rtt_stop();
}

} // namespace

// Players' seats 0..7 map to themselves and four spectator seats to 8..11. With base 64, seat 65
// gives 9, while 8 and 68 give -1.
int lobby_rtt_index(int seat)
{
    if (seat >= 0 && seat <= 7)
        return seat;
    const int base = g_lc.join.spectator_seat_base < 1 ? 64 : g_lc.join.spectator_seat_base;
    return seat >= base && seat < base + 4 ? 8 + seat - base : -1;
}

// Keeps the highest value: 40, then 55, then 30 leaves 55. An invalid seat is ignored.
void lobby_store_rtt(int seat, int ms)
{
    const int i = seat < 0 ? -1 : lobby_rtt_index(seat);
    if (i >= 0 && ms > g_lc.member_rtt_ms[i])
        g_lc.member_rtt_ms[i] = ms;
}

// Forgets what was logged and reported, so the next session reports afresh. Signals are no longer
// accepted afterwards, except while probing is suspended or a launch is pending, when the flag
// stays as it is.
void lobby_ice_rtt_close(void)
{
    sknt_ice_rtt_close(&g_ice_rtt);
    g_ice_rtt_peer_id[0] = 0;
    g_ice_rtt_force_relay = 0;
    g_ice_rtt_last_log_ms = 0;
    g_ice_path_reported[0] = 0;
    g_ice_path_report_ms = 0;
    g_ice_rtt_sent_ms = -1;
    if (!g_lc.rtt_suspended && !g_lc.launch_pending)
        g_lc.ice_signal_accept = 0;
}

void lobby_pump_before_reads(void)
{
    automatch_pump();
    host_relay_step();
    host_ice_step();
}

void lobby_host_ice_refresh(void) { host_ice_step(); }

// The advertisement comes first because it can close and reopen the UDP probe and open the beacon,
// which the next steps then use.
void lobby_pump_after_reads(void)
{
    advertise_step();
    beacon_steps();
    udp_probe_step();
    ice_probe_step();
    list_replies_step();
}

// The beacon listener stays open, since the room list still uses it to find LAN addresses.
void lobby_connectivity_leave(void)
{
    ice_launch_discard();
    g_il.error[0] = 0;
    lobby_ice_rtt_close();
    lobby_rtt_probe_close();
    lobby_list_rtt_stop();
    sknt_lan_beacon_close(&g_lan_beacon_pub);
    g_host_adv_state = 0;
    g_host_adv_deadline_ms = 0;
}
