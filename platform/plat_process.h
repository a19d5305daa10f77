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

// A child started without waiting (the overlay autocompile): its process id (also its
// process group's) and the read end of the one pipe its standard output and error share.
struct PlatChild {
    int pid = -1;
    int out_fd = -1;
    long long deadline_ms = 0; // monotonic; past it the reader kills the group
};

// Starts argv[0] (an absolute or relative path, never looked up) with exactly the
// environment env ("NAME=value" entries), in cwd when not empty, standard input /dev/null,
// in a process group of its own. The child is killed when it runs past timeout_ms. Returns
// 1, or 0 with the reason in *error.
int plat_process_spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const char* cwd,
                       unsigned timeout_ms, PlatChild* child, std::string* error);
// Reads the next bytes of the child's output: their count, 0 at the end of the output (or
// when the time limit passed: the group is then killed), -1 on a read error.
long plat_process_read(PlatChild* child, char* buf, size_t size);
// Kills the child's whole process group (any thread; the group id stays valid until waited).
void plat_process_kill_group(int pid);
// Closes the pipe, waits for the child and returns its exit status (-1 when it did not exit
// normally); the rest of its group is killed.
int plat_process_wait(PlatChild* child);
// The runtime's environment as "NAME=value" entries.
std::vector<std::string> plat_process_environment(void);
