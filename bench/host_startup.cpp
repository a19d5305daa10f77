// Start-up's settings pass, from the command line to the overlay worker's start, on a
// game.toml with 600 widescreen cull sites in five lists and a settings.toml beside it: the
// cost a run pays before the launcher. Its lines go to /dev/null while it runs. And corvane
// itself from its start to its first presented frame, headless and in a window on Xvfb: the
// lobby stand-in ends the match after one host frame and the launcher stand-in's empty script
// closes it, so each run is the process's start, the boot of the demo disc, one frame and the
// teardown. Last, corvane from main to the launcher's first frame ("host:before_sdl_init" to
// "skf:first_swap" of its timing lines) on Xvfb with llvmpipe, the launcher closed after two
// frames. Pin it:
//   taskset -c 3 build/bench/bench_host_startup
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/startup/startup_phases.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace {

std::string site_list(const char* key, unsigned base, int count)
{
    std::string text = std::string(key) + " = [";
    for (int i = 0; i < count; i++) {
        char word[16];
        std::snprintf(word, sizeof word, "\"0x%08X\"", base + 8u * unsigned(i));
        text += (i ? ", " : "") + std::string(word);
    }
    return text + "]\n";
}

void BM_SettingsPass(benchmark::State& state)
{
    ScratchDir dir;
    std::string toml = "[game]\nname = \"Bench\"\nid = \"SLUS-00000\"\nexe = \"m.exe\"\nload_address = \"0x80010000\"\n"
                       "text_size = \"0x60000\"\n[recompiler]\nseeds = \"s\"\n[runtime]\nidle_skip = true\n"
                       "[video]\nrenderer = \"opengl\"\n[controller]\ndeadzone = 4000\n[widescreen.cull]\n";
    const char* lists[] = {"bias_sites", "slti_sites", "range_sites", "negsub_sites", "depth_sites"};
    for (int i = 0; i < 5; i++)
        toml += site_list(lists[i], 0x80040000u + 0x2000u * unsigned(i), 120);
    write_file(dir / "game.toml", toml);
    const std::string game = (dir / "game.toml").string();
    std::vector<std::string> args = {"corvane", "--game", game, "--headless", "--no-launcher"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());

    std::fflush(nullptr);
    const int out = dup(1), err = dup(2), null = open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        dup2(null, 1);
        dup2(null, 2);
        StartupState st;
        const int ok = startup_settings_pass(st, int(argv.size()), argv.data()) && startup_overlay_join(st);
        std::fflush(nullptr);
        dup2(out, 1);
        dup2(err, 2);
        if (!ok)
            state.SkipWithError("the settings pass failed");
        benchmark::DoNotOptimize(st.game_name.data());
    }
    close(null);
    close(out);
    close(err);
}
BENCHMARK(BM_SettingsPass)->Unit(benchmark::kMillisecond);

// range(0): 1 in a window (SDL's software renderer on the Xvfb server), 0 headless.
void BM_MainToFirstFrame(benchmark::State& state)
{
    const bool window = state.range(0) != 0;
    ScratchDir dir;
    std::vector<std::string> argv = {"env", "-C", dir.path().string(), "PSX_TEST_LOBBY_MATCH=1",
                                     "PSX_TEST_LOBBY_FRAMES=1", "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=software"};
    if (window) {
        std::string error;
        const std::string display = xvfb_display(&error);
        if (display.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        argv.push_back("DISPLAY=" + display);
    }
    argv.insert(argv.end(), {CORVANE_MAIN, "--renderer", "software", "--disc", CORVANE_DEMO_DISC});
    argv.push_back(window ? "--window-title" : "--headless");
    if (window)
        argv.insert(argv.end(), {"corvane bench", "--no-launcher"});
    for (auto _ : state) {
        const ProcessRun r = run_process(argv);
        if (r.status != 0)
            state.SkipWithError(("corvane failed: " + r.err).c_str());
    }
}
BENCHMARK(BM_MainToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The "total" milliseconds of the timing line that ends with label, or -1.
double mark_ms(const std::string& err, const std::string& label)
{
    const size_t at = err.find("  " + label + "\n");
    if (at == std::string::npos)
        return -1;
    const size_t line = err.rfind('\n', at) + 1, total = err.find("total", line);
    return total < at ? std::atof(err.c_str() + total + 5) : -1;
}

void BM_MainToLauncherFirstFrame(benchmark::State& state)
{
    std::string error;
    const std::string display = xvfb_display(&error);
    if (display.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    // corvane in a folder of its own: the closed launcher saves settings.toml beside it.
    ScratchDir dir;
    const std::string program = (dir / "corvane").string();
    std::filesystem::create_hard_link(CORVANE_MAIN, program);
    const std::vector<std::string> argv = {"env", "-C", dir.path().string(), "DISPLAY=" + display,
                                           "LIBGL_ALWAYS_SOFTWARE=1", "SDL_AUDIODRIVER=dummy", "DUV_SMOKE_FRAMES=2",
                                           "PSX_LAUNCHER_BOOT_TIMING=1", program, "--launcher"};
    for (auto _ : state) {
        const ProcessRun r = run_process(argv);
        const double from = mark_ms(r.err, "host:before_sdl_init"), to = mark_ms(r.err, "skf:first_swap");
        if (r.status != 0 || from < 0 || to < 0) {
            state.SkipWithError(("no launcher frame (status " + std::to_string(r.status) + "): " + r.err).c_str());
            return;
        }
        state.SetIterationTime((to - from) / 1000.0);
    }
}
BENCHMARK(BM_MainToLauncherFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
