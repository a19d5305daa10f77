// Stereo pairs and the shared local pair on the OpenGL renderer: which pairs publish, PNG
// dumps checked by pngcheck and Pillow, the shared view read from 1600 x 900 and 1000 x 300
// windows, and the headset helpers' draws against a numpy model; the headset entry points'
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "debug/debug_internal.h"
#include "render/gl/gl_openxr.h"
#include "render/gl/gl_pass_internal.h"
#include "runtime/core/cpu/psx_clock.h"
#include "tests/render/gl/gl_pass_fixture.h"
#include "tests/render/gl/gl_present_fixture.h"
#include "tests/support/process_run.h"

namespace {

// Adds the stereo steps to the present fixture. A test draws each eye in its own pass, which
// stages it, and then publishes the two staged eyes as a pair under an id and a guest cycle;
// diag() reads back what is staged and published.
class GlStereo : public GlPresentTest {
protected:
    // The stereo state and the stats hook are globals, so they are cleared here even when an
    // ASSERT ended the test early. This comes before the base class tears down what it set up.
    void TearDown() override
    {
        gl_renderer_stereo_reset();
        g_gl_test_openxr_stats = nullptr;
        GlPresentTest::TearDown();
    }
    int open_drawing(int w, int h)
    {
        if (!open(w, h, 1))
            return 0;
        const GpuBackend& gl = *gl_backend_get();
        // The area's corners are inclusive, so this is the whole 1024 x 512 VRAM. With the mask
        // bits at 0 no pixel is protected from the fills and uploads that follow.
        gl.set_draw_area(0, 0, 1023, 511);
        gl.set_mask_bits(0, 0);
        return 1;
    }
    // One eye: a pass over (0, 0, w, h) that uploads the picture (or fills the colour) and keeps it.
    static int eye(int e, int w, int h, u16 colour, const std::vector<u16>* picture = nullptr)
    {
        // -1 sets a pass that could not begin apart from the result of ending it; callers expect
        // 1. A picture must hold w * h pixels, and the colour is then ignored.
        if (!gl_renderer_stereo_begin(0, 0, w, h, 0))
            return -1;
        if (picture)
            gl_backend_get()->vram_transfer_in(0, 0, w, h, picture->data());
        else
            gl_backend_get()->fill_rect(0, 0, w, h, colour);
        return gl_renderer_stereo_end(u32(e), 1);
    }
    static RenderStereoDiag diag(void)
    {
        RenderStereoDiag d;
        gl_renderer_stereo_diag(&d);
        return d;
    }
    ProcessRun numpy(const std::string& script, const std::vector<std::string>& args)
    {
        // Python started with -c puts "-c" in sys.argv[0], so the arguments are read from
        // sys.argv[1] on.
        std::vector<std::string> argv = {CORVANE_NUMPY_PYTHON, "-c", script};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv, 120000);
    }
};

// View offsets, three for each eye. The values differ from one another so that a swap of eyes or
// axes would show in the records and in stereo_stats.
const s32 k_views[2][3] = {{1, 2, 3}, {4, 5, 6}};

} // namespace

TEST_F(GlStereo, OnlyBothEyesOfOneSizePublish)
{
    ASSERT_TRUE(open_drawing(320, 240));
    // Clears the staged eyes but not the published pair, as the check for pair 7 further down
    // relies on.
    gl_renderer_stereo_stage_reset();
    ASSERT_EQ(eye(0, 64, 32, 0x001F), 1);
    EXPECT_EQ(gl_renderer_stereo_publish(1, 10, k_views), 0) << "the left eye alone";
    // The left eye is still staged after the refused publish, so it is now the unequal height, 32
    // against 16, that prevents the pair.
    ASSERT_EQ(eye(1, 64, 16, 0x03E0), 1);
    EXPECT_EQ(gl_renderer_stereo_publish(1, 10, k_views), 0) << "eyes of different heights";
    gl_renderer_stereo_stage_reset();
    ASSERT_EQ(eye(0, 64, 32, 0x001F), 1);
    ASSERT_EQ(eye(1, 64, 32, 0x03E0), 1);
    // Bit e stands for eye e: 3 is both eyes, and 1 further down is the left eye alone.
    EXPECT_EQ(diag().staging_mask, 3);
    ASSERT_EQ(gl_renderer_stereo_publish(7, 99, k_views), 1);
    RenderStereoDiag d = diag();
    EXPECT_EQ(d.valid, 1);
    EXPECT_EQ(d.pair_id, 7u);
    EXPECT_EQ(d.guest_cycle, 99u);
    // Width and height checked in one number: 64 * 1000 + 32.
    EXPECT_EQ(d.left_w * 1000 + d.left_h, 64032);

    // A discarded eye is not marked; a failed pair leaves the published one shown.
    gl_renderer_stereo_stage_reset();
    // Ending with 0 as the second argument drops the eye. The call itself still succeeds with 1,
    // so the staging mask is what tells a dropped eye from a kept one.
    ASSERT_TRUE(gl_renderer_stereo_begin(0, 0, 64, 32, 0));
    EXPECT_EQ(gl_renderer_stereo_end(1, 0), 1);
    ASSERT_EQ(eye(0, 64, 32, 0x7C00), 1);
    EXPECT_EQ(diag().staging_mask, 1);
    EXPECT_EQ(gl_renderer_stereo_publish(8, 100, k_views), 0);
    EXPECT_EQ(diag().pair_id, 7u);

    // Entering the shared local pair forgets the published pair.
    EXPECT_EQ(gl_renderer_stereo_set_presentation(2), 0);
    // 2 is refused as an argument here although it is the mode diag() reports for the shared local
    // pair; that mode is entered through its own call, which replaces mode 1.
    EXPECT_EQ(gl_renderer_stereo_set_presentation(1), 1);
    EXPECT_EQ(gl_renderer_local_pair_set_presentation(1), 1);
    d = diag();
    EXPECT_EQ(d.mode, 2);
    EXPECT_EQ(d.valid, 0);
}

TEST_F(GlStereo, DumpsArmedForTwoHundredFiftyPairsWriteAHundredValidPictures)
{
    ASSERT_TRUE(open_drawing(320, 240));
    const std::string folder = (dir_->path() / "pairs").string();
    std::filesystem::create_directories(folder);
    // Armed for more pairs than can be captured: the dump stops at 100, so pairs 101 and 102
    // publish normally but leave neither a record nor a file.
    gl_renderer_stereo_dump_arm(folder.c_str(), 250);
    for (int i = 1; i <= 102; i++) {
        gl_renderer_stereo_stage_reset();
        // The two colours can never be equal: they differ by 984 * i + 5, which is odd, and
        // masking to 15 bits keeps it odd. The script below relies on this to notice an eye
        // written twice.
        ASSERT_EQ(eye(0, 32, 16, u16(i * 37 & 0x7FFF)), 1);
        ASSERT_EQ(eye(1, 32, 16, u16((i * 1021 + 5) & 0x7FFF)), 1);
        ASSERT_EQ(gl_renderer_stereo_publish(u64(i), u64(i) * 1000, k_views), 1);
    }
    // Room for 120 records shows that the count of 100 comes from the capture and not from the
    // size of the buffer.
    std::vector<RenderStereoCapture> records(120);
    ASSERT_EQ(gl_renderer_stereo_capture_records(records.data(), 120), 100);
    // Records are in the order of publishing, so index 99 is pair 100 with cycle 100 * 1000.
    EXPECT_EQ(records[99].pair_id, 100u);
    EXPECT_EQ(records[99].guest_cycle, 100000u);
    EXPECT_EQ(records[0].width * 1000 + records[0].height, 32016);
    EXPECT_EQ(std::memcmp(records[0].description, k_views, 16), 0);
    EXPECT_EQ(gl_renderer_stereo_capture_records(nullptr, 10), 0);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files += e.path().extension() == ".png";
    // Three pictures for each of the 100 pairs: left, right and sbs, the two side by side.
    EXPECT_EQ(files, 300u);
    // After sh -c and its command the next argument becomes $0, here the folder. It is quoted on
    // its own so that the shell still expands *.png.
    const ProcessRun check = run_process({"sh", "-c", "pngcheck -q \"$0\"/*.png", folder});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // Checks that each sbs picture is the left one joined to the right one along the width; numpy
    // shapes put rows first, hence (16, 32, 3). The exit status is the number of bad pairs, at
    // most 100, so it cannot wrap round to 0 at 256.
    const ProcessRun joined = run_process(
        {CORVANE_IMAGE_PYTHON, "-c",
         "import sys, numpy as np\n"
         "from PIL import Image\n"
         "bad = 0\n"
         "for n in range(1, 101):\n"
         "    p = lambda k: np.asarray(Image.open('%s/p%06d_%s.png' % (sys.argv[1], n, k)).convert('RGB'))\n"
         "    l, r, s = p('left'), p('right'), p('sbs')\n"
         "    ok = l.shape == (16, 32, 3) and r.shape == l.shape and (s == np.concatenate([l, r], 1)).all()\n"
         "    ok = ok and not (l == r).all()\n"
         "    bad += not ok\n"
         "sys.exit(bad)\n",
         folder},
        120000);
    EXPECT_EQ(joined.status, 0) << joined.err;
    gl_renderer_stereo_reset();
    EXPECT_EQ(gl_renderer_stereo_capture_records(records.data(), 120), 0) << "a session reset forgets them";
}

// The debug server's stereo commands over real pairs: the dump armed through stereo_dump with
// a folder of the working folder, the capture records and the published pair in stereo_stats.
TEST_F(GlStereo, DebugStereoDumpAndStatsOverPublishedPairs)
{
    ASSERT_TRUE(open_drawing(320, 240));
    // The command is given the relative path "pairs", which is resolved against the process's
    // working folder. That folder is therefore moved into the test's own directory for the
    // duration and put back at the end for later tests.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir_->path());
    std::filesystem::create_directories("pairs");
    // Runs one command line and parses the reply, taking its length from n instead of looking for
    // a terminator.
    const auto run = [](const std::string& line) {
        u64 n = 0;
        const char* text = debug_server_execute(line.c_str(), &n);
        return nlohmann::json::parse(std::string(text, size_t(n)));
    };
    EXPECT_EQ(run(R"({"cmd":"stereo_dump","id":1,"path":"pairs","count":2})")["count"], 2);
    // One pair more than was armed: the third is published, and stereo_stats shows it as the
    // current pair, but it must leave no record and no file.
    for (int i = 1; i <= 3; i++) {
        gl_renderer_stereo_stage_reset();
        ASSERT_EQ(eye(0, 32, 16, 0x001F), 1);
        ASSERT_EQ(eye(1, 32, 16, 0x03E0), 1);
        ASSERT_EQ(gl_renderer_stereo_publish(u64(i), u64(i) * 1000, k_views), 1);
    }
    const nlohmann::json j = run(R"({"cmd":"stereo_stats","id":2})");
    ASSERT_EQ(j["captures"].size(), 2u) << "the count armed: " << j.dump();
    EXPECT_EQ(j["captures"][1], nlohmann::json::parse(R"({"pair_id":2,"guest_cycle":2000,"width":32,"height":16,
        "left_eye":0,"right_eye":1,"view_offset":[[1,2,3],[4,5,6]]})"));
    EXPECT_EQ(j["published"]["pair_id"], 3);
    EXPECT_EQ(j["published"]["valid"], 1);
    EXPECT_TRUE(std::filesystem::is_regular_file("pairs/p000002_sbs.png"));
    EXPECT_FALSE(std::filesystem::exists("pairs/p000003_sbs.png"));
    std::filesystem::current_path(old);
}

TEST_F(GlStereo, TheSharedLocalPairShowsThePictureTwiceInAnEightByThreeArea)
{
    // The expected area is the largest 8:3 rectangle centred in the window, two 4:3 pictures side
    // by side. 1600 x 900 gives 1600 x 600 with (900 - 600) / 2 = 150 rows above; 1000 x 300 gives
    // 800 x 300 with 100 columns at the left.
    struct Case {
        int w, h, ax, ay, aw, ah;
    } cases[] = {{1600, 900, 0, 150, 1600, 600}, {1000, 300, 100, 0, 800, 300}};
    // Red sits in the low five bits, so 0x001F is red and 0x7C00 blue. The order is top left, top
    // right, bottom left, bottom right, and the four colours differ so that a mirrored or
    // upside-down picture is caught.
    const u16 quadrant[4] = {0x001F, 0x03E0, 0x7C00, 0x7FFF};
    const u32 rgb[4] = {0xF80000, 0x00F800, 0x0000F8, 0xF8F8F8}; // 5-bit channels shifted up
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ASSERT_TRUE(open_drawing(c.w, c.h));
        const GpuBackend& gl = *gl_backend_get();
        for (int q = 0; q < 4; q++)
            gl.fill_rect(q % 2 * 160, q / 2 * 120, 160, 120, quadrant[q]);
        // No pair is published in this test, so the present has to show the VRAM rectangle itself
        // in both halves.
        ASSERT_EQ(gl_renderer_local_pair_set_presentation(1), 1);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
        const std::vector<u8> shown = grab();
        ASSERT_FALSE(shown.empty());
        const int half = c.aw / 2;
        long outside = 0, unequal = 0;
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                const bool in = x >= c.ax && x < c.ax + c.aw && y >= c.ay && y < c.ay + c.ah;
                if (!in)
                    outside += pixel(shown, x, y) != 0;
                else if (x < c.ax + half)
                    unequal += pixel(shown, x, y) != pixel(shown, x + half, y);
            }
        EXPECT_EQ(outside, 0) << "black around the area";
        EXPECT_EQ(unequal, 0) << "both halves alike";
        for (int side = 0; side < 2; side++)
            for (int q = 0; q < 4; q++) {
                // Samples the middle of each quadrant, away from scaled edges. With half = 800 the
                // columns are 200 and 600 into the half; with a height of 600 the rows are 150 and
                // 450 into the area.
                const int x = c.ax + side * half + half * (1 + 2 * (q % 2)) / 4;
                const int y = c.ay + c.ah * (1 + 2 * (q / 2)) / 4;
                EXPECT_EQ(pixel(shown, x, y), rgb[q]) << "half " << side << " quadrant " << q;
            }
        // A rectangle that is not inside the window is left alone.
        int x = c.w - 10, y = 0, w = 20, h = 20;
        // The rectangle starts 10 pixels before the right edge and is 20 wide, so it ends outside
        // the window. The function works on the caller's values through the pointers, and here
        // must leave them unchanged.
        local_pair_present_shared(&x, &y, &w, &h);
        EXPECT_EQ(x * 1000 + w, (c.w - 10) * 1000 + 20);
        gl_renderer_local_pair_set_presentation(0);
        // The next round opens a window of another size and needs a renderer started afresh.
        gl_renderer_shutdown();
    }
}

// A published local pair in its 8:3 area: each eye upright in its own half, whether it lands
// pixel for pixel (320 x 240 eyes in 640 x 240, a blit) or is scaled or gamma-corrected (a drawn
// quad: each channel c becomes 255 (c / 255)^(1 / gamma)).
TEST_F(GlStereo, ThePublishedLocalPairShowsEachEyeUprightInItsHalf)
{
    struct Case {
        int w, h, eye_h;
        float gamma;
    } cases[] = {{640, 240, 240, 1.0f}, {1280, 480, 240, 1.0f}, {800, 300, 240, 1.0f}, {640, 240, 200, 1.0f},
                 {640, 240, 240, 2.0f}};
    // The eyes share no colour, so an eye shown in the wrong half fails. 0x4210 has 16 in each
    // channel, a middle value on which gamma shows; 0 is a fixed point of the curve.
    const u16 colours[2][4] = {{0x001F, 0x03E0, 0x7C00, 0x7FFF}, {0x7C1F, 0x03FF, 0x0010, 0x4210}};
    // Expected 8-bit value of one 5-bit channel. For 16 it is 16 * 8 = 128 at gamma 1, and 255 *
    // sqrt(128 / 255) = 181 at gamma 2.
    auto channel = [](u16 c, int shift, float gamma) {
        return int(std::lround(255.0 * std::pow(double((c >> shift) & 31) * 8.0 / 255.0, 1.0 / gamma)));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + ", eyes 320x" + std::to_string(c.eye_h));
        ASSERT_TRUE(open_drawing(c.w, c.h));
        gl_renderer_set_post_gamma(c.gamma);
        ASSERT_EQ(gl_renderer_local_pair_set_presentation(1), 1);
        gl_renderer_stereo_stage_reset();
        for (int e = 0; e < 2; e++) {
            std::vector<u16> picture(320 * size_t(c.eye_h));
            // The colour index is 2 for the lower half plus 1 for the right half. Comparing 2 * y
            // with the height puts the boundary in the middle for both 240 and 200 rows.
            for (int y = 0; y < c.eye_h; y++)
                for (int x = 0; x < 320; x++)
                    picture[size_t(y) * 320 + size_t(x)] = colours[e][(2 * y >= c.eye_h) * 2 + (x >= 160)];
            ASSERT_EQ(eye(e, 320, c.eye_h, 0, &picture), 1);
        }
        ASSERT_EQ(gl_renderer_stereo_publish(1, psx_cycle_count, k_views), 1);
        gl_renderer_present_vram(0, 0, 320, c.eye_h, 0, 0);
        // Expected to be 1 in every round, so the count must start again after the reset and
        // shutdown that end the round.
        EXPECT_EQ(diag().presents, 1u);
        const std::vector<u8> shown = grab();
        ASSERT_FALSE(shown.empty());
        const int half = c.w / 2;
        for (int e = 0; e < 2; e++)
            for (int q = 0; q < 4; q++) {
                const int x = e * half + half * (1 + 2 * (q % 2)) / 4, y = c.h * (1 + 2 * (q / 2)) / 4;
                const u32 got = pixel(shown, x, y);
                // Channel k is at bit 5 * k in the 15-bit colour, red lowest, but at bit 16 - 8 *
                // k in the window pixel, red highest. The tolerance of 1 allows for rounding in
                // the shader path.
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(int(got >> (16 - 8 * k) & 0xFF), channel(colours[e][q], 5 * k, c.gamma), 1)
                        << "eye " << e << " quadrant " << q << " channel " << k;
            }
        // Gamma, presentation mode and the published pair are put back before the next case, which
        // sets its own.
        gl_renderer_set_post_gamma(1.0f);
        gl_renderer_local_pair_set_presentation(0);
        gl_renderer_stereo_reset();
        gl_renderer_shutdown();
    }
}

TEST_F(GlStereo, TheHeadsetCopiesDrawThroughFlipGammaAndTheSrgbConversion)
{
    ASSERT_TRUE(open_drawing(320, 240));
    const int w = 64, h = 32;
    std::vector<u8> src(size_t(w) * h * 4);
    // A row is 64 * 4 = 256 bytes, and 7 * 256 is 0 modulo 256, so the first term alone would make
    // all rows equal and hide a wrong flip. The second adds 13 for each row. Alpha varies too,
    // which lets the script check that it passes through unchanged.
    for (size_t i = 0; i < src.size(); i++)
        src[i] = u8(i * 7 + i / 256 * 13);
    GLuint src_tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    glBindTexture(GL_TEXTURE_2D, src_tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, src.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint dst_tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE), dst_fbo = 0;
    ASSERT_EQ(make_fbo(&dst_fbo, dst_tex, 0), 1);
    // The model of the draw. Flip 0 reverses the rows as they lie in texture memory and flip 1
    // keeps them. Gamma is applied first and the sRGB to linear conversion after it, both on
    // colour alone. The script exits with 0 when no channel is off by more than one step of 255.
    const std::string script = "import sys, numpy as np\n"
                               "w, h, flip, gamma, linear = 64, 32, int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])\n"
                               "s = np.fromfile(sys.argv[1], np.uint8).reshape(h, w, 4).astype(float) / 255\n"
                               "d = np.fromfile(sys.argv[2], np.uint8).reshape(h, w, 4).astype(float)\n"
                               "c = s if flip else s[::-1]\n"
                               "rgb = c[:, :, :3] ** (1 / gamma) if gamma != 1 else c[:, :, :3]\n"
                               "if linear:\n"
                               "    rgb = np.where(rgb <= 0.04045, rgb / 12.92, ((rgb + 0.055) / 1.055) ** 2.4)\n"
                               "want = np.concatenate([rgb, c[:, :, 3:]], 2) * 255\n"
                               "e = np.abs(d - want).max()\n"
                               "print(e)\n"
                               "sys.exit(0 if e <= 1.0 else 1)\n";
    const std::string src_file = scratch_file("src.rgba", src.data(), src.size());
    struct Case {
        int flip;
        float gamma;
        int linear;
    } cases[] = {{0, 1.0f, 0}, {1, 1.0f, 0}, {0, 2.2f, 0}, {1, 1.0f, 1}, {0, 1.8f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("flip " + std::to_string(c.flip) + " gamma " + std::to_string(c.gamma) + " linear " +
                     std::to_string(c.linear));
        // The draw goes to whatever framebuffer is bound, so the caller binds the target first and
        // unbinds it before the texture is read back.
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst_fbo);
        ASSERT_EQ(openxr_color_draw(src_tex, w, h, c.flip, c.gamma, c.linear), 1);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        const std::string got = scratch_file("got.rgba", gl_texture_rgba(dst_tex, w, h).data(), src.size());
        const ProcessRun r = numpy(script, {src_file, got, std::to_string(c.flip), std::to_string(c.gamma),
                                            std::to_string(c.linear)});
        EXPECT_EQ(r.status, 0) << "largest difference " << r.out << r.err;
    }

    // The eye copy draws the shown pair's eye upright (flip 0) with the presentation gamma.
    EXPECT_EQ(openxr_copy_eye(0, dst_tex, w, h), 0) << "no pair published";
    std::vector<u16> left(size_t(w) * h);
    // 977 is odd, so the 2048 pixels get 2048 different 15-bit colours and a shifted or flipped
    // copy cannot match. The right eye is one flat colour, so copying the wrong eye fails as well.
    for (size_t i = 0; i < left.size(); i++)
        left[i] = u16(i * 977 & 0x7FFF);
    gl_renderer_stereo_stage_reset();
    ASSERT_EQ(eye(0, w, h, 0, &left), 1);
    ASSERT_EQ(eye(1, w, h, 0x1234), 1);
    ASSERT_EQ(gl_renderer_stereo_publish(3, 4, k_views), 1);
    GLuint eye_fbo = 0, eye_tex = 0;
    int ew = 0, eh = 0;
    // The reference is the published eye's own texture, so this part tests the copy and not the
    // conversion from 15-bit colour.
    ASSERT_EQ(stereo_shown_eye(0, &eye_fbo, &eye_tex, &ew, &eh), 1);
    const std::string eye_file = scratch_file("eye.rgba", gl_texture_rgba(eye_tex, w, h).data(), src.size());
    ASSERT_EQ(openxr_copy_eye(0, dst_tex, w, h), 1);
    const std::string got = scratch_file("got.rgba", gl_texture_rgba(dst_tex, w, h).data(), src.size());
    // Flip 0, gamma 1 and no linear conversion: the copy must equal the eye with its rows reversed
    // in memory.
    const ProcessRun r = numpy(script, {eye_file, got, "0", "1", "0"});
    EXPECT_EQ(r.status, 0) << "largest difference " << r.out << r.err;
    // Made by this test directly, so it deletes them itself while the context is still open.
    p_glDeleteFramebuffers(1, &dst_fbo);
    glDeleteTextures(1, &dst_tex);
    glDeleteTextures(1, &src_tex);
}

TEST_F(GlStereo, HeadsetEntryPointsAnswerThatNoDeviceExists)
{
    ASSERT_TRUE(open_drawing(320, 240));
    // Enabling is refused without a device, while disabling, further down, succeeds because it
    // asks nothing of one.
    EXPECT_EQ(psx_mod_openxr_enable(1), 0);
    PSXOpenXRStats st;
    psx_openxr_stats(&st);
    ASSERT_NE(st.stage, nullptr);
    EXPECT_STREQ(st.stage, "not_compiled");
    EXPECT_EQ(psx_openxr_session_active(), 0);
    EXPECT_EQ(psx_mod_openxr_enable(0), 1);

    // Inside a pass enabling is refused before the host layer clears anything.
    const u64 seq = psx_mod_openxr_recenter();
    // The pass is opened just to be in the way: the same enable(0) that returned 1 above must now
    // return 0, and so must the input and quad calls.
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 16, 16, 0), 1);
    EXPECT_EQ(psx_mod_openxr_enable(0), 0);
    PSXOpenXRInput in{};
    // The caller states the size of its structure, and the call checks it before it fills anything
    // in.
    in.struct_size = 96;
    EXPECT_EQ(psx_mod_openxr_input(&in), 0);
    EXPECT_EQ(psx_mod_openxr_quad(), 0);
    EXPECT_EQ(gl_renderer_stereo_end(0, 0), 1);
    // Each recenter returns a number one higher than the last, so seq + 1 shows that nothing
    // between the two calls restarted the count.
    EXPECT_EQ(psx_mod_openxr_recenter(), seq + 1) << "the hands were not reset by the refused enable";
    EXPECT_EQ(psx_mod_openxr_input(&in), 1);
    // The input call refused inside the pass was not counted, or this would be 2.
    EXPECT_EQ(in.sequence, 1u) << "counted from the last enable";

    PSXOpenXRHands hands{};
    // One byte less than the 240 accepted below. The marker 7 in focused shows whether a refused
    // call wrote to the structure; the accepted call then replaces it with 0, and an age of -1
    // stands for no hand data.
    hands.struct_size = 239;
    hands.focused = 7;
    EXPECT_EQ(psx_mod_openxr_hands(&hands), 0);
    EXPECT_EQ(hands.focused, 7u) << "nothing copied";
    hands.struct_size = 240;
    EXPECT_EQ(psx_mod_openxr_hands(&hands), 1);
    EXPECT_EQ(hands.age_ms, -1);
    EXPECT_EQ(hands.focused, 0u);

    // Native surfaces need a session; with one, distance 0 takes any size and disables it.
    EXPECT_EQ(psx_mod_openxr_native_surface(0, 1, 1), 0) << "no session";
    // A lambda without captures converts to the plain function pointer the hook needs. The stats
    // it fakes are enough for the surface calls to be accepted; TearDown removes it.
    g_gl_test_openxr_stats = [](PSXOpenXRStats* s) {
        *s = PSXOpenXRStats{};
        s->compiled = 1;
    };
    // The rows sit at the edges of the accepted ranges: 0.25 passes and 0.24 fails, 20 passes and
    // 21 fails; the second value must be above 0 and 10.5 is too much; the third runs from 1 to
    // 65536. A first value of 0 skips the ranges, so 100 passes beside it, but not the test for
    // finite numbers, so INFINITY still fails.
    struct Case {
        double d, w, u;
        int ok;
    } cases[] = {{0, 100, 0, 1},   {0.25, 10, 1, 1},    {20, 0.01, 65536, 1}, {0.24, 1, 1, 0},  {21, 1, 1, 0},
                 {1, 0, 1, 0},     {1, 10.5, 1, 0},     {1, 1, 0.5, 0},       {1, 1, 65537, 0}, {NAN, 1, 1, 0},
                 {0, INFINITY, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(psx_mod_openxr_native_surface(c.d, c.w, c.u), c.ok) << c.d << " " << c.w << " " << c.u;
    EXPECT_EQ(psx_mod_openxr_native_surface(0, 0, 0), 1);
    // 1025 is one above the largest width, and 0 is refused for width and height alike. The valid
    // 1024 x 512 is refused too, for want of a frame, so the return value does not tell the two
    // reasons apart.
    for (u32 size : {1025u, 0u})
        EXPECT_EQ(psx_mod_openxr_begin(size, 240, 0.0), 0);
    EXPECT_EQ(psx_mod_openxr_begin(320, 0, 0.0), 0);
    EXPECT_EQ(psx_mod_openxr_begin(1024, 512, 0.0), 0) << "no XR frame in this build";
    // No frame was begun, so there is no view to take and nothing to end.
    EXPECT_EQ(psx_mod_openxr_view(), 0);
    EXPECT_EQ(psx_mod_openxr_end(1), 0);
}
