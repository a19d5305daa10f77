// Linux side of the thread sampler (see plat_thread_sample.h): a real-time signal whose
// handler calls backtrace() (warmed up at install, so libgcc's unwinder is already loaded)
// and finds the interrupted instruction in the frames from the ucontext's rip.
#include "platform/plat_thread_sample.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>

#include <atomic>
#include <cstring>

#include "platform/plat_clock.h"

namespace {

// Samples another thread's stack through a signal and turns addresses into names.
// plat_thread_sampler_install must succeed first. plat_thread_sample then sets s_state to 1 and
// signals the target, whose handler fills s_frames and s_frame_count and sets s_state to 2; the
// sampler copies the frames out and returns it to 0. There is one set of buffers, so two samplers
// must not run at once.
constexpr int k_max_frames = 128;

// Not atomic: the handler writes it while s_state is 1, and the sampler reads it only after seeing
// 2.
void* s_frames[k_max_frames];
std::atomic<int> s_frame_count { 0 };
// 0 idle, 1 a sample is asked for, 2 the handler answered.
std::atomic<int> s_state { 0 };
std::atomic<int> s_installed { 0 };
// Set after a time-out and not cleared again, so later samples are refused.
std::atomic<int> s_broken { 0 };

// A function because SIGRTMIN is a run-time value in glibc, not a constant.
int sample_signal(void) { return SIGRTMIN + 5; }

void sample_handler(int, siginfo_t*, void* uc_raw)
{
    if (s_state.load(std::memory_order_acquire) != 1)
        return;
    // The eight extra slots make up for the handler's own frames, which are dropped below.
    void* raw[k_max_frames + 8];
    const int n = backtrace(raw, k_max_frames + 8);
    const void* rip = uc_raw
        ? reinterpret_cast<const void*>(static_cast<const ucontext_t*>(uc_raw)->uc_mcontext.gregs[REG_RIP])
        : nullptr;
    // The handler's own frames and the signal return come first; the unwinder reports the
    // interrupted frame at its exact instruction.
    int first = -1;
    for (int i = 0; i < n && first < 0; i++)
        if (raw[i] == rip)
            first = i;
    int out = 0;
    // When the unwinder did not list the interrupted address, it is put first by hand and up to
    // two leading frames are skipped, so a trace of 10 gives rip and then raw[2] to raw[9].
    if (first < 0) {
        if (rip && out < k_max_frames)
            s_frames[out++] = const_cast<void*>(rip);
        first = n < 2 ? n : 2;
    }
    for (int i = first; i < n && out < k_max_frames; i++)
        s_frames[out++] = raw[i];
    s_frame_count.store(out, std::memory_order_relaxed);
    // Must come last: the release pairs with the sampler's acquire load and makes the frames and
    // count visible to it.
    s_state.store(2, std::memory_order_release);
}

} // namespace

int plat_thread_sampler_install(void)
{
    if (s_installed.load())
        return 1;
    void* warm[4];
    backtrace(warm, 4);
    struct sigaction sa = {};
    sa.sa_sigaction = sample_handler;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    if (sigaction(sample_signal(), &sa, nullptr) != 0)
        return 0;
    s_installed.store(1);
    return 1;
}

uint64_t plat_thread_current(void) { return uint64_t(pthread_self()); }

void plat_thread_name_self(const char* name)
{
    // Linux allows 16 bytes including the terminator and rejects a longer name outright, so it is
    // cut first.
    char cut[16];
    std::strncpy(cut, name ? name : "", sizeof cut - 1);
    cut[sizeof cut - 1] = 0;
    pthread_setname_np(pthread_self(), cut);
}

int plat_thread_sample(uint64_t thread, uint64_t* frames, int max, unsigned timeout_ms)
{
    if (!s_installed.load() || s_broken.load() || !frames || max < 1)
        return -1;
    if (pthread_equal(pthread_t(thread), pthread_self()))
        return -1;
    // Must precede the signal, since the handler returns at once in any other state.
    s_state.store(1, std::memory_order_release);
    if (pthread_kill(pthread_t(thread), sample_signal()) != 0) {
        s_state.store(0);
        return -1;
    }
    const uint64_t deadline = plat_mono_ns() + uint64_t(timeout_ms) * 1000000ull;
    while (s_state.load(std::memory_order_acquire) != 2) {
        if (plat_mono_ns() >= deadline) {
            // s_state stays 1 because the signal may still be pending, and its handler could write
            // the buffers during a later sample.
            s_broken.store(1);
            return -1;
        }
        plat_sleep_ns(100000);
    }
    int n = s_frame_count.load(std::memory_order_relaxed);
    if (n > max)
        n = max;
    for (int i = 0; i < n; i++)
        frames[i] = uint64_t(reinterpret_cast<uintptr_t>(s_frames[i]));
    s_state.store(0, std::memory_order_release);
    return n;
}

int plat_symbolize(uint64_t addr, PlatSymbol* out)
{
    // Zeroing first keeps both strings terminated, as each copy below stops one byte short of its
    // array.
    std::memset(out, 0, sizeof *out);
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(uintptr_t(addr)), &info))
        return 0;
    if (info.dli_sname) {
        std::strncpy(out->name, info.dli_sname, sizeof out->name - 1);
        out->address = uint64_t(reinterpret_cast<uintptr_t>(info.dli_saddr));
    }
    if (info.dli_fname)
        std::strncpy(out->module, info.dli_fname, sizeof out->module - 1);
    out->module_base = uint64_t(reinterpret_cast<uintptr_t>(info.dli_fbase));
    return 1;
}
