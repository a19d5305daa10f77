// Widescreen configuration and engagement: the squash ratio and side margin of each target
// aspect and mode, the native-wide offset and present width, override, guards and the
// local-view gate; the gameplay test with its evidence, PSX_WS_FORCE_2D read once, the scene
// latch, the retained-scene hold and the FMV flag of the 4:3 decision.
#include <cstdlib>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/mdec/mdec.h"
#include "tests/gpu/ws/ws_fixture.h"

namespace {

using WsConfig = WsTest;

TEST_F(WsConfig, RatioAndMarginPerAspectAndMode)
{
    struct Case {
        s32 num, den, mode, override_px, guard, anchor;
        s32 xnum, xden, margin, offset, present;
    } cases[] = {
        {16, 9, 1, -1, 0, 0, 3, 4, 53, 0, 320},
        {21, 9, 1, -1, 0, 0, 4, 7, 120, 0, 320},
        {5, 4, 1, -1, 0, 0, 16, 15, -9, 0, 320},
        {5, 4, 1, -1, 4, 0, 16, 15, -5, 0, 320},
        {4, 3, 1, -1, 0, 0, 1, 1, 0, 0, 320},
        {0, 0, 1, -1, 7, 0, 1, 1, 0, 0, 320}, // 4:3 after the defaults: 12:12 reduces to 1:1
        {16, 9, 1, -1, 5, 0, 3, 4, 58, 0, 320},
        {16, 9, 1, 0, 5, 0, 3, 4, 0, 0, 320}, // an override of 0 wins over the guard
        {16, 9, 1, 17, 5, 0, 3, 4, 17, 0, 320},
        {16, 9, 2, -1, 0, 0, 1, 1, 53, 53, 426},
        {21, 9, 2, -1, 0, 0, 1, 1, 120, 120, 560},
        {16, 9, 2, -1, 0, 1, 1, 1, 106, 53, 426}, // a view anchor doubles the offset
        {16, 9, 2, -1, 3, 1, 1, 1, 109, 53, 426},
        {5, 4, 2, -1, 0, 0, 1, 1, 0, 0, 320}, // narrower than 4:3: nothing to reveal
        {16, 9, 0, -1, 0, 0, 1, 1, 0, 0, 320},
    };
    for (const Case& c : cases) {
        ws_defaults();
        gpu_ws_configure(c.num, c.den, 0, 0, c.mode);
        gpu_ws_set_full_2d(1);
        gpu_ws_set_margin_override(c.override_px);
        gpu_ws_set_cull_guard_pixels(c.guard);
        ws_view_camera_addr = c.anchor ? 0x80100000u : 0;
        SCOPED_TRACE(testing::Message() << c.num << ":" << c.den << " mode " << c.mode << " guard " << c.guard);
        EXPECT_EQ(ws_xnum, c.xnum);
        EXPECT_EQ(ws_xden, c.xden);
        EXPECT_EQ(psx_ws_x_margin(), c.margin);
        EXPECT_EQ(ws_nw_configured_offset(), c.offset);
        EXPECT_EQ(ws_nw_present_width(), c.present);
        EXPECT_EQ(psx_ws_activation_margin(), c.margin < 1 ? 0 : c.margin);
    }
    ws_view_camera_addr = 0;
}

TEST_F(WsConfig, GuardsClampAndTheActivationMarginAddsItsOwn)
{
    squash(16, 9);
    gpu_ws_set_cull_guard_pixels(900);
    EXPECT_EQ(ws_cull_guard_pixels, 256);
    gpu_ws_set_cull_guard_pixels(-4);
    EXPECT_EQ(ws_cull_guard_pixels, 0);
    gpu_ws_set_activation_guard_pixels(12);
    EXPECT_EQ(psx_ws_activation_margin(), 65);
    squash(5, 4); // a negative margin activates nothing
    EXPECT_EQ(psx_ws_activation_margin(), 0);
}

TEST_F(WsConfig, LocalViewOnlyWidensOnlyInsideALocalView)
{
    squash(16, 9);
    gpu_ws_set_local_view_only(1);
    EXPECT_EQ(gpu_ws_local_view_only(), 1);
    EXPECT_EQ(psx_ws_x_margin(), 0);
    EXPECT_EQ(psx_ws_cull_slti(330, 320), 0u); // the game's own compare
    gpu_ws_set_local_view_scope(1);
    EXPECT_EQ(psx_ws_x_margin(), 53);
    EXPECT_EQ(psx_ws_cull_slti(330, 320), 1u);
}

TEST_F(WsConfig, PreciseNclipNeedsConfigurationAndAPositiveMargin)
{
    squash(16, 9);
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0);
    gpu_ws_set_precise_nclip(1);
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 1);
    squash(5, 4);
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0);
}

TEST_F(WsConfig, GameplayTestFollowsItsEvidence)
{
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(ws_game_mode(), 0);
    EXPECT_EQ(gpu_ws_present_native_43(), 1); // not gameplay: plain 4:3, no margin
    EXPECT_EQ(psx_ws_x_margin(), 0);

    ws_last_tag_stamp = u32(s_frame_count); // a tagged sprite: gameplay for 3 frames
    EXPECT_EQ(ws_game_mode(), 1);
    next_frame(2);
    EXPECT_EQ(ws_game_mode(), 1);
    next_frame();
    EXPECT_EQ(ws_game_mode(), 0);

    gpu_ws_set_gte_game_mode(1); // GTE game mode: 3 projected vertices, then 45 frames
    psx_ws_note_gte_project(1);
    psx_ws_note_gte_project(1);
    EXPECT_EQ(ws_game_mode(), 0);
    psx_ws_note_gte_project(1);
    EXPECT_EQ(ws_game_mode(), 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    EXPECT_EQ(psx_ws_x_margin(), 53);
    next_frame(45);
    EXPECT_EQ(ws_game_mode(), 1);
    next_frame();
    EXPECT_EQ(ws_game_mode(), 0);
}

TEST_F(WsConfig, GameplayGateDecidesAlone)
{
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
    const u32 values[] = {7, 9};
    psx_write_word(0x80001000u, 5);
    gpu_ws_set_gameplay_state_gate(0x80001000u, values, 2);
    EXPECT_EQ(ws_game_mode(), 0); // no value matches: not gameplay even with full 2D
    psx_write_word(0x80001000u, 9);
    EXPECT_EQ(ws_game_mode(), 1);
    u32 many[20] = {};
    gpu_ws_set_gameplay_state_gate(0x80001000u, many, 20);
    EXPECT_EQ(ws_gameplay_state_value_count, 16);
}

TEST_F(WsConfig, ForceTwoDIsReadOnce)
{
    gpu_ws_configure(16, 9, 0, 0, 1);
    setenv("PSX_WS_FORCE_2D", "1", 1);
    psx_switches_reset_for_tests();
    EXPECT_EQ(ws_game_mode(), 1);
    EXPECT_EQ(psx_ws_x_margin(), 53);
    setenv("PSX_WS_FORCE_2D", "0", 1); // a later change has no effect
    EXPECT_EQ(ws_game_mode(), 1);
    unsetenv("PSX_WS_FORCE_2D");
    psx_switches_reset_for_tests();
    EXPECT_EQ(ws_game_mode(), 0);
}

// Gameplay by a fresh tag every frame; the scene latch then decides.
struct Latch : WsTest {
    int frame_43(bool overhang, bool world3d)
    {
        next_frame();
        ws_last_tag_stamp = u32(s_frame_count);
        if (overhang)
            ws_sust_ovh_stamp = u32(s_frame_count);
        if (world3d)
            for (int i = 0; i < 16; i++)
                psx_ws_note_gte_project(3);
        return gpu_ws_present_native_43();
    }
};

TEST_F(Latch, HoldsWideSevenFramesAfterTheLastEvidence)
{
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(frame_43(false, false), 1); // a 2D scene with no evidence: 4:3
    EXPECT_EQ(frame_43(true, false), 0);  // overhanging polygons engage the latch
    for (int i = 1; i <= 6; i++)
        EXPECT_EQ(frame_43(false, false), 0) << i; // the overhang stamp holds 6 frames
    for (int i = 1; i <= 6; i++)
        EXPECT_EQ(frame_43(false, false), 0) << i; // then the hold frame 6 more
    EXPECT_EQ(frame_43(false, false), 1);
    EXPECT_EQ(frame_43(false, false), 1);

    EXPECT_EQ(frame_43(true, false), 0);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(frame_43(false, true), 0) << i; // 3D world frames keep renewing the hold
    s_frame_count -= 5; // the frame counter went backwards: the latch lets go
    EXPECT_EQ(frame_43(false, false), 1);
}

int s_retained;
int retained_predicate(void) { return s_retained; }

TEST_F(Latch, RetainedSceneHoldKeepsItsFirstDecision)
{
    gpu_ws_configure(16, 9, 0, 0, 2);
    psx_mod_set_retained_scene_predicate(retained_predicate);
    s_retained = 1; // first decision while the scene wants 4:3: held
    EXPECT_EQ(frame_43(false, false), 1);
    s_retained = 2;
    EXPECT_EQ(frame_43(true, false), 1); // same display: still the held result
    gpu_write_gp1(0x05000000u | 64); // the display moved: the hold lets go
    EXPECT_EQ(frame_43(true, false), 0);
    s_retained = 1;
    EXPECT_EQ(frame_43(false, false), 0); // armed again, holding the wide decision
    s_retained = 2;
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(frame_43(false, false), 0) << i; // the latch has let go; the hold has not
    s_retained = 0;
    EXPECT_EQ(frame_43(false, false), 1);
}

TEST_F(Latch, TwentyFourBitDisplayIsAMovie)
{
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(frame_43(false, false), 0);
    gpu_write_gp1(0x08000010u); // 24-bit display
    EXPECT_EQ(frame_43(false, false), 1);
    EXPECT_EQ(psx_ws_x_margin(), 0);
    gpu_write_gp1(0x08000000u);
    EXPECT_EQ(frame_43(false, false), 0);
}

TEST_F(Latch, AColourDecodeWithinThirtyFramesIsAMovie)
{
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(frame_43(false, false), 0);
    // One 24-bit macroblock of six DC-only blocks through the data port.
    const u32 data_port = 0x1F801820u;
    mdec_write(data_port, 1u << 29 | 2u << 27 | 6);
    for (u32 b = 1; b <= 6; b++)
        mdec_write(data_port, 0xFE000400u | b);
    EXPECT_EQ(gpu_ws_present_native_43(), 0); // the flag is evaluated once per frame
    EXPECT_EQ(frame_43(false, false), 1);
    for (int i = 0; i < 30; i++)
        psx_advance_cycles(338688); // 30 of the decoder's 10 ms frames
    EXPECT_EQ(frame_43(false, false), 1);
    psx_advance_cycles(338688);
    EXPECT_EQ(frame_43(false, false), 0);
}

int s_native;
int native_predicate(void) { return s_native; }

TEST_F(Latch, NativeScenePredicateAsksForFourThree)
{
    squash(16, 9);
    gpu_ws_set_native_scene_predicate(native_predicate);
    s_native = 1;
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    s_native = 0;
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
}

TEST_F(WsConfig, ProjectionCountsMarkWorldFrames)
{
    for (int i = 0; i < 15; i++)
        psx_ws_note_gte_project(3);
    EXPECT_NE(ws_last_world3d_stamp, u32(s_frame_count)); // 45 vertices: not yet
    psx_ws_note_gte_project(3);
    EXPECT_EQ(ws_last_world3d_stamp, u32(s_frame_count));
    next_frame();
    for (int i = 0; i < 16; i++)
        psx_ws_note_gte_project(3);
    EXPECT_EQ(ws_sust_world3d_stamp, u32(s_frame_count)); // the second of two such frames
}

} // namespace
