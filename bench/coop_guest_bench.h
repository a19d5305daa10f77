// What the co-op guest benchmarks share: one of the co-op stand-in games (tests/guest) booted
// in the interpreter with a plan naming "velk.coop", and its script of {address, a0, a1} calls
// run once per iteration with the program's load outside the timing.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "bench/interp_hello.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/mod_registry.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/core/bus/psx_mod_arena.h"

struct CoopGuestProgram {
    std::vector<u8> exe;
    u32 pc0 = 0, t_addr = 0, t_size = 0;
};

inline constexpr u32 k_coop_bench_script = 0x801C0000u, k_coop_bench_log = 0x80180000u;

// Loads NAME.exe, resets the machine and the plugin registry with a plan naming "velk.coop"
// (the caller registers its hooks and activates them); false when the program is missing.
inline bool coop_guest_boot(CPUState& cpu, CoopGuestProgram& p, const char* name)
{
    p.exe = read_file_bytes(std::string(CORVANE_GUEST_DIR) + "/" + name + ".exe");
    if (interp_hello::s_forced != 0 || p.exe.size() < 0x800)
        return false;
    std::memcpy(&p.pc0, &p.exe[0x10], 4);
    std::memcpy(&p.t_addr, &p.exe[0x18], 4);
    std::memcpy(&p.t_size, &p.exe[0x1C], 4);
    psx_machine_reset(&cpu, "/dev/zero");
    cpu.cop0[PSX_COP0_SR] = 0;
    static const std::vector<PsxBiosDispatchRow> k_rows = {{0x5C4, 0, interp_hello::bios_a0}};
    test_bios_layout(&interp_hello::s_layout, k_rows, &interp_hello::s_bodies);
    interp_hello::s_backend.dispatch = interp_hello::loop_plain;
    interp_hello::s_backend.dispatch_call = interp_hello::loop_call;
    psx_bios_active = &interp_hello::s_backend;
    using namespace CorvaneV4;
    mod_clear_plugins_for_tests();
    mod_live::RuntimeMods& m = mod_live::runtime_mods();
    m.initialized = true;
    m.plan = ModResolution();
    m.plan.ok = true;
    m.plan.plugins.push_back({"velk.coop", "velk.coop", "coop", false, false});
    return true;
}

// The script's calls, once per iteration; `counter` is the time per item (items per run).
inline void coop_guest_run_script(benchmark::State& state, CPUState& cpu, const CoopGuestProgram& p,
                                  const std::vector<std::array<u32, 3>>& ops, double items, const char* counter)
{
    for (u32 i = 0; i < 0x400; i++)
        psx_mod_write_word(k_coop_bench_script + 4 * i, 0);
    for (size_t i = 0; i < ops.size(); i++) {
        psx_mod_write_word(k_coop_bench_script + u32(16 * i), 1);
        for (int j = 0; j < 3; j++)
            psx_mod_write_word(k_coop_bench_script + u32(16 * i + 4 + 4 * j), ops[i][size_t(j)]);
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(memory_get_ram_ptr() + (p.t_addr & 0x1FFFFFu), &p.exe[0x800], p.t_size);
        guest_a_vector_install();
        interp_hello::s_exited = false;
        psx_mod_write_word(k_coop_bench_log, 0);
        state.ResumeTiming();
        psx_dispatch(&cpu, p.pc0);
        if (!interp_hello::s_exited)
            state.SkipWithError("the program did not exit");
    }
    state.counters[counter] =
        benchmark::Counter(items * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
