// One autocompile run: the child started by /bin/sh in a process group of its own with an
// environment list of its own, the watch thread reading its output, the prepare thread
// loading each reported module off the main thread (one at a time), the main thread's poll
// committing one module per frame and finishing the run, failure counting with its retry
// delay and warning, and shutdown killing the child's whole group.
#include "runtime/overlay/autocompile_state.h"

#include "platform/plat_clock.h"
#include "platform/plat_process.h"
#include "platform/plat_thread_sample.h"
#include "runtime/overlay/overlay_loader.h"
#include "runtime/overlay/overlay_publish.h"

#include <cstdio>
#include <cstring>

namespace {

// Every child is ended when it runs longer than this.
constexpr unsigned k_child_timeout_ms = 30u * 60u * 1000u;

// Null selects the platform's monotonic clock; only the tests put another one here.
uint64_t (*s_clock)(void) = nullptr;

std::vector<std::string> child_environment(const AutocompileState& s)
{
    std::vector<std::pair<std::string, std::string>> set;
    if (!s.cache_dir.empty())
        set.emplace_back("PSX_OVERLAY_CACHE_DIR", s.cache_dir);
    if (!s.captures.empty())
        set.emplace_back("PSX_OVERLAY_CAPTURES", s.captures);
    set.emplace_back("PSX_OVERLAY_LIVE_AUTOCOMPILE", "1");
    set.emplace_back("PSX_OVERLAY_FLAVOR", "0");
    set.emplace_back("PSX_OVERLAY_ARCH_ABI", "linux-x64");
    std::vector<std::string> env;
    for (const std::string& e : plat_process_environment()) {
        bool replaced = false;
        // The comparison includes the equal sign, so PSX_OVERLAY_CAPTURES replaces only that
        // variable and not a longer name starting the same way. Inherited entries with a name in
        // the set are left out, so none appears twice.
        for (const auto& kv : set)
            replaced = replaced || e.compare(0, kv.first.size() + 1, kv.first + "=") == 0;
        if (!replaced)
            env.push_back(e);
    }
    for (const auto& kv : set)
        env.push_back(kv.first + "=" + kv.second);
    return env;
}

// Called from autocompile_feed while watch_thread holds the state lock.
void line_cb(void*, const char* line, size_t len, bool overflowed) { autocompile_take_line(line, len, overflowed); }

void watch_thread(PlatChild child)
{
    plat_thread_name_self("overlay-ac-watch");
    AutocompileState& s = ac();
    char buf[1024];
    long n;
    // The blocking read runs without the lock; only the handling of each chunk takes it, so the
    // main thread's poll is not held up by a quiet child.
    while ((n = plat_process_read(&child, buf, sizeof buf)) > 0) {
        std::lock_guard<std::mutex> lock(s.lock);
        autocompile_feed(&s.reader, buf, size_t(n), line_cb, nullptr);
        s.tail.append(buf, size_t(n));
        // Only the last 8,192 bytes are kept, for the warning text and for the search in
        // parse_shard_result.
        if (s.tail.size() > 8192)
            s.tail.erase(0, s.tail.size() - 8192);
    }
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (s.child_pid == child.pid)
            s.child_pid = -1; // no kill may reach the group once it is reaped
    }
    const int code = plat_process_wait(&child);
    std::lock_guard<std::mutex> lock(s.lock);
    // Bytes left in the reader mean the output ended in the middle of a line. That counts as a
    // parse failure and makes the whole run count as failed.
    if (s.reader.len || s.reader.overflow)
        s.parse_failures++;
    s.reader.len = 0;
    s.reader.overflow = false;
    s.exit_code.store(code);
    // The exit code is stored before this flag, under the same lock, so once the prepare thread
    // ends the run the main thread reads the final code.
    s.input_done = true;
    s.cv.notify_all();
}

void publish_prepare_thread_main()
{
    plat_thread_name_self("overlay-ac-prepare");
    AutocompileState& s = ac();
    std::unique_lock<std::mutex> lock(s.lock);
    for (;;) {
        s.cv.wait(lock, [&] { return !s.raw.empty() || s.stop || s.input_done; });
        // The next module waits until the main thread has committed the previous one, so loading
        // and committing never overlap.
        if (!s.raw.empty() && !s.stop)
            s.cv.wait(lock, [&] { return (s.commits_in_progress == 0 && s.ready.empty()) || s.stop; });
        if (s.stop)
            return;
        if (s.raw.empty() && s.input_done) {
            // State 2 tells the main thread that no further module will be prepared. It is set
            // only when the child's output has ended and the queue is empty; a stop returns
            // earlier without it.
            s.run_state.exchange(2);
            return;
        }
        if (s.raw.empty())
            continue;
        PublishItem* item = s.raw.front();
        s.raw.pop_front();
        // Counting the item under the lock before releasing it keeps the main thread from
        // finishing the run, or discarding the queues, while the item is in neither queue.
        s.preparing++;
        lock.unlock();
        OverlayPreparedModule* m = nullptr;
        uint64_t us = 0;
        bool stopped = false;
        // Up to three tries, 100 ms apart, with the stop flag checked between them. The time
        // recorded is that of the last try alone.
        for (int attempt = 0; attempt < 3; attempt++) {
            const uint64_t t0 = plat_mono_ns();
            m = overlay_loader_prepare_published(item->path.c_str());
            us = (plat_mono_ns() - t0) / 1000;
            if (m || attempt == 2)
                break;
            lock.lock();
            s.prepare_retry++;
            stopped = s.stop;
            lock.unlock();
            if (stopped)
                break;
            plat_sleep_ns(100000000ull);
        }
        lock.lock();
        s.preparing--;
        s.prepare_count++;
        s.prepare_total_us += us;
        s.prepare_last_us = us;
        if (us > s.prepare_max_us)
            s.prepare_max_us = us;
        if (!m) {
            s.prepare_fail++;
            s.prepare_giveup++;
            // A module that could not be loaded does not end the run, but this count makes the run
            // fail when it is finished.
            s.load_failures++;
            delete item;
            s.cv.notify_all();
            continue;
        }
        item->prepared = m;
        s.cv.wait(lock, [&] { return s.ready.empty() || s.stop; });
        // At this point the module is in no queue, so publish_discard_all could not find it; it
        // has to be discarded here.
        if (s.stop) {
            lock.unlock();
            overlay_loader_discard_prepared(m);
            delete item;
            return;
        }
        s.ready.push_back(item);
        if (s.ready.size() > s.ready_highwater)
            s.ready_highwater = unsigned(s.ready.size());
    }
}

// 1 done, 0 refused (a module is being prepared or committed).
int publish_discard_all()
{
    AutocompileState& s = ac();
    std::deque<PublishItem*> raw, ready;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (s.commits_in_progress > 0 || s.preparing > 0)
            return 0;
        // The queues are emptied under the lock and their items freed after it is released, so the
        // loader is not called with the lock held.
        raw.swap(s.raw);
        ready.swap(s.ready);
        s.cv.notify_all();
    }
    for (PublishItem* i : raw)
        delete i;
    for (PublishItem* i : ready) {
        overlay_loader_discard_prepared(i->prepared);
        delete i;
    }
    return 1;
}

// Clears what belongs to a single run. Totals across runs, the retry deadline and run_state are
// left alone, and the caller holds the lock.
void reset_run(AutocompileState& s)
{
    s.exit_code.store(-1);
    s.result = {};
    s.result_seen = false;
    s.publish_drops = s.parse_failures = s.load_failures = 0;
    s.prepare_count = s.prepare_fail = s.prepare_retry = s.prepare_giveup = 0;
    s.prepare_total_us = s.prepare_max_us = s.prepare_last_us = 0;
    s.ready_highwater = 0;
    s.stop = s.input_done = false;
    s.commits_in_progress = 0;
    s.reader.len = 0;
    s.reader.overflow = false;
    s.tail.clear();
}

// The result line in the output tail (the last occurrence, up to its line end).
bool parse_shard_result(AutocompileState& s)
{
    // A fallback for a run whose result line was not recognised as it arrived. A line that has
    // already dropped out of the 8,192-byte tail is not found.
    const size_t at = s.tail.rfind("PSX_SHARD_RESULT");
    if (at == std::string::npos)
        return false;
    size_t end = s.tail.find('\n', at);
    if (end == std::string::npos)
        end = s.tail.size();
    const std::string line = s.tail.substr(at, std::min<size_t>(end - at, 255));
    AutocompileResult r{};
    if (!autocompile_result_line(line.c_str(), &r))
        return false;
    s.result = r;
    s.result_seen = true;
    return true;
}

} // namespace

uint64_t autocompile_now_ms(void) { return s_clock ? s_clock() : plat_mono_ns() / 1000000u; }
void autocompile_set_clock_for_tests(uint64_t (*ms)(void)) { s_clock = ms; }

int autocompile_busy(void) { return ac().run_state.load() != 0 ? 1 : 0; }

void autocompile_note_failure(void)
{
    AutocompileState& s = ac();
    s.failed_runs++;
    // The cap keeps the count from growing without end, and the shift below stops at 18 in any
    // case.
    if (s.consecutive <= 30)
        s.consecutive++;
    const unsigned shift = s.consecutive - 1 < 18 ? s.consecutive - 1 : 18;
    // The delay doubles with each failure in a row: 1 s after the first, 2 s, 4 s, up to 256 s
    // after the ninth, then 300 s from the tenth on.
    const uint64_t delay = std::min<uint64_t>(1000ull << shift, 300000ull);
    s.retry_deadline.store(autocompile_now_ms() + delay);
    // The long warning appears at the third failure in a row and only once, even if a success
    // comes in between.
    if (s.consecutive < 3 || s.warned)
        return;
    s.warned = true;
    const int code = s.exit_code.load();
    autocompile_set_degraded("overlay autocompile failed %u consecutive runs (last exit %d); nothing is being "
                             "compiled to native code, so overlay execution stays in the interpreter. Check [runtime] "
                             "overlay_autocompile_cmd in game.toml: every path in it must resolve from the process "
                             "working directory.",
                             s.consecutive, code);
    std::string tail;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        tail = s.tail.size() > 8191 ? s.tail.substr(s.tail.size() - 8191) : s.tail;
    }
    if (tail.empty())
        tail = "    (no output captured)\n";
    std::printf("corvane: WARNING: overlay autocompile has failed %u consecutive runs (last exit %d).\n"
                "  Nothing is being compiled to native code, so overlay execution stays in the interpreter and\n"
                "  frame times will be far worse than this build is capable of.\n"
                "  Check [runtime] overlay_autocompile_cmd in game.toml: every path in it must resolve from the\n"
                "  process working directory, and the recompiler and tools/compile_overlays.py it names must exist.\n"
                "  Last compiler output:\n%s%s",
                s.consecutive, code, tail.c_str(), tail.back() == '\n' ? "" : "\n");
    std::fflush(stdout);
}

// Starts a run and returns 1, or returns 0 when there is no command, a run is unfinished, the
// retry delay has not passed or the start fails. Only a failed start counts as a failure and
// lengthens the delay.
int autocompile_request(void)
{
    AutocompileState& s = ac();
    if (s.cmd.empty() || s.run_state.load() != 0)
        return 0;
    const uint64_t deadline = s.retry_deadline.load();
    if (deadline && autocompile_now_ms() < deadline)
        return 0;
    // Leftovers of an earlier run go first, because reset_run clears the counters but not the
    // queues.
    if (!publish_discard_all())
        return 0;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        reset_run(s);
    }
    PlatChild child;
    std::string error;
    if (!plat_process_spawn({"/bin/sh", "-c", s.cmd}, child_environment(s), s.cwd.c_str(), k_child_timeout_ms,
                            &child, &error)) {
        std::printf("corvane: overlay autocompile: %s\n", error.c_str());
        autocompile_note_failure();
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(s.lock);
        // The pid is stored before the watch thread exists, since that thread clears it again when
        // the output ends.
        s.child_pid = child.pid;
    }
    // The state becomes 1 before the threads start. Set afterwards, it could overwrite the 2 of a
    // run that ended at once, and the run would never be finished.
    s.run_state.exchange(1);
    s.runs++;
    bool prepare_started = false;
    try {
        s.prepare_thread = std::thread(publish_prepare_thread_main);
        prepare_started = true;
        s.watch_thread = std::thread(watch_thread, child);
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(s.lock);
            s.child_pid = -1;
            // If a thread cannot be started, the stop flag releases a prepare thread that is
            // already waiting. The child is then killed and reaped here, because no watch thread
            // will do it.
            s.stop = true;
            s.cv.notify_all();
        }
        plat_process_kill_group(child.pid);
        plat_process_wait(&child);
        if (prepare_started)
            s.prepare_thread.join();
        s.run_state.exchange(0);
        autocompile_note_failure();
        return 0;
    }
    return 1;
}

void autocompile_poll_main(void)
{
    AutocompileState& s = ac();
    if (!s.have_lock)
        return;
    PublishItem* item = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (!s.ready.empty()) {
            item = s.ready.front();
            s.ready.pop_front();
            // The raised count holds the prepare thread back while the commit below runs without
            // the lock.
            s.commits_in_progress++;
        }
    }
    if (item) {
        const int r = overlay_loader_commit_published(item->prepared);
        delete item;
        std::lock_guard<std::mutex> lock(s.lock);
        if (r < 1)
            s.load_failures++;
        if (s.commits_in_progress > 0)
            s.commits_in_progress--;
        s.rescans++;
        s.cv.notify_all();
    }
    if (s.run_state.load() != 2)
        return;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        // Modules can still be waiting after state 2, as only one is committed per call; the run
        // is finished in the first call that finds nothing left.
        if (!s.raw.empty() || !s.ready.empty() || s.preparing || s.commits_in_progress)
            return;
    }
    // Both joins are short: the prepare thread has nothing left to do after setting state 2, and
    // the watch thread did its last work when it set input_done.
    s.prepare_thread.join();
    s.watch_thread.join();
    bool failed;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (!s.result_seen)
            parse_shard_result(s);
        if (s.result_seen && s.result.failed)
            s.fail_total += s.result.failed;
        // An exit code of 0 is not enough: a missing result line, a failed shard, or a dropped,
        // unloadable or unreadable module line also makes the run fail.
        failed = s.exit_code.load() != 0 || !s.result_seen || s.result.failed || s.publish_drops || s.load_failures ||
                 s.parse_failures;
    }
    s.run_state.exchange(0);
    overlay_loader_rescan();
    s.rescans++;
    if (failed) {
        autocompile_note_failure();
    } else {
        // One successful run ends the back-off, so the next request may start at once and the next
        // failure waits only 1 s.
        s.consecutive = 0;
        s.retry_deadline.store(0);
    }
}

void autocompile_shutdown(void)
{
    AutocompileState& s = ac();
    if (!s.have_lock)
        return;
    // The threads are stopped before the queues are discarded, because publish_discard_all refuses
    // while a module is being prepared.
    autocompile_stop_threads(s);
    publish_discard_all();
    s.run_state.exchange(0);
}

void autocompile_stop_threads(AutocompileState& s)
{
    {
        std::lock_guard<std::mutex> lock(s.lock);
        s.stop = true;
        s.cv.notify_all();
        // The kill happens under the lock that watch_thread takes to clear child_pid before it
        // reaps the child, so the number cannot have passed to another process. It also ends the
        // output that thread is reading.
        if (s.child_pid > 0)
            plat_process_kill_group(s.child_pid);
    }
    for (std::thread* t : {&s.prepare_thread, &s.watch_thread}) {
        if (!t->joinable())
            continue;
        if (t->get_id() == std::this_thread::get_id())
            t->detach(); // the exit came from this thread: it cannot wait for itself
        else
            t->join();
    }
}

AutocompileState::~AutocompileState()
{
    // Destroying a std::thread that is still joinable terminates the program, so the threads must
    // be joined or detached before the members go away.
    autocompile_stop_threads(*this);
}

void autocompile_reset_for_tests(void)
{
    // Shutdown comes first and outside the lock, since it joins threads that need the lock to
    // finish.
    autocompile_shutdown();
    AutocompileState& s = ac();
    std::lock_guard<std::mutex> lock(s.lock);
    reset_run(s);
    s.cmd.clear();
    s.cwd.clear();
    s.cache_dir.clear();
    s.captures.clear();
    s.degraded.clear();
    s.backend = 1;
    s.have_lock = false;
    s.runs = s.failed_runs = s.consecutive = s.rescans = 0;
    s.fail_total = 0;
    s.retry_deadline.store(0);
    s.warned = false;
    s.child_pid = -1;
    s_clock = nullptr;
}
