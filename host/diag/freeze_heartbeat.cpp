// The freeze watchdog's thread, its sampling pass, the wedge classification, the dump
// policy and the heartbeat file (see freeze_heartbeat.h). The thread alone writes the ring,
// the policy and the heartbeat file; the file is formatted into one static buffer and
// published with one rename, so a reader never sees half of it.
#include <cstring>
#include <thread>

#include "host/diag/diag_fmt.h"
#include "host/diag/freeze_state.h"
#include "platform/plat_clock.h"
#include "platform/plat_raw_file.h"
#include "platform/plat_thread_sample.h"
#include "runtime/media/mdec/mdec.h"

namespace {

constexpr u64 k_pass_interval_ns = 100000000ull;
constexpr u32 k_healthy_to_close = 20;
constexpr u32 k_failures_to_close = 3;
constexpr size_t k_heartbeat_bytes = 64 * 1024;
char s_heartbeat[k_heartbeat_bytes];

void heartbeat_thread(void)
{
    for (;;) {
        freeze_heartbeat_pass();
        plat_sleep_ns(k_pass_interval_ns);
    }
}

// The dump policy's two classes: hard freezes, and every other wedge.
bool hard_class(u32 kind) { return kind == WEDGE_HARD_FREEZE; }

void end_episode(FreezeDumpPolicy* p)
{
    p->healthy_streak = 0;
    p->episode_kind = 0;
    p->episode_active = 0;
}

void write_heartbeat_file(const FreezeValues& v)
{
    FreezeWatch& w = g_freeze_watch;
    size_t len = 0;
    const size_t cap = k_heartbeat_bytes;
    if (!diag_append(s_heartbeat, cap, &len, "{\n") || !freeze_append_header(s_heartbeat, cap, &len, v, 0)
        || !diag_append(s_heartbeat, cap, &len, "  \"ring\":[\n"))
        return;
    // Room kept for the list's end, the CPU and memory members and the closing brace.
    constexpr size_t k_tail_room = 8192;
    for (u32 i = 0; i < w.count; i++) {
        char line[512];
        const int n = freeze_format_sample(line, sizeof line, w.ring[freeze_ring_index(i)]);
        if (n <= 0 || size_t(n) + 8 + k_tail_room > cap - len)
            break;
        append_fmt(s_heartbeat, cap, &len, "%s    %s", i ? ",\n" : "", line);
    }
    if (!diag_append(s_heartbeat, cap, &len, "\n  ],\n"))
        return;
    const int n = hb_format_cpu_scratchpad(s_heartbeat + len, int(cap - len));
    if (n <= 0 || size_t(n) >= cap - len)
        return;
    len += size_t(n);
    if (!diag_append(s_heartbeat, cap, &len, "}\n"))
        return;
    plat_raw_replace("psx_freeze_heartbeat.json", "psx_freeze_heartbeat.json.tmp", s_heartbeat, len);
}

int dump_with(const FreezeValues& v)
{
    return freeze_dump_write(v.wall, v.frame, v.cycles, v.reentry_blocks, v.current_func, v.last_store_pc, v.i_stat,
        v.i_mask, v.in_exception, v.total_checks, v.dispatch_count, v.exception_entries, v.sio_stat, v.sio_ctrl,
        v.sio_card_active, v.mc_max_state, v.tx_writes);
}

} // namespace

void freeze_heartbeat_start(const char* backend)
{
    FreezeWatch& w = g_freeze_watch;
    if (w.started.load())
        return;
    if (backend && *backend)
        diag_format(w.backend, sizeof w.backend, "%.31s", backend);
    // The name goes into file names: no separator may lead out of the working folder.
    for (char* p = w.backend; *p; p++)
        if (*p == '/' || *p == '\\' || u8(*p) < 0x20)
            *p = '_';
    w.main_thread = plat_thread_current();
    w.main_known.store(plat_thread_sampler_install());
    try {
        std::thread(heartbeat_thread).detach();
        w.started.store(1);
    } catch (...) {
        // No thread: the watchdog stays stopped.
    }
}

int freeze_heartbeat_set_paused(int paused)
{
    g_freeze_watch.paused.store(paused ? 1 : 0);
    return paused ? 1 : 0;
}

void freeze_heartbeat_fatal_dump(const char* reason)
{
    FreezeWatch& w = g_freeze_watch;
    if (!w.started.load() || w.fatal_dumped.exchange(1))
        return;
    w.last_kind.store(WEDGE_FATAL);
    FreezeValues v;
    freeze_values_read(&v);
    dump_with(v);
}

void freeze_heartbeat_pass(void)
{
    FreezeWatch& w = g_freeze_watch;
    FreezeValues v;
    freeze_values_read(&v);
    HeartbeatSample& now = w.ring[w.head];
    freeze_sample_from(v, &now);
    w.head = (w.head + 1) % k_freeze_ring_samples;
    if (w.count < u32(k_freeze_ring_samples))
        w.count++;

    if (w.paused.load()) {
        w.count = 0;
        w.last_kind.store(WEDGE_NONE);
    } else {
        u32 kind = WEDGE_NONE;
        if (w.count > u32(k_freeze_window)) {
            const HeartbeatSample& then
                = w.ring[(w.head + k_freeze_ring_samples - 1 - k_freeze_window) % k_freeze_ring_samples];
            kind = freeze_heartbeat_classify(now, then, mdec_recently_active);
        }
        if (freeze_dump_policy_observe(&w.policy, kind, v.has_fatal)) {
            w.last_kind.store(kind);
            freeze_dump_policy_record_result(&w.policy, dump_with(v));
        }
    }
    // The header shows the policy and the wedge kind after this pass.
    v.wedge_kind = w.last_kind.load();
    v.dumps_written = w.policy.dumps_written;
    v.dumps_failed = w.policy.dumps_failed;
    v.suppressed = w.policy.suppressed;
    write_heartbeat_file(v);
}

u32 freeze_heartbeat_classify(const HeartbeatSample& now, const HeartbeatSample& then, int (*mdec_recent)(u32 frames))
{
    if (now.frame <= then.frame)
        return WEDGE_HARD_FREEZE;
    const u64 df = now.frame - then.frame;
    const u64 dexc = now.exc_re > then.exc_re ? now.exc_re - then.exc_re : 0;
    if (dexc / df > 20000)
        return WEDGE_REENTRY_STORM;
    if (df < 10)
        return WEDGE_SLOW_FRAMES;
    // Native game code shows its progress by entering translations, as interpreted code does
    // by its instructions: a game waiting for the vblank in a loop of its own between frames
    // of work is not wedged.
    const bool moved = now.cur_fn != then.cur_fn || now.store_pc != then.store_pc ||
                       now.dirty_insns != then.dirty_insns || now.game_entries != then.game_entries;
    if (moved)
        return WEDGE_NONE;
    return mdec_recent && mdec_recent(u32(df + 1)) ? WEDGE_NONE : WEDGE_SPIN_FREEZE;
}

const char* freeze_wedge_kind_name(u32 kind)
{
    static const char* const k_names[]
        = { "none", "hard_freeze", "reentry_storm", "slow_frames", "fatal", "spin_freeze" };
    return kind < sizeof k_names / sizeof k_names[0] ? k_names[kind] : "unknown";
}

int freeze_dump_policy_observe(FreezeDumpPolicy* p, u32 kind, int fatal_recorded)
{
    if (fatal_recorded)
        return 0;
    if (kind == WEDGE_NONE) {
        if (p->episode_active && ++p->healthy_streak >= k_healthy_to_close)
            end_episode(p);
        return 0;
    }
    if (kind != WEDGE_HARD_FREEZE && kind != WEDGE_REENTRY_STORM && kind != WEDGE_SLOW_FRAMES
        && kind != WEDGE_SPIN_FREEZE)
        return 0;
    p->healthy_streak = 0;
    if (p->episode_active) {
        // Only a hard freeze escalates an episode of another kind.
        if (!hard_class(kind) || hard_class(p->episode_kind))
            return 0;
    } else {
        p->episode_active = 1;
    }
    p->episode_kind = kind;
    if (hard_class(kind) ? p->hard_closed : p->other_closed) {
        p->suppressed++;
        return 0;
    }
    p->pending_kind = kind;
    return 1;
}

void freeze_dump_policy_record_result(FreezeDumpPolicy* p, int written)
{
    if (!p->pending_kind)
        return;
    const bool hard = hard_class(p->pending_kind);
    if (written) {
        (hard ? p->hard_closed : p->other_closed) = 1;
        p->dumps_written++;
    } else {
        p->dumps_failed++;
        u32& failures = hard ? p->hard_failures : p->other_failures;
        if (++failures >= k_failures_to_close)
            (hard ? p->hard_closed : p->other_closed) = 1;
        end_episode(p);
    }
    p->pending_kind = 0;
}
