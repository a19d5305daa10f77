// LAN room beacons: the endpoint test, the announcement text both ways, the publisher's
// timer and the listener's table of rooms.
#include "netplay/lib/sknt_lan_beacon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char k_magic[] = "SKNTBC1";

// Up to limit characters of src into dst (size limit + 1), line breaks as spaces.
void copy_field(char* dst, size_t limit, const char* src)
{
    size_t n = 0;
    if (src)
        for (; n < limit && src[n]; n++)
            dst[n] = (src[n] == '\r' || src[n] == '\n') ? ' ' : src[n];
    dst[n] = 0;
}

// Reads a decimal without sign of at most max; p moves past it. False when there is none
// or it is larger.
bool read_number(const char*& p, unsigned long max, unsigned long* out)
{
    if (*p < '0' || *p > '9')
        return false;
    unsigned long v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + unsigned(*p - '0');
        if (v > max)
            return false;
    }
    *out = v;
    return true;
}

// Four dotted parts, ':' and a port 1..65535, the address private.
bool endpoint_ok(const char* text)
{
    if (!text)
        return false;
    const char* p = text;
    unsigned long o[4];
    for (int i = 0; i < 4; i++) {
        if (!read_number(p, 255, &o[i]))
            return false;
        if (*p++ != (i < 3 ? '.' : ':'))
            return false;
    }
    unsigned long port;
    if (!read_number(p, 65535, &port) || *p || port == 0)
        return false;
    return o[0] == 10 || (o[0] == 172 && o[1] >= 16 && o[1] <= 31) || (o[0] == 192 && o[1] == 168);
}

bool is_fresh(uint64_t heard, uint64_t now)
{
    return (now >= heard ? now - heard : 0) <= SKNT_LAN_BEACON_FRESH_MS;
}

// sscanf's "%d" as one number: white space, a sign, digits; saturates at the int range.
bool scan_int(const char*& p, int32_t* out)
{
    while (*p == ' ' || *p == '\t')
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (v <= 0x80000000LL)
            v = v * 10 + (*p - '0');
    if (negative)
        v = -v;
    *out = v > 0x7FFFFFFFLL ? 0x7FFFFFFF : v < -0x80000000LL ? int32_t(-0x7FFFFFFF - 1) : int32_t(v);
    return true;
}

// "pw=%d players=%d max=%d started=%d" as sscanf reads it: a space in the pattern takes any
// run of white space.
bool scan_numbers(const char* p, int32_t v[4])
{
    static const char* const keys[4] = {"pw=", "players=", "max=", "started="};
    for (int i = 0; i < 4; i++) {
        if (i > 0)
            while (*p == ' ' || *p == '\t')
                p++;
        const size_t n = std::strlen(keys[i]);
        if (std::strncmp(p, keys[i], n) != 0)
            return false;
        p += n;
        if (!scan_int(p, &v[i]))
            return false;
    }
    return true;
}

int open_beacon(SkntLanBeacon** out, uint16_t port, bool publisher)
{
    if (!out)
        return -1;
    *out = nullptr;
    const uint16_t p = port ? port : SKNT_LAN_BEACON_PORT;
    SkntSocket s = sknt_os_socket_create_dgram();
    if (!sknt_os_socket_valid(s))
        return -1;
    SkntSockaddrIn any;
    bool ok = (publisher || sknt_os_setsockopt_reuseaddr(s, 1) == 0) && sknt_os_setsockopt_broadcast(s, 1) == 0
              && sknt_os_set_nonblocking(s) == 0 && sknt_os_resolve_sockaddr(nullptr, publisher ? 0 : p, &any) == 0
              && sknt_os_bind(s, &any) == 0;
    SkntLanBeacon* b = ok ? static_cast<SkntLanBeacon*>(std::calloc(1, sizeof(SkntLanBeacon))) : nullptr;
    if (!b) {
        sknt_os_socket_destroy(&s);
        return -1;
    }
    b->socket = s;
    b->port = p;
    b->publisher = publisher ? 1 : 0;
    *out = b;
    return 0;
}

// Accepts room (already copied within its limits) as the announced one, or clears it.
int accept_room(SkntLanBeacon* b, const SkntLanRoom& room)
{
    if (!room.room_id[0] || !endpoint_ok(room.endpoint)) {
        std::memset(&b->room, 0, sizeof b->room);
        return -1;
    }
    b->room = room;
    b->next_announce_ms = 0;
    return 0;
}

void store_room(SkntLanBeacon* b, const SkntLanRoom& room, uint64_t now)
{
    const uint32_t filled = b->seen_filled;
    int slot = -1;
    for (uint32_t i = 0; i < filled; i++)
        if (std::strcmp(b->seen[i].room.room_id, room.room_id) == 0) {
            slot = int(i);
            break;
        }
    if (slot < 0 && filled < SKNT_LAN_BEACON_ROOMS) {
        slot = int(filled);
        b->seen_filled = filled + 1;
    }
    if (slot < 0) {
        slot = 0;
        for (int i = 1; i < SKNT_LAN_BEACON_ROOMS; i++)
            if (b->seen[i].heard_ms < b->seen[slot].heard_ms)
                slot = i;
    }
    b->seen[slot].room = room;
    b->seen[slot].heard_ms = now;
}

} // namespace

int sknt_lan_beacon_publish_open(SkntLanBeacon** out, uint16_t port)
{
    return open_beacon(out, port, true);
}

int sknt_lan_beacon_listen_open(SkntLanBeacon** out, uint16_t port)
{
    return open_beacon(out, port, false);
}

void sknt_lan_beacon_close(SkntLanBeacon** beacon)
{
    if (!beacon || !*beacon)
        return;
    sknt_os_socket_destroy(&(*beacon)->socket);
    std::free(*beacon);
    *beacon = nullptr;
}

int sknt_lan_beacon_publish_set(SkntLanBeacon* beacon, const char* room_id, const char* endpoint,
                                const char* game_name)
{
    if (!beacon)
        return -1;
    SkntLanRoom room{};
    if (!beacon->publisher) {
        std::memset(&beacon->room, 0, sizeof beacon->room);
        return -1;
    }
    std::snprintf(room.room_id, sizeof room.room_id, "%s", room_id ? room_id : "");
    std::snprintf(room.endpoint, sizeof room.endpoint, "%s", endpoint ? endpoint : "");
    std::snprintf(room.game_name, sizeof room.game_name, "%s", game_name ? game_name : "");
    return accept_room(beacon, room);
}

int sknt_lan_beacon_publish_set_room(SkntLanBeacon* beacon, const SkntLanRoom* room)
{
    if (!beacon)
        return -1;
    if (!beacon->publisher || !room) {
        std::memset(&beacon->room, 0, sizeof beacon->room);
        return -1;
    }
    SkntLanRoom r = *room;
    r.room_id[sizeof r.room_id - 1] = 0;
    r.endpoint[sizeof r.endpoint - 1] = 0;
    r.game_name[sizeof r.game_name - 1] = 0;
    r.extra1[sizeof r.extra1 - 1] = 0;
    r.extra2[sizeof r.extra2 - 1] = 0;
    return accept_room(beacon, r);
}

int sknt_lan_beacon_format_announce(const SkntLanRoom* room, char* buf, size_t size)
{
    if (!room || !buf || size < 32 || !room->room_id[0] || !endpoint_ok(room->endpoint))
        return -1;
    char id[40], game[64], x1[32], x2[64];
    copy_field(id, 39, room->room_id);
    copy_field(game, 63, room->game_name);
    copy_field(x1, 31, room->extra1);
    copy_field(x2, 63, room->extra2);
    const int n = std::snprintf(buf, size, "%s\nANNOUNCE\n%s\n%s\n%s\n%s\n%s\npw=%d players=%d max=%d started=%d\n",
                                k_magic, id, room->endpoint, game, x1, x2, room->password ? 1 : 0, room->players,
                                room->max_players, room->started ? 1 : 0);
    if (n < 0 || size_t(n) >= size)
        return -1;
    return n;
}

int sknt_lan_beacon_publish_tick(SkntLanBeacon* beacon)
{
    if (!beacon || !beacon->publisher || !sknt_os_socket_valid(beacon->socket))
        return -1;
    if (!beacon->room.room_id[0] || !beacon->room.endpoint[0])
        return 0;
    const uint64_t now = sknt_os_monotonic_ms();
    if (beacon->next_announce_ms && now < beacon->next_announce_ms)
        return 0;
    char text[SKNT_LAN_BEACON_MAX_DATAGRAM + 1];
    const int n = sknt_lan_beacon_format_announce(&beacon->room, text, sizeof text);
    if (n < 0)
        return -1;
    SkntSockaddrIn to;
    if (sknt_os_resolve_sockaddr("255.255.255.255", beacon->port, &to) != 0
        || sknt_os_sendto(beacon->socket, text, n, &to) != n)
        return -1;
    beacon->next_announce_ms = now + SKNT_LAN_BEACON_PERIOD_MS;
    return 0;
}

int sknt_lan_beacon_listen_inject(SkntLanBeacon* beacon, const void* data, size_t length)
{
    if (!beacon || beacon->publisher || !data)
        return 0;
    char text[SKNT_LAN_BEACON_MAX_DATAGRAM + 1];
    const size_t n = length < size_t(SKNT_LAN_BEACON_MAX_DATAGRAM) ? length : size_t(SKNT_LAN_BEACON_MAX_DATAGRAM);
    std::memcpy(text, data, n);
    text[n] = 0;
    // Lines 1..8 as C strings inside text: each ends at its LF, trailing CR and LF removed.
    const char* lines[8] = {"", "", "", "", "", "", "", ""};
    char* p = text;
    for (int i = 0; i < 8 && *p; i++) {
        lines[i] = p;
        char* lf = std::strchr(p, '\n');
        char* end = lf ? lf : p + std::strlen(p);
        char* next = lf ? lf + 1 : end;
        while (end > p && (end[-1] == '\r' || end[-1] == '\n'))
            end--;
        *end = 0;
        p = next;
    }
    // An endpoint too long for its field (leading zeros) would be stored cut, as another address.
    if (std::strcmp(lines[0], k_magic) != 0 || std::strcmp(lines[1], "ANNOUNCE") != 0 || !lines[2][0]
        || !endpoint_ok(lines[3]) || std::strlen(lines[3]) >= sizeof(SkntLanRoom::endpoint))
        return 0;
    SkntLanRoom room{};
    copy_field(room.room_id, 39, lines[2]);
    copy_field(room.endpoint, 63, lines[3]);
    copy_field(room.game_name, 63, lines[4]);
    copy_field(room.extra1, 31, lines[5]);
    copy_field(room.extra2, 63, lines[6]);
    int32_t v[4];
    if (scan_numbers(lines[7], v)) {
        room.password = v[0] ? 1 : 0;
        room.players = v[1];
        room.max_players = v[2];
        room.started = v[3] ? 1 : 0;
    }
    store_room(beacon, room, sknt_os_monotonic_ms());
    return 1;
}

int sknt_lan_beacon_listen_pump(SkntLanBeacon* beacon)
{
    if (!beacon || beacon->publisher || !sknt_os_socket_valid(beacon->socket))
        return 0;
    int accepted = 0;
    char buf[SKNT_LAN_BEACON_MAX_DATAGRAM];
    for (;;) {
        const int n = sknt_os_recvfrom(beacon->socket, buf, sizeof buf, nullptr, nullptr);
        if (n < 0)
            break;
        accepted += sknt_lan_beacon_listen_inject(beacon, buf, size_t(n));
    }
    return accepted;
}

int sknt_lan_beacon_lookup(const SkntLanBeacon* beacon, const char* room_id, char* out, size_t size)
{
    if (!beacon || !room_id)
        return 0;
    const uint64_t now = sknt_os_monotonic_ms();
    for (uint32_t i = 0; i < beacon->seen_filled; i++) {
        const SkntLanSeenRoom& s = beacon->seen[i];
        if (std::strcmp(s.room.room_id, room_id) != 0)
            continue;
        if (!is_fresh(s.heard_ms, now))
            return 0;
        if (out && size)
            std::snprintf(out, size, "%s", s.room.endpoint);
        return 1;
    }
    return 0;
}

int sknt_lan_beacon_count(const SkntLanBeacon* beacon)
{
    if (!beacon)
        return 0;
    const uint64_t now = sknt_os_monotonic_ms();
    int n = 0;
    for (uint32_t i = 0; i < beacon->seen_filled; i++)
        n += is_fresh(beacon->seen[i].heard_ms, now) ? 1 : 0;
    return n;
}

int sknt_lan_beacon_get(const SkntLanBeacon* beacon, int index, SkntLanRoom* out)
{
    if (!beacon || !out || index < 0)
        return 0;
    const uint64_t now = sknt_os_monotonic_ms();
    for (uint32_t i = 0; i < beacon->seen_filled; i++) {
        if (!is_fresh(beacon->seen[i].heard_ms, now))
            continue;
        if (index-- == 0) {
            *out = beacon->seen[i].room;
            return 1;
        }
    }
    return 0;
}
