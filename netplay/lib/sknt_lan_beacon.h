// LAN room beacons: the host of an online lobby room announces, by broadcast on the local
// network, the LAN endpoint of its room, and other machines there learn it by the room's id,
// so players behind the same router connect directly.
//
// An announcement is one text datagram of at most 511 bytes, lines ended by LF: "SKNTBC1",
// "ANNOUNCE", room id, endpoint, game name, two extra texts, and
// "pw=%d players=%d max=%d started=%d". An endpoint is a private dotted IPv4 address (10/8,
// 172.16/12, 192.168/16), ':' and a port 1..65535, nothing else: publishing and receiving
// refuse any other. A publisher sends once a second to 255.255.255.255 on its port; a
// listener keeps the last 32 rooms it heard and answers for those heard within 5,000 ms
// (times of sknt_os_monotonic_ms). One thread, the caller's.
#pragma once

#include "netplay/lib/sknt_os.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t SKNT_LAN_BEACON_PORT = 48777;
inline constexpr int SKNT_LAN_BEACON_ROOMS = 32;
inline constexpr uint64_t SKNT_LAN_BEACON_FRESH_MS = 5000;
inline constexpr uint64_t SKNT_LAN_BEACON_PERIOD_MS = 1000;
inline constexpr int SKNT_LAN_BEACON_MAX_DATAGRAM = 511;

struct SkntLanRoom {
    char room_id[40];   // required
    char endpoint[64];  // required, must pass the endpoint test
    char game_name[64];
    char extra1[32];    // carried; empty in every announcement this system makes
    char extra2[64];
    int32_t password;   // 0 or 1
    int32_t players;
    int32_t max_players;
    int32_t started;    // 0 or 1
};

struct SkntLanSeenRoom {
    SkntLanRoom room;
    uint64_t heard_ms;
};

struct SkntLanBeacon {
    SkntSocket socket;
    uint16_t port;      // the publisher's destination, the listener's own
    uint32_t publisher; // 1 publisher, 0 listener
    SkntLanRoom room;   // what a publisher announces
    uint64_t next_announce_ms; // 0: at once
    SkntLanSeenRoom seen[SKNT_LAN_BEACON_ROOMS];
    uint32_t seen_filled; // table slots ever filled
};

// port 0 means 48777. 0 and *out set, or -1 with nothing allocated.
int sknt_lan_beacon_publish_open(SkntLanBeacon** out, uint16_t port);
int sknt_lan_beacon_listen_open(SkntLanBeacon** out, uint16_t port);
// Closes the socket, frees the beacon and nulls *beacon; null is ignored.
void sknt_lan_beacon_close(SkntLanBeacon** beacon);

// The announced room from three texts (the other fields zero), sent at the next tick: 0, or
// -1 with the room cleared when the beacon is no publisher, the id is empty or the endpoint
// fails the test.
int sknt_lan_beacon_publish_set(SkntLanBeacon* beacon, const char* room_id, const char* endpoint,
                                const char* game_name);
int sknt_lan_beacon_publish_set_room(SkntLanBeacon* beacon, const SkntLanRoom* room);
// Sends the announcement when it is due: 0 (sent or not due), or -1 for no beacon, a
// listener, no socket, a room that cannot be formatted or a failed send (tried again at the
// next tick).
int sknt_lan_beacon_publish_tick(SkntLanBeacon* beacon);
// The announcement text of room into buf (size at least 32): its length, or -1. Line breaks in
// the texts go as spaces.
int sknt_lan_beacon_format_announce(const SkntLanRoom* room, char* buf, size_t size);

// Reads every pending datagram and injects it: how many were accepted.
int sknt_lan_beacon_listen_pump(SkntLanBeacon* beacon);
// One datagram into the table: 1 when accepted as an announcement. A publisher takes none.
int sknt_lan_beacon_listen_inject(SkntLanBeacon* beacon, const void* data, size_t length);
// 1 and the endpoint (cut to size) of room_id when it was heard within 5,000 ms, else 0.
int sknt_lan_beacon_lookup(const SkntLanBeacon* beacon, const char* room_id, char* out, size_t size);
int sknt_lan_beacon_count(const SkntLanBeacon* beacon); // rooms heard within 5,000 ms
// 1 and a copy of the index-th of those rooms (table order), else 0.
int sknt_lan_beacon_get(const SkntLanBeacon* beacon, int index, SkntLanRoom* out);
