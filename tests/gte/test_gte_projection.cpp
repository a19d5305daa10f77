// Where the projection settings enter RTPS: widescreen squash with far suppression, sky-dome
// expansion at configured call sites, render pose, field-of-view scale, custom projection;
// and the projection-command hook and the replay sandbox around a command.
#include <gtest/gtest.h>

#include "tests/gte/gte_test_util.h"

namespace {

// V0 = (x, y, 0) at depth z with H = z: the screen position is (x, y) before any setting.
struct Projector : GteCpu {
    Projector(s16 x, s16 y, u32 z) {
        identity();
        d(0, u32(u16(x)) | u32(u16(y)) << 16);
        c(7, z);
        c(26, z);
    }
    s32 sx() { return s16(d(14)); }
    s32 sy() { return s16(d(14) >> 16); }
    void run_from(u32 ra) {
        cpu.gpr[31] = ra;
        run(GTE_RTPS | GTE_SF);
    }
};

GteProjectionSettings& settings() { return g_gte_projection; }

} // namespace

TEST(GteProjection, SquashShrinksScreenXOnly) {
    Projector p(0x100, 0x80, 0x200);
    settings().ws_xnum = 3;
    settings().ws_xden = 4;
    p.run_from(0);
    EXPECT_EQ(p.sx(), 0xC0);
    EXPECT_EQ(p.sy(), 0x80);
}

TEST(GteProjection, FarSuppressionKeepsDistantVerticesWide) {
    for (auto [z, sx] : {std::pair<u32, s32>{900, 0x100}, {899, 0xC0}}) {
        Projector p(0x100, 0, z);
        settings().ws_xnum = 3;
        settings().ws_xden = 4;
        settings().ws_suppress = 1;
        p.run_from(0);
        EXPECT_EQ(p.sx(), sx) << z;
        EXPECT_EQ(settings().ws_sz_n, 1);
        EXPECT_EQ(settings().ws_sz_min, s32(z));
    }
}

// A configured dome site names the jal that called the projection routine (return address - 8):
// projections from there skip the squash and get the dome expansion when far.
TEST(GteProjection, DomeSitesMatchTheGuestCallSite) {
    const u32 jal = 0x80012340;
    struct Case {
        u32 ra, z;
        s32 sx;
    } cases[] = {
        {jal + 8, 1000, 0x155},       // dome site, far: 4/3
        {jal + 8, 800, 0x100},        // dome site, near: untouched
        {0x80020008, 1000, 0xC0},     // elsewhere: squashed
        {0xA0012348, 1000, 0x155},    // uncached alias of the same site
    };
    for (const Case& k : cases) {
        Projector p(0x100, 0, k.z);
        GteProjectionSettings& s = settings();
        s.ws_xnum = 3;
        s.ws_xden = 4;
        s.ws_dome_on = 1;
        s.ws_dome_num = 4;
        s.ws_dome_den = 3;
        s.ws_dome_call_sites[0] = jal & 0x1FFFFFFF;
        s.ws_dome_call_sites_n = 1;
        s.dome_probe_on = 1;
        s.dome_probe_thr = 900;
        p.run_from(k.ra);
        EXPECT_EQ(p.sx(), k.sx) << std::hex << k.ra << " z " << std::dec << k.z;
        const GteDomeProbeEntry& e = s.dome_probe[0];
        if (k.z >= 900) {
            EXPECT_EQ(e.site, (k.ra - 8) & 0x1FFFFFFF);
            EXPECT_EQ(e.count, 1u);
            EXPECT_EQ(e.max_sz, k.z);
        } else {
            EXPECT_EQ(e.count, 0u);
        }
    }
}

TEST(GteProjection, RenderPoseOffsetsOrRotates) {
    // Without rotation the view offset joins the translation before the multiply.
    Projector plain(0, 0, 0x100);
    settings().render_view[2] = 0x100;
    plain.run_from(0);
    EXPECT_EQ(plain.d(19), 0x200u);

    // With a rotation (x and y swapped) the offset is added after it.
    Projector turned(0x20, 0, 0x100);
    GteProjectionSettings& s = settings();
    s.render_rotate = 1;
    s32 swap[9] = {0, 0x1000, 0, 0x1000, 0, 0, 0, 0, 0x1000};
    for (int i = 0; i < 9; i++)
        s.render_pose.m[i] = swap[i];
    s.render_view[0] = 0x10;
    turned.run_from(0);
    EXPECT_EQ(turned.sx(), 0x10);
    EXPECT_EQ(turned.sy(), 0x20);
}

TEST(GteProjection, FieldOfViewScalesH) {
    Projector scaled(0, 0, 0x1000);
    scaled.c(26, 0x1000);
    scaled.c(27, 1);
    settings().h_scale_num = 1000;
    settings().h_scale_den = 1500;
    scaled.run_from(0);
    Projector plain(0, 0, 0x1000);
    plain.c(26, 0xAAA);
    plain.c(27, 1);
    plain.run_from(0);
    EXPECT_EQ(scaled.mac(0), plain.mac(0));
    EXPECT_EQ(gte_scaled_h(0), 0u);
}

TEST(GteProjection, CustomProjection) {
    Projector p(0x100, 0, 0x100);
    GteRenderPose& pose = settings().render_pose;
    pose.custom_projection = 1;
    pose.custom_gain_x = 0x10000;
    pose.custom_offset_x = 0x20000;
    p.run_from(0);
    EXPECT_EQ(p.sx(), 3);
}

static int double_rotation(CPUState* cpu, u32, int) {
    cpu->gte_ctrl[0] = 0x2000;
    return 1;
}

TEST(GteProjection, HookRewritesRotationOnlyForTheCommand) {
    Projector p(0x40, 0, 0x100);
    g_psx_projection_command = double_rotation;
    p.run_from(0);
    g_psx_projection_command = nullptr;
    EXPECT_EQ(p.sx(), 0x80);
    EXPECT_EQ(p.c(0), 0x1000u);
}

TEST(GteProjection, SandboxKeepsResultsAndDropsSideEffects) {
    Projector a(0x100, 0, 0x200), b(0x100, 0, 0x200);
    settings().ws_xnum = 3;
    settings().ws_xden = 4;
    settings().ws_suppress = 1;
    a.run_from(0);
    ASSERT_EQ(gte_replay_side_effects_begin(), 1);
    EXPECT_EQ(gte_replay_side_effects_begin(), 0);
    b.run_from(0);
    gte_replay_side_effects_end();
    EXPECT_EQ(gte_replay_sandbox_active(), 0);
    EXPECT_EQ(memcmp(a.cpu.gte_data, b.cpu.gte_data, sizeof a.cpu.gte_data), 0);
    EXPECT_EQ(settings().ws_sz_n, 1); // only the run outside the sandbox counted
}
