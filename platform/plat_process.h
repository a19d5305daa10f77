// Child processes for build tools and tests: started with posix_spawn from an argument
// vector (never a shell string), in a process group of their own, their standard output
// and error read through pipes, and the whole group killed when the time limit passes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

typedef void (*PlatProcessOutputFn)(void* ctx, int stream, const char* data, size_t size); // stream 1 or 2

struct PlatProcessResult {
    int exit_status; // the child's exit status, or -1 when it did not exit normally
    int term_signal; // the signal that ended it, or 0
    int timed_out;   // 1 when the time limit ended it
    double cpu_seconds; // user and system CPU time of the child (its own children not counted)
    int start_errno; // why it could not be started (the system's error number), else 0
};

// Runs argv[0] (looked up on PATH when it holds no slash) and waits for it, at most
// timeout_ms. With merge_stderr both streams arrive as stream 1. Returns 1 when the child
// ran (see result), 0 when it could not be started (message in *error).
int plat_process_run(const std::vector<std::string>& argv, unsigned timeout_ms, int merge_stderr,
                     PlatProcessOutputFn on_output, void* ctx, PlatProcessResult* result, std::string* error);

// This process's id.
unsigned long plat_process_id(void);
