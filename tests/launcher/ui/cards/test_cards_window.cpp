// The Dashboard's real cards in a launcher window under Xvfb: the front end runs a driver
// script, the window's last frame is read back with ImageMagick's import, and the frame
// tests' shape finder counts the first memory card's block strip (the host's used blocks in
// the accent colour, the free ones in the button colour, on one row).
#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_picker.h"
#include "platform/sdl/plat_sdl.h"
#include "tests/launcher/ui/frame_boxes.h"
#include "tests/launcher/ui/launcher_window_fixture.h"
#include "tests/support/process_run.h"

namespace {

class CardsWindow : public LauncherWindowTest {
protected:
    static constexpr int k_w = 1000, k_h = 1040; // the save card below the controller card in view
    CardsWindow() : LauncherWindowTest("launcher cards test", k_w, k_h) {}
    void TearDown() override
    {
        for (const char* v : {"DUV_SCRIPT", "DUV_TEST_HIDDEN"})
            unsetenv(v);
        LauncherWindowTest::TearDown();
    }
};

TEST_F(CardsWindow, MemoryCardStripInTheWindowsPixels)
{
    LauncherModel& m = init();
    setenv("DUV_SCRIPT", "wait:10", 1); // nested cards learn their heights a frame a level
    setenv("DUV_TEST_HIDDEN", "1", 1);
    p_.close_requested = false;
    m.action = 0;
    launcher_backend_run(&p_, &m, &theme_);
    const std::string png = (dir_ / "dashboard.png").string();
    char window_id[32];
    std::snprintf(window_id, sizeof window_id, "%lu", (unsigned long)plat_sdl_window_x11_id(p_.window));
    const ProcessRun imp = run_process({"import", "-window", window_id, png});
    ASSERT_EQ(imp.status, 0) << imp.err;
    if (const char* keep = std::getenv("LAUNCHER_TEST_KEEP_SHOTS"))
        std::filesystem::copy_file(png, std::filesystem::path(keep) / "cards-dashboard.png",
                                   std::filesystem::copy_options::overwrite_existing);

    // The first memory card's strip: fifteen squares on one row, the host's two used blocks
    // in the accent colour and the thirteen free ones in the button colour.
    auto squares = [&](const LauncherThemeColor& c) {
        std::vector<Box> out;
        for (const Box& b : boxes(png, c))
            if (std::abs(b.w() - b.h()) <= 1 && b.w() >= 8 && b.w() <= 18)
                out.push_back(b);
        return out;
    };
    const std::vector<Box> used = squares(theme_.accent), free_blocks = squares(theme_.frame);
    ASSERT_EQ(used.size(), 2u);
    int on_row = 0;
    for (const Box& b : free_blocks)
        on_row += std::abs(b.y0 - used[0].y0) <= 1 && std::abs(b.w() - used[0].w()) <= 1;
    EXPECT_EQ(on_row, 13);
    EXPECT_EQ(used[0].y0, used[1].y0);
    EXPECT_GT(std::abs(used[1].x0 - used[0].x0), 2 * used[0].w()) << "blocks 0 and 2, one free between";
    (void)m;
}

} // namespace
