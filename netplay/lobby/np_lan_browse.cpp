// The LAN browse socket and the discovered-room table.
#include "netplay/lobby/np_lan_browse.h"

#include "platform/plat_udp.h"

#include <cstring>

// A browse sends its broadcasts once and leaves the socket open; the receive call then drains it
// each frame until the deadline closes it. The socket variable doubles as the running flag. Rows
// stay packed from index 0 to the count, and what lies beyond the count is stale.
AeLanRoomRow g_lnch_lan_discovered[k_lan_room_rows];
int32_t g_lnch_lan_discovered_n;
int64_t g_lan_browse_sock = k_plat_socket_invalid;
uint32_t g_lan_browse_t0, g_lan_browse_deadline;

void ae_np_lan_room_insert(const AeLanRoomRow& row)
{
    if (!row.address[0])
        return;
    for (int32_t i = 0; i < g_lnch_lan_discovered_n; i++)
        if (std::strcmp(g_lnch_lan_discovered[i].address, row.address) == 0) {
            g_lnch_lan_discovered[i] = row;
            return;
        }
    if (g_lnch_lan_discovered_n < k_lan_room_rows) {
        g_lnch_lan_discovered[g_lnch_lan_discovered_n++] = row;
        return;
    }
    int32_t oldest = 0;
    for (int32_t i = 1; i < k_lan_room_rows; i++)
        if (g_lnch_lan_discovered[i].last_seen_ms < g_lnch_lan_discovered[oldest].last_seen_ms)
            oldest = i;
    g_lnch_lan_discovered[oldest] = row;
}

void ae_np_lan_rooms_expire(uint32_t now)
{
    int32_t kept = 0;
    // Compacts in place; kept never passes i, so no unread row is overwritten. The unsigned
    // difference survives clock wrap: last heard at 0xFFFFFF00 and now 0x100 gives an age of 512
    // ms.
    for (int32_t i = 0; i < g_lnch_lan_discovered_n; i++)
        if (now - g_lnch_lan_discovered[i].last_seen_ms <= k_lan_room_max_age_ms)
            g_lnch_lan_discovered[kept++] = g_lnch_lan_discovered[i];
    g_lnch_lan_discovered_n = kept;
}

bool ae_np_lan_browse_start(uint32_t now, uint32_t timeout_ms)
{
    // A call during a running browse neither broadcasts again nor extends the deadline.
    if (g_lan_browse_sock != k_plat_socket_invalid)
        return true;
    const int64_t s = plat_udp_socket();
    if (s == k_plat_socket_invalid)
        return false;
    PlatSockaddrIn any{};
    any.family = k_plat_af_inet;
    // Non-blocking mode is essential, since the receive loop reads until nothing is waiting. The
    // zeroed address binds all interfaces on a port the system picks.
    if (plat_socket_set_nonblocking(s) != 0 || plat_socket_set(s, PLAT_SOCK_BROADCAST, 1) != 0 ||
        plat_socket_bind(s, &any) != 0) {
        plat_socket_close(s);
        return false;
    }
    static const char k_browse[] = "VRAX1 BROWSE\n";
    PlatSockaddrIn all = any;
    all.addr_be = 0xFFFFFFFFu;
    for (uint16_t port = 7777; port <= 7808; port++) {
        all.port_be = __builtin_bswap16(port);
        plat_socket_sendto(s, k_browse, sizeof k_browse - 1, &all);
    }
    g_lan_browse_sock = s;
    g_lan_browse_t0 = now;
    g_lan_browse_deadline = now + timeout_ms;
    return true;
}

void ae_np_lan_browse_receive(uint32_t now)
{
    if (g_lan_browse_sock == k_plat_socket_invalid)
        return;
    char buf[k_lan_browse_datagram_max + 1];
    for (;;) {
        PlatSockaddrIn from{};
        int would_block = 0;
        const int n = plat_socket_recvfrom(g_lan_browse_sock, buf, k_lan_browse_datagram_max, &from, &would_block);
        if (n < 0)
            break;
        AeLanRoomRow row;
        if (!ae_np_lan_parse_beacon(buf, size_t(n), __builtin_bswap32(from.addr_be), &row))
            continue;
        // Measured when the frame reads the beacon, so it includes the wait for that frame.
        row.latency_ms = int32_t(now - g_lan_browse_t0);
        row.last_seen_ms = now;
        ae_np_lan_room_insert(row);
    }
    // Tested after draining, so beacons waiting on the last frame still count. The signed
    // difference keeps the test right across clock wrap.
    if (int32_t(g_lan_browse_deadline - now) > 0)
        return;
    plat_socket_close(g_lan_browse_sock);
    g_lan_browse_sock = k_plat_socket_invalid;
    g_lan_browse_t0 = g_lan_browse_deadline = 0;
    ae_np_lan_rooms_expire(now);
}
