// Render-pass transactions and pairs: one routine checkpoints the machine, arms a guest-cycle
// watchdog and an abort jump, runs the mod callback in frozen guest time while the policies
// route what the guest touches, asks the GL side to capture or discard what was drawn, and
// restores the machine. A pair runs two eyes on the same checkpointed state and publishes
// them together. Faults roll back; the eighth disables passes until the session resets.
#include <cstdio>
#include <cstring>

#include "host/host_video_timing.h"
#include "render/pipeline/render_pass_internal.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gte/gte_projection.h"
#include "runtime/overlay/overlay.h"

RenderPassStats s_stats;
RenderPassAttempt s_attempt;
RenderStereoStats s_stereo;
u8 s_nesting;
CPUState* s_pass_cpu;
// Set only while the mod callback runs inside run_callback. The device-read policy and the
// watchdog test it and clear it before they jump, because s_abort_jmp is valid only as long as
// that frame is live.
int s_abort_armed;
jmp_buf s_abort_jmp;
char s_abort_detail[192];
u8 s_device_read_fault;
u8 s_local_scope;
// The four s_restored values name the state left by the last restore. The next transaction
// compares them with the present plan, cycle count and store count to tell whether the guest has
// moved since.
u32 s_restored_valid;
u8 s_open_generation;
u8 s_pair_busy;
u32 s_pair_retry;
const char* s_checkpoint_failure;

namespace {

PsxCycleFreezeState s_freeze;
u64 s_restored_plan, s_restored_cycle, s_restored_stores;
double s_ms_per_tick;
u64 s_watchdog_cycles;

// Carries the mod's callback and the eye number through the single user pointer that
// render_transaction passes on.
struct RenderPassEye {
    RenderPassCallback cb;
    void* user;
    u32 eye;
};

// The third argument is ignored: render_transaction passes 0 there for kinds other than
// RP_KIND_PASS, so the eye number has to come from the record.
int stereo_eye_draw(CPUState* ctx, void* user, u32)
{
    const RenderPassEye* e = static_cast<const RenderPassEye*>(user);
    return e->cb(ctx, e->user, e->eye);
}

// Eye kinds are two bits: bit 0 is the eye and bit 1 marks a local pair. Kind 3 is thus eye 1 of a
// local pair, and kind & 1 indexes the per-eye arrays.
bool is_eye(int kind) { return kind >= 0 && kind <= 3; }
bool is_local(int kind) { return kind == RP_KIND_LOCAL_VIEW || kind == 2 || kind == 3; }

int status_kind_of(int kind)
{
    if (kind == RP_KIND_PASS)
        return RP_STATUS_PASS;
    if (kind == RP_KIND_LOCAL_VIEW)
        return RP_STATUS_LOCAL_VIEW;
    return kind <= 1 ? RP_STATUS_STEREO : RP_STATUS_LOCAL_PAIR;
}

// Moving average with a weight of one tenth for the new sample: an average of 10 and a sample of
// 20 give 11. A zero average counts as no history, so the first sample is taken whole.
double smooth(double avg, double sample) { return avg > 0 ? 0.1 * sample + 0.9 * avg : sample; }

u64 ticks(void) { return g_render_pass_ops.perf_ticks(); }

double ms_per_tick(void)
{
    // A reported frequency of 0 yields 0 and is asked for again on the next call, so timings read
    // as zero instead of dividing by zero.
    if (s_ms_per_tick <= 0) {
        const u64 f = g_render_pass_ops.perf_frequency();
        s_ms_per_tick = f ? 1000.0 / double(f) : 0.0;
    }
    return s_ms_per_tick;
}

u64 watchdog_cycles(void)
{
    // Zero doubles as "not read yet", which is how render_pass_forget_watchdog makes the next
    // transaction read the switch again.
    if (!s_watchdog_cycles) {
        s_watchdog_cycles = u64(psx_switch_int("PSX_RENDER_PASS_WATCHDOG"));
        if (s_watchdog_cycles < 8000000u)
            std::fprintf(stderr,
                         "corvane: render pass watchdog lowered to %llu guest cycles (PSX_RENDER_PASS_WATCHDOG)\n",
                         (unsigned long long)s_watchdog_cycles);
    }
    return s_watchdog_cycles;
}

// Called on guest-cycle overrun, as registered with psx_cycle_freeze_begin. When the jump is armed
// it does not return: control resumes at the setjmp in run_callback, skipping the frames of the
// callback and whatever it called.
void watchdog_overrun(u64)
{
    s_stats.watchdog++;
    s_stats.watchdog_flag = 1;
    if (s_stats.watchdog <= 4 && s_pass_cpu)
        std::fprintf(stderr, "corvane: render pass watchdog pc=0x%08X function=0x%08X ra=0x%08X last_store=0x%08X\n",
                     s_pass_cpu->pc, g_debug_current_func_addr, s_pass_cpu->gpr[31], g_debug_last_store_pc);
    // Disarming comes first, so a second fault cannot jump again to the same point.
    if (s_abort_armed) {
        s_abort_armed = 0;
        longjmp(s_abort_jmp, 1);
    }
}

void note_fault(const char* text)
{
    s_stats.aborted++;
    if (s_stats.aborted <= 4) {
        const bool detail = s_abort_detail[0] != 0;
        std::fprintf(stderr, "corvane: render pass rolled back (%s%s%s)\n", text,
                     detail ? "; restored skipped exits: " : "", detail ? s_abort_detail : "");
    }
    // Cleared even when nothing was printed, so the detail of one fault does not turn up in the
    // message of a later one.
    s_abort_detail[0] = 0;
    // The limit sums the three fault counters, not the rollbacks. One pass with five refused VRAM
    // writes adds five, so with two watchdog hits and one device read already counted the sum is 8
    // and passes are disabled.
    if (s_stats.vram_leaks + s_stats.watchdog + s_stats.device_reads >= 8 && !s_stats.disabled) {
        s_stats.disabled = 1;
        std::fprintf(stderr, "corvane: render passes disabled for this session after %u faults\n", 8u);
    }
}

int transaction_end(int kind, u32 alpha_q16, int commit)
{
    const RenderPassOps& ops = g_render_pass_ops;
    if (is_eye(kind))
        return ops.stereo_end(u32(kind & 1), commit);
    if (kind == RP_KIND_LOCAL_VIEW)
        return ops.local_view_end(commit);
    // pass_end reports no result, so an ordinary pass counts as ended; the eye and local-view
    // calls can still report a failed capture.
    ops.pass_end(alpha_q16, commit);
    return 1;
}

// Counts the refusal and keeps a copy of the whole attempt as the last failure. Only the pointer
// to the reason is stored, so the text must outlive the statistics. The 0 returned is the
// transaction's own failure result.
int refuse(const char* reason, u64* counter)
{
    (*counter)++;
    s_attempt.reason = reason;
    s_stats.last_failure = s_attempt;
    return 0;
}

// The callback under the abort jump; 1 in *aborted when a fault jumped back. Nothing here is
// live across the jump but what the statics hold.
int run_callback(CPUState* ctx, RenderPassCallback cb, void* user, u32 word, int* aborted)
{
    // setjmp gives 0 on the direct call and 1 after a longjmp from the watchdog or the device-read
    // policy. The jump runs no destructors, so the callback must not rely on objects being cleaned
    // up on the way out.
    if (setjmp(s_abort_jmp) == 0) {
        s_pass_cpu = ctx;
        s_abort_armed = 1;
        const int r = cb(ctx, user, word);
        // Must be cleared before this function returns, since a jump into a finished frame is
        // undefined.
        s_abort_armed = 0;
        *aborted = 0;
        return r;
    }
    s_abort_armed = 0;
    *aborted = 1;
    return 0;
}

} // namespace

void render_pass_forget_watchdog(void) { s_watchdog_cycles = 0; }

int transaction_status(int status_kind)
{
    if (s_stats.disabled)
        return RENDER_PASS_DISABLED;
    const RenderPassOps& ops = g_render_pass_ops;
    const int netplay = ops.netplay_active();
    // Each kind has its own netplay rule: a local view needs netplay, a local pair needs it
    // absent, and passes and stereo pairs run under netplay only when s_netplay_allowed is set.
    if (status_kind == RP_STATUS_LOCAL_VIEW ? !netplay
        : status_kind == RP_STATUS_LOCAL_PAIR ? netplay
                                               : netplay && !s_netplay_allowed)
        return RENDER_PASS_SESSION_MODE;
    if (ops.netplay_resimulating() || ops.selfcheck_resim() || ops.rewind_open() || g_ls_mode || g_ls_replay_active)
        return RENDER_PASS_SESSION_MODE;
    if (ops.fast_forward())
        return RENDER_PASS_FAST_FORWARD;
    const int own = status_kind == RP_STATUS_PASS         ? ops.pass_unavailable()
                    : status_kind == RP_STATUS_STEREO     ? ops.stereo_unavailable()
                    : status_kind == RP_STATUS_LOCAL_VIEW ? ops.local_view_unavailable()
                                                          : ops.local_pair_unavailable();
    if (own)
        return own;
    // s_nesting makes a transaction started from inside a callback answer busy. s_pair_busy is not
    // tested here, because the eyes of a pair go through this same check.
    if (s_nesting || g_psx_guest_time_frozen || in_exception || ops.gpu_list_dma())
        return RENDER_PASS_BUSY;
    return RENDER_PASS_READY;
}

int render_transaction(CPUState* ctx, const ZUDIvaRenderRect* rect, RenderPassCallback cb, void* user, int kind)
{
    const RenderPassOps& ops = g_render_pass_ops;
    const int skind = status_kind_of(kind);
    std::memset(&s_attempt, 0, sizeof s_attempt);
    s_attempt.attempt = ++s_stats.pass_attempts;
    s_attempt.plan = s_plan_serial;
    s_attempt.guest_cycle = psx_cycle_count;
    if (rect) {
        s_attempt.struct_size = rect->struct_size;
        // The other fields are read only when the caller's record is large enough to hold them.
        if (rect->struct_size >= 16) {
            s_attempt.alpha_q16 = rect->word;
            s_attempt.rect[0] = rect->x;
            s_attempt.rect[1] = rect->y;
            s_attempt.rect[2] = rect->w;
            s_attempt.rect[3] = rect->h;
        }
    }
    if (!rect || rect->struct_size < 16 || !ctx || !cb || !rect->w || !rect->h ||
        (kind == RP_KIND_PASS && (rect->word < 1 || rect->word > 65535))) {
        // The status is recorded for diagnosis only; the refusal is counted under arguments
        // whatever it says.
        s_attempt.status = u32(transaction_status(skind));
        return refuse("arguments", &s_stats.argument_refused);
    }
    const int status = transaction_status(skind);
    if (status) {
        s_attempt.status = u32(status);
        return refuse("status", &s_stats.status_refused);
    }
    if (g_overlay_flush_pending_cycles)
        g_overlay_flush_pending_cycles();
    // Taken again after the flush, so the record and the reuse test below see the count the
    // checkpoint starts from.
    s_attempt.guest_cycle = psx_cycle_count;
    const u64 t_start = ticks();

    // Tells the GL side that the guest has not moved since the last restore. In a pair, eye 0 gets
    // 0 because render_pair has just raised the plan serial; eye 1 then finds the values eye 0
    // stored and gets 1, provided the counts still match.
    const int reuse = s_restored_valid && s_restored_plan == s_plan_serial && s_restored_cycle == psx_cycle_count &&
                      s_restored_stores == g_guest_store_count && kind != RP_KIND_LOCAL_VIEW &&
                      !(kind == RP_KIND_PASS && s_open_generation);
    int begun;
    if (kind == RP_KIND_PASS)
        begun = ops.pass_begin(rect->x, rect->y, rect->w, rect->h, s_open_generation, s_plan_period, reuse);
    else if (kind == RP_KIND_LOCAL_VIEW)
        begun = ops.local_view_begin(rect->x, rect->y, rect->w, rect->h);
    else if (kind <= 1)
        begun = ops.stereo_begin(rect->x, rect->y, rect->w, rect->h, reuse);
    else
        begun = ops.local_pair_begin(rect->x, rect->y, rect->w, rect->h, reuse);
    if (!begun) {
        ops.begin_diag(&s_attempt.gl);
        s_attempt.status = s_attempt.gl.status;
        return refuse(s_attempt.gl.reason ? s_attempt.gl.reason : "gl_begin", &s_stats.begin_refused);
    }
    // Cleared only after a successful begin, so a refused attempt leaves the flag for the next
    // one.
    s_open_generation = 0;
    const u32 leaks_before = ops.leaks();

    // Reset first so that a failure without its own reason is not reported with an old one.
    s_checkpoint_failure = nullptr;
    if (!checkpoint_save(ctx)) {
        ops.begin_diag(&s_attempt.gl);
        // The GL side is already open here, so it has to be closed without a commit before
        // refusing. The diagnosis is fetched before that.
        transaction_end(kind, 0, 0);
        s_attempt.status = u32(transaction_status(skind));
        return refuse(s_checkpoint_failure ? s_checkpoint_failure : "checkpoint", &s_stats.checkpoint_refused);
    }
    const int verify = verify_on();
    const u64 hash_before = verify ? state_hash(ctx) : 0;
    const u64 t_checkpoint = ticks();
    s_nesting = 1;
    s_device_read_fault = 0;
    if (is_eye(kind)) {
        s_stereo.eye_cycles[kind & 1] = psx_cycle_count;
        s_stereo.eye_hashes[kind & 1] = hash_before;
    }

    int ok = 0;
    // If the freeze cannot start, the callback is skipped and ok stays 0, but the code below still
    // ends the GL side and restores the checkpoint.
    const int froze = psx_cycle_freeze_begin(&s_freeze, watchdog_cycles(), watchdog_overrun);
    if (froze) {
        if (is_local(kind)) {
            s_local_scope = 1;
            gpu_ws_set_local_view_scope(1);
        }
        int aborted = 0;
        const int r = run_callback(ctx, cb, user, kind == RP_KIND_PASS ? rect->word : 0, &aborted);
        if (!aborted) {
            ok = r != 0;
            // A callback that returns 0 asks for its drawing to be dropped. That counts as a
            // discard, not as a fault, and does not move the session towards being disabled.
            if (!ok)
                s_stats.discarded++;
            if (verify && !nesting_balanced()) {
                s_stats.verify_mismatch++;
                std::fprintf(stderr,
                             "corvane: RENDER PASS VERIFY mismatch (host nesting not balanced after the pass)\n");
                // An unbalanced nesting fails an eye, while other kinds only have it counted and
                // printed.
                if (is_eye(kind))
                    ok = 0;
            }
        } else {
            if (g_overlay_flush_pending_cycles)
                g_overlay_flush_pending_cycles();
            if (nesting_describe(s_freeze.bb_defer))
                s_stats.nesting_repairs++;
            std::memcpy(s_stats.last_abort_detail, s_abort_detail, sizeof s_stats.last_abort_detail);
            ok = 0;
        }
        // Measured against the clock saved by the freeze, so it has to be read before
        // psx_cycle_freeze_end.
        s_stats.guest_cycles_last = psx_get_cycle_count() - s_freeze.clock;
    }
    if (is_eye(kind)) {
        // The view is read before checkpoint_restore, while the state is still what the callback
        // left. render_pair later hands both eyes' values to stereo_publish.
        GteRenderView v;
        gte_render_view_get(&v);
        s32* slot = s_stereo.eye_view[kind & 1];
        slot[0] = v.x;
        slot[1] = v.y;
        slot[2] = v.z;
    }
    const u64 t_guest = ticks();
    s_pass_cpu = nullptr;

    const u32 leaks_after = ops.leaks();
    // A write refused by pass_refuse_write raises this counter without stopping the callback, so
    // the comparison here is what turns the leak into a rollback, even if the callback reported
    // success.
    const bool leaked = leaks_after != leaks_before;
    int commit = 0;
    if (leaked)
        s_stats.vram_leaks += leaks_after - leaks_before;
    else
        commit = ok && !s_device_read_fault;
    const u32 alpha = kind == RP_KIND_PASS ? rect->word : 0;
    // Reached on success, discard and abort alike, so each successful begin is matched by one end.
    // A commit still fails if the capture itself does.
    const int ended = transaction_end(kind, alpha, commit);
    int result = commit && ended;
    if (is_eye(kind) && !ended && !s_stereo.last_failure)
        s_stereo.last_failure = "eye_capture";

    const u64 t_end = ticks();
    s_local_scope = 0;
    gpu_ws_set_local_view_scope(0);
    // The machine is restored while guest time is still frozen; only then is the freeze lifted and
    // s_nesting cleared to admit the next transaction.
    checkpoint_restore(ctx);
    if (froze)
        psx_cycle_freeze_end(&s_freeze);
    s_nesting = 0;
    // A committed local view leaves the record invalid, so the following transaction begins
    // without reuse. Any other outcome marks the state as restored.
    s_restored_valid = kind == RP_KIND_LOCAL_VIEW && result ? 0 : 1;
    s_restored_plan = s_plan_serial;
    s_restored_cycle = psx_cycle_count;
    s_restored_stores = g_guest_store_count;
    const u64 t_restore = ticks();

    const double mpt = ms_per_tick();
    s_stats.avg_begin_ms = smooth(s_stats.avg_begin_ms, double(t_checkpoint - t_start) * mpt);
    s_stats.avg_guest_ms = smooth(s_stats.avg_guest_ms, double(t_guest - t_checkpoint) * mpt);
    s_stats.avg_end_ms = smooth(s_stats.avg_end_ms, double(t_end - t_guest) * mpt);
    s_stats.avg_restore_ms = smooth(s_stats.avg_restore_ms, double(t_restore - t_end) * mpt);

    if (verify) {
        const u64 hash_after = state_hash(ctx);
        s_stats.verify_checks++;
        // hash_before was taken right after the checkpoint, so a difference means the restore did
        // not bring back the same state. The capture has already ended by now; for an eye,
        // clearing result is what keeps the pair from being published.
        if (hash_after != hash_before || !ops.verify_vram()) {
            s_stats.verify_mismatch++;
            if (is_eye(kind)) {
                result = 0;
                if (!s_stereo.last_failure)
                    s_stereo.last_failure = "restore_verify";
            }
            if (s_stats.verify_mismatch <= 8)
                std::fprintf(stderr, "corvane: RENDER PASS VERIFY mismatch (state %016llx -> %016llx)\n",
                             (unsigned long long)hash_before, (unsigned long long)hash_after);
        }
    }

    const u64 total = ticks() - t_start;
    s_stats.last_pass_ms = double(total) * mpt;
    s_stats.avg_pass_ms = smooth(s_stats.avg_pass_ms, s_stats.last_pass_ms);
    if (kind == RP_KIND_PASS)
        ops.note_cost(total);
    // A committed local view leaves early: it is counted apart from passes and does not service
    // presents.
    if (kind == RP_KIND_LOCAL_VIEW && result) {
        s_stats.local_views++;
        ops.netplay_local_view_clear();
        s_stats.watchdog_flag = 0;
        return 1;
    }
    // At most one fault is reported, in the order leak, watchdog, device read. A plain discard
    // matches none of them and passes silently.
    if (result)
        s_stats.passes++;
    else if (leaked)
        note_fault("VRAM write outside the pass rect");
    else if (s_stats.watchdog_flag)
        note_fault("guest-cycle watchdog");
    else if (s_device_read_fault)
        note_fault("read from an uncheckpointed device");
    s_stats.watchdog_flag = 0;
    if (kind == RP_KIND_PASS)
        ops.service_presents();
    return result;
}

int render_pair(CPUState* ctx, const ZUDIvaRenderRect* rect, RenderPassCallback cb, void* user, int local)
{
    // A pair requested from within an eye callback is turned away before it can touch the attempt
    // count or the failure text of the running pair.
    if (s_pair_busy)
        return 0;
    const RenderPassOps& ops = g_render_pass_ops;
    RenderStereoStats& st = s_stereo;
    st.attempts++;
    st.last_eye = -1;
    auto fail = [&](const char* why) {
        st.refused++;
        st.last_failure = why;
        return 0;
    };
    // The u16 operands are added as int, so the sums cannot wrap: x 1000 with w 100 gives 1100 and
    // is refused.
    if (!rect || !ctx || !cb || rect->struct_size < 16 || !rect->w || !rect->h || rect->word < 1 || rect->word > 8 ||
        rect->x + rect->w > 1024 || rect->y + rect->h > 512)
        return fail("arguments");
    if (transaction_status(local ? RP_STATUS_LOCAL_PAIR : RP_STATUS_STEREO))
        return fail("status");
    if (!local) {
        // 33868.8 guest cycles make one millisecond. At 564480 cycles per vblank and a budget of 2
        // frames this is about 33.3 ms, so shedding starts once the average pair exceeds about
        // 26.7 ms.
        const double budget_ms = double(g_psx_vblank_cycles) * double(rect->word) / 33868.8;
        if (st.avg_pair_ms > 0.8 * budget_ms) {
            s_pair_retry++;
            // While over budget, 29 calls are shed and the 30th runs as a trial, because the
            // average can only fall when a pair is actually drawn.
            if (s_pair_retry <= 29) {
                st.shed++;
                return 0;
            }
        }
    }
    s_pair_retry = 0;

    if (g_overlay_flush_pending_cycles)
        g_overlay_flush_pending_cycles();
    const u64 cycle0 = psx_cycle_count, stores0 = g_guest_store_count;
    const u64 mismatch0 = s_stats.verify_mismatch, aborted0 = s_stats.aborted;
    st.last_failure = nullptr;
    std::memset(st.eye_cycles, 0, sizeof st.eye_cycles);
    std::memset(st.eye_hashes, 0, sizeof st.eye_hashes);
    ops.stereo_stage_reset();

    // A word of 0 is accepted here because render_transaction checks its range only for
    // RP_KIND_PASS.
    const ZUDIvaRenderRect eye_rect = {16, 0, rect->x, rect->y, rect->w, rect->h};
    RenderPassEye eye_rec = {cb, user, 0};
    s_pair_busy = 1;
    // A new serial keeps the first eye from reusing state restored under an earlier plan.
    s_plan_serial++;
    const u64 t_start = ticks();
    bool ok = true;
    for (u32 eye = 0; eye < 2 && ok; eye++) {
        st.last_eye = s32(eye);
        // Both eyes must start from the same guest moment. Before eye 1 this confirms that the
        // restore after eye 0 put the cycle and store counts back.
        if (psx_cycle_count != cycle0 || g_guest_store_count != stores0) {
            st.last_failure = "checkpoint_changed";
            ok = false;
            break;
        }
        eye_rec.eye = eye;
        if (!render_transaction(ctx, &eye_rect, stereo_eye_draw, &eye_rec, int(local ? (eye | 2) : eye))) {
            // A more exact reason set inside the transaction is kept. Otherwise a changed abort
            // count separates a fault from a refusal or discard.
            if (!st.last_failure)
                st.last_failure = s_stats.aborted == aborted0 ? "eye_refused_or_discarded" : "eye_abort";
            ok = false;
        }
    }
    // Even two successful eyes are rejected if a verify mismatch was counted meanwhile or they
    // began at different cycles. The hashes are compared only under verify, since they stay 0
    // without it.
    if (ok && !st.last_failure &&
        (s_stats.verify_mismatch != mismatch0 || st.eye_cycles[0] != st.eye_cycles[1] ||
         (verify_on() && st.eye_hashes[0] != st.eye_hashes[1]))) {
        st.last_failure = "eye_checkpoint_mismatch";
        ok = false;
    }
    st.last_pair_ms = double(ticks() - t_start) * ms_per_tick();
    // Failed pairs are averaged in as well, so their cost also counts towards shedding.
    st.avg_pair_ms = smooth(st.avg_pair_ms, st.last_pair_ms);
    if (ok) {
        if (ops.stereo_publish(st.attempts, cycle0, st.eye_view)) {
            st.pairs++;
            st.last_pair_id = st.attempts;
            st.last_guest_cycle = cycle0;
            st.last_eye = -1;
            s_pair_busy = 0;
            return 1;
        }
        st.last_failure = "pair_publish";
    }
    st.failed++;
    // Copied aside because the next attempt clears last_failure. last_eye is saved before its
    // reset to -1, and retained_pair_id names the last pair that was published.
    st.last_failed_attempt = st.attempts;
    st.retained_pair_id = st.last_pair_id;
    st.last_failed_eye = st.last_eye;
    st.last_failed_reason = st.last_failure;
    // Drops whatever the eyes had staged, so a later pair cannot be combined with half of this
    // one.
    ops.stereo_stage_reset();
    st.last_eye = -1;
    s_pair_busy = 0;
    return 0;
}
