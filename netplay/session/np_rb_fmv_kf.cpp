// Media key frames: an episode through movie media loads one machine's snapshot of the load tick
// on every machine instead of each machine's own (their movie state may differ). The host
// probes the peers with the snapshot's size and checksum and sends it (state transfer kind 3)
// to a peer that lacks it; a received one passes the snapshot header check before it becomes
// the pin, which the load then applies through the snapshot reader. A refused one aborts.
// While the platform is held non-deterministic after a movie, the host also streams key frame
// episodes at the persisting fork every 16 ticks until the peers accept the fork.
#include "netplay/session/np_rb_fmv.h"

#include "netplay/lib/sknt_proto.h"
#include "netplay/lib/sknt_session_state.h"
#include "netplay/session/netplay_rb.h"
#include "netplay/session/netplay_rb_sync.h"
#include "runtime/snapshot/snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr u32 k_stream_iv = 16;
constexpr u32 k_stream_cap = 6;

u32 s_no_snap_load = u32(-1);

int local_slot(void) { return g_rb_bind.local_slot ? *g_rb_bind.local_slot : 0; }

u32 episode_load(void) { return sknt_rb_get_load_tick(g_rb); }

// Two copies of a blob: one becomes the pin, one the ring's entry for tick. 0 out of memory.
int install(u32 tick, const void* data, size_t size)
{
    u8* pin = static_cast<u8*>(std::malloc(size));
    u8* ring = static_cast<u8*>(std::malloc(size));
    if (!pin || !ring) {
        std::free(pin);
        std::free(ring);
        return 0;
    }
    std::memcpy(pin, data, size);
    std::memcpy(ring, data, size);
    pin_replace(tick, pin, size);
    if (!rbe_snap_ring_store(g_snaps, tick, ring, size))
        std::free(ring);
    g_media_kf_ready = 1;
    return 1;
}

} // namespace

int rb_media_kf_seal_local(u32 tick)
{
    size_t size = 0;
    const void* data = rbe_snap_ring_peek(g_snaps, tick, &size);
    if (!data || !size)
        return 0;
    return install(tick, data, size);
}

int psx_netplay_rb_media_kf_busy(void)
{
    return sknt_rb_is_active(g_rb) && g_media_kf_episode && !g_media_kf_ready;
}

int psx_netplay_rb_media_kf_probe_match(u32 size, u32 checksum)
{
    if (!sknt_rb_is_active(g_rb))
        return 0;
    const u32 load = episode_load();
    size_t have = 0;
    const void* data = rbe_snap_ring_peek(g_snaps, load, &have);
    if (!data || have != size || sknt_checksum(data, have) != checksum)
        return 0;
    if (size && load)
        media_crc_note(load);
    // A pin that could not be sealed must be sent after all.
    if (!rb_media_kf_seal_local(load))
        return 0;
    if (load > g_media_crc_peer_match_through)
        g_media_crc_peer_match_through = load;
    return 1;
}

void psx_netplay_rb_media_kf_on_ready(const u8* data, u32 size)
{
    if (!sknt_rb_is_active(g_rb) || !g_media_kf_episode || g_media_kf_ready)
        return;
    const u32 load = episode_load();
    if (data) {
        u32 bios = 0, entry = 0;
        char why[256] = "";
        if (!size || !rb_header_words(&bios, &entry) ||
            !boot_state_check_buffer(data, size, bios, entry, why, sizeof why)) {
            std::fprintf(stderr, "corvane: rb MEDIA-KF install reject load=%u bytes=%zu — %s\n", load, size_t(size),
                         why[0] ? why : "unknown");
            g_media_kf_sending = 0;
            abort_episode("MEDIA-KF install integrity reject");
            return;
        }
        if (install(load, data, size))
            std::fprintf(stderr, "corvane: rb MEDIA-KF installed load=%u bytes=%zu\n", load, size_t(size));
        else
            std::fprintf(stderr, "corvane: rb MEDIA-KF install FAILED load=%u bytes=%zu\n", load, size_t(size));
    } else {
        rb_media_kf_seal_local(load);
    }
    g_media_kf_sending = 0;
}

void rb_media_kf_host_drive(void)
{
    SkntSession* s = rb_session();
    if (!s || !g_media_kf_episode || !sknt_rb_is_active(g_rb) || g_media_kf_ready || local_slot() != 0)
        return;
    if (sknt_session_state_busy(s) && !g_media_kf_sending)
        return;
    const u32 load = episode_load();
    size_t size = 0;
    const u8* snap = static_cast<const u8*>(rbe_snap_ring_peek(g_snaps, load, &size));
    if (!snap || !size) {
        if (s_no_snap_load != load) {
            s_no_snap_load = load;
            std::fprintf(stderr, "corvane: rb MEDIA-KF host — no snap at load=%u\n", load);
        }
        return;
    }
    const u32 bios = g_rb_bind.bios_checksum ? *g_rb_bind.bios_checksum : 0;
    const u32 entry = g_rb_bind.entry_word ? *g_rb_bind.entry_word : 0;
    if (!bios || !entry) {
        std::fprintf(stderr, "corvane: rb MEDIA-KF host — integrity unset (bios=%08x entry=%08x)\n", bios, entry);
        abort_episode("MEDIA-KF integrity unset");
        return;
    }
    char why[256] = "";
    if (!boot_state_check_buffer(snap, size, bios, entry, why, sizeof why)) {
        std::fprintf(stderr, "corvane: rb MEDIA-KF host — snap reject load=%u — %s\n", load, why[0] ? why : "unknown");
        abort_episode("MEDIA-KF snap integrity reject");
        return;
    }
    if (!g_media_kf_host_armed) {
        const u32 crc = sknt_checksum(snap, size);
        if (sknt_session_state_probe(s, 3, 0, u32(size), crc) == 0) {
            g_media_kf_host_armed = 1;
            std::fprintf(stderr, "corvane: rb MEDIA-KF probe load=%u bytes=%zu crc=%08x\n", load, size, crc);
        }
        return;
    }
    int all = 0;
    if (g_media_kf_sending || !sknt_session_state_probe_take_reply(s, &all))
        return;
    sknt_session_state_probe_finish(s);
    if (all) {
        if (rb_media_kf_seal_local(load)) {
            if (load > g_media_crc_peer_match_through)
                g_media_crc_peer_match_through = load;
            std::fprintf(stderr, "corvane: rb MEDIA-KF hash match load=%u — local pin sealed\n", load);
        }
        return;
    }
    // The session copies the bytes; sealing afterwards replaces the ring's buffer.
    if (sknt_session_state_begin(s, 3, 0, snap, u32(size)) != 0) {
        std::fprintf(stderr, "corvane: rb MEDIA-KF begin FAILED load=%u\n", load);
        g_media_kf_host_armed = 0;
        return;
    }
    g_media_kf_sending = 1;
    rb_media_kf_seal_local(load);
    std::fprintf(stderr, "corvane: rb MEDIA-KF transfer start load=%u bytes=%zu\n", load, size);
}

void rb_platform_kf_stream_step(void)
{
    SkntSession* s = rb_session();
    if (!s || !(g_fmv_platform_nondet || g_fmv_desync_unmatched) || !rb_media_kf_enabled() ||
        sknt_rb_is_active(g_rb) || sknt_session_state_busy(s) || local_slot() != 0)
        return;
    const u32 sim = sknt_session_sim_tick(s);
    if (g_platform_kf_next_sim && sim < g_platform_kf_next_sim)
        return;
    u32 fork = 0;
    if (SkntHashConfirm* hc = g_rb_bind.hash_confirm) {
        u32 local = 0, peer = 0;
        if (!sknt_hc_peek_mismatch(hc, &fork, &local, &peer)) {
            g_platform_kf_next_sim = sim + k_stream_iv;
            return;
        }
    }
    if (!fork)
        fork = sim ? sim : 1;
    if (g_accepted_platform_fork && fork == g_accepted_platform_fork) {
        g_platform_kf_next_sim = sim + k_stream_iv;
        return;
    }
    const u32 first = fork;
    const bool stale = (g_post_fmv_heal_fork_tick && fork == g_post_fmv_heal_fork_tick) ||
                       (g_post_fmv_platform_keep_tick && fork == g_post_fmv_platform_keep_tick + 1);
    if (stale && fork < sim) {
        std::fprintf(stderr, "corvane: rb §115 KF stream ride host tip fork=%u→%u sim=%u (stale tip+1)\n", fork, sim,
                     sim);
        fork = sim;
    }
    if (!stale) {
        g_platform_kf_stream_count = 0;
    } else if (++g_platform_kf_stream_count > k_stream_cap) {
        std::fprintf(stderr, "corvane: rb §115 KF stream CAP fork=%u count=%u sim=%u — accept platform tip+1\n", first,
                     g_platform_kf_stream_count, sim);
        const u32 keep = g_post_fmv_platform_keep_tick;
        rb_post_fmv_platform_accept(keep >= sim ? keep : sim - 1, first, "KF stream limit at stale tip+1");
        return;
    }
    g_post_fmv_heal_requested = 1;
    g_post_fmv_heal_loop_count = 0;
    g_platform_kf_next_sim = sim + k_stream_iv;
    std::fprintf(stderr, "corvane: rb §114 KF stream begin fork=%u stream_mm=%u sim=%u (platform nondet; stream=%u)\n",
                 first, fork, sim, g_platform_kf_stream_count);
    const int seats = g_rb_bind.seat_count ? *g_rb_bind.seat_count : 2;
    psx_netplay_rb_begin_rewind(fork, seats > 1 ? 1 : 0);
}

void np_rb_fmv_kf_reset(void) { s_no_snap_load = u32(-1); }
