// Process signals for the run's diagnostics: the crash signals (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT) on an alternate stack, each handed to one callback with what the signal
// and the interrupted context say and then re-raised with the default action; SIGINT and
// SIGTERM, which only call a callback and wake a self-pipe that a watcher thread reads.
// Installed once by the crash trace (host/diag); everything here is async-signal-safe.
#pragma once

#include <cstdint>

// What a crash signal tells about the fault.
enum PlatCrashAccess : int {
    PLAT_CRASH_ACCESS_UNKNOWN = -1,
    PLAT_CRASH_ACCESS_READ = 0,
    PLAT_CRASH_ACCESS_WRITE = 1,
    PLAT_CRASH_ACCESS_EXECUTE = 2,
};

struct PlatCrashContext {
    int signo; // the Linux signal number
    int code; // siginfo's si_code
    int has_fault_addr; // 1 for SIGSEGV and SIGBUS: fault_addr is the address touched
    int access; // PlatCrashAccess, known for SIGSEGV only
    uint64_t fault_addr;
    uint64_t rip, rsp; // the interrupted context
    uint64_t rax, rcx, rdx, r8, r9;
    uint64_t thread_id; // the kernel's id of the thread that failed
};

// Called inside the handler; it may only do async-signal-safe work.
typedef void (*PlatCrashFn)(const PlatCrashContext* ctx);
// Called inside the SIGINT / SIGTERM handler with the signal number, before the pipe wakes.
typedef void (*PlatExitSignalFn)(int signo);

// Installs the crash handlers (once; later calls do nothing) and an alternate signal stack
// for the calling thread. After fn returns, the signal's default action is restored and the
// signal raised again, so the process ends as it would have without the handler.
void plat_crash_signals_install(PlatCrashFn fn);
// Installs the SIGINT and SIGTERM handlers and their self-pipe (once). Returns 1 when the
// pipe exists.
int plat_exit_signals_install(PlatExitSignalFn fn);
// Blocks until SIGINT or SIGTERM arrives; returns its number, or -1 when there is no pipe.
int plat_exit_signal_wait(void);

// The last work before the process ends on a crash signal (after the crash callback) or
// through plat_exit_now: a file that a thread of its own writes is finished there. One slot;
// fn (null to clear) may only do async-signal-safe work.
typedef void (*PlatLastFlushFn)(void);
void plat_last_flush_set(PlatLastFlushFn fn);

// Ends the process at once with status, running no exit handlers but the last flush.
[[noreturn]] void plat_exit_now(int status);
// The kernel's id of the calling thread.
uint64_t plat_thread_os_id(void);
// The calling thread's stack pointer, near enough for a stack walk that starts here.
uint64_t plat_current_sp(void);
