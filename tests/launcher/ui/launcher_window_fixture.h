// What the launcher interface's window tests share: the process's Xvfb with Mesa's software
// renderer, and a launcher window of the test's title and size over the model fixture, with
// the PlayStation theme; and the same window run by the test driver's script with the fake
// netplay table and mod provider at hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "launcher/core/window/launcher_platform.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_theme.h"
#include "tests/launcher/core/launcher_model_fixture.h"
#include "tests/support/fake_mod_provider.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/xvfb_display.h"

// Points the process at its Xvfb (started on first use) with llvmpipe.
inline void launcher_test_display(void)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
}

class LauncherWindowTest : public LauncherModelTest {
protected:
    LauncherWindowTest(const char* title, int width, int height) : title_(title), width_(width), height_(height) {}
    static void SetUpTestSuite() { launcher_test_display(); }
    void SetUp() override
    {
        LauncherModelTest::SetUp();
        launcher_theme_by_name(&theme_, "ps");
        ASSERT_TRUE(launcher_platform_open(&p_, title_, width_, height_));
    }
    void TearDown() override
    {
        launcher_platform_close(&p_);
        LauncherModelTest::TearDown();
    }

    const char* title_;
    int width_, height_;
    LauncherTheme theme_{};
    LauncherPlatform p_{};
};

class LauncherScriptedWindowTest : public LauncherWindowTest {
protected:
    using LauncherWindowTest::LauncherWindowTest;
    void TearDown() override
    {
        for (const char* v : {"DUV_SCRIPT", "DUV_TEST_HIDDEN"})
            unsetenv(v);
        LauncherWindowTest::TearDown();
    }
    // Runs the front end on the script (the driver's mouse; the window stays visible).
    int run(LauncherModel& m, const std::string& script)
    {
        setenv("DUV_SCRIPT", script.c_str(), 1);
        setenv("DUV_TEST_HIDDEN", "1", 1);
        p_.close_requested = false;
        m.action = 0;
        const int action = launcher_backend_run(&p_, &m, &theme_);
        unsetenv("DUV_SCRIPT");
        unsetenv("DUV_TEST_HIDDEN");
        return action;
    }
    std::string shot(const char* name) { return (dir_ / name).string(); }
    // Pictures for a person to look at go where LAUNCHER_TEST_KEEP_SHOTS names.
    static void keep(const std::string& png, const std::string& name)
    {
        const char* folder = std::getenv("LAUNCHER_TEST_KEEP_SHOTS");
        if (folder && *folder)
            std::filesystem::copy_file(png, std::filesystem::path(folder) / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    FakeNetplay np_;
    FakeModProvider mods_;
};
