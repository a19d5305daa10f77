// Donor media: load_mod_media of a 700 MB raw Mode 2 donor (read sector by sector through the
// disc image reader, kept as 2,336-byte bodies, hashed), beside sha256sum of the same file
// (the floor: one read and one hash of every byte), and the load again while the bytes are held. The process's peak resident size after
// the loads is reported with the donor's size. The image is made in a scratch folder on
// first use and removed at exit.
// Game-text translation at dispatch, per call: with capture and translation off, armed with
// no text pointer in a0-a3, and armed with four untranslated 511-byte strings.
// The effective disc, per raw sector read through iso_read_raw_sector over a 2,000-sector
// image: no plan, a plan of 10,000 indexed disc writes (five raw and five user guards a
// sector, all matching), and one of 100 overlays covering the whole image. The dispatch hook
// once the executable writes are decided, per call.
// Guest hooks: the changed-RAM dispatcher's function-entry test per guest call at an address
// without hooks, with 0, 1 and 1,000 hooks registered elsewhere; mod_runtime_on_vblank with
// 8 active plugins, per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "mods/packages/mod_values.h"
#include "mods/runtime/mod_donor_media.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_registry.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/text_xlate.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/util/psx_sha256.h"
#include "runtime/media/disc/cd_sector.h"
#include "runtime/media/disc/iso_access.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t k_sectors = 300000; // 705.6 MB of raw sectors

struct Donor {
    const ScratchDir dir;
    fs::path bin = dir / "donor.bin";
    uint64_t size = uint64_t(k_sectors) * CorvaneV4::MOD_MODE2_BODY_BYTES;
    std::string sha256;
    Donor()
    {
        std::ofstream out(bin, std::ios::binary);
        std::mt19937_64 rng(83);
        PsxSha256Ctx ctx;
        psx_sha256_init(&ctx);
        const uint8_t sub[4] = {0, 0, 8, 0};
        uint8_t user[2048], raw[2352];
        for (uint32_t lba = 0; lba < k_sectors; ++lba) {
            for (int i = 0; i < 2048; i += 8) {
                const uint64_t w = rng();
                std::memcpy(user + i, &w, 8);
            }
            if (lba == 16) {
                std::memset(user, 0, sizeof user);
                std::memcpy(user, "\x01" "CD001" "\x01", 7);
                for (int i = 0; i < 4; i++) {
                    user[80 + i] = uint8_t(k_sectors >> (8 * i));
                    user[87 - i] = uint8_t(k_sectors >> (8 * i));
                }
                user[129] = 0x08;
                user[130] = 0x08;
            }
            PS1::cd_build_mode2_form1(raw, lba, user, sub);
            out.write(reinterpret_cast<const char*>(raw), sizeof raw);
            psx_sha256_update(&ctx, raw + 16, CorvaneV4::MOD_MODE2_BODY_BYTES);
        }
        uint8_t digest[32];
        psx_sha256_final(&ctx, digest);
        sha256 = CorvaneV4::hex_bytes(std::vector<uint8_t>(digest, digest + 32));
    }
};

Donor& donor()
{
    static Donor d;
    return d;
}

// VmHWM of /proc/self/status, in bytes.
double peak_resident_bytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    double kib = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> kib;
            break;
        }
        status.ignore(1 << 12, '\n');
    }
    return kib * 1024;
}

void BM_LoadModMediaMode2Donor700MB(benchmark::State& state)
{
    Donor& d = donor();
    CorvaneV4::ModMediaBytes bytes;
    for (auto _ : state) {
        std::string error;
        if (!CorvaneV4::load_mod_media(d.bin, "psx-mode2", d.size, d.sha256, bytes, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(bytes->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(d.bin)));
    state.counters["peak_rss_MiB"] = peak_resident_bytes() / (1 << 20);
    state.counters["donor_MiB"] = double(d.size) / (1 << 20);
}

// The same load while an earlier plan still holds the bytes (a resolution at a launcher edit).
void BM_LoadModMediaMode2Donor700MBHeld(benchmark::State& state)
{
    Donor& d = donor();
    CorvaneV4::ModMediaBytes held, bytes;
    std::string error;
    if (!CorvaneV4::load_mod_media(d.bin, "psx-mode2", d.size, d.sha256, held, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!CorvaneV4::load_mod_media(d.bin, "psx-mode2", d.size, d.sha256, bytes, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(bytes->data());
    }
}

void BM_Sha256sumSameFile(benchmark::State& state)
{
    Donor& d = donor();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ProcessRun r = run_process({"sha256sum", d.bin.string()}, 600000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (r.status != 0) {
            state.SkipWithError("sha256sum failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(d.bin)));
}

} // namespace

// One translation table loaded (translation armed), and the RAM the candidates live in.
struct XlateArmed {
    const ScratchDir dir;
    XlateArmed()
    {
        write_file(dir / "translations" / "t.toml", std::string("[[entry]]\nsrc_hex = \"82a082a1\"\nen = \"Hi\"\n"));
        text_xlate_init(dir.path().c_str(), "en");
        uint8_t* ram = memory_get_ram_ptr();
        std::memset(ram, 0, 0x200000);
        for (uint32_t k = 0; k < 4; k++)
            for (uint32_t i = 0; i < 511; i++)
                ram[0x100001 + k * 0x400 + i] = uint8_t(i % 2 ? 0x40 + (i + k) % 60 : 0x83);
    }
};

void dispatch_loop(benchmark::State& state, std::initializer_list<uint32_t> regs)
{
    CPUState cpu{};
    int r = 4;
    for (uint32_t v : regs)
        cpu.gpr[r++] = v;
    cpu.gpr[29] = 0x801F0000;
    for (auto _ : state) {
        text_xlate_on_dispatch(&cpu, 0x80010000);
        benchmark::ClobberMemory();
    }
}

void BM_XlateDispatchOff(benchmark::State& state)
{
    dispatch_loop(state, {0x80100001, 0x80100401, 0x80100801, 0x80100C01});
}

void BM_XlateDispatchArmedNoCandidate(benchmark::State& state)
{
    static XlateArmed armed;
    dispatch_loop(state, {0, 0x80001000, 0x1F801810, 0xFFFFFFFF});
}

void BM_XlateDispatchArmedFour511ByteCandidates(benchmark::State& state)
{
    static XlateArmed armed;
    dispatch_loop(state, {0x80100001, 0x80100401, 0x80100801, 0x80100C01});
}

namespace {

constexpr uint32_t k_disc_sectors = 2000;

// A raw Mode 2 Form 1 image of random user data in a scratch folder, and the live state over it.
struct PlanDisc {
    const ScratchDir dir;
    fs::path bin = dir / "disc.bin";
    std::vector<uint8_t> bytes;
    PlanDisc()
    {
        std::mt19937 rng(85);
        const uint8_t sub[4] = {0, 0, 8, 0};
        uint8_t user[2048], raw[2352];
        for (uint32_t lba = 0; lba < k_disc_sectors; ++lba) {
            for (uint8_t& b : user)
                b = uint8_t(rng());
            PS1::cd_build_mode2_form1(raw, lba, user, sub);
            bytes.insert(bytes.end(), raw, raw + sizeof raw);
        }
        write_file(bin, bytes);
    }
    // The live state initialised over an empty mods folder with plan committed and enabled.
    void commit(CorvaneV4::ModResolution plan) const
    {
        std::string error;
        CorvaneV4::mod_runtime_initialize(dir / "mods", "BENCH", 0x80010000, "", error);
        CorvaneV4::mod_live::runtime_mods().hashed_disc_path = bin;
        plan.ok = true;
        plan.fingerprint = std::string(64, 'b');
        CorvaneV4::mod_live::install_plan(std::move(plan), false, false, &error);
        CorvaneV4::mod_runtime_enable_disc_patches();
    }
};

PlanDisc& plan_disc()
{
    static PlanDisc d;
    return d;
}

void raw_sector_loop(benchmark::State& state)
{
    IsoHandle h = iso_open(plan_disc().bin.c_str());
    uint8_t sector[2352];
    uint32_t lba = 0;
    for (auto _ : state) {
        if (!iso_read_raw_sector(h, lba, sector, sizeof sector)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(sector);
        lba = lba + 1 == k_disc_sectors ? 0 : lba + 1;
    }
    iso_close(h);
    state.counters["rejected"] = CorvaneV4::mod_live::runtime_mods().disc_patches_rejected;
}

void BM_RawSectorNoPlan(benchmark::State& state)
{
    plan_disc().commit({});
    raw_sector_loop(state);
}

void BM_RawSector10000Writes(benchmark::State& state)
{
    const PlanDisc& d = plan_disc();
    CorvaneV4::ModResolution plan;
    for (uint32_t lba = 0; lba < k_disc_sectors; lba++)
        for (uint32_t k = 0; k < 5; k++) {
            CorvaneV4::ModResolution::Write raw, user;
            raw.target = CorvaneV4::ModPatchTarget::disc_raw;
            raw.address = uint64_t(lba) * 2352 + 2100 + k * 40; // in the parity, clear of the user data
            raw.expected.assign(d.bytes.begin() + long(raw.address), d.bytes.begin() + long(raw.address) + 4);
            raw.replacement = raw.expected;
            user.target = CorvaneV4::ModPatchTarget::disc_user;
            user.address = uint64_t(lba) * 2048 + 64 + k * 300;
            const size_t at = size_t(lba) * 2352 + 24 + 64 + k * 300;
            user.expected.assign(d.bytes.begin() + long(at), d.bytes.begin() + long(at) + 4);
            user.replacement = user.expected;
            plan.writes.push_back(raw);
            plan.writes.push_back(user);
        }
    d.commit(std::move(plan));
    raw_sector_loop(state);
}

void BM_RawSector100Overlays(benchmark::State& state)
{
    CorvaneV4::ModResolution plan;
    const uint64_t span = uint64_t(k_disc_sectors) * 2048 / 100;
    for (uint64_t i = 0; i < 100; i++) {
        CorvaneV4::ModResolution::Overlay o;
        o.target = CorvaneV4::ModPatchTarget::disc_user;
        o.offset = i * span;
        o.payload.assign(size_t(span), uint8_t(i));
        plan.overlays.push_back(o);
    }
    plan_disc().commit(std::move(plan));
    raw_sector_loop(state);
}

void BM_OnDispatchDecided(benchmark::State& state)
{
    plan_disc().commit({});
    mod_runtime_on_dispatch(0x80010000); // decides (no writes)
    uint32_t pc = 0x80010000;
    for (auto _ : state) {
        mod_runtime_on_dispatch(pc);
        pc += 4;
        benchmark::ClobberMemory();
    }
}

void hook_entry(CPUState*, uint32_t) {}
void hook_vblank(void) { benchmark::ClobberMemory(); }

// A committed plan of plugins bench-0 .. bench-(plugins - 1), activated.
void activate_bench_plugins(int plugins, int hooks)
{
    using namespace CorvaneV4;
    mod_clear_plugins_for_tests();
    mod_live::RuntimeMods& m = mod_live::runtime_mods();
    m.initialized = true;
    m.plan = ModResolution();
    m.plan.ok = true;
    for (int i = 0; i < plugins; i++) {
        const std::string id = "bench-" + std::to_string(i);
        m.plan.plugins.push_back({id, "p", "f" + std::to_string(i), false, false});
        mod_register_vblank_plugin(id, hook_vblank);
    }
    for (int i = 0; i < hooks; i++)
        mod_register_function_entry_plugin("bench-0", 0x80100000u + 8u * uint32_t(i), hook_entry);
    mod_runtime_activate_plugins();
}

void BM_FunctionEntryPerCall(benchmark::State& state)
{
    activate_bench_plugins(1, int(state.range(0)));
    CPUState cpu{};
    uint32_t pc = 0x80010000;
    for (auto _ : state) {
        int took = g_psx_mod_function_entry_hooks && psx_mod_function_entry(&cpu, pc);
        benchmark::DoNotOptimize(took);
        pc = (pc + 4) & 0x8001FFFFu;
    }
    CorvaneV4::mod_live::runtime_mods().initialized = false;
    activate_bench_plugins(0, 0);
}

void BM_OnVblankEightPlugins(benchmark::State& state)
{
    activate_bench_plugins(8, 0);
    for (auto _ : state)
        mod_runtime_on_vblank();
    CorvaneV4::mod_live::runtime_mods().initialized = false;
    activate_bench_plugins(0, 0);
}

} // namespace

BENCHMARK(BM_FunctionEntryPerCall)->Arg(0)->Arg(1)->Arg(1000);
BENCHMARK(BM_OnVblankEightPlugins);
BENCHMARK(BM_RawSectorNoPlan);
BENCHMARK(BM_RawSector10000Writes);
BENCHMARK(BM_RawSector100Overlays);
BENCHMARK(BM_OnDispatchDecided);
BENCHMARK(BM_XlateDispatchOff);
BENCHMARK(BM_XlateDispatchArmedNoCandidate);
BENCHMARK(BM_XlateDispatchArmedFour511ByteCandidates);
BENCHMARK(BM_LoadModMediaMode2Donor700MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadModMediaMode2Donor700MBHeld)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sha256sumSameFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
