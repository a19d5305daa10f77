// The resident archive loader on the localisation tests' disc (build the tests first): a
// served load of the disc's 4 MiB archive (row 75) through our loader program against the
// same file read by the guest program velk_files with the emulated CD-ROM drive, each in
// guest cycles and host time; and the loader ranges' SHA-256 check that every load makes.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/features/velk_resident.h"
#include "mods/runtime/mod_disc.h"
#include "mods/runtime/mod_guest_hooks.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/psx_mod_host.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/psx_machine.h"
#include "runtime/core/util/psx_sha256.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/media/cdrom/cdrom.h"
#include "bench/interp_hello.h"
#include "tests/game/features/loader_program.h"
#include "tests/game/features/velk_disc_tables.h"
#include "tests/support/files.h"
#include "tests/support/guest_program.h"

namespace {

// The loads and the digest check share one lazily built Setting: an emulated machine with the test
// disc mounted, a loading plugin activated and the loader program placed in guest RAM. A served
// load writes a request into guest memory and calls the loader there, while the drive load copies
// a whole guest program into RAM and dispatches its entry point. Both read the guest cycle counter
// around the guest call alone, with the timer paused for preparation and bookkeeping. RAM is
// common to all of them, so what one benchmark leaves there is what the next one finds.
const std::string k_disc = std::string(CORVANE_BINARY_DIR) + "/test_velk_disc";
constexpr uint32_t k_big = 75;

struct Setting {
    CPUState cpu{};
    ScratchDir dir;
    VelkTables tables{};
    std::vector<std::string> digests;
    // The tables hold a bare pointer into this string, so it must live and stay unchanged for as
    // long as they are in use.
    std::string loader_digest;
    nlohmann::json refs;
    std::string error;

    Setting()
    {
        setenv("PSX_FORCE_INTERP", "1", 1);
        setenv("PSX_RESIDENT_CACHE", (dir / "cache").c_str(), 1);
        psx_machine_reset(&cpu, "/dev/zero");
        // A zero status register also clears the interrupt enable bit, so guest code starts with
        // interrupts disabled.
        cpu.cop0[PSX_COP0_SR] = 0;
        // The hello benchmarks' BIOS: putchar and exit at the A-vector.
        using namespace interp_hello;
        static const std::vector<PsxBiosDispatchRow> k_rows = {{0x5C4, 0, bios_a0}};
        test_bios_layout(&s_layout, k_rows, &s_bodies);
        s_backend.dispatch = loop_plain;
        s_backend.dispatch_call = loop_call;
        psx_bios_active = &s_backend;
        g_overlay_region_floor = 0x10000; // the loader program lies in the text: interpreted

        refs = nlohmann::json::parse(read_file_text(k_disc + "/refs.json"));
        CorvaneV4::mod_runtime_initialize(dir / "mods", "SLUS-00001", 0x80010000, "", error);
        // A failed commit ends the constructor before the tables are installed or the loader
        // prepared; served_load then reports the text left in error when it finds no pack.
        if (!CorvaneV4::mod_runtime_commit(k_disc + "/velk.cue", &error, true))
            return;
        // The plan is filled in by hand, with 64 equal hex digits as its fingerprint and a single
        // plugin entry.
        CorvaneV4::ModResolution plan;
        plan.ok = true;
        plan.fingerprint = std::string(64, 'd');
        plan.plugins.push_back({"velk.resident-loading", "p", "f", false, false});
        CorvaneV4::mod_live::install_plan(std::move(plan), false, false, &error);
        CorvaneV4::mod_runtime_activate_plugins();
        CorvaneV4::mod_runtime_enable_disc_patches();
        // The emulated drive mounts the same image that was committed above, so both loads draw on
        // the same disc.
        cdrom_init((k_disc + "/velk.cue").c_str());

        tables = velk_reference_tables();
        velk_fill_tables_from_refs(tables, refs, digests);
        // The order matters: the program has to be in RAM before its ranges are hashed, and the
        // tables need the digest before they are installed.
        place_loader_program();
        loader_digest = ranges_digest();
        tables.loader_sha256 = loader_digest.c_str();
        velk_install_tables(&tables);
        fntrace_restore_game_started(1);
        velk_resident::prepare(&cpu, k_velk_exe_entry);
    }

    // The loader ranges' digest as RAM holds them now.
    static std::string ranges_digest()
    {
        // Ranges are half-open, and their bytes are joined in table order into one hash, so a
        // comparison has to walk them in the same order.
        std::vector<uint8_t> bytes;
        for (const VelkGuestRange& r : VELKLoaderRanges)
            for (uint32_t a = r.first; a < r.end; a++)
                bytes.push_back(uint8_t(psx_read_byte(a)));
        uint8_t d[32];
        psx_sha256_compute(bytes.data(), bytes.size(), d);
        // Room for 64 digits and the terminator. Each step writes two digits and a NUL that the
        // next step overwrites; the last, k = 31, fills 62 and 63 and leaves the NUL at 64.
        char hex[65];
        for (int k = 0; k < 32; k++)
            std::snprintf(hex + 2 * k, 3, "%02x", d[k]);
        return hex;
    }

    // Looks the file up in the resident pack, so the pack has to be present.
    uint32_t lba() const { return psx_resident_file_lba(velk_resident::pack(), k_big); }
    uint32_t size() const { return refs[k_big]["size"].get<uint32_t>(); }

    // The served load's request, row and callback inputs (every sector over one 2 KiB buffer).
    void request()
    {
        psx_host_write_byte(k_velk_req_index, k_big);
        psx_host_write_word(k_velk_req_lba, lba());
        psx_host_write_word(k_velk_req_size, size());
        psx_host_write_word(k_velk_req_mode, 1);
        // State and error flag are cleared for every request, so nothing from the previous
        // iteration's load carries over.
        psx_host_write_byte(k_velk_loader_state, 0);
        psx_host_write_byte(k_velk_error_flag, 0);
        // Table rows are 12 bytes: start sector, size and first data word. Row 75 therefore begins
        // 900 bytes into the table.
        const uint32_t row = k_velk_file_table + 12 * k_big;
        psx_host_write_word(row, lba());
        psx_host_write_word(row + 4, size());
        psx_host_write_word(row + 8, refs[k_big]["first_word"].get<uint32_t>());
        lp_config(k_lp_dest, 0x80040000);
        // Whole sectors only, as the division drops a remainder; exactly 4 MiB gives 2,048.
        lp_config(k_lp_remaining, size() / 2048);
        lp_config(k_lp_header, 0x80180000);
        lp_config(k_lp_step, 0);
        lp_config(k_lp_ready_a0, 1);
        lp_config(k_lp_done, 2);
        // 512 words of 4 bytes are the 2,048 data bytes of one sector.
        lp_config(k_lp_data_words, 512);
        lp_config(k_lp_header_words, 3);
        // Register 29 is the stack pointer, put back for each call to 4 KiB below the end of the 2
        // MiB RAM.
        cpu.gpr[29] = 0x801FF000;
    }
};

// The static is built on the first call, which each benchmark makes ahead of its timed loop, so
// set-up stays out of the figures even when a benchmark function is entered several times.
Setting& setting()
{
    static Setting s;
    return s;
}

void served_load(benchmark::State& state)
{
    Setting& s = setting();
    if (!velk_resident::pack()) {
        state.SkipWithError(("no resident pack: " + s.error).c_str());
        return;
    }
    uint64_t cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.request();
        const uint64_t c0 = psx_get_cycle_count();
        state.ResumeTiming();
        const uint32_t v0 = psx_mod_call_guest(&s.cpu, k_lp_archive_frame, VELKPackedCallers[0].address, 0, 0, 0, 0);
        state.PauseTiming();
        cycles += psx_get_cycle_count() - c0;
        // Any result but 1 marks the run as failed, so the time of a load that was not served
        // never passes for a result.
        if (v0 != 1)
            state.SkipWithError("the load was not served");
        state.ResumeTiming();
    }
    state.counters["guest_cycles"] = double(cycles) / double(state.iterations());
    state.counters["bytes"] = s.size();
}

void drive_load(benchmark::State& state)
{
    Setting& s = setting();
    const std::vector<u8> exe = read_file_bytes(std::string(CORVANE_GUEST_DIR) + "/velk_files.exe");
    // The header takes 0x800 bytes and the program text follows it, so a shorter file is refused
    // before the fields are read.
    if (exe.size() < 0x800) {
        state.SkipWithError("velk_files.exe missing");
        return;
    }
    u32 pc0, t_addr, t_size;
    std::memcpy(&pc0, &exe[0x10], 4);
    std::memcpy(&t_addr, &exe[0x18], 4);
    std::memcpy(&t_size, &exe[0x1C], 4);
    uint64_t cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The mask turns a guest address into a RAM offset, 0x80010000 into 0x10000. Copying in
        // every iteration gives the program its initial data again.
        std::memcpy(memory_get_ram_ptr() + (t_addr & 0x1FFFFFu), &exe[0x800], t_size);
        guest_a_vector_install();
        // Row 64, at byte 768, is given the archive's sector and size, so it names the same file
        // as row 75.
        const uint32_t row = k_velk_file_table + 12 * 64;
        psx_host_write_word(row, s.lba());
        psx_host_write_word(row + 4, s.size());
        psx_host_write_word(0x8010001C, 1); // the file through a ring of 64 sectors
        // Cleared before each run; a flag left true by an earlier one would hide a program that
        // never exits.
        interp_hello::s_exited = false;
        const uint64_t c0 = psx_get_cycle_count();
        state.ResumeTiming();
        psx_dispatch(&s.cpu, pc0);
        state.PauseTiming();
        cycles += psx_get_cycle_count() - c0;
        if (!interp_hello::s_exited)
            state.SkipWithError("velk_files did not exit");
        state.ResumeTiming();
    }
    state.counters["guest_cycles"] = double(cycles) / double(state.iterations());
    state.counters["bytes"] = s.size();
}

void loader_digest(benchmark::State& state)
{
    setting();
    const std::string digest = Setting::ranges_digest(); // velk_files overwrites the first range
    // ranges_digest hashes the whole table but four entries are copied here, so the two agree only
    // while the table has exactly four.
    PSXResidentGuestRange ranges[4];
    for (int i = 0; i < 4; i++)
        ranges[i] = {VELKLoaderRanges[i].first, VELKLoaderRanges[i].end};
    for (auto _ : state)
        if (!psx_resident_guest_ranges_match(ranges, 4, digest.c_str()))
            state.SkipWithError("the loader ranges do not match");
}

} // namespace

// Benchmarks run in registration order by default, so this one meets the loader program before
// drive_load writes over it.
BENCHMARK(served_load)->Unit(benchmark::kMillisecond)->UseRealTime();
// With the count fixed at one, guest_cycles is the cost of a single read and not an average.
BENCHMARK(drive_load)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(loader_digest)->Unit(benchmark::kMicrosecond);
