// The fake host's set-up side (see fake_setup_host.h).
#include "tests/support/fake_setup_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "launcher/core/launcher_model_setup.h"
#include "platform/plat_dir.h"
#include "platform/plat_process.h"
#include "runtime/core/util/psx_crc32.h"
#include "tests/support/crc_forge.h"
#include "tests/support/files.h"

// Plays the host's side of the set-up jobs, from a script for each job or, for disc preparation,
// by running the real chdman. The job callbacks meet in run_job(), which records the call in this
// shared object under a job number: 0 disc, 1 rebuild, 2 toolchain, 3 pgo_optimize, 4
// fmv_timing_optimize, 5 BIOS. A test calls fake_setup_reset(), scripts the jobs and hands the
// callbacks over with fake_setup_offer_all(). A job scripted to hold waits on the latch until
// fake_setup_release().
FakeSetupHost g_fake_setup;

namespace {

void put(char* dst, size_t size, const std::string& text)
{
    if (size)
        std::snprintf(dst, size, "%s", text.c_str());
}

// Reports the script's progress, then waits as it says; false when the launcher stopped it.
bool play_script(const FakeSetupJob& job, SkiffLauncherCProgressFn progress, void* user)
{
    for (const auto& step : job.progress) {
        progress(user, step.first, step.second.c_str());
        g_fake_setup.progress_reports++;
    }
    // Neither wait outlasts a broken launcher: the test then fails instead of hanging.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // This kind of job ends in failure both after a cancel and after the time limit; cancel_seen
    // tells the two apart.
    if (job.until_cancelled) {
        while (!launcher_job_cancel_requested(user) && std::chrono::steady_clock::now() < give_up) {
            progress(user, 0.5f, "still working");
            g_fake_setup.progress_reports++;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // Asked again because the loop also ends when time runs out.
        g_fake_setup.cancel_seen = launcher_job_cancel_requested(user) != 0;
        return false;
    }
    if (job.hold) {
        std::unique_lock<std::mutex> lock(g_fake_setup.latch_lock);
        g_fake_setup.holding = true;
        // The predicate makes an early release count: if released is already true, the job does
        // not block. It also sends the thread back to waiting after a spurious wake-up.
        g_fake_setup.latch.wait_until(lock, give_up, [] { return g_fake_setup.released; });
        g_fake_setup.holding = false;
    }
    return true;
}

// Output arrives in chunks that may end in the middle of a line, so pending carries the unfinished
// part over to the next call.
struct ChdmanProgress {
    SkiffLauncherCProgressFn progress;
    void* user;
    std::string pending;
};

// chdman rewrites "Compressing, 34.1% complete... (ratio=96.2%)" in place with carriage
// returns; every whole line becomes one report.
void chdman_output(void* ctx, int, const char* data, size_t size)
{
    ChdmanProgress* p = static_cast<ChdmanProgress*>(ctx);
    p->pending.append(data, size);
    size_t end;
    // One chunk may hold several lines. A "\r\n" pair yields an empty line, which the prefix test
    // below drops.
    while ((end = p->pending.find_first_of("\r\n")) != std::string::npos) {
        const std::string line = p->pending.substr(0, end);
        p->pending.erase(0, end + 1);
        const char* key = "Compressing, ";
        if (line.rfind(key, 0) != 0)
            continue;
        // strtof stops at the percent sign. "Compressing, 34.1% complete... (ratio=96.2%)" is
        // reported as 0.341 with the text "Compressing, 34.1% complete...", the ratio cut off
        // after the dots.
        const float percent = std::strtof(line.c_str() + std::strlen(key), nullptr);
        const size_t dots = line.find("...");
        p->progress(p->user, percent / 100.0f, line.substr(0, dots == std::string::npos ? line.size() : dots + 3).c_str());
        g_fake_setup.progress_reports++;
    }
}

int32_t chdman_job(const char* input, char* output, size_t output_size, char* error, size_t error_size,
                   SkiffLauncherCProgressFn progress, void* user)
{
    std::string out = input;
    const size_t dot = out.rfind('.');
    // The result goes next to the input with its extension replaced: "game.cue" gives "game.chd".
    out = (dot == std::string::npos ? out : out.substr(0, dot)) + ".chd";
    ChdmanProgress ctx{progress, user, {}};
    PlatProcessResult result{};
    std::string start_error;
    // The -f switch makes chdman overwrite an output file left by an earlier run.
    if (!plat_process_run({"chdman", "createcd", "-f", "-i", input, "-o", out}, 120000, 1, chdman_output, &ctx, &result,
                          &start_error)) {
        put(error, error_size, "chdman did not start: " + start_error);
        return 0;
    }
    // A zero exit status is not enough; the output file has to be found as well.
    if (result.exit_status != 0 || plat_file_info(out.c_str(), nullptr, nullptr) != 1) {
        put(error, error_size, "chdman failed with status " + std::to_string(result.exit_status));
        return 0;
    }
    put(output, output_size, out);
    return 1;
}

int32_t run_job(int kind, const char* input, char* output, size_t output_size, char* error, size_t error_size,
                SkiffLauncherCProgressFn progress, void* user)
{
    // Recorded before the job plays, so a test can check the call while the job is still held.
    // kind indexes arrays of six, so it must be 0 to 5.
    g_fake_setup.calls[kind]++;
    g_fake_setup.input[kind] = input ? input : "";
    if (kind == 0 && g_fake_setup.chdman)
        return chdman_job(input, output, output_size, error, error_size, progress, user);
    const FakeSetupJob& job = g_fake_setup.jobs[kind];
    // A job that was stopped leaves output and error unwritten.
    if (!play_script(job, progress, user))
        return 0;
    put(output, output_size, job.output);
    put(error, error_size, job.error);
    return job.result;
}

// The callback signature has no room for a job number, so each K gives a separate plain function
// with the number built in.
template <int K>
int32_t job_fn(const char* input, char* output, size_t output_size, char* error, size_t error_size,
               SkiffLauncherCProgressFn progress, void* user)
{
    return run_job(K, input, output, output_size, error, error_size, progress, user);
}

int32_t toolchain_job(int32_t mode, const char* zip, char* error, size_t error_size, SkiffLauncherCProgressFn progress,
                      void* user)
{
    g_fake_setup.toolchain_mode = mode;
    g_fake_setup.zip_path = zip ? zip : "";
    // This callback has no output parameter, so run_job() gets a scratch buffer. A scripted output
    // is cut to 7 characters and dropped.
    char output[8];
    return run_job(2, "", output, sizeof output, error, error_size, progress, user);
}

int32_t bios_job(const char* bios, char* error, size_t error_size, SkiffLauncherCProgressFn progress, void* user)
{
    char output[8];
    return run_job(5, bios, output, sizeof output, error, error_size, progress, user);
}

int32_t toolchain_ready()
{
    g_fake_setup.toolchain_ready_calls++;
    return g_fake_setup.toolchain_ready;
}

void persist_paths(void* user, const char* game, const char* bios)
{
    g_fake_setup.persist_paths_calls++;
    g_fake_setup.persist_user = user;
    g_fake_setup.persisted = std::string(game) + "|" + bios;
}

void persist_disc_set(void* user, const char* const* discs, int32_t count, const char* bios)
{
    g_fake_setup.persist_disc_set_calls++;
    g_fake_setup.persist_user = user;
    g_fake_setup.persist_disc_count = count;
    std::string text;
    // Discs "a.cue" and "b.cue" with BIOS "b.bin" are kept as "a.cue,b.cue|b.bin".
    for (int i = 0; i < count; i++)
        text += std::string(i ? "," : "") + discs[i];
    g_fake_setup.persisted = text + "|" + bios;
}

// The return value is 1 on every path; the verdict is in out. Not every path writes every field,
// so out has to arrive zeroed.
int32_t bios_verify_ex(void*, const char* path, const char*, SkiffLauncherCBiosVerify* out)
{
    if (!path || !*path) {
        out->ok = 1;
        put(out->message, sizeof out->message, "Using the built-in BIOS.");
        return 1;
    }
    const std::vector<u8> bytes = read_file_bytes(path);
    if (bytes.empty()) {
        put(out->message, sizeof out->message, "BIOS file not found.");
        return 1;
    }
    // A file of the wrong size is not hashed and gets 0 instead, which is refused as long as none
    // of the FAKE_BIOS checksums is 0.
    const uint32_t crc = bytes.size() == (size_t)FAKE_BIOS_BYTES ? crc32_compute(bytes.data(), bytes.size()) : 0;
    out->ok = crc == FAKE_BIOS_READY_CRC || crc == FAKE_BIOS_BUILD_CRC || crc == FAKE_BIOS_PREPARE_CRC;
    out->needs_build = crc == FAKE_BIOS_BUILD_CRC;
    out->needs_prepare = crc == FAKE_BIOS_PREPARE_CRC;
    if (crc == FAKE_BIOS_READY_CRC)
        put(out->message, sizeof out->message, "Known image (CRC OK).");
    return 1;
}

// Only its address matters: the persist callbacks store the user pointer they receive, and a test
// can compare it with the one offered.
int s_persist_user_word;

} // namespace

// Most fields are cleared without the lock, so no job may be running when this is called.
void fake_setup_reset()
{
    FakeSetupHost& h = g_fake_setup;
    for (int i = 0; i < 6; i++) {
        h.jobs[i] = FakeSetupJob{};
        h.calls[i] = 0;
        h.input[i].clear();
    }
    h.chdman = false;
    h.toolchain_ready = 0;
    h.toolchain_ready_calls = 0;
    h.toolchain_mode = -1;
    h.zip_path.clear();
    h.progress_reports = 0;
    h.cancel_seen = false;
    h.persist_paths_calls = h.persist_disc_set_calls = h.persist_disc_count = 0;
    h.persisted.clear();
    h.persist_user = nullptr;
    // A held job reads released under this lock, so it is written under it too.
    std::lock_guard<std::mutex> lock(h.latch_lock);
    h.released = false;
}

void fake_setup_offer_all(SkiffLauncherCGameInfo* info)
{
    info->setup_jobs_enabled = 1;
    // Both disc callbacks share job 0, so calls[0] counts them together.
    info->prepare_disc = job_fn<0>;
    info->prepare_disc_into = job_fn<0>;
    info->rebuild = job_fn<1>;
    info->pgo_optimize = job_fn<3>;
    info->fmv_timing_optimize = job_fn<4>;
    info->ensure_toolchain = toolchain_job;
    info->toolchain_ready = toolchain_ready;
    info->prepare_bios = bios_job;
    info->persist_paths = persist_paths;
    info->persist_disc_set = persist_disc_set;
    info->persist_user = &s_persist_user_word;
    info->bios_verify_ex = bios_verify_ex;
}

void fake_setup_release()
{
    {
        // Setting the flag under the lock keeps a job from testing it, finding it false and then
        // missing the notification. The lock is dropped before notifying, so the woken thread can
        // take it at once.
        std::lock_guard<std::mutex> lock(g_fake_setup.latch_lock);
        g_fake_setup.released = true;
    }
    g_fake_setup.latch.notify_all();
}

void fake_setup_forge_bios(const std::string& path, uint32_t crc)
{
    // bios_verify_ex() only hashes files of exactly FAKE_BIOS_BYTES, so a change of that size
    // stops the build here.
    static_assert(FAKE_BIOS_BYTES == 524288, "the forged image is retail-sized");
    write_forged_bios(path, crc);
}
