// What the launcher interface's window tests share: the process's Xvfb with Mesa's software
// renderer, and a launcher window of the test's title and size over the model fixture, with
// the PlayStation theme.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "launcher/core/window/launcher_platform.h"
#include "launcher/ui/launcher_theme.h"
#include "tests/launcher/core/launcher_model_fixture.h"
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
