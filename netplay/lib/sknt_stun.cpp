// The STUN Binding client and its response parser (see sknt_stun.h). A query retransmits on a
// doubling wait (250 ms first) inside one absolute time limit, so no stream of unrelated
// datagrams can hold it past that limit; only datagrams from the server's address and port
// are read as answers.
#include "netplay/lib/sknt_stun.h"

#include "netplay/lib/sknt_os.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The request and the plain mapped address share the value 0x0001 without conflict: one is a
// message type, the other an attribute type.
constexpr uint16_t k_binding_request = 0x0001;
constexpr uint16_t k_binding_success = 0x0101;
constexpr uint16_t k_attr_mapped = 0x0001;
constexpr uint16_t k_attr_xor_mapped = 0x0020;
constexpr int k_first_wait_ms = 250;
constexpr int k_max_datagram = 1500;

uint16_t be16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool same_source(const SkntSockaddrIn& a, const SkntSockaddrIn& b)
{
    return a.addr_be == b.addr_be && a.port_be == b.port_be;
}

// The common worker: bind text null for any address and port 0.
int stun_binding_discover(const SkntExternalIpv4Config* config, const char* bind, uint32_t* addr, uint16_t* port)
{
    SkntExternalIpv4Config c;
    // A given config replaces these defaults as a whole; after that an empty host, a port of 0 or
    // a timeout below 1 still falls back to its default on its own.
    sknt_external_ipv4_config_init(&c);
    if (config)
        c = *config;
    const char* host = (c.stun_host && c.stun_host[0]) ? c.stun_host : SKNT_DEFAULT_STUN_HOST;
    const uint16_t server_port = c.port ? uint16_t(c.port) : SKNT_DEFAULT_STUN_PORT;
    const int32_t limit = c.timeout < 1 ? SKNT_STUN_DEFAULT_TIMEOUT_MS
                          : c.timeout > SKNT_STUN_MAX_TIMEOUT_MS ? SKNT_STUN_MAX_TIMEOUT_MS
                                                                 : c.timeout;
    SkntSockaddrIn server;
    // The wildcard is no server: a name or address must be given (or the default taken).
    if (sknt_os_resolve_sockaddr(host, server_port, &server) != 0 || server.addr_be == 0)
        return SKNT_STUN_UNRESOLVED;

    // One random id serves every retransmission, so a late answer to an earlier send is still
    // accepted.
    uint8_t txid[SKNT_STUN_TXID_BYTES];
    if (sknt_os_random_bytes(txid, sizeof txid) != 0)
        return SKNT_STUN_NO_RANDOM;
    uint8_t request[SKNT_STUN_REQUEST_BYTES];
    sknt_stun_binding_request(request, txid);

    SkntSockaddrIn local;
    if (bind) {
        char bind_host[128];
        uint16_t bind_port = 0;
        // A caller's bind text must name a real port: with 0 the system would pick one, and the
        // answer would describe a port the caller does not know.
        if (sknt_os_parse_hostport(bind, bind_host, sizeof bind_host, &bind_port) != 0 || bind_port == 0)
            return SKNT_STUN_BAD_BIND;
        if (sknt_os_resolve_sockaddr(bind_host, bind_port, &local) != 0)
            return SKNT_STUN_UNRESOLVED;
    } else if (sknt_os_resolve_sockaddr(nullptr, 0, &local) != 0) {
        return SKNT_STUN_BIND_FAILED;
    }
    SkntSocket s = sknt_os_socket_create_dgram();
    if (!sknt_os_socket_valid(s))
        return SKNT_STUN_SOCKET_ERROR;
    // Address reuse has to be set before the bind to affect it. Non-blocking mode is what lets the
    // read loop below stop once the queue is empty instead of hanging in a receive.
    if (sknt_os_setsockopt_reuseaddr(s, 1) != 0 || sknt_os_set_nonblocking(s) != 0) {
        sknt_os_socket_destroy(&s);
        return SKNT_STUN_SOCKET_ERROR;
    }
    if (sknt_os_bind(s, &local) != 0) {
        sknt_os_socket_destroy(&s);
        return SKNT_STUN_BIND_FAILED;
    }

    const uint64_t start = sknt_os_monotonic_ms();
    const uint64_t end = start + uint64_t(limit);
    int wait = k_first_wait_ms;
    bool malformed = false;
    int rc = SKNT_STUN_TIMED_OUT;
    for (;;) {
        if (sknt_os_sendto(s, request, int(sizeof request), &server) != int(sizeof request)) {
            rc = SKNT_STUN_SOCKET_ERROR;
            break;
        }
        // Each round waits for its own time or up to the end, whichever is sooner. With a limit of
        // 1000 ms the sends fall at about 0, 250 and 750 ms, and the last round is cut from 1000
        // ms to 250.
        const uint64_t round_end = std::min(sknt_os_monotonic_ms() + uint64_t(wait), end);
        bool done = false;
        for (uint64_t now = sknt_os_monotonic_ms(); now < round_end && !done; now = sknt_os_monotonic_ms()) {
            if (sknt_os_poll_recv(s, int(round_end - now)) <= 0)
                continue;
            // Reads everything already queued before polling again; it ends on an empty queue, a
            // socket error or the matching answer.
            for (;;) {
                uint8_t buf[k_max_datagram];
                SkntSockaddrIn from{};
                int would_block = 0;
                const int n = sknt_os_recvfrom(s, buf, int(sizeof buf), &from, &would_block);
                if (n < 0) {
                    if (!would_block) {
                        rc = SKNT_STUN_SOCKET_ERROR;
                        done = true;
                    }
                    break;
                }
                if (!same_source(from, server))
                    continue;
                // A result of 1 (another transaction) is ignored. A negative one is only
                // remembered, since a good answer may still follow; it changes the final code from
                // timed out to malformed.
                const int r = sknt_stun_parse_binding_response_ex(buf, size_t(n), txid, addr, port);
                if (r == 0) {
                    rc = SKNT_STUN_OK;
                    done = true;
                    break;
                }
                if (r < 0)
                    malformed = true;
            }
        }
        if (done)
            break;
        if (sknt_os_monotonic_ms() >= end) {
            rc = malformed ? SKNT_STUN_MALFORMED : SKNT_STUN_TIMED_OUT;
            break;
        }
        // Doubles only while the result stays below the limit, so wait never exceeds it.
        wait = wait < limit / 2 ? wait * 2 : limit;
    }
    sknt_os_socket_destroy(&s);
    return rc;
}

} // namespace

void sknt_external_ipv4_config_init(SkntExternalIpv4Config* config)
{
    if (!config)
        return;
    config->stun_host = SKNT_DEFAULT_STUN_HOST;
    config->port = SKNT_DEFAULT_STUN_PORT;
    config->timeout = SKNT_STUN_DEFAULT_TIMEOUT_MS;
}

// A bare header with no attributes, hence the zero length in bytes 2 and 3. The same txid must be
// given to the parser to match the answer.
void sknt_stun_binding_request(uint8_t out[SKNT_STUN_REQUEST_BYTES], const uint8_t txid[SKNT_STUN_TXID_BYTES])
{
    out[0] = uint8_t(k_binding_request >> 8);
    out[1] = uint8_t(k_binding_request);
    out[2] = 0;
    out[3] = 0;
    out[4] = uint8_t(SKNT_STUN_MAGIC_COOKIE >> 24);
    out[5] = uint8_t(SKNT_STUN_MAGIC_COOKIE >> 16);
    out[6] = uint8_t(SKNT_STUN_MAGIC_COOKIE >> 8);
    out[7] = uint8_t(SKNT_STUN_MAGIC_COOKIE);
    std::memcpy(out + 8, txid, SKNT_STUN_TXID_BYTES);
}

// Returns 0 with the address, 1 for a well-marked response with another transaction id, -1 for
// anything unusable. addr and port are written only on 0, and port may be null.
int sknt_stun_parse_binding_response_ex(const uint8_t* data, size_t length, const uint8_t* txid, uint32_t* addr,
                                        uint16_t* port)
{
    // The length test comes before the header reads, so they stay inside the data.
    if (!data || !txid || !addr || length < 20 || be16(data) != k_binding_success
        || be32(data + 4) != SKNT_STUN_MAGIC_COOKIE)
        return -1;
    if (std::memcmp(data + 8, txid, SKNT_STUN_TXID_BYTES) != 0)
        return 1;
    const size_t body = be16(data + 2);
    // The stated body must fill the datagram exactly. The smallest useful answer is 32 bytes: a
    // 20-byte header and a body of 12, being 4 bytes of attribute header and 8 of address.
    if (body != length - 20 || body == 0 || body % 4 != 0)
        return -1;
    bool have_xor = false, have_plain = false;
    uint32_t xor_addr = 0, plain_addr = 0;
    uint16_t xor_port = 0, plain_port = 0;
    for (size_t at = 20; at < length;) {
        if (length - at < 4)
            return -1;
        const uint16_t type = be16(data + at);
        const size_t len = be16(data + at + 2);
        // Values are padded to a multiple of 4, so a len of 5 takes 8 bytes. The bound is checked
        // by subtraction, which cannot wrap because at least 4 bytes are known to remain.
        const size_t padded = (len + 3) & ~size_t(3);
        if (padded > length - at - 4)
            return -1;
        const uint8_t* v = data + at + 4;
        if (type == k_attr_xor_mapped || type == k_attr_mapped) {
            // Only the 8-byte IPv4 form (family 1) passes; an IPv6 address in either attribute
            // rejects the whole response. The len test must come first, as it covers the reads of
            // v.
            if (len != 8 || v[0] != 0 || v[1] != 1)
                return -1;
            uint16_t p = be16(v + 2);
            uint32_t a = be32(v + 4);
            // The port is masked with the cookie's upper half, the address with all of it: a port
            // sent as 0x3326 under 0x2112 gives 0x1234.
            if (type == k_attr_xor_mapped) {
                p ^= uint16_t(SKNT_STUN_MAGIC_COOKIE >> 16);
                a ^= SKNT_STUN_MAGIC_COOKIE;
            }
            // Refuses first octets 0 and 224 upwards (multicast and reserved) and port 0, none of
            // which can be a host's public endpoint.
            const uint32_t first = a >> 24;
            if (first == 0 || first >= 224 || p == 0)
                return -1;
            // The first attribute of each kind counts; repeats are still checked above but not
            // stored. The choice waits until the loop ends, so the XOR form wins in whatever order
            // they arrive.
            if (type == k_attr_xor_mapped && !have_xor) {
                have_xor = true;
                xor_addr = a;
                xor_port = p;
            } else if (type == k_attr_mapped && !have_plain) {
                have_plain = true;
                plain_addr = a;
                plain_port = p;
            }
        }
        // Other attribute types are stepped over by their padded size.
        at += 4 + padded;
    }
    if (!have_xor && !have_plain)
        return -1;
    *addr = have_xor ? xor_addr : plain_addr;
    if (port)
        *port = have_xor ? xor_port : plain_port;
    return 0;
}

int sknt_stun_parse_binding_response(const uint8_t* data, size_t length, const uint8_t* txid, uint32_t* addr)
{
    return sknt_stun_parse_binding_response_ex(data, length, txid, addr, nullptr);
}

int sknt_external_udp_endpoint_discover(const SkntExternalIpv4Config* config, const char* bind, char* out,
                                        size_t out_size)
{
    if (!out || out_size == 0 || !bind || !bind[0])
        return -1;
    // Cleared first, so every later failure leaves an empty string in out.
    out[0] = 0;
    uint32_t a = 0;
    uint16_t p = 0;
    const int rc = stun_binding_discover(config, bind, &a, &p);
    if (rc != SKNT_STUN_OK)
        return rc;
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
    const int n = std::snprintf(out, out_size, "%s:%u", dotted, unsigned(p));
    if (n < 0 || size_t(n) >= out_size) {
        out[0] = 0;
        return -1;
    }
    return 0;
}

int sknt_external_ipv4_discover(const SkntExternalIpv4Config* config, char* out, size_t out_size)
{
    if (!out || out_size == 0)
        return -1;
    out[0] = 0;
    uint32_t a = 0;
    // No bind text means any local address and a port the system picks; that port goes away with
    // the socket, so the mapped one is not asked for.
    const int rc = stun_binding_discover(config, nullptr, &a, nullptr);
    if (rc != SKNT_STUN_OK)
        return rc;
    const int n = std::snprintf(out, out_size, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
    if (n < 0 || size_t(n) >= out_size) {
        out[0] = 0;
        return -1;
    }
    return 0;
}
