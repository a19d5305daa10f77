// Interpreted guest instructions per second: the CPU-bound guest test program "hello"
// (sieve, recursion, CRC, sort, division) runs wholly in the interpreter (forced on) on a
// booted machine whose only BIOS service is putchar/exit at the A-vector, with PGXP off and
// with PGXP tracking every instruction in CPU mode, and with one mod instruction hook armed
// (on a page the program never runs, which keeps the interpreter's fast runs everywhere
// else). The counter insns/s is the figure to compare with the console's ~33.9 million.
#include "bench/interp_hello.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_registry.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/gte/pgxp.h"

namespace {

void put_word(u32 phys, u32 w) { std::memcpy(memory_get_ram_ptr() + phys, &w, 4); }

void BM_InterpretedGuestProgram(benchmark::State& state)
{
    static CPUState cpu;
    interp_hello::run(state, cpu);
}

BENCHMARK(BM_InterpretedGuestProgram)->Unit(benchmark::kMillisecond);

void BM_InterpretedGuestProgramPgxp(benchmark::State& state)
{
    static CPUState cpu;
    interp_hello::run(state, cpu, [] {
        pgxp_set_enabled(1);
        pgxp_set_cpu_mode(1);
    });
    pgxp_set_cpu_mode(0);
    pgxp_set_enabled(0);
}

BENCHMARK(BM_InterpretedGuestProgramPgxp)->Unit(benchmark::kMillisecond);

void no_op_hook(CPUState*, uint32_t) {}

// A committed plan with one plugin and hooks instruction hooks (0 or 1) far from the program.
void arm_instruction_hooks(int hooks)
{
    using namespace CorvaneV4;
    mod_clear_plugins_for_tests();
    mod_live::RuntimeMods& m = mod_live::runtime_mods();
    m.initialized = hooks != 0;
    m.plan = ModResolution();
    m.plan.ok = true;
    m.plan.plugins.push_back({"bench-hook", "p", "f", false, false});
    if (hooks)
        mod_register_instruction_plugin("bench-hook", 0x801F0000u, 0x00000000u, no_op_hook);
    mod_runtime_activate_plugins();
}

void BM_InterpretedGuestProgramInstructionHooks(benchmark::State& state)
{
    static CPUState cpu;
    static int hooks;
    hooks = int(state.range(0));
    interp_hello::run(state, cpu, [] { arm_instruction_hooks(hooks); });
    if (g_psx_mod_instruction_hooks != u32(hooks))
        state.SkipWithError("the hook was not armed");
    arm_instruction_hooks(0);
}

BENCHMARK(BM_InterpretedGuestProgramInstructionHooks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
