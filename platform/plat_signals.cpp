// POSIX side of the diagnostic signals (see plat_signals.h): sigaction with SA_SIGINFO and
// SA_ONSTACK, the fault details from siginfo and the x86-64 ucontext, a self-pipe for the
// exit signals. Handlers keep errno and use only async-signal-safe calls.
#include "platform/plat_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr int k_crash_signals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
// Big enough for the crash report writer's own frames and escape buffers.
constexpr size_t k_alt_stack_bytes = 256 * 1024;
alignas(16) char s_alt_stack[k_alt_stack_bytes];

std::atomic<PlatCrashFn> s_crash_fn { nullptr };
std::atomic<PlatExitSignalFn> s_exit_fn { nullptr };
std::atomic<PlatLastFlushFn> s_last_flush { nullptr };

void last_flush()
{
    if (PlatLastFlushFn fn = s_last_flush.load(std::memory_order_acquire))
        fn();
}
int s_exit_pipe[2] = { -1, -1 };

void fill_context(PlatCrashContext* c, int sig, const siginfo_t* si, const void* uc_raw)
{
    *c = {};
    c->signo = sig;
    c->code = si ? si->si_code : 0;
    c->access = PLAT_CRASH_ACCESS_UNKNOWN;
    if (si && (sig == SIGSEGV || sig == SIGBUS)) {
        c->has_fault_addr = 1;
        c->fault_addr = uint64_t(reinterpret_cast<uintptr_t>(si->si_addr));
    }
    c->thread_id = plat_thread_os_id();
    if (!uc_raw)
        return;
    const ucontext_t* uc = static_cast<const ucontext_t*>(uc_raw);
    const greg_t* g = uc->uc_mcontext.gregs;
    c->rip = uint64_t(g[REG_RIP]);
    c->rsp = uint64_t(g[REG_RSP]);
    c->rax = uint64_t(g[REG_RAX]);
    c->rcx = uint64_t(g[REG_RCX]);
    c->rdx = uint64_t(g[REG_RDX]);
    c->r8 = uint64_t(g[REG_R8]);
    c->r9 = uint64_t(g[REG_R9]);
    if (sig == SIGSEGV) {
        // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
        const uint64_t err = uint64_t(g[REG_ERR]);
        c->access = (err & 0x10) ? PLAT_CRASH_ACCESS_EXECUTE
            : (err & 0x2)        ? PLAT_CRASH_ACCESS_WRITE
                                 : PLAT_CRASH_ACCESS_READ;
    }
}

void crash_handler(int sig, siginfo_t* si, void* uc)
{
    const int saved_errno = errno;
    PlatCrashContext ctx;
    fill_context(&ctx, sig, si, uc);
    if (PlatCrashFn fn = s_crash_fn.load(std::memory_order_acquire))
        fn(&ctx);
    last_flush();
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    errno = saved_errno;
    // Pending until the handler returns (the signal is blocked inside it); a fault that
    // repeats on return meets the default action too.
    raise(sig);
}

void exit_handler(int sig)
{
    const int saved_errno = errno;
    if (PlatExitSignalFn fn = s_exit_fn.load(std::memory_order_acquire))
        fn(sig);
    if (s_exit_pipe[1] >= 0) {
        const unsigned char b = (unsigned char)sig;
        ssize_t r = write(s_exit_pipe[1], &b, 1); // a full pipe already holds a wake-up
        (void)r;
    }
    errno = saved_errno;
}

} // namespace

void plat_crash_signals_install(PlatCrashFn fn)
{
    static std::atomic<int> s_installed { 0 };
    if (s_installed.exchange(1))
        return;
    s_crash_fn.store(fn, std::memory_order_release);
    stack_t ss = {};
    ss.ss_sp = s_alt_stack;
    ss.ss_size = sizeof s_alt_stack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa = {};
    sa.sa_sigaction = crash_handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : k_crash_signals)
        sigaction(sig, &sa, nullptr);
}

int plat_exit_signals_install(PlatExitSignalFn fn)
{
    static std::atomic<int> s_installed { 0 };
    if (s_installed.exchange(1))
        return s_exit_pipe[0] >= 0;
    s_exit_fn.store(fn, std::memory_order_release);
    if (pipe2(s_exit_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        s_exit_pipe[0] = s_exit_pipe[1] = -1;
    } else {
        // The reading end blocks; only the handler's end must never wait.
        fcntl(s_exit_pipe[0], F_SETFL, fcntl(s_exit_pipe[0], F_GETFL) & ~O_NONBLOCK);
    }
    struct sigaction sa = {};
    sa.sa_handler = exit_handler;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    return s_exit_pipe[0] >= 0;
}

int plat_exit_signal_wait(void)
{
    if (s_exit_pipe[0] < 0)
        return -1;
    for (;;) {
        unsigned char b = 0;
        const ssize_t r = read(s_exit_pipe[0], &b, 1);
        if (r == 1)
            return b;
        if (r < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

void plat_last_flush_set(PlatLastFlushFn fn) { s_last_flush.store(fn, std::memory_order_release); }

void plat_exit_now(int status)
{
    last_flush();
    _exit(status);
}

uint64_t plat_thread_os_id(void) { return uint64_t(syscall(SYS_gettid)); }

uint64_t plat_current_sp(void)
{
    volatile char here = 0;
    return uint64_t(reinterpret_cast<uintptr_t>(&here));
}
