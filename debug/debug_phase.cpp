// The phase sampler's thread and figures (see debug_phase.h). Only the sampler thread
// writes the figures; the emulation thread's words are read with relaxed atomic loads and
// the figures are written with relaxed stores, so readers on other threads see a value a
// moment old, never a torn one. debug_server_shutdown stops and joins the thread.
#include "debug/debug_phase.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "debug/debug_internal.h"
#include "platform/plat_clock.h"
#include "platform/plat_thread_sample.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/overlay/overlay.h"

namespace {

// The builtin works on plain variables, which is needed because the emulation thread's words are
// not declared as std::atomic.
template <typename T> T load(const T* p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }
// A source word a test may have left unset reads as 0.
template <typename T> T load_source(const T* p) { return p ? load(p) : T(0); }
template <typename T> void store(T* p, T v) { __atomic_store_n(p, v, __ATOMIC_RELAXED); }
// This is a separate load and store, not an atomic increment, so it is right only while one thread
// writes the counter; a second writer could lose counts.
template <typename T> void bump(T* p) { store(p, T(load(p) + 1)); }

// The order follows the fields of PhaseSources.
PhaseSources s_sources = { &g_exec_phase, &in_exception, &g_psx_last_fn_entry, overlay_loader_get_inprogress,
    &g_psx_exec_path };

// A phase other than 0 is taken as it is. For phase 0 the account's path yields 3 or 1, so codes 2
// and 4 can come from the phase word alone.
int phase_now(void)
{
    const int phase = load_source(s_sources.phase);
    if (phase != 0 || !s_sources.exec_path)
        return phase;
    const u8 path = load_source(s_sources.exec_path);
    return path == PSX_EXEC_NATIVE ? 3 : path == PSX_EXEC_INTERP || path == PSX_EXEC_FAST ? 1 : 0;
}

u64 s_phase_sec[k_phase_buckets];
u32 s_phase_total[k_phase_buckets], s_phase_interp[k_phase_buckets], s_phase_native[k_phase_buckets],
    s_phase_static[k_phase_buckets], s_phase_gpu[k_phase_buckets], s_phase_exc[k_phase_buckets];
u64 s_phase_samples_all, s_phase_interp_all, s_phot_native_total, s_phot_static_total;

// Each table is a pair of arrays sharing one slot index, and address 0 marks a free slot. The
// s_phot pair serves phase 2 and the s_phots pair phase 3.
u32 s_phot_addr[k_phot_slots], s_phots_addr[k_phot_slots];
u64 s_phot_cnt[k_phot_slots], s_phots_cnt[k_phot_slots];
u64 s_phot_drops, s_phots_drops;

u64 s_seq; // host samples ever taken: none

// Destroying a std::thread that is still joinable ends the program, so phase_sampler_stop has to
// run before exit.
std::thread s_thread;
std::atomic<int> s_stop;

void sampler_main(void)
{
    plat_thread_name_self("psx-dbg-phase");
    while (!s_stop.load(std::memory_order_relaxed)) {
        // The sampling time comes on top of the sleep, so a second holds somewhat fewer than 1000
        // samples. Shares should be taken from a bucket's total, not from 1000.
        plat_sleep_ns(1000000);
        phase_sampler_sample(plat_mono_ns() / 1000000u);
    }
}

} // namespace

// This is a plain structure copy, so the sources should be changed only while the sampler thread
// is not running.
void phase_sampler_set_sources(const PhaseSources& sources) { s_sources = sources; }
PhaseSources phase_sampler_sources(void) { return s_sources; }

void phot_add_to(u32* addr, u64* cnt, u64* drops, u32 guest_addr)
{
    if (!guest_addr)
        return;
    // Neighbouring words are spread over the table: 0x80010000 starts at slot 0, 0x80010004 at
    // 2481 and 0x80010008 at 866. The multiplication may overflow harmlessly, as 4096 divides 2 to
    // the 32nd.
    const u32 h = ((guest_addr >> 2) * 2481u) % k_phot_slots;
    for (u32 i = 0; i < 16; i++) {
        const u32 k = (h + i) % k_phot_slots;
        const u32 a = load(&addr[k]);
        if (a == guest_addr) {
            bump(&cnt[k]);
            return;
        }
        // Entries are not removed here, so the first free slot proves the address is absent and
        // can be claimed.
        if (a == 0) {
            store(&addr[k], guest_addr);
            store(&cnt[k], u64(1));
            return;
        }
    }
    // All 16 slots tried belong to other addresses, so the sample is counted as a drop.
    bump(drops);
}

void phase_sampler_sample(u64 now_ms)
{
    const u64 s = now_ms / 1000;
    const u32 b = u32(s % k_phase_buckets);
    // The buckets form a ring over 64 seconds. At 130500 ms the second is 130 and the bucket is 2,
    // which may still hold second 66 and must be zeroed before counting.
    if (load(&s_phase_sec[b]) != s) {
        store(&s_phase_sec[b], s);
        store(&s_phase_total[b], 0u);
        store(&s_phase_interp[b], 0u);
        store(&s_phase_native[b], 0u);
        store(&s_phase_static[b], 0u);
        store(&s_phase_gpu[b], 0u);
        store(&s_phase_exc[b], 0u);
    }
    bump(&s_phase_total[b]);
    bump(&s_phase_samples_all);
    switch (phase_now()) {
    case 1:
        bump(&s_phase_interp[b]);
        bump(&s_phase_interp_all);
        break;
    case 2:
        bump(&s_phase_native[b]);
        bump(&s_phot_native_total);
        phot_add_to(s_phot_addr, s_phot_cnt, &s_phot_drops, s_sources.native_fn ? s_sources.native_fn() : 0);
        break;
    case 3:
        bump(&s_phase_static[b]);
        bump(&s_phot_static_total);
        phot_add_to(s_phots_addr, s_phots_cnt, &s_phots_drops, load_source(s_sources.last_fn));
        break;
    case 4: bump(&s_phase_gpu[b]); break;
    default: break;
    }
    // This is counted on top of the phase, so exc overlaps the other columns. Samples of phase 0
    // appear in the total alone.
    if (load_source(s_sources.in_exception))
        bump(&s_phase_exc[b]);
}

// An old bucket stays until its slot is used again, so a reader must check sec before using the
// counts.
void phase_sampler_bucket(u32 index, PhaseBucket* out)
{
    const u32 b = index % k_phase_buckets;
    *out = PhaseBucket{ load(&s_phase_sec[b]), load(&s_phase_total[b]), load(&s_phase_interp[b]),
        load(&s_phase_native[b]), load(&s_phase_static[b]), load(&s_phase_gpu[b]), load(&s_phase_exc[b]) };
}

void phase_sampler_totals(PhaseTotals* out)
{
    *out = PhaseTotals{ load(&s_phase_samples_all), load(&s_phase_interp_all), load(&s_phot_native_total),
        load(&s_phot_static_total) };
}

// The pointers lead to the live tables, which the sampler keeps changing; only drops is a copy.
void phase_sampler_hot(int which, const u32** addr, const u64** cnt, u64* drops)
{
    *addr = which ? s_phots_addr : s_phot_addr;
    *cnt = which ? s_phots_cnt : s_phot_cnt;
    *drops = load(which ? &s_phots_drops : &s_phot_drops);
}

void phase_sampler_start(void)
{
    if (s_thread.joinable())
        return;
    // The flag must be cleared before the thread starts, or a start after a stop would end at
    // once.
    s_stop.store(0);
    try {
        // If no thread can be created, the program runs on without samples, and a later start
        // tries again.
        s_thread = std::thread(sampler_main);
    } catch (...) {
    }
}

void phase_sampler_stop(void)
{
    if (!s_thread.joinable())
        return;
    s_stop.store(1);
    // The wait lasts about one sleep, as the flag is checked once per round.
    s_thread.join();
}

void host_sampler_start(void) {}
int host_sampler_supported(void) { return 0; }
u64 host_sampler_image_base(void) { return 0; }
u64 host_sampler_seq(void) { return s_seq; }
int host_sampler_get(u64, u8*) { return 0; } // no sample is ever taken
