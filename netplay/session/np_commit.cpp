// Frame commits and divergence: the digest of every admitted tick (with the device digests
// every 32nd tick) to the confirmation record and the peers, the peers' commits back, and the
// first tick where the two disagree, reported once per match; the host of a rollback match
// asks for a recovery rewind when a fork persists.
#include "netplay/session/np_commit.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_rb.h"
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_reconcile.h"
#include "netplay/session/np_state.h"

#include "netplay/lib/sknt_session_queues.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/spu/spu_snapshot.h"
#include "runtime/snapshot/netplay_snap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr u32 k_ring = 128;
constexpr u32 k_none = 0xFFFFFFFFu;

NpPartRecord s_part_ring[k_ring];
u8 s_core_diverge_logged;
u32 s_last_dig_line = k_none, s_last_dig_core;
u32 s_fork_tick = k_none;
u32 s_fork_first_sim;
u32 s_fork_last_attempt_sim;
bool s_fork_attempted;
u32 s_heal_reported = k_none;

// The commits still to be sent again: each rides along with the next two sends, so one lost
// datagram no longer holds the peers' confirmation (a repeat is a no-op where it arrives).
struct RepeatCommit {
    u32 tick, digest, left;
};
RepeatCommit s_repeats[2];
u32 s_repeat_count;

bool in_session(void) { return g_np.active && g_np.session; }

// CRC-32 of the SPU then the MDEC digest, each as four little-endian bytes.
u32 aux_of(u32 spu, u32 mdec)
{
    const u8 b[8] = {u8(spu), u8(spu >> 8), u8(spu >> 16), u8(spu >> 24),
                     u8(mdec), u8(mdec >> 8), u8(mdec >> 16), u8(mdec >> 24)};
    return crc32_compute(b, sizeof b);
}

void spu_parts_line(u32 tick)
{
    static const bool on = psx_switch_on("PSX_RB_SPU_PARTS");
    static bool announced;
    if (!on)
        return;
    if (!announced) {
        announced = true;
        std::fputs("corvane: rb SPU part digests on (PSX_RB_SPU_PARTS=1 — regs/voices/tail)\n", stderr);
    }
    u32 parts[3];
    spu_snapshot_part_digests(parts);
    std::fprintf(stderr, "corvane: rb spu parts sim=%u regs=%08x voices=%08x tail=%08x\n", tick, parts[0], parts[1],
                 parts[2]);
}

void heal_gap(void)
{
    if (!sknt_hc_heal_stale_gap(&g_np.hc))
        return;
    const u32 resolved = sknt_hc_resolved_through(&g_np.hc);
    if (resolved != s_heal_reported) {
        s_heal_reported = resolved;
        std::fprintf(stderr, "corvane: rb hash_confirm heal stale gap → resolved=%u\n", resolved);
    }
}

// A tick sent again (a replay, a load) drops the repeats still due: they carry the state from
// before it and must not reach the peer after the new one.
void send_commit(u32 tick, u32 digest)
{
    if (s_repeat_count && tick <= s_repeats[s_repeat_count - 1].tick)
        s_repeat_count = 0;
    sknt_session_send_rb_frame_commit(g_np.session, tick, digest);
    u32 kept = 0;
    for (u32 i = 0; i < s_repeat_count; i++) {
        RepeatCommit r = s_repeats[i];
        sknt_session_send_rb_frame_commit(g_np.session, r.tick, r.digest);
        if (--r.left)
            s_repeats[kept++] = r;
    }
    s_repeats[kept++] = RepeatCommit{tick, digest, 2};
    s_repeat_count = kept;
}

// The host of a rollback match rewinds a fork that persisted 16 ticks without a pad
// misprediction; attempts repeat every 32 ticks (256 under the baseline fork cap).
void recovery_rewind(u32 tick)
{
    if (!g_np.rollback || !g_np.is_host || psx_netplay_rb_platform_fork_accepted(tick) ||
        psx_netplay_rb_active() || psx_netplay_rb_tip_holding() || psx_netplay_rb_load_pending() ||
        psx_netplay_rb_rewind_suppressed() || psx_netplay_rb_fmv_rewind_blocked() ||
        psx_netplay_rb_episode_fmv_unsafe(tick))
        return;
    const u32 now = sknt_session_sim_tick(g_np.session);
    if (tick != s_fork_tick) {
        s_fork_tick = tick;
        s_fork_first_sim = now;
        return;
    }
    if (now - s_fork_first_sim < 16)
        return;
    const bool cap = psx_netplay_rb_baseline_fork_cap() != 0;
    const u32 spacing = cap ? 256 : 32;
    if (s_fork_attempted && s_fork_last_attempt_sim <= now && now - s_fork_last_attempt_sim < spacing)
        return;
    s_fork_attempted = true;
    s_fork_last_attempt_sim = now;
    std::fprintf(stderr,
                 "corvane: rb hc-fork recovery begin t=%u (persisted %u ticks, no pad mispredict — state resync "
                 "episode%s)\n",
                 tick, now - s_fork_first_sim, cap ? "; fork_cap backoff" : "");
    psx_netplay_rb_request_post_fmv_heal_kf();
    psx_netplay_rb_begin_rewind(tick, g_np.seats < 2 ? g_np.local_slot : 1);
}

} // namespace

void np_divergence_reset(void)
{
    std::memset(s_part_ring, 0, sizeof s_part_ring);
    s_core_diverge_logged = 0;
    s_last_dig_line = k_none;
    s_fork_tick = k_none;
    s_fork_first_sim = s_fork_last_attempt_sim = 0;
    s_fork_attempted = false;
    s_repeat_count = 0;
    np_reconcile_reset();
}

int np_part_record(u32 tick, NpPartRecord* out)
{
    const NpPartRecord& r = s_part_ring[tick % k_ring];
    if (!r.valid || r.tick != tick)
        return 0;
    if (out)
        *out = r;
    return 1;
}

int np_test_poke_ram(u32 tick)
{
    static bool parsed, done;
    static unsigned long at, address, value;
    if (!parsed) {
        parsed = true;
        const char* text = psx_switch_text("PSX_TEST_POKE_RAM");
        char* end = nullptr;
        done = true;
        if (text && *text) {
            at = std::strtoul(text, &end, 0);
            if (*end == ':') {
                address = std::strtoul(end + 1, &end, 0);
                if (*end == ':') {
                    value = std::strtoul(end + 1, &end, 0);
                    done = *end != 0 || value > 0xFF;
                }
            }
            if (done)
                std::fprintf(stderr, "corvane: PSX_TEST_POKE_RAM wants tick:address:byte, not '%s'\n", text);
        }
    }
    if (done || tick != at || !g_psx_ram_size)
        return 0;
    done = true;
    g_psx_ram[address & g_psx_ram_mask & (g_psx_ram_size - 1)] = u8(value);
    std::fprintf(stderr, "corvane: PSX_TEST_POKE_RAM sim=%u ram[%06lx]=%02lx\n", tick,
                 address & g_psx_ram_mask & (g_psx_ram_size - 1), value);
    return 1;
}

void np_emit_frame_commit(u32 tick)
{
    if (!g_np.cpu || !g_np.session)
        return;
    const bool resim = psx_netplay_rb_is_resimulating() != 0;
    if (g_np.rollback && psx_netplay_rb_tip_holding() && !resim)
        return;
    // A movie frame shown in 24 bits is not digested alike on every peer while it is decoded.
    if (gpu_display_is_depth24() && mdec_recently_active(8) && !resim)
        return;
    np_test_poke_ram(tick);
    CPUState presented{};
    psx_netplay_rb_cpu_for_present_digest(&presented, g_np.cpu);
    NetplayDigestParts p{};
    netplay_core_digest_parts(&presented, &p);
    NpPartRecord r{tick, p.cpu, p.clocks, p.timers, p.ram, p.dirty, p.mod, p.core, 0, 0, 0, 0, 0, 1};
    const bool devices = tick % 32 == 0;
    if (devices) {
        r.av = netplay_av_digest();
        r.cd = netplay_cdrom_digest();
        r.spu = netplay_spu_digest();
        r.mdec = netplay_mdec_digest();
        r.aux = aux_of(r.spu, r.mdec);
    }
    s_part_ring[tick % k_ring] = r;
    sknt_hc_note_local(&g_np.hc, tick, p.core);
    if (tick == 0)
        psx_netplay_rb_boot_dig0_note_local(p.core);
    send_commit(tick, p.core);
    heal_gap();
    // A tick run again in another state (a replay that healed a fork) is written again, so the
    // last line of a tick is the state that stood.
    if (devices && (tick != s_last_dig_line || p.core != s_last_dig_core)) {
        s_last_dig_line = tick;
        s_last_dig_core = p.core;
        std::fprintf(stderr,
                     "corvane: rb live dig %s sim=%u core=%08x cpu=%08x clk=%08x tim=%08x ram=%08x dirty=%08x "
                     "mod=%08x av=%08x cd=%08x spu=%08x mdec=%08x aux=%08x\n",
                     "local", tick, r.core, r.cpu, r.clocks, r.timers, r.ram, r.dirty, r.mod, r.av, r.cd, r.spu,
                     r.mdec, r.aux);
        spu_parts_line(tick);
    }
    np_check_core_diverge();
}

void np_drain_peer_frame_commits(void)
{
    if (!in_session())
        return;
    u32 tick = 0, digest = 0;
    while (sknt_session_take_rb_frame_commit(g_np.session, &tick, &digest)) {
        if (g_np.rollback && psx_netplay_rb_ignore_peer_frame_commit(tick, digest))
            continue;
        if (tick == 0)
            psx_netplay_rb_boot_dig0_note_peer(digest);
        const int from = sknt_session_rb_last_take_from(g_np.session);
        sknt_hc_note_peer_from(&g_np.hc, u32(from < 0 ? 0 : from), tick, digest);
    }
    heal_gap();
    np_check_core_diverge();
}

int np_check_core_diverge(void)
{
    u32 tick = 0, local = 0, peer = 0;
    if (!sknt_hc_peek_mismatch(&g_np.hc, &tick, &local, &peer)) {
        s_fork_tick = k_none;
        return 0;
    }
    if (psx_netplay_rb_abort_resim_core_mismatch(tick, local, peer))
        return 1;
    recovery_rewind(tick);
    if (!s_core_diverge_logged) {
        s_core_diverge_logged = 1;
        NpPartRecord r{};
        if (np_part_record(tick, &r))
            std::fprintf(stderr,
                         "corvane: rb FIRST CORE DIVERGE sim=%u local=%08x peer=%08x | local parts cpu=%08x clk=%08x "
                         "tim=%08x ram=%08x dirty=%08x av=%08x cd=%08x spu=%08x mdec=%08x aux=%08x (compare peer rb "
                         "live dig at same sim)\n",
                         tick, local, peer, r.cpu, r.clocks, r.timers, r.ram, r.dirty, r.av, r.cd, r.spu, r.mdec,
                         r.aux);
        else
            std::fprintf(stderr,
                         "corvane: rb FIRST CORE DIVERGE sim=%u local=%08x peer=%08x (local parts aged out of ring — "
                         "see prior rb live dig lines)\n",
                         tick, local, peer);
        std::fflush(stderr);
    }
    return 0;
}

void psx_netplay_hc_fork_recovery_restart(void)
{
    if (!g_np.session)
        return;
    const u32 now = sknt_session_sim_tick(g_np.session);
    s_fork_first_sim = now;
    std::fprintf(stderr, "corvane: rb hc-fork recovery restart (sim=%u — fresh persist)\n", now);
}

void psx_netplay_hc_fork_recovery_clear(void)
{
    s_fork_tick = k_none;
    s_fork_first_sim = s_fork_last_attempt_sim = 0;
    s_fork_attempted = false;
}
