// The autocompile's state, shared by its configuration, run and status files. The lock
// guards the queues, the per-run counters, the line reader, the output tail and the
// running child's id; the run state and the timing values are atomics.
#pragma once

#include "runtime/overlay/autocompile.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

struct OverlayPreparedModule;

struct PublishItem {
    OverlayPreparedModule* prepared = nullptr;
    std::string path;
};

struct AutocompileState {
    // Configuration (start-up; read-only afterwards).
    std::string cmd, cwd, cache_dir, captures;
    std::string degraded;
    int backend = 1;
    bool have_lock = false;
    std::mutex lock;
    std::condition_variable cv;
    std::atomic<int> run_state{0}; // 0 idle, 1 running, 2 done

    // Per run (under the lock).
    std::atomic<int> exit_code{-1};
    AutocompileResult result{};
    bool result_seen = false;
    unsigned publish_drops = 0, parse_failures = 0, load_failures = 0;
    unsigned prepare_count = 0, prepare_fail = 0, prepare_retry = 0, prepare_giveup = 0;
    uint64_t prepare_total_us = 0, prepare_max_us = 0, prepare_last_us = 0;
    unsigned ready_highwater = 0;
    bool stop = false, input_done = false;
    int commits_in_progress = 0;
    AutocompileLineReader reader;
    std::string tail; // at most 8,192 bytes
    std::deque<PublishItem*> raw, ready;
    int preparing = 0;

    // The whole process.
    unsigned runs = 0, failed_runs = 0, consecutive = 0, rescans = 0;
    uint64_t fail_total = 0;
    std::atomic<uint64_t> retry_deadline{0};
    bool warned = false;
    int child_pid = -1; // under the lock; -1 when none runs
    std::thread prepare_thread, watch_thread;

    AutocompileState() = default;
    // A process that exits in the middle of a run stops it here (the child's group killed,
    // the threads joined), where a joinable thread would end the program.
    ~AutocompileState();
};

// Stops a run in progress: the stop flag raised, the child's group killed, both threads
// joined (one of them that is the caller let go instead).
void autocompile_stop_threads(AutocompileState& s);

AutocompileState& ac(void);
uint64_t autocompile_now_ms(void);
void autocompile_set_degraded(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void autocompile_note_failure(void);
// Called for each finished line of the child's output, under the lock.
void autocompile_take_line(const char* line, size_t len, bool overflowed);
