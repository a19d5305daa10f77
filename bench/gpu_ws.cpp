// The widescreen engine's cost: the interpreted guest program "hello" (forced into the
// interpreter) with no widescreen site configured, with 256 sites in every family (none
// on the program's own instructions), and with the automatic cull and backdrop sites on
// (every SLTI/SLTIU against 320, BLTZ, ADDI/ADDIU/ADDU/OR of the program asks its hook);
// and one widened cone test. Compare the first with bench_dispatch_interp's figure of the
// same program, side by side.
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
#include "runtime/gpu/ws/gpu_ws.h"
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
    cpu->pc = cpu->gpr[31];
}

void loop_plain(CPUState* cpu, u32 pc) { psx_dispatch_loop(&s_layout, cpu, pc, 0); }
void loop_call(CPUState* cpu, u32 pc, u32 ret) { psx_dispatch_loop(&s_layout, cpu, pc, ret); }

const std::vector<PsxBiosDispatchRow> k_rows = {{0x5C4, 0, bios_a0}};
std::vector<PsxKernelBody> s_bodies;
PsxBiosBackend s_backend;

enum Sites { NO_SITES, SITES_ELSEWHERE, AUTOMATIC_SITES };

void configure(Sites sites)
{
    static u32 list[256], words[256], ones[256];
    for (u32 i = 0; i < 256; i++) {
        list[i] = 0x80180000u + 4 * i; // above the program
        words[i] = 0x28420140u;        // slti v0, v0, 320
        ones[i] = 1;
    }
    const int n = sites == SITES_ELSEWHERE ? 256 : 0;
    int width = 0;
    gpu_ws_set_explicit_cull_sites(list, n, list, n, list, n);
    gpu_ws_set_bias_lower_cull_sites(list, n);
    gpu_ws_set_slti_lower_cull_sites(list, n);
    gpu_ws_set_negsub_cull_sites(list, n);
    gpu_ws_set_vxrange_cull_sites(list, n);
    gpu_ws_set_depth_cull_sites(list, n);
    gpu_ws_set_plane_nx_sites(list, n);
    gpu_ws_set_xclip_load_sites(list, n);
    gpu_ws_set_branch_cull_sites(list, n, list, n, list, n);
    gpu_ws_set_clip_edge_x_load_sites(list, n, &width);
    gpu_ws_set_cull_keep_sites(list, words, ones, n);
    gpu_ws_set_cull_scale_sites(list, words, ones, ones, n);
    gpu_ws_set_masked_reject_sites(list, words, ones, n);
    gpu_ws_set_signed_x_bound_sites(list, words, n < 64 ? n : 64);
    gpu_ws_set_angle_sites(list, words, n);
    gpu_ws_set_aspect_cone(list, words, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, n, 0, 0, 0, 0, nullptr,
                           nullptr, nullptr);
    psx_ws_set_backdrop_sites(list, n < 16 ? n : 16);
    gpu_ws_set_auto_hooks(sites == AUTOMATIC_SITES, sites == AUTOMATIC_SITES);
    gpu_ws_configure(16, 9, 0, 0, sites == NO_SITES ? 0 : 2);
    gpu_ws_set_full_2d(sites != NO_SITES);
}

void BM_InterpretedWithSites(benchmark::State& state)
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
    psx_machine_reset(&cpu, "/dev/zero");
    cpu.cop0[PSX_COP0_SR] = 0;
    test_bios_layout(&s_layout, k_rows, &s_bodies);
    s_backend.dispatch = loop_plain;
    s_backend.dispatch_call = loop_call;
    psx_bios_active = &s_backend;
    configure(Sites(state.range(0)));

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
    configure(NO_SITES);
    state.counters["ns/insn"] =
        benchmark::Counter(double(insns), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["insns/s"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InterpretedWithSites)
    ->Arg(NO_SITES)
    ->Arg(SITES_ELSEWHERE)
    ->Arg(AUTOMATIC_SITES)
    ->ArgName("sites")
    ->Unit(benchmark::kMillisecond);

void BM_ConeTest(benchmark::State& state)
{
    s32 x = 1200;
    for (auto _ : state) {
        benchmark::DoNotOptimize(psx_ws_aspect_cone_contains(x, 1000, 20, 0, 4096, 0, 724, 53));
        x = x == 1200 ? 1400 : 1200;
    }
}

BENCHMARK(BM_ConeTest);

} // namespace
