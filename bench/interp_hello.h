// What the interpreter benchmarks share: the guest test program "hello" run wholly in the
// interpreter (forced on) on a booted machine whose only BIOS service is putchar/exit at
// the A-vector. Used by bench/dispatch_interp.cpp and bench/gpu_ws.cpp.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/psx_machine.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "tests/support/files.h"
#include "tests/support/guest_program.h"

namespace interp_hello {

inline const int s_forced = setenv("PSX_FORCE_INTERP", "1", 1);
inline PsxDispatchLayout s_layout;
inline bool s_exited;
inline std::vector<PsxKernelBody> s_bodies;
inline PsxBiosBackend s_backend;

inline void bios_a0(CPUState* cpu)
{
    if (cpu->gpr[9] == 0x06) {
        s_exited = true;
        cpu->pc = 0;
        return;
    }
    cpu->pc = cpu->gpr[31]; // putchar and anything else: return
}

inline void loop_plain(CPUState* cpu, u32 pc) { psx_dispatch_loop(&s_layout, cpu, pc, 0); }
inline void loop_call(CPUState* cpu, u32 pc, u32 ret) { psx_dispatch_loop(&s_layout, cpu, pc, ret); }

// Boots the machine and runs hello once per benchmark iteration, timing only the run;
// reports insns/s, insns/run and ns/insn; skips the benchmark when it cannot start.
inline void run(benchmark::State& state, CPUState& cpu, void (*configure)(void) = nullptr)
{
    const std::vector<u8> exe = read_file_bytes(std::string(CORVANE_GUEST_DIR) + "/hello.exe");
    if (s_forced != 0 || exe.size() < 0x800) {
        state.SkipWithError("hello.exe missing or the interpreter switch not set");
        return;
    }
    u32 pc0, t_addr, t_size;
    std::memcpy(&pc0, &exe[0x10], 4);
    std::memcpy(&t_addr, &exe[0x18], 4);
    std::memcpy(&t_size, &exe[0x1C], 4);

    psx_machine_reset(&cpu, "/dev/zero"); // an all-zero BIOS image
    cpu.cop0[PSX_COP0_SR] = 0;
    static const std::vector<PsxBiosDispatchRow> k_rows = {{0x5C4, 0, bios_a0}};
    test_bios_layout(&s_layout, k_rows, &s_bodies);
    s_backend.dispatch = loop_plain;
    s_backend.dispatch_call = loop_call;
    psx_bios_active = &s_backend;
    if (configure)
        configure();

    u64 insns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(memory_get_ram_ptr() + (t_addr & 0x1FFFFFu), &exe[0x800], t_size);
        guest_a_vector_install();
        s_exited = false;
        const u64 before = g_dirty_ram_insns_run;
        state.ResumeTiming();
        psx_dispatch(&cpu, pc0);
        insns += g_dirty_ram_insns_run - before;
        if (!s_exited)
            state.SkipWithError("the program did not exit");
    }
    state.counters["insns/s"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
    state.counters["insns/run"] = double(insns) / double(state.iterations());
    state.counters["ns/insn"] =
        benchmark::Counter(double(insns), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace interp_hello
