// Cost of one RTPT and one NCDT call through gte_execute, register unpack and write-back
// included: the per-vertex work of every projected and lit triangle. And PGXP's cost per
// vertex: one RTPT, its three SXY words stored with SWC2 and looked up as the GPU does,
// with PGXP off and on (the difference per vertex is what PGXP adds). And what geometry
// correction with frame-generation sources adds per projected vertex (RTPT off against on).
#include <benchmark/benchmark.h>

#include <cstring>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/psx_machine.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

static void scene(CPUState* cpu) {
    memset(cpu, 0, sizeof *cpu);
    const u32 ctrl[32] = {0x00000FB5, 0x0000FF13, 0x0F810000, 0x00000070, 0x00000FAE, 0x40, 0xFFFFFFE0, 0x1200,
                          0x06000C00, 0x0000F000, 0x0C00F800, 0x00000400, 0x00000800, 0x80, 0x60, 0x40,
                          0x08000C00, 0x04000800, 0x0C000600, 0x02000A00, 0x00000C00, 0x100, 0x80, 0x40,
                          0x01400000, 0x00F00000, 0x000001F0, 0xFFFFFF00, 0x01400000, 0x155, 0x100, 0};
    const u32 data[12] = {0x00400020, 0x00000030, 0xFFC00050, 0xFFFFFFE0, 0x00300FF0, 0x00000070,
                          0x30808080, 0, 0x800, 0, 0, 0};
    for (u32 i = 0; i < 32; i++)
        gte_write_ctrl(cpu, i, ctrl[i]);
    for (u32 i = 0; i < 12; i++)
        gte_write_data(cpu, i, data[i]);
}

// A reset machine whose coprocessor holds the scene.
static CPUState& machine_scene()
{
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero");
    CPUState scratch;
    scene(&scratch);
    std::memcpy(cpu.gte_data, scratch.gte_data, sizeof cpu.gte_data);
    std::memcpy(cpu.gte_ctrl, scratch.gte_ctrl, sizeof cpu.gte_ctrl);
    return cpu;
}

static void run(benchmark::State& st, u32 cmd) {
    CPUState cpu;
    scene(&cpu);
    for (auto _ : st) {
        gte_execute(&cpu, cmd);
        benchmark::DoNotOptimize(cpu.gte_data[14]);
    }
}

static void BM_gte_rtpt(benchmark::State& st) { run(st, 0x0480030); }
static void BM_gte_ncdt(benchmark::State& st) { run(st, 0x0F80416); }
BENCHMARK(BM_gte_rtpt);
BENCHMARK(BM_gte_ncdt);

// One triangle's vertices: RTPT, three SWC2 to RAM, three precise lookups (items: vertices).
static void BM_pgxp_vertex(benchmark::State& st)
{
    CPUState& cpu = machine_scene();
    pgxp_set_enabled(int(st.range(0)));
    pgxp_set_tolerance(1.0f); // the scene's fractions are accepted: the hit path
    const u32 base = 0x80040000u;
    s64 sum = 0;
    for (auto _ : st) {
        gte_execute(&cpu, 0x0480030);
        for (u32 i = 0; i < 3; i++)
            gte_cop2_swc2(&cpu, 12 + i, base + 4 * i, 0x80010000u);
        for (u32 i = 0; i < 3; i++) {
            const u32 w = cpu.gte_data[12 + i];
            s32 x, y;
            u16 z;
            pgxp_get_precise_vertex(base + 4 * i, w, s32(w << 21) >> 21, s32(w << 5) >> 21, &x, &y, &z);
            sum += x + y + z;
        }
    }
    benchmark::DoNotOptimize(sum);
    st.SetItemsProcessed(st.iterations() * 3);
    pgxp_set_tolerance(0.5f);
    pgxp_set_enabled(0);
}
BENCHMARK(BM_pgxp_vertex)->Arg(0)->Arg(1);

// RTPT with the geometry-correction cache (bit 0, which also switches PGXP on) and the
// frame-generation sources (bit 1) off and on: the cache written and the sources noted for
// each vertex (items: vertices).
static void BM_gte_precision_vertex(benchmark::State& st)
{
    CPUState& cpu = machine_scene();
    const int on = int(st.range(0));
    gte_geometry_correction_set(on & 1);
    gte_fg_source_set(on & 2);
    for (auto _ : st) {
        gte_execute(&cpu, 0x0480030);
        benchmark::DoNotOptimize(cpu.gte_data[14]);
    }
    st.SetItemsProcessed(st.iterations() * 3);
    gte_fg_source_set(0);
    gte_geometry_correction_set(0);
}
BENCHMARK(BM_gte_precision_vertex)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
