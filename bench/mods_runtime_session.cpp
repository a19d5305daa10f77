// The mod runtime's per-frame session work: a plugin-state capture of 8 active providers of
// 64 KB each followed by the validation of the blob it made (rewind and rollback capture every
// frame), and pad_ext_resolve for two players through a host table that captures a local pad,
// with a controller source on player 0 and a pad transform on player 1.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/pad_ext.h"
#include "mods/runtime/psx_mod_session.h"

namespace {

constexpr uint32_t k_providers = 8;
constexpr uint32_t k_record = 64 * 1024;
std::vector<uint8_t> s_state(k_record, 0x5A);

uint32_t state_bytes() { return k_record; }
// Copies from the one buffer that all eight providers share. size must not exceed k_record, the
// length of s_state, and out must have room for it.
int state_write(uint8_t* out, uint32_t size)
{
    std::memcpy(out, s_state.data(), size);
    return 1;
}
// Checks the length alone and never reads the bytes, so the provider's own part of the validation
// time is tiny.
int state_validate(const uint8_t*, uint32_t size) { return size == k_record; }
void state_read(const uint8_t*, uint32_t) {}

// Sets up a ready plan of eight packages by hand, without a mod folder or manifests. The benchmark
// library may call a benchmark function several times, so the package list is cleared first;
// otherwise a second call would leave 16 entries.
void register_providers()
{
    // Static because the plan keeps raw pointers to these elements after the function returns;
    // resizing the vector could leave them dangling.
    static std::vector<CorvaneV4::ModPackage> packages(k_providers);
    CorvaneV4::mod_live::RuntimeMods& m = CorvaneV4::mod_live::runtime_mods();
    m.initialized = true;
    m.plan.ok = true;
    m.plan.packages.clear();
    const ZUDIvaSnapshotProvider p = {1, state_bytes, state_write, state_validate, state_read, nullptr};
    for (uint32_t i = 0; i < k_providers; ++i) {
        packages[i].id = "bench.p" + std::to_string(i);
        m.plan.packages.push_back(&packages[i]);
        psx_mod_register_snapshot_provider(packages[i].id.c_str(), &p);
    }
}

void BM_SnapshotCaptureAndValidate8x64K(benchmark::State& state)
{
    register_providers();
    for (auto _ : state) {
        uint8_t* blob = nullptr;
        uint32_t size = 0;
        if (!psx_mod_snapshot_capture(&blob, &size) || !psx_mod_snapshot_validate(blob, size))
            state.SkipWithError("capture failed");
        benchmark::DoNotOptimize(blob);
        // The caller owns the captured blob, so each iteration frees it, and that cost is part of
        // the measured time.
        std::free(blob);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * k_providers * k_record);
}
BENCHMARK(BM_SnapshotCaptureAndValidate8x64K);

int capture(void*, s32, PsxNetPad* out, s32)
{
    *out = {0xFFFE, 0x80, 0x80, 0x80, 0x80, 1, 1};
    return 1;
}
int sample(void*, s32 p, ZUDIvaControllerState* out, s32* release)
{
    return mod_controller_source_sample(u32(p), out, release) ? 1 : 0;
}
// Narrows the four stick values to 8 bits and leaves the pad's buttons as they were.
void resolve(void*, s32, const ZUDIvaControllerState* s, s32, PsxNetPad* pad)
{
    pad->lx = u8(s->lx), pad->ly = u8(s->ly), pad->rx = u8(s->rx), pad->ry = u8(s->ry), pad->type = 1;
}
void release(void*, s32, PsxNetPad* out) { *out = {0xFFFF, 0x80, 0x80, 0x80, 0x80, 1, 1}; }
int transform_call(void*, s32 p, const ZUDIvaPadFrame* f, const ZUDIvaPadOutput* b, ZUDIvaPadOutput* o)
{
    return mod_pad_transform_run(u32(p), f, b, o) ? 1 : 0;
}
void extras(void*, s32, u32* flags, u32* l, u32* r) { *flags = 1, *l = 0, *r = 0; }
int source(ZUDIvaControllerState* s)
{
    *s = {28, 0xFFF0, 10, 20, 30, 40, 1};
    return 1;
}
// Writes the buttons only, with bit 0 cleared (0xFFFF becomes 0xFFFE); the rest of o stays as it
// was passed in.
int transform(const ZUDIvaPadFrame* f, ZUDIvaPadOutput* o)
{
    o->buttons = f->buttons & 0xFFFE;
    return 1;
}

void BM_PadExtResolveTwoPlayers(benchmark::State& state)
{
    psx_mod_set_controller_source(0, source);
    const ZUDIvaPadTransform t = {24, 0x2, 1, 0, transform};
    psx_mod_set_pad_transform(1, &t);
    // Filled by position, so the entries must keep the order of the fields in PadExtHostCallbacks,
    // null ones included.
    const PadExtHostCallbacks table = {nullptr, nullptr, capture, sample,  release, resolve,
                                       nullptr, nullptr, extras,  transform_call, nullptr};
    for (auto _ : state) {
        // Called once per iteration, ahead of both players, so one iteration stands for one frame.
        mod_controller_source_begin_frame();
        PsxNetPad a, b;
        pad_ext_resolve(&table, 0, &a);
        pad_ext_resolve(&table, 1, &b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_PadExtResolveTwoPlayers);

} // namespace
