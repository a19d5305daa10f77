// The mod plan's preparation and commit job over the fake mod provider, with commit, prepare
// and plan_token entries that block on a latch, answer 0, or throw a standard or another
// exception: every result and text, the background preparation that runs once per plan, the
// commit on the worker and on the main thread. Also the Mods page's folder links, the
// percent-encoding checked with Python's urllib.parse.unquote. Also run under
// ThreadSanitizer (tests/launcher/core/extra.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "launcher/core/launcher_mod_prep.h"
#include "launcher/core/launcher_worker.h"
#include "tests/support/fake_mod_provider.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// What the scripted entries do: 0 answer, 1 throw std::runtime_error(text), 2 throw an int,
// 3 (commit only) wait for the latch, then answer.
struct Script {
    // The counters have no lock of their own. The worker raises only commit_calls, which the tests
    // read after the join; the other two are raised by calls made on the test's thread.
    int commit_mode = 0, prepare_mode = 0, token_mode = 0;
    int32_t commit_answer = 1;
    std::string text = "disk full";
    int commit_calls = 0, prepare_calls = 0, token_calls = 0;
    // Guards open, which one thread sets while the worker waits for it.
    std::mutex lock;
    std::condition_variable cv;
    bool open = false;
};
// The provider entries are plain function pointers and cannot capture the fixture, so they reach
// the script through this pointer. SetUp points it at the running test's script.
Script* s_script;

// The answer is passed by value, so it is fixed before any wait. The entries count and record a
// call before they come here, which is why a call that throws is still counted.
template <class T> T act(int mode, T answer)
{
    if (mode == 1)
        throw std::runtime_error(s_script->text);
    if (mode == 2)
        throw 42;
    if (mode == 3) {
        std::unique_lock<std::mutex> lock(s_script->lock);
        // The predicate is checked before sleeping too, so a latch opened before the worker
        // arrives is not missed.
        s_script->cv.wait(lock, [] { return s_script->open; });
    }
    return answer;
}

// Holds one script and one fake provider for each test. Its commit, prepare and plan_token entries
// replace the fake's own, so a test chooses what they do by setting modes and answers, even
// between two calls on the same record.
class LauncherModPrep : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_script = &script_;
        mods_.offer_all();
        mods_.table.background_prepare = 1;
        // 0 means the plan still needs a commit, so by default a launch queues one; tests that
        // want the plan in place set 1.
        mods_.prepare_result = 0;
        SkiffLauncherCModProvider& t = mods_.table;
        // Kept so a case can take the error entry out of the table and a later one can put it
        // back.
        provider_error_ = t.error;
        t.commit = [](void* u, const char* image) {
            s_script->commit_calls++;
            // Building the text from a null image would be undefined, so this entry relies on
            // being handed an empty string instead.
            static_cast<FakeModProvider*>(u)->calls.push_back(std::string("commit(") + image + ")");
            return act(s_script->commit_mode, s_script->commit_answer);
        };
        t.prepare = [](void* u, const char* image) {
            s_script->prepare_calls++;
            static_cast<FakeModProvider*>(u)->calls.push_back(std::string("prepare(") + image + ")");
            return act(s_script->prepare_mode, int32_t(static_cast<FakeModProvider*>(u)->prepare_result));
        };
        t.plan_token = [](void* u) {
            s_script->token_calls++;
            return act(s_script->token_mode, static_cast<FakeModProvider*>(u)->token);
        };
    }

    void open_latch()
    {
        {
            // Set under the lock, so the change cannot fall between the worker's check of open and
            // its going to sleep.
            std::lock_guard<std::mutex> lock(script_.lock);
            script_.open = true;
        }
        script_.cv.notify_all();
    }

    // What the run loop does with a queued commit: start it, wait for the worker, join it.
    void run_commit(LauncherModPreparation& p)
    {
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(p.start_requested);
        p.start();
        // Gives up after 20000 sleeps of 1 ms, at least 20 seconds, so a stuck worker fails the
        // test instead of hanging this loop. The acquire load makes the worker's results visible
        // once finished reads true.
        for (int i = 0; i < 20000 && !p.finished.load(std::memory_order_acquire); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(p.finished.load(std::memory_order_acquire));
        // A worker that never started has nothing to join, and joining it would throw.
        if (p.worker.joinable())
            p.worker.join();
        p.active = false;
    }

    Script script_;
    FakeModProvider mods_;
    const char* (*provider_error_)(void*) = nullptr;
    const SkiffLauncherCModProvider* table() const { return &mods_.table; }
};

// Each failure has its own source of text: the provider's error entry for an answer of 0, what()
// for a standard exception, a fixed sentence for anything else. An empty or missing text falls
// back to the general sentence, so a failed commit always has something to show.
TEST_F(LauncherModPrep, TheWorkerCommitsAndReportsEveryFailure)
{
    struct Case {
        const char* what;
        int mode;
        int32_t answer;
        bool with_error_entry;
        std::string provider_error;
        bool succeeded;
        const char* text;
    };
    const Case cases[] = {
        {"committed", 0, 1, true, "", true, ""},
        {"refused with the provider's text", 0, 0, true, "bad plan", false, "bad plan"},
        {"refused with an empty text", 0, 0, true, "", false, "The mod operation failed."},
        {"refused, no error entry", 0, 0, false, "", false, "The mod operation failed."},
        {"a standard exception", 1, 1, true, "", false, "disk full"},
        {"another exception", 2, 1, true, "", false, "The mod operation raised an exception."},
    };
    for (const Case& c : cases) {
        // A new record for each case, so no text or flag of the previous commit carries over.
        LauncherModPreparation p;
        script_.commit_mode = c.mode;
        script_.commit_answer = c.answer;
        mods_.error_text = c.provider_error;
        mods_.table.error = c.with_error_entry ? provider_error_ : nullptr;
        // 2 is the answer for a queued commit; nothing runs until start() is called.
        ASSERT_EQ(p.queue(table(), "/games/game.cue", true), 2) << c.what;
        EXPECT_TRUE(p.active && p.start_requested && p.launch_after_commit);
        run_commit(p);
        EXPECT_EQ(p.succeeded, c.succeeded) << c.what;
        EXPECT_STREQ(p.commit_error, c.text) << c.what;
    }
    // The standard exception without a text.
    script_.text = "";
    // The last case left mode 2, so the mode is set again to throw the standard exception, now
    // with an empty what().
    script_.commit_mode = 1;
    LauncherModPreparation p;
    p.queue(table(), "/games/game.cue", false);
    run_commit(p);
    EXPECT_STREQ(p.commit_error, "The mod operation failed.");
}

TEST_F(LauncherModPrep, PlayQueuesOnceAndWaitsForTheWorker)
{
    // The latch holds the worker inside commit, so the checks made after start() surely meet a
    // running job. They must not stop the test before the latch is opened: the record's destructor
    // joins the worker, which would wait for ever.
    script_.commit_mode = 3;
    LauncherModPreparation p;
    EXPECT_EQ(p.launch(table(), false, "/games/game.cue"), 2);
    EXPECT_EQ(script_.prepare_calls, 1);
    EXPECT_TRUE(p.launch_after_commit);
    // Pressing Play again answers 2 both before and after the start, without preparing again or
    // taking the new image; prepare_calls stays at 1 below.
    EXPECT_EQ(p.launch(table(), false, "/games/game.cue"), 2) << "queued";
    p.start();
    EXPECT_EQ(p.launch(table(), false, "/games/other.cue"), 2) << "running";
    // While a commit is active the background preparation stands back, even for another image.
    EXPECT_EQ(p.prepare_if_changed(table(), false, "/games/other.cue"), 0);
    EXPECT_EQ(p.queue(table(), "/games/other.cue", false), 3) << "a second queue is refused";
    EXPECT_FALSE(p.launch_after_commit) << "the flag is stored even when the queue refuses";
    EXPECT_EQ(script_.prepare_calls, 1);
    EXPECT_EQ(p.image_path, "/games/game.cue");
    open_latch();
    for (int i = 0; i < 20000 && !p.finished.load(std::memory_order_acquire); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    p.worker.join();
    EXPECT_TRUE(p.succeeded);
    EXPECT_EQ(script_.commit_calls, 1);
    // One prepare and then one commit. The worker appends to this list too, so it is read only
    // after the join.
    ASSERT_EQ(mods_.calls.size(), 2u);
    EXPECT_EQ(mods_.calls[1], "commit(/games/game.cue)");
}

// With background_prepare off, or inside the game, launch() does the commit itself and answers at
// once: 1 when it went through, 3 when it failed. The failure text then goes to prepare_error, not
// to commit_error as it does with the worker.
TEST_F(LauncherModPrep, PlayCommitsOnTheMainThreadWhenItMust)
{
    struct Case {
        const char* what;
        bool in_game;
        int32_t background;
        int mode;
        int32_t answer;
        std::string provider_error;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"no background preparation", false, 0, 0, 1, "", 1, ""},
        {"in the game", true, 1, 0, 1, "", 1, ""},
        {"refused", false, 0, 0, 0, "plan is stale", 3, "plan is stale"},
        {"refused without a text", true, 1, 0, 0, "", 3, "The mod operation failed."},
        {"a standard exception", false, 0, 1, 1, "", 3, "disk full"},
        {"another exception", false, 0, 2, 1, "", 3, "The mod operation raised an exception."},
    };
    for (const Case& c : cases) {
        LauncherModPreparation p;
        mods_.table.background_prepare = c.background;
        mods_.error_text = c.provider_error;
        script_.commit_mode = c.mode;
        script_.commit_answer = c.answer;
        const std::thread::id main = std::this_thread::get_id();
        EXPECT_EQ(p.launch(table(), c.in_game, nullptr), c.result) << c.what;
        EXPECT_STREQ(p.prepare_error, c.text) << c.what;
        // The commit must be over when launch() returns, so no job is left active and no thread is
        // left to join.
        EXPECT_FALSE(p.active || p.worker.joinable()) << c.what << ": no worker";
        EXPECT_EQ(std::this_thread::get_id(), main);
    }
    EXPECT_EQ(mods_.calls.back(), "commit()") << "a null path is an empty text";
    // Without a provider or a commit entry there is nothing to do.
    LauncherModPreparation p;
    // Nothing to commit counts as ready, so Play gets 1, the same answer as after a successful
    // commit.
    EXPECT_EQ(p.launch(nullptr, false, "/g.cue"), 1);
    mods_.table.commit = nullptr;
    EXPECT_EQ(p.launch(table(), false, "/g.cue"), 1);
}

// Answers of prepare map to results: 1 stays 1, 0 becomes 2 and queues a commit, and any other
// value, such as 7 or -1, becomes 3 with the provider's text.
TEST_F(LauncherModPrep, PreparationAnswers)
{
    struct Case {
        const char* what;
        int prepare_mode;
        int32_t prepare_answer;
        std::string provider_error;
        int result;
        const char* text;
        bool failed;
    };
    const Case cases[] = {
        {"in place", 0, 1, "", 1, "", false},
        {"a commit is needed", 0, 0, "", 2, "", false},
        {"another answer", 0, 7, "no such disc", 3, "no such disc", false},
        {"another answer, no text", 0, -1, "", 3, "The mod operation failed.", false},
        {"a standard exception", 1, 0, "", 3, "disk full", true},
        {"another exception", 2, 0, "", 3, "The mod preparation callback raised an exception.", true},
    };
    for (const Case& c : cases) {
        LauncherModPreparation p;
        script_.prepare_mode = c.prepare_mode;
        mods_.prepare_result = c.prepare_answer;
        mods_.error_text = c.provider_error;
        EXPECT_EQ(p.request(table(), "/g.cue", false), c.result) << c.what;
        EXPECT_STREQ(p.prepare_error, c.text) << c.what;
        // Set only when the callback threw. A refusal also gives 3 but leaves it false, so the
        // result alone does not tell the two apart.
        EXPECT_EQ(p.prepare_failed, c.failed) << c.what;
        EXPECT_EQ(p.active, c.result == 2) << c.what;
    }
}

TEST_F(LauncherModPrep, BackgroundPreparationRunsOncePerPlan)
{
    LauncherModPreparation p;
    // With the plan in place no commit is queued. A queued one would make the record active, and
    // each later call would then answer 0 for that reason.
    mods_.prepare_result = 1;
    EXPECT_EQ(p.prepare_if_changed(table(), false, "/g.cue"), 1);
    EXPECT_EQ(p.prepare_if_changed(table(), false, "/g.cue"), 0) << "nothing changed";
    EXPECT_EQ(script_.prepare_calls, 1);
    // Either a new token or a new image makes the plan count as changed, so each brings one more
    // prepare: 1 for the first call, 1 for the token, 1 for the image.
    mods_.token = 2;
    EXPECT_EQ(p.prepare_if_changed(table(), false, "/g.cue"), 1);
    EXPECT_EQ(p.prepare_if_changed(table(), false, "/h.cue"), 1) << "another image";
    EXPECT_EQ(script_.prepare_calls, 3);
    EXPECT_EQ(p.prepared_path, "/h.cue");
    EXPECT_EQ(p.prepared_token, 2u);

    // The cases where it does nothing at all.
    struct Off {
        const char* what;
        bool in_game;
        const char* path;
        std::function<void(SkiffLauncherCModProvider&)> change;
    };
    const Off offs[] = {
        {"in the game", true, "/x.cue", [](SkiffLauncherCModProvider&) {}},
        {"no image", false, "", [](SkiffLauncherCModProvider&) {}},
        {"a null image", false, nullptr, [](SkiffLauncherCModProvider&) {}},
        {"not allowed", false, "/x.cue", [](SkiffLauncherCModProvider& t) { t.background_prepare = 0; }},
        {"no prepare", false, "/x.cue", [](SkiffLauncherCModProvider& t) { t.prepare = nullptr; }},
        {"no token", false, "/x.cue", [](SkiffLauncherCModProvider& t) { t.plan_token = nullptr; }},
        {"no commit", false, "/x.cue", [](SkiffLauncherCModProvider& t) { t.commit = nullptr; }},
    };
    for (const Off& o : offs) {
        // Changes a copy, so an entry removed for one case is back for the next.
        SkiffLauncherCModProvider t = mods_.table;
        o.change(t);
        const int calls = script_.token_calls;
        // /x.cue is not the image prepared last, /h.cue, so a 0 here cannot come from an unchanged
        // plan.
        EXPECT_EQ(p.prepare_if_changed(&t, o.in_game, o.path), 0) << o.what;
        // The entry is not even asked for a token: these conditions are tested before any provider
        // call.
        EXPECT_EQ(script_.token_calls, calls) << o.what;
    }
    EXPECT_EQ(p.prepare_if_changed(nullptr, false, "/x.cue"), 0);
}

// The token is asked for before prepare, so a throw there ends the attempt early. The background
// call reports it once and then keeps quiet for that image, as it may be called again and again,
// while Play always tries anew.
TEST_F(LauncherModPrep, AThrowingTokenStaysQuietUntilPlay)
{
    struct Case {
        int mode;
        std::string text;
        const char* want;
    };
    const Case cases[] = {
        {1, "index corrupt", "index corrupt"},
        {1, "", "The mod operation failed."},
        {2, "", "The mod preparation callback raised an exception."},
    };
    for (const Case& c : cases) {
        LauncherModPreparation p;
        script_.token_mode = c.mode;
        script_.text = c.text;
        script_.token_calls = script_.prepare_calls = 0;
        EXPECT_EQ(p.prepare_if_changed(table(), false, "/g.cue"), 3);
        EXPECT_STREQ(p.prepare_error, c.want);
        // has_prepared is set on failure too; it is what lets the next call recognise the image
        // and skip it. No token was obtained, so 0 is stored.
        EXPECT_TRUE(p.prepare_failed && p.has_prepared);
        EXPECT_EQ(p.prepared_token, 0u);
        EXPECT_EQ(p.prepare_if_changed(table(), false, "/g.cue"), 0);
        EXPECT_EQ(p.prepare_if_changed(table(), false, "/g.cue"), 0);
        EXPECT_EQ(script_.token_calls, 1) << "not retried for the same provider and image";
        // Another image is tried again; Play clears the block and reports the same failure.
        EXPECT_EQ(p.prepare_if_changed(table(), false, "/other.cue"), 3);
        EXPECT_EQ(p.launch(table(), false, "/other.cue"), 3);
        EXPECT_STREQ(p.prepare_error, c.want);
        EXPECT_TRUE(p.prepare_failed);
        EXPECT_EQ(p.prepared_path, "/other.cue") << "a failed Play remembers nothing";
        script_.token_mode = 0;
        mods_.prepare_result = 1;
        // The plan is in place now, so Play answers 1 with no commit, and the success wipes the
        // earlier failure and its text.
        EXPECT_EQ(p.launch(table(), false, "/other.cue"), 1);
        EXPECT_FALSE(p.prepare_failed);
        EXPECT_STREQ(p.prepare_error, "");
        // Only the last Play got as far as prepare; each attempt before it ended at the token.
        EXPECT_EQ(script_.prepare_calls, 1);
        // Back to the fixture's default for the next case.
        mods_.prepare_result = 0;
    }
}

// A refused start must look like a finished commit to the run loop: finished is set and
// commit_error filled, although the provider was never called. There is no thread in that case, so
// the run loop has to check joinable() before it joins.
TEST_F(LauncherModPrep, AWorkerThatCannotStartEndsTheCommitWithItsText)
{
    LauncherModPreparation p;
    ASSERT_EQ(p.launch(table(), false, "/g.cue"), 2);
    lm_worker_fail_next_start();
    p.start();
    EXPECT_FALSE(p.start_requested);
    EXPECT_TRUE(p.finished.load(std::memory_order_acquire));
    EXPECT_FALSE(p.worker.joinable());
    EXPECT_NE(std::string(p.commit_error).find("thread creation refused"), std::string::npos) << p.commit_error;
    EXPECT_EQ(script_.commit_calls, 0);
    // The refused start used up the request, so starting again does nothing and the commit has to
    // be queued anew.
    p.start();
    EXPECT_FALSE(p.worker.joinable()) << "nothing queued any more";
}

TEST_F(LauncherModPrep, DestructionJoinsARunningWorker)
{
    script_.commit_mode = 3;
    // Declared outside the block so it outlives the record, whose destructor waits at the closing
    // brace until this thread opens the latch.
    std::thread opener;
    {
        LauncherModPreparation p;
        ASSERT_EQ(p.queue(table(), "/g.cue", true), 2);
        p.start();
        opener = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            open_latch();
        });
    }
    // Must not stop the test: a std::thread destroyed while still joinable ends the whole program.
    EXPECT_EQ(script_.commit_calls, 1) << "the commit ran to its end before the record went";
    opener.join();
}

// ---- Folder links ----

std::string unquote(const std::string& text)
{
    // Decodes to bytes and writes them unconverted, so the comparison does not depend on Python's
    // output encoding.
    const ProcessRun r = run_process(
        {"python3", "-c", "import sys, urllib.parse; sys.stdout.buffer.write(urllib.parse.unquote_to_bytes(sys.argv[1]))",
         text});
    return r.out;
}

// The work is on the text alone, without looking at the disk: backslashes become slashes, dots are
// folded and a relative path just gets a leading slash. For D:\a b\c#d the drive's colon stays,
// the space becomes %20 and # becomes %23. A bare C: has no slash after it, so its colon is
// encoded like any other character. In a network path the server takes the host's place.
TEST(LauncherFolderLinks, PathsBecomeFileUrls)
{
    struct Case {
        const char* path;
        const char* url;
    };
    const Case cases[] = {
        {"/games/My Mods", "file:///games/My%20Mods"},
        {"C:\\Games\\My Mods", "file:///C:/Games/My%20Mods"},
        {"D:\\a b\\c#d", "file:///D:/a%20b/c%23d"},
        {"\\\\server\\share", "file://server/share"},
        {"//server/share/x", "file://server/share/x"},
        {"/a/./b/../c", "file:///a/c"},
        {"rel/dir", "file:///rel/dir"},
        {"C:", "file:///C%3A"},
        {"/m\xC3\xBCsic/100%", "file:///m%C3%BCsic/100%25"},
        {"/keep-._~", "file:///keep-._~"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher_directory_path_url(c.path), c.url) << c.path;
    // Decoded again by Python, the path's bytes come back.
    const std::string odd = "/mods/\xC3\xA9t\xC3\xA9 #1/a+b&c";
    const std::string url = launcher_directory_path_url(odd);
    // The prefix must be there, since the next line cuts off its 7 characters and keeps the path
    // from its first slash.
    ASSERT_EQ(url.rfind("file://", 0), 0u);
    EXPECT_EQ(unquote(url.substr(7)), odd);
    EXPECT_EQ(url.find_first_of(" #+&\xC3"), std::string::npos) << url;
}

// On failure the URL is emptied and the reason is put in error, so a caller never keeps the link
// of the folder chosen before.
TEST(LauncherFolderLinks, OnlyAnExistingFolderGetsALink)
{
    ScratchDir dir;
    write_file(dir / "file.txt", "x");
    fs::create_directories(dir / "My Mods");
    std::string url, error;
    EXPECT_TRUE(launcher_directory_url((dir / "My Mods").c_str(), url, error));
    EXPECT_EQ(url, launcher_directory_path_url((dir / "My Mods").string()));
    EXPECT_EQ(error, "");
    struct Case {
        std::string path;
        const char* error;
    };
    const Case cases[] = {
        {(dir / "file.txt").string(), "The selected folder does not exist."},
        {(dir / "missing").string(), "The selected folder does not exist."},
        {"", "No folder selected."},
    };
    for (const Case& c : cases) {
        // Filled beforehand so the check below proves that it was cleared, not merely left empty.
        url = "stale";
        EXPECT_FALSE(launcher_directory_url(c.path.c_str(), url, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(url, "");
    }
    EXPECT_FALSE(launcher_directory_url(nullptr, url, error));
    EXPECT_EQ(error, "No folder selected.");
    // A folder that cannot be searched: the system's message.
    fs::create_directories(dir / "locked/inner");
    // Looking up inner needs search permission on the folder above it, so the lookup itself fails
    // here, which differs from a folder that is not there.
    fs::permissions(dir / "locked", fs::perms::none);
    std::error_code denied;
    (void)fs::status(dir / "locked/inner", denied);
    if (denied) { // not when the tests run as root, who may search it anyway
        EXPECT_FALSE(launcher_directory_url((dir / "locked/inner").c_str(), url, error));
        EXPECT_EQ(error, "Permission denied");
    }
    // Given back because the contents of a folder without permissions cannot be removed.
    fs::permissions(dir / "locked", fs::perms::owner_all);
    // Relative paths are taken from the working folder.
    const fs::path saved = fs::current_path();
    // The working folder belongs to the whole process, so the checks up to its restoration must
    // not stop the test.
    fs::current_path(dir.path());
    EXPECT_TRUE(launcher_directory_url("My Mods", url, error));
    // Asks the system for the folder instead of using dir.path(), as the two spellings can differ
    // when the path goes through a symbolic link.
    EXPECT_EQ(url, launcher_directory_path_url((fs::current_path() / "My Mods").string()));
    fs::current_path(saved);
}

} // namespace
