// Autocapture: once per host frame the main thread samples how much time goes to
// interpreted RAM code; when it is hot (and no CD-ROM load or compile runs) the whole RAM is
// snapshotted and written by the low-priority thread "overlay-capture-write", after which
// the code provider is asked to compile it. Failed writes and refused requests are retried
// after 6 to 60 frames; a request that would bring nothing new backs the next autocapture
// off, up to 128 times the usual spacing. At exit a running write is given up to 5 s to finish
// and the writer is joined, but only in the process that started it: a forked child has the
// thread object without the thread.
#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/overlay_capture_internal.h"

#include "platform/plat_clock.h"
#include "platform/plat_process.h"
#include "platform/plat_thread_priority.h"
#include "platform/plat_thread_sample.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay_loader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

struct AutoCapture {
    bool enabled = false;
    std::atomic<int> writer_state{0};
    CaptureSnapshot* job = nullptr;
    std::thread writer;
    unsigned long writer_owner = 0; // the process that started the writer
    u64 pending_sig = 0, pending_next = 0;
    u32 pending_attempts = 0;
    bool sampled = false;
    u64 sample_frame = 0, sample_ms = 0, sample_dispatches = 0, sample_insns = 0;
    u64 dispatch_delta = 0, insns_delta = 0;
    u64 next_frame = 0, next_ms = 0;
    u32 multiplier = 1, futile = 0;
    u64 last_sig = 0;
    int last_registered = -1;
    u32 triggers = 0;
    int gate = 0;
    u64 own_frames = 0;
};

AutoCapture s_ac;
u64 (*s_frames_fn)(void) = nullptr;
u64 (*s_ms_fn)(void) = nullptr;

u64 frame_now() { return s_frames_fn ? s_frames_fn() : s_ac.own_frames; }
u64 ms_now() { return s_ms_fn ? s_ms_fn() : plat_mono_ns() / 1000000u; }
u64 retry_wait(u32 failures) { return u64(6u * failures < 60u ? 6u * failures : 60u); }

void autocap_write_thread_main(CaptureSnapshot* job)
{
    plat_thread_name_self("overlay-capture-write");
    plat_thread_lower_priority();
    job->signature = write_and_commit_snapshot(capture_source_of(*job), "autocap", job->seq);
    s_ac.writer_state.store(2);
}

// Joins the writer; in a process other than its starter (a forked child) forgets it, as the
// thread is not there to join.
void join_writer()
{
    if (!s_ac.writer.joinable())
        return;
    if (s_ac.writer_owner != plat_process_id()) {
        new (&s_ac.writer) std::thread(); // the copied handle is dropped, not destroyed
        return;
    }
    s_ac.writer.join();
}

// At exit a joinable writer would end the process in std::terminate: a running write is let
// finish (bounded, so a stuck disk cannot hold the exit), then joined. Its temporary file
// keeps the store whole if the bound passes first.
void autocap_at_exit()
{
    if (s_ac.writer.joinable() && s_ac.writer_owner == plat_process_id()) {
        const u64 deadline = plat_mono_ns() + 5000000000ull;
        while (s_ac.writer_state.load() == 1 && plat_mono_ns() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (s_ac.writer_state.load() == 1) {
            std::fprintf(stderr, "corvane: the periodic overlay snapshot was still being written at exit; left unfinished\n");
            s_ac.writer.detach();
            return;
        }
    }
    join_writer();
}

bool start_writer_thread(CaptureSnapshot* job)
{
    // Registered at first use: it runs before the destructors of every static built by then.
    static const bool s_at_exit = std::atexit(autocap_at_exit) == 0;
    (void)s_at_exit;
    s_ac.writer_state.store(1);
    s_ac.writer_owner = plat_process_id();
    try {
        s_ac.writer = std::thread(autocap_write_thread_main, job);
    } catch (...) {
        s_ac.writer_state.store(0);
        return false;
    }
    return true;
}

int autocap_write_start()
{
    CaptureSnapshot* s = capture_snapshot_create(0, g_psx_ram_size);
    if (!s)
        return 0;
    s_ac.job = s;
    if (!start_writer_thread(s)) {
        s_ac.job = nullptr;
        delete s;
        return 0;
    }
    return 1;
}

void drop_pending()
{
    s_ac.pending_sig = 0;
    s_ac.pending_next = 0;
    s_ac.pending_attempts = 0;
}

void autocap_provider_request_try(const CodeProviderOps* ops, u64 frame)
{
    if (!s_ac.pending_sig || frame < s_ac.pending_next)
        return;
    if (ops && ops->busy && ops->busy())
        return;
    const int registered = overlay_loader_registered_count();
    if (s_ac.pending_sig == s_ac.last_sig && registered == s_ac.last_registered) {
        s_ac.futile++;
        if (s_ac.multiplier < 128) // 2, 4 ... 128: the longest wait is 38,400 frames or 640 s
            s_ac.multiplier *= 2;
        s_ac.next_frame = frame + 300u * s_ac.multiplier;
        s_ac.next_ms = ms_now() + 5000u * u64(s_ac.multiplier);
        drop_pending();
        return;
    }
    if (!ops || !ops->request || !ops->request()) {
        s_ac.pending_attempts++;
        s_ac.pending_next = frame + retry_wait(s_ac.pending_attempts);
        return;
    }
    s_ac.multiplier = 1;
    s_ac.last_sig = s_ac.pending_sig;
    s_ac.last_registered = registered;
    s_ac.triggers++;
    drop_pending();
}

} // namespace

void overlay_autocapture_set_enabled(int on) { s_ac.enabled = on != 0; }

void overlay_autocapture_set_clock(u64 (*frames)(void), u64 (*ms)(void))
{
    s_frames_fn = frames;
    s_ms_fn = ms;
}

void overlay_autocapture_tick(void)
{
    s_ac.own_frames++;
    const u64 frame = frame_now();
    const CodeProviderOps* ops = code_provider_active();
    if (s_ac.writer_state.load() == 2) {
        s_ac.gate = 1;
        s_ac.writer.join();
        s_ac.writer_state.store(0);
        CaptureSnapshot* job = s_ac.job;
        if (!job)
            return;
        if (job->signature) {
            s_ac.job = nullptr;
            s_ac.pending_sig = job->signature;
            s_ac.pending_next = frame;
            s_ac.pending_attempts = 0;
            autocap_provider_request_try(ops, frame);
            delete job;
        } else {
            job->failures++;
            job->next_attempt_frame = frame + retry_wait(job->failures);
        }
        return;
    }
    if (s_ac.job) {
        s_ac.gate = 2;
        CaptureSnapshot* job = s_ac.job;
        if (s_ac.writer_state.load() == 0 && frame >= job->next_attempt_frame) {
            job->signature = 0;
            if (!start_writer_thread(job)) {
                job->failures++;
                job->next_attempt_frame = frame + retry_wait(job->failures);
            }
        }
        return;
    }
    if (s_ac.pending_sig) {
        s_ac.gate = 3;
        autocap_provider_request_try(ops, frame);
        return;
    }
    if (!s_ac.enabled || !capture_is_active()) {
        s_ac.gate = 4;
        return;
    }
    if (s_ac.writer_state.load() != 0) {
        s_ac.gate = 5;
        return;
    }
    const u64 now = ms_now();
    if (frame - s_ac.sample_frame < 120 && now - s_ac.sample_ms < 2000) {
        s_ac.gate = 6;
        return;
    }
    s_ac.sampled = true;
    s_ac.sample_frame = frame;
    s_ac.sample_ms = now;
    s_ac.gate = 0;
    s_ac.dispatch_delta = g_dirty_window_dispatches - s_ac.sample_dispatches;
    s_ac.insns_delta = g_dirty_ram_insns_run - s_ac.sample_insns;
    s_ac.sample_dispatches = g_dirty_window_dispatches;
    s_ac.sample_insns = g_dirty_ram_insns_run;
    if (s_ac.dispatch_delta < 128 && s_ac.insns_delta < 100000)
        return;
    if (cdrom_load_in_progress())
        return;
    if (ops && ops->busy && ops->busy())
        return;
    if (frame < s_ac.next_frame && now < s_ac.next_ms)
        return;
    s_ac.next_frame = frame + 300;
    s_ac.next_ms = now + 5000;
    if (autocap_write_start())
        capture_clear_all_evidence();
}

void overlay_autocapture_shutdown(void)
{
    if (s_ac.writer_state.load() == 0)
        return;
    join_writer();
    delete s_ac.job;
    s_ac.job = nullptr;
    s_ac.writer_state.store(0);
}

void overlay_capture_wait_pending(void)
{
    if (CaptureSnapshot* job = s_ac.job) {
        join_writer();
        s_ac.job = nullptr;
        s_ac.writer_state.store(0);
        if (job->signature) {
            delete job;
        } else if (!capture_preserve_push_for_shutdown(job)) {
            std::fprintf(stderr, "corvane: ERROR: periodic overlay snapshot could not be queued for shutdown retry\n");
            delete job;
        }
    }
    capture_preserve_drain();
}

void overlay_autocapture_get_status(int* enabled, u32* triggers, u64* dispatch_delta)
{
    if (enabled)
        *enabled = s_ac.enabled;
    if (triggers)
        *triggers = s_ac.triggers;
    if (dispatch_delta)
        *dispatch_delta = s_ac.dispatch_delta;
}

u64 overlay_autocapture_last_insns_delta(void) { return s_ac.insns_delta; }

void overlay_autocapture_get_futility(u32* multiplier, u32* futile)
{
    if (multiplier)
        *multiplier = s_ac.multiplier;
    if (futile)
        *futile = s_ac.futile;
}

const char* overlay_autocapture_gate_name(void)
{
    static const char* const k_names[] = {"none",     "write-join", "write-retry", "provider-pending",
                                          "disabled", "write-busy", "interval"};
    return s_ac.gate >= 0 && s_ac.gate <= 6 ? k_names[s_ac.gate] : "none";
}

u64 overlay_autocapture_ms_since_sample(void) { return s_ac.sampled ? ms_now() - s_ac.sample_ms : 0; }

void overlay_autocapture_get_gates(int* active, int* writer_state, int* job, u32* job_failures, int* pending,
                                   u32* request_attempts)
{
    if (active)
        *active = capture_is_active();
    if (writer_state)
        *writer_state = s_ac.writer_state.load();
    if (job)
        *job = s_ac.job != nullptr;
    if (job_failures)
        *job_failures = s_ac.job ? s_ac.job->failures : 0;
    if (pending)
        *pending = s_ac.pending_sig != 0;
    if (request_attempts)
        *request_attempts = s_ac.pending_attempts;
}

void overlay_capture_reset_for_tests(void)
{
    overlay_autocapture_shutdown();
    overlay_capture_wait_pending();
    s_ac.~AutoCapture();
    new (&s_ac) AutoCapture();
    s_frames_fn = nullptr;
    s_ms_fn = nullptr;
    capture_reset_main_state_for_tests();
}
