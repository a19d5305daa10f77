// The set-up jobs on their worker: a job 0 that really converts a disc with chdman and
// reports chdman's progress (the result read back by chdman extractcd), the poll's copies of
// progress and status, each kind's completion with its texts, the chain from a prepared disc
// to the rebuild and the restart after a build, the missing callbacks, a second start, a
// thread that cannot start, a job of one model never applied to another, and a job stopped
// with its worker joined. Also run under ThreadSanitizer (tests/launcher/core/extra.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_model_util.h"
#include "launcher/core/launcher_worker.h"
#include "tests/launcher/core/launcher_model_fixture.h"
#include "tests/support/fake_setup_host.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// Runs set-up jobs against a scripted host and watches them through the model. A start call puts
// the job on the worker thread; the worker only reports, and launcher_model_poll_prepare_disc,
// called from the test's thread, copies progress into the model, applies the result and starts a
// follow-up job. The script sits in the global g_fake_setup, indexed by job kind: 0 disc, 1
// rebuild, 2 toolchain, 3 PGO, 4 FMV timing, 5 BIOS. It has to be filled in before the start. A
// held job waits in its callback until fake_setup_release, which lets a test look at the model in
// mid-job.
class LauncherJobs : public LauncherModelTest {
protected:
    // The base set-up comes first and the reset comes before the offer, so each test starts with a
    // blank script. Tests that need other info_ flags set them before ready().
    void SetUp() override
    {
        LauncherModelTest::SetUp();
        fake_setup_reset();
        fake_setup_offer_all(&info_);
        info_.disc_count = 1;
        image_ = file("discs/Game (Disc 1).cue");
    }
    void TearDown() override
    {
        // Release comes before stop: a callback still held could not return, and joining its
        // worker would wait for it. Both precede the base tear-down, so no job is left running
        // when the fixture goes.
        fake_setup_release();
        launcher_model_stop_jobs(nullptr);
        LauncherModelTest::TearDown();
    }

    // The model starts with an image selected, which the rebuild and FMV checks ask for. A test
    // that wants none clears it with launcher_model_set_rom.
    LauncherModel& ready() { return init(&info_, &settings_, image_.c_str()); }

    // Polls as the wizard does each frame until the job is over; every progress and status
    // the model showed on the way is kept.
    void settle(LauncherModel& m, int seconds = 20)
    {
        // The limit keeps a hung job from blocking the whole test run; the steady clock is not
        // moved by changes to the system time.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m.job_running && std::chrono::steady_clock::now() < give_up) {
            // Polling is what ends the job in the model. Waiting on job_running without it would
            // run into the time limit.
            launcher_model_poll_prepare_disc(&m);
            // Only changes are stored, so a value held over many polls appears once.
            if (seen_progress_.empty() || seen_progress_.back() != m.job_progress)
                seen_progress_.push_back(m.job_progress);
            if (seen_status_.empty() || seen_status_.back() != m.job_status)
                seen_status_.push_back(m.job_status);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // An ASSERT returns from this helper only, so a test that calls it carries on to its own
        // checks.
        ASSERT_FALSE(m.job_running) << "the job did not end";
    }

    // Waits at least five seconds before giving up. The scripted progress has been reported by the
    // time a job holds, so a single poll afterwards shows the last entry.
    void wait_until_held()
    {
        for (int i = 0; i < 5000 && !g_fake_setup.holding; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(g_fake_setup.holding);
    }

    std::string image_;
    std::vector<float> seen_progress_;
    std::vector<std::string> seen_status_;
};

// The only test here that converts a real disc. It follows one image from the cue through the job
// to the CHD and back to raw bytes.
TEST_F(LauncherJobs, ChdmanPreparesTheDiscWithItsProgress)
{
    // A data track of pseudo-random sectors that chdman takes a moment to compress.
    std::vector<u8> track(2352u * 2500u);
    // A fixed seed gives the same track on every run. The top byte is used because the low bits of
    // such a generator repeat quickly.
    uint32_t x = 12345;
    for (u8& b : track) {
        x = x * 1103515245u + 12345u;
        b = u8(x >> 24);
    }
    write_file(dir_ / "src/game.bin", track);
    write_file(dir_ / "src/game.cue", std::string("FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
    g_fake_setup.chdman = true;
    LauncherModel& m = ready();
    const std::string cue = (dir_ / "src/game.cue").string();
    launcher_model_start_prepare_disc(&m, cue.c_str());
    EXPECT_EQ(std::string(m.rom_path), cue) << "the image is loaded first";
    EXPECT_TRUE(m.job_running);
    EXPECT_STREQ(m.job_status, "Preparing disc image…");
    // Compressing 2500 sectors of 2352 bytes, about 5.9 MB, can take far longer than a scripted
    // job, hence the wider limit.
    settle(m, 120);

    EXPECT_STREQ(m.job_error, "");
    EXPECT_STREQ(m.job_status, "Disc ready.");
    // The output lies beside the cue under the same name, with only the extension changed.
    const fs::path chd = dir_ / "src/game.chd";
    EXPECT_EQ(std::string(m.rom_path), chd.string()) << "the output is the image now";
    EXPECT_TRUE(m.built_media_ready);
    EXPECT_GT(g_fake_setup.progress_reports.load(), 0);
    bool compressing = false;
    // rfind with position 0 matches at the start of the string only, so this is a prefix test.
    for (const std::string& s : seen_status_)
        compressing = compressing || s.rfind("Compressing, ", 0) == 0;
    EXPECT_TRUE(compressing) << "chdman's progress lines reach the status";
    float last = -1;
    // Negative values mean "unknown" and are skipped, or the -1 at the end would count as a step
    // back: -1, 0.2, 0.7, -1 passes.
    for (float p : seen_progress_) {
        if (p < 0)
            continue;
        EXPECT_LE(p, 1.0f);
        EXPECT_GE(p, last) << "progress only grows";
        last = p;
    }
    // last is still -1 if no real fraction was ever shown, which would make the loop above prove
    // nothing.
    EXPECT_GE(last, 0.0f);
    EXPECT_FLOAT_EQ(m.job_progress, -1.0f) << "unknown again once the job is over";

    // Unpacking with chdman itself compares the contents and not just the existence of the CHD.
    run_process({"chdman", "extractcd", "-f", "-i", chd.string(), "-o", (dir_ / "back.cue").string(), "-ob",
                 (dir_ / "back.bin").string()});
    EXPECT_TRUE(read_file_bytes(dir_ / "back.bin") == track) << "the prepared image holds the disc";
}

TEST_F(LauncherJobs, ThePollCopiesProgressAndStatus)
{
    // Each entry is a fraction and a text. Both arrive before the first poll, so the model goes
    // straight from -1 to 0.5 and never shows 0.25.
    g_fake_setup.jobs[1].progress = {{0.25f, "first"}, {0.5f, ""}};
    g_fake_setup.jobs[1].hold = true;
    LauncherModel& m = ready();
    launcher_model_start_rebuild(&m);
    EXPECT_STREQ(m.job_status, "Building game…");
    EXPECT_FLOAT_EQ(m.job_progress, -1.0f);
    wait_until_held();
    launcher_model_poll_prepare_disc(&m);
    EXPECT_FLOAT_EQ(m.job_progress, 0.5f);
    EXPECT_STREQ(m.job_status, "first") << "an empty text keeps the last status";
    // Each poll moves the spinner on by 0.02, whether or not the job reported something.
    EXPECT_FLOAT_EQ(m.job_spinner, 0.02f);
    // Overwriting the shown text reveals whether the next poll copies the status again without a
    // new report.
    lm_copy_text(m.job_status, "drawn");
    launcher_model_poll_prepare_disc(&m);
    EXPECT_STREQ(m.job_status, "drawn") << "nothing new since the last poll";
    // 0.995 + 0.02 passes 1, and the spinner restarts at 0 rather than keeping the remaining
    // 0.015.
    m.job_spinner = 0.995f;
    launcher_model_poll_prepare_disc(&m);
    EXPECT_FLOAT_EQ(m.job_spinner, 0.0f) << "wrapped above 1";

    fake_setup_release();
    settle(m);
    // The script sets no output for this job. A rebuild that reports success but names no result
    // counts as failed.
    EXPECT_STREQ(m.job_error, "Rebuild failed.") << "a success without an output path";
}

TEST_F(LauncherJobs, ANegativeFractionIsNotShown)
{
    // The second report takes the bar from 0.3 back to unknown, while its empty text leaves
    // "working" in place.
    g_fake_setup.jobs[1].progress = {{0.3f, "working"}, {-1.0f, ""}};
    g_fake_setup.jobs[1].hold = true;
    LauncherModel& m = ready();
    launcher_model_start_rebuild(&m);
    wait_until_held();
    launcher_model_poll_prepare_disc(&m);
    EXPECT_FLOAT_EQ(m.job_progress, -1.0f);
    EXPECT_STREQ(m.job_status, "working");
}

// Two jobs run from one start: the poll that applies the prepared disc also starts the rebuild,
// with the new image as its input.
TEST_F(LauncherJobs, APreparedDiscGoesOnToTheBuildAndABuildCanRestart)
{
    const std::string prepared = file("work/game.cue");
    g_fake_setup.jobs[0].output = prepared;
    g_fake_setup.jobs[1].output = (dir_ / "out/game").string();
    // Only the rebuild is held, so the model can be checked between the two jobs.
    g_fake_setup.jobs[1].hold = true;
    info_.rebuild_after_prepare = 1;
    info_.restart_after_build = 1;
    LauncherModel& m = ready();
    launcher_model_start_prepare_disc(&m, image_.c_str());
    // settle() would not do here: job_running stays true across the chain and the rebuild is held,
    // so it would wait until its limit.
    for (int i = 0; i < 5000 && g_fake_setup.calls[1].load() == 0; i++) {
        launcher_model_poll_prepare_disc(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(m.job_running) << "the rebuild follows at once";
    EXPECT_STREQ(m.job_status, "Sources ready — starting build…");
    EXPECT_EQ(std::string(m.rom_path), prepared);
    fake_setup_release();
    settle(m);
    // The rebuild received the prepared cue and not the image the user picked.
    EXPECT_EQ(g_fake_setup.input[1], prepared);
    EXPECT_STREQ(m.job_status, "Build complete — restarting…");
    // Action 3 goes with the restart text; a build that does not restart leaves the action at 0,
    // as the next test checks.
    EXPECT_EQ(m.action, 3);
    EXPECT_EQ(std::string(m.built_output_path), (dir_ / "out/game").string());
    EXPECT_TRUE(m.built_media_ready);
}

// Checks the texts a user sees when a job ends. The host's own error text, when there is one,
// takes the place of the general one.
TEST_F(LauncherJobs, EveryKindEndsWithItsTexts)
{
    struct Case {
        int kind;
        int32_t result;
        const char* output;
        const char* error;
        bool restart;
        const char* status;
        const char* job_error;
    };
    // Result 1 is not enough for kinds 0 and 3: with an empty output they end in their failure
    // text. Kinds 2 and 5 produce no path and succeed on the result alone.
    const Case cases[] = {
        {1, 1, "/out/a", "", false, "Build complete.", ""},
        {1, 1, "/out/a", "", true, "Build complete — restarting…", ""},
        {1, 0, "", "", false, "", "Rebuild failed."},
        {1, 0, "", "linker said no", false, "", "linker said no"},
        {3, 1, "/out/a", "", false, "FMV optimize complete.", ""},
        {3, 1, "/out/a", "", true, "FMV optimize complete — restarting…", ""},
        {3, 1, "", "", false, "", "FMV optimize failed."},
        {4, 1, "/out/a", "", false, "FMV timing applied.", ""},
        {4, 1, "/out/a", "", true, "FMV timing applied — restarting…", ""},
        {4, 0, "", "", false, "", "FMV timing apply failed."},
        {0, 1, "", "", false, "", "Disc prepare failed."},
        {2, 1, "", "", false, "Build tools ready — continue with BIOS and disc.", ""},
        {2, 0, "", "", false, "", "Toolchain install failed."},
        {5, 1, "", "", false, "BIOS ready.", ""},
        {5, 0, "", "", false, "", "BIOS prepare failed."},
    };
    for (const Case& c : cases) {
        fake_setup_reset();
        g_fake_setup.jobs[c.kind].result = c.result;
        g_fake_setup.jobs[c.kind].output = c.output;
        g_fake_setup.jobs[c.kind].error = c.error;
        info_.restart_after_build = c.restart;
        // The flags are set before ready(), so the new model is initialised with them.
        info_.toolchain_required = c.kind == 2;
        LauncherModel& m = ready();
        switch (c.kind) {
        case 0:
            launcher_model_start_prepare_disc(&m, image_.c_str());
            break;
        case 1:
            launcher_model_start_rebuild(&m);
            break;
        case 2:
            m.toolchain_auto_download = true;
            launcher_model_start_ensure_toolchain(&m);
            EXPECT_STREQ(m.job_title, "Installing build tools…");
            EXPECT_STREQ(m.job_status, "Downloading the build tools…");
            break;
        case 3:
            // The request only opens a question; the job starts when it is accepted. FMV timing
            // below works the same way.
            launcher_model_request_pgo_optimize(&m);
            EXPECT_TRUE(m.pgo_confirm_pending);
            launcher_model_pgo_confirm_accept(&m);
            EXPECT_STREQ(m.job_title, "Optimize FMV Playback");
            break;
        case 4:
            launcher_model_request_fmv_timing_optimize(&m);
            EXPECT_TRUE(m.fmv_timing_confirm_pending);
            launcher_model_fmv_timing_confirm_accept(&m);
            EXPECT_STREQ(m.job_title, "Apply FMV Timing Opt");
            break;
        case 5:
            lm_copy_text(m.settings.bios_path, "/bios/x.bin");
            launcher_model_begin_bios_prepare(&m);
            EXPECT_STREQ(m.job_title, "Prepare this BIOS");
            break;
        }
        // settle() returns at once when nothing runs, so a refused start has to be caught here.
        ASSERT_TRUE(m.job_running) << "kind " << c.kind;
        settle(m);
        EXPECT_EQ(g_fake_setup.calls[c.kind].load(), 1) << "kind " << c.kind;
        EXPECT_STREQ(m.job_status, c.status) << "kind " << c.kind << " result " << c.result;
        EXPECT_STREQ(m.job_error, c.job_error) << "kind " << c.kind << " result " << c.result;
        // The restart needs all three: the flag, a good result and an output path. A restart row
        // with "/out/a" gives 3, any other row 0.
        EXPECT_EQ(m.action, c.restart && c.result && c.output[0] ? 3 : 0) << "kind " << c.kind;
        // The toolchain and BIOS jobs set a title of their own when they start and must take it
        // away again, whether they succeed or fail.
        if (c.kind == 2 || c.kind == 5)
            EXPECT_STREQ(m.job_title, "");
        // A finished toolchain also moves the wizard on to step 1.
        if (c.kind == 2 && c.result)
            EXPECT_TRUE(m.toolchain_present && m.setup_step == 1);
    }
}

// The mode handed to the host follows from the model: 1 for a first download, 2 for an update on
// offer, 0 for a local archive.
TEST_F(LauncherJobs, TheToolchainJobGetsItsModeAndArchive)
{
    struct Case {
        bool download, update;
        const char* zip;
        int mode;
        const char* title;
        const char* status;
    };
    const Case cases[] = {
        {true, false, "", 1, "Installing build tools…", "Downloading the build tools…"},
        {true, true, "", 2, "Updating build tools…", "Downloading toolchain update…"},
        {false, false, "/tools/pack.zip", 0, "Installing build tools…", "Installing toolchain from zip…"},
    };
    info_.toolchain_required = 1;
    for (const Case& c : cases) {
        fake_setup_reset();
        LauncherModel& m = ready();
        // The update row needs a toolchain that is present as well as an update on offer; the same
        // download setting without them gives mode 1.
        m.toolchain_present = c.update;
        m.toolchain_update_offered = c.update;
        m.toolchain_auto_download = c.download;
        lm_copy_text(m.toolchain_zip_path, c.zip);
        launcher_model_start_ensure_toolchain(&m);
        EXPECT_STREQ(m.job_title, c.title);
        EXPECT_STREQ(m.job_status, c.status);
        settle(m);
        // Read after settle(), when the worker has finished with the script.
        EXPECT_EQ(g_fake_setup.toolchain_mode, c.mode);
        EXPECT_EQ(g_fake_setup.zip_path, c.zip);
        EXPECT_FALSE(m.toolchain_update_offered);
    }
}

TEST_F(LauncherJobs, AMissingCallbackEndsWithItsText)
{
    // Indexed by job kind, so the order must follow the kind numbers.
    const char* texts[6] = {"No prepare callback.",      "No rebuild callback.",
                            "No toolchain ensure callback.", "No PGO optimize callback.",
                            "No FMV timing optimize callback.", "No BIOS prepare callback."};
    for (int kind = 0; kind < 6; kind++) {
        LauncherModel& m = ready();
        // Disc preparation can go through either of two callbacks, and both have to be null before
        // its text appears.
        m.prepare_disc = m.prepare_disc_into = m.rebuild = m.pgo_optimize = m.fmv_timing_optimize = nullptr;
        m.ensure_toolchain = nullptr;
        m.prepare_bios = nullptr;
        // Calls the common start directly, past the checks of the public start calls. The job does
        // start, and the absent callback comes back through the poll like any other failure.
        lm_prep_start_job(&m, kind, m.rom_path, 0, "", "", "working");
        ASSERT_TRUE(m.job_running);
        settle(m);
        EXPECT_STREQ(m.job_error, texts[kind]) << "kind " << kind;
    }
    // The rebuild that follows a disc preparation starts without the usual checks.
    LauncherModel& m = ready();
    m.rebuild = nullptr;
    launcher_model_begin_rebuild_locked(&m);
    settle(m);
    EXPECT_STREQ(m.job_error, "No rebuild callback.");
}

// Covers three reasons for refusal in turn: no image, no thread, and a job already running. None
// of them may reach a host callback.
TEST_F(LauncherJobs, StartsThatAreRefused)
{
    LauncherModel& m = ready();
    // An empty path takes away the image that ready() selected.
    launcher_model_set_rom(&m, "");
    launcher_model_start_rebuild(&m);
    EXPECT_FALSE(m.job_running);
    EXPECT_STREQ(m.job_error, "Select a ROM before rebuilding.");
    // For the FMV jobs, going through question and answer without an image ends in an error that
    // names the step, and no job starts.
    launcher_model_request_pgo_optimize(&m);
    launcher_model_pgo_confirm_accept(&m);
    EXPECT_STREQ(m.job_error, "Select a disc image before optimizing FMV.");
    launcher_model_request_fmv_timing_optimize(&m);
    launcher_model_fmv_timing_confirm_accept(&m);
    EXPECT_STREQ(m.job_error, "Select a disc image before applying FMV timing.");
    EXPECT_FALSE(m.job_running);
    launcher_model_start_prepare_disc(&m, "");
    EXPECT_FALSE(m.job_running);

    // The thread cannot be created.
    launcher_model_set_rom(&m, image_.c_str());
    // Affects one start only; the rebuild further down gets its thread.
    lm_worker_fail_next_start();
    launcher_model_start_rebuild(&m);
    EXPECT_FALSE(m.job_running);
    EXPECT_STREQ(m.job_error, "Failed to start prepare thread.");
    // The "Building game…" text must not stay on screen for a job that never ran.
    EXPECT_STREQ(m.job_status, "");
    EXPECT_EQ(g_fake_setup.calls[1].load(), 0);

    // A second start while one runs.
    g_fake_setup.jobs[1].hold = true;
    launcher_model_start_rebuild(&m);
    ASSERT_TRUE(m.job_running);
    wait_until_held();
    // Cleared first, so a true value afterwards could only come from the request below.
    m.pgo_confirm_pending = false;
    launcher_model_request_pgo_optimize(&m);
    EXPECT_FALSE(m.pgo_confirm_pending) << "the question does not open while a job runs";
    launcher_model_start_prepare_disc(&m, image_.c_str());
    lm_copy_text(m.settings.bios_path, "/bios/x.bin");
    launcher_model_begin_bios_prepare(&m);
    // The refused starts must leave the texts of the running job alone, including the title, which
    // a rebuild does not set.
    EXPECT_STREQ(m.job_status, "Building game…");
    EXPECT_STREQ(m.job_title, "");
    fake_setup_release();
    settle(m);
    // Counted after the running job has ended, so a start that was queued instead of refused would
    // show up here.
    EXPECT_EQ(g_fake_setup.calls[0].load(), 0);
    EXPECT_EQ(g_fake_setup.calls[5].load(), 0);
    // One call in all: the start without a thread added none.
    EXPECT_EQ(g_fake_setup.calls[1].load(), 1);
}

// All models share one worker, so the poll must know whose job it holds. A's result may neither
// appear in B nor be lost because B polled first.
TEST_F(LauncherJobs, AJobIsOnlyAppliedToTheModelThatStartedIt)
{
    g_fake_setup.jobs[1].output = "/out/a";
    g_fake_setup.jobs[1].progress = {{0.75f, "A's job"}};
    g_fake_setup.jobs[1].hold = true;
    LauncherModel& a = ready();
    auto other = std::make_unique<LauncherModel>();
    launcher_model_init(other.get(), &settings_, &info_, image_.c_str());
    LauncherModel& b = *other;
    launcher_model_start_rebuild(&a);
    wait_until_held();
    // Without this B would look idle, and a poll that ignored it would prove nothing about
    // ownership.
    b.job_running = true; // as if B had a job of its own
    lm_copy_text(b.job_status, "B's status");
    launcher_model_poll_prepare_disc(&b);
    EXPECT_STREQ(b.job_status, "B's status");
    EXPECT_FLOAT_EQ(b.job_progress, -1.0f);
    // B cannot start a job while A's worker runs.
    b.job_running = false;
    // A busy worker gives B the same error as a thread that cannot be created.
    launcher_model_start_rebuild(&b);
    EXPECT_FALSE(b.job_running);
    EXPECT_STREQ(b.job_error, "Failed to start prepare thread.");
    fake_setup_release();
    // A's job ends during these polls, at least 200 ms of them, while only B is asking. This is
    // the moment when its result could be handed to the wrong model.
    for (int i = 0; i < 200; i++) {
        b.job_running = true;
        launcher_model_poll_prepare_disc(&b);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(b.job_running);
    EXPECT_STRNE(b.job_status, "Build complete.");
    EXPECT_STREQ(b.built_output_path, "");
    // The result has waited for A through all of B's polls, and A's first polls now pick it up.
    settle(a);
    EXPECT_STREQ(a.job_status, "Build complete.");
    EXPECT_EQ(g_fake_setup.calls[1].load(), 1);
}

TEST_F(LauncherJobs, AStoppedJobIsJoinedAndDropped)
{
    // This job ends only when asked to cancel, so a stop that merely waited for it would hang.
    g_fake_setup.jobs[1].until_cancelled = true;
    g_fake_setup.jobs[1].output = "/out/a";
    LauncherModel& m = ready();
    launcher_model_start_rebuild(&m);
    ASSERT_TRUE(m.job_running);
    // Three reports show that the worker is well inside the callback, so the stop meets a running
    // job and not one about to start.
    for (int i = 0; i < 5000 && g_fake_setup.progress_reports.load() < 3; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    launcher_model_stop_jobs(&m);
    EXPECT_TRUE(g_fake_setup.cancel_seen) << "the job was asked to stop";
    // The stop clears the flag itself; no poll is needed.
    EXPECT_FALSE(m.job_running);
    EXPECT_EQ(g_fake_setup.calls[1].load(), 1);
    // A worker still alive would go on reporting during the 20 ms pause and change the count.
    const int reports = g_fake_setup.progress_reports.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_fake_setup.progress_reports.load(), reports) << "the worker has ended";
    // The script names "/out/a" as output, but a stopped job's result must not reach the model
    // through a later poll.
    launcher_model_poll_prepare_disc(&m);
    EXPECT_STREQ(m.built_output_path, "");

    // Another model's stop leaves the job alone; the next start runs normally.
    g_fake_setup.jobs[1].until_cancelled = false;
    // Starting again at once shows that the worker is free and that the earlier cancel request
    // does not carry over to the new job.
    launcher_model_start_rebuild(&m);
    auto other = std::make_unique<LauncherModel>();
    // This model has started nothing, so its stop has no claim on the running job.
    launcher_model_stop_jobs(other.get());
    EXPECT_TRUE(m.job_running);
    settle(m);
    EXPECT_STREQ(m.job_status, "Build complete.");
}

} // namespace
