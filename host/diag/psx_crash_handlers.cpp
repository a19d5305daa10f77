// The run report's handlers and exit origins (see psx_crash_trace.h). Crash signals write
// the report inside the handler; SIGINT and SIGTERM only record the origin and wake the
// watcher thread, which leaves the exit to the host frame's normal path when one is running
// and polling, and otherwise writes the report and ends the process itself.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "host/diag/diag_fmt.h"
#include "host/diag/freeze_heartbeat.h"
#include "host/diag/psx_crash_trace.h"
#include "host/psx_fatal.h"
#include "host/host_shell.h"
#include "platform/plat_clock.h"
#include "platform/plat_memmap.h"
#include "platform/plat_signals.h"

namespace {

// Linux signal numbers of the exit signals.
constexpr int k_sigint = 2;
constexpr int k_sigterm = 15;
// How long a running host frame has to take an exit signal before the watcher ends the run.
constexpr u64 k_exit_grace_ns = 2000000000ull;

std::atomic<const char*> s_exit_origin { "unknown" };
std::atomic<int> s_exit_signal { 0 };
std::atomic<int> s_exit_taken { 0 };
char s_signal_reason[64];

void on_crash_signal(const PlatCrashContext* ctx)
{
    diag_format(s_signal_reason, sizeof s_signal_reason, "signal_%d", ctx->signo);
    psx_crash_trace_dump(s_signal_reason, ctx);
    const char* none = nullptr;
    g_psx_fatal_reason.compare_exchange_strong(none, s_signal_reason);
    freeze_heartbeat_fatal_dump(s_signal_reason);
}

void on_exit_signal(int signo)
{
    s_exit_origin.store(signo == k_sigint ? "signal_sigint" : "signal_sigterm");
    s_exit_taken.store(0);
    s_exit_signal.store(signo);
}

[[noreturn]] void leave_now(void)
{
    // A report being written (the normal exit's, most likely) is let finish first: the
    // process usually ends by itself meanwhile.
    const u64 deadline = plat_mono_ns() + k_exit_grace_ns;
    while (!g_psx_fatal_reason.load() && !psx_crash_trace_dump("atexit", nullptr) && plat_mono_ns() < deadline)
        plat_sleep_ns(10000000);
    plat_exit_now(0);
}

void watch_exit_signals(void)
{
    while (plat_exit_signal_wait() >= 0) {
        if (__atomic_load_n(&s_frame_count, __ATOMIC_RELAXED) == 0)
            leave_now();
        const u64 deadline = plat_mono_ns() + k_exit_grace_ns;
        while (!s_exit_taken.load() && plat_mono_ns() < deadline)
            plat_sleep_ns(10000000);
        if (!s_exit_taken.load())
            leave_now();
    }
}

void psx_atexit_handler(void)
{
    if (!g_psx_fatal_reason.load())
        psx_crash_trace_dump("atexit", nullptr);
}

} // namespace

void psx_crash_trace_set_exit_origin(const char* origin)
{
    if (origin)
        s_exit_origin.store(origin);
}

const char* psx_crash_trace_exit_origin(void) { return s_exit_origin.load(); }

int psx_exit_requested(void)
{
    if (!s_exit_signal.load())
        return 0;
    s_exit_taken.store(1);
    return 1;
}

void psx_crash_trace_install_handlers(void)
{
    static std::atomic<int> s_installed { 0 };
    if (s_installed.exchange(1))
        return;
    plat_exe_image_init();
    if (plat_exit_signals_install(on_exit_signal))
        std::thread(watch_exit_signals).detach();
    plat_crash_signals_install(on_crash_signal);
    std::atexit(psx_atexit_handler);
}
