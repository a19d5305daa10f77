// The PNG pictures for the development runner: the whole VRAM and the displayed picture (15-bit
// and 24-bit modes) after a reference scene, decoded by Python's zlib-based reader and compared
// with the pixels the reference VRAM image gives.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_png.h"
#include "tests/gpu/sw/sw_scene.h"
#include "tests/support/files.h"

namespace {

int png_check(const std::string& args)
{
    const std::string cmd = "python3 \"" PNG_CHECK_SCRIPT "\" " + args;
    return std::system(cmd.c_str());
}

void show_display(int x, int y, bool depth24)
{
    gpu_write_gp1(0x03000000);                              // display on
    gpu_write_gp1(0x05000000 | (u32)y << 10 | (u32)x);      // start in VRAM
    gpu_write_gp1(0x06000000 | 0x260 | (0x260 + 320 * 8) << 12);
    gpu_write_gp1(0x07000000 | 16 | (16 + 240) << 10);
    gpu_write_gp1(0x08000001 | (depth24 ? 0x10 : 0));       // 320 wide, NTSC
}

TEST(SwPng, VramPictureReadsBackAsTheReferenceImage)
{
    sw_run_scene("textured", 1);
    const std::string out = std::string(CORVANE_BINARY_DIR) + "/sw_render/vram_textured.png";
    ASSERT_EQ(gpu_write_vram_png(out.c_str()), 1);
    EXPECT_EQ(png_check("\"" + out + "\" \"" + sw_fixture_path("textured.vram") + "\" vram"), 0);
}

TEST(SwPng, DisplayPictureIn15And24BitModes)
{
    for (int d24 = 0; d24 <= 1; d24++) {
        sw_run_scene("textured", 1);
        show_display(4, 60, d24);
        GpuDisplayInfo info;
        gpu_get_display_info(&info);
        ASSERT_EQ(info.depth24, d24);
        const std::string out = std::string(CORVANE_BINARY_DIR) + "/sw_render/display" +
                                std::to_string(d24) + ".png";
        ASSERT_EQ(gpu_write_display_png(out.c_str()), 1);
        const std::string geometry = std::to_string(info.vram_x) + " " + std::to_string(info.vram_y) +
                                     " " + std::to_string(info.width) + " " +
                                     std::to_string(info.height) + " " + std::to_string(d24);
        EXPECT_EQ(png_check("\"" + out + "\" \"" + sw_fixture_path("textured.vram") +
                            "\" display " + geometry),
                  0)
            << geometry;
    }
}

TEST(SwPng, BlankedDisplayIsBlack)
{
    sw_run_scene("textured", 1);
    show_display(4, 60, false);
    gpu_write_gp1(0x03000001); // display off
    const std::string out = std::string(CORVANE_BINARY_DIR) + "/sw_render/blank.png";
    ASSERT_EQ(gpu_write_display_png(out.c_str()), 1);
    EXPECT_EQ(png_check("\"" + out + "\" \"" + sw_fixture_path("dither.vram") +
                        "\" display 500 200 320 240 0"),
              0)
        << "that area of the dither scene is black";
}

TEST(SwPng, UnwritablePathFails)
{
    sw_run_scene("dither", 1);
    EXPECT_EQ(gpu_write_vram_png("/nonexistent-dir/x.png"), 0);
    EXPECT_EQ(gpu_write_vram_png(""), 0);
}

// Files may grow to 64 KiB only (writes beyond fail as on a full disk): the half-made picture
// is removed, but a link in its place stays.
TEST(SwPng, PictureCutShortIsRemovedButALinkStays)
{
    sw_run_scene("dither", 1);
    ScratchDir dir;
    write_file(dir / "target.png", "");
    std::filesystem::create_symlink(dir / "target.png", dir / "link.png");
    rlimit was {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit small = was;
    small.rlim_cur = 64 * 1024;
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int cut = gpu_write_vram_png((dir / "cut.png").c_str());
    const int linked = gpu_write_vram_png((dir / "link.png").c_str());
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(cut, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "cut.png"));
    EXPECT_EQ(linked, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
}

} // namespace
