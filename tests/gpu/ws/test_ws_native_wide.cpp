// Native-wide adjustments of packets: interface elements by the thirds rule (at the boundary
// unshifted, a pixel further out shifted by the margin), by role and explicit anchor tags;
// full-width backdrop quads stretched over the margins (a corner 24 pixels in, not 25);
// tagged radial masks scaled about the centre (0.5 and 65 handled, unchanged); full-screen
// rectangles widened (not with y = 1); no projective path without OpenGL; within one command,
// the adjustments follow the 4:3 decision when its inputs move.
#include <vector>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/ws/ws_fixture.h"

namespace {

constexpr u32 k_node = 0x80110000u;

class WsNativeWide : public WsTest {
protected:
    void SetUp() override
    {
        WsTest::SetUp();
        clear_tags();
        native_wide(16, 9);
        ASSERT_EQ(ws_nw_configured_offset(), 53);
    }
    void TearDown() override
    {
        gp0_cmd_source_addr = 0xFFFFFFFF;
        gp0_words_needed = 0;
        WsTest::TearDown();
    }
    // The packet at the node's next word in guest RAM, being executed.
    static void packet(const std::vector<u32>& words)
    {
        psx_write_word(k_node, u32(words.size()) << 24 | 0xFFFFFFu);
        for (size_t k = 0; k < words.size(); k++) {
            psx_write_word(k_node + 4 + 4 * u32(k), words[k]);
            gp0_cmd_buf[k] = words[k];
        }
        gp0_cmd_source_addr = k_node + 4;
        gp0_words_needed = s32(words.size());
    }
};

const std::vector<u32> k_quad = {0x28FFFFFFu, 0x006E0096u, 0x006E00AAu, 0x00820096u, 0x008200AAu};

TEST_F(WsNativeWide, InterfaceElementsMoveByTheThirdsRuleAndTheirTags)
{
    packet({0x60FF0000u, 0x00100010u, 0x00080008u});
    EXPECT_EQ(ws_nw_hud_shift(10, 8), 0) << "corners off, outside the left-HUD range";
    gpu_ws_set_nw_hud_corners(1);
    struct Case {
        s32 x, w, want;
    };
    // The thirds lie at 2x + w = 213.3 and 426.7 on a 320-pixel display.
    for (const Case& c : {Case{106, 2, 0}, Case{105, 2, -53}, Case{210, 6, 0}, Case{210, 7, 53}, Case{0, 320, 0}})
        EXPECT_EQ(ws_nw_hud_shift(c.x, c.w), c.want) << c.x << "+" << c.w;
    s32 xs[4] = {100, 108, 100, 108};
    ws_nw_hud_shift_vertices(xs, 4);
    EXPECT_EQ(xs[0], 47);
    EXPECT_EQ(xs[1], 55);

    // The left-HUD packet range enables the rule without the corner switch.
    gpu_ws_set_nw_hud_corners(0);
    gpu_ws_set_nw_left_hud_packet_range(k_node, k_node + 0x100);
    EXPECT_EQ(ws_nw_hud_shift(10, 8), -53);
    gpu_ws_set_nw_left_hud_packet_range(0, 0);

    // A role tag wins over the position until it is 3 frames old.
    ASSERT_EQ(gpu_ws_tag_hud_primitive(k_node, 1), 1);
    EXPECT_EQ(ws_nw_hud_shift(10, 8), 53);
    next_frame(3);
    gpu_ws_set_nw_hud_corners(1);
    EXPECT_EQ(ws_nw_hud_shift(10, 8), -53);
    // An explicit HUD anchor gives its side; tagged world geometry with a host arena stays.
    ASSERT_EQ(gpu_ws_tag_hud_prim(k_node, 1), 1);
    EXPECT_EQ(ws_nw_hud_shift(10, 8), 53);
    ASSERT_EQ(gpu_ws_tag_world_primitive(k_node, 1), 1);
    gpu_ws_bg2d_set_host_arena(0x80130000u, 0x100);
    EXPECT_EQ(ws_nw_hud_shift(10, 8), 0);
    // With a HUD anchor word configured, only the explicit anchor moves vertices.
    gpu_ws_bg2d_set_host_arena(0, 0);
    clear_tags();
    gpu_ws_configure(16, 9, 0x80100000u, 0, 2);
    s32 ys[2] = {10, 18};
    ws_nw_hud_shift_vertices(ys, 2);
    EXPECT_EQ(ys[0], 10);
    // Not native wide: nothing moves.
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(ws_nw_hud_shift(10, 8), 0);
}

// GP0 execution moves the 4:3 decision's inputs while a command runs (here a sprite backdrop
// found after a sustained overhang): the adjustments asked after that follow the new decision.
TEST_F(WsNativeWide, WithinACommandTheAdjustmentsFollowTheDecisionAsItMoves)
{
    packet({0x60FF0000u, 0x00100010u, 0x00080008u});
    gpu_ws_set_full_2d(0);
    gpu_ws_set_nw_hud_corners(1);
    const u32 frame = u32(s_frame_count);
    ws_last_tag_stamp = ws_sust_ovh_stamp = frame;
    // A finding this frame, not yet a stable one: the verdict's frames do not move below.
    ws_bdx.last_frame = ws_bdx.stable_frame = s32(frame);
    const u32 outer = gp0_command_scope_begin();
    WsView view;
    s32 x = 0, w = 320;
    EXPECT_EQ(ws_nw_hud_shift(10, 8), -53) << "wide while the overhang lasts";
    ws_view_current(&view);
    EXPECT_EQ(view.left, 53);
    ws_bdx.stable = 1;
    EXPECT_EQ(ws_nw_hud_shift(10, 8), 0) << "4:3 once the backdrop is found";
    ws_view_current(&view);
    EXPECT_EQ(view.left, 0);
    ws_expand_fullscreen_rect(&x, 0, &w, 240);
    EXPECT_EQ(w, 320);
    gp0_command_scope_end(outer);
}

TEST_F(WsNativeWide, BackdropQuadsStretchOnlyWhenEveryVertexIsACorner)
{
    packet(k_quad);
    struct Case {
        const char* name;
        s32 xs[4], ys[4], want[4];
    };
    const Case cases[] = {
        {"full width", {0, 320, 0, 320}, {0, 0, 240, 240}, {-53, 373, -53, 373}},
        {"a corner 24 pixels in", {24, 320, 0, 320}, {0, 0, 240, 240}, {-21, 373, -53, 373}},
        {"a corner 25 pixels in", {25, 320, 0, 320}, {0, 0, 240, 240}, {25, 320, 0, 320}},
        {"63 pixels tall", {0, 320, 0, 320}, {0, 0, 63, 63}, {0, 320, 0, 320}},
        {"short of the right edge", {0, 295, 0, 295}, {0, 0, 240, 240}, {0, 295, 0, 295}},
    };
    for (int on = 0; on < 2; on++) {
        gpu_ws_set_nw_backdrop(on);
        for (const Case& c : cases) {
            s32 xs[4] = {c.xs[0], c.xs[1], c.xs[2], c.xs[3]}, ys[4] = {c.ys[0], c.ys[1], c.ys[2], c.ys[3]};
            ws_nw_backdrop_stretch_quad(xs, ys);
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(xs[i], on ? c.want[i] : c.xs[i]) << c.name << " vertex " << i << " switch " << on;
        }
    }
}

TEST_F(WsNativeWide, RadialMasksScaleAboutTheCentreAndFullScreenRectanglesWiden)
{
    packet(k_quad);
    s32 xs[4] = {150, 170, 150, 170}, ys[4] = {110, 110, 130, 130};
    EXPECT_EQ(ws_nw_radial_mask_transform(xs, ys), 0) << "untagged";
    ASSERT_EQ(gpu_ws_tag_radial_screen_mask_quad(k_node, 2.0f), 1);
    ASSERT_EQ(ws_nw_radial_mask_transform(xs, ys), 1);
    EXPECT_EQ(xs[0], 140);
    EXPECT_EQ(xs[1], 180);
    EXPECT_EQ(ys[0], 100);
    EXPECT_EQ(ys[2], 140);
    // Scales outside 1..64 are handled and change nothing.
    for (float scale : {0.5f, 65.0f}) {
        for (WsRadialTag& t : ws_radial_screen_mask_tags)
            if (t.used)
                t.radius = scale;
        s32 x2[4] = {150, 170, 150, 170}, y2[4] = {110, 110, 130, 130};
        EXPECT_EQ(ws_nw_radial_mask_transform(x2, y2), 1) << scale;
        EXPECT_EQ(x2[0], 150) << scale;
        EXPECT_EQ(y2[3], 130) << scale;
    }
    // A changed packet no longer matches its tag.
    gp0_cmd_buf[1] ^= 1;
    EXPECT_EQ(ws_nw_radial_mask_transform(xs, ys), 0);

    struct Rect {
        s32 x, y, w, h, want_x, want_w;
    };
    for (const Rect& r : {Rect{0, 0, 320, 240, -53, 426}, Rect{0, 1, 320, 240, 0, 320}, Rect{0, 0, 319, 240, 0, 319},
                          Rect{-8, -8, 340, 260, -61, 446}}) {
        s32 x = r.x, w = r.w;
        ws_expand_fullscreen_rect(&x, r.y, &w, r.h);
        EXPECT_EQ(x, r.want_x) << r.x << "," << r.y << " " << r.w;
        EXPECT_EQ(w, r.want_w) << r.x << "," << r.y << " " << r.w;
    }
    // The software renderer has no projective path.
    EXPECT_EQ(native_wide_projective_draw(), 0);
}

} // namespace
