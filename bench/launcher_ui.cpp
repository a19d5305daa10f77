// The launcher front end's costs: the font and atlas build at UI scales 1 and 2 (done at start
// and on a scale change), and one idle Dashboard frame's CPU time without the event wait
// (metrics, pad poll, both back ends' new frames, the pages, render, clear, draw and present)
// in a 1920 x 1080 window under Xvfb with llvmpipe, the fake host's game shown. Run with
// LP_NUM_THREADS fixed.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <imgui.h>

#include <cstdlib>
#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_fonts.h"
#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/sdl/imgui/plat_sdl_imgui.h"
#include "tests/support/fake_launcher_host.h"
#include "tests/support/xvfb_display.h"

#include <memory>

namespace {

LauncherFontPaths fonts()
{
    return {asset("assets/fonts/LatoLatin-Regular.ttf"), asset("assets/fonts/NotoSansJP-Subset.ttf"),
            asset("assets/fonts/NotoSansSymbols2-Regular.ttf"), asset("assets/fonts/OpenMoji-black-glyf.ttf")};
}

void BM_FontAtlasBuild(benchmark::State& state)
{
    LauncherTheme theme{};
    launcher_theme_by_name(&theme, "ps");
    const LauncherFontPaths paths = fonts();
    ImGui::CreateContext();
    for (auto _ : state)
        apply_scale(theme, float(state.range(0)), paths, false);
    state.counters["glyphs"] = ImGui::GetIO().Fonts->Fonts[0]->Glyphs.Size;
    ImGui::DestroyContext();
}
BENCHMARK(BM_FontAtlasBuild)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_IdleFrame(benchmark::State& state)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::string error;
    if (xvfb_display(&error).empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    LauncherTheme theme{};
    launcher_theme_by_name(&theme, "ps");
    LauncherPlatform p{};
    setenv("DUV_FORCE_USABLE_BOUNDS", "1920x1080", 1);
    const bool opened = launcher_platform_open(&p, "launcher bench", 1920, 1080);
    unsetenv("DUV_FORCE_USABLE_BOUNDS");
    if (!opened) {
        state.SkipWithError("no window");
        return;
    }
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    plat_sdl_imgui_init(p.window, p.gl_context);
    apply_scale(theme, p.ui_scale, fonts(), true);
    SkiffLauncherCGameInfo info{};
    SkiffLauncherCSettings settings{};
    fake_launcher_host_fill(&info, nullptr, nullptr);
    fake_launcher_host_settings(&settings);
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &info, nullptr);
    LauncherPad pads[8];
    for (auto _ : state) {
        launcher_platform_refresh_metrics(&p);
        launcher_input_poll(pads, 8, 0);
        plat_sdl_imgui_new_frame_renderer();
        plat_sdl_imgui_new_frame_platform();
        ImGui::NewFrame();
        draw_ui(model.get(), theme, p.logical_width, 0);
        ImGui::Render();
        glViewport(0, 0, p.pixel_width, p.pixel_height);
        glClearColor(theme.bg.r, theme.bg.g, theme.bg.b, theme.bg.a);
        glClear(GL_COLOR_BUFFER_BIT);
        plat_sdl_imgui_render(ImGui::GetDrawData());
        launcher_platform_present(&p);
    }
    state.counters["pixels"] = double(p.pixel_width) * p.pixel_height;
    plat_sdl_imgui_shutdown();
    ImGui::DestroyContext();
    launcher_platform_close(&p);
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

} // namespace
