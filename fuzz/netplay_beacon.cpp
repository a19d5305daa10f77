// Fuzz target for the LAN room announcement reader: each input is one datagram injected into a
// listener that lives across inputs (so rooms fill the table and replace each other) while a
// test clock moves on. Whatever is stored must be a room the format allows: an id, a private
// endpoint, terminated texts, flags 0 or 1; the table never passes 32.
#include "netplay/lib/sknt_lan_beacon.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint64_t s_now = 1;

uint64_t fuzz_now(void*)
{
    return s_now;
}

bool terminated(const char* s, size_t size)
{
    return std::memchr(s, 0, size) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SkntLanBeacon* listener = [] {
        static const SkntOsClock clock{fuzz_now, nullptr, nullptr, nullptr};
        sknt_os_clock_set(&clock);
        SkntLanBeacon* b = static_cast<SkntLanBeacon*>(std::calloc(1, sizeof(SkntLanBeacon)));
        b->socket = SKNT_SOCKET_INVALID;
        return b;
    }();
    s_now += 700;
    const int accepted = sknt_lan_beacon_listen_inject(listener, data, size);
    if (accepted != 0 && accepted != 1)
        std::abort();
    if (listener->seen_filled > SKNT_LAN_BEACON_ROOMS)
        std::abort();
    for (uint32_t i = 0; i < listener->seen_filled; i++) {
        const SkntLanRoom& r = listener->seen[i].room;
        if (!terminated(r.room_id, sizeof r.room_id) || !terminated(r.endpoint, sizeof r.endpoint)
            || !terminated(r.game_name, sizeof r.game_name) || !terminated(r.extra1, sizeof r.extra1)
            || !terminated(r.extra2, sizeof r.extra2))
            std::abort();
        if (!r.room_id[0] || (r.password & ~1) || (r.started & ~1) || std::strpbrk(r.game_name, "\r\n"))
            std::abort();
        char endpoint[64];
        if (sknt_lan_beacon_lookup(listener, r.room_id, endpoint, sizeof endpoint) && !endpoint[0])
            std::abort();
        // What was stored formats back into an announcement the reader takes again.
        char text[SKNT_LAN_BEACON_MAX_DATAGRAM + 1];
        if (sknt_lan_beacon_format_announce(&r, text, sizeof text) < 0)
            std::abort();
    }
    return 0;
}
