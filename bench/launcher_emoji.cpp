// The launcher's emoji costs: the display form of a chat page's 200 lines with five emoji each,
// all sprites already made (done for every line on every frame); one new sprite rendered by
// the colour font; and the atlas rebuilds of frames that add sprites and of frames that do not
// (the front end rebuilds the fonts only when a frame made a sprite).
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/emoji/skiff_emoji.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_emoji.h"
#include "launcher/ui/launcher_fonts.h"
#include "launcher/ui/launcher_theme.h"

namespace {

const char* const k_emoji[] = {"\xF0\x9F\x98\x80", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xE2\x9D\xA4\xEF\xB8\x8F",
                               "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", "\xF0\x9F\x8E\xAE", "\xF0\x9F\x94\xA5",
                               "\xF0\x9F\x98\x82", "\xF0\x9F\x91\x8B"};

std::vector<std::string> chat_lines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < 200; i++) {
        std::string s = "player" + std::to_string(i) + ": ";
        for (int k = 0; k < 5; k++)
            s += std::string("gg ") + k_emoji[(i + k) % 8] + " ";
        lines.push_back(s);
    }
    return lines;
}

void BM_EmojiDisplayChatPage(benchmark::State& state)
{
    launcher_emoji_reset();
    g_emoji_px = 16;
    const std::vector<std::string> lines = chat_lines();
    char out[640];
    for (const std::string& l : lines)
        emoji_display(l.c_str(), out, sizeof out);
    const size_t sprites = g_emoji_sprites.size();
    for (auto _ : state) {
        for (const std::string& l : lines) {
            emoji_display(l.c_str(), out, sizeof out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["sprites"] = double(sprites);
    state.counters["new_sprites"] = double(g_emoji_sprites.size() - sprites);
    launcher_emoji_reset();
    g_emoji_px = -1;
}
BENCHMARK(BM_EmojiDisplayChatPage)->Unit(benchmark::kMicrosecond);

void BM_EmojiNewSprite(benchmark::State& state)
{
    const char* seq = k_emoji[state.range(0)];
    EmojiBitmap bm{};
    skiff_emoji_render(seq, std::strlen(seq), 16, &bm); // the font opens once per process
    skiff_emoji_free(&bm);
    for (auto _ : state) {
        if (!skiff_emoji_render(seq, std::strlen(seq), 16, &bm)) {
            state.SkipWithError("render failed");
            return;
        }
        skiff_emoji_free(&bm);
    }
}
BENCHMARK(BM_EmojiNewSprite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Frames as the front end runs them: rebuild the atlas when the frame before made a sprite.
void BM_EmojiAtlasRebuilds(benchmark::State& state)
{
    LauncherTheme theme{};
    launcher_theme_by_name(&theme, "ps");
    const LauncherFontPaths paths = {asset("assets/fonts/LatoLatin-Regular.ttf"), "", "", ""};
    ImGui::CreateContext();
    launcher_emoji_reset();
    launcher_fonts_reset();
    apply_scale(theme, 1.0f, paths, false);
    const std::vector<std::string> lines = chat_lines();
    char out[640];
    int adding_frames = 0, adding_rebuilds = 0, idle_frames = 0, idle_rebuilds = 0;
    for (auto _ : state) {
        const size_t before = g_emoji_sprites.size();
        for (size_t i = 0; i < 20; i++)
            emoji_display(lines[i].c_str(), out, sizeof out);
        const bool added = g_emoji_sprites.size() != before;
        const int builds = launcher_backend_font_builds();
        if (g_emoji_atlas_dirty)
            apply_scale(theme, 1.0f, paths, false);
        const int rebuilt = launcher_backend_font_builds() - builds;
        (added ? adding_frames : idle_frames)++;
        (added ? adding_rebuilds : idle_rebuilds) += rebuilt;
        if (!added)
            launcher_emoji_reset(); // the next frame meets new sequences again
    }
    state.counters["frames_adding"] = adding_frames;
    state.counters["rebuilds_adding"] = adding_rebuilds;
    state.counters["frames_idle"] = idle_frames;
    state.counters["rebuilds_idle"] = idle_rebuilds;
    launcher_emoji_reset();
    g_emoji_px = -1;
    ImGui::DestroyContext();
}
BENCHMARK(BM_EmojiAtlasRebuilds)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
