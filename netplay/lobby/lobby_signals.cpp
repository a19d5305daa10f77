// Room signals and the match's endpoints: the signal ops, the ring of received signals (only
// the room's peer's), the callbacks of the host relay, the ICE hub and the ICE round-trip
// probe, the bind and peer derived from the room's endpoints, the relay endpoint rewrite, the
// TURN credentials, and the ICE agents captured at a launch with their hand-over.
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_conn.h"

#include "netplay/lib/sknt_host_ice.h"
#include "netplay/lib/sknt_host_relay.h"
#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_ws.h"
#include "netplay/lobby/lobby_json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Carries short signalling texts between the sides of a room and works out how the match that
// follows reaches its peer. An outgoing signal becomes one JSON op that is written or queued; an
// incoming one is checked against the room's current peer and waits in a ring until polled. The
// bind and peer addresses are derived from the join record in g_lc. At a launch, connected ICE
// agents move from the hub into g_il, which holds them until a take call hands them over or a
// discard destroys them.
SkntHostRelay* g_host_relay;
SkntHostIce* g_host_ice;
// Holds the captured agents from ice_launch_capture until a take or a discard. Its error text
// outlives both, so the reason for a failed launch can still be read.
PsxLobbyIceStash g_il;
int g_relay_host_pref = 1;

namespace {

constexpr size_t k_signal_op_size = 4608;

void copy_text(char* dst, size_t cap, const char* src) { lobby_copy_text(dst, cap, src); }
bool eq(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Senders whose refused signals were logged in this room (one line each).
char s_logged_senders[8][40];
int s_logged_count;

void log_refused_sender(const char* from)
{
    for (int i = 0; i < s_logged_count; i++)
        if (eq(s_logged_senders[i], from))
            return;
    // Below eight names the count is also the next free entry. At 8 the index is 8 % 8 = 0, so a
    // further sender replaces the first entry.
    copy_text(s_logged_senders[s_logged_count % 8], sizeof s_logged_senders[0], from);
    if (s_logged_count < 8)
        s_logged_count++;
    std::fprintf(stderr, "psx_lobby: signal from \"%s\" dropped (not this room's peer)\n", from);
}

// Escaped within budget, never splitting an escape (the JSON escape stops before it).
template <size_t B> struct Esc {
    char s[B + 1];
    explicit Esc(const char* text) { lobby_json_escape(s, B, text); }
};

int write_or_queue(const char* op)
{
    // With the upgrade done the op goes straight to the socket and the write's result comes back;
    // before that it joins the queue for a later flush_pending.
    if (g_lc.ws_open && g_lc.sock >= 0)
        return sknt_ws_write_text(g_lc.sock, op, 1) == 0 ? 0 : -1;
    queue_send(op);
    return 0;
}

int signal_op(const char* to, int type, int flag, const char* text)
{
    if (!lobby_connected() || !g_lc.in_lobby)
        return -1;
    // These buffers are shared by all calls, so two threads must not build a signal at the same
    // time.
    static char op[k_signal_op_size];
    static char esc_text[4094];
    lobby_json_escape(esc_text, 4093, text);
    Esc<85> id(g_lc.join.lobby_id), dest(to);
    const int n = std::snprintf(op, sizeof op,
                                "{\"op\":\"signal\",\"lobby_id\":\"%s\",\"to_player_id\":\"%s\",\"type\":%d,\"flag\":%d,"
                                "\"text\":\"%s\"}",
                                id.s, dest.s, type, flag, esc_text);
    // A cut op would lose its closing quote and brace and no longer parse, so it is refused whole.
    if (n < 0 || size_t(n) >= sizeof op)
        return -1;
    return write_or_queue(op);
}

// Endpoint port after the last ':' converts to a non-zero number.
bool has_port(const char* endpoint) { return !endpoint_port_is_zero(endpoint); }

// Credentials are current while their age plus margin is below the lifetime. Issued at 1000 with
// lifetime 600 and margin 60, they pass at 1539 (599) and fail at 1540 (600). A clock behind the
// issue time fails first, before a negative age could turn huge as an unsigned number.
bool turn_current(const PsxLobbyTurnCredentials& t, int64_t now, int64_t margin)
{
    return t.valid && t.issued > 0 && t.lifetime != 0 && now >= int64_t(t.issued) &&
           uint64_t(now - int64_t(t.issued) + margin) < t.lifetime;
}

// Forgets the agents without destroying them, so it may run only once they were handed to a caller
// or destroyed.
void stash_clear_keep_error(void)
{
    char error[sizeof g_il.error];
    std::memcpy(error, g_il.error, sizeof error);
    g_il = PsxLobbyIceStash{};
    std::memcpy(g_il.error, error, sizeof error);
}

const char* member_name(const PsxLobbyMember& m) { return m.display_name[0] ? m.display_name : m.player_id; }

} // namespace

void lobby_signals_reset(void)
{
    g_lc.signal_head = g_lc.signal_tail = g_lc.signal_count = 0;
    g_lc.ice_signal_accept = 1;
    // Forgetting the names lets a new room report a refused sender afresh.
    s_logged_count = 0;
}

// A guest's peer is the host. A host, or a guest with no usable host id, gets the first listed
// member that is neither a spectator nor itself. The pointer leads into g_lc and holds only until
// the record changes; without a peer it is an empty string, not null.
const char* lobby_room_peer_id(void)
{
    if (!g_lc.is_host && g_lc.host_player_id[0] && !eq(g_lc.host_player_id, g_lc.player_id))
        return g_lc.host_player_id;
    for (int i = 0; i < g_lc.member_count; i++) {
        const PsxLobbyMember& m = g_lc.members[i];
        if (m.player_id[0] && !m.spectator && !eq(m.player_id, g_lc.player_id))
            return m.player_id;
    }
    return "";
}

void enqueue_signal(const char* from, int type, int flag, const char* text)
{
    if (!g_lc.ice_signal_accept)
        return;
    const char* peer = lobby_room_peer_id();
    // The empty peer is tested on its own, so an empty sender cannot match a room that has no
    // peer.
    if (!from || !peer[0] || !eq(from, peer)) {
        log_refused_sender(from ? from : "");
        return;
    }
    // A full ring gives up its oldest signal. With head and tail both at 5, head moves to 6, the
    // new signal overwrites entry 5 and the count returns to 32.
    if (g_lc.signal_count == PSX_LOBBY_SIGNAL_SLOTS) {
        g_lc.signal_head = (g_lc.signal_head + 1) % PSX_LOBBY_SIGNAL_SLOTS;
        g_lc.signal_count--;
    }
    PsxLobbySignal& s = g_lc.signals[g_lc.signal_tail];
    s.type = type;
    s.flag = flag;
    copy_text(s.from, sizeof s.from, from);
    std::snprintf(s.text, sizeof s.text, "%s", text ? text : "");
    g_lc.signal_tail = (g_lc.signal_tail + 1) % PSX_LOBBY_SIGNAL_SLOTS;
    g_lc.signal_count++;
}

// Consumes the oldest signal even when some outputs are null, so a caller that skips the text
// cannot fetch it later. Text beyond capacity is cut.
int psx_lobby_poll_signal(int* type, int* flag, char* text, size_t capacity)
{
    if (g_lc.signal_count == 0)
        return 0;
    const PsxLobbySignal& s = g_lc.signals[g_lc.signal_head];
    if (type)
        *type = s.type;
    if (flag)
        *flag = s.flag;
    if (text && capacity)
        std::snprintf(text, capacity, "%s", s.text);
    g_lc.signal_head = (g_lc.signal_head + 1) % PSX_LOBBY_SIGNAL_SLOTS;
    g_lc.signal_count--;
    return 1;
}

void psx_lobby_clear_signals(void) { g_lc.signal_head = g_lc.signal_tail = g_lc.signal_count = 0; }
void psx_lobby_set_ice_signal_accept(int accept) { g_lc.ice_signal_accept = accept != 0; }

// Leaves the destination player empty; host_ice_send_signal is the variant that names one.
int psx_lobby_send_signal(uint32_t type, uint8_t flag, const char* text)
{
    return signal_op("", int(type), flag, text ? text : "");
}

int psx_lobby_signal_path(void) { return lobby_connected() && g_lc.in_lobby ? 1 : 0; }

int host_ice_send_signal(const char* to_player_id, int type, int flag, const char* text)
{
    return signal_op(to_player_id ? to_player_id : "", type, flag, text ? text : "");
}

void lobby_ice_rtt_emit(const SkntIceSignal* signal, void*)
{
    if (signal)
        psx_lobby_send_signal(signal->type, signal->flag, signal->text);
}

int host_relay_send(const char* json)
{
    if (!lobby_connected() || !g_lc.in_lobby)
        return -1;
    // Going through the queue keeps this message behind ops already waiting. Until the upgrade is
    // done the flush writes nothing.
    queue_send(json);
    flush_pending();
    return 0;
}

int member_slot_for_player(const char* player_id)
{
    if (!player_id || !player_id[0])
        return -1;
    for (int i = 0; i < g_lc.member_count; i++)
        if (eq(g_lc.members[i].player_id, player_id))
            return g_lc.members[i].slot;
    return -1;
}

// Tells whether the players meet at one server address. The ICE and host transports rule it out
// first, then the room's caps can force it; otherwise two equal endpoints with non-zero ports are
// the sign.
int using_server_input_relay(void)
{
    const PsxLobbyJoinInfo& j = g_lc.join;
    if (j.transport_is_ice || j.transport_is_host)
        return 0;
    if (g_lc.caps.v && g_lc.caps.force_input_relay)
        return 1;
    const char* h = std::strrchr(j.host_endpoint, ':');
    const char* g = std::strrchr(j.guest_endpoint, ':');
    // Equal endpoints that also match host_bind are taken for the host's own address, not a relay.
    if (h && g && std::strtol(h + 1, nullptr, 10) != 0 && std::strtol(g + 1, nullptr, 10) != 0 &&
        eq(j.host_endpoint, j.guest_endpoint) && (!g_lc.host_bind[0] || !eq(g_lc.host_bind, j.host_endpoint)))
        return 1;
    return 0;
}

void fill_peer_bind_from_join(void)
{
    PsxLobbyJoinInfo& j = g_lc.join;
    const bool relayed = !j.transport_is_host && using_server_input_relay();
    // Below two reported players the room's size stands in: a count of 0 with four slots is
    // treated as 4.
    const int players = j.player_count < 2 ? j.max_slots : j.player_count;
    j.bind_address[0] = j.peer_address[0] = 0;
    if (j.ice_hub) {
        // Port 0 lets the system pick a free port. No peer address is set for the hub.
        copy_text(j.bind_address, 64, "0.0.0.0:0");
    } else if (relayed) {
        copy_text(j.bind_address, 64, "0.0.0.0:0");
        if (has_port(j.host_endpoint))
            copy_text(j.peer_address, 64, j.host_endpoint);
        else if (has_port(j.guest_endpoint))
            copy_text(j.peer_address, 64, j.guest_endpoint);
    } else if (g_lc.is_host) {
        copy_text(j.bind_address, 64, g_lc.host_bind);
        // Only in a two-player match does the host get a peer to dial; with more players, or with
        // the host transport, peer_address stays empty.
        if (players <= 2 && !j.transport_is_host && has_port(j.guest_endpoint))
            copy_text(j.peer_address, 64, j.guest_endpoint);
    } else {
        copy_text(j.bind_address, 64, players >= 3 ? "0.0.0.0:0" : g_lc.host_bind);
        copy_text(j.peer_address, 64, j.host_endpoint);
    }
}

// Swaps the host part and keeps the port. Returns 1 when rewritten, 0 when left alone and -1 when
// the new text was cut; endpoint must have room for 64 bytes.
int rewrite_relay_endpoint_to_lobby_host(char* endpoint)
{
    if (!endpoint)
        return 0;
    char host[128];
    const int port = lobby_endpoint_split(endpoint, host, sizeof host);
    if (port <= 0 || !host[0] || lobby_private_ipv4(host))
        return 0;
    const char* next = nullptr;
    // A private or loopback server address comes first, since this client reached the lobby
    // through it. Failing that, a loopback endpoint, which would lead back to this machine, takes
    // the URL's host.
    if (g_lc.server_ip[0] && (lobby_private_ipv4(g_lc.server_ip) || lobby_loopback_host(g_lc.server_ip)))
        next = g_lc.server_ip;
    else if (lobby_loopback_host(host) && g_lc.url_host[0] && !lobby_loopback_host(g_lc.url_host))
        next = g_lc.url_host;
    if (!next || !next[0] || eq(next, host))
        return 0;
    const int n = std::snprintf(endpoint, 64, "%s:%d", next, port);
    return n < 64 ? 1 : -1;
}

int psx_lobby_request_turn_credentials(void)
{
    if (!lobby_connected())
        return -1;
    // The 60-second margin asks for new credentials before the old ones run out. The op is only
    // queued here and leaves at a later flush.
    if (turn_current(g_lc.turn, int64_t(std::time(nullptr)), 60))
        return 0;
    queue_send("{\"op\":\"get_turn_credentials\"}");
    g_lc.turn.requested = 1;
    return 0;
}

// Expired credentials are wiped on reading, and the requested mark with them. Callers must still
// check valid, as the record is returned even when it holds nothing.
const PsxLobbyTurnCredentials* psx_lobby_turn_credentials(void)
{
    PsxLobbyTurnCredentials& t = g_lc.turn;
    if (t.valid && t.issued > 0 && t.lifetime != 0 && !turn_current(t, int64_t(std::time(nullptr)), 0))
        t = PsxLobbyTurnCredentials{};
    return &t;
}

void ice_launch_discard(void)
{
    for (int i = 0; i < g_il.seat_count && i < 8; i++)
        if (g_il.seats[i].agent)
            sknt_host_ice_destroy_agent(g_il.seats[i].agent);
    if (g_il.guest_agent)
        sknt_host_ice_destroy_agent(g_il.guest_agent);
    // Emptying the stash keeps a repeated call from destroying an agent twice, and the kept error
    // lets ice_launch_capture discard after a failure.
    stash_clear_keep_error();
}

// All or nothing: the first member that cannot be taken sets the error, which ends the loop and
// destroys the agents already collected.
void ice_launch_capture(void)
{
    ice_launch_discard();
    g_il = PsxLobbyIceStash{};
    g_il.is_host = g_lc.is_host;
    g_il.captured_at_ms = lobby_now_ms();
    char* err = g_il.error;
    const size_t cap = sizeof g_il.error;
    if (!g_host_ice) {
        copy_text(err, cap, "no ICE agents exist (this build cannot run ICE, or the room was not seated)");
    } else if (g_lc.is_host) {
        for (int i = 0; i < g_lc.member_count && !err[0]; i++) {
            const PsxLobbyMember& m = g_lc.members[i];
            if (!m.player_id[0] || eq(m.player_id, g_lc.player_id))
                continue;
            if (m.spectator) {
                std::snprintf(err, cap, "\"%s\" is a spectator; spectators are not on the ICE host-relay path",
                              member_name(m));
            } else if (g_il.seat_count == 8) {
                // The limit is tested before the take, so no agent leaves the hub without a seat
                // to hold it.
                copy_text(err, cap, "too many guests for the ICE hub");
            } else if (SkntIceAgent* a = sknt_host_ice_take_completed(g_host_ice, m.player_id)) {
                PsxLobbyIceHubSeat& s = g_il.seats[g_il.seat_count++];
                s.lobby_seat = m.slot;
                copy_text(s.player_id, sizeof s.player_id, m.player_id);
                s.agent = a;
            } else {
                std::snprintf(err, cap, "\"%s\" (seat %d) is not connected over ICE", member_name(m), m.slot);
            }
        }
        if (!err[0] && g_il.seat_count == 0)
            copy_text(err, cap, "no guest is seated");
    } else {
        g_il.guest_agent = sknt_host_ice_take_completed(g_host_ice, g_lc.host_player_id);
        if (!g_il.guest_agent)
            copy_text(err, cap, "this client is not connected to the host over ICE");
    }
    if (err[0])
        ice_launch_discard();
    else
        g_il.captured = 1;
}

// Returns the number of seats copied, after which the agents belong to the caller. Too small an
// array leaves the capture in place, so a larger one can still succeed.
int psx_lobby_ice_take_hub(PsxLobbyIceHubSeat* out, int capacity)
{
    if (!out || capacity < 1)
        return -1;
    if (g_il.captured && g_il.is_host) {
        if (capacity < g_il.seat_count) {
            std::snprintf(g_il.error, sizeof g_il.error, "output array too small for %d seats", g_il.seat_count);
            return -1;
        }
        const int n = g_il.seat_count;
        std::memcpy(out, g_il.seats, sizeof g_il.seats[0] * size_t(n));
        stash_clear_keep_error();
        return n;
    }
    // A reason left by a failed capture is kept over this general text.
    if (!g_il.error[0])
        copy_text(g_il.error, sizeof g_il.error, "no ICE hub handover is pending");
    return -1;
}

SkntIceAgent* psx_lobby_ice_take_guest_agent(void)
{
    if (g_il.captured && !g_il.is_host && g_il.guest_agent) {
        SkntIceAgent* a = g_il.guest_agent;
        stash_clear_keep_error();
        return a;
    }
    if (!g_il.error[0])
        copy_text(g_il.error, sizeof g_il.error, "no ICE guest handover is pending");
    return nullptr;
}

const char* psx_lobby_ice_launch_error(void) { return g_il.error; }
void psx_lobby_ice_discard(void) { ice_launch_discard(); }

void psx_lobby_ice_destroy_agent(SkntIceAgent* agent)
{
    if (agent)
        sknt_host_ice_destroy_agent(agent);
}

int psx_lobby_set_relay_host_pref(int on) { return g_relay_host_pref = on != 0; }
int psx_lobby_relay_host_pref(void) { return g_relay_host_pref; }
int psx_lobby_set_relay_via_ice_pref(int on) { return g_relay_via_ice_pref = on != 0; }
int psx_lobby_relay_via_ice_pref(void) { return g_relay_via_ice_pref; }

int psx_lobby_host_relay_status(SkntHostRelayStatus* out)
{
    if (!out)
        return 0;
    sknt_host_relay_status(g_host_relay, out);
    return out->role != 0;
}

void psx_lobby_host_relay_release_port(void)
{
    if (g_host_relay)
        sknt_host_relay_release_port(g_host_relay);
}

int psx_lobby_ice_available(void) { return sknt_host_ice_available(); }

int psx_lobby_host_ice_status(SkntHostIceStatus* out)
{
    if (!out)
        return 0;
    *out = SkntHostIceStatus{};
    // The status was reset above, so without a hub the caller does not read its own old values.
    if (g_host_ice)
        sknt_host_ice_status(g_host_ice, out);
    return out->role != 0;
}
