// What the session fuzz targets share: a queue of datagrams standing in for the ICE carrier
// (what the session sends is only counted) and a session made on it with the targets' settings.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "netplay/lib/sknt_proto.h"
#include "netplay/lib/sknt_session.h"

namespace fuzz_ice {

constexpr uint32_t k_word = 0x51E55107u;

struct Feed {
    std::deque<std::vector<uint8_t>> datagrams;
    size_t sent = 0;
};

inline int send(void* agent, const void*, size_t length)
{
    static_cast<Feed*>(agent)->sent++;
    return int(length);
}

inline int recv(void* agent, void* buf, size_t capacity, size_t* out_length)
{
    auto* f = static_cast<Feed*>(agent);
    if (f->datagrams.empty())
        return 1;
    std::vector<uint8_t> d = std::move(f->datagrams.front());
    f->datagrams.pop_front();
    *out_length = d.size() < capacity ? d.size() : capacity;
    if (*out_length)
        memcpy(buf, d.data(), *out_length); // an empty datagram has no buffer
    return 0;
}

// A session of player_count seats, this one local_slot, input delay 2 and resend depth 3,
// carried by feed (which stays the caller's). Aborts when it cannot be made.
inline SkntSession* session(uint8_t player_count, uint8_t local_slot, const SkntSessionCallbacks& cb, Feed* feed)
{
    SkntSessionConfig cfg{};
    cfg.player_count = player_count;
    cfg.local_slot = local_slot;
    cfg.input_delay = 2;
    cfg.resend_depth = 3;
    cfg.session_word = k_word;
    cfg.tag = SKNT_PROTO_TAG;
    SkntSession* s = sknt_session_create(&cfg, &cb);
    if (!s)
        std::abort();
    s->transport.kind = SKNT_TRANSPORT_ICE;
    s->transport.ice_send = send;
    s->transport.ice_recv = recv;
    s->transport.single_agent = feed;
    return s;
}

} // namespace fuzz_ice
