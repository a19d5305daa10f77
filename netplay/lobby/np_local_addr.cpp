// This machine's IPv4 addresses for the launcher and the UDP port test, over platform/'s
// interface list (loopback interfaces left out) and the netplay library's port check.
#include "netplay/lobby/np_local_addr.h"

#include "netplay/lib/sknt_local_addr.h"
#include "platform/plat_net_if.h"

#include <cstdio>
#include <cstring>

namespace {

struct Collect {
    SkiffLauncherCNetplayLocalAddress* rows;
    int capacity, count;
};

void add(void* user, uint32_t a, const char* name)
{
    Collect& c = *static_cast<Collect*>(user);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255u, (a >> 8) & 255u, a & 255u);
    if (a == 0 || a == 0x7F000001u || c.count >= c.capacity)
        return;
    for (int i = 0; i < c.count; i++)
        if (std::strcmp(c.rows[i].address, text) == 0)
            return;
    SkiffLauncherCNetplayLocalAddress& row = c.rows[c.count++];
    std::snprintf(row.address, sizeof row.address, "%s", text);
    std::snprintf(row.adapter, sizeof row.adapter, "%s", name ? name : "");
}

} // namespace

int ae_np_collect_local_addresses(SkiffLauncherCNetplayLocalAddress* rows, int capacity)
{
    if (!rows || capacity < 1)
        return 0;
    std::memset(rows, 0, sizeof *rows * size_t(capacity));
    Collect c{rows, capacity, 0};
    if (plat_ipv4_interfaces_no_loopback(add, &c) != 0)
        return 0;
    return c.count;
}

bool ae_np_udp_port_available(int port) { return port >= 1 && port <= 65535 && sknt_udp_port_available(port); }
