// The widescreen engine's cost: the interpreted guest program "hello" (forced into the
// interpreter) with no widescreen site configured, with 256 sites in every family (none
// on the program's own instructions), and with the automatic cull and backdrop sites on
// (every SLTI/SLTIU against 320, BLTZ, ADDI/ADDIU/ADDU/OR of the program asks its hook);
// and one widened cone test. Compare the first with bench_dispatch_interp's figure of the
// same program, side by side.
#include "bench/interp_hello.h"
#include "runtime/gpu/ws/gpu_ws.h"

namespace {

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

Sites s_sites;
void configure_chosen(void) { configure(s_sites); }

void BM_InterpretedWithSites(benchmark::State& state)
{
    static CPUState cpu;
    s_sites = Sites(state.range(0));
    interp_hello::run(state, cpu, configure_chosen);
    configure(NO_SITES);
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
