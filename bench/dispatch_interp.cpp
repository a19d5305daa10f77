// Interpreted guest instructions per second: the CPU-bound guest test program "hello"
// (sieve, recursion, CRC, sort, division) runs wholly in the interpreter (forced on) on a
// booted machine whose only BIOS service is putchar/exit at the A-vector. The counter
// insns/s is the figure to compare with the console's ~33.9 million.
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

namespace {

const int s_forced = setenv("PSX_FORCE_INTERP", "1", 1);

PsxDispatchLayout s_layout;
bool s_exited;

void bios_a0(CPUState* cpu)
{
    if (cpu->gpr[9] == 0x06) {
        s_exited = true;
        cpu->pc = 0;
        return;
    }
    cpu->pc = cpu->gpr[31]; // putchar and anything else: return
}

void loop_plain(CPUState* cpu, u32 pc) { psx_dispatch_loop(&s_layout, cpu, pc, 0); }
void loop_call(CPUState* cpu, u32 pc, u32 ret) { psx_dispatch_loop(&s_layout, cpu, pc, ret); }

const std::vector<PsxBiosDispatchRow> k_rows = {{0x5C4, 0, bios_a0}};
std::vector<PsxKernelBody> s_bodies;
PsxBiosBackend s_backend;

void put_word(u32 phys, u32 w) { std::memcpy(memory_get_ram_ptr() + phys, &w, 4); }

void BM_InterpretedGuestProgram(benchmark::State& state)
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

    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero"); // an all-zero BIOS image
    cpu.cop0[PSX_COP0_SR] = 0;
    test_bios_layout(&s_layout, k_rows, &s_bodies);
    s_backend.dispatch = loop_plain;
    s_backend.dispatch_call = loop_call;
    psx_bios_active = &s_backend;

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
}

BENCHMARK(BM_InterpretedGuestProgram)->Unit(benchmark::kMillisecond);

// A register-only loop (addiu, xor, sll, addu, bne with a delay slot): the interpreter's
// floor without memory traffic.
void BM_InterpretedAluLoop(benchmark::State& state)
{
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero");
    cpu.cop0[PSX_COP0_SR] = 0;
    const u32 code = 0x80100000u;
    const u32 words[] = {
        0x3C080001u, // lui t0, 1          (65536 iterations)
        0x2508FFFFu, // loop: addiu t0, t0, -1
        0x01095026u, // xor t2, t0, t1
        0x000A5880u, // sll t3, t2, 2
        0x016A4821u, // addu t1, t3, t2
        0x1500FFFBu, // bne t0, zero, loop
        0x25290001u, // addiu t1, t1, 1   (delay slot)
    };
    u32 a = code & 0x1FFFFFu;
    for (u32 w : words) {
        put_word(a, w);
        a += 4;
    }
    const u32 stop = code + sizeof words;
    u64 insns = 0;
    for (auto _ : state) {
        const u64 before = g_dirty_ram_insns_run;
        u32 pc = code;
        while (pc != stop && dirty_ram_dispatch(&cpu, pc, stop))
            pc = cpu.pc;
        insns += g_dirty_ram_insns_run - before;
    }
    state.counters["insns/s"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InterpretedAluLoop)->Unit(benchmark::kMillisecond);

} // namespace
