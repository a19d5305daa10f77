// Native overlay modules: validating a candidate over 64 KiB of guest code (the CRC-32 of its
// ranges and the delay-slot rule, as every registration and revalidation does), a scan of
// a cache tree of 4,096 module files whose manifests name 65,536 entries, markers present,
// the dispatcher's offer of a valid candidate with unchanged page generations and of an
// address its miss cache answers, and one overlay function (a loop compiled by gcc for the
// guest, made into a module by the overlay module maker) run natively and interpreted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "platform/plat_exe_dir.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/psx_machine.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/overlay/overlay.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_lazy_index.h"
#include "runtime/overlay/overlay_scan.h"
#include "tests/support/files.h"
#include "tests/support/mips_encode.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// A physical RAM offset and a length of 16,384 words, so the block ends at 0x1FFFF. Both are
// multiples of 16 words, which the branch pattern in fill_code relies on.
constexpr u32 k_code = 0x10000, k_code_bytes = 64 * 1024;

// Straight-line ALU work with a jump and its plain delay slot every 16 words, ending in jr ra.
void fill_code()
{
    // A fixed seed, so repeated calls write the same words and the CRC covers the same data.
    std::mt19937 rng(3);
    for (u32 i = 0; i < k_code_bytes / 4; ++i) {
        u32 w = mips::addiu(mips::t0 + (rng() & 7), mips::t0 + (rng() & 7), s32(rng() & 0x7FFF));
        // Word 14 of a group branches with offset 1, to the word after its delay slot, so taken or
        // not it goes on at the same place. Word 15 stays an addiu, a delay slot that holds no
        // branch.
        if (i % 16 == 14)
            w = mips::i_type(mips::O_BNE, mips::t0, mips::t1, 1);
        std::memcpy(g_psx_ram + k_code + 4 * i, &w, 4);
    }
    // These replace the last group's branch and delay slot: index 16,382 is 14 modulo 16, so jr
    // lands on a branch position and the nop fills its slot.
    const u32 jr = mips::r_type(mips::ra, 0, 0, 0, mips::F_JR), nop = 0;
    std::memcpy(g_psx_ram + k_code + k_code_bytes - 8, &jr, 4);
    std::memcpy(g_psx_ram + k_code + k_code_bytes - 4, &nop, 4);
}

void BM_CandidateValidation64KiB(benchmark::State& state)
{
    fill_code();
    // The KSEG0 address of the block fill_code wrote through its RAM offset: 0x80010000.
    const u32 start = 0x80000000u | k_code, len = k_code_bytes;
    for (auto _ : state) {
        u32 crc = 0;
        benchmark::DoNotOptimize(overlay_ranges_crc(&start, &len, 1, &crc));
        benchmark::DoNotOptimize(crc);
        benchmark::DoNotOptimize(ranges_delay_slots_hashed(&start, &len, 1));
    }
    // Counts the 64 KiB once per iteration although two checks run over it, so the reported rate
    // is for both together.
    state.SetBytesProcessed(int64_t(state.iterations()) * k_code_bytes);
}
BENCHMARK(BM_CandidateValidation64KiB);

// 4,096 modules of 16 entries each across both tiers, every folder vouched for.
struct Tree {
    ScratchDir dir;
    // Each tier gets half of CACHE_IDX_CAP modules. Bases step by 0x400, which is 16 entries of
    // 0x40, so modules of one tier do not overlap. Module 1 has base 0x80010400 and the name
    // 00010400_00000001, the address part being physical while the manifest lines keep the full
    // address.
    Tree()
    {
        overlay_scan_configure(dir.path().c_str(), "BENCH", 0);
        for (const char* tier : {"gcc", "tcc"}) {
            char version[768];
            overlay_cache_version_dir(version, sizeof version, dir.path().c_str(), "BENCH", tier, 0);
            fs::create_directories(version);
            write_file(fs::path(version) / ".abi_0000001e.ok", std::string());
            for (const char* seg : {"seg-kuseg", "seg-kseg1"}) {
                fs::create_directories(fs::path(version) / seg);
                write_file(fs::path(version) / seg / ".abi_0000001e.ok", std::string());
            }
            for (int m = 0; m < CACHE_IDX_CAP / 2; ++m) {
                const u32 base = 0x80010000u + u32(m) * 0x400u;
                char name[32];
                std::snprintf(name, sizeof name, "%08X_%08X", base & 0x1FFFFFFF, u32(m));
                std::string manifest;
                for (int e = 0; e < 16; ++e) {
                    char line[64];
                    std::snprintf(line, sizeof line, "F %08X 0\nR %08X 40\n", base + u32(e) * 0x40u,
                                  base + u32(e) * 0x40u);
                    manifest += line;
                }
                write_file(fs::path(version) / (std::string(name) + ".so"), std::string());
                write_file(fs::path(version) / (std::string(name) + ".ranges"), manifest);
            }
        }
    }
};

void BM_ScanOf4096ModulesWith65536Entries(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count; the files are written and the scan directory configured on the first call.
    static Tree tree;
    for (auto _ : state) {
        // Clearing is inside the timed loop, so an iteration pays for it as well as for indexing
        // the tree again.
        overlay_cache_index_clear();
        scan_cache_dir();
        benchmark::DoNotOptimize(overlay_lazy_count());
    }
    // Checks the last scan: 2 tiers of CACHE_IDX_CAP / 2 modules must fill the index, and 16
    // entries per module must fill the lazy table. Changing either cap means resizing the tree.
    if (overlay_cache_index_count() != CACHE_IDX_CAP || overlay_lazy_count() != OVERLAY_LAZY_CAP)
        state.SkipWithError("the tree did not index as built");
}
BENCHMARK(BM_ScanOf4096ModulesWith65536Entries)->Unit(benchmark::kMillisecond);

// A machine with the loader started over an empty cache (its floor at 0x10000, so RAM above
// the kernel is overlay space).
struct LoaderMachine {
    ScratchDir dir;
    CPUState cpu{};
    LoaderMachine()
    {
        psx_machine_reset(&cpu, "/dev/zero");
        // With SR zero, interrupts are disabled and the cache is not isolated.
        cpu.cop0[PSX_COP0_SR] = 0;
        g_overlay_region_floor = 0x10000u;
        overlay_loader_init(dir.path().c_str(), "BENCH", 0);
    }
};

// Built by the first caller and then shared, so guest code and candidates outlast a benchmark. The
// users keep apart by address: 0x80100000, 0x80120000 and 0x80140000, with 0x80130000 as the
// return address.
LoaderMachine& machine()
{
    static LoaderMachine m;
    return m;
}

// Does in host code what the guest's jr ra does, so the timing is nearly all the dispatcher's own.
void ret_now(CPUState* cpu) { cpu->pc = cpu->gpr[31]; }

void BM_DispatchValidCandidate(benchmark::State& state)
{
    CPUState& cpu = machine().cpu;
    const u32 entry = 0x80120000u, ret = mips::r_type(mips::ra, 0, 0, 0, mips::F_JR), nop = 0;
    // The code must be in RAM before the CRC below is taken, since the candidate is validated
    // against it. The 8-byte range covers jr and its delay slot.
    psx_write_word(entry, ret);
    psx_write_word(entry + 4, nop);
    OverlayManifestEntry e{};
    e.entry = entry;
    e.range_count = 1;
    e.range_start[0] = entry;
    e.range_len[0] = 8;
    e.present = 1;
    overlay_ranges_crc(e.range_start, e.range_len, 1, &e.crc);
    if (!cand_register(entry & 0x1FFFFFFFu, ret_now, &e, OVERLAY_MODULE_OWNERS, OVERLAY_TIER_GCC))
        state.SkipWithError("the candidate was refused");
    cpu.gpr[31] = 0x80130000u;
    for (auto _ : state)
        benchmark::DoNotOptimize(overlay_loader_dispatch(&cpu, entry));
    // The timed loop ignores the result, so one more call confirms that the candidate really ran.
    if (overlay_loader_dispatch(&cpu, entry) != 1)
        state.SkipWithError("the candidate did not run");
}
BENCHMARK(BM_DispatchValidCandidate);

void BM_DispatchMissCacheHit(benchmark::State& state)
{
    CPUState& cpu = machine().cpu;
    // No benchmark here registers a candidate at this address.
    const u32 addr = 0x80140000u;
    overlay_loader_dispatch(&cpu, addr); // stores the miss
    for (auto _ : state)
        benchmark::DoNotOptimize(overlay_loader_dispatch(&cpu, addr));
}
BENCHMARK(BM_DispatchMissCacheHit);

// ov_sum(200) at 0x80100000, natively (arg 0) and interpreted (arg 1).
const char k_sum_c[] = "int ov_sum(int n) { int s = 0; for (int i = 0; i < n; i++) s += i * 3 + (s >> 2); return s; }\n";

// Compiles the function, extracts its code, builds the module, copies the code to guest RAM and
// loads the module. The error text is set when a tool fails; a failed load returns false and
// leaves it as it was.
bool make_sum_module(const fs::path& dir, std::string* error)
{
    write_file(dir / "sum.c", std::string(k_sum_c));
    const std::string obj = (dir / "sum.o").string(), bin = (dir / "sum.bin").string();
    // The benchmark sets no gp, so the flags rule out PIC and gp-relative small data; soft float
    // suits a CPU without an FPU.
    ProcessRun r = run_process({"mipsel-linux-gnu-gcc", "-march=r3000", "-mno-abicalls", "-msoft-float", "-fno-pic",
                                "-G0", "-O1", "-c", "-o", obj, (dir / "sum.c").string()});
    // objcopy does not link, so k_sum_c must stay free of calls and globals, whose relocations
    // would be left unresolved.
    if (r.status == 0)
        r = run_process({"mipsel-linux-gnu-objcopy", "-O", "binary", "-j", ".text", obj, bin});
    const std::string tc = plat_executable_dir() + "/overlay_toolchain";
    if (r.status == 0)
        r = run_process({"python3", tc + "/overlay_module_build.py", "--image", bin, "--base", "0x80100000", "--entry",
                         "0x80100000", "--name", "00100000_00000001", "--out-dir", (dir / "m").string(),
                         "--toolchain", tc, "--compiler-file", tc + "/compiler.txt"},
                        600000);
    if (r.status != 0) {
        *error = r.err;
        return false;
    }
    const std::vector<u8> image = read_file_bytes(bin);
    // Copies whole words, so 1 to 3 trailing bytes would be dropped. This comes before the load
    // because registration checks the guest code, and the interpreter runs the same copy.
    for (size_t i = 0; i + 4 <= image.size(); i += 4) {
        u32 w;
        std::memcpy(&w, image.data() + i, 4);
        psx_write_word(0x80100000u + u32(i), w);
    }
    return load_one_dll((dir / "m" / "00100000_00000001.so").c_str(), nullptr) > 0;
}

void BM_OverlayFunction(benchmark::State& state)
{
    LoaderMachine& m = machine();
    static std::string error;
    // Tried once for both arguments, and a failure is remembered too. The error string is declared
    // first because this initialiser fills it.
    static const bool made = make_sum_module(m.dir.path(), &error);
    if (!made) {
        state.SkipWithError(("no module: " + error).c_str());
        return;
    }
    const bool native = state.range(0) == 0;
    overlay_loader_set_native_exec(native);
    const u32 stop = 0x80130000u;
    u32 result = 0;
    for (auto _ : state) {
        // Set again on every pass, because the function may change its argument register.
        m.cpu.gpr[4] = 200;
        m.cpu.gpr[31] = stop;
        m.cpu.gpr[29] = 0x801FFF00u;
        m.cpu.pc = 0;
        if (native) {
            overlay_loader_dispatch(&m.cpu, 0x80100000u);
        } else {
            u32 pc = 0x80100000u;
            // One dispatch may return before the function ends, so it resumes at the pc it left
            // until that reaches the return address. A zero result also ends the loop.
            while (pc != stop && dirty_ram_dispatch(&m.cpu, pc, stop))
                pc = m.cpu.pc;
        }
        result = m.cpu.gpr[2];
    }
    // The switch belongs to the shared loader, so native execution is turned back on for whatever
    // runs next.
    overlay_loader_set_native_exec(1);
    // Shown so that the native and interpreted runs can be compared: both should report the same
    // value.
    state.counters["v0"] = double(result);
    state.SetLabel(native ? "native" : "interpreted");
}
BENCHMARK(BM_OverlayFunction)->Arg(0)->Arg(1);

} // namespace
