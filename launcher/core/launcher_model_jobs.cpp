// The set-up jobs: one host callback at a time on a joinable worker thread, its progress
// shared with the main thread through one record under one lock, and the poll that applies a
// finished job's result to the model that started it. The job operations and the toolchain
// step are here too. See launcher_model_setup.h.
#include "launcher/core/launcher_model_setup.h"

#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "launcher/core/launcher_model_util.h"
#include "launcher/core/launcher_worker.h"

namespace {

// The job record. The main thread fills it before the worker starts; from then on the
// fields marked "shared" are read and written under g_prep_lock only. The callbacks are
// copied at start so that the worker never reads the model.
struct PrepJob {
    LauncherModel* model; // shared: cleared when the result is taken or the job is stopped
    char input[512];
    char output[512]; // shared
    char error[256]; // shared
    char status[256]; // shared
    char zip_path[512];
    // Negative means no fraction is known; the poll then leaves the model's value alone.
    float progress; // shared
    // 0 disc prepare, 1 rebuild, 2 toolchain, 3 PGO optimize, 4 FMV timing, 5 BIOS prepare. The
    // same numbers index k_missing_callback and select the branch in apply_result.
    int32_t kind;
    // Used by kind 2 only: 0 installs from the zip, 1 downloads, 2 downloads an update.
    int32_t toolchain_mode;
    int32_t ok; // shared
    int32_t done; // shared
    int32_t progress_dirty; // shared
    int32_t cancel; // shared: the job was asked to stop
    SkiffLauncherCJobFn job_fn;
    SkiffLauncherCToolchainJobFn toolchain_fn;
    SkiffLauncherCBiosJobFn bios_fn;
};

PrepJob g_prep_job;
// Must stay declared before s_worker. Statics are destroyed in reverse order, and the destructor
// of s_worker still takes this lock through launcher_model_stop_jobs.
std::mutex g_prep_lock;

// The worker of the last job; joined before the next one starts, when its result is taken,
// and at exit.
struct PrepWorker {
    std::thread thread;
    // Destroying a joinable std::thread ends the process, so the worker is asked to stop and
    // joined here, before the thread member goes away. Exit therefore waits until the running
    // callback returns.
    ~PrepWorker() { launcher_model_stop_jobs(nullptr); }
};
PrepWorker s_worker;

const char* k_missing_callback[6] = {"No prepare callback.",      "No rebuild callback.",
                                     "No toolchain ensure callback.", "No PGO optimize callback.",
                                     "No FMV timing optimize callback.", "No BIOS prepare callback."};

// Runs on the worker. The host callback is called without the lock, because it may run for long
// and itself calls prep_progress_cb and launcher_job_cancel_requested, which take it. The unshared
// fields can be read freely, as they were written before the thread started.
void prep_thread_main(PrepJob* job)
{
    // The callback writes into local buffers, which are copied to the record in one locked step at
    // the end, so the poll cannot see half a result.
    char output[512] = "";
    char error[256] = "";
    int32_t ok = 0;
    switch (job->kind) {
    case 0:
    case 1:
    case 3:
    case 4:
        if (job->job_fn)
            ok = job->job_fn(job->input, output, sizeof output, error, sizeof error, prep_progress_cb, job) != 0;
        break;
    case 2:
        if (job->toolchain_fn)
            ok = job->toolchain_fn(job->toolchain_mode, job->zip_path, error, sizeof error, prep_progress_cb, job) != 0;
        break;
    case 5:
        if (job->bios_fn)
            ok = job->bios_fn(job->input, error, sizeof error, prep_progress_cb, job) != 0;
        break;
    default:
        break;
    }
    // True when the callback that belongs to the kind is null. The job then ends as failed with a
    // text naming the callback, and goes through the same poll as any other failure.
    const bool missing = job->kind >= 0 && job->kind <= 5 &&
                         !((job->kind == 2 && job->toolchain_fn) || (job->kind == 5 && job->bios_fn) ||
                           (job->kind != 2 && job->kind != 5 && job->job_fn));
    // The buffers were filled by host code, so the last byte is forced to zero before they are
    // read as strings.
    output[sizeof output - 1] = 0;
    error[sizeof error - 1] = 0;
    if (missing)
        lm_copy_text(error, k_missing_callback[job->kind]);
    // These two callbacks have no output parameter, so success gets a placeholder text.
    if (ok && (job->kind == 2 || job->kind == 5))
        lm_copy_text(output, "ok");
    std::lock_guard<std::mutex> lock(g_prep_lock);
    job->ok = ok;
    lm_copy_text(job->output, output);
    lm_copy_text(job->error, error);
    // Set in the same locked section as the result: whoever sees done also sees the final ok,
    // output and error.
    job->done = 1;
}

// Joins the last worker when it has finished; false while it still runs.
bool reap_finished_worker()
{
    // Not joinable means that no worker was started or that the last one has already been joined,
    // so a new one may start.
    if (!s_worker.thread.joinable())
        return true;
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        if (!g_prep_job.done)
            return false;
    }
    s_worker.thread.join();
    return true;
}

void open_wizard_step(LauncherModel* m, int step)
{
    m->setup_wizard_open = true;
    m->setup_step = step;
}

// Runs on the polling thread after the worker was joined, with the lock released. Clearing
// job_running first matters, since the disc branch may start a rebuild and lm_prep_start_job
// refuses while the flag is set.
void apply_result(LauncherModel* m, int kind, bool ok, const char* output, const char* error)
{
    m->job_running = false;
    m->job_progress = -1.0f;
    // Shared failure path: it takes back a BIOS choice that was not yet committed and prefers the
    // callback's own error text to the general one.
    auto fail = [&](const char* text) {
        lm_bios_revert_uncommitted(m);
        m->job_status[0] = 0;
        lm_copy_text(m->job_error, lm_empty(error) ? text : error);
    };
    bool failed = false;
    switch (kind) {
    // Leaves by return on success and failure alike, so the wizard handling at the end is not
    // reached; success moves the wizard to step 1 itself.
    case 2:
        m->job_title[0] = 0;
        if (ok) {
            m->toolchain_present = true;
            m->toolchain_update_offered = false;
            m->toolchain_update_skipped = false;
            m->setup_step = 1;
            m->job_error[0] = 0;
            lm_copy_text(m->job_status, "Build tools ready — continue with BIOS and disc.");
        } else {
            m->job_status[0] = 0;
            lm_copy_text(m->job_error, lm_empty(error) ? "Toolchain install failed." : error);
        }
        return;
    case 5:
        m->job_title[0] = 0;
        if (ok) {
            lm_bios_commit_uncommitted(m);
            launcher_model_refresh_bios_status(m);
            m->job_error[0] = 0;
            lm_copy_text(m->job_status, lm_empty(m->prepare_bios_done_text) ? "BIOS ready." : m->prepare_bios_done_text);
        } else {
            fail("BIOS prepare failed.");
        }
        break;
    case 1:
    case 3:
    case 4: {
        // Maps kinds 1, 3 and 4 to 0, 1 and 2, the index into the text tables below.
        const int i = kind == 1 ? 0 : kind == 3 ? 1 : 2;
        const char* done_text[3] = {m->rebuild_done_text, m->pgo_done_text, m->fmv_timing_done_text};
        static const char* const k_done[3] = {"Build complete.", "FMV optimize complete.", "FMV timing applied."};
        static const char* const k_restart[3] = {"Build complete — restarting…", "FMV optimize complete — restarting…",
                                                 "FMV timing applied — restarting…"};
        static const char* const k_failed[3] = {"Rebuild failed.", "FMV optimize failed.", "FMV timing apply failed."};
        // Success needs an output path as well: a callback that reports ok but leaves output empty
        // is treated as failed.
        if (ok && !lm_empty(output)) {
            lm_copy_text(m->built_output_path, output);
            lm_bios_commit_uncommitted(m);
            m->bios_return_to_wizard = false;
            lm_persist_setup_sidecars(m);
            m->built_media_ready = true;
            lm_copy_text(m->job_status, lm_empty(done_text[i]) ? k_done[i] : done_text[i]);
            m->job_error[0] = 0;
            // The restart text replaces the done text just set, including one supplied by the
            // host.
            if (m->restart_after_build) {
                lm_copy_text(m->job_status, k_restart[i]);
                m->action = 3;
            }
            return;
        }
        fail(k_failed[i]);
        failed = true;
        break;
    }
    case 0:
        if (ok && !lm_empty(output)) {
            launcher_model_set_rom(m, output);
            m->job_error[0] = 0;
            // Chains straight into the rebuild. The BIOS choice is not committed yet: the
            // rebuild's own result commits it on success or reverts it on failure. If the rebuild
            // cannot start, job_running stays false and its error text remains.
            if (m->rebuild_after_prepare && m->rebuild) {
                launcher_model_begin_rebuild_locked(m);
                // The rebuild's own start text would hide that the sources are done; its
                // first progress report replaces this one.
                if (m->job_running)
                    lm_copy_text(m->job_status, lm_empty(m->prepare_disc_done_text) ? "Sources ready — starting build…"
                                                                                     : m->prepare_disc_done_text);
                return;
            }
            lm_bios_commit_uncommitted(m);
            m->bios_return_to_wizard = false;
            m->built_media_ready = true;
            lm_copy_text(m->job_status, lm_empty(m->prepare_disc_done_text) ? "Disc ready." : m->prepare_disc_done_text);
            return;
        }
        fail("Disc prepare failed.");
        failed = true;
        break;
    default:
        return;
    }
    // Kind 5 gets here after success as well as failure, the disc and build kinds only after
    // failure. The wizard is reopened if the user came from it or if the game cannot go on without
    // built media.
    if (kind == 5 || failed) {
        if (m->bios_return_to_wizard || m->require_built_media)
            open_wizard_step(m, 1);
        m->bios_return_to_wizard = false;
    }
}

bool has_image(const LauncherModel* m) { return m->rom_loaded && m->rom_path[0]; }

} // namespace

// Called by the host callback on the worker, with the job record as user. Reports are not queued:
// if several arrive between two polls, the model sees only the latest fraction and text. An empty
// text keeps the previous one.
void prep_progress_cb(void* user, float fraction, const char* text)
{
    PrepJob* job = static_cast<PrepJob*>(user);
    if (!job)
        return;
    std::lock_guard<std::mutex> lock(g_prep_lock);
    job->progress = fraction;
    if (!lm_empty(text))
        lm_copy_text(job->status, text);
    job->progress_dirty = 1;
}

// For host callbacks to ask during long work, with the same user pointer they were given.
// Cancelling is cooperative: a callback that never asks runs to its end, and
// launcher_model_stop_jobs waits for it. The next job's start resets the flag.
extern "C" int32_t launcher_job_cancel_requested(void* user)
{
    PrepJob* job = static_cast<PrepJob*>(user);
    if (!job)
        return 0;
    std::lock_guard<std::mutex> lock(g_prep_lock);
    return job->cancel;
}

void lm_prep_start_job(LauncherModel* m, int kind, const char* input, int toolchain_mode, const char* zip_path,
                       const char* title, const char* status)
{
    // A null callback is not refused here; the worker reports it as a failed job. An unknown kind
    // or a job already running on this model is ignored without an error text.
    if (!m || m->job_running || kind < 0 || kind > 5)
        return;
    auto refuse = [m]() {
        m->job_running = false;
        lm_copy_text(m->job_error, "Failed to start prepare thread.");
        m->job_status[0] = 0;
    };
    // One worker at a time: another window's job that still runs keeps this one from starting.
    if (!reap_finished_worker()) {
        refuse();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        // Also clears done, cancel and the old texts, so nothing of the previous job shows up in
        // the new one. This works only while PrepJob consists of plain data and pointers.
        std::memset(&g_prep_job, 0, sizeof g_prep_job);
        g_prep_job.model = m;
        g_prep_job.kind = kind;
        g_prep_job.progress = -1.0f;
        g_prep_job.toolchain_mode = toolchain_mode;
        lm_copy_text(g_prep_job.input, input, 511);
        lm_copy_text(g_prep_job.zip_path, zip_path, 511);
        // The variant prepare_disc_into wins when the host supplies both. Kinds 2 and 5 leave this
        // null and use their own pointers below.
        g_prep_job.job_fn = kind == 0 ? (m->prepare_disc_into ? m->prepare_disc_into : m->prepare_disc)
                            : kind == 1 ? m->rebuild
                            : kind == 3 ? m->pgo_optimize
                            : kind == 4 ? m->fmv_timing_optimize
                                        : nullptr;
        g_prep_job.toolchain_fn = kind == 2 ? m->ensure_toolchain : nullptr;
        g_prep_job.bios_fn = kind == 5 ? m->prepare_bios : nullptr;
    }
    m->job_running = true;
    m->job_spinner = 0;
    m->job_progress = -1.0f;
    m->job_error[0] = 0;
    lm_copy_text(m->job_title, title);
    lm_copy_text(m->job_status, status);
    // Starting a thread can throw. The model pointer is then cleared, so no poll waits for a
    // result that will not come, and the thread stays unjoinable, so a later start can try again.
    try {
        s_worker.thread = lm_start_worker([] { prep_thread_main(&g_prep_job); });
    } catch (...) {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        g_prep_job.model = nullptr;
        refuse();
    }
}

void launcher_model_poll_prepare_disc(LauncherModel* m)
{
    if (!m || !m->job_running)
        return;
    // Moves 0.02 per poll and wraps after passing 1, so a turn takes about 50 polls and its speed
    // follows the poll rate.
    m->job_spinner += 0.02f;
    if (m->job_spinner > 1.0f)
        m->job_spinner = 0;
    char output[512];
    char error[256];
    int kind;
    bool ok;
    {
        // The result is copied out and the lock released before apply_result runs. A chained
        // rebuild locks g_prep_lock again, and std::mutex may not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(g_prep_lock);
        // There is one record for all windows; a model that does not own the job must not take its
        // result.
        if (g_prep_job.model != m)
            return;
        if (g_prep_job.progress_dirty) {
            // A negative fraction keeps the last known progress, so a report can change the text
            // alone.
            if (g_prep_job.progress >= 0)
                m->job_progress = g_prep_job.progress;
            if (g_prep_job.status[0])
                lm_copy_text(m->job_status, g_prep_job.status);
            g_prep_job.progress_dirty = 0;
        }
        if (!g_prep_job.done)
            return;
        lm_copy_text(output, g_prep_job.output, 511);
        lm_copy_text(error, g_prep_job.error, 255);
        // Giving up ownership here ensures that the result is applied once.
        g_prep_job.model = nullptr;
        kind = g_prep_job.kind;
        ok = g_prep_job.ok != 0;
    }
    if (s_worker.thread.joinable())
        s_worker.thread.join(); // it has published its result and only returns now
    apply_result(m, kind, ok, output, error);
}

// With a model, stops the job only if that model owns it; with null, stops whatever runs and
// touches no model. It blocks until the callback returns, and the job's result is dropped, since
// the record no longer names an owner.
void launcher_model_stop_jobs(LauncherModel* m)
{
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        if (m && g_prep_job.model != m)
            return;
        g_prep_job.cancel = 1;
        g_prep_job.model = nullptr;
    }
    if (m) {
        m->job_running = false;
        m->job_progress = -1.0f;
    }
    // Joined with the lock released: the worker needs it to see the cancel flag and to publish its
    // result, so holding it here would deadlock.
    if (s_worker.thread.joinable())
        s_worker.thread.join();
}

// ---- The job operations ----

void launcher_model_start_prepare_disc(LauncherModel* m, const char* path)
{
    if (!m || m->job_running || lm_empty(path) || !(m->prepare_disc_into || m->prepare_disc))
        return;
    // Copied first because path may point into the model's own rom_path, which
    // launcher_model_set_rom can rewrite.
    const std::string image = path;
    if (image != m->rom_path)
        launcher_model_set_rom(m, image.c_str());
    lm_persist_setup_sidecars(m);
    lm_prep_start_job(m, 0, image.c_str(), 0, nullptr, "",
                      lm_empty(m->prepare_disc_progress_text) ? "Preparing disc image…" : m->prepare_disc_progress_text);
}

// Despite its name this must be called without g_prep_lock held, since lm_prep_start_job takes it.
// It does not check for an image or a rebuild callback; launcher_model_start_rebuild does that for
// direct requests, and apply_result checks the callback before chaining.
void launcher_model_begin_rebuild_locked(LauncherModel* m)
{
    if (!m)
        return;
    lm_prep_start_job(m, 1, m->rom_path, 0, nullptr, "",
                      lm_empty(m->rebuild_progress_text) ? "Building game…" : m->rebuild_progress_text);
}

void launcher_model_start_rebuild(LauncherModel* m)
{
    if (!m || m->job_running || !m->rebuild)
        return;
    if (!has_image(m)) {
        lm_copy_text(m->job_error, "Select a ROM before rebuilding.");
        return;
    }
    launcher_model_begin_rebuild_locked(m);
}

namespace {

// Accepting one of the two FMV questions: it closes, and the job starts when the callback
// exists, no job runs and an image is loaded.
void accept_fmv_job(LauncherModel* m, bool& pending, bool offered, int kind, const char* no_image, const char* title,
                    const char* host_status, const char* status)
{
    // Closed before the checks, so the question goes away even when no job can start.
    pending = false;
    if (m->job_running || !offered)
        return;
    if (!has_image(m)) {
        lm_copy_text(m->job_error, no_image);
        return;
    }
    lm_prep_start_job(m, kind, m->rom_path, 0, nullptr, title, lm_empty(host_status) ? status : host_status);
}

} // namespace

// Only raises the question; the job starts from launcher_model_pgo_confirm_accept. A missing
// callback or a running job keeps the question from appearing.
void launcher_model_request_pgo_optimize(LauncherModel* m)
{
    if (m && !m->job_running && m->pgo_optimize)
        m->pgo_confirm_pending = true;
}

void launcher_model_pgo_confirm_cancel(LauncherModel* m)
{
    if (m)
        m->pgo_confirm_pending = false;
}

void launcher_model_pgo_confirm_accept(LauncherModel* m)
{
    if (m)
        accept_fmv_job(m, m->pgo_confirm_pending, m->pgo_optimize, 3, "Select a disc image before optimizing FMV.",
                       "Optimize FMV Playback", m->pgo_progress_text, "Optimizing FMV (instrument → train → rebuild)…");
}

void launcher_model_request_fmv_timing_optimize(LauncherModel* m)
{
    if (m && !m->job_running && m->fmv_timing_optimize)
        m->fmv_timing_confirm_pending = true;
}

void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m)
{
    if (m)
        m->fmv_timing_confirm_pending = false;
}

void launcher_model_fmv_timing_confirm_accept(LauncherModel* m)
{
    if (m)
        accept_fmv_job(m, m->fmv_timing_confirm_pending, m->fmv_timing_optimize, 4,
                       "Select a disc image before applying FMV timing.", "Apply FMV Timing Opt",
                       m->fmv_timing_progress_text, "Regenerating sources and rebuilding…");
}

// The test for a running job is left to lm_prep_start_job. When the job ends, apply_result commits
// the BIOS choice or reverts it.
void launcher_model_begin_bios_prepare(LauncherModel* m)
{
    if (!m || !m->prepare_bios || !m->settings.bios_path[0])
        return;
    char title[128];
    lm_copy_text(title, lm_empty(m->prepare_bios_title) ? "Prepare this BIOS" : m->prepare_bios_title, 127);
    lm_prep_start_job(m, 5, m->settings.bios_path, 0, nullptr, title,
                      lm_empty(m->prepare_bios_progress_text) ? "Compiling your BIOS for this build…"
                                                              : m->prepare_bios_progress_text);
}

// ---- The toolchain step ----

bool launcher_model_can_advance_toolchain(const LauncherModel* m)
{
    if (!m)
        return false;
    if (!m->toolchain_required)
        return true;
    if (m->job_running)
        return false;
    // Any one way is enough: tools present with no open update question, automatic download
    // enabled, or a zip chosen. With tools present and an update offered but not skipped, one of
    // the last two is needed.
    return (m->toolchain_present && (!m->toolchain_update_offered || m->toolchain_update_skipped)) ||
           m->toolchain_auto_download || m->toolchain_zip_path[0];
}

void launcher_model_skip_toolchain_update(LauncherModel* m)
{
    if (!m || !m->toolchain_required || !m->toolchain_present || !m->toolchain_update_offered)
        return;
    // launcher_model_start_ensure_toolchain and launcher_model_can_advance_toolchain read this
    // flag too, so the offer no longer holds up the step.
    m->toolchain_update_skipped = true;
    m->setup_step = 1;
    m->job_error[0] = 0;
    lm_copy_text(m->job_status, "Keeping current toolchain — continue with BIOS and disc.");
}

void launcher_model_start_ensure_toolchain(LauncherModel* m)
{
    if (!m || m->job_running)
        return;
    if (!m->toolchain_required) {
        m->toolchain_present = true;
        m->setup_step = 1;
        return;
    }
    const bool update = m->toolchain_update_offered && !m->toolchain_update_skipped;
    // Present tools are used unless an update is wanted. The host's toolchain_ready is asked only
    // when the model does not yet know of any tools and no update is open, so tools found that way
    // skip the install.
    bool use_it = m->toolchain_present && !update;
    if (!use_it && !m->toolchain_present && m->toolchain_ready && m->toolchain_ready() && !update)
        use_it = true;
    if (use_it) {
        m->toolchain_present = true;
        m->setup_step = 1;
        m->job_error[0] = 0;
        lm_copy_text(m->job_status, "Using existing portable toolchain.");
        return;
    }
    if (!m->ensure_toolchain) {
        lm_copy_text(m->job_error, "Toolchain install is not available in this build.");
        return;
    }
    if (!m->toolchain_auto_download && !m->toolchain_zip_path[0]) {
        lm_copy_text(m->job_error, "Select a zip of the build tools, or enable automatic download.");
        return;
    }
    // Download wins when both are set: the zip path is then passed as empty. Download with an
    // update gives mode 2, without one mode 1, and the zip gives mode 0 even for an update.
    const bool download = m->toolchain_auto_download;
    const int mode = download ? (update ? 2 : 1) : 0;
    const char* status = !download ? "Installing toolchain from zip…"
                         : update  ? "Downloading toolchain update…"
                                   : "Downloading the build tools…";
    lm_prep_start_job(m, 2, "", mode, download ? "" : m->toolchain_zip_path,
                      update ? "Updating build tools…" : "Installing build tools…", status);
}
