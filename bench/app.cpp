// Whole runs, run on one core (taskset -c N build/bench/bench_app):
// - the development runner's whole machine on the demo disc, headless, software renderer at
//   scale 1: guest frames per host second of the demo's frame loop, interpreted (the game's
//   translation taken out) and translated (the demo's ELF translated and linked in, the
//   text image guard armed from the executable the disc boots, as psx-run arms it). Each
//   iteration boots the disc, runs the start-up frames untimed, then times k_timed_frames
//   frames (frames per second of wall and of CPU time);
// - the workload program (tests/guest/workload.c) side by side in CPU time: built for the
//   host, translated into psx-run-workload and interpreted by psx-run, each a child process
//   timed by its own user and system time, with the ratios of the three; also with each
//   runner's start-up left out (its CPU time on a program that ends at once, selfmod: the
//   process, the machine and the BIOS's boot up to the program).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "bios/psx_bios_boot.h"
#include "bios/psx_bios_console.h"
#include "platform/plat_process.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_text_guard.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/disc/disc_boot_exe.h"

namespace {

constexpr u32 k_start_frames = 120; // past the disc reads and the clip
constexpr u32 k_timed_frames = 600;

using Clock = std::chrono::steady_clock;
u32 s_frames;
Clock::time_point s_t0, s_t1;
// The process's CPU time as well: on a loaded machine, the figure of one free core.
std::clock_t s_cpu0, s_cpu1;

void on_vblank()
{
    if (++s_frames == k_start_frames) {
        s_t0 = Clock::now();
        s_cpu0 = std::clock();
    } else if (s_frames == k_start_frames + k_timed_frames) {
        s_t1 = Clock::now();
        s_cpu1 = std::clock();
    }
}

void on_sample(u64, u32)
{
    if (s_frames >= k_start_frames + k_timed_frames)
        psx_scheduler_escape(PSX_SCHED_FINISHED, 0, 0);
}

void demo_frames(benchmark::State& state, bool translated)
{
    const std::string rom = std::string(CORVANE_BINARY_DIR) + "/app/bios/OpenBIOS.BIN";
    const std::string disc = std::string(CORVANE_BINARY_DIR) + "/demo_disc/demo.cue";
    const PsxBiosBackend* bundled = psx_bios_bundled();
    const PsxGameTables* game = psx_game_tables_active();
    if (!bundled || (translated && !game)) {
        state.SkipWithError("no BIOS backend or no demo translation linked");
        return;
    }
    psx_game_tables_install(translated ? game : nullptr);
    static CPUState cpu;
    double seconds = 0, cpu_seconds = 0;
    for (auto _ : state) {
        psx_bios_boot_disc(&cpu, rom.c_str(), bundled);
        cdrom_init(disc.c_str());
        if (!cdrom_has_disc()) {
            state.SkipWithError("the demo disc is missing (build the tests first)");
            break;
        }
        if (translated) {
            std::vector<u8> exe;
            std::string name;
            PsxTextGuardArm arm;
            if (!disc_boot_executable(disc, "", &exe, &name) || !psx_text_guard_arm(exe, 0, game, &arm) ||
                arm.translation != PSX_TEXT_GUARD_MATCHES) {
                state.SkipWithError("the demo's translation is not of the disc's executable");
                break;
            }
        }
        psx_bios_console_set([](int) {});
        gpu_set_vblank_callback(on_vblank);
        psx_cycle_sample_hook = on_sample;
        psx_cycle_sample_period = 2048;
        s_frames = 0;
        psx_scheduler_run(&cpu);
        psx_cycle_sample_hook = nullptr;
        if (s_frames < k_start_frames + k_timed_frames) {
            state.SkipWithError("the demo ended early");
            break;
        }
        const double t = std::chrono::duration<double>(s_t1 - s_t0).count();
        seconds += t;
        cpu_seconds += double(s_cpu1 - s_cpu0) / CLOCKS_PER_SEC;
        state.SetIterationTime(t);
    }
    psx_game_tables_install(game);
    if (seconds > 0) {
        state.counters["frames/s"] = double(k_timed_frames) * double(state.iterations()) / seconds;
        state.counters["frames/cpu_s"] = double(k_timed_frames) * double(state.iterations()) / cpu_seconds;
    }
}

} // namespace

// One child's CPU time, or a negative value when it did not run to its end with status.
double child_cpu_seconds(const std::vector<std::string>& argv, int* status)
{
    PlatProcessResult r;
    std::string error;
    const auto drop = [](void*, int, const char*, size_t) {};
    if (!plat_process_run(argv, 600000, 0, drop, nullptr, &r, &error) || r.timed_out)
        return -1;
    *status = r.exit_status;
    return r.cpu_seconds;
}

void workload_side_by_side(benchmark::State& state)
{
    const std::string build = CORVANE_BINARY_DIR, exe = std::string(CORVANE_GUEST_DIR) + "/workload.exe";
    const std::vector<std::string> runs[3] = {
        {std::string(CORVANE_GUEST_DIR) + "/guest_native_workload"},
        {build + "/app/psx-run-workload", exe},
        {build + "/app/psx-run", exe},
    };
    const std::string quick = std::string(CORVANE_GUEST_DIR) + "/selfmod.exe";
    const std::vector<std::string> starts[2] = {{build + "/app/psx-run-workload", quick}, {build + "/app/psx-run", quick}};
    double seconds[3] = {0, 0, 0}, start_seconds[2] = {0, 0};
    for (auto _ : state) {
        int status[3];
        double total = 0;
        for (int i = 0; i < 3; i++) {
            const double t = child_cpu_seconds(runs[i], &status[i]);
            if (t < 0 || status[i] != status[0]) {
                state.SkipWithError("a run failed or disagreed (build the tests first)");
                return;
            }
            seconds[i] += t;
            total += t;
        }
        for (int i = 0; i < 2; i++) {
            int quick_status;
            const double t = child_cpu_seconds(starts[i], &quick_status);
            if (t < 0 || quick_status != 0) {
                state.SkipWithError("a start-up run failed (build the tests first)");
                return;
            }
            start_seconds[i] += t;
        }
        state.SetIterationTime(total);
    }
    const double n = double(state.iterations());
    const double translated = seconds[1] - start_seconds[0], interpreted = seconds[2] - start_seconds[1];
    state.counters["host_s"] = seconds[0] / n;
    state.counters["translated_s"] = seconds[1] / n;
    state.counters["interpreted_s"] = seconds[2] / n;
    state.counters["translated_startup_s"] = start_seconds[0] / n;
    state.counters["translated/host"] = seconds[1] / seconds[0];
    state.counters["interpreted/translated"] = seconds[2] / seconds[1];
    state.counters["translated/host_no_startup"] = translated / seconds[0];
    state.counters["interpreted/translated_no_startup"] = interpreted / translated;
}

BENCHMARK(workload_side_by_side)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(demo_frames, interpreted, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(demo_frames, translated, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
