// The UDP and ICE round-trip probes (see sknt_rtt_probe.h); their datagram texts are
// sknt_probe_wire.h's.
#include "netplay/lib/sknt_rtt_probe.h"

#include "netplay/lib/sknt_probe_wire.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Measures round-trip time in two ways: over a plain UDP socket and over the path an ICE agent has
// selected. A UDP ping carries the sender's own monotonic clock, the reply echoes it, and the pump
// subtracts it from the current time, so no list of outstanding pings is kept and the two
// machines' clocks need not agree. The UDP pump also answers incoming pings, so both sides must
// keep pumping. The ICE pump polls its agent, may switch once to relay, and lets the controlling
// side send the pings.
constexpr char k_ice_magic[] = "SKNTIR2";


// The agent hands back the probe it was created with, and the signal goes on to the caller's emit
// function; without one it is dropped.
void ice_rtt_bridge(const SkntIceSignal* s, void* user)
{
    auto* probe = static_cast<SkntIceRtt*>(user);
    if (probe->emit)
        probe->emit(s, probe->emit_user);
}

void keep_best(int32_t sample, void* user)
{
    auto* p = static_cast<SkntIceRtt*>(user);
    // A negative best means no sample yet: from -1, samples 40, 35 and 50 leave 40, 35 and 35.
    p->best_ms = p->best_ms < 0 || sample < p->best_ms ? sample : p->best_ms;
    p->samples++;
}

} // namespace

int sknt_rtt_probe_open(SkntRttProbe** out, const char* bind)
{
    if (!out)
        return -1;
    *out = nullptr;
    SkntSockaddrIn addr;
    // A given bind text must name a nonzero port; a null or empty one resolves a null host with
    // port 0 instead.
    if (bind && bind[0]) {
        char host[128];
        uint16_t port = 0;
        if (sknt_os_parse_hostport(bind, host, sizeof host, &port) != 0 || port == 0 ||
            sknt_os_resolve_sockaddr(host, port, &addr) != 0)
            return -1;
    } else if (sknt_os_resolve_sockaddr(nullptr, 0, &addr) != 0) {
        return -1;
    }
    SkntSocket s = sknt_os_socket_create_dgram();
    if (!sknt_os_socket_valid(s))
        return -1;
    // Address reuse has to be set before the bind to affect it, and the pump's drain loop relies
    // on the socket being non-blocking.
    if (sknt_os_setsockopt_reuseaddr(s, 1) != 0 || sknt_os_set_nonblocking(s) != 0 || sknt_os_bind(s, &addr) != 0) {
        sknt_os_socket_destroy(&s);
        return -1;
    }
    auto* probe = new (std::nothrow) SkntRttProbe();
    if (!probe) {
        sknt_os_socket_destroy(&s);
        return -1;
    }
    probe->socket = s;
    *out = probe;
    return 0;
}

void sknt_rtt_probe_close(SkntRttProbe** probe)
{
    if (!probe || !*probe)
        return;
    sknt_os_socket_destroy(&(*probe)->socket);
    delete *probe;
    *probe = nullptr;
}

int sknt_rtt_probe_set_peer(SkntRttProbe* probe, const char* peer)
{
    if (!probe)
        return -1;
    // The old peer is forgotten first, so a failed call leaves none. Empty text succeeds without a
    // peer, and the pump then adopts the first sender whose ping it accepts.
    probe->peer_known = 0;
    memset(&probe->peer, 0, sizeof probe->peer);
    if (!peer || !peer[0])
        return 0;
    char host[128];
    uint16_t port = 0;
    if (peer[0] == ':' || sknt_os_parse_hostport(peer, host, sizeof host, &port) != 0 || port == 0)
        return -1;
    SkntSockaddrIn addr;
    if (sknt_os_resolve_sockaddr(host, port, &addr) != 0)
        return -1;
    probe->peer = addr;
    probe->peer_known = 1;
    return 0;
}

int sknt_rtt_probe_peer_known(const SkntRttProbe* probe)
{
    return probe && probe->peer_known ? 1 : 0;
}

int sknt_rtt_probe_ping_ts(SkntRttProbe* probe, uint64_t* clock)
{
    if (!probe || !probe->peer_known || !sknt_os_socket_valid(probe->socket))
        return -1;
    uint64_t now = sknt_os_monotonic_ms();
    char third[24], text[SKNT_PROBE_UDP_MAX + 1];
    snprintf(third, sizeof third, "%" PRIu64, now);
    int len = sknt_probe_udp_format(0, third, text, sizeof text);
    // A partial send counts as failure, and the caller's clock is written only after the whole
    // text went out.
    if (len < 0 || sknt_os_sendto(probe->socket, text, len, &probe->peer) != len)
        return -1;
    if (clock)
        *clock = now;
    return 0;
}

int sknt_rtt_probe_ping(SkntRttProbe* probe)
{
    return sknt_rtt_probe_ping_ts(probe, nullptr);
}

int sknt_rtt_probe_pump_ex(SkntRttProbe* probe, int* rtt_ms, uint64_t* echoed_clock)
{
    return sknt_rtt_probe_pump_from(probe, rtt_ms, echoed_clock, nullptr);
}

// Drains the socket until a pong yields a time (1), nothing is waiting (0) or receiving fails
// (-1). Datagrams left behind a usable pong wait for the next call.
int sknt_rtt_probe_pump_from(SkntRttProbe* probe, int* rtt_ms, uint64_t* echoed_clock, SkntSockaddrIn* answered_by)
{
    if (!probe || !sknt_os_socket_valid(probe->socket))
        return -1;
    for (;;) {
        char buf[SKNT_PROBE_UDP_MAX];
        SkntSockaddrIn from;
        int would_block = 0;
        int n = sknt_os_recvfrom(probe->socket, buf, int(sizeof buf), &from, &would_block);
        if (n < 0)
            return would_block ? 0 : -1;
        SkntUdpProbeText t;
        if (n == 0 || !sknt_probe_udp_parse(buf, size_t(n), &t))
            continue;
        if (!t.pong) {
            // A ping without a clock text is answered with 0. One whose text is too long to echo
            // is skipped before the peer is adopted.
            const char* third = t.has_third && t.third[0] ? t.third : "0";
            if (strlen(third) > SKNT_PROBE_UDP_ECHO_MAX)
                continue;
            char text[SKNT_PROBE_UDP_MAX + 1];
            int len = sknt_probe_udp_format(1, third, text, sizeof text);
            if (len > 0)
                sknt_os_sendto(probe->socket, text, len, &from);
            if (!probe->peer_known) {
                probe->peer = from;
                probe->peer_known = 1;
            }
            continue;
        }
        uint64_t clock;
        if (!sknt_probe_udp_clock(t.third, &clock))
            continue;
        // These outputs are filled before the clock test below, so a pong whose clock lies ahead
        // of ours also writes them, and the loop then goes on.
        if (echoed_clock)
            *echoed_clock = clock;
        if (answered_by)
            *answered_by = from;
        uint64_t now = sknt_os_monotonic_ms();
        if (rtt_ms && now >= clock) {
            // Clock 1000 echoed at 1045 gives 45 ms. The cap is applied in 64 bits, before the
            // narrowing to int.
            uint64_t d = now - clock;
            *rtt_ms = d > uint64_t(SKNT_RTT_PROBE_MAX_MS) ? SKNT_RTT_PROBE_MAX_MS : int(d);
            return 1;
        }
    }
}

int sknt_rtt_probe_pump(SkntRttProbe* probe, int* rtt_ms)
{
    return sknt_rtt_probe_pump_ex(probe, rtt_ms, nullptr);
}

// Sends a single ping from a temporary socket and answers 1 on success, 0 on failure, unlike the
// calls that answer 0 for success. An empty peer text fails at the peer_known test.
int sknt_rtt_probe_once(const char* peer, int limit_ms, int* rtt_ms)
{
    SkntRttProbe* probe = nullptr;
    if (sknt_rtt_probe_open(&probe, nullptr) != 0)
        return 0;
    int result = 0;
    if (sknt_rtt_probe_set_peer(probe, peer) == 0 && probe->peer_known && sknt_rtt_probe_ping(probe) == 0) {
        uint64_t end = sknt_os_monotonic_ms() + uint64_t(limit_ms < 1 ? 1 : limit_ms);
        int rtt = 0;
        for (;;) {
            // Pumping before the deadline test means a reply that arrives during the last wait is
            // still read.
            if (sknt_rtt_probe_pump(probe, &rtt) == 1) {
                if (rtt_ms)
                    *rtt_ms = rtt;
                result = 1;
                break;
            }
            uint64_t now = sknt_os_monotonic_ms();
            if (now >= end)
                break;
            // Waits are cut to 5 ms or to what is left: with 3 ms to go it waits 3.
            sknt_os_poll_recv(probe->socket, int(end - now < 5 ? end - now : 5));
        }
    }
    sknt_rtt_probe_close(&probe);
    return result;
}

int sknt_ice_rtt_open(SkntIceRtt** out, const SkntIceConfig* config, SkntIceEmitFn emit, void* user)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!config)
        return -1;
    auto* p = new (std::nothrow) SkntIceRtt();
    if (!p)
        return -1;
    p->emit = emit;
    p->emit_user = user;
    p->pinger = config->controlling ? 1 : 0;
    p->best_ms = -1;
    p->start_at = sknt_os_monotonic_ms();
    sknt_ice_copy_text(p->path, sizeof p->path, "pending");
    // The agent receives the probe as its callback argument, so the emit fields are filled before
    // this call.
    p->agent = sknt_ice_agent_create(config, ice_rtt_bridge, p);
    if (!p->agent || sknt_ice_agent_start_gathering(p->agent) != 0) {
        sknt_ice_agent_destroy(p->agent);
        delete p;
        return -1;
    }
    *out = p;
    return 0;
}

void sknt_ice_rtt_close(SkntIceRtt** probe)
{
    if (!probe || !*probe)
        return;
    // The agent goes first because it still holds a pointer to the probe for ice_rtt_bridge.
    sknt_ice_agent_destroy((*probe)->agent);
    delete *probe;
    *probe = nullptr;
}

void sknt_ice_rtt_push_signal(SkntIceRtt* probe, const SkntIceSignal* signal)
{
    if (!probe)
        return;
    // The first signal of one of these types restarts the clock, so the relay fallback waits from
    // hearing the peer and not from opening. Every signal is passed on to the agent, whatever its
    // type.
    if (signal && !probe->peer_heard && (signal->type == 2 || signal->type == 4 || signal->type == 5)) {
        probe->peer_heard = 1;
        probe->start_at = sknt_os_monotonic_ms();
    }
    sknt_ice_agent_push_signal(probe->agent, signal);
}

void sknt_ice_rtt_pump(SkntIceRtt* p)
{
    if (!p || !p->agent)
        return;
    sknt_ice_agent_poll(p->agent);
    int state = sknt_ice_agent_state(p->agent);
    uint64_t now = sknt_os_monotonic_ms();
    // Relay is forced only after the peer was heard, with TURN available and the state still at
    // most 2 once the wait is over. Testing now >= start_at keeps the unsigned subtraction from
    // wrapping.
    if (!p->relay_fallback_done && p->peer_heard && !sknt_ice_agent_is_force_relay(p->agent) &&
        sknt_ice_agent_has_turn(p->agent) && state <= 2 && now >= p->start_at &&
        now - p->start_at >= SKNT_ICE_RTT_FALLBACK_MS) {
        if (sknt_ice_agent_restart_force_relay(p->agent) == 0) {
            p->start_at = now;
            p->best_ms = -1;
            p->samples = 0;
            sknt_ice_copy_text(p->path, sizeof p->path, "pending");
        }
        // Set even when the restart failed, so the fallback is tried once per probe; the second
        // poll then refreshes the state for the branches below.
        p->relay_fallback_done = 1;
        sknt_ice_agent_poll(p->agent);
        state = sknt_ice_agent_state(p->agent);
    }
    if (state == 3 || state == 4) {
        char kind[16];
        sknt_ice_agent_selected_info(p->agent, kind, sizeof kind, nullptr, 0, nullptr, 0);
        sknt_ice_copy_text(p->path, sizeof p->path, kind);
        sknt_probe_tagged_serve(p->agent, k_ice_magic, now, keep_best, p);
        if (p->pinger && sknt_os_monotonic_ms() >= p->next_ping_at) {
            uint64_t clock = sknt_os_monotonic_ms();
            char ping[48];
            int len = sknt_probe_tagged_format(k_ice_magic, 'P', clock, 0, ping, sizeof ping);
            if (len > 0)
                sknt_ice_agent_send(p->agent, ping, size_t(len));
            // The next ping is timed from this one, so a late pump sends one ping and does not
            // catch up on missed ones.
            p->next_ping_at = clock + SKNT_ICE_RTT_PING_MS;
        }
    } else if (state == 5) {
        // Only the path text changes here; the best time and sample count stay readable.
        sknt_ice_copy_text(p->path, sizeof p->path, "failed");
    }
}

int sknt_ice_rtt_state(const SkntIceRtt* probe)
{
    return probe ? sknt_ice_agent_state(probe->agent) : 0;
}

int sknt_ice_rtt_ms(const SkntIceRtt* probe)
{
    return probe ? probe->best_ms : -1;
}

int sknt_ice_rtt_samples(const SkntIceRtt* probe)
{
    return probe ? int(probe->samples) : 0;
}

void sknt_ice_rtt_selected_path(const SkntIceRtt* probe, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    sknt_ice_copy_text(out, size, !probe ? "none" : probe->path[0] ? probe->path : "pending");
}
