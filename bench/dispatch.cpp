// Dispatcher throughput and translated speed: dispatches per second through the BIOS
// table (bisection, row call, block exit back to the loop) and through the game rows
// (table miss, game index, translation), and the integer test program translated versus
// the same C built natively; precise slicing's decision with no event near and its
// interpreted instructions per second; the lockstep recording cost per bus access.
// Run: build/bench/bench_dispatch
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/psx_machine.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "tests/support/guest_program.h"

extern "C" int guest_native_arith_main(void);
extern "C" int guest_native_hello_main(void);

namespace {

std::string s_out;
CPUState s_cpu;
PsxDispatchLayout s_layout;
PsxBiosBackend s_backend;

extern "C" void guest_putc(int c) { s_out.push_back(char(c)); }
extern "C" void guest_exit(int) {}

void bios_a0(CPUState* cpu)
{
    if (cpu->gpr[9] == 0x3C) {
        s_out.push_back(char(cpu->gpr[4]));
        cpu->pc = cpu->gpr[31];
    } else {
        cpu->pc = 0;
    }
}

// Two BIOS rows that bounce between each other until the counter in t2 runs out.
void row_ping(CPUState* cpu) { cpu->pc = --cpu->gpr[10] ? 0x80000600u : 0; }
void row_pong(CPUState* cpu) { cpu->pc = 0x80000500u; }

// The same bounce between two game rows (BIOS table miss, game index, translation).
void game_ping(CPUState* cpu) { cpu->pc = --cpu->gpr[10] ? 0x80010004u : 0; }
void game_pong(CPUState* cpu) { cpu->pc = 0x80010000u; }
const u16 k_game_index[2] = {1, 2};
const PsxCodeRange k_game_ranges[2] = {{0x80010000u, 4}, {0x80010004u, 4}};
const PsxGameDispatchRow k_game_rows[2] = {{0x80010000u, 0, 0, 1, game_ping}, {0x80010004u, 0, 1, 1, game_pong}};
const PsxGameTables k_game_tables = {0x80010000u, 0x80010004u, 0x10000u, 0x10800u, k_game_index, k_game_rows, 2,
                                     k_game_ranges, 2, nullptr, 0};

const std::vector<PsxBiosDispatchRow> k_rows = {{0x500, 0, row_ping}, {0x5C4, 0, bios_a0}, {0x600, 0, row_pong}};
std::vector<PsxKernelBody> s_bodies;

void boot()
{
    static bool booted;
    if (booted)
        return;
    booted = true;
    psx_machine_reset(&s_cpu, "/dev/zero"); // an all-zero BIOS image
    test_bios_layout(&s_layout, k_rows, &s_bodies);
    s_backend.dispatch = [](CPUState* cpu, u32 pc) { psx_dispatch_loop(&s_layout, cpu, pc, 0); };
    s_backend.dispatch_call = [](CPUState* cpu, u32 pc, u32 ret) { psx_dispatch_loop(&s_layout, cpu, pc, ret); };
    psx_bios_active = &s_backend;
    guest_a_vector_install();
}

// Loads a guest program and returns its entry point.
u32 load(const char* name) { return guest_exe_load(std::string(CORVANE_GUEST_DIR) + "/" + name + ".exe"); }

void BM_DispatchBiosTable(benchmark::State& state)
{
    boot();
    const u32 n = 100000;
    for (auto _ : state) {
        s_cpu.gpr[10] = n;
        psx_dispatch(&s_cpu, 0x80000500u);
    }
    state.SetItemsProcessed(state.iterations() * (2 * u64(n) - 1)); // dispatches
}
BENCHMARK(BM_DispatchBiosTable);

void BM_DispatchGameRows(benchmark::State& state)
{
    boot();
    psx_game_tables_install(&k_game_tables);
    // The two rows' code is the reference text (zero words), so their translations stay intact.
    static const u8 text[8] = {};
    std::memset(memory_get_ram_ptr() + 0x10000, 0, sizeof text);
    g_text_image_lo = 0x10000;
    g_overlay_region_floor = 0x10000 + sizeof text;
    dirty_ram_register_text_image(0x10000, text, sizeof text);
    const u32 n = 100000;
    for (auto _ : state) {
        s_cpu.gpr[10] = n;
        psx_dispatch(&s_cpu, 0x80010000u);
    }
    state.SetItemsProcessed(state.iterations() * (2 * u64(n) - 1));
}
BENCHMARK(BM_DispatchGameRows);

void run_translated(benchmark::State& state, const char* name, const PsxGameTables& t)
{
    boot();
    psx_game_tables_install(&t);
    const u32 entry = load(name);
    if (!entry) {
        state.SkipWithError("guest program missing");
        return;
    }
    for (auto _ : state) {
        // A fresh image each run (its .data changes), reloaded off the clock: the native
        // build it is compared with reloads nothing.
        state.PauseTiming();
        s_out.clear();
        load(name);
        state.ResumeTiming();
        psx_dispatch(&s_cpu, entry);
    }
    state.SetLabel(s_out.substr(0, s_out.find('\n')));
}

template <int (*Main)(void)> void run_native(benchmark::State& state)
{
    for (auto _ : state) {
        s_out.clear();
        benchmark::DoNotOptimize(Main());
    }
    state.SetLabel(s_out.substr(0, s_out.find('\n')));
}

// The quietest repetition: on a shared machine the minimum is the steadier figure.
double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void BM_ArithTranslated(benchmark::State& state) { run_translated(state, "arith", guest_arith::k_psx_game_tables); }
BENCHMARK(BM_ArithTranslated)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);

void BM_ArithNative(benchmark::State& state) { run_native<guest_native_arith_main>(state); }
BENCHMARK(BM_ArithNative)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);

void BM_HelloTranslated(benchmark::State& state) { run_translated(state, "hello", guest_hello::k_psx_game_tables); }
BENCHMARK(BM_HelloTranslated)->Unit(benchmark::kMillisecond);

void BM_HelloNative(benchmark::State& state) { run_native<guest_native_hello_main>(state); }
BENCHMARK(BM_HelloNative)->Unit(benchmark::kMillisecond);

// The slice test at a block start with slicing on and nothing near: the common path, with
// the service deadline set as every device service leaves it.
void BM_SliceDecisionNoEventNear(benchmark::State& state)
{
    boot();
    g_psx_precise_slice = 1;
    i_mask = 0;
    psx_devices_service_to_now();
    u32 sliced = 0;
    for (auto _ : state)
        sliced += u32(psx_slice_block_impl(&s_cpu, 0x80010000u, 8, 0));
    g_psx_precise_slice = 0;
    if (sliced)
        state.SkipWithError("sliced");
}
BENCHMARK(BM_SliceDecisionNoEventNear);

// A forced slice over 4,096 plain instructions and the jump that ends it.
void BM_SliceInterpreted(benchmark::State& state)
{
    boot();
    constexpr u32 base = 0x80100000u, n = 4096;
    for (u32 i = 0; i < n; i++)
        psx_write_word(base + 4 * i, 0x25080001u); // addiu t0, t0, 1
    psx_write_word(base + 4 * n, 0x08000000u | ((base & 0x0FFFFFFFu) >> 2)); // j base
    psx_write_word(base + 4 * n + 4, 0);
    g_psx_precise_slice = 1;
    i_mask = 0;
    for (auto _ : state)
        psx_slice_block_impl(&s_cpu, base, 8, 1);
    g_psx_precise_slice = 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * (n + 2));
}
BENCHMARK(BM_SliceInterpreted);

// One recorded guest word read through the bus; the trace restarts before it fills.
void BM_LockstepRecordRead(benchmark::State& state)
{
    boot();
    u32 n = 0;
    ls_shadow_record_begin();
    for (auto _ : state) {
        benchmark::DoNotOptimize(psx_read_word(0x80020000u + ((n & 0xFF) << 2)));
        if (++n == 60000) {
            ls_shadow_record_end(nullptr, nullptr);
            ls_shadow_record_begin();
            n = 0;
        }
    }
    ls_shadow_record_end(nullptr, nullptr);
}
BENCHMARK(BM_LockstepRecordRead);

// The same read with lockstep idle, for comparison.
void BM_LockstepIdleRead(benchmark::State& state)
{
    boot();
    u32 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(psx_read_word(0x80020000u + ((n++ & 0xFF) << 2)));
}
BENCHMARK(BM_LockstepIdleRead);

} // namespace
