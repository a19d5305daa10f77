// The widescreen engine's cost: the interpreted guest program "hello" (forced into the
// interpreter) with no widescreen site configured, with 256 sites in every family (none
// on the program's own instructions), and with the automatic cull and backdrop sites on
// (every SLTI/SLTIU against 320, BLTZ, ADDI/ADDIU/ADDU/OR of the program asks its hook);
// and one widened cone test. Compare the first with bench_dispatch_interp's figure of the
// same program, side by side. Then the HUD prepass over an 8,192-node ordering table and
// the per-packet tag lookups (sprite or screen tag, explicit HUD anchor, each signature-checked).
// Last native wide: the per-packet view and adjustments with an anchored view and three layer
// views, and the ring refill of three background layers per frame.
#include "bench/interp_hello.h"
#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_bg2d.h"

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

constexpr u32 k_list = 0x80100000u;

// An ordering table as a game sends it, 8,192 nodes: 4,096 slots (empty nodes), 4,000 of
// them with a 3D primitive (shaded triangles and lines), the last with the HUD's 96
// rectangles. Returns the HUD packets' nodes.
std::vector<u32> build_frame(void)
{
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero");
    gpu_write_gp1(0x08000001u);
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
    gpu_ws_set_auto_ui_squash(1);
    std::vector<std::vector<u32>> nodes(95);
    for (u32 k = 0; k < 4000; k++) {
        const u32 x = k % 200, y = k % 180;
        nodes.push_back({});
        if (k % 8 < 3)
            nodes.push_back({0x30808080u, y << 16 | x, 0x404040u, y << 16 | (x + 30), 0x202020u, (y + 25) << 16 | (x + 5)});
        else
            nodes.push_back({0x40808080u, y << 16 | x, (y + 9) << 16 | (x + 40)});
    }
    nodes.push_back({});
    for (u32 k = 0; k < 96; k++) {
        const u32 x = 8 + (k % 12) * 26, y = 8 + (k / 12) * 24;
        nodes.push_back({0x60FFFFFFu, y << 16 | x, 8u << 16 | 16u});
    }
    std::vector<u32> hud;
    u32 at = k_list;
    for (size_t k = 0; k < nodes.size(); k++) {
        const u32 n = u32(nodes[k].size()), next = at + 4 + 4 * n;
        psx_write_word(at, n << 24 | (k + 1 == nodes.size() ? 0xFFFFFFu : next & 0xFFFFFFu));
        for (u32 j = 0; j < n; j++)
            psx_write_word(at + 4 + 4 * j, nodes[k][j]);
        if (nodes[k].size() == 3 && nodes[k][0] == 0x60FFFFFFu)
            hud.push_back(at);
        at = next;
    }
    return hud;
}

void BM_HudPrepass(benchmark::State& state)
{
    build_frame();
    for (auto _ : state)
        gpu_ws_prepass_linked_list(k_list);
    state.counters["nodes"] = double(ws_ui_prepass_node_count);
    state.counters["items"] = double(ws_ui_prepass_count);
    gpu_ws_set_auto_ui_squash(0);
    configure(NO_SITES);
}

BENCHMARK(BM_HudPrepass)->Unit(benchmark::kMicrosecond);

// GP0 executing the 3-word rectangle of the node.
void execute_rect(u32 node)
{
    gp0_cmd_source_addr = node + 4;
    gp0_words_needed = 3;
    for (u32 j = 0; j < 3; j++)
        gp0_cmd_buf[j] = psx_read_word(node + 4 + 4 * j);
}

// 64 packets executed in turn, every second one tagged (a screen tag and an explicit HUD anchor).
void BM_TagLookupPerPacket(benchmark::State& state)
{
    const std::vector<u32> packets = build_frame();
    gpu_ws_set_auto_ui_squash(0);
    std::vector<u32> chosen(packets.end() - 64, packets.end());
    for (size_t k = 0; k < chosen.size(); k += 2) {
        gpu_ws_tag_screen_prim(chosen[k], 160);
        gpu_ws_tag_hud_prim(chosen[k + 1], 1);
    }
    size_t k = 0;
    for (auto _ : state) {
        execute_rect(chosen[k]);
        int side;
        benchmark::DoNotOptimize(psx_ws_prim_is_tagged());
        benchmark::DoNotOptimize(ws_explicit_hud_anchor(&side));
        k = (k + 1) & 63;
    }
    gp0_cmd_source_addr = 0xFFFFFFFF;
    configure(NO_SITES);
}

BENCHMARK(BM_TagLookupPerPacket);

// Native wide at 16:9 with an anchored view and three layers, each scrolling by itself over a
// four-block map of tiles, their records, block map and tiles in guest RAM.
void native_wide_scene(void)
{
    build_frame();
    gpu_ws_set_auto_ui_squash(0);
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_full_2d(1);
    gpu_write_gp1(0x03000000u);
    gpu_ws_set_view_anchor(0x80110000u, 0x80110002u, 0x80110004u, 0x80110006u);
    psx_write_half(0x80110000u, 30);
    psx_write_half(0x80110002u, 0);
    psx_write_half(0x80110004u, 2000);
    psx_write_byte(0x80110006u, 1);
    gpu_ws_bg2d_configure(0x80120000u, 0x80130000u, 0x80140000u, 0x80140004u, 64, 3, 84, 1000);
    psx_write_byte(0x80140000u, 4);
    psx_write_half(0x80140004u, 8);
    psx_write_word(0x1F800004u, 0x80141000u);
    psx_write_word(0x1F800008u, 0x80150000u);
    for (u32 b = 0; b < 4 * 512; b += 2)
        psx_write_half(0x80150000u + b, b);
    for (u32 l = 0; l < 3; l++) {
        for (u32 c = 0; c < 8; c++)
            psx_write_byte(0x80141000u + 8 * l + c, (c + l) % 4);
        const u32 rec = 0x80120000u + 84 * l;
        psx_write_half(rec + 10, 100 + 40 * l);
        psx_write_half(rec + 14, 20);
        psx_write_byte(rec + 77, 0);
        psx_write_byte(rec + 78, 3);
        psx_write_byte(rec + 82, 0x80);
    }
    ws_view_sample();
    for (u32 l = 0; l < 3; l++) {
        gpu_ws_bg2d_begin_view_layer(int(l), 0x80160000u + 0x1000 * l, 7);
        gpu_ws_bg2d_end_view_layer(int(l), 0x80160000u + 0x1000 * (l + 1));
    }
}

// 64 HUD rectangles in turn, each in its own GP0 command scope as GP0 execution runs it: the
// packet's view handed to the wide surface, the HUD shift, the backdrop stretch and the
// full-screen widening of its quad.
void BM_NativeWideViewPerPacket(benchmark::State& state)
{
    native_wide_scene();
    const std::vector<u32> packets = build_frame();
    native_wide_scene();
    gpu_ws_set_nw_hud_corners(1);
    gpu_ws_set_nw_backdrop(1);
    std::vector<u32> chosen(packets.end() - 64, packets.end());
    size_t k = 0;
    for (auto _ : state) {
        execute_rect(chosen[k]);
        const u32 outer = gp0_command_scope_begin();
        ws_view_track_packet(0x60);
        s32 xs[4] = {s32(k), s32(k) + 16, s32(k), s32(k) + 16}, ys[4] = {0, 0, 8, 8};
        ws_nw_hud_shift_vertices(xs, 4);
        ws_nw_backdrop_stretch_quad(xs, ys);
        s32 x = xs[0], w = 16;
        ws_expand_fullscreen_rect(&x, 0, &w, 8);
        gp0_command_scope_end(outer);
        benchmark::DoNotOptimize(x);
        k = (k + 1) & 63;
    }
    gp0_cmd_source_addr = 0xFFFFFFFF;
    gpu_ws_set_nw_hud_corners(0);
    gpu_ws_set_nw_backdrop(0);
    gpu_ws_set_view_anchor(0, 0, 0, 0);
    configure(NO_SITES);
}

BENCHMARK(BM_NativeWideViewPerPacket);

// The second game's fix: every column of each of three layers' wide views rewritten.
void BM_RefillThreeLayers(benchmark::State& state)
{
    native_wide_scene();
    gpu_ws_dorn_set_freshfix(1);
    for (auto _ : state) {
        psx_ws_dorn_bg_refill_all();
        benchmark::DoNotOptimize(g_dorn_refill_cols);
    }
    state.counters["columns"] = double(gpu_ws_dorn_refill_cols());
    gpu_ws_dorn_set_freshfix(0);
    gpu_ws_set_view_anchor(0, 0, 0, 0);
    configure(NO_SITES);
}

BENCHMARK(BM_RefillThreeLayers)->Unit(benchmark::kMicrosecond);

} // namespace
