// Machine snapshot costs on a 2 MiB machine: a raw save with VRAM taken from the mirror
// (no changed row, and all 512 changed), a raw load, a compressed save and load (with the
// snapshot's size as a counter), the rollback core digest, a rewind capture with its
// thumbnail, and a save-state slot save (file, thumbnail; size as a counter). RAM and VRAM hold a mix of
// repeated and random words, so compression has work of both kinds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/psx_machine.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/snapshot/netplay_snap.h"
#include "runtime/snapshot/savestate.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/support/files.h"

namespace {

constexpr u32 k_bios = 0x1B105EEDu;
constexpr u32 k_entry = 0x80010000u;

CPUState* machine(void)
{
    static CPUState cpu;
    static bool booted;
    if (booted)
        return &cpu;
    booted = true;
    std::freopen("/dev/null", "w", stderr); // every load prints its timing line
    psx_machine_reset(&cpu, "/dev/zero");
    u32 s = 1;
    const auto next = [&s] { return s = s * 1664525u + 1013904223u; };
    u8* ram = memory_get_ram_ptr();
    for (u32 a = 0; a < memory_get_ram_bytes(); a += 4) {
        const u32 w = (a & 0x3000) ? (a >> 12) * 0x01010101u : next();
        std::memcpy(ram + a, &w, 4);
    }
    std::vector<u16> px(1024 * 512);
    for (u32 i = 0; i < px.size(); i++)
        px[i] = (i >> 10) % 3 ? u16(next() >> 16) : u16(i >> 12);
    gr_vram_transfer_in(0, 0, 1024, 512, px.data());
    gpu_vram_dirty_set_tracking(1);
    return &cpu;
}

std::vector<u8> snapshot(bool raw)
{
    u8* data = nullptr;
    size_t size = 0;
    const int ok = raw ? boot_state_save_buffer_raw(machine(), k_bios, k_entry, &data, &size)
                       : boot_state_save_buffer(machine(), k_bios, k_entry, &data, &size);
    std::vector<u8> b(data, data + (ok ? size : 0));
    std::free(data);
    return b;
}

void BM_RawSave(benchmark::State& state)
{
    CPUState* cpu = machine();
    const u32 rows = u32(state.range(0));
    snapshot(true); // the mirror is valid from here on
    for (auto _ : state) {
        gpu_vram_dirty_mark_rows(0, rows);
        u8* data = nullptr;
        size_t size = 0;
        if (!boot_state_save_buffer_raw(cpu, k_bios, k_entry, &data, &size))
            state.SkipWithError("raw save failed");
        benchmark::DoNotOptimize(data);
        std::free(data);
    }
    state.counters["changed_rows"] = boot_state_last_vram_dirty_rows();
}

void BM_Load(benchmark::State& state, bool raw)
{
    CPUState* cpu = machine();
    const std::vector<u8> snap = snapshot(raw);
    for (auto _ : state)
        if (!boot_state_load_buffer_quiet(snap.data(), snap.size(), k_bios, k_entry, cpu))
            state.SkipWithError("load failed");
    state.counters["bytes"] = double(snap.size());
}

void BM_RawLoad(benchmark::State& state) { BM_Load(state, true); }
void BM_CompressedLoad(benchmark::State& state) { BM_Load(state, false); }

void BM_CompressedSave(benchmark::State& state)
{
    CPUState* cpu = machine();
    size_t size = 0;
    for (auto _ : state) {
        u8* data = nullptr;
        if (!boot_state_save_buffer(cpu, k_bios, k_entry, &data, &size))
            state.SkipWithError("compressed save failed");
        std::free(data);
    }
    state.counters["bytes"] = double(size);
}

void BM_CoreDigest(benchmark::State& state)
{
    CPUState* cpu = machine();
    for (auto _ : state)
        benchmark::DoNotOptimize(netplay_core_digest(cpu));
}

// One rewind capture per iteration: the frame counted, the raw snapshot into the ring and the
// thumbnail sampled from the display (320 x 240 shown).
void BM_RewindCapture(benchmark::State& state)
{
    CPUState* cpu = machine();
    gpu_write_gp1(0x08000001u);
    gpu_write_gp1(0x03000000u);
    psx_rewind_set_enabled(1);
    psx_rewind_set_interval(1);
    psx_rewind_set_depth(50);
    if (!psx_rewind_configure(k_bios, k_entry)) {
        state.SkipWithError("rewind off");
        return;
    }
    cpu->pc = k_entry;
    for (auto _ : state) {
        gpu_vram_dirty_mark_rows(0, 8); // a frame's worth of drawing
        const u32 before = psx_rewind_snap_count();
        psx_rewind_note_frame();
        psx_rewind_poll(cpu, k_entry);
        if (psx_rewind_snap_count() == before && before < 50)
            state.SkipWithError("no capture");
    }
    psx_rewind_shutdown();
}

// One slot save per iteration: the compressed snapshot published as the slot file, then the
// thumbnail file.
void BM_SlotSave(benchmark::State& state)
{
    CPUState* cpu = machine();
    ScratchDir root;
    savestate_configure(root.path().c_str(), k_bios, k_entry, "openbios", 0);
    cpu->pc = k_entry;
    for (auto _ : state) {
        savestate_request_save(0);
        savestate_poll(cpu, k_entry);
        if (savestate_take_save_failed())
            state.SkipWithError("save failed");
    }
    u8* data = nullptr;
    size_t size = 0;
    savestate_read_slot(0, &data, &size);
    std::free(data);
    state.counters["bytes"] = double(size);
}

} // namespace

BENCHMARK(BM_RewindCapture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlotSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSave)->Arg(0)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompressedSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompressedLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoreDigest)->Unit(benchmark::kMicrosecond);
