// Distant culling under split views: a table of actor positions against the plane layer of the
// game camera, with and without a widescreen side margin, and the conditions that disable it.
#include "game/coop/coop_stage_camera.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "tests/game/coop/coop_fixture.h"

namespace {

constexpr u32 k_actor = 0x80150400u;

class CoopStageCamera : public CoopTest {
protected:
    void TearDown() override
    {
        gpu_ws_set_margin_override(-1);
        CoopTest::TearDown();
    }
    void split()
    {
        CoopPlan plan;
        plan.options = {{"local_cameras", "split"}};
        enrolled_partner(plan);
        ASSERT_EQ(velk_coop_split_views(), 1);
        // Layer 1 of the game camera at (1000, 500); layer 0 elsewhere.
        psx_mod_write_half(VELK_GAME_CAMERA + 10, 0);
        psx_mod_write_half(VELK_GAME_CAMERA + 14, 0);
        psx_mod_write_half(VELK_GAME_CAMERA + 84 + 10, 1000);
        psx_mod_write_half(VELK_GAME_CAMERA + 84 + 14, 500);
    }
    static void actor(s32 x, s32 y, u8 plane = 1)
    {
        psx_mod_write_half(k_actor + 10, u16(x));
        psx_mod_write_half(k_actor + 14, u16(y));
        poke(k_actor + 20, plane);
    }
};

TEST_F(CoopStageCamera, DistantActorsAreCulledAgainstTheirPlaneWithTheSideMargin)
{
    split();
    const struct {
        s32 margin, dx, dy;
        int outside;
    } cases[] = {
        {0, -144, 0, 0},   {0, -145, 0, 1},  {0, 464, 0, 0},    {0, 465, 0, 1},    {0, 0, -144, 0},
        {0, 0, -145, 1},   {0, 0, 384, 0},   {0, 0, 385, 1},    {53, -197, 0, 0},  {53, -198, 0, 1},
        {53, 517, 0, 0},   {53, 518, 0, 1},  {53, 0, 385, 1},   {0, 32000, 0, 1},  {0, -1000, 300, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "margin " << c.margin << " at (" << c.dx << ", " << c.dy << ")");
        gpu_ws_set_margin_override(c.margin);
        ASSERT_EQ(psx_mod_widescreen_x_margin(), c.margin);
        actor(1000 + c.dx, 500 + c.dy);
        EXPECT_EQ(velk_coop_split_sprite_outside(k_actor), c.outside);
    }
    // Differences wrap as 16-bit: an actor at 33000 against a camera at 1000 is 32000 away.
    actor(33000, 500);
    EXPECT_EQ(velk_coop_split_sprite_outside(k_actor), 1);
    gpu_ws_set_margin_override(0);
    actor(1000 + 465, 500);
    // Plane 0 holds the camera at the origin; planes above 2 are never culled.
    poke(k_actor + 20, 0);
    EXPECT_EQ(velk_coop_split_sprite_outside(k_actor), 1);
    psx_mod_write_half(k_actor + 10, 400);
    psx_mod_write_half(k_actor + 14, 100);
    EXPECT_EQ(velk_coop_split_sprite_outside(k_actor), 0);
    actor(1000 + 465, 500, 3);
    EXPECT_EQ(velk_coop_split_sprite_outside(k_actor), 0);
    actor(1000 + 465, 500);
    poke(VELK_MODE_BYTE, 5);
    EXPECT_EQ(velk_coop_split_sprite_outside(k_actor), 0) << "outside stage play";
    poke(VELK_MODE_BYTE, 6);
    velk_coop_set_enrolled(0);
    EXPECT_EQ(velk_coop_split_sprite_outside(k_actor), 0) << "co-op not ready";
    // Unified cameras never cull.
    enrolled_partner();
    ASSERT_EQ(velk_coop_split_views(), 0);
    actor(32000, 500);
    EXPECT_EQ(velk_coop_split_sprite_outside(k_actor), 0);
}

} // namespace
