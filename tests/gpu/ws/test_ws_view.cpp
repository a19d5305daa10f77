// The anchored wide view from guest-RAM camera and bounds, the layer views of background
// layers (sliding inside the map, padding a map narrower than the picture), packets taking
// their layer's view by display-list range, and host packets by slot and tag.
#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/ws/ws_fixture.h"

namespace {

constexpr u32 k_cam = 0x80100000u, k_min = 0x80100002u, k_max = 0x80100004u, k_active = 0x80100006u;
constexpr u32 k_layer0 = 0x800971F8u; // the default first layer record
constexpr u32 k_arena = 0x80130000u;

class WsView_ : public WsTest {
protected:
    void SetUp() override
    {
        WsTest::SetUp();
        native_wide(16, 9);
        gpu_ws_set_view_anchor(k_cam, k_min, k_max, k_active);
        level(0, 1000, 100, 1);
    }
    void TearDown() override
    {
        gp0_cmd_source_addr = 0xFFFFFFFF;
        WsTest::TearDown();
    }
    static void level(s32 min, s32 max, s32 cam, u8 active)
    {
        psx_write_half(k_min, u32(min) & 0xFFFF);
        psx_write_half(k_max, u32(max) & 0xFFFF);
        psx_write_half(k_cam, u32(cam) & 0xFFFF);
        psx_write_byte(k_active, active);
    }
    // Layer record: x scroll, first and last map block, bit 7 of byte 82 (scrolls by itself).
    static void layer(int i, s32 x, u8 first, u8 last)
    {
        const u32 rec = k_layer0 + 84u * u32(i);
        psx_write_half(rec + 10, u32(x) & 0xFFFF);
        psx_write_byte(rec + 77, first);
        psx_write_byte(rec + 78, last);
        psx_write_byte(rec + 82, 0x80);
    }
    static WsView sampled()
    {
        ws_view_sample();
        WsView v;
        ws_view_current(&v);
        return v;
    }
};

void expect_view(const WsView& v, const WsView& want, const char* name)
{
    EXPECT_EQ(v.left, want.left) << name;
    EXPECT_EQ(v.right, want.right) << name;
    EXPECT_EQ(v.shift, want.shift) << name;
    EXPECT_EQ(v.pad_left, want.pad_left) << name;
    EXPECT_EQ(v.pad_right, want.pad_right) << name;
}

TEST_F(WsView_, CameraAndBoundsPlaceTheExtraWidth)
{
    ASSERT_EQ(ws_nw_configured_offset(), 53);
    struct Case {
        const char* name;
        s32 min, max, cam;
        u8 active;
        WsView want;
    };
    const Case cases[] = {
        {"far from both bounds", 0, 1000, 100, 1, {53, 53, 0, 0, 0}},
        {"20 from the left bound", 0, 1000, 20, 1, {20, 86, -33, 0, 0}},
        {"10 from the right bound", 0, 1000, 990, 1, {96, 10, 43, 0, 0}},
        {"the active byte 0", 0, 1000, 20, 0, {53, 53, 0, 0, 0}},
        {"camera past the bounds", 0, 1000, 1001, 1, {53, 53, 0, 0, 0}},
        {"a level narrower than the picture", 0, 50, 25, 1, {25, 25, 0, 28, 28}},
        {"an odd rest: the right one more", 0, 51, 25, 1, {25, 26, -1, 27, 28}},
        {"negative bounds", -500, -100, -480, 1, {20, 86, -33, 0, 0}},
    };
    for (const Case& c : cases) {
        level(c.min, c.max, c.cam, c.active);
        expect_view(sampled(), c.want, c.name);
    }
    // The override replaces the guest bounds while enabled; an empty range is refused.
    level(0, 1000, 100, 1);
    EXPECT_EQ(gpu_ws_set_view_bounds_override(1, 80, 2000), 1);
    expect_view(sampled(), {20, 86, -33, 0, 0}, "override");
    EXPECT_EQ(gpu_ws_set_view_bounds_override(1, 90, 80), 0);
    expect_view(sampled(), {53, 53, 0, 0, 0}, "override refused");
}

TEST_F(WsView_, AViewOlderThanAFrameAndAWideDisplayFallBackToSymmetric)
{
    level(0, 1000, 20, 1);
    expect_view(sampled(), {20, 86, -33, 0, 0}, "sampled");
    next_frame();
    WsView v;
    ws_view_current(&v);
    expect_view(v, {20, 86, -33, 0, 0}, "one frame on");
    next_frame();
    ws_view_current(&v);
    expect_view(v, {53, 53, 0, 0, 0}, "two frames on");
    // Wider than 384: no anchored view, no layer view.
    gpu_write_gp1(0x08000002u); // 512 pixels
    ASSERT_EQ(ws_disp_w(), 512);
    EXPECT_EQ(ws_view_applies(), 0);
    EXPECT_EQ(gpu_ws_bg2d_get_view(0, &v), 0);
    // Not native wide: nothing beside the picture.
    gpu_write_gp1(0x08000001u);
    gpu_ws_configure(4, 3, 0, 0, 0);
    ws_view_current(&v);
    expect_view(v, {0, 0, 0, 0, 0}, "4:3");
}

TEST_F(WsView_, LayerViewsSlideInsideTheMapAndPadANarrowOne)
{
    struct Case {
        const char* name;
        s32 cam, x;
        u8 first, last;
        u32 arena;
        WsView want;
    };
    const Case cases[] = {
        {"inside the map", 100, 100, 0, 3, 0, {53, 53, 0, 0, 0}},
        {"20 from the map's left edge", 100, 20, 0, 3, 0, {20, 86, -33, 0, 0}},
        {"10 from the map's right edge", 100, 694, 0, 3, 0, {96, 10, 43, 0, 0}},
        {"a one-block map without an arena", 100, 0, 0, 0, 0, {53, 53, 0, 0, 0}},
        {"a one-block map with an arena", 100, 0, 0, 0, 0x100, {0, 0, 32, 85, 85}},
    };
    for (const Case& c : cases) {
        level(0, 1000, c.cam, 1);
        gpu_ws_bg2d_set_host_arena(k_arena, c.arena);
        layer(0, c.x, c.first, c.last);
        ws_view_sample();
        gpu_ws_bg2d_begin_view_layer(0, 0x80120000u, 1);
        gpu_ws_bg2d_end_view_layer(0, 0x80120100u);
        WsView v;
        ASSERT_EQ(gpu_ws_bg2d_get_view(0, &v), 320) << c.name;
        expect_view(v, c.want, c.name);
    }
    // A layer without its bit in the mask, or not scrolling by itself, takes the current view.
    layer(1, 20, 0, 3);
    WsView v;
    gpu_ws_bg2d_get_view(1, &v);
    expect_view(v, {53, 53, 0, 0, 0}, "not independent");
}

TEST_F(WsView_, PacketsTakeTheirLayersViewByRangeAndHostPacketsTheirSlot)
{
    layer(0, 20, 0, 3);
    ws_view_sample();
    gpu_ws_bg2d_begin_view_layer(0, 0x80120000u, 1);
    gpu_ws_bg2d_end_view_layer(0, 0x80120100u);
    level(0, 1000, 990, 1);
    ws_view_sample(); // the current view moves on; the layer keeps its own
    struct Case {
        const char* name;
        u32 src;
        u32 frames;
        WsView want;
    };
    const Case cases[] = {
        {"inside the layer's list", 0x80120010u, 0, {20, 86, -33, 0, 0}},
        {"uncached address, next frame", 0xA0120010u, 1, {20, 86, -33, 0, 0}},
        {"the list's end", 0x80120100u, 0, {96, 10, 43, 0, 0}},
        {"two frames later", 0x80120010u, 2, {53, 53, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        next_frame(c.frames);
        if (c.frames < 2)
            ws_view_sample();
        gp0_cmd_source_addr = c.src;
        WsView v;
        ws_view_packet(&v);
        expect_view(v, c.want, c.name);
        s_frame_count -= c.frames;
    }

    // Host packets: slot k of the arena holds the packet at base + 4 + 32k with its tag at +24.
    gpu_ws_bg2d_set_host_arena(k_arena, 0x100);
    struct Host {
        const char* name;
        u32 src, tag, shift;
        bool host;
        WsView want;
    };
    const Host hosts[] = {
        {"DNBH: a signed halfword shift", k_arena + 36, 0xC44E4248u, 0x1234FFF0u, true, {34, 64, -16, 3, 5}},
        {"DNBG: the whole word", k_arena + 36, 0x444E4247u, 0x00000010u, true, {66, 32, 16, 3, 5}},
        {"the last slot", k_arena + 4 + 224, 0x444E4247u, 0, true, {50, 48, 0, 3, 5}},
        {"past the arena", k_arena + 4 + 256, 0x444E4247u, 0, false, {}},
        {"between slots", k_arena + 20, 0x444E4247u, 0, false, {}},
        {"a wrong tag", k_arena + 36, 0x444E4249u, 0, false, {}},
    };
    for (const Host& h : hosts) {
        psx_write_word(h.src + 12, h.shift);
        psx_write_word(h.src + 16, 3);
        psx_write_word(h.src + 20, 5);
        psx_write_word(h.src + 24, h.tag);
        gp0_cmd_source_addr = h.src;
        EXPECT_EQ(ws_bg2d_host_packet(), h.host ? (h.src & 0x1FFFFFFF) - 4 : 0u) << h.name;
        EXPECT_EQ(ws_packet_wide_coords(), h.host ? 1 : 0) << h.name;
        if (h.host) {
            WsView v;
            ws_view_packet(&v);
            expect_view(v, h.want, h.name);
        }
        // Host packets keep 16-bit vertex x; others the GPU's 11 bits.
        s32 x, y;
        parse_vertex(0x00200500u, &x, &y);
        EXPECT_EQ(x, h.host ? 0x500 : -0x300) << h.name;
        EXPECT_EQ(y, 0x20) << h.name;
        psx_write_word(h.src + 24, 0);
    }
    // A misaligned base or a size under one slot is no arena.
    gpu_ws_bg2d_set_host_arena(k_arena + 4, 0x100);
    EXPECT_EQ(g_bg2d_host_size, 0u);
    gpu_ws_bg2d_set_host_arena(k_arena, 31);
    EXPECT_EQ(g_bg2d_host_size, 0u);
}

} // namespace
