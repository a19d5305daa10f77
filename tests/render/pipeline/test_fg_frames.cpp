// Frame generation's capture on hand-made command streams: geometry sources matched to the
// next triangle only and only within 1.5 pixels, the remembered frame buffers and when a
// present finishes a list, the conversion into primitives (draw areas outside the frame, the
// two hashes), the choice of the next list with and without a pending plan, the reasons a
// pair cannot be planned, and allocation failures that leave a list invalid.
#include "render/pipeline/fg_frames.h"
#include "render/pipeline/fg_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Words = std::vector<uint32_t>;

struct Hooks {
    int pending = 0;
    int ended = 0;
    int32_t scale = 2;
};

FgFrameHooks hooks_for(Hooks* h)
{
    FgFrameHooks k{};
    k.seed_state = [](void*, int32_t s[FG_STATE_WORDS]) {
        s[FG_ST_AREA_X2] = 1023;
        s[FG_ST_AREA_Y2] = 511;
    };
    k.finish_info = [](void* u, int32_t* ww, int32_t* wo, int32_t* sc) {
        *ww = 0;
        *wo = 0;
        *sc = static_cast<Hooks*>(u)->scale;
    };
    k.plan_pending = [](void* u) { return static_cast<Hooks*>(u)->pending; };
    k.end_pending = [](void* u) {
        static_cast<Hooks*>(u)->ended++;
        static_cast<Hooks*>(u)->pending = 0;
    };
    k.user = h;
    return k;
}

class FgFramesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const FgFrameHooks k = hooks_for(&hooks);
        fg_frames_init(&f, &k);
    }
    void TearDown() override
    {
        fg_alloc_fail_nth(-1);
        fg_frames_free(&f);
    }

    void cmd(int id, const Words& w) { fg_capture(&f, id, 0, w.data(), uint32_t(w.size() * 4)); }
    void area(int x1, int y1, int x2, int y2) { cmd(20, {u(x1), u(y1), u(x2), u(y2)}); }
    void flat(int x0, int y0, int x1, int y1, int x2, int y2, uint32_t c = 0x7FFF)
    {
        cmd(9, {u(x0), u(y0), u(x1), u(y1), u(x2), u(y2), c});
    }
    // A textured triangle with fixed texture coordinates (the same sprite wherever it is).
    void textured(int x0, int y0, int x1, int y1, int x2, int y2, int tp = 8)
    {
        cmd(11, {u(x0), u(y0), 0, 0, u(x1), u(y1), 16, 0, u(x2), u(y2), 0, 16, 0, 480, u(tp)});
    }
    void source(uint32_t id, const int32_t xy[6])
    {
        Words w(21, 0);
        for (int k = 0; k < 3; k++)
            w[k] = id + uint32_t(k);
        for (int i = 0; i < 6; i++)
            w[3 + i] = uint32_t(xy[i]);
        for (int i = 0; i < 9; i++)
            w[9 + i] = uint32_t(100 * (i + 1));
        for (int k = 0; k < 3; k++)
            w[18 + k] = 256;
        cmd(FG_SOURCE_COMMAND, w);
    }
    // A VRAM present of a 320 x 240 frame at (x, y); 1 when a plan may use the pair.
    int present(int x, int y, int w = 320, int h = 240)
    {
        const uint32_t args[6] = {u(x), u(y), u(w), u(h), 1, 0};
        const FgFrameRect r = fg_present_rect(31, args, 0, 0);
        fg_present_buffers(&f, r);
        return fg_present_finish(&f, 31, args, r);
    }
    static uint32_t u(int v) { return uint32_t(v); }
    const FgFrameList& newest() const { return f.l[f.newer]; }

    Hooks hooks;
    FgFrames f;
};

TEST_F(FgFramesTest, SourcesMatchOnlyTheNextTriangleWithinTolerance)
{
    present(0, 0); // remembers the frame buffer
    area(0, 0, 319, 239);
    const int32_t at[6] = {10, 10, 50, 10, 10, 50};
    struct Case {
        int dx;        // offset of the triangle's first vertex from the source
        bool matched;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        source(100, at);
        flat(10 + c.dx, 10, 50, 10, 10, 50);
        flat(10, 10, 50, 10, 10, 50); // the same source is not used twice
    }
    // Precise coordinates (16.16) take the place of the integers: 1.25 px off still matches.
    cmd(5, {1, u(int(11.25 * 65536)), u(10 << 16), u(50 << 16), u(10 << 16), u(10 << 16), u(50 << 16)});
    source(200, at);
    flat(30, 30, 60, 30, 30, 60);
    EXPECT_EQ(f.src_seen, 4u);
    ASSERT_EQ(f.nraw, 7u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(f.raw[2 * i].source_id[0] != 0, cases[i].matched) << cases[i].dx;
        EXPECT_EQ(f.raw[2 * i + 1].source_id[0], 0u) << cases[i].dx;
    }
    EXPECT_EQ(f.raw[0].source_id[2], 102u);
    EXPECT_FLOAT_EQ(f.raw[0].pos[8], 900);
    EXPECT_FLOAT_EQ(f.raw[0].proj[1], 256);
    EXPECT_EQ(f.raw[6].source_id[0], 200u);
    EXPECT_FLOAT_EQ(f.raw[6].sx[0], 11.25f);
    EXPECT_EQ(f.pc_valid, 0);
    // Every kept command since the first triangle bound the list to its frame buffer is in it;
    // the source records are not.
    EXPECT_EQ(f.l[f.cur].count, 6u + 1 + 1);
}

TEST_F(FgFramesTest, FrameBuffersAndWhenAPresentFinishesAList)
{
    present(0, 0);
    present(0, 256);
    area(0, 256, 319, 495);
    flat(0, 256, 10, 256, 0, 266);
    EXPECT_EQ(f.cur_buf, 1);
    // Presenting the other buffer again (unchanged position) leaves this list recording.
    const int cur = f.cur;
    present(0, 0);
    EXPECT_EQ(f.cur, cur);
    EXPECT_EQ(f.cur_buf, 1);
    EXPECT_EQ(f.nraw, 1u);
    // A new size at a known position replaces the entry.
    present(0, 0, 256, 240);
    EXPECT_EQ(f.nbuf, 2);
    EXPECT_EQ(f.buf[0].w, 256);
    // Presenting the drawn buffer finishes the list.
    EXPECT_EQ(present(0, 256), 1);
    EXPECT_EQ(f.newer, cur);
    EXPECT_EQ(f.cur_buf, -1);
    EXPECT_TRUE(newest().valid);
    EXPECT_EQ(newest().y, 256);
    EXPECT_EQ(newest().present_words[0], 1);
    EXPECT_EQ(newest().scale, 2);
    // Two more buffers fill the four; a fifth drops the oldest and forgets the current one.
    present(320, 0);
    present(320, 256);
    area(320, 256, 639, 495);
    flat(320, 256, 330, 256, 320, 266);
    EXPECT_EQ(f.cur_buf, 3);
    present(640, 0);
    EXPECT_EQ(f.nbuf, 4);
    EXPECT_EQ(f.buf[0].y, 256);
    EXPECT_EQ(f.buf[3].x, 640);
    EXPECT_EQ(f.cur_buf, -1);
}

TEST_F(FgFramesTest, PrimitivesOutsideTheFrameAndTheTwoHashes)
{
    present(0, 0);
    cmd(7, {0, 0, 16, 16, 0});   // a fill binds the list to the frame buffer
    area(400, 0, 719, 239);      // another buffer's area, nowhere near the frame
    flat(400, 0, 410, 0, 400, 10);
    present(0, 0);
    const FgFrameList& a = newest();
    ASSERT_TRUE(a.valid);
    EXPECT_EQ(a.prims.count, 0u);
    ASSERT_EQ(a.count, 3u);
    for (uint32_t i = 0; i < a.count; i++)
        EXPECT_EQ(a.command_prim[i], -1);

    // One draw area, two sprites with other attributes (texture pages); then the first again
    // moved by 5 pixels.
    area(0, 0, 319, 239);
    textured(10, 10, 26, 10, 10, 26, 8);
    cmd(1, {1, 0});
    textured(40, 10, 56, 10, 40, 26, 9);
    textured(15, 10, 31, 10, 15, 26, 8);
    flat(1, 1, 2, 1, 1, 2);
    present(0, 0);
    const FgFrameList& b = newest();
    ASSERT_EQ(b.prims.count, 4u);
    const FgPrim* p = b.prims.items;
    EXPECT_EQ(p[0].view_key, p[1].view_key);
    EXPECT_NE(p[0].hash, p[1].hash);
    EXPECT_EQ(p[0].hash, p[2].hash); // positions are not part of it
    EXPECT_NE(p[0].hash, p[3].hash);
    EXPECT_EQ(b.command_prim[0], 0);
    EXPECT_EQ(b.command_prim[1], -1); // the semi-transparency state
    EXPECT_EQ(b.command_prim[2], 1);
    EXPECT_EQ(b.command_prim[4], 3);
    EXPECT_EQ(p[3].command, 4);
}

TEST_F(FgFramesTest, NextListWithAndWithoutAPendingPlan)
{
    present(0, 0);
    struct Case {
        int pending, pa, pb;
        int next, ended;
    } cases[] = {{0, -1, -1, 2, 0}, {1, 2, 3, 2, 1}, {1, 3, 1, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pa);
        // Finish lists so that the two newest end up 0 and 1.
        f.cur = 0;
        f.newer = 3;
        fg_rotate(&f); // newer 0
        f.cur = 1;
        hooks.pending = c.pending;
        hooks.ended = 0;
        f.pa = c.pa;
        f.pb = c.pb;
        fg_rotate(&f);
        EXPECT_EQ(f.older, 0);
        EXPECT_EQ(f.newer, 1);
        EXPECT_EQ(f.cur, c.next);
        EXPECT_EQ(hooks.ended, c.ended);
    }
    // A plan holding lists 2 and 3 with 2 and 1 newest: 0 is free.
    f.cur = 1;
    f.newer = 2;
    hooks.pending = 1;
    hooks.ended = 0;
    f.pa = 2;
    f.pb = 3;
    fg_rotate(&f);
    EXPECT_EQ(f.cur, 0);
    EXPECT_EQ(hooks.ended, 0);
}

TEST_F(FgFramesTest, NoPlanReasons)
{
    EXPECT_EQ(fg_pair_check(&f), 0);
    EXPECT_STREQ(f.noplan_why, "older list invalid");
    present(0, 0);
    area(0, 0, 319, 239);
    flat(0, 0, 10, 0, 0, 10);
    present(0, 0);
    EXPECT_EQ(fg_pair_check(&f), 0);
    EXPECT_STREQ(f.noplan_why, "older list invalid");
    flat(0, 0, 10, 0, 0, 10);
    present(0, 0);
    EXPECT_EQ(fg_pair_check(&f), 1);
    EXPECT_STREQ(f.noplan_why, "");

    // A list drawn into another buffer than the one presented.
    present(0, 256);
    area(0, 256, 319, 495);
    flat(0, 256, 10, 256, 0, 266);
    EXPECT_EQ(present(0, 256), 1);
    EXPECT_EQ(present(0, 0), 0);
    EXPECT_STREQ(f.noplan_why, "newer list is another buffer");
    EXPECT_EQ(fg_pair_check(&f), 1); // both lists valid and 320 x 240

    flat(0, 256, 10, 256, 0, 266);
    present(0, 256, 320, 224);
    EXPECT_EQ(fg_pair_check(&f), 0);
    EXPECT_STREQ(f.noplan_why, "display size changed 320x240@0,256 -> 320x224@0,256");

    hooks.scale = 0;
    flat(0, 256, 10, 256, 0, 266);
    present(0, 256, 320, 224);
    flat(0, 256, 10, 256, 0, 266);
    present(0, 256, 320, 224);
    EXPECT_EQ(fg_pair_check(&f), 0);
    EXPECT_STREQ(f.noplan_why, "no scale");
    f.l[f.newer].wide_w = 428;
    EXPECT_EQ(fg_pair_check(&f), 0);
    EXPECT_STREQ(f.noplan_why, "wide width changed");

    f.l[f.older].valid = 1;
    f.l[f.newer].valid = 0;
    EXPECT_EQ(fg_pair_check(&f), 0);
    EXPECT_STREQ(f.noplan_why, "newer list invalid");
}

TEST_F(FgFramesTest, BrokenHistoryAndAllocationFailures)
{
    present(0, 0);
    area(0, 0, 319, 239);
    flat(0, 0, 10, 0, 0, 10);
    present(0, 0);
    flat(0, 0, 10, 0, 0, 10);
    // The context was borrowed away meanwhile: the list being drawn is discarded at its present.
    f.broken = 1;
    present(0, 0);
    EXPECT_FALSE(f.l[f.older].valid);
    EXPECT_FALSE(newest().valid);
    EXPECT_EQ(f.have_last, 0);

    // The primitive storage cannot grow: the list is finished invalid, the next one is fine.
    flat(0, 0, 10, 0, 0, 10);
    fg_prims_free(&f.l[f.cur].prims);
    fg_alloc_fail_nth(0);
    present(0, 0);
    EXPECT_FALSE(newest().valid);
    flat(0, 0, 10, 0, 0, 10);
    present(0, 0);
    EXPECT_TRUE(newest().valid);
    EXPECT_EQ(newest().prims.count, 1u);

    // A command the list cannot take is not captured, and neither is its triangle.
    FgFrameList& l = f.l[f.cur];
    fg_free(l.bytes);
    l.bytes = nullptr;
    l.capacity = 0;
    const uint32_t before = l.count;
    fg_alloc_fail_nth(0);
    flat(0, 0, 10, 0, 0, 10);
    EXPECT_EQ(l.count, before);
    EXPECT_EQ(f.nraw, 0u);
    flat(0, 0, 10, 0, 0, 10);
    EXPECT_EQ(f.nraw, 1u);
    EXPECT_EQ(f.raw[0].command, int32_t(l.count - 1));
}

TEST_F(FgFramesTest, HistoryResetForgetsEverything)
{
    present(0, 0);
    area(0, 0, 319, 239);
    flat(0, 0, 10, 0, 0, 10);
    present(0, 0);
    flat(0, 0, 10, 0, 0, 10);
    present(0, 0);
    flat(0, 0, 10, 0, 0, 10);
    f.have_last = 1;
    fg_frames_reset_history(&f);
    for (const FgFrameList& l : f.l)
        EXPECT_FALSE(l.valid);
    EXPECT_EQ(f.cur_buf, -1);
    EXPECT_EQ(f.nraw, 0u);
    EXPECT_EQ(f.l[f.cur].count, 0u);
    EXPECT_EQ(f.l[f.cur].state[FG_ST_AREA_X2], 1023);
    EXPECT_EQ(f.have_last, 0);
}

} // namespace
