// The host relay and the guest's self-probe (see sknt_host_relay.h). The job's endpoint comes
// from the network (a router or a STUN server), so it is escaped before it is put into the
// lobby's JSON, as is every value an operation carries.
#include "netplay/lib/sknt_host_relay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Runs both ends of a direct-connection check from a periodic sknt_host_relay_update, which picks
// the host or the guest side and drops what the other side left behind. The host side keeps a
// port-opening job going and sends the endpoint it finds; the guest side sends numbered datagrams
// to that endpoint and reports whether the matching answer came back. A value is recorded in the
// status as sent after the callback returned 0, so a failed send gets another chance. Retries are
// timed by comparing the monotonic clock with stored times.
constexpr const char* k_msg_port_busy = "UDP port %u is in use; retrying.";
constexpr const char* k_op_endpoint = "{\"op\":\"set_host_endpoint\",\"host_endpoint\":\"%s\"}";
constexpr const char* k_op_path = "{\"op\":\"path_report\",\"path\":\"%s\"}";
// Larger than the 112-byte answer buffer, so a datagram longer than the answer still differs from
// it in length.
constexpr int k_probe_datagram = 256;

void copy_text(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

// Formats an operation with one escaped value: 0 from the callback when it was sent.
int send_op(const SkntHostRelayConfig* config, const char* format, const char* value)
{
    if (!config->op)
        return -1;
    // An escape takes at most 6 bytes per input byte, so 63 characters fit even if all are control
    // characters: 63 * 6 = 378 plus the terminator.
    char escaped[6 * 64 + 1];
    if (!sknt_json_escape(value, escaped, sizeof escaped))
        return -1;
    char json[512];
    std::snprintf(json, sizeof json, format, escaped);
    return config->op(json, config->user);
}

void clear_guest(SkntHostRelay* relay)
{
    sknt_host_probe_close(&relay->probe);
    relay->status.target_endpoint[0] = 0;
    relay->status.path[0] = 0;
    relay->status.probing = 0;
    relay->next_probe_at = 0;
}

// A failed open puts the next try 20 s later, so a bad target is not resolved again on each
// update. After a success next_probe_at is not read until the probe ends, since update_guest pumps
// a running probe first.
void open_probe(SkntHostRelay* relay, uint64_t now)
{
    if (sknt_host_probe_open(&relay->probe, relay->status.target_endpoint, int(SKNT_HOST_PROBE_ATTEMPTS)) != 0) {
        relay->next_probe_at = now + SKNT_HOST_RELAY_FAIL_MS;
        return;
    }
    relay->status.probing = 1;
}

void update_host(SkntHostRelay* relay, const SkntHostRelayConfig* config, uint64_t now)
{
    sknt_host_probe_close(&relay->probe);
    relay->status.target_endpoint[0] = 0;
    relay->status.path[0] = 0;
    relay->status.probing = 0;
    relay->next_probe_at = 0;
    if (!relay->job) {
        if (now < relay->reopen_at)
            return;
        if (sknt_host_port_open(&relay->job, config->game_port, config->stun_server, 1) != 0) {
            relay->job = nullptr;
            // A failure at 10000 ms puts the next try at 15000 ms or later; updates in between
            // return above and leave the message in place.
            relay->reopen_at = now + SKNT_HOST_RELAY_RETRY_MS;
            std::memset(&relay->status.port_status, 0, sizeof relay->status.port_status);
            std::snprintf(relay->status.port_status.message, sizeof relay->status.port_status.message,
                          k_msg_port_busy, unsigned(config->game_port));
            return;
        }
    }
    sknt_host_port_pump(relay->job);
    sknt_host_port_status(relay->job, &relay->status.port_status);
    const SkntHostPortStatus& st = relay->status.port_status;
    // The send comes last in the condition, so an unfinished job or an unchanged endpoint sends
    // nothing. The endpoint is stored after a successful send, so a failed one is repeated by the
    // next update.
    if (st.finished && st.endpoint[0] && std::strcmp(st.endpoint, relay->status.advertised_endpoint) != 0
        && send_op(config, k_op_endpoint, st.endpoint) == 0)
        copy_text(relay->status.advertised_endpoint, sizeof relay->status.advertised_endpoint, st.endpoint);
}

void update_guest(SkntHostRelay* relay, const SkntHostRelayConfig* config, uint64_t now)
{
    sknt_host_port_release(&relay->job);
    // Forgetting the endpoint makes a later turn as host send it again, even if it is the same.
    relay->status.advertised_endpoint[0] = 0;
    const char* target = config->target ? config->target : "";
    if (!target[0]) {
        clear_guest(relay);
        return;
    }
    char stored[64];
    // Cut to 63 characters like the stored copy; comparing the full text would make a longer
    // target look new on each update and restart its probe.
    copy_text(stored, sizeof stored, target);
    if (std::strcmp(stored, relay->status.target_endpoint) != 0) {
        sknt_host_probe_close(&relay->probe);
        relay->status.probing = 0;
        relay->status.path[0] = 0;
        copy_text(relay->status.target_endpoint, sizeof relay->status.target_endpoint, stored);
        open_probe(relay, now);
        return;
    }
    if (relay->probe) {
        const int r = sknt_host_probe_pump(relay->probe);
        if (r == 0)
            return;
        sknt_host_probe_close(&relay->probe);
        relay->status.probing = 0;
        const char* word = r == 1 ? "direct" : "fail";
        // A report that could not be sent leaves the earlier path and the count as they were; the
        // next probe brings the next chance to report.
        if (send_op(config, k_op_path, word) == 0) {
            copy_text(relay->status.path, sizeof relay->status.path, word);
            relay->status.path_reports++;
        }
        // With now at 100000, an answer sets the next probe to 145000 and a failure to 120000.
        relay->next_probe_at = now + (r == 1 ? SKNT_HOST_RELAY_DIRECT_MS : SKNT_HOST_RELAY_FAIL_MS);
        return;
    }
    if (now >= relay->next_probe_at)
        open_probe(relay, now);
}

} // namespace

// Checks the target before creating a socket and hands out the probe after the last step that can
// fail. Nothing is sent here; the first pump does that.
int sknt_host_probe_open(SkntHostProbe** out, const char* target, int attempts)
{
    if (!out)
        return -1;
    *out = nullptr;
    char host[128];
    uint16_t port = 0;
    SkntSockaddrIn to;
    if (!target || sknt_os_parse_hostport(target, host, sizeof host, &port) != 0 || port == 0
        || sknt_os_resolve_sockaddr(host, port, &to) != 0 || to.addr_be == 0)
        return -1;
    SkntSocket s = sknt_os_socket_create_dgram();
    SkntSockaddrIn any;
    if (!sknt_os_socket_valid(s) || sknt_os_resolve_sockaddr(nullptr, 0, &any) != 0 || sknt_os_bind(s, &any) != 0
        || sknt_os_set_nonblocking(s) != 0) {
        sknt_os_socket_destroy(&s);
        return -1;
    }
    uint32_t nonce = 0;
    SkntHostProbe* p = static_cast<SkntHostProbe*>(std::calloc(1, sizeof(SkntHostProbe)));
    if (!p || sknt_os_random_bytes(&nonce, sizeof nonce) != 0) {
        std::free(p);
        sknt_os_socket_destroy(&s);
        return -1;
    }
    p->socket = s;
    p->target = to;
    // The nonce ties an answer to this probe: with nonce 42 both texts end in 42, and a late
    // answer carrying another number does not match.
    p->probe_length = uint32_t(std::snprintf(p->probe, sizeof p->probe, "%s%u", SKNT_HOST_PROBE_PREFIX, nonce));
    p->answer_length = uint32_t(std::snprintf(p->answer, sizeof p->answer, "%s%u", SKNT_HOST_PROBE_ACK_PREFIX, nonce));
    p->attempts = attempts < 1 ? SKNT_HOST_PROBE_ATTEMPTS : uint32_t(attempts);
    p->next_send_at = 0;
    *out = p;
    return 0;
}

// Reads what has arrived before looking at the clock, so an answer counts even in the call that
// would have given up. With 6 attempts and frequent pumps from time T, sends fall at about T,
// T+400 and so on to T+2000, and -1 comes at about T+2400.
int sknt_host_probe_pump(SkntHostProbe* probe)
{
    if (!probe)
        return -1;
    for (;;) {
        char buf[k_probe_datagram];
        const int n = sknt_os_recvfrom(probe->socket, buf, int(sizeof buf), nullptr, nullptr);
        if (n < 0)
            break;
        if (uint32_t(n) == probe->answer_length && std::memcmp(buf, probe->answer, size_t(n)) == 0)
            return 1;
    }
    const uint64_t now = sknt_os_monotonic_ms();
    if (now < probe->next_send_at)
        return 0;
    // Tested after the gap, which leaves the last datagram its 400 ms for an answer.
    if (probe->sent >= probe->attempts)
        return -1;
    sknt_os_sendto(probe->socket, probe->probe, int(probe->probe_length), &probe->target);
    probe->sent++;
    probe->next_send_at = now + SKNT_HOST_PROBE_GAP_MS;
    return 0;
}

void sknt_host_probe_close(SkntHostProbe** probe)
{
    if (!probe || !*probe)
        return;
    sknt_os_socket_destroy(&(*probe)->socket);
    std::free(*probe);
    *probe = nullptr;
}

SkntHostRelay* sknt_host_relay_create(void)
{
    return static_cast<SkntHostRelay*>(std::calloc(1, sizeof(SkntHostRelay)));
}

void sknt_host_relay_update(SkntHostRelay* relay, const SkntHostRelayConfig* config)
{
    if (!relay || !config)
        return;
    // One reading serves the whole update, so the times compared and set in it agree.
    const uint64_t now = sknt_os_monotonic_ms();
    if (!config->enabled) {
        sknt_host_port_release(&relay->job);
        clear_guest(relay);
        relay->status.role = 0;
        return;
    }
    if (config->is_host) {
        relay->status.role = 1;
        update_host(relay, config, now);
    } else {
        relay->status.role = 2;
        update_guest(relay, config, now);
    }
}

void sknt_host_relay_status(const SkntHostRelay* relay, SkntHostRelayStatus* out)
{
    if (!out)
        return;
    if (!relay) {
        std::memset(out, 0, sizeof *out);
        return;
    }
    *out = relay->status;
}

// The job pointer is null afterwards, so a later enabled host update may open a new job and take
// the port again; such updates have to stop while the match uses it.
void sknt_host_relay_release_port(SkntHostRelay* relay)
{
    if (!relay)
        return;
    sknt_host_port_release(&relay->job);
    sknt_host_probe_close(&relay->probe);
    relay->status.probing = 0;
}

void sknt_host_relay_leave(SkntHostRelay* relay)
{
    if (!relay)
        return;
    sknt_host_port_unmap_release(&relay->job);
    sknt_host_probe_close(&relay->probe);
    // Must follow the two releases, which need the pointers wiped here. The record stays allocated
    // and can be updated again.
    std::memset(relay, 0, sizeof *relay);
}

void sknt_host_relay_destroy(SkntHostRelay** relay)
{
    if (!relay || !*relay)
        return;
    sknt_host_relay_leave(*relay);
    std::free(*relay);
    *relay = nullptr;
}

void sknt_host_relay_path_cleared(SkntHostRelay* relay)
{
    if (!relay || relay->status.role != 2 || relay->probe || !relay->status.path[0])
        return;
    relay->status.path[0] = 0;
    relay->next_probe_at = 0;
}

int sknt_json_escape(const char* text, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    size_t used = 0;
    for (const char* c = text ? text : ""; *c; c++) {
        char piece[8];
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u == '"' || u == '\\')
            std::snprintf(piece, sizeof piece, "\\%c", *c);
        else if (u < 0x20)
            std::snprintf(piece, sizeof piece, "\\u%04x", u);
        else
            std::snprintf(piece, sizeof piece, "%c", *c);
        const size_t n = std::strlen(piece);
        // The >= keeps a byte for the terminator. For a, b and a quote in a 4-byte buffer, used is
        // 2 and the escaped quote adds 2, so 4 >= 4 fails; 5 bytes are enough.
        if (used + n >= size) {
            out[0] = 0;
            return 0;
        }
        std::memcpy(out + used, piece, n);
        used += n;
    }
    out[used] = 0;
    return 1;
}
