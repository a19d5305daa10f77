// The built-in file browser's frame over a folder of 10,000 files: it lists and sorts the
// folder from the file system on every frame, so this is the cost of one frame of the browser
// (listing, sorting and drawing the selectables) in a Dear ImGui context without a window, on
// one core. Target: under 8 ms.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cstdio>
#include <string>

#include "fuzz/fuzz_imgui_context.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"
#include "tests/support/files.h"

namespace {

void BM_BuiltinBrowserFrame(benchmark::State& state)
{
    ScratchDir dir;
    const int files = int(state.range(0));
    for (int i = 0; i < files; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "Track %05d (%s).%s", (i * 7919) % files, i % 3 ? "Disc 1" : "Disc 2",
                      i % 4 ? "bin" : "cue");
        write_file(dir / name, std::string("x"));
    }
    fuzz_imgui_context(ImVec2(1920, 1080));
    ImGuiIO& io = ImGui::GetIO();
    LauncherTheme theme{};
    launcher_theme_by_name(&theme, "ps");
    PickRequest r;
    r.patterns = {"*.cue", "*.bin"};
    r.start_path = dir.path().string();
    open_builtin_picker(nullptr, std::move(r));
    for (auto _ : state) {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(720, 600));
        ImGui::Begin("browser");
        draw_builtin_rom_picker_contents(nullptr, theme, false);
        ImGui::End();
        ImGui::Render();
    }
    builtin_picker_finish(nullptr);
}
BENCHMARK(BM_BuiltinBrowserFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
