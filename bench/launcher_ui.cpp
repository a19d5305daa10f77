// The launcher front end's costs: the font and atlas build at UI scales 1 and 2 (done at start
// and on a scale change), and one idle Dashboard frame's CPU time without the event wait
// (metrics, pad poll, both back ends' new frames, the pages, render, clear, draw and present)
// in a 1920 x 1080 window under Xvfb with llvmpipe, the fake host's game shown; one Netplay
// page frame with 32 rooms, 64 players online and 200 server-chat lines; one Lobby page frame
// with 8 seats, 4 spectators and 200 room-chat lines with emoji; one Mods page frame
// with 500 features over 40 packages listed from the fake provider; a Controller page frame
// with the console's gamepad grid and with an 18-control generic grid; the heaviest Settings
// page (every display row, 200 shader presets under assets/shaders, every card) and the
// preset scan it makes each frame on its own; and the entry
// point's start to first frame at 1920 x 1080 split by its timing marks. Run with
// LP_NUM_THREADS fixed.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "launcher/core/launcher.h"
#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_profiles.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_fonts.h"
#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_settings.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/sdl/imgui/plat_sdl_imgui.h"
#include "tests/support/fake_launcher_host.h"
#include "tests/support/fake_mod_provider.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/files.h"
#include "tests/support/xvfb_display.h"

#include <memory>

namespace {

// The timing lines are decided on a process's first mark, which any benchmark's window makes.
const bool s_timing = setenv("PSX_LAUNCHER_BOOT_TIMING", "1", 1) == 0;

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

// Frames of the model's page in a 1920 x 1080 window until the benchmark ends.
void frames_at_1080p(benchmark::State& state, LauncherModel* model)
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
    LauncherPad pads[8];
    for (auto _ : state) {
        launcher_platform_refresh_metrics(&p);
        launcher_input_poll(pads, 8, 0);
        plat_sdl_imgui_new_frame_renderer();
        plat_sdl_imgui_new_frame_platform();
        ImGui::NewFrame();
        draw_ui(model, theme, p.logical_width, 0);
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

// A model of the fake host's game and settings with the tables given and the player's name.
std::unique_ptr<LauncherModel> fake_host_model(const SkiffLauncherCNetplayCallbacks* np = nullptr,
                                               const SkiffLauncherCModProvider* mods = nullptr,
                                               const char* player = nullptr)
{
    SkiffLauncherCGameInfo info{};
    SkiffLauncherCSettings settings{};
    fake_launcher_host_fill(&info, np, mods);
    fake_launcher_host_settings(&settings);
    if (player)
        std::snprintf(settings.player_name, sizeof settings.player_name, "%s", player);
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &info, nullptr);
    return model;
}

void BM_IdleFrame(benchmark::State& state)
{
    auto model = fake_host_model();
    frames_at_1080p(state, model.get());
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// The Netplay page online with 32 rooms, 64 players online and 200 server-chat lines from the
// fake table, connected, its footer with automatch.
void BM_NetplayPageFrame(benchmark::State& state)
{
    FakeNetplay np;
    np.ints["connected"] = 1;
    np.ints["automatch_available"] = 1;
    for (int i = 0; i < 32; i++) {
        SkiffLauncherCNetplayLobby r{};
        std::snprintf(r.lobby_id, sizeof r.lobby_id, "room%d", i);
        std::snprintf(r.name, sizeof r.name, "Room number %d", i);
        std::snprintf(r.host_country, sizeof r.host_country, "%s", i % 2 ? "DE" : "JP");
        r.player_count = 1;
        r.max_slots = 2;
        r.has_password = i % 3 == 0;
        r.rtt_ms = i % 4 ? 20 + i : -1;
        r.allow_spectators = i % 2;
        r.max_spectators = 4;
        np.rooms.push_back(r);
    }
    for (int i = 0; i < 64; i++) {
        SkiffLauncherCNetplayOnlinePlayer o{};
        std::snprintf(o.display_name, sizeof o.display_name, "Player %d", i);
        std::snprintf(o.account, sizeof o.account, "acct-%d", i);
        std::snprintf(o.country, sizeof o.country, "%s", i % 2 ? "FR" : "US");
        o.in_lobby = i % 3 == 0;
        o.is_self = i == 0;
        np.online.push_back(o);
    }
    for (int i = 0; i < 200; i++) {
        SkiffLauncherCNetplayChatMessage c{};
        c.seq = i + 1;
        std::snprintf(c.from, sizeof c.from, "Player %d", i % 64);
        std::snprintf(c.text, sizeof c.text, "line %d of the server chat, good luck everyone", i);
        np.server_chat.push_back(c);
    }
    auto model = fake_host_model(&np.table, nullptr, "Ann");
    model->netplay_mode = 2;
    launcher_model_set_view(model.get(), LAUNCHER_VIEW_NETPLAY);
    frames_at_1080p(state, model.get());
    np.calls.clear();
}
BENCHMARK(BM_NetplayPageFrame)->Unit(benchmark::kMicrosecond);

// The Lobby page of an 8-seat room with its 4 spectator seats all taken and 200 room-chat
// lines with emoji, this player hosting with a verified image, from the fake table.
void BM_LobbyPageFrame(benchmark::State& state)
{
    FakeNetplay np;
    np.ints["connected"] = 1;
    np.ints["in_lobby"] = 1;
    np.ints["is_host"] = 1;
    np.ints["lobby_max_slots"] = 8;
    np.ints["lobby_allow_spectators"] = 1;
    np.ints["lobby_max_spectators"] = 4;
    np.ints["spectator_slot[0]"] = 8;
    np.ints["guest_memcard_get"] = 1;
    for (int i = 0; i < 12; i++) {
        SkiffLauncherCNetplayMember r{};
        r.slot = i;
        std::snprintf(r.display_name, sizeof r.display_name, "Player %d", i + 1);
        std::snprintf(r.account, sizeof r.account, "acct-%d", i);
        std::snprintf(r.country, sizeof r.country, "%s", i % 2 ? "DE" : "JP");
        r.is_host = i == 0;
        r.is_self = i == 0;
        r.ready = i % 5 != 3;
        r.latency_ms = i % 4 ? 18 + 7 * i : -1;
        r.bios_offer_present = 1;
        r.can_scph1001 = i % 3 != 0;
        r.memcard_offer_present = r.has_card = r.share = i == 1;
        np.members.push_back(r);
    }
    static const char* const k_emoji[] = {"\xF0\x9F\x98\x80", "\xF0\x9F\x8E\xAE", "\xF0\x9F\x91\x8D",
                                          "\xF0\x9F\x94\xA5"};
    for (int i = 0; i < 200; i++) {
        SkiffLauncherCNetplayChatMessage c{};
        c.seq = i + 1;
        std::snprintf(c.from, sizeof c.from, "Player %d", i % 12 + 1);
        std::snprintf(c.mid, sizeof c.mid, "m%d", i);
        std::snprintf(c.text, sizeof c.text, "line %d of the room chat %s good luck %s", i, k_emoji[i % 4],
                      k_emoji[(i + 1) % 4]);
        c.is_self = i % 12 == 0;
        np.chat.push_back(c);
    }
    ScratchDir dir;
    write_file(dir / "game.cue", std::string(16, 'x'));
    auto model = fake_host_model(&np.table, nullptr, "Player 1");
    launcher_model_set_rom(model.get(), (dir / "game.cue").c_str());
    model->netplay_mode = 2;
    launcher_model_set_view(model.get(), LAUNCHER_VIEW_LOBBY);
    frames_at_1080p(state, model.get());
    state.counters["in_room"] = model->view == LAUNCHER_VIEW_LOBBY;
}
BENCHMARK(BM_LobbyPageFrame)->Unit(benchmark::kMicrosecond);

// The Mods page's Features view with 500 features over 40 packages, every one fetched from the
// fake provider, grouped, sorted and searched (no search text) every frame; the selected
// feature shows six options and a diagnostic.
void BM_ModsPageFrame(benchmark::State& state)
{
    FakeModProvider mods;
    mods.offer_all();
    for (int p = 0; p < 40; p++) {
        char id[32];
        std::snprintf(id, sizeof id, "pack%02d", p);
        mods.add_package(id, std::string("Package ") + id);
    }
    for (int i = 0; i < 500; i++) {
        char pkg[32], id[32];
        std::snprintf(pkg, sizeof pkg, "pack%02d", i % 40);
        std::snprintf(id, sizeof id, "feature%03d", i);
        FakeModFeature& f = mods.add_feature(pkg, id, false, i % 3 == 0);
        std::snprintf(f.record.name, sizeof f.record.name, "Feature %03d", (i * 7919) % 500);
        std::snprintf(f.record.group, sizeof f.record.group, "Group %d", i % 12);
        std::snprintf(f.record.description, sizeof f.record.description, "What feature %d changes in the game.", i);
        f.record.channel = i % 10 == 0 ? 1 : 0;
    }
    FakeModFeature& shown = mods.features[0];
    for (int k = 0; k < 6; k++) {
        SkiffLauncherCModOption o{};
        std::snprintf(o.id, sizeof o.id, "opt%d", k);
        std::snprintf(o.label, sizeof o.label, "Option %d", k);
        std::snprintf(o.value, sizeof o.value, "%s", k % 2 ? "true" : "10");
        o.kind = k % 2 ? 0 : 2;
        o.min = 0, o.max = 100, o.step = 5;
        shown.options.push_back(o);
    }
    shown.record.option_count = 6;
    shown.record.has_diagnostic = 1;
    std::snprintf(shown.record.diagnostic, sizeof shown.record.diagnostic, "Conflicts with Feature 002.");
    auto model = fake_host_model(nullptr, &mods.table);
    launcher_model_set_view(model.get(), LAUNCHER_VIEW_MODS);
    model->mod_feature_selected = 0;
    const long long before = mods.feature_get_calls;
    frames_at_1080p(state, model.get());
    state.counters["feature_gets_per_frame"] =
        state.iterations() ? double(mods.feature_get_calls - before) / double(state.iterations()) : 0;
}
BENCHMARK(BM_ModsPageFrame)->Unit(benchmark::kMicrosecond);
// The Controller page of player 1: arg 0 the console's gamepad grid (player 1 on a pad),
// arg 1 the generic grid of an 18-control profile, which reloads every player's labels each
// frame from the binding files of a scratch folder.
void BM_ControllerPageFrame(benchmark::State& state)
{
    ScratchDir dir;
    auto model = fake_host_model();
    LauncherModel* m = model.get();
    if (state.range(0) == 1) {
        int n = 0;
        const LauncherSystemProfile* all = launcher_system_profiles(&n);
        for (int i = 0; i < n; i++)
            if (all[i].button_count == 18)
                m->system_profile = &all[i];
        m->binds_in_settings = false;
    }
    const std::string config = (dir / "config.ini").string(), keys = (dir / "keybinds.ini").string();
    launcher_binds_load(m, config.c_str(), keys.c_str());
    if (state.range(0) == 0)
        launcher_model_set_source(m, 0, 2, 0, "Bench Pad", "03000000341200007856000011010000");
    launcher_model_open_config(m, 0);
    frames_at_1080p(state, m);
    state.SetLabel(m->system_profile->console_id);
}
BENCHMARK(BM_ControllerPageFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The "total" of each timing line in the file, by label.
// 200 presets in a folder of their own under the program's assets/shaders, removed after.
struct BenchPresets {
    std::filesystem::path folder = std::filesystem::path(asset("assets/shaders")) / ("bench" + std::to_string(getpid()));
    BenchPresets()
    {
        for (int i = 0; i < 200; i++)
            write_file(folder / ("group_" + std::to_string(i / 20)) / ("crt-preset_" + std::to_string(i) + ".glslp"),
                       std::string("shaders = 1\n"));
    }
    ~BenchPresets()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// The Settings page with every display row the host can offer (the extended layout), the
// graphics presets, the shader row over 200 presets and every card of the page.
void BM_SettingsPageFrame(benchmark::State& state)
{
    BenchPresets presets;
    SkiffLauncherCGameInfo info{};
    SkiffLauncherCSettings settings{};
    fake_launcher_host_fill(&info, nullptr, nullptr);
    fake_launcher_host_offer_presets(&info, 0xF);
    fake_launcher_host_settings(&settings);
    info.max_players = 4;
    info.offers_identity = 1;
    auto model = std::make_unique<LauncherModel>();
    LauncherModel* m = model.get();
    launcher_model_init(m, &settings, &info, nullptr);
    static const char* const k_layouts[] = {"Single", "Side by side"};
    m->offers_shader = m->offers_integer_scaling = m->has_hd_pack = m->offers_skip_fmv = true;
    m->offers_frame_blend = m->offers_affine_smoothing = m->offers_run_ahead = m->has_solar_sensor = true;
    m->offers_launcher_hotkey = m->has_virtual_stylus = true;
    m->aspect_flags = 3;
    m->aspect_experimental = true;
    m->display_layout_labels = k_layouts;
    m->display_layout_count = 2;
    m->settings.renderer_index = 1;
    m->settings.dynamic_resolution = m->settings.scanlines = m->settings.frame_interpolation = 1;
    m->settings.rewind_enabled = m->settings.hdpack_enabled = m->settings.multitap = 1;
    launcher_model_set_view(m, LAUNCHER_VIEW_SETTINGS);
    frames_at_1080p(state, m);
    refresh_shader_presets();
    state.counters["presets"] = double(g_shader_presets.size());
}
BENCHMARK(BM_SettingsPageFrame)->Unit(benchmark::kMicrosecond);

// The walk the Shader row makes every frame, over the same 200 presets.
void BM_ShaderPresetScan(benchmark::State& state)
{
    BenchPresets presets;
    for (auto _ : state)
        refresh_shader_presets();
    state.counters["presets"] = double(g_shader_presets.size());
}
BENCHMARK(BM_ShaderPresetScan)->Unit(benchmark::kMicrosecond);

std::map<std::string, double> timing_marks(const std::string& path)
{
    std::map<std::string, double> marks;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        double since = 0, total = 0;
        char label[128];
        if (std::sscanf(line.c_str(), "[boot-timing] +%lf ms total %lf ms %127s", &since, &total, label) == 3)
            marks[label] = total;
    }
    return marks;
}

// The entry point opening a 1920 x 1080 window (remembered in the size file) and closing after
// its first frame; the iteration time is "skf:run_window:enter" to "skf:first_swap", read from
// the timing lines caught on standard error.
void BM_StartToFirstFrame(benchmark::State& state)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::string error;
    if (xvfb_display(&error).empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    ScratchDir dir;
    const std::string config = (dir / "config.ini").string(), log = (dir / "stderr.txt").string(),
                      binds = (dir / "keybinds.ini").string();
    write_file(dir / "launcher-window.ini", std::string("logical_width=1920\nlogical_height=1080\n"));
    SkiffLauncherCGameInfo info{};
    SkiffLauncherCSettings settings{};
    fake_launcher_host_fill(&info, nullptr, nullptr);
    info.config_path = config.c_str();
    info.bindings_path = binds.c_str(); // the pad and key files go beside it, not into the working folder
    setenv("DUV_FORCE_USABLE_BOUNDS", "2048x1200", 1);
    setenv("DUV_SCRIPT", "wait:1", 1);
    std::map<std::string, double> sum;
    const char* parts[][3] = {
        {"window", "skf:run_window:enter", "skf:platform_open:window+gl_ready"},
        {"imgui", "skf:backend_run:begin", "skf:imgui_gl_ready"},
        {"textures", "skf:imgui_gl_ready", "skf:textures_loaded"},
        {"fonts", "skf:textures_loaded", "skf:fonts_built"},
        {"first_frame", "skf:fonts_built", "skf:first_swap"},
    };
    const int saved = dup(2);
    for (auto _ : state) {
        fake_launcher_host_settings(&settings);
        std::fflush(stderr);
        FILE* f = std::fopen(log.c_str(), "w");
        dup2(fileno(f), 2);
        std::fclose(f);
        char out[1024];
        const int result = skiff_launcher_run_window("launcher bench", &settings, &info, nullptr, nullptr, out,
                                                     sizeof out);
        std::fflush(stderr);
        dup2(saved, 2);
        std::map<std::string, double> m = timing_marks(log);
        if (!s_timing || result != SKIFF_LAUNCHER_CLOSED || !m.count("skf:run_window:enter") || !m.count("skf:first_swap")) {
            state.SkipWithError("the launcher did not show a frame");
            break;
        }
        // The size file is rewritten with the window's size at the close.
        if (read_file_text(dir / "launcher-window.ini").find("logical_width=1920\nlogical_height=1080") ==
            std::string::npos) {
            state.SkipWithError("the window was not 1920 x 1080");
            break;
        }
        state.SetIterationTime((m["skf:first_swap"] - m["skf:run_window:enter"]) / 1e3);
        for (const auto& part : parts)
            sum[part[0]] += m[part[2]] - m[part[1]];
    }
    close(saved);
    for (const char* v : {"DUV_FORCE_USABLE_BOUNDS", "DUV_SCRIPT"})
        unsetenv(v);
    for (const auto& part : parts)
        state.counters[std::string(part[0]) + "_ms"] = benchmark::Counter(sum[part[0]], benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
