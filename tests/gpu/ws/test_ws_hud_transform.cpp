// The HUD transforms at a 3:4 squash: S(A, x) rounding, the thirds rule and the grouping's
// joins, a viewport-sized rectangle left alone, the shared-copy offsets, explicit HUD anchors
// and a packet changed since the prepass taking the items from every later packet.
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/ws/ws_fixture.h"

namespace {

class WsHudTransform : public WsTest {
protected:
    void SetUp() override
    {
        WsTest::SetUp();
        squash_hud();
    }
    void TearDown() override
    {
        gp0_cmd_source_addr = 0xFFFFFFFF;
        WsTest::TearDown();
    }
    // GP0 executing words as the packet whose command word is at addr.
    static void execute(u32 addr, const std::vector<u32>& words)
    {
        gp0_cmd_source_addr = addr;
        gp0_words_needed = s32(words.size());
        for (size_t k = 0; k < words.size(); k++)
            gp0_cmd_buf[k] = words[k];
    }
    // The list: one slot, then the rectangles, each its own node from 0x80070000.
    static std::vector<u32> list_of(const std::vector<std::vector<u32>>& packets)
    {
        std::vector<u32> cmd_addrs;
        u32 at = 0x80070000u;
        psx_write_word(at, (at + 4) & 0xFFFFFFu);
        at += 4;
        for (size_t k = 0; k < packets.size(); k++) {
            const u32 next = at + 4 + 4 * u32(packets[k].size());
            psx_write_word(at, u32(packets[k].size()) << 24 | (k + 1 == packets.size() ? 0xFFFFFFu : next & 0xFFFFFFu));
            for (size_t j = 0; j < packets[k].size(); j++)
                psx_write_word(at + 4 + 4 * u32(j), packets[k][j]);
            cmd_addrs.push_back(at + 4);
            at = next;
        }
        gpu_ws_prepass_linked_list(0x80070000u);
        return cmd_addrs;
    }
};

TEST_F(WsHudTransform, SquashRoundsHalvesAwayFromZero)
{
    ASSERT_EQ(ws_xnum, 3);
    ASSERT_EQ(ws_xden, 4);
    const s32 cases[][3] = {{0, 2, 2}, {0, -2, -2}, {0, 1, 1}, {0, -1, -1}, {0, 0, 0}, {0, 6, 5}, {0, -6, -5},
                            {160, 0, 40}, {160, 320, 280}, {320, 0, 80}, {320, 300, 305}};
    for (const auto& c : cases)
        EXPECT_EQ(ws_squash_about(c[0], c[1]), c[2]) << "S(" << c[0] << ", " << c[1] << ")";
    EXPECT_EQ(ws_ui_x(2, 0, 1.0), 2);
    EXPECT_EQ(ws_ui_x(100, 0, 0.5), 38) << "lround(0.5 * 3 * 100 / 4)";
}

TEST_F(WsHudTransform, ThirdsRuleAndGroupJoins)
{
    const s32 thirds[][3] = {{0, 10, 0}, {103, 7, 0}, {103, 8, 160}, {200, 26, 160}, {200, 27, 320}, {310, 10, 320}};
    for (const auto& c : thirds)
        EXPECT_EQ(ws_ui_anchor_for_bounds(c[0], c[1], 320), c[2]) << c[0] << "+" << c[1];
    struct Pair {
        const char* name;
        WsUiGroupItem a, b, between; // between.w == 0: no item between them
        int joined;
    };
    const Pair pairs[] = {
        {"same key 24 apart", {7, 10, 20, 10, 8}, {7, 54, 20, 100, 8}, {9, 200, 0, 200, 0}, 1},
        {"same key 25 apart, not neighbours", {7, 10, 20, 10, 8}, {7, 55, 20, 100, 8}, {9, 200, 1, 200, 1}, 0},
        {"neighbours 24 apart, 4 rows apart", {1, 10, 20, 10, 8}, {2, 54, 20, 22, 8}, {}, 1},
        {"neighbours 25 apart", {1, 10, 20, 10, 8}, {2, 55, 20, 10, 8}, {}, 0},
        {"neighbours 5 rows apart", {1, 10, 20, 10, 8}, {2, 54, 20, 23, 8}, {}, 0},
        {"overlapping columns 4 rows apart", {1, 10, 20, 10, 8}, {2, 25, 20, 22, 8}, {9, 300, 1, 0, 1}, 1},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        WsUiGroupItem items[3] = {p.a, p.between, p.b};
        int n = 3;
        if (p.between.w == 0 && p.between.key == 0) {
            items[1] = p.b;
            n = 2;
        }
        ws_ui_group_assign(items, n, 320, 0, 0);
        EXPECT_EQ(items[n - 1].root == items[0].root, p.joined == 1);
    }
    WsUiGroupItem dense[2] = {{1, 0, 10, 0, 10}, {2, 300, 10, 0, 10}};
    ws_ui_group_assign(dense, 2, 320, 1, 0);
    EXPECT_EQ(dense[0].anchor_x, 160);
    EXPECT_EQ(dense[1].root, 1);
    WsUiGroupItem in_place[1] = {{1, 10, 31, 0, 10}};
    ws_ui_group_assign(in_place, 1, 320, 0, 1);
    EXPECT_EQ(in_place[0].anchor_x, 25);
}

TEST_F(WsHudTransform, ViewportSizedRectangleAndSharedCopies)
{
    const std::vector<u32> small = {0x60FFFFFFu, 0x00140010u, 0x00080020u};
    const auto at = list_of({small});
    ASSERT_EQ(ws_ui_prepass_count, 1u);
    EXPECT_EQ(ws_ui_prepass[0].g.anchor_x, 0);
    // The viewport-sized rectangle is never interface, whatever the prepass said.
    WsUiItem& it = ws_ui_prepass[0];
    const std::vector<u32> full = {0x60FFFFFFu, 0, 240u << 16 | 320u};
    WsPacketSig sig;
    ws_prepass_packet_guard(&sig, full.data(), 3);
    const WsPacketSig kept = it.sig;
    it.sig = sig;
    execute(at[0], full);
    s32 x = 0, y = 0, w = 320, h = 240;
    EXPECT_EQ(ws_auto_ui_transform_rect(&x, &y, &w, &h), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, 320);
    s32 qx[4] = {0, 320, 0, 320}, qy[4] = {0, 0, 240, 240};
    ws_auto_ui_transform_quad(qx, qy);
    EXPECT_EQ(qx[1], 320);
    it.sig = kept;
    // The small one squashes about its group's anchor, moved by the copy being drawn.
    const struct {
        s32 copy, delta;
    } copies[] = {{-1, 0}, {0, -80}, {1, 80}};
    for (const auto& c : copies) {
        ws_shared_ui_copy = c.copy;
        EXPECT_EQ(ws_shared_ui_delta(), c.delta);
        execute(at[0], small);
        s32 rx = 16, ry = 20, rw = 32, rh = 8;
        ASSERT_EQ(ws_auto_ui_transform_rect(&rx, &ry, &rw, &rh), 1);
        EXPECT_EQ(rx, 12 + c.delta);
        EXPECT_EQ(rw, 24);
        EXPECT_EQ(rh, 8);
    }
}

TEST_F(WsHudTransform, ChangedPacketLeavesLaterPacketsWithoutAnItem)
{
    const std::vector<u32> a = {0x60FFFFFFu, 0x00140010u, 0x00080020u}, b = {0x60FFFFFFu, 0x00200120u, 0x00080020u};
    const auto at = list_of({a, b});
    ASSERT_EQ(ws_ui_prepass_count, 2u);
    const u64 transforms = ws_auto_ui_transform_count;
    std::vector<u32> changed = a;
    changed[0] ^= 0x10; // another colour
    execute(at[0], changed);
    EXPECT_EQ(ws_auto_ui_item(), nullptr);
    EXPECT_EQ(ws_ui_prepass_count, 0u);
    EXPECT_EQ(ws_ui_stale_why[1], 1u);
    execute(at[1], b);
    EXPECT_EQ(ws_auto_ui_item(), nullptr);
    s32 x = 0x120, y = 0x20, w = 32, h = 8;
    EXPECT_EQ(ws_auto_ui_transform_rect(&x, &y, &w, &h), 0);
    EXPECT_EQ(ws_auto_ui_transform_count, transforms);
    ws_ui_stale_why[1] = 0;
}

TEST_F(WsHudTransform, ExplicitHudAnchorsPickTheEdges)
{
    const u32 node = 0x80075000u;
    const std::vector<u32> rect = {0x60FFFFFFu, 0x00140064u, 0x00080020u};
    psx_write_word(node, 0x03FFFFFFu);
    for (u32 k = 0; k < 3; k++)
        psx_write_word(node + 4 + 4 * k, rect[k]);
    const struct {
        int side;
        s32 anchor, x;
    } sides[] = {{-3, 0, 75}, {0, 160, 115}, {2, 320, 155}};
    for (const auto& c : sides) {
        ASSERT_EQ(gpu_ws_tag_hud_prim(node, c.side), 1);
        execute(node + 4, rect);
        s32 a = -1;
        EXPECT_EQ(ws_projection_hud_anchor(&a), 1);
        EXPECT_EQ(a, c.anchor);
        s32 x = 100, y = 20, w = 32, h = 8;
        EXPECT_EQ(ws_auto_ui_transform_rect(&x, &y, &w, &h), 1);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(w, 24);
    }
    EXPECT_EQ(ws_hud_tag_stats.hits, 6u);
}

} // namespace

namespace {

// The starts of the runs of white pixels on a row of the first 320 columns.
std::vector<int> white_runs(u32 row)
{
    std::vector<int> lefts;
    for (u32 x = 0; x < 320; x++)
        if (gpu_vram_peek(x, row) == 0x7FFF && (x == 0 || gpu_vram_peek(x - 1, row) != 0x7FFF))
            lefts.push_back(int(x));
    return lefts;
}

// A vertical split screen with both halves drawn lately, its gameplay gate passing; rows 0-31
// cleared.
constexpr u32 k_split_state = 0x80100010u;
void split_screen_on(void)
{
    static const u32 values[] = {5};
    for (u32 w : {0x02000000u, 0u, 32u << 16 | 320u, 0xE3000000u, 0xE4000000u | 239u << 10 | 319u})
        gpu_write_gp0(w);
    gpu_ws_set_netplay_local_viewport(1, 0);
    gpu_ws_set_local_viewport_state_gate(k_split_state, values, 1);
    psx_write_word(k_split_state, 5);
    split_recent_left_age = split_recent_right_age = 0;
}

// GP0 executes the packet at its list address.
void execute_packet(u32 addr, const std::vector<u32>& words)
{
    gp0_next_source_addr = addr;
    for (u32 w : words)
        gpu_write_gp0(w);
    gp0_next_source_addr = 0xFFFFFFFFu;
}

// An interface element straddling the split line of a vertical split screen is shared: GP0
// execution draws it twice, the first copy a quarter of the display to the left of its
// squashed place and the second a quarter to the right. Drawn once, at its squashed place,
// when a half has not been drawn for 9 frames, the gameplay gate fails or no local viewport
// is configured. Quads of every kind are shared like rectangles; an element within one half
// and a triangle of a shared element are not.
TEST_F(WsHudTransform, SharedElementOfASplitScreenIsDrawnOnceIntoEachHalf)
{
    const std::vector<u32> rect = {0x60FFFFFFu, 16u << 16 | 140u, 8u << 16 | 40u}; // x 140..179, y 16..23
    struct Case {
        const char* name;
        int local;
        u8 left_age;
        u32 state;
        std::vector<int> lefts; // where the drawn copies start
    };
    const Case cases[] = {
        {"split screen", 1, 8, 5, {65, 225}},
        {"a half not drawn for 9 frames", 1, 9, 5, {145}},
        {"the gameplay gate fails", 1, 0, 6, {145}},
        {"no local viewport", 0, 0, 5, {145}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        split_screen_on();
        const auto at = list_of({rect});
        ASSERT_EQ(ws_ui_prepass_count, 1u);
        EXPECT_EQ(ws_ui_prepass[0].straddle, 1);
        EXPECT_EQ(ws_ui_prepass[0].g.anchor_x, 160);
        gpu_ws_set_netplay_local_viewport(c.local, 0);
        split_recent_left_age = c.left_age;
        psx_write_word(k_split_state, c.state);
        execute_packet(at[0], rect);
        EXPECT_EQ(ws_shared_ui_copy, -1);
        EXPECT_EQ(white_runs(20), c.lefts);
        for (int left : c.lefts) {
            EXPECT_EQ(gpu_vram_peek(u32(left + 29), 20), 0x7FFF) << "30 wide";
            EXPECT_EQ(gpu_vram_peek(u32(left + 30), 20), 0) << "30 wide";
        }
    }
    // Flat, raw semi-transparent textured, gouraud and raw shaded textured quads (opaque white
    // texels at VRAM x 640), the first and last of each quad range.
    for (u32 w : {0xA0000000u, 640u, 8u << 16 | 64u})
        gpu_write_gp0(w);
    for (int k = 0; k < 64 * 8 / 2; k++)
        gpu_write_gp0(0x7FFF7FFFu);
    const u32 page = 10u | 2u << 7;
    const std::vector<std::vector<u32>> quads = {
        {0x28FFFFFFu, 16u << 16 | 140u, 16u << 16 | 180u, 24u << 16 | 140u, 24u << 16 | 180u},
        {0x2F808080u, 16u << 16 | 140u, 0u, 16u << 16 | 180u, page << 16 | 40u, 24u << 16 | 140u, 8u << 8,
         24u << 16 | 180u, 8u << 8 | 40u},
        {0x38FFFFFFu, 16u << 16 | 140u, 0xFFFFFFu, 16u << 16 | 180u, 0xFFFFFFu, 24u << 16 | 140u, 0xFFFFFFu,
         24u << 16 | 180u},
        {0x3F808080u, 16u << 16 | 140u, 0u, 0x808080u, 16u << 16 | 180u, page << 16 | 40u, 0x808080u,
         24u << 16 | 140u, 8u << 8, 0x808080u, 24u << 16 | 180u, 8u << 8 | 40u},
    };
    for (const std::vector<u32>& quad : quads) {
        SCOPED_TRACE(testing::Message() << "quad 0x" << std::hex << (quad[0] >> 24));
        split_screen_on();
        const auto at = list_of({quad});
        ASSERT_EQ(ws_ui_prepass_count, 1u);
        EXPECT_EQ(ws_ui_prepass[0].straddle, 1);
        execute_packet(at[0], quad);
        EXPECT_EQ(white_runs(20), (std::vector<int>{65, 225}));
    }
    struct Single {
        const char* name;
        std::vector<std::vector<u32>> list;
        u32 row;
    };
    const Single singles[] = {
        {"within one half", {{0x60FFFFFFu, 16u << 16 | 100u, 8u << 16 | 40u}}, 20}, // x 100..139
        {"a triangle inside the shared rectangle",
         {rect, {0x20FFFFFFu, 17u << 16 | 142u, 17u << 16 | 176u, 22u << 16 | 142u}},
         18},
    };
    for (const Single& c : singles) {
        SCOPED_TRACE(c.name);
        split_screen_on();
        const auto at = list_of(c.list);
        ASSERT_EQ(ws_ui_prepass_count, c.list.size());
        EXPECT_EQ(ws_ui_prepass[c.list.size() - 1].straddle, c.list.size() > 1);
        execute_packet(at.back(), c.list.back());
        EXPECT_EQ(white_runs(c.row).size(), 1u) << "drawn once";
    }
    gpu_ws_set_netplay_local_viewport(0, 0);
    gpu_ws_set_local_viewport_state_gate(0, nullptr, 0);
    split_recent_left_age = split_recent_right_age = 255;
}

// The rectangle range ends with the 16 x 16 sprite; native wide never shares an element (each
// half widens by its own viewport); and exactly two copies are drawn, which an additive
// semi-transparent element shows where a third would land on one of them.
TEST_F(WsHudTransform, SharedElementRangeEndNativeWideAndTwoCopies)
{
    for (u32 w : {0xA0000000u, 640u, 8u << 16 | 16u})
        gpu_write_gp0(w);
    for (int k = 0; k < 16 * 8 / 2; k++)
        gpu_write_gp0(0x7FFF7FFFu);
    const std::vector<u32> sprite = {0x7F808080u, 16u << 16 | 152u, 0u}; // x 152..167
    split_screen_on();
    auto at = list_of({sprite});
    ASSERT_EQ(ws_ui_prepass_count, 1u);
    EXPECT_EQ(ws_ui_prepass[0].straddle, 1);
    gpu_write_gp0(0xE1000000u | 10u | 2u << 7);
    execute_packet(at[0], sprite);
    EXPECT_EQ(white_runs(20), (std::vector<int>{74, 234})) << "the sprite shared";

    const std::vector<u32> rect = {0x60FFFFFFu, 16u << 16 | 140u, 8u << 16 | 40u};
    split_screen_on();
    at = list_of({rect});
    native_wide(16, 9); // switched after the prepass, within the frame
    ASSERT_EQ(ws_ui_prepass_count, 1u);
    execute_packet(at[0], rect);
    EXPECT_EQ(white_runs(20).size(), 1u) << "native wide draws it once";

    squash_hud();
    const std::vector<u32> glass = {0x62404040u, 16u << 16 | 140u, 8u << 16 | 40u}; // B + F, 8 per channel
    split_screen_on();
    at = list_of({glass});
    ASSERT_EQ(ws_ui_prepass_count, 1u);
    gpu_write_gp0(0xE1000000u | 1u << 5);
    execute_packet(at[0], glass);
    for (u32 x : {65u, 94u, 225u, 254u})
        EXPECT_EQ(gpu_vram_peek(x, 20), 0x2108) << "x " << x << ": one copy added";
    EXPECT_EQ(gpu_vram_peek(95, 20), 0);
    EXPECT_EQ(gpu_vram_peek(145, 20), 0) << "nothing at the squashed place";
    gpu_write_gp0(0xE1000000u);
    gpu_ws_set_netplay_local_viewport(0, 0);
    gpu_ws_set_local_viewport_state_gate(0, nullptr, 0);
    split_recent_left_age = split_recent_right_age = 255;
}

} // namespace
