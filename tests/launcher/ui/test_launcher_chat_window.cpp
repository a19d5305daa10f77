// The lobby chat in a real window under Xvfb with Mesa's llvmpipe: an emoji typed with xdotool
// reaches the input as its glyph with the cursor after it and goes out as the emoji on Enter,
// and the log's emoji show in colour from the font atlas in ImageMagick's screenshot.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/core/launcher_model.h"
#include "launcher/core/window/launcher_platform.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_chat.h"
#include "launcher/ui/launcher_emoji.h"
#include "launcher/ui/launcher_fonts.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/sdl/imgui/plat_sdl_imgui.h"
#include "platform/sdl/plat_sdl.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace {

const std::string k_smile = "\xF0\x9F\x98\x80";

// Binds the keysym to the highest keycode that has none, for good (python3-xlib). xdotool
// types a character missing from the keymap by binding a spare keycode only while the key is
// down; a client that reads the key event after the binding is undone (a loaded machine) reads
// no character, so the test binds the emoji first and xdotool then types it as any mapped key.
const char* const k_bind_keysym = R"(
import sys
from Xlib import display
d = display.Display()
lo = d.display.info.min_keycode
rows = d.get_keyboard_mapping(lo, d.display.info.max_keycode - lo + 1)
free = max(i for i, row in enumerate(rows) if not any(row)) + lo
d.change_keyboard_mapping(free, [(int(sys.argv[1], 16),) * len(rows[0])])
d.sync()
)";

class ChatWindow : public ::testing::Test {
protected:
    LauncherPlatform p{};
    ImGuiContext* ctx = nullptr;
    LauncherTheme theme{};
    LauncherModel model{};
    FakeNetplay np;
    ScratchDir dir;
    LauncherFontPaths fonts;
    char input[256] = {};
    uint32_t seen = 0;
    bool refocus = true;

    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::string error;
        ASSERT_FALSE(xvfb_display(&error).empty()) << error;
        ASSERT_TRUE(launcher_platform_open(&p, "chat window test", 720, 480));
        ctx = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ASSERT_TRUE(plat_sdl_imgui_init(p.window, p.gl_context));
        plat_sdl_imgui_set_text_filter(emoji_text_event_filter);
        launcher_theme_by_name(&theme, "ps");
        fonts = {asset("assets/fonts/LatoLatin-Regular.ttf"), asset("assets/fonts/NotoSansJP-Subset.ttf"),
                 asset("assets/fonts/NotoSansSymbols2-Regular.ttf"), ""};
        launcher_emoji_reset();
        launcher_fonts_reset();
        apply_scale(theme, p.ui_scale, fonts, true);
        model.netplay = &np.table;
        model.netplay_enabled = true;
        model.netplay_mode = 2;
        skiff_moderation_load(dir.path().c_str());
    }
    void TearDown() override
    {
        plat_sdl_imgui_set_text_filter(nullptr);
        if (ctx) {
            plat_sdl_imgui_shutdown();
            ImGui::DestroyContext(ctx);
        }
        launcher_platform_close(&p);
        launcher_emoji_reset();
        g_emoji_px = -1;
    }

    // One frame as the front end runs it: events, the atlas rebuilt after a new sprite, the page.
    void frame()
    {
        SDL_Event* ev = nullptr;
        for (int cls = plat_sdl_wait_event(0, &ev); cls >= 0; cls = plat_sdl_wait_event(0, &ev))
            plat_sdl_imgui_process_event(ev);
        launcher_platform_refresh_metrics(&p);
        if (g_emoji_atlas_dirty)
            apply_scale(theme, p.ui_scale, fonts, true);
        plat_sdl_imgui_new_frame_renderer();
        plat_sdl_imgui_new_frame_platform();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(float(p.logical_width), float(p.logical_height)));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        draw_chat_panel(&model, theme, launcher_chat_lobby_io(&np.table), "lobby_chat", "CHAT",
                        "Say hello — everyone in the room sees this.", "Message the lobby…",
                        "Chat is not available in this room.", input, &seen, &refocus);
        ImGui::End();
        ImGui::Render();
        glViewport(0, 0, p.pixel_width, p.pixel_height);
        glClearColor(theme.bg.r, theme.bg.g, theme.bg.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        plat_sdl_imgui_render(ImGui::GetDrawData());
        launcher_platform_present(&p);
    }
    // Frames while xdotool runs with args, then until settled holds (the server's events take
    // their time under load) or five seconds have passed, then a few more.
    void with_xdotool(const std::vector<std::string>& args, const std::function<bool()>& settled = nullptr)
    {
        std::atomic<bool> done{false};
        std::thread t([&] {
            xdotool(args);
            done = true;
        });
        while (!done)
            frame();
        t.join();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (settled && !settled() && std::chrono::steady_clock::now() < until)
            frame();
        for (int i = 0; i < 10; i++)
            frame();
    }
    std::string window() const { return std::to_string(plat_sdl_window_x11_id(p.window)); }
};

} // namespace

TEST_F(ChatWindow, ATypedEmojiBecomesItsGlyphAndIsSentAsTheEmoji)
{
    for (int i = 0; i < 5; i++)
        frame();
    with_xdotool({"windowfocus", "--sync", window()});
    const ProcessRun bound = run_process({"/usr/bin/python3", "-c", k_bind_keysym, "0101F600"});
    ASSERT_EQ(bound.status, 0) << bound.err;
    const std::string glyph = "\xEE\x80\x80";
    with_xdotool({"type", "--delay", "40", "hi " + k_smile}, [&] {
        return std::string(input) == "hi " + glyph && !g_emoji_sprites.empty() && g_emoji_sprites[0].atlas_rect >= 0;
    });
    ASSERT_EQ(g_emoji_sprites.size(), 1u) << "input: " << input;
    EXPECT_TRUE(g_emoji_sprites[0].ready);
    EXPECT_GE(g_emoji_sprites[0].atlas_rect, 0) << "the frame after it was made placed it in the atlas";
    EXPECT_EQ(std::string(input), "hi " + glyph);
    ASSERT_EQ(ctx->ActiveId, ctx->InputTextState.ID);
    EXPECT_EQ(ctx->InputTextState.Stb.cursor, 4) << "the cursor after the glyph";
    // More text goes in after it.
    with_xdotool({"type", "--delay", "40", "!"}, [&] { return std::strlen(input) == 7; });
    EXPECT_EQ(std::string(input), "hi " + glyph + "!");
    // Held over frames: this Dear ImGui reads key states, so a press and release met in one
    // frame's events would not count.
    with_xdotool({"keydown", "Return"}, [&] { return !np.calls.empty(); });
    with_xdotool({"keyup", "Return"});
    ASSERT_FALSE(np.calls.empty());
    EXPECT_EQ(np.calls.back(), "chat_send(hi " + k_smile + "!)");
    EXPECT_STREQ(input, "");
}

TEST_F(ChatWindow, LogEmojiShowInColourFromTheAtlas)
{
    auto line = [](const char* from, const char* text, int seq) {
        SkiffLauncherCNetplayChatMessage m{};
        std::snprintf(m.from, sizeof m.from, "%s", from);
        std::snprintf(m.from_account, sizeof m.from_account, "acct-%s", from);
        std::snprintf(m.text, sizeof m.text, "%s", text);
        m.seq = seq;
        return m;
    };
    np.chat = {line("Ann", "good game \xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1),
               line("Ben", "family \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 and "
                           "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 #\xEF\xB8\x8F\xE2\x83\xA3 \xE2\x9D\xA4\xEF\xB8\x8F",
                    2),
               line("\xF0\x9F\x94\xA5" "Cy", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD nice", 3)};
    for (int i = 0; i < 10; i++)
        frame();
    EXPECT_EQ(g_emoji_sprites.size(), 7u);
    const std::filesystem::path shot = dir / "chat.rgb";
    const std::vector<uint32_t> px = xvfb_window_pixels(plat_sdl_window_x11_id(p.window), p.pixel_width,
                                                        p.pixel_height, shot);
    ASSERT_EQ(px.size(), size_t(p.pixel_width) * size_t(p.pixel_height));
    // The smiling face's yellow, which no colour of the palette or the text comes near.
    int yellow = 0;
    for (uint32_t c : px) {
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        if (r > 220 && g > 160 && b < 90)
            yellow++;
    }
    EXPECT_GT(yellow, 40);
    // Each sprite glyph keeps its colours in tinted text (a name drawn in the accent colour).
    for (const EmojiSprite& s : g_emoji_sprites) {
        const ImFontGlyph* g = g_emoji_font->FindGlyphNoFallback(ImWchar(s.codepoint));
        ASSERT_TRUE(g);
        EXPECT_TRUE(g->Colored);
    }
    if (const char* keep = std::getenv("CHAT_SCREENSHOT")) {
        std::FILE* f = std::fopen(keep, "wb");
        ASSERT_TRUE(f);
        std::fprintf(f, "P6\n%d %d\n255\n", p.pixel_width, p.pixel_height);
        for (uint32_t c : px) {
            const unsigned char rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }
}
