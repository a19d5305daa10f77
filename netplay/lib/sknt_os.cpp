// The OS layer over platform/'s sockets, clocks and random bytes. The clock seam is one atomic
// pointer read on every clock call, so installing a test clock needs no lock and the real
// path costs one load.
#include "netplay/lib/sknt_os.h"

#include "platform/plat_clock.h"
#include "platform/plat_random.h"
#include "platform/plat_udp.h"

#include <atomic>
#include <cstring>

namespace {

// Null selects the real clocks. The pointer refers to the caller's own table, not to a copy.
std::atomic<const SkntOsClock*> s_clock{nullptr};

} // namespace

int sknt_os_startup(void)
{
    return 0;
}

int sknt_os_socket_valid(SkntSocket s)
{
    return s != SKNT_SOCKET_INVALID ? 1 : 0;
}

SkntSocket sknt_os_socket_create_dgram(void)
{
    sknt_os_startup();
    return plat_udp_socket();
}

// Storing the invalid handle makes a second call on the same variable do nothing. Other copies of
// the handle are not reset.
void sknt_os_socket_destroy(SkntSocket* s)
{
    if (!s || !sknt_os_socket_valid(*s))
        return;
    plat_socket_close(*s);
    *s = SKNT_SOCKET_INVALID;
}

int sknt_os_setsockopt_reuseaddr(SkntSocket s, int flag)
{
    return plat_socket_set(s, PLAT_SOCK_REUSEADDR, flag ? 1 : 0);
}

int sknt_os_setsockopt_broadcast(SkntSocket s, int flag)
{
    return plat_socket_set(s, PLAT_SOCK_BROADCAST, flag ? 1 : 0);
}

int sknt_os_setsockopt_recvbuf(SkntSocket s, int bytes)
{
    return plat_socket_set(s, PLAT_SOCK_RCVBUF, bytes);
}

int sknt_os_bind(SkntSocket s, const SkntSockaddrIn* addr)
{
    return plat_socket_bind(s, addr);
}

int sknt_os_set_nonblocking(SkntSocket s)
{
    return plat_socket_set_nonblocking(s);
}

int sknt_os_recvfrom(SkntSocket s, void* buf, int capacity, SkntSockaddrIn* from, int* would_block)
{
    // Cleared before the argument check, so a -1 for a bad buffer is not mistaken for an empty
    // queue.
    if (would_block)
        *would_block = 0;
    // A negative capacity has to be stopped here, since size_t would turn it into a huge one.
    if (!buf || capacity < 0)
        return -1;
    return plat_socket_recvfrom(s, buf, size_t(capacity), from, would_block);
}

int sknt_os_sendto(SkntSocket s, const void* data, int length, const SkntSockaddrIn* to)
{
    // Length 0 passes, but data must still be non-null.
    if (!data || length < 0 || !to)
        return -1;
    return plat_socket_sendto(s, data, size_t(length), to);
}

int sknt_os_poll_recv(SkntSocket s, int ms)
{
    if (!sknt_os_socket_valid(s))
        return -1;
    return plat_socket_poll_recv(s, ms);
}

int sknt_os_last_error(void)
{
    return plat_socket_last_error();
}

uint64_t sknt_os_wall_ms(void)
{
    // One load into a local keeps the null tests and the call on the same table, even if another
    // thread installs a new one in between.
    const SkntOsClock* c = s_clock.load(std::memory_order_acquire);
    return c && c->wall_ms ? c->wall_ms(c->user) : plat_wall_ms();
}

uint64_t sknt_os_monotonic_ms(void)
{
    const SkntOsClock* c = s_clock.load(std::memory_order_acquire);
    // The division drops the fraction: 1,999,999 ns reads as 1 ms.
    return c && c->monotonic_ms ? c->monotonic_ms(c->user) : plat_mono_ns() / 1000000u;
}

void sknt_os_sleep_micros(uint32_t micros)
{
    if (micros == 0)
        return;
    const SkntOsClock* c = s_clock.load(std::memory_order_acquire);
    // The real sleep widens to 64 bits before multiplying, as a 32-bit product would wrap above
    // 4,294,967 microseconds, about 4.3 s.
    if (c && c->sleep_micros)
        c->sleep_micros(c->user, micros);
    else
        plat_sleep_ns(uint64_t(micros) * 1000u);
}

void sknt_os_clock_set(const SkntOsClock* clock)
{
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // the fields filled in before this call. A call that loaded the previous table may still be
    // using it when this returns.
    s_clock.store(clock, std::memory_order_release);
}

int sknt_os_random_bytes(void* buf, size_t length)
{
    if (length == 0)
        return 0;
    if (!buf)
        return -1;
    return plat_random_bytes(buf, length);
}

int sknt_os_parse_hostport(const char* text, char* host, size_t host_capacity, uint16_t* port)
{
    if (!text || !port)
        return -1;
    const char* colon = std::strrchr(text, ':');
    if (!colon)
        return -1;
    // A null host or zero capacity skips the host part, and only the port is parsed.
    if (host && host_capacity > 0) {
        const size_t n = size_t(colon - text);
        // Equality fails too, because the terminating zero needs a byte: a 9-character host takes
        // a capacity of 10.
        if (n >= host_capacity)
            return -1;
        if (n == 0) {
            // sizeof counts the terminating zero, so ":7000" needs a host capacity of at least 8.
            if (host_capacity < sizeof "0.0.0.0")
                return -1;
            std::memcpy(host, "0.0.0.0", sizeof "0.0.0.0");
        } else {
            std::memcpy(host, text, n);
            host[n] = 0;
        }
    }
    const char* p = colon + 1;
    if (!*p)
        return -1;
    uint32_t value = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9')
            return -1;
        value = value * 10 + uint32_t(*p - '0');
        // Testing after every digit keeps value at 65,535 or less before the next multiplication,
        // so it cannot overflow however long the text is. Leading zeros pass: "00080" is 80.
        if (value >= 65536)
            return -1;
    }
    *port = uint16_t(value);
    return 0;
}

int sknt_os_resolve_sockaddr(const char* host, uint16_t port, SkntSockaddrIn* out)
{
    sknt_os_startup();
    return plat_ipv4_resolve(host, port, out);
}
