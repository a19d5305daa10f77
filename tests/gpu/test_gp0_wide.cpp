// The GPU core's native-wide branches, run through GP0 on the recording renderer: a split
// screen's black centre bar (rectangle, quad, line) drawn alone in the 4:3 picture, the
// margin clear of a tagged reveal rectangle, the margin pieces of a tagged screen-mask band,
// and background host tiles kept in place with their mirror and texture-bank words.
#include <string>
#include <vector>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/recording_backend.h"
#include "tests/gpu/ws/ws_fixture.h"

namespace {

// Guest RAM address the tests use for the packet they tag and draw. The word here is the list
// header and the GP0 words start 4 bytes on; the tag functions take the header's address, not the
// first command word's.
constexpr u32 k_node = 0x80110000u;

// Packs a vertex or a size the way GP0 takes it, y in the high half and x in the low. The mask on
// x keeps a negative value's sign bits out of y: xy(-10, 40) is 0x0028FFF6.
u32 xy(s32 x, s32 y) { return u32(y) << 16 | (u32(x) & 0xFFFF); }

// Fixture that puts GP0 on the recording renderer with the wide picture switched on. Tags,
// widescreen settings and split-screen ages are globals that outlive a test, so both ends of the
// fixture put them back.
class Gp0Wide : public GpuTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the lines after it write to the GPU it has set up;
        // the widescreen defaults and the empty tag list then give each test the same start.
        GpuTest::SetUp();
        WsTest::ws_defaults();
        WsTest::clear_tags();
        gpu_write_gp1(0x03000000u); // display on
        open_draw_area();
        g_rec_wide = true;
    }
    void TearDown() override
    {
        g_rec_wide = false;
        gp0_next_source_addr = 0xFFFFFFFF;
        // The split-screen test sets both ages to 0; without this a later test would still see
        // viewports that look recent.
        split_recent_left_age = split_recent_right_age = 255;
        WsTest::ws_defaults();
        GpuTest::TearDown();
    }
    static void gp0(const std::vector<u32>& words)
    {
        // GP0 finds the command boundaries itself, so one vector may hold several commands in a
        // row.
        for (u32 w : words)
            gpu_write_gp0(w);
    }
    // The packet as a display-list node at addr in guest RAM.
    static void put_node(u32 addr, const std::vector<u32>& words)
    {
        // The header carries the word count in its top byte and the end-of-list mark in the low 24
        // bits, so four words give 0x04FFFFFF. A packet must stay below 256 words or the count no
        // longer fits.
        psx_write_word(addr, u32(words.size()) << 24 | 0xFFFFFFu);
        for (size_t k = 0; k < words.size(); k++)
            psx_write_word(addr + 4 + 4 * u32(k), words[k]);
    }
    // The packet put at addr and executed from there: every renderer call it made.
    static std::vector<std::string> from_ram(u32 addr, const std::vector<u32>& words)
    {
        put_node(addr, words);
        // The source address is that of the first command word, just past the header, which lets
        // the core connect the packet with a tag made on its node. It has to be set before the
        // first word goes in.
        gp0_next_source_addr = addr + 4;
        // Cleared after the set-up and right before the packet, so offset or drawing area commands
        // sent earlier do not show up in the result.
        g_rec_log.clear();
        gp0(words);
        // Put back at once; otherwise register writes sent through gp0 by the next case would
        // still carry this node's address.
        gp0_next_source_addr = 0xFFFFFFFF;
        return rec_calls("");
    }
    // Keeps the calls that begin with the prefix, in the order they were made. A short prefix also
    // takes longer names: "tex_rect" matches "tex_rect_scaled" too, which the tile and strip tests
    // use to count both forms.
    static std::vector<std::string> only(const std::vector<std::string>& calls, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const auto& s : calls)
            if (s.compare(0, prefix.size(), prefix) == 0)
                out.push_back(s);
        return out;
    }
};

TEST_F(Gp0Wide, SplitScreenCentreBarsAreDrawnAloneInTheFourByThreePicture)
{
    WsTest::native_wide(16, 9);
    gpu_ws_set_local_viewport_native_wide(1);
    split_recent_left_age = split_recent_right_age = 0;
    GpuDisplayInfo di;
    gpu_get_display_info(&di);
    // The centre column in VRAM coordinates, hence the added vram_x. For a 320-wide picture at x =
    // 0, c is 160, the two-pixel bar covers columns 159 and 160, and the line runs down column
    // 160.
    const s32 c = s32(di.vram_x) + s32(di.width) / 2, h = s32(di.height);
    ASSERT_GT(h, 0);
    const std::string bar = "flat_rect " + std::to_string(c - 1) + " 0 2 " + std::to_string(h) + " 0";
    // A line's end point is itself drawn, so a full-height line ends at h - 1 where the rectangle
    // and the quad use h.
    const std::string line = "line " + std::to_string(c) + " 0 " + std::to_string(c) + " " + std::to_string(h - 1) + " 0";
    struct Case {
        const char* name;
        int split; // local viewports configured
        s32 offset_x;
        std::vector<u32> words;
        std::string want; // the bar drawn alone, "" when drawn (or not) as usual
    };
    // The refused cases each depart from an accepted one in a single respect: position, height,
    // colour, blending, vertex order, shading or the split itself. With the offset at 10 the
    // rectangle starts at c - 11 and lands on c - 1, so the match is made after the offset. Lines
    // are accepted on either of the two middle columns, c - 1 and c, but not on c + 1.
    const Case cases[] = {
        {"rectangle", 1, 0, {0x60000000u, xy(c - 1, 0), xy(2, h)}, bar},
        {"rectangle through the offset", 1, 10, {0x60000000u, xy(c - 11, 0), xy(2, h)}, bar},
        {"rectangle two pixels left", 1, 0, {0x60000000u, xy(c - 2, 0), xy(2, h)}, ""},
        {"rectangle from y = 1", 1, 0, {0x60000000u, xy(c - 1, 1), xy(2, h)}, ""},
        {"rectangle a line short", 1, 0, {0x60000000u, xy(c - 1, 0), xy(2, h - 1)}, ""},
        {"rectangle not black", 1, 0, {0x60000001u, xy(c - 1, 0), xy(2, h)}, ""},
        {"rectangle semi-transparent", 1, 0, {0x62000000u, xy(c - 1, 0), xy(2, h)}, ""},
        {"rectangle without a split", 0, 0, {0x60000000u, xy(c - 1, 0), xy(2, h)}, ""},
        {"quad", 1, 0, {0x28000000u, xy(c - 1, 0), xy(c + 1, 0), xy(c - 1, h), xy(c + 1, h)}, bar},
        {"quad not a rectangle", 1, 0, {0x28000000u, xy(c - 1, 0), xy(c + 1, 0), xy(c + 1, h), xy(c - 1, h)}, ""},
        {"quad without a split", 0, 0, {0x28000000u, xy(c - 1, 0), xy(c + 1, 0), xy(c - 1, h), xy(c + 1, h)}, ""},
        {"line", 1, 0, {0x40000000u, xy(c, 0), xy(c, h - 1)}, line},
        {"line upwards, left of centre", 1, 0, {0x40000000u, xy(c - 1, h - 1), xy(c - 1, 0)},
         "line " + std::to_string(c - 1) + " " + std::to_string(h - 1) + " " + std::to_string(c - 1) + " 0 0"},
        {"line right of centre", 1, 0, {0x40000000u, xy(c + 1, 0), xy(c + 1, h - 1)}, ""},
        {"line two lines short", 1, 0, {0x40000000u, xy(c, 0), xy(c, h - 2)}, ""},
        {"shaded line", 1, 0, {0x50000000u, xy(c, 0), 0, xy(c, h - 1)}, ""},
    };
    for (const Case& t : cases) {
        gpu_ws_set_netplay_local_viewport(t.split, 0);
        // Sent for every case, even with offset 0, because the drawing offset stays in force and
        // the 10 of the second case would otherwise shift the ones after it.
        gp0({0xE5000000u | (u32(t.offset_x) & 0x7FF)});
        // Checks that the split is really on or off before drawing; without it a refused case
        // could pass just because the layout had not taken effect.
        ASSERT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), t.split) << t.name;
        g_rec_log.clear();
        gp0(t.words);
        const std::vector<std::string> got = rec_calls("");
        std::vector<std::string> drawn;
        // Blending and offset calls are state changes whose presence does not matter here. What
        // remains is the order of wide-picture switches and drawing.
        for (const auto& s : got)
            if (s.rfind("semi", 0) != 0 && s.rfind("offset", 0) != 0)
                drawn.push_back(s);
        // For a refused case the test asks just that the wide picture was not switched off; how
        // the shape is then drawn is left open.
        if (t.want.empty()) {
            EXPECT_TRUE(only(got, "wide_disable").empty()) << t.name;
            continue;
        }
        // The order is the point: wide picture off, the bar once, then the wide target bound again
        // for the displayed buffer. Leaving out the last step would keep later drawing out of the
        // margins.
        const std::vector<std::string> want = {"wide_disable", t.want, "wide_target " + std::to_string(di.vram_x)};
        EXPECT_EQ(drawn, want) << t.name;
    }
}

TEST_F(Gp0Wide, TaggedRevealRectanglesClearTheMarginsOfTheirRows)
{
    GpuDisplayInfo di;
    gpu_get_display_info(&di);
    struct Case {
        const char* name;
        int mode, tagged;
        s32 y, h, area_bottom, offset_y;
        std::string want; // "first count", "" for no clear
    };
    // The drawing area's bottom row is inclusive: rows 20 to 49 cut at 39 leave 20 to 39, which is
    // 20 rows. The offset is added first, so y = 20 with offset 5 starts the clear at 25, and a
    // rectangle starting at 50 below an area ending at 39 clears nothing.
    const Case cases[] = {
        {"rows inside the area", 2, 1, 20, 30, 511, 0, "20 30"},
        {"through the offset", 2, 1, 20, 30, 511, 5, "25 30"},
        {"cut at the area's bottom", 2, 1, 20, 30, 39, 0, "20 20"},
        {"wholly below the area", 2, 1, 50, 30, 39, 0, ""},
        {"not tagged", 2, 0, 20, 30, 511, 0, ""},
        {"squash", 1, 1, 20, 30, 511, 0, ""},
    };
    for (const Case& t : cases) {
        WsTest::clear_tags();
        const std::vector<u32> words = {0x64000000u, xy(10, t.y), 0, xy(40, t.h)};
        // The packet must be in RAM before it is tagged, because the tag call gets nothing but the
        // node's address.
        put_node(k_node, words);
        // Tagging is done in native-wide for all cases and the case's own mode is set afterwards.
        // The squash case therefore holds an accepted tag, and its missing clear is down to the
        // mode.
        WsTest::native_wide(16, 9);
        if (t.tagged) {
            ASSERT_EQ(gpu_ws_tag_black_reveal_rect(k_node), 1) << t.name;
        }
        gpu_ws_configure(16, 9, 0, 0, t.mode);
        gp0({0xE3000000u, 0xE4000000u | u32(t.area_bottom) << 10 | 1023, 0xE5000000u | u32(t.offset_y) << 11});
        const auto clears = only(from_ram(k_node, words), "wide_clear_margins");
        if (t.want.empty())
            EXPECT_TRUE(clears.empty()) << t.name;
        else
            EXPECT_EQ(clears, std::vector<std::string>{"wide_clear_margins " + std::to_string(di.vram_x) + " " +
                                                       t.want + " 0 3"})
                << t.name;
    }
}

TEST_F(Gp0Wide, TaggedScreenMaskBandsGoOnOverTheMargins)
{
    WsTest::native_wide(16, 9);
    gpu_ws_set_nw_hud_corners(1);
    // The expected pieces below have this margin written into them. 16:9 is a third wider than
    // 4:3, so each side gains a sixth of the width: 320 / 6 is 53.3, rounded to 53.
    ASSERT_EQ(draw_area_wide_x_margin(), 53);
    GpuDisplayInfo di;
    gpu_get_display_info(&di);
    const s32 h = s32(di.height);
    ASSERT_GT(h, 100);
    // The margins are columns -53 to -1 and 320 to 372. The trailing 2 is the colour in 15-bit
    // form: red 0x10 shifted right by 3.
    const std::string hs = std::to_string(h), top_left = "-53 0 53 40 2", top_right = "320 0 53 40 2";
    struct Case {
        const char* name;
        u32 op;
        s32 x0, y0, x1, y1;
        int tagged, changed;
        std::vector<std::string> want; // flat rectangles drawn, "x y w h colour"
        s32 tri_x; // x of the first triangle's first vertex (none for a semi-transparent band)
    };
    // A margin piece fills just what the band leaves open. A band from -10 to 330 needs 43 columns
    // per side, -53 to -11 and 330 to 372, and one from -60 to 380 needs none. A full-height band
    // goes on at the side it touches, and a band touching neither top nor bottom gets no pieces.
    // Without a valid tag the left-hand quad starts at -53 instead of 0, so tri_x tells the two
    // treatments apart.
    const Case cases[] = {
        {"top band across", 0x28, 0, 0, 320, 40, 1, 0, {top_left, top_right}, 0},
        {"bottom band across", 0x28, 0, h - 40, 320, h, 1, 0,
         {"-53 " + std::to_string(h - 40) + " 53 40 2", "320 " + std::to_string(h - 40) + " 53 40 2"}, 0},
        {"band past both edges", 0x28, -10, 0, 330, 40, 1, 0, {"-53 0 43 40 2", "330 0 43 40 2"}, -10},
        {"band over both margins", 0x28, -60, 0, 380, 40, 1, 0, {}, -60},
        {"full-height band at the left", 0x28, 0, 0, 100, h, 1, 0, {"-53 0 53 " + hs + " 2"}, 0},
        {"full-height band at the right", 0x28, 220, 0, 320, h, 1, 0, {"320 0 53 " + hs + " 2"}, 220},
        {"band across the middle", 0x28, 0, 100, 320, 140, 1, 0, {}, 0},
        {"semi-transparent top band", 0x2A, 0, 0, 320, 40, 1, 0, {top_left, top_right, "0 0 320 40 2"}, 0},
        {"changed since tagging", 0x28, 0, 0, 100, h, 1, 1, {}, -53},
        {"not tagged", 0x28, 0, 0, 100, h, 0, 0, {}, -53},
    };
    for (const Case& t : cases) {
        WsTest::clear_tags();
        // Corners go in GP0's quad order: top left, top right, bottom left, bottom right.
        std::vector<u32> words = {t.op << 24 | 0x10u, xy(t.x0, t.y0), xy(t.x1, t.y0), xy(t.x0, t.y1), xy(t.x1, t.y1)};
        put_node(k_node, words);
        if (t.tagged) {
            ASSERT_EQ(gpu_ws_tag_screen_mask_quad(k_node), 1) << t.name;
        }
        // Flips the lowest red bit after tagging. 0x10 and 0x11 both become 2 in 15-bit colour, so
        // the picture would look the same, yet the tag must no longer apply because the packet's
        // words differ from those tagged.
        if (t.changed)
            words[0] ^= 1;
        const auto got = from_ram(k_node, words);
        std::vector<std::string> want;
        for (const std::string& r : t.want)
            want.push_back("flat_rect " + r);
        EXPECT_EQ(only(got, "flat_rect"), want) << t.name;
        const auto tris = only(got, "flat_tri");
        // The opaque band itself is drawn as two triangles, while the semi-transparent one appears
        // as a rectangle after its margin pieces and has no triangle to check.
        if (t.op == 0x28) {
            ASSERT_EQ(tris.size(), 2u) << t.name;
            EXPECT_EQ(tris[0].rfind("flat_tri " + std::to_string(t.tri_x) + " ", 0), 0u) << t.name << ": " << tris[0];
        }
    }
}

TEST_F(Gp0Wide, EachCommandReadsTheDisplayAfresh)
{
    // What a command works out once is never carried into the next: a display narrowed between
    // two full-screen rectangles narrows the margins the second is widened by.
    WsTest::native_wide(16, 9);
    GpuDisplayInfo di;
    gpu_get_display_info(&di);
    const s32 h = s32(di.height);
    struct Case {
        u32 gp1;
        s32 width, margin;
    };
    // The margin is a sixth of the width to the nearest pixel: 320 gives 53 and a rectangle 426
    // wide from -53, 256 gives 43 and one 342 wide from -43. Going back to 320 shows that the
    // narrow margin is not kept either.
    for (const Case& t : {Case{0x08000001u, 320, 53}, Case{0x08000000u, 256, 43}, Case{0x08000001u, 320, 53}}) {
        gpu_write_gp1(t.gp1);
        g_rec_log.clear();
        gp0({0x60000010u, xy(0, 0), xy(t.width, h)});
        EXPECT_EQ(only(rec_calls(""), "flat_rect"),
                  std::vector<std::string>{"flat_rect " + std::to_string(-t.margin) + " 0 " +
                                           std::to_string(t.width + 2 * t.margin) + " " + std::to_string(h) + " 2"})
            << t.width;
    }
}

TEST_F(Gp0Wide, TaggedStripsRepeatAtTheirPeriodIntoBothMargins)
{
    WsTest::native_wide(16, 9);
    ASSERT_EQ(draw_area_wide_x_margin(), 53);
    struct Case {
        const char* name;
        s32 x, period, area_right;
        int tagged;
        std::vector<s32> want; // x of every piece drawn, the rectangle itself first
    };
    // The picture spans 0..319 with 53 margin pixels each side; the strip is 40 wide.
    const Case cases[] = {
        {"period 40 from x = 0", 0, 40, 319, 1, {0, -40, -80, 320, 360}},
        {"period 100 from x = 150", 150, 100, 319, 1, {150, -50, 350}},
        {"a period wider than the margins", 100, 400, 319, 1, {100}},
        {"a drawing area narrower than the view", 0, 40, 159, 1, {0}},
        {"not tagged", 0, 40, 319, 0, {0}},
    };
    for (const Case& t : cases) {
        WsTest::clear_tags();
        const std::vector<u32> words = {0x64808080u, xy(t.x, 10), 0, xy(40, 8)};
        put_node(k_node, words);
        if (t.tagged) {
            ASSERT_EQ(gpu_ws_tag_repeat_rect(k_node, t.period), 1) << t.name;
        }
        // Set for each case so the narrow area of one does not carry over to the next.
        gp0({0xE3000000u, 0xE4000000u | 511u << 10 | u32(t.area_right)});
        std::vector<std::string> want;
        for (s32 x : t.want)
            want.push_back("tex_rect " + std::to_string(x) + " 10 40 8 0 0 0 0 0");
        EXPECT_EQ(only(from_ram(k_node, words), "tex_rect"), want) << t.name;
    }
}

TEST_F(Gp0Wide, ScreenTaggedStripsTileTheSquashedView)
{
    WsTest::squash(16, 9); // 3:4
    // A 32-wide strip at x = 0 showing texture columns 8..39.
    const std::vector<u32> words = {0x64808080u, xy(0, 10), 8, xy(32, 16)};
    put_node(k_node, words);
    // Period 64 about 160: the view 0..320 is -54..374 before the squash, so the copies from
    // x = -8 (the strip starts at texture column 0) at k = -1..5 cover it, each 24 wide.
    ASSERT_GT(gpu_ws_tag_tiled_strip(k_node, 160, 64, 32), 0);
    // Each copy is squashed by 3/4 about 160: k = -1 starts at -72, and 160 - 232 * 3/4 is -14; k
    // = 5 starts at 312 and lands on 274. Steps of 64 become 48 and a width of 32 becomes 24.
    std::vector<std::string> want;
    for (s32 x : {-14, 34, 82, 130, 178, 226, 274})
        want.push_back("tex_rect_scaled " + std::to_string(x) + " 10 24 16 0 0 32 16 0 0 0");
    EXPECT_EQ(only(from_ram(k_node, words), "tex_rect"), want);

    struct Case {
        const char* name;
        s32 span, tile; // span 0: a plain screen tag
    };
    // Both tags are accepted, yet the strip is drawn once. A period of 2 over a view some 428 wide
    // would need over 200 copies, past the limit, and a plain screen tag has no period to repeat
    // by.
    for (const Case& t : {Case{"more than 128 copies", 2, 2}, Case{"a screen tag without a period", 0, 0}}) {
        WsTest::clear_tags();
        ASSERT_GT(t.span ? gpu_ws_tag_tiled_strip(k_node, 160, t.span, t.tile) : gpu_ws_tag_screen_prim(k_node, 160), 0)
            << t.name;
        EXPECT_EQ(only(from_ram(k_node, words), "tex_rect").size(), 1u) << t.name;
    }
}

TEST_F(Gp0Wide, BackgroundHostTilesStayInPlaceWithTheirMirrorAndBank)
{
    // The two tag words differ in how the shift word is read: as one full word, or as a low
    // halfword of shift with a high halfword naming a texture bank.
    constexpr u32 k_arena = 0x80120000u, k_tag = 0x444E4247u, k_tag_s16 = 0x444E4248u;
    WsTest::native_wide(16, 9);
    gpu_ws_set_nw_hud_corners(1);
    // Room for four 32-byte slots, of which the cases use the first three. The node at 0x80110000
    // lies below the arena.
    gpu_ws_bg2d_set_host_arena(k_arena, 4 * 32);
    // A 16x16 textured tile at (20, 30), texture (32, 48), palette at (64, 120).
    const std::vector<u32> words = {0x7C808080u, xy(20, 30), 120u << 22 | 4u << 16 | 48u << 8 | 32u};
    struct Case {
        const char* name;
        u32 node, tag, shift_word;
        std::string want; // "" for nothing drawn
    };
    // Mirroring is the tag's top bit: the texture column then runs from 47 down towards 31, its
    // exclusive end, instead of up from 32. The same shift word 0x00050000 is harmless under the
    // full-word tag but names bank 5 under the halfword tag, and nothing is drawn. Outside the
    // arena the tag has no effect and the tile moves by the 53-pixel margin, from 20 to -33.
    const Case cases[] = {
        {"full-word shift", k_arena, k_tag, 0x00050000u, "tex_rect 20 30 16 16 32 48 64 120 0"},
        {"mirrored", k_arena + 32, k_tag | 0x80000000u, 0, "tex_rect_scaled 20 30 16 16 47 48 31 64 64 120 0"},
        {"halfword shift, no bank", k_arena + 64, k_tag_s16, 0x0000FFF0u, "tex_rect 20 30 16 16 32 48 64 120 0"},
        {"halfword shift naming a bank", k_arena + 64, k_tag_s16, 0x00050000u, ""},
        {"outside the arena: placed like any interface tile", 0x80110000u, k_tag, 0,
         "tex_rect -33 30 16 16 32 48 64 120 0"},
    };
    for (const Case& t : cases) {
        // The slot holds the header, three packet words, then the shift word at byte 16 and the
        // tag at byte 28. from_ram rewrites just the first 16 bytes, so both survive it; they are
        // written for every case because two cases share a slot.
        psx_write_word(t.node + 4 + 12, t.shift_word);
        psx_write_word(t.node + 4 + 24, t.tag);
        const auto got = from_ram(t.node, words);
        std::vector<std::string> tiles = only(got, "tex_rect");
        if (t.want.empty())
            EXPECT_TRUE(tiles.empty()) << t.name;
        else
            EXPECT_EQ(tiles, std::vector<std::string>{t.want}) << t.name;
    }
}

} // namespace
