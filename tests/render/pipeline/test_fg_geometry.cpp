// Frame generation's geometry on small hand-made frames: the primitive lists and their hash,
// the seam and weld passes of the placement on a fit whose motion is known (and a vertex
// repeating the previous primitive's moving by its own mark), the affine map's
// view range, screen-space matching of 2D primitives, and calls on empty or missing input.
// The fit and the placement on synthetic frames are checked against the numpy reference
// (fg_check.py, run by CTest beside these).
#include "render/pipeline/fg_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

FgPrim tri(float x0, float y0, float x1, float y1, float x2, float y2)
{
    FgPrim p = {};
    float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int k = 0; k < 3; k++) {
        p.sx[k] = xs[k];
        p.sy[k] = ys[k];
    }
    p.area[2] = 319;
    p.area[3] = 239;
    return p;
}

// A 3D triangle whose vertices sit at the given depths with projection distance 100.
FgPrim tri3(float x0, float y0, float x1, float y1, float x2, float y2, float z0, float z1, float z2, uint32_t id)
{
    FgPrim p = tri(x0, y0, x1, y1, x2, y2);
    float zs[3] = {z0, z1, z2};
    for (int k = 0; k < 3; k++) {
        p.source_id[k] = id + k;
        p.pos[k][2] = zs[k];
        p.proj[k] = 100;
    }
    return p;
}

// A sprite quad's first triangle: a 2D primitive of size w x h at (x, y).
FgPrim sprite(uint32_t hash, float x, float y, float w, float h)
{
    FgPrim p = tri(x, y, x + w, y, x, y + h);
    p.hash = hash;
    p.view_key = 7;
    return p;
}

// A usable fit of `views` views whose camera moved by x = -40 between the frames: at t = 0 a
// camera vertex at depth z moves by 40 x 100 / z pixels (4 at depth 1,000, 8 at 500).
FgCamFit sliding_fit(uint32_t views)
{
    FgCamFit fit = {};
    fit.ok = 1;
    fit.view_count = views;
    for (uint32_t v = 0; v < views; v++) {
        fit.views[v].ok = 1;
        fit.views[v].q[0] = 1;
        fit.views[v].t[0] = -40;
        fit.views[v].area[2] = 319;
        fit.views[v].area[3] = 239;
    }
    return fit;
}

FgVertexMark mark(uint8_t kind, int8_t view) { return {kind, view, 1, {0, 0, 0}}; }

struct Placed {
    std::vector<float> px, py;
};

Placed place(std::vector<FgPrim>& prims, FgCamFit& fit, const std::vector<FgVertexMark>& marks, double t)
{
    FgPrimList list = {prims.data(), (uint32_t)prims.size(), (uint32_t)prims.size()};
    Placed out{std::vector<float>(prims.size() * 3), std::vector<float>(prims.size() * 3)};
    fg_cam_place(&list, &fit, marks.data(), t, out.px.data(), out.py.data(), nullptr);
    return out;
}

TEST(FgPrims, ListsGrowByDoublingAndKeepTheirContentsWhenGrowthFails)
{
    FgPrimList list = {};
    FgPrim p = tri(1, 2, 3, 4, 5, 6);
    for (uint32_t i = 0; i < 1025; i++) {
        p.command = (int32_t)i;
        ASSERT_EQ(fg_prims_add(&list, &p), 1);
        EXPECT_EQ(list.capacity, i < 1024 ? 1024u : 2048u);
    }
    for (uint32_t i = 1025; i < 2048; i++)
        ASSERT_EQ(fg_prims_add(&list, &p), 1);
    fg_alloc_fail_nth(0);
    EXPECT_EQ(fg_prims_add(&list, &p), 0);
    fg_alloc_fail_nth(-1);
    EXPECT_EQ(list.count, 2048u);
    EXPECT_EQ(list.capacity, 2048u);
    EXPECT_EQ(list.items[1024].command, 1024);
    FgPrim* storage = list.items;
    fg_prims_reset(&list);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.items, storage);
    fg_prims_free(&list);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.capacity, 0u);
}

TEST(FgPrims, HashIsFnv1aOverTheWordsLowestByteFirst)
{
    const uint32_t abcd = 0x64636261, efgh = 0x68676665;  // "abcd", "efgh"
    EXPECT_EQ(fg_hash(0x811c9dc5u, &abcd, 1), 0xce3479bdu);
    const uint32_t both[2] = {abcd, efgh};
    EXPECT_EQ(fg_hash(0x811c9dc5u, both, 2), 0x76daaa8du);
    EXPECT_EQ(fg_hash(fg_hash(0x811c9dc5u, &abcd, 1), &efgh, 1), 0x76daaa8du);
    EXPECT_EQ(fg_hash(0x811c9dc5u, nullptr, 0), 0x811c9dc5u);
}

// A neighbour vertex 0.5 pixel from the middle of an edge whose ends move by (4, 0) and
// (8, 0) moves by (6, 0), also when a 16-pixel cell line runs between it and the edge.
TEST(FgPlace, NeighbourOnAnEdgeTakesTheEdgesDisplacementThere)
{
    for (float edge_y : {100.0f, 15.8f}) {
        std::vector<FgPrim> prims = {
            tri3(100, edge_y, 120, edge_y, 110, edge_y + 30, 1000, 500, 1000, 1),
            tri(110, edge_y + 0.5f, 200, 200, 210, 200),
        };
        std::vector<FgVertexMark> marks = {mark(1, 0), mark(1, 0), mark(1, 0),
                                           mark(3, 0), mark(0, -1), mark(0, -1)};
        FgCamFit fit = sliding_fit(1);
        Placed out = place(prims, fit, marks, 0);
        EXPECT_NEAR(out.px[0], 104, 1e-4);
        EXPECT_NEAR(out.px[1], 128, 1e-4);
        EXPECT_NEAR(out.px[3], 116, 1e-4) << "edge at y " << edge_y;
        EXPECT_NEAR(out.py[3], edge_y + 0.5f, 1e-4);
        EXPECT_EQ(out.px[4], 200);
        EXPECT_EQ(fit.clamped, 0u);
    }
}

// Two primitives of one view sharing a vertex position move it identically (the mean of their
// displacements); the same position in another view is left alone.
TEST(FgPlace, WeldMovesSharedVerticesOfOneViewTogether)
{
    std::vector<FgPrim> prims = {
        tri3(50, 50, 80, 50, 50, 80, 1000, 1000, 1000, 1),
        tri3(50, 50, 50, 20, 20, 50, 500, 500, 500, 10),
        tri3(50, 50, 90, 90, 95, 90, 500, 500, 500, 20),
    };
    std::vector<FgVertexMark> marks(9, mark(1, 0));
    for (int k = 6; k < 9; k++)
        marks[k].view = 1;
    FgCamFit fit = sliding_fit(2);
    Placed out = place(prims, fit, marks, 0);
    EXPECT_NEAR(out.px[0], 56, 1e-4);  // (4 + 8) / 2
    EXPECT_EQ(out.px[0], out.px[3]);
    EXPECT_EQ(out.py[0], out.py[3]);
    EXPECT_NEAR(out.px[1], 84, 1e-4);
    EXPECT_NEAR(out.px[4], 58, 1e-4);
    EXPECT_NEAR(out.px[6], 58, 1e-4);  // the other view's vertex keeps its own motion
}

// A vertex repeating the previous primitive's identity and view-space position, away from it
// on screen (so the weld does not join them), still moves by its own projection distance,
// mark and partner.
TEST(FgPlace, ARepeatedVertexMovesByItsOwnProjectionMarkAndPartner)
{
    const struct {
        const char* name;
        float proj;                  // the second primitive's projection distance
        uint8_t kind[2];             // the two primitives' marks
        float partner[2];            // object marks: partner x at depth 1,000
        float first, second;         // expected moves at t = 0, pixels
    } cases[] = {
        {"the same motion", 100, {FG_MARK_CAMERA, FG_MARK_CAMERA}, {0, 0}, 4, 4},
        {"another projection distance", 200, {FG_MARK_CAMERA, FG_MARK_CAMERA}, {0, 0}, 4, 8},
        {"camera, then object", 100, {FG_MARK_CAMERA, FG_MARK_OBJECT}, {80, 80}, 4, 8},
        {"objects with other partners", 100, {FG_MARK_OBJECT, FG_MARK_OBJECT}, {-40, 80}, -4, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FgPrim> prims = {
            tri3(50, 50, 80, 50, 50, 80, 1000, 1000, 1000, 1),
            tri3(150, 150, 180, 150, 150, 180, 1000, 1000, 1000, 1),
        };
        std::vector<FgVertexMark> marks(6);
        for (int v = 0; v < 6; v++) {
            prims[v / 3].proj[v % 3] = v < 3 ? 100 : c.proj;
            marks[v] = mark(c.kind[v / 3], 0);
            marks[v].partner[0] = c.partner[v / 3];
            marks[v].partner[2] = 1000;
        }
        FgCamFit fit = sliding_fit(1);
        Placed out = place(prims, fit, marks, 0);
        for (int v = 0; v < 6; v++)
            EXPECT_NEAR(out.px[v] - prims[v / 3].sx[v % 3], v < 3 ? c.first : c.second, 1e-4) << "vertex " << v;
    }
}

// The strips a moved picture leaves uncovered are measured from the vertices within one pixel
// of an edge of the view's area (0, 0)-(319, 239), one pixel away included; inner ones give none.
TEST(FgPlace, MarginsComeFromVerticesWithinOnePixelOfTheEdges)
{
    const struct {
        float x, y;      // the measured vertex
        double shift;    // camera shift in x: -40 moves it 4 pixels right, 40 left
        float m[4];      // left, top, right, bottom
    } cases[] = {
        {1, 120, -40, {5, 0, 0, 0}},
        {160, 1, -40, {0, 1, 0, 0}},
        {318, 120, 40, {0, 0, 5, 0}},
        {160, 238, 40, {0, 0, 0, 1}},
        {1, 1, -40, {5, 1, 0, 0}},
        {2, 2, -40, {0, 0, 0, 0}},
        {317, 237, 40, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        std::vector<FgPrim> prims = {tri3(c.x, c.y, 100, 100, 110, 100, 1000, 1000, 1000, 1)};
        std::vector<FgVertexMark> marks(3, mark(FG_MARK_CAMERA, 0));
        FgCamFit fit = sliding_fit(1);
        fit.views[0].t[0] = c.shift;
        FgPrimList list = {prims.data(), 1, 1};
        float px[3], py[3], margins[4] = {-1, -1, -1, -1};
        fg_cam_place(&list, &fit, marks.data(), 0, px, py, margins);
        for (int e = 0; e < 4; e++)
            EXPECT_NEAR(margins[e], c.m[e], 1e-4) << "edge " << e;
    }
}

TEST(FgPlace, AffineMapExistsOnlyForTheFitsViews)
{
    FgCamFit fit = sliding_fit(2);
    float m[9], b[3];
    EXPECT_EQ(fg_view_affine(&fit, 1, 0.25, m, b), 1);
    EXPECT_FLOAT_EQ(m[0], 1);
    EXPECT_FLOAT_EQ(b[0], 30);  // (1 - t) x 40 back toward the other frame
    EXPECT_EQ(fg_view_affine(&fit, 2, 0.25, m, b), 0);
    EXPECT_EQ(fg_view_affine(&fit, -1, 0.25, m, b), 0);
    EXPECT_EQ(fg_view_affine(nullptr, 0, 0.25, m, b), 0);
}

struct HudCase {
    const char* name;
    float move;           // how far the sprite moved between the frames
    int others_before;    // 2D primitives of other kinds drawn before it in the other frame
    float expect_at_half; // its x at t = 0.5
};

TEST(FgHud, SpritesMoveHalfwayOnlyForSmallJumpsAmongTheFirstEightCandidates)
{
    const HudCase cases[] = {
        {"moved by 10", 10, 0, 15},
        {"moved by 30 (over the limit)", 30, 0, 10},
        {"match is the eighth candidate", 10, 7, 15},
        {"match is the ninth candidate", 10, 8, 10},
        {"not moved", 0, 0, 10},
    };
    for (const HudCase& c : cases) {
        std::vector<FgPrim> a = {sprite(42, 10, 10, 16, 16)};
        std::vector<FgPrim> b;
        for (int i = 0; i < c.others_before; i++) {
            b.push_back(tri3(0, 0, 1, 0, 0, 1, 100, 100, 100, 1));  // 3D primitives are passed over
            b.push_back(sprite(100 + i, 10, 10, 16, 16));
        }
        b.push_back(sprite(42, 10 + c.move, 10, 16, 16));
        FgPrimList la = {a.data(), 1, 1}, lb = {b.data(), (uint32_t)b.size(), (uint32_t)b.size()};
        float px[3], py[3];
        for (int k = 0; k < 3; k++) {
            px[k] = a[0].sx[k];
            py[k] = a[0].sy[k];
        }
        fg_hud_lerp(&la, &lb, 0.5, px, py, 24);
        EXPECT_FLOAT_EQ(px[0], c.expect_at_half) << c.name;
        EXPECT_FLOAT_EQ(py[0], 10) << c.name;
        uint8_t moved = 9;
        fg_hud_match(&la, &lb, 24, &moved);
        EXPECT_EQ(moved, c.expect_at_half != 10) << c.name;
    }
}

TEST(FgHud, MovedFlagsOnlyForBoxesUpTo48By48)
{
    for (float size : {48.0f, 49.0f}) {
        std::vector<FgPrim> a = {sprite(1, 10, 10, size, 20), sprite(2, 10, 10, 20, size)};
        std::vector<FgPrim> b = {sprite(1, 20, 10, size, 20), sprite(2, 20, 10, 20, size)};
        FgPrimList la = {a.data(), 2, 2}, lb = {b.data(), 2, 2};
        uint8_t moved[2] = {9, 9};
        fg_hud_match(&la, &lb, 24, moved);
        EXPECT_EQ(moved[0], size <= 48) << size;
        EXPECT_EQ(moved[1], size <= 48) << size;
        fg_hud_match(&la, nullptr, 24, moved);
        EXPECT_EQ(moved[0] | moved[1], 0);
    }
}

// Two frames of one view whose vertices all move with one turn and shift of the camera except
// the listed ones: moved ones lie 100 units off in x in the other frame, poisoned ones there are
// NaN. Pairs are taken in identity order, so the indices name pairs too; the counts cross the
// inlier tests' pair and block boundaries.
TEST(FgFit, CameraMotionCountsEveryPairWithinItsToleranceAndNoOther)
{
    struct Case {
        uint32_t n;
        std::vector<uint32_t> moved, poisoned;
    };
    const Case cases[] = {
        {24, {}, {}},          {25, {24}, {}},          {26, {0, 25}, {}},  {27, {}, {26}},
        {29, {}, {}},          {31, {13}, {30}},        {33, {31}, {0}},    {1025, {511, 512, 1024}, {0}},
        {1024, {1023}, {513}}, {1027, {512}, {}},
    };
    // Q = R P + t: about 0.1 radians around y, then 0.05 around x
    const double cy = std::cos(0.1), sy = std::sin(0.1), cx = std::cos(0.05), sx = std::sin(0.05);
    const double R[3][3] = {{cy, 0, sy}, {sx * sy, cx, -sx * cy}, {-cx * sy, sx, cx * cy}};
    const double T[3] = {5, -3, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<FgPrim> older, newer;
        for (uint32_t v = 0; v < c.n; v += 3) {
            FgPrim a = tri(10, 10, 20, 10, 10, 20), b = a;
            for (uint32_t k = 0; k < 3 && v + k < c.n; k++) {
                uint32_t i = v + k;
                double P[3] = {(double)(i % 37) * 7 - 120, (double)(i / 37) * 5 - 60 + (double)(i % 5),
                               400 + (double)(i * 13 % 200)};
                a.source_id[k] = b.source_id[k] = i + 1;
                a.proj[k] = b.proj[k] = 100;  // tolerance: depth / 100, 4 to 6 units
                for (int r = 0; r < 3; r++) {
                    a.pos[k][r] = (float)P[r];
                    b.pos[k][r] = (float)(R[r][0] * P[0] + R[r][1] * P[1] + R[r][2] * P[2] + T[r]);
                }
                for (uint32_t m : c.moved)
                    a.pos[k][0] += i == m ? 100.0f : 0.0f;
                for (uint32_t m : c.poisoned)
                    if (i == m)
                        a.pos[k][0] = NAN;
            }
            older.push_back(a);
            newer.push_back(b);
        }
        FgPrimList a = {older.data(), (uint32_t)older.size(), (uint32_t)older.size()};
        FgPrimList b = {newer.data(), (uint32_t)newer.size(), (uint32_t)newer.size()};
        std::vector<FgVertexMark> marks(newer.size() * 3);
        FgCamFit fit;
        ASSERT_EQ(fg_cam_fit(&a, &b, nullptr, &fit, marks.data()), 1) << fit.reason;
        EXPECT_EQ(fit.views[0].pairs, c.n);
        EXPECT_EQ(fit.views[0].inliers, c.n - c.moved.size() - c.poisoned.size());
        for (int r = 0; r < 3; r++)
            EXPECT_NEAR(fit.views[0].t[r], T[r], 1e-3);
        for (uint32_t i = 0; i < c.n; i++) {
            bool moved = std::find(c.moved.begin(), c.moved.end(), i) != c.moved.end();
            EXPECT_EQ(marks[i].kind, moved ? FG_MARK_OBJECT : FG_MARK_CAMERA) << i;
        }
    }
}

// The inlier counts of the sampled motions decide which one is refined: counted four pairs at
// a time or two, the fit is the same to the bit. Frames as the GTE gives them (positions
// rounded), the camera turned and moved, 30 % of the vertices moving on their own; pair counts
// on and off the vector width.
TEST(FgFit, WideAndNarrowInlierCountsChooseTheSameMotion)
{
    for (uint32_t n : {999u, 6002u, 20001u}) {
        SCOPED_TRACE(n);
        std::mt19937 rng(n);
        std::uniform_real_distribution<double> uni(0, 1);
        const double c = std::cos(0.05), s = std::sin(0.05), T[3] = {6, -4, 12};
        std::vector<FgPrim> older, newer;
        for (uint32_t v = 0; v < n; v += 3) {
            FgPrim a = tri(10, 10, 20, 10, 10, 20), b = a;
            for (uint32_t k = 0; k < 3; k++) {
                const double z = 500 + 1000 * uni(rng);
                const double q[3] = {std::round((uni(rng) - 0.5) * z), std::round((uni(rng) - 0.5) * z), std::round(z)};
                const double d[3] = {q[0] - T[0], q[1] - T[1], q[2] - T[2]};
                double p[3] = {c * d[0] - s * d[2], d[1], s * d[0] + c * d[2]};
                if (uni(rng) < 0.3)
                    for (double& e : p)
                        e += (uni(rng) - 0.5) * 0.3 * z;
                a.source_id[k] = b.source_id[k] = (v + k + 1) * 2654435761u;
                a.proj[k] = b.proj[k] = 300;
                for (int r = 0; r < 3; r++) {
                    a.pos[k][r] = (float)std::round(p[r]);
                    b.pos[k][r] = (float)q[r];
                }
            }
            older.push_back(a);
            newer.push_back(b);
        }
        FgPrimList a = {older.data(), (uint32_t)older.size(), (uint32_t)older.size()};
        FgPrimList b = {newer.data(), (uint32_t)newer.size(), (uint32_t)newer.size()};
        FgCamFit fit[2];
        std::vector<FgVertexMark> marks[2];
        for (int narrow = 0; narrow < 2; narrow++) {
            marks[narrow].resize(newer.size() * 3);
            fg_cam_fit_narrow_counts(narrow);
            ASSERT_EQ(fg_cam_fit(&a, &b, nullptr, &fit[narrow], marks[narrow].data()), 1) << fit[narrow].reason;
        }
        fg_cam_fit_narrow_counts(0);
        EXPECT_EQ(fit[0].views[0].inliers, fit[1].views[0].inliers);
        EXPECT_EQ(std::memcmp(fit[0].views[0].q, fit[1].views[0].q, sizeof fit[0].views[0].q), 0);
        EXPECT_EQ(std::memcmp(fit[0].views[0].t, fit[1].views[0].t, sizeof fit[0].views[0].t), 0);
        for (size_t i = 0; i < marks[0].size(); i++) {
            const FgVertexMark &w = marks[0][i], &m = marks[1][i];
            EXPECT_TRUE(w.kind == m.kind && w.view == m.view && w.paired == m.paired &&
                        !std::memcmp(w.partner, m.partner, sizeof w.partner))
                << i;
        }
    }
}

// Two rigid groups race: 52 % of the pairs move with the camera, 48 % with a second motion 30
// units off. The camera's group holds every fourth pair (in pair order) and a few more, so a
// count that lost or misplaced one of each four pairs would crown the other group.
TEST(FgFit, TheMotionWithTheMostPairsWithinToleranceWinsACloseRace)
{
    for (uint32_t n : {1000u, 4099u}) {
        SCOPED_TRACE(n);
        const double c = std::cos(0.05), s = std::sin(0.05), T[3] = {6, -4, 12};
        std::vector<FgPrim> older, newer;
        uint32_t camera = 0;
        for (uint32_t v = 0; v < n; v += 3) {
            FgPrim a = tri(10, 10, 20, 10, 10, 20), b = a;
            for (uint32_t k = 0; k < 3 && v + k < n; k++) {
                const uint32_t i = v + k;
                const bool with_camera = i % 4 == 3 || i % 25 < 9;
                camera += with_camera;
                const double q[3] = {(double)(i % 37) * 7 - 120, (double)(i / 37 % 23) * 5 - 60 + (double)(i % 5),
                                     400 + (double)(i * 13 % 200)};
                const double d[3] = {q[0] - T[0], q[1] - T[1], q[2] - T[2]};
                const double p[3] = {c * d[0] - s * d[2], d[1], s * d[0] + c * d[2]};
                a.source_id[k] = b.source_id[k] = i + 1;
                a.proj[k] = b.proj[k] = 100; // tolerance: depth / 100, 4 to 6 units
                for (int r = 0; r < 3; r++) {
                    a.pos[k][r] = (float)(with_camera ? p[r] : q[r] - (r == 0 ? 30 : 0));
                    b.pos[k][r] = (float)q[r];
                }
            }
            older.push_back(a);
            newer.push_back(b);
        }
        ASSERT_GT(camera * 100, n * 51);
        ASSERT_LT(camera * 100, n * 53);
        FgPrimList a = {older.data(), (uint32_t)older.size(), (uint32_t)older.size()};
        FgPrimList b = {newer.data(), (uint32_t)newer.size(), (uint32_t)newer.size()};
        std::vector<FgVertexMark> marks(newer.size() * 3);
        FgCamFit fit;
        ASSERT_EQ(fg_cam_fit(&a, &b, nullptr, &fit, marks.data()), 1) << fit.reason;
        EXPECT_EQ(fit.views[0].inliers, camera);
        for (int r = 0; r < 3; r++)
            EXPECT_NEAR(fit.views[0].t[r], T[r], 1e-3);
    }
}

TEST(FgInput, EmptyAndMissingInputGiveThePlainResults)
{
    FgPrimList empty = {};
    std::vector<FgPrim> one = {tri3(10, 10, 20, 10, 10, 20, 500, 500, 500, 1)};
    FgPrimList single = {one.data(), 1, 1};
    FgCamFit fit;
    FgVertexMark marks[3];
    EXPECT_EQ(fg_cam_fit(&single, &empty, nullptr, &fit, marks), 0);
    EXPECT_STREQ(fit.reason, "no projections");
    // one primitive is a small view: it fails without failing the fit, and marks nothing
    EXPECT_EQ(fg_cam_fit(&empty, &single, nullptr, &fit, marks), 1);
    EXPECT_EQ(fit.reason, nullptr);
    EXPECT_STREQ(fit.views[0].reason, "few pairs");
    EXPECT_EQ(fit.marked_unchanged, 3u);
    EXPECT_EQ(marks[0].kind, 0);
    EXPECT_EQ(marks[0].view, -1);
    EXPECT_EQ(fg_cam_fit(nullptr, nullptr, nullptr, &fit, nullptr), 0);
    EXPECT_STREQ(fit.reason, "no projections");
    EXPECT_EQ(fg_cam_fit(&single, &single, nullptr, nullptr, marks), 0);

    float px[3] = {}, py[3] = {};
    fg_cam_place(&single, &fit, marks, 0.5, px, py, nullptr);  // nothing marked: recorded positions
    EXPECT_EQ(px[1], 20);
    fg_cam_place(&single, nullptr, nullptr, 0.5, px, py, nullptr);
    fg_cam_place(&empty, &fit, marks, 0.5, px, py, nullptr);
    fg_hud_lerp(&empty, &single, 0.5, px, py, 24);
    fg_hud_lerp(&single, nullptr, 0.5, px, py, 24);
    uint8_t moved = 9;
    fg_hud_match(&single, &empty, 24, &moved);
    EXPECT_EQ(moved, 0);
}

} // namespace
