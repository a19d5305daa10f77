// Fuzz target for a session's receive loop: arbitrary datagrams reach a session through a fake
// ICE carrier, then the pump, admission, the state and queue takers run. The first byte picks
// the side (host or guest), the player count, whether the session already runs and whether each
// datagram's tag, session word and trailer are made right (so the handlers, not the decoder,
// see most inputs); the rest is datagrams, each after a 2-byte little-endian length.
#include "fuzz/fuzz_ice_session.h"
#include "netplay/lib/sknt_session_queues.h"
#include "netplay/lib/sknt_session_state.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using fuzz_ice::k_word;

void sample(uint32_t tick, SkntInput* out, void*)
{
    out->length = uint16_t(tick % 40); // lengths above 32 are cut by the session
    memset(out->payload, int(tick), sizeof out->payload);
}

void publish(uint32_t, const SkntInput* inputs, int count, void*)
{
    for (int i = 0; i < count; i++)
        if (inputs[i].length > SKNT_PROTO_MAX_PAYLOAD)
            std::abort();
}

void repair(std::vector<uint8_t>& d)
{
    if (d.size() < 14)
        return;
    const uint32_t tag = SKNT_PROTO_TAG;
    for (int i = 0; i < 4; i++) {
        d[size_t(i)] = uint8_t(tag >> (8 * i));
        d[size_t(6 + i)] = uint8_t(k_word >> (8 * i));
    }
    uint32_t h = sknt_proto_checksum(d.data(), d.size() - 4);
    for (int i = 0; i < 4; i++)
        d[d.size() - 4 + size_t(i)] = uint8_t(h >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t mode = data[0];
    fuzz_ice::Feed feed;
    for (size_t at = 1; at + 2 <= size;) {
        size_t n = size_t(data[at] | data[at + 1] << 8) % 1400;
        at += 2;
        if (n > size - at)
            n = size - at;
        feed.datagrams.emplace_back(data + at, data + at + n);
        if (mode & 0x80)
            repair(feed.datagrams.back());
        at += n;
    }
    SkntSession* s = fuzz_ice::session(uint8_t(2 + (mode >> 1 & 3)), uint8_t(mode & 1),
                                       {sample, publish, nullptr, nullptr, nullptr}, &feed);
    s->state = mode & 0x08 ? 3 : 1;
    if (mode & 0x10)
        sknt_session_set_rb_peer_slot(s, mode & 0x20 ? 1 : 0);
    uint8_t blob[64] = {1, 2, 3};
    if (mode & 0x40)
        sknt_session_state_begin(s, s->host ? 2 : 5, 0, blob, sizeof blob);
    for (int round = 0; round < 64 && !feed.datagrams.empty(); round++) {
        sknt_session_pump(s);
        if (sknt_session_try_admit(s, sknt_session_sim_tick(s)))
            sknt_session_advance(s);
        const uint8_t* buf = nullptr;
        uint32_t got = 0;
        if (sknt_session_state_take_ready(s, nullptr, nullptr, &buf, &got)) {
            if (!buf || got < 1 || got > SKNT_STATE_MAX_BYTES)
                std::abort();
            volatile uint8_t first = buf[0], last = buf[got - 1];
            (void)first;
            (void)last;
            sknt_session_state_finish(s, round & 1);
        }
        if (sknt_session_state_probe_pending(s, nullptr, nullptr, nullptr, nullptr))
            sknt_session_state_probe_reply(s, round & 1);
        SkntInputFrame rows[SKNT_PROTO_MAX_SEAL_ROWS];
        uint16_t count = 0;
        while (sknt_session_take_rb_seal_rows(s, nullptr, nullptr, nullptr, nullptr, nullptr, rows, &count))
            if (count > SKNT_PROTO_MAX_SEAL_ROWS)
                std::abort();
        while (sknt_session_take_rb_sync(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        }
        char text[32];
        sknt_session_take_modset(s, text, sizeof text);
        uint8_t status = 0;
        while (sknt_session_take_modset_ack(s, &status, text, sizeof text))
            if (strlen(text) >= sizeof text)
                std::abort();
    }
    SkntSessionStats st;
    sknt_session_get_stats(s, &st);
    // The delay starts at 2 and changes only within the request's range; no peer report lifts the
    // peer-held tick above what this side produced.
    if (st.committed_delay < 2 || st.committed_delay > 20)
        std::abort();
    if (s->config.player_count < 3 && s->peer_held_tick > sknt_ring_highest_valid(&s->rings[0]))
        std::abort();
    s->transport.kind = SKNT_TRANSPORT_NONE; // the feed is not the session's to free
    sknt_session_destroy(s);
    return 0;
}
