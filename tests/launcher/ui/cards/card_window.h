// The card harness in a real window under Xvfb with Mesa's llvmpipe: the same frames drawn
// with the platform's and renderer's steps around them, the window's picture read back with
// ImageMagick's import (kept where LAUNCHER_TEST_KEEP_SHOTS names), and xdotool run against
// the window while frames go on.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/core/window/launcher_platform.h"
#include "platform/sdl/imgui/plat_sdl_imgui.h"
#include "platform/sdl/plat_sdl.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

template <class Base> class CardWindow : public Base {
protected:
    LauncherPlatform p{};
    bool backend = false;
    int win_w = 1000, win_h = 700;

    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::string error;
        const std::string display = xvfb_display(&error);
        ASSERT_FALSE(display.empty()) << error;
        Base::SetUp();
        setenv("DISPLAY", display.c_str(), 1);
        ASSERT_TRUE(launcher_platform_open(&p, "card window test", win_w, win_h));
        ASSERT_TRUE(plat_sdl_imgui_init(p.window, p.gl_context));
        backend = true;
        this->before_frame = [this] {
            SDL_Event* ev = nullptr;
            for (int cls = plat_sdl_wait_event(0, &ev); cls >= 0; cls = plat_sdl_wait_event(0, &ev))
                plat_sdl_imgui_process_event(ev);
            launcher_platform_refresh_metrics(&p);
            plat_sdl_imgui_new_frame_renderer();
            plat_sdl_imgui_new_frame_platform();
            this->page_h = float(p.logical_height);
        };
        this->after_frame = [this] {
            glViewport(0, 0, p.pixel_width, p.pixel_height);
            glClearColor(this->theme.bg.r, this->theme.bg.g, this->theme.bg.b, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            plat_sdl_imgui_render(ImGui::GetDrawData());
            launcher_platform_present(&p);
        };
    }
    void TearDown() override
    {
        this->before_frame = this->after_frame = nullptr;
        if (backend)
            plat_sdl_imgui_shutdown();
        Base::TearDown();
        launcher_platform_close(&p);
        unsetenv("DISPLAY");
    }
    std::string window_id() const { return std::to_string(plat_sdl_window_x11_id(p.window)); }
    // The window's picture now, kept for a person to look at.
    std::string shot(const std::string& name)
    {
        this->frame(3);
        const std::string png = (this->dir_ / name).string();
        const ProcessRun imp = run_process({"import", "-window", window_id(), png});
        EXPECT_EQ(imp.status, 0) << imp.err;
        if (const char* keep = std::getenv("LAUNCHER_TEST_KEEP_SHOTS"))
            std::filesystem::copy_file(png, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
        return png;
    }
    // Draws frames while xdotool runs, then until done holds or the wait has passed.
    template <class Done>
    void with_xdotool(const std::vector<std::string>& args, Done done,
                      std::chrono::milliseconds wait = std::chrono::seconds(3))
    {
        std::atomic<bool> finished{false};
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::thread t([&] {
            const ProcessRun r = run_process(argv);
            EXPECT_EQ(r.status, 0) << r.err;
            finished = true;
        });
        while (!finished)
            this->frame();
        t.join();
        const auto until = std::chrono::steady_clock::now() + wait;
        while (!done() && std::chrono::steady_clock::now() < until)
            this->frame();
        this->frame(2);
    }
    // A real click at the item's centre (logical pixels to the window's).
    template <class Done> void xclick(const std::string& win, ImGuiID item, Done done)
    {
        const ImRect r = this->rect(win, item);
        ASSERT_GT(r.GetWidth(), 0) << "no such item";
        const float k = float(p.pixel_width) / float(p.logical_width);
        with_xdotool({"mousemove", "--window", window_id(), std::to_string(int(r.GetCenter().x * k)),
                      std::to_string(int(r.GetCenter().y * k)), "click", "1"},
                     done);
    }
};
