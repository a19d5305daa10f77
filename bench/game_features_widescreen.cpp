// The widescreen plugin's background tiles: one frame's rebuild of the three layers at 32:9
// (a 267-pixel margin each side) and the worst case a layer allows (2,048 columns), every cell
// a drawn tile, in host time per call.
#include <benchmark/benchmark.h>

#include <cstring>

#include "game/features/velk_ws_state.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/psx_machine.h"
#include "runtime/gpu/ws/ws_view.h"
#include "tests/support/mod_counter.h"

// Builds background layers in guest RAM, then times the plugin's layer hook on them with a view
// chosen by the benchmark. The hook's view query is answered from this variable, so each benchmark
// sets it before its loop. Both Settings fill the same guest RAM, so all calls of one benchmark
// must come before the first call of the other.
static WsView s_view;
extern "C" {
int __real__Z20gpu_ws_bg2d_get_viewiP6WsView(int layer, WsView* out);
// With the linker's --wrap option for this symbol, calls to gpu_ws_bg2d_get_view arrive here, and
// every layer gets the same view.
int __wrap__Z20gpu_ws_bg2d_get_viewiP6WsView(int, WsView* out)
{
    *out = s_view;
    return 1;
}
}

namespace {

u8* ram(u32 address) { return memory_get_ram_ptr() + (address & 0x1FFFFF); }
void put16(u32 address, u16 v) { std::memcpy(ram(address), &v, 2); }
void put32(u32 address, u32 v) { std::memcpy(ram(address), &v, 4); }

struct Setting {
    CPUState cpu{};
    Setting(u32 width, s16 px)
    {
        psx_machine_reset(&cpu, "/dev/zero");
        // Static, so the arena is allocated once and both Settings share it.
        static const u32 arena = psx_mod_gpu_dma_memory_alloc(k_velk_ws_arena_size, 32);
        g_velk_ws.arena = arena;
        // Every screen block 0..3, every tile drawn (sub-lists 0-7, both classes).
        ram(0x80172224u)[0] = u8(width);
        put16(0x8013BD48u, u16(width)); // one screen row per layer
        for (u32 i = 0; i < 3 * width; i++)
            ram(0x80100000u)[i] = u8(i % 4);
        // Four blocks of 256 cells. Tile numbers run from 1 to 63, never 0, and the low two bits
        // of i go to bits 15 and 14: i = 3 gives 0xC004.
        for (u32 i = 0; i < 4 * 256; i++)
            put16(0x80104000u + 2 * i, u16(1 + i % 63) | u16((i & 1) << 15) | u16((i & 2) << 13));
        // The top byte cycles through 0 to 7, and the product stays below bit 24: i = 10 gives
        // 0x0200AAAA.
        for (u32 i = 0; i < 64; i++)
            put32(0x80108000u + 4 * i, (i % 8) << 24 | i * 0x1111u);
        put32(0x8010A000u + 4, 0x7D808080u);
        // Words 1 to 3 point at the block map, the cells and the tile words written above.
        const u32 scratch[4] = {0, 0x80100000u, 0x80104000u, 0x80108000u}, head = 0x8010A000u;
        std::memcpy(memory_get_scratchpad_ptr(), scratch, sizeof scratch);
        std::memcpy(memory_get_scratchpad_ptr() + 0x108, &head, 4);
        for (u32 layer = 0; layer < 3; layer++) {
            const u32 rec = k_velk_ws_layer0 + 84 * layer;
            put16(rec + 0xA, u16(px));
            ram(rec + 0x4D)[0] = 0;
            ram(rec + 0x4E)[0] = 255;
        }
    }
};

void BM_TilesThreeLayersAt32x9(benchmark::State& state)
{
    static Setting s(16, 1200);
    // At 240 lines, 32:9 is 853.3 pixels wide; less 320 that leaves 266.7 a side, rounded to 267.
    s_view = WsView{267, 267, 0, 0, 0};
    // The counter is cumulative, so only the difference over the loop counts.
    const uint64_t before = mod_counter_value("velk.renderer.tiles");
    for (auto _ : state)
        for (u32 layer = 0; layer < 3; layer++) {
            s.cpu.gpr[4] = layer;
            velk_bg_end(&s.cpu, 0x80026894u);
        }
    state.counters["packets"] = double(mod_counter_value("velk.renderer.tiles") - before) / double(state.iterations());
}
BENCHMARK(BM_TilesThreeLayersAt32x9)->Unit(benchmark::kMicrosecond);

void BM_TilesWorstCaseLayer2048Columns(benchmark::State& state)
{
    // 128 blocks of 16 columns make the 2,048 columns.
    static Setting s(128, 16208);
    // 16208 + 320 + 16224 = 32,752 pixels, just inside 2,048 columns of 16.
    s_view = WsView{16208, 16224, 0, 0, 0};
    const uint64_t before = mod_counter_value("velk.renderer.tiles");
    for (auto _ : state) {
        s.cpu.gpr[4] = 0;
        velk_bg_end(&s.cpu, 0x80026894u);
    }
    state.counters["packets"] = double(mod_counter_value("velk.renderer.tiles") - before) / double(state.iterations());
}
BENCHMARK(BM_TilesWorstCaseLayer2048Columns)->Unit(benchmark::kMicrosecond);

} // namespace
