// Fuzz target for the episode control messages a peer sends the rollback driver: begins,
// refusals, aborts and commits (RB_SYNC), sealed rows, baselines, posts and resolutions reach a
// running two-seat session through a fake ICE carrier, made as the peer's encoder makes them
// from the input's fields, and the driver's pump takes them while the session's tick moves and
// the driver begins episodes of its own. Every stash must stay bounded and no load may be asked
// of a tick the ring does not hold.
#include "fuzz/fuzz_ice_session.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_state.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using fuzz_ice::k_word;

void sample(uint32_t tick, SkntInput* out, void*) { *out = SkntInput{tick, 8, {0xFF, 0xFF}, 1}; }
void publish(uint32_t, const SkntInput*, int, void*) {}

uint32_t word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Ticks near the ring's (100..140) most of the time, anything otherwise.
uint32_t tick_of(const uint8_t* p) { return p[3] & 0x80 ? word(p) : 90 + word(p) % 64; }

// One 24-byte record: a message of the peer (slot 1), its fields from the bytes.
std::vector<uint8_t> message(const uint8_t* p)
{
    std::vector<uint8_t> b(SKNT_PROTO_MAX_DATAGRAM);
    const uint32_t epoch = p[1] & 1 ? word(p + 4) : 8u * (p[1] >> 1 & 7) + (p[1] >> 4 & 7);
    const uint32_t a = tick_of(p + 8), c = tick_of(p + 12), d = tick_of(p + 16);
    int n = 0;
    switch (p[0] % 6) {
    case 0:
        n = sknt_proto_encode_rb_sync(b.data(), b.size(), SKNT_PROTO_TAG, k_word, 1, epoch, a, c, d, p[20], p[21] % 5,
                                      p[22]);
        break;
    case 1: {
        SkntInputFrame rows[SKNT_PROTO_MAX_SEAL_ROWS] = {};
        for (int i = 0; i < SKNT_PROTO_MAX_SEAL_ROWS; i++) {
            rows[i].buttons = uint16_t(word(p + 8) >> i);
            rows[i].present = uint8_t(p[22] >> (i & 7) & 1);
        }
        n = sknt_proto_encode_rb_seal_rows(b.data(), b.size(), SKNT_PROTO_TAG, k_word, 1, epoch, c, d, p[20] % 10,
                                           p[21] % 70, rows, 1 + p[23] % SKNT_PROTO_MAX_SEAL_ROWS);
        break;
    }
    case 2:
        n = sknt_proto_encode_rb_baseline(b.data(), b.size(), SKNT_PROTO_TAG, k_word, 1, epoch, c, word(p + 16),
                                          p[20] & 1, word(p + 8), p[21]);
        break;
    case 3:
        n = sknt_proto_encode_rb_post(b.data(), b.size(), SKNT_PROTO_TAG, k_word, 1, epoch, d, word(p + 8),
                                      word(p + 12), p[20]);
        break;
    default:
        n = sknt_proto_encode_rb_resolved(b.data(), b.size(), SKNT_PROTO_TAG, k_word, 1, c);
        break;
    }
    b.resize(n > 0 ? size_t(n) : 0);
    return b;
}

void check_bounds(void)
{
    for (const NpRbStashRows& st : g_stash_seal_rows)
        if (st.count > NP_RB_STASH_ROW_CAP)
            std::abort();
    // A guest's media key frame episode may wait for a tick it does not hold: the host's key
    // frame of it becomes the pin. The host itself has nothing to wait for.
    const bool key_frame_due = g_media_kf_episode && !g_media_kf_ready && g_rb_bind.local_slot && *g_rb_bind.local_slot;
    if (g_pending_load_valid && !g_live_realign_pending && !rbe_snap_ring_has(g_snaps, g_pending_load_tick) &&
        !(g_pin_valid && g_pin_tick == g_pending_load_tick) && !key_frame_due)
        std::abort();
    if (sknt_rb_is_active(g_rb) && sknt_rb_inputs_sealed(g_rb) &&
        sknt_rb_get_seal_span(g_rb) > g_rb->config.seal_capacity)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    fuzz_ice::Feed feed;
    SkntSession* s = fuzz_ice::session(2, 0, {sample, publish, nullptr, nullptr, nullptr}, &feed);
    s->state = 3;
    sknt_session_set_sim_tick(s, 120);

    static CPUState cpu;
    CPUState* cpu_ptr = &cpu;
    static SkntInputHistory history;
    static SkntHashConfirm hc;
    sknt_ih_reset(&history, 2);
    sknt_hc_reset(&hc);
    if (mode & 1)
        sknt_hc_prime_after(&hc, 112);
    u32 bios = 1, entry = 0x80010000u;
    int seats = 2, local = mode >> 1 & 1, delay = 2;
    PsxNetplayRbBinding binding{&s, &cpu_ptr, &history, &hc, &bios, &entry, &seats, &local, &delay, nullptr, nullptr};
    const u32 saved_peers = g_np_peer_seats;
    g_np_peer_seats = mode & 4 ? 0x6 : 0x2;
    psx_netplay_rb_bind(&binding);
    psx_netplay_rb_start();
    if (!g_rb || !g_snaps)
        std::abort();
    for (u32 t = 96; t <= 128; t += mode & 8 ? 16 : 4)
        rbe_snap_ring_store(g_snaps, t, std::malloc(1), 1);
    if (mode & 16) {
        g_agreed_valid = 1;
        g_agreed_through = g_agreed_span_lo = 112;
    }

    for (size_t at = 1; at + 24 <= size; at += 24) {
        const uint8_t* p = data + at;
        feed.datagrams.push_back(message(p));
        sknt_session_pump(s);
        psx_netplay_rb_pump();
        check_bounds();
        switch (p[23] >> 5) {
        case 0:
            sknt_session_set_sim_tick(s, sknt_session_sim_tick(s) + 1 + p[2] % 8);
            break;
        case 1:
            psx_netplay_rb_begin_rewind(tick_of(p + 8), int(int8_t(p[20])));
            break;
        case 2:
            abort_episode("fuzz");
            break;
        default:
            break;
        }
        check_bounds();
    }
    psx_netplay_rb_shutdown();
    psx_netplay_rb_bind(nullptr);
    g_np_peer_seats = saved_peers;
    sknt_session_destroy(s);
    return 0;
}
