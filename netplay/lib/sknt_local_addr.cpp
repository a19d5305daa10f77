// The ranked address list, the free-port helpers and the endpoint port rewrite. The preferred
// address comes from a UDP socket connected toward a public address, which only asks the
// routing table which source it would use: nothing is sent.
#include "netplay/lib/sknt_local_addr.h"

#include "netplay/lib/sknt_os.h"
#include "platform/plat_net_if.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Any globally routed address serves: connecting a UDP socket toward it sends no datagram.
constexpr uint32_t k_route_probe_address = 0x08080808u; // 8.8.8.8
constexpr uint16_t k_route_probe_port = 53;
constexpr const char k_unnamed[] = "Unnamed interface";

int address_class(uint32_t a)
{
    const uint32_t o1 = a >> 24, o2 = (a >> 16) & 0xFF;
    if (o1 == 10 || (o1 == 172 && o2 >= 16 && o2 <= 31) || (o1 == 192 && o2 == 168))
        return 0;
    if (o1 == 100 && o2 >= 64 && o2 <= 127)
        return 1;
    if (o1 == 169 && o2 == 254)
        return 3;
    if (o1 == 127)
        return 4;
    return 2;
}

struct Ranked {
    uint32_t address;
    int preferred; // 1 sorts first
    int klass;
    const char* name;
};

bool ranks_before(const Ranked& x, const Ranked& y)
{
    if (x.preferred != y.preferred)
        return x.preferred > y.preferred;
    if (x.klass != y.klass)
        return x.klass < y.klass;
    if (x.address != y.address)
        return x.address < y.address;
    return std::strncmp(x.name, y.name, sizeof(SkntIpv4Candidate::name)) < 0;
}

// The candidates gathered from the interface list; grows by doubling from 16.
struct Gathered {
    SkntIpv4Candidate* items = nullptr;
    size_t count = 0, capacity = 0;
    bool out_of_memory = false;
};

void gather(void* user, uint32_t address, const char* name)
{
    Gathered* g = static_cast<Gathered*>(user);
    if (g->out_of_memory)
        return;
    if (g->count == g->capacity) {
        const size_t grown = g->capacity ? g->capacity * 2 : 16;
        void* p = std::realloc(g->items, grown * sizeof(SkntIpv4Candidate));
        if (!p) {
            g->out_of_memory = true;
            return;
        }
        g->items = static_cast<SkntIpv4Candidate*>(p);
        g->capacity = grown;
    }
    SkntIpv4Candidate& c = g->items[g->count++];
    c.address = address;
    std::snprintf(c.name, sizeof c.name, "%s", name ? name : "");
}

} // namespace

int sknt_ipv4_normalize_candidates(const SkntIpv4Candidate* in, size_t count, uint32_t preferred,
                                   SkntIpv4Address* out, int capacity)
{
    if ((!in && count > 0) || count > 0x7FFFFFFFu || (!out && capacity > 0) || capacity < 0)
        return -1;
    Ranked* ranked = static_cast<Ranked*>(std::malloc((count ? count : 1) * sizeof(Ranked)));
    if (!ranked)
        return -1;
    size_t n = 0;
    for (size_t i = 0; i < count; i++) {
        const uint32_t a = in[i].address;
        const uint32_t o1 = a >> 24;
        if (o1 == 0 || o1 >= 224)
            continue;
        // The name is read within its field even when the caller left it unterminated.
        ranked[n++] = Ranked{a, preferred != 0 && preferred == a, address_class(a), in[i].name};
    }
    std::stable_sort(ranked, ranked + n, ranks_before);
    int written = 0, distinct = 0;
    for (size_t i = 0; i < n; i++) {
        if (i > 0 && ranked[i].address == ranked[i - 1].address)
            continue;
        distinct++;
        if (written < capacity) {
            SkntIpv4Address& o = out[written++];
            const uint32_t a = ranked[i].address;
            std::snprintf(o.address, sizeof o.address, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                          a & 0xFF);
            const size_t len = strnlen(ranked[i].name, sizeof(SkntIpv4Candidate::name) - 1);
            if (len == 0)
                std::snprintf(o.name, sizeof o.name, "%s", k_unnamed);
            else {
                std::memcpy(o.name, ranked[i].name, len);
                o.name[len] = 0;
            }
        }
    }
    std::free(ranked);
    return distinct;
}

int sknt_ipv4_enumerate(SkntIpv4Address* out, int capacity)
{
    if ((!out && capacity > 0) || capacity < 0)
        return -1;
    Gathered g;
    if (plat_ipv4_interfaces(gather, &g) != 0 || g.out_of_memory) {
        std::free(g.items);
        return -1;
    }
    uint32_t preferred = 0;
    SkntSockaddrIn probe;
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", k_route_probe_address >> 24, (k_route_probe_address >> 16) & 0xFF,
                  (k_route_probe_address >> 8) & 0xFF, k_route_probe_address & 0xFF);
    if (sknt_os_resolve_sockaddr(dotted, k_route_probe_port, &probe) != 0 || plat_ipv4_route_source(&probe, &preferred) != 0)
        preferred = 0;
    const int rc = sknt_ipv4_normalize_candidates(g.items, g.count, preferred, out, capacity);
    std::free(g.items);
    return rc;
}

int sknt_udp_port_available(int port)
{
    if (port <= 0 || port > 65535)
        return 0;
    SkntSocket s = sknt_os_socket_create_dgram();
    if (!sknt_os_socket_valid(s))
        return 0;
    SkntSockaddrIn any;
    const int ok = sknt_os_resolve_sockaddr(nullptr, uint16_t(port), &any) == 0 && sknt_os_bind(s, &any) == 0;
    sknt_os_socket_destroy(&s);
    return ok ? 1 : 0;
}

int sknt_udp_find_free_port(int first, int count)
{
    if (first < 1 || first > 65535)
        first = 7777;
    if (count < 1)
        count = 32;
    const int last = int(std::min<long>(long(first) + count - 1, 65535L));
    for (int p = first; p <= last; p++)
        if (sknt_udp_port_available(p))
            return p;
    return -1;
}

int sknt_endpoint_set_port(char* buf, size_t capacity, int port)
{
    if (!buf || capacity < 4 || port < 1 || port > 65535)
        return -1;
    // The text is read within its buffer even when the caller left it unterminated.
    const std::string text(buf, strnlen(buf, capacity));
    char host[64];
    uint16_t old_port = 0;
    if (sknt_os_parse_hostport(text.c_str(), host, sizeof host, &old_port) != 0 || !host[0]) {
        const size_t colon = text.rfind(':');
        size_t n = colon == std::string::npos ? text.size() : colon;
        if (n > sizeof host - 1)
            n = sizeof host - 1;
        std::memcpy(host, text.data(), n);
        host[n] = 0;
        if (!host[0] || text[0] == ':')
            std::memcpy(host, "0.0.0.0", sizeof "0.0.0.0");
    }
    char result[80];
    const int len = std::snprintf(result, sizeof result, "%s:%d", host, port);
    if (len < 0 || size_t(len) >= capacity)
        return -1;
    std::memcpy(buf, result, size_t(len) + 1);
    return 0;
}
