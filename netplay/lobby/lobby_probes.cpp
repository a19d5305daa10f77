// What a room knows of the network: endpoint tests, the host's public endpoint by STUN, the
// waiting-room round-trip probe, the LAN beacon of a hosted room and the rounds of pings to
// the listed rooms (the replies are taken by the pump).
#include "netplay/lobby/lobby_conn.h"

#include "netplay/lib/sknt_lan_beacon.h"
#include "netplay/lib/sknt_local_addr.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_rtt_probe.h"
#include "netplay/lib/sknt_stun.h"
#include "netplay/lobby/lobby_json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps the client's picture of who can be reached and how fast. Small helpers split and classify
// endpoint text, and the STUN discovery, the LAN beacon and the list round build on them. A list
// round opens one probe, pings several candidate endpoints per room and files each ping under one
// index across the g_list_rtt_* arrays, where the pump finds it again by timestamp and source
// address. The probe and beacon handles are globals shared with the pump, which calls the ensure
// and update functions repeatedly so that changes in g_lc reach them.
SkntLanBeacon* g_lan_beacon_pub;
SkntLanBeacon* g_lan_beacon_listen;
SkntRttProbe* g_rtt_probe;
SkntRttProbe* g_list_rtt_probe;
int g_list_rtt_active;
int g_list_rtt_pend_count;
int g_list_rtt_pend_active[PSX_LOBBY_LIST_RTT_SLOTS];
uint64_t g_list_rtt_sent_ts[PSX_LOBBY_LIST_RTT_SLOTS];
// Index into g_lc.rooms at the time of the ping; the pump checks it against room_count before it
// writes a result.
int g_list_rtt_lobby_idx[PSX_LOBBY_LIST_RTT_SLOTS];
uint32_t g_list_rtt_addr_be[PSX_LOBBY_LIST_RTT_SLOTS];
uint16_t g_list_rtt_port_be[PSX_LOBBY_LIST_RTT_SLOTS];
uint64_t g_list_rtt_deadline_ms;

namespace {

void copy_text(char* dst, size_t cap, const char* src) { lobby_copy_text(dst, cap, src); }

// Four dotted decimal parts, each at most 255: 1 and the parts.
bool dotted(const char* host, unsigned out[4])
{
    char tail;
    return std::sscanf(host, "%u.%u.%u.%u%c", &out[0], &out[1], &out[2], &out[3], &tail) == 4 && out[0] <= 255 &&
           out[1] <= 255 && out[2] <= 255 && out[3] <= 255;
}

bool private_parts(const unsigned a[4])
{
    return a[0] == 10 || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) || (a[0] == 192 && a[1] == 168);
}

// Ends a round whatever its state, so both start and stop use it. The deadline is left as it is
// because it is read only while g_list_rtt_active is set.
void list_round_clear(void)
{
    sknt_rtt_probe_close(&g_list_rtt_probe);
    g_list_rtt_active = 0;
    g_list_rtt_pend_count = 0;
    std::memset(g_list_rtt_pend_active, 0, sizeof g_list_rtt_pend_active);
    std::memset(g_list_rtt_sent_ts, 0, sizeof g_list_rtt_sent_ts);
    std::memset(g_list_rtt_lobby_idx, 0, sizeof g_list_rtt_lobby_idx);
    std::memset(g_list_rtt_addr_be, 0, sizeof g_list_rtt_addr_be);
    std::memset(g_list_rtt_port_be, 0, sizeof g_list_rtt_port_be);
}

// The distinct endpoints to ping for one room. Once five are held further ones are dropped, so the
// order of the add calls is their priority.
struct Candidates {
    char ep[5][64];
    int n = 0;
    void add(const char* e)
    {
        // An endpoint over 63 characters is refused rather than cut, since a cut one could name a
        // different port.
        if (n == 5 || !e || !e[0] || std::strlen(e) > 63)
            return;
        for (int i = 0; i < n; i++)
            if (std::strcmp(ep[i], e) == 0)
                return;
        copy_text(ep[n++], 64, e);
    }
};

// This machine's private addresses (at most 8 of the first 16).
int local_private(unsigned out[8][4])
{
    SkntIpv4Address addrs[16];
    const int n = sknt_ipv4_enumerate(addrs, 16);
    int k = 0;
    // k moves on only for a private address, so the parts of a rejected one are overwritten by the
    // next.
    for (int i = 0; i < n && i < 16 && k < 8; i++)
        if (dotted(addrs[i].address, out[k]) && private_parts(out[k]))
            k++;
    return k;
}

// A LAN endpoint's private host parts when its port is usable.
bool private_endpoint(const char* endpoint, unsigned parts[4])
{
    char host[128];
    return lobby_endpoint_split(endpoint, host, sizeof host) > 0 && dotted(host, parts) && private_parts(parts);
}

} // namespace

uint64_t lobby_now_ms(void) { return sknt_os_monotonic_ms(); }

// Returns the port 1..65535, or 0 for text that is no endpoint; a given host buffer is emptied
// first, so it is never left stale. The split is at the last colon: "::1:7777" gives host "::1"
// and port 7777. ":7777", "host:" and "host:77x" all give 0. Callers that want only the port pass
// a null host.
int lobby_endpoint_split(const char* endpoint, char* host, size_t host_size)
{
    if (host && host_size)
        host[0] = 0;
    if (!endpoint)
        return 0;
    const char* colon = std::strrchr(endpoint, ':');
    if (!colon || colon == endpoint || !colon[1])
        return 0;
    char* end = nullptr;
    const long port = std::strtol(colon + 1, &end, 10);
    if (*end || port < 1 || port > 65535)
        return 0;
    if (host && host_size) {
        const size_t n = size_t(colon - endpoint) < 127 ? size_t(colon - endpoint) : 127;
        std::snprintf(host, host_size, "%.*s", int(n), endpoint);
    }
    return int(port);
}

// True also for null, empty text, a missing port or one that is not a number, so callers can read
// it as "nothing to contact here".
int endpoint_port_is_zero(const char* endpoint)
{
    if (!endpoint || !endpoint[0])
        return 1;
    const char* colon = std::strrchr(endpoint, ':');
    if (!colon || !colon[1])
        return 1;
    return std::strtol(colon + 1, nullptr, 10) == 0;
}

// Host names give 0 because only dotted addresses pass. The first part must be 1..223, which
// leaves out 0.x and multicast; loopback, the private ranges and link-local 169.254.x.x are then
// excluded.
int endpoint_is_public_ipv4(const char* endpoint)
{
    char host[128];
    unsigned a[4];
    if (lobby_endpoint_split(endpoint, host, sizeof host) <= 0 || !dotted(host, a))
        return 0;
    if (a[0] < 1 || a[0] > 223 || a[0] == 127 || a[0] == 10)
        return 0;
    return !(a[0] == 192 && a[1] == 168) && !(a[0] == 172 && a[1] >= 16 && a[1] <= 31) &&
           !(a[0] == 169 && a[1] == 254);
}

int lobby_private_ipv4(const char* host)
{
    unsigned a[4];
    return host && dotted(host, a) && private_parts(a);
}

// Expects a host without its port: "::1" matches, "::1:7777" does not.
int lobby_loopback_host(const char* host)
{
    return host && (std::strcmp(host, "::1") == 0 || std::strcmp(host, "localhost") == 0 ||
                    std::strncmp(host, "127.", 4) == 0);
}

int lobby_host_stun_public(char* dst)
{
    dst[0] = 0;
    const int port = lobby_endpoint_split(g_lc.host_bind, nullptr, 0);
    char fallback[32];
    // The fallback keeps the host's port because a NAT mapping belongs to the local port it was
    // made from; an address learned from another port would not lead to the game.
    std::snprintf(fallback, sizeof fallback, "0.0.0.0:%d", port > 0 ? port : 7777);
    const char* own = g_lc.host_bind[0] ? g_lc.host_bind : fallback;
    const PsxLobbyTurnCredentials* t = psx_lobby_turn_credentials();
    const bool turn_stun = t->valid && t->stun_host[0];
    int rc = -1;
    for (int attempt = 0; attempt < 4; attempt++) {
        SkntExternalIpv4Config config;
        sknt_external_ipv4_config_init(&config);
        if (attempt < 2 && turn_stun) {
            config.stun_host = t->stun_host;
            config.port = t->stun_port > 0 ? t->stun_port : 3478;
        }
        const char* bind = attempt % 2 == 0 ? own : fallback;
        char got[64];
        rc = sknt_external_udp_endpoint_discover(&config, bind, got, sizeof got);
        if (rc != 0 || !got[0])
            continue;
        if (endpoint_is_public_ipv4(got)) {
            copy_text(dst, 64, got);
            return 0;
        }
        std::fprintf(stderr, "psx_lobby: STUN mapped private %s (bind=%s stun=%s) — retrying\n", got, bind,
                     config.stun_host && config.stun_host[0] ? config.stun_host : "(default)");
    }
    // The last call may have succeeded with an address that is not public; -1 then keeps 0 meaning
    // that dst is filled.
    return rc != 0 ? rc : -1;
}

void lobby_rtt_probe_close(void) { sknt_rtt_probe_close(&g_rtt_probe); }

// Meant to be called again and again: it closes the probe when the room state rules it out, opens
// it once otherwise, and sets the peer anew each time so that a changed address is followed.
void lobby_rtt_ensure(void)
{
    if (!g_lc.in_lobby || g_lc.launch_pending || g_lc.rtt_suspended || using_server_input_relay()) {
        lobby_rtt_probe_close();
        return;
    }
    if (!g_rtt_probe) {
        // The host, or a guest in a room of at most two slots, probes from host_bind; other guests
        // pass no bind address.
        const bool own_bind = g_lc.host_bind[0] && (g_lc.is_host || g_lc.join.max_slots < 3);
        if (sknt_rtt_probe_open(&g_rtt_probe, own_bind ? g_lc.host_bind : nullptr) != 0)
            return;
    }
    const PsxLobbyJoinInfo& j = g_lc.join;
    // The peer address wins; a guest without one falls back to the host's endpoint, while a host
    // without one sets no peer.
    if (!endpoint_port_is_zero(j.peer_address))
        sknt_rtt_probe_set_peer(g_rtt_probe, j.peer_address);
    else if (!g_lc.is_host && !endpoint_port_is_zero(j.host_endpoint))
        sknt_rtt_probe_set_peer(g_rtt_probe, j.host_endpoint);
}

void lobby_lan_beacon_publish_update(void)
{
    if (!g_lc.is_host || !g_lc.in_lobby || !g_lc.join.lobby_id[0] || g_lc.launch_pending)
        return;
    char host[128];
    const int port = lobby_endpoint_split(g_lc.host_bind, host, sizeof host);
    if (port <= 0 || !lobby_private_ipv4(host)) {
        sknt_lan_beacon_close(&g_lan_beacon_pub);
        return;
    }
    char endpoint[160];
    std::snprintf(endpoint, sizeof endpoint, "%s:%d", host, port);
    if (!g_lan_beacon_pub && sknt_lan_beacon_publish_open(&g_lan_beacon_pub, 0) != 0)
        return;
    if (sknt_lan_beacon_publish_set(g_lan_beacon_pub, g_lc.join.lobby_id, endpoint, g_lc.game_name) == 0)
        std::fprintf(stderr, "psx_lobby: LAN beacon publish %s → %s\n", g_lc.join.lobby_id, endpoint);
    else
        sknt_lan_beacon_close(&g_lan_beacon_pub);
}

void lobby_list_rtt_stop(void) { list_round_clear(); }

// Drops a running round and starts another. With force every room's round trip is forgotten and
// measured again; without it only rooms whose rtt_ms is negative are pinged.
void lobby_list_rtt_start(int force)
{
    list_round_clear();
    if (g_lc.room_count <= 0)
        return;
    if (!g_lan_beacon_listen)
        sknt_lan_beacon_listen_open(&g_lan_beacon_listen, 0);
    // Takes in the announcements already waiting, so that the lookups below can find them.
    if (g_lan_beacon_listen)
        sknt_lan_beacon_listen_pump(g_lan_beacon_listen);
    bool wanted = force != 0;
    for (int r = 0; r < g_lc.room_count && r < 32 && !wanted; r++)
        wanted = g_lc.rooms[r].rtt_ms < 0;
    // Every round trip known: no ping would go out.
    if (!wanted || sknt_rtt_probe_open(&g_list_rtt_probe, nullptr) != 0)
        return;
    unsigned mine[8][4];
    const int mine_count = local_private(mine);
    for (int r = 0; r < g_lc.room_count && r < 32; r++) {
        PsxLobbyListEntry& room = g_lc.rooms[r];
        if (force)
            room.rtt_ms = -1;
        else if (room.rtt_ms >= 0)
            continue;
        Candidates c;
        char beacon[64];
        if (g_lan_beacon_listen && room.lobby_id[0] &&
            sknt_lan_beacon_lookup(g_lan_beacon_listen, room.lobby_id, beacon, sizeof beacon) &&
            !endpoint_port_is_zero(beacon))
            c.add(beacon);
        for (int pass = 0; pass < 2; pass++)
            for (int i = 0; i < room.lan_endpoint_count && i < 4; i++) {
                unsigned p[4];
                if (!private_endpoint(room.lan_endpoints[i], p))
                    continue;
                bool same = false;
                for (int m = 0; m < mine_count; m++)
                    same = same || (mine[m][0] == p[0] && mine[m][1] == p[1] && mine[m][2] == p[2]);
                if (same == (pass == 0))
                    c.add(room.lan_endpoints[i]);
            }
        if (!endpoint_port_is_zero(room.host_endpoint))
            c.add(room.host_endpoint);
        // The slots are shared by all rooms: once they are full, later rooms go without a ping in
        // this round.
        for (int i = 0; i < c.n && g_list_rtt_pend_count < PSX_LOBBY_LIST_RTT_SLOTS; i++) {
            uint64_t ts = 0;
            if (sknt_rtt_probe_set_peer(g_list_rtt_probe, c.ep[i]) != 0 ||
                sknt_rtt_probe_ping_ts(g_list_rtt_probe, &ts) != 0)
                continue;
            const int slot = g_list_rtt_pend_count++;
            g_list_rtt_sent_ts[slot] = ts;
            g_list_rtt_lobby_idx[slot] = r;
            // Read after set_peer, which put the endpoint in binary form; the pump compares a
            // reply's source with these values. A failed ping takes no slot.
            g_list_rtt_addr_be[slot] = g_list_rtt_probe->peer.addr_be;
            g_list_rtt_port_be[slot] = g_list_rtt_probe->peer.port_be;
            g_list_rtt_pend_active[slot] = 1;
        }
    }
    if (g_list_rtt_pend_count == 0) {
        list_round_clear();
        return;
    }
    g_list_rtt_active = 1;
    g_list_rtt_deadline_ms = lobby_now_ms() + PSX_LOBBY_LIST_RTT_WAIT_MS;
}
