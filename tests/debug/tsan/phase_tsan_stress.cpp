// The phase sampler's thread under ThreadSanitizer: a writer thread changes the phase, the
// exception flag and the last function as the emulation thread does (relaxed stores) while
// the sampler runs and a reader takes the figures; then the sampler is stopped and joined.
// The shares must follow the writer: mostly interpreter in the first half, mostly
// translated code in the second. Exits 0, or 1 with a line saying what was wrong.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "debug/debug_internal.h"
#include "debug/debug_phase.h"

int g_exec_phase;
u8 in_exception;
u32 g_psx_last_fn_entry;
u8 g_psx_exec_path;
u32 overlay_loader_get_inprogress(void) { return 0; }
uint64_t plat_mono_ns(void)
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count());
}
void plat_sleep_ns(uint64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }
void plat_thread_name_self(const char*) {}

namespace {

void run_phase(int phase, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    u32 fn = 0x80010000u;
    while (std::chrono::steady_clock::now() < end) {
        __atomic_store_n(&g_exec_phase, phase, __ATOMIC_RELAXED);
        __atomic_store_n(&in_exception, u8(fn & 1), __ATOMIC_RELAXED);
        __atomic_store_n(&g_psx_last_fn_entry, fn, __ATOMIC_RELAXED);
        fn = fn == 0x80010040u ? 0x80010000u : fn + 4;
    }
}

} // namespace

int main()
{
    phase_sampler_start();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            PhaseTotals t;
            phase_sampler_totals(&t);
            PhaseBucket b;
            phase_sampler_bucket(0, &b);
        }
    });
    PhaseTotals before, mid, after;
    phase_sampler_totals(&before);
    run_phase(1, 400);
    phase_sampler_totals(&mid);
    run_phase(3, 400);
    phase_sampler_totals(&after);
    phase_sampler_stop();
    done.store(true);
    reader.join();
    const u64 first = mid.samples - before.samples, second = after.samples - mid.samples;
    const u64 interp1 = mid.interp - before.interp, stat2 = after.stat - mid.stat;
    std::printf("samples %llu then %llu; interpreter %llu, translated %llu\n", (unsigned long long)first,
        (unsigned long long)second, (unsigned long long)interp1, (unsigned long long)stat2);
    if (first < 50 || second < 50 || interp1 * 10 < first * 8 || stat2 * 10 < second * 8) {
        std::puts("the shares do not follow the writer");
        return 1;
    }
    const u32* addr;
    const u64* cnt;
    u64 drops;
    phase_sampler_hot(1, &addr, &cnt, &drops);
    u64 hot = 0;
    for (u32 i = 0; i < k_phot_slots; i++)
        hot += addr[i] ? cnt[i] : 0;
    PhaseTotals end;
    phase_sampler_totals(&end); // the sampler went on until it was stopped
    if (hot != end.stat - before.stat || drops) {
        std::puts("the translated-code samples are not all in the hot table");
        return 1;
    }
    return 0;
}
