// The view and camera queries: their documented edge cases, and a Python model of regions,
// nearest seat, follow, beam and the texture cache slot (coop_views.py) agreeing with them on
// random inputs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "game/coop/coop_views.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

using Json = nlohmann::json;

TEST(CoopViews, TheDocumentedEdges)
{
    // The last argument is a seat, where -1 means none and 0 is a valid owner. Sub-mode 1 needs an
    // owner, sub-mode 0 does not; mode 5 or a zero third argument fails regardless.
    EXPECT_EQ(velk_coop_camera_world_ready(6, 1, 1, -1), 0) << "sub-mode 1 without a script owner";
    EXPECT_EQ(velk_coop_camera_world_ready(6, 1, 1, 0), 1);
    EXPECT_EQ(velk_coop_camera_world_ready(6, 0, 1, -1), 1);
    EXPECT_EQ(velk_coop_camera_world_ready(6, 0, 0, 0), 0);
    EXPECT_EQ(velk_coop_camera_world_ready(5, 0, 1, 0), 0);
    // A zero second argument refuses the request even with a seat given. The third row differs
    // from the refused fourth one in its first argument alone, which is therefore enough to grant
    // it.
    EXPECT_EQ(velk_coop_camera_scope_requested(0, 0, 1, 1, 0), 0);
    EXPECT_EQ(velk_coop_camera_scope_requested(0, 1, 0, 1, -1), 1);
    EXPECT_EQ(velk_coop_camera_scope_requested(1, 1, 1, 0, -1), 1);
    EXPECT_EQ(velk_coop_camera_scope_requested(0, 1, 1, 0, -1), 0);
    EXPECT_EQ(velk_coop_camera_scope_requested(0, 1, 0, 0, 0), 1);
    EXPECT_EQ(velk_coop_views_requested(1, "split"), 1);
    EXPECT_EQ(velk_coop_views_requested(0, "split"), 0);
    // The option must match exactly; a trailing space already turns it down.
    EXPECT_EQ(velk_coop_views_requested(1, "split "), 0);
    // The bottom is the larger of the two values plus 256: 300 + 256 = 556, then 400 + 256 = 656.
    EXPECT_EQ(velk_coop_view_death_bottom(100, 300), 556);
    EXPECT_EQ(velk_coop_view_death_bottom(400, 300), 656);
    EXPECT_EQ(velk_coop_ride_draw_priority(0x25, 2), 0x25);
    EXPECT_EQ(velk_coop_ride_draw_priority(0x2E, 2), 0x2E);
    // Priority 0x26 is the one remapped here, by the last argument: 2 gives 0x27, 1 gives 0x23 and
    // 0 leaves it. Its neighbours 0x25 and 0x2E pass through unchanged.
    EXPECT_EQ(velk_coop_ride_draw_priority(0x26, 2), 0x27);
    EXPECT_EQ(velk_coop_ride_draw_priority(0x26, 1), 0x23);
    EXPECT_EQ(velk_coop_ride_draw_priority(0x26, 0), 0x26);
    // The bound is inclusive at 17024. With the second argument 0 it does not apply, and even 0 is
    // allowed.
    EXPECT_EQ(velk_coop_view_prefetch_allowed(5, 1, 0, 0x38, 17023), 0);
    EXPECT_EQ(velk_coop_view_prefetch_allowed(5, 1, 0, 0x38, 17024), 1);
    EXPECT_EQ(velk_coop_view_prefetch_allowed(5, 0, 0, 0x38, 0), 1);

    const VelkViewRegion r = {0, 10, 0, 10};
    EXPECT_EQ(velk_coop_view_contains(&r, 1, 0, 5), 0) << "on the left edge";
    EXPECT_EQ(velk_coop_view_contains(&r, 1, 10, 5), 0) << "on the right edge";
    EXPECT_EQ(velk_coop_view_contains(&r, 1, 5, 10), 0) << "on the bottom edge";
    EXPECT_EQ(velk_coop_view_contains(&r, 1, 1, 9), 1);

    // Seats at x 0 and 10 are equally far from 5, so the preference breaks the tie. A dead seat
    // loses even at distance 0.
    VelkSplitActors a = {{{0, 0, 1}, {10, 0, 1}}};
    EXPECT_EQ(velk_coop_view_nearest(&a, 5, 0, 1), 1) << "equal distances keep the preferred seat";
    EXPECT_EQ(velk_coop_view_nearest(&a, 5, 0, 0), 0);
    a.seat[0].alive = 0;
    EXPECT_EQ(velk_coop_view_nearest(&a, 0, 0, 0), 1) << "the preferred seat dead";

    // One bit per id, 512 * 8 = 4096 ids: id 9 lands in byte 9 / 8 = 1, bit 1, hence 0x02. The
    // last two arguments of the update are kept and set; without kept the bit is cleared, whatever
    // set says.
    uint8_t visits[512] = {};
    velk_coop_view_visit_update(visits, 9, 1, 1);
    EXPECT_EQ(visits[1], 0x02);
    EXPECT_EQ(velk_coop_view_spawn_allowed(visits, 9, 1, 0), 0);
    EXPECT_EQ(velk_coop_view_spawn_allowed(visits, 10, 1, 0), 1);
    EXPECT_EQ(velk_coop_view_spawn_allowed(visits, 10, 1, 1), 0) << "forced";
    EXPECT_EQ(velk_coop_view_spawn_allowed(visits, 10, 0, 0), 0) << "out of view";
    velk_coop_view_visit_update(visits, 9, 1, 0);
    EXPECT_EQ(visits[1], 0x02) << "kept, not set: unchanged";
    velk_coop_view_visit_update(visits, 9, 0, 1);
    EXPECT_EQ(visits[1], 0);
    // Id 4096 would need byte 512, one past the table, so it is never offered for spawning.
    velk_coop_view_visit_update(visits, 4096, 1, 1);
    EXPECT_EQ(velk_coop_view_spawn_allowed(visits, 4096, 1, 0), 0);
}

// A world and a HUD arena in host memory, read as the guest would.
std::vector<uint8_t> s_world(0x80000), s_hud(0x10000);
// The HUD base lies above the end of the world arena (0x100000 + 0x80000), so one comparison in
// read_arena picks the right buffer.
constexpr uint32_t k_world = 0x100000, k_hud = 0x200000;
uint32_t read_arena(uint32_t address)
{
    const std::vector<uint8_t>& m = address >= k_hud ? s_hud : s_world;
    uint32_t w = 0;
    std::memcpy(&w, m.data() + (address - (address >= k_hud ? k_hud : k_world)), 4);
    return w;
}

// Writes one 40-byte packet whose bank id is split over two words: 0x6005 puts 0x05 in the top
// byte of word 4 and 0x60 in the top byte of word 7. Size and command sit in the top bytes of
// words 0 and 1.
void put_packet(std::vector<uint8_t>& m, uint32_t at, uint32_t bank, uint8_t command, uint8_t size = 9)
{
    uint32_t w[10] = {};
    w[0] = uint32_t(size) << 24;
    w[1] = uint32_t(command) << 24;
    w[4] = (bank & 0xFF) << 24;
    w[7] = (bank >> 8) << 24;
    std::memcpy(m.data() + at, w, 40);
}

TEST(CoopViews, TheCacheSlotSkipsBanksLivePacketsStillUse)
{
    // The arenas are shared by the tests in this file, so each test clears them before placing its
    // own packets.
    std::fill(s_world.begin(), s_world.end(), 0);
    std::fill(s_hud.begin(), s_hud.end(), 0);
    for (uint32_t i = 0; i < 10; i++)
        put_packet(s_world, 40000 + 40 * i, 0x6000 + i, 0x34);
    // Slots 0 to 9 are in use, so a start of 8 moves on to 10. A start of 4100 wraps to 4 and ends
    // at 10 as well, while 12 is free at once.
    EXPECT_EQ(velk_coop_texture_cache_slot(4096, 0x6000, 8, k_world, k_hud, read_arena), 10u);
    EXPECT_EQ(velk_coop_texture_cache_slot(4096, 0x6000, 4100, k_world, k_hud, read_arena), 10u);
    EXPECT_EQ(velk_coop_texture_cache_slot(4096, 0x6000, 12, k_world, k_hud, read_arena), 12u);
    // Below 4096 entries the table still has room: the next slot is the count itself, 17, and the
    // start is ignored. A count over 4096, a zero arena or a null reader gives 0xFFFFFFFF.
    EXPECT_EQ(velk_coop_texture_cache_slot(17, 0x6000, 12, k_world, k_hud, read_arena), 17u);
    EXPECT_EQ(velk_coop_texture_cache_slot(4097, 0x6000, 12, k_world, k_hud, read_arena), 0xFFFFFFFFu);
    EXPECT_EQ(velk_coop_texture_cache_slot(4096, 0x6000, 12, 0, k_hud, read_arena), 0xFFFFFFFFu);
    EXPECT_EQ(velk_coop_texture_cache_slot(4096, 0x6000, 12, k_world, k_hud, nullptr), 0xFFFFFFFFu);
}

TEST(CoopViews, APythonModelAgreesOnRandomInputs)
{
    std::mt19937 rng(42);
    // Both ends are included, and lo must not exceed hi. The seed is fixed, so a failing case
    // comes back on the next run of the same build.
    const auto in = [&](int lo, int hi) { return int(rng() % uint32_t(hi - lo + 1)) + lo; };
    std::fill(s_world.begin(), s_world.end(), 0);
    std::fill(s_hud.begin(), s_hud.end(), 0);
    // Live and dead packets: other sizes and commands, ids outside the table.
    for (int i = 0; i < 6000; i++) {
        const bool hud = in(0, 3) == 0;
        const uint32_t half = uint32_t(in(0, 1));
        // Each arena has two halves with packets at a stride of 40. The highest HUD packet starts
        // at 0x8000 + 0x3000 + 40 * 511 = 65496 and ends exactly at the arena's 65536 bytes.
        const uint32_t at = hud ? half * 0x8000 + 0x3000 + 40 * uint32_t(in(0, 511))
                                : half * 0x40000 + 40000 + 40 * uint32_t(in(0, 1999));
        // Banks run from 0x5F00 to 0x7100, past both ends of the 4096 ids that start at 0x6000.
        // About one packet in six gets size 8 instead of 9.
        put_packet(hud ? s_hud : s_world, at, uint32_t(0x5F00 + in(0, 0x1200)), uint8_t(in(0x30, 0x3A)),
                   uint8_t(in(0, 5) == 0 ? 8 : 9));
    }
    Json cases = Json::array();
    std::vector<Json> got;
    // The kinds take turns, 80 cases each. Every branch must push one entry to got and one to
    // cases, since the answers are matched by index.
    for (int n = 0; n < 400; n++) {
        const int kind = n % 5;
        if (kind == 0) {
            const VelkCameraOrigins o = {{in(-5000, 5000), in(-5000, 5000)}, {in(-5000, 5000), in(-5000, 5000)}};
            const VelkSplitActors a = {{{0, 0, in(0, 1)}, {0, 0, in(0, 1)}}};
            const int seat = in(-1, 1), margin = in(-20, 80), x = in(-5500, 5500), y = in(-5500, 5500);
            VelkViewRegion r[2];
            const int count = velk_coop_view_regions(&o, &a, seat, margin, r);
            Json rs = Json::array();
            for (int i = 0; i < count; i++)
                rs.push_back({r[i].left, r[i].right, r[i].top, r[i].bottom});
            got.push_back({{"regions", rs}, {"contains", velk_coop_view_contains(r, count, x, y)}});
            cases.push_back({{"kind", "regions"}, {"ox", {o.x[0], o.x[1]}}, {"oy", {o.y[0], o.y[1]}},
                             {"alive", {a.seat[0].alive, a.seat[1].alive}}, {"seat", seat}, {"margin", margin},
                             {"x", x}, {"y", y}});
        } else if (kind == 1) {
            // Coordinates span all of 16 bits, so differences reach 65535 and no longer fit an
            // s16. The preferred seat also takes -1 and 2, which name no seat.
            const VelkSplitActors a = {{{int16_t(in(-32768, 32767)), int16_t(in(-32768, 32767)), in(0, 1)},
                                        {int16_t(in(-32768, 32767)), int16_t(in(-32768, 32767)), in(0, 1)}}};
            const int16_t x = int16_t(in(-32768, 32767)), y = int16_t(in(-32768, 32767));
            const int preferred = in(-1, 2);
            got.push_back(velk_coop_view_nearest(&a, x, y, preferred));
            cases.push_back({{"kind", "nearest"}, {"px", {a.seat[0].x, a.seat[1].x}}, {"py", {a.seat[0].y, a.seat[1].y}},
                             {"alive", {a.seat[0].alive, a.seat[1].alive}}, {"x", x}, {"y", y},
                             {"preferred", preferred}});
        } else if (kind == 2) {
            // x goes in the low 32 bits and y in the high ones. The inner uint32_t cast keeps the
            // sign of a negative x out of y: -1 becomes 0x00000000FFFFFFFF. The target packs
            // 16-bit halves the same way, with a flag at bit 32 that is set in about three draws
            // of four.
            const uint64_t origin = uint64_t(uint32_t(in(-3000, 3000))) | uint64_t(uint32_t(in(-3000, 3000))) << 32;
            const uint64_t target = uint64_t(uint16_t(in(-3000, 3000))) | uint64_t(uint16_t(in(-3000, 3000))) << 16 |
                                    uint64_t(in(0, 3) ? 1 : 0) << 32;
            // The ranges overlap, so a minimum can exceed its maximum, such as 0 against -500;
            // both sides must settle such limits alike.
            const VelkFollowLimits l = {in(-2000, 0),  in(-500, 2000), in(-2000, 0), in(-500, 2000),
                                        in(-200, 0),   in(0, 200),     in(-150, 0),  in(0, 150)};
            got.push_back(velk_coop_view_follow(origin, target, &l));
            cases.push_back({{"kind", "follow"}, {"origin", origin}, {"target", target},
                             {"limits", {l.min_x, l.max_x, l.min_y, l.max_y, l.left, l.right, l.top, l.bottom}}});
        } else if (kind == 3) {
            const int ox = in(-2000, 2000), oy = in(-2000, 2000);
            const uint64_t origin = uint64_t(uint32_t(ox)) | uint64_t(uint32_t(oy)) << 32;
            // The point is drawn relative to the origin to stay near the view. x1 and x2, like y1
            // and y2, come in either order.
            const int px = ox + in(-600, 900), py = oy + in(-500, 700), x1 = in(-300, 300), x2 = in(-300, 300),
                      y1 = in(-300, 300), y2 = in(-300, 300), m = in(0, 100);
            got.push_back(velk_coop_view_beam_contains(origin, px, py, x1, x2, y1, y2, m));
            cases.push_back({{"kind", "beam"}, {"origin", origin}, {"px", px}, {"py", py}, {"x1", x1}, {"x2", x2},
                             {"y1", y1}, {"y2", y2}, {"margin", m}});
        } else {
            // n % 4 == 0 holds for 20 of the 80 cache cases, which get a table with room left.
            // Starts up to 9000 wrap around 4096 more than once.
            const uint32_t count = n % 4 == 0 ? uint32_t(in(0, 4095)) : 4096, start = uint32_t(in(0, 9000));
            got.push_back(velk_coop_texture_cache_slot(count, 0x6000, start, k_world, k_hud, read_arena));
            cases.push_back({{"kind", "cache"}, {"count", count}, {"first", 0x6000}, {"start", start}});
        }
    }
    ScratchDir dir;
    write_file(dir / "cases.json", cases.dump());
    // The arenas are written whole, so an offset in the file equals the guest address minus its
    // base.
    write_file(dir / "world.bin", s_world);
    write_file(dir / "hud.bin", s_hud);
    const ProcessRun py = run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/coop/coop_views.py",
                                       (dir / "cases.json").string(), (dir / "world.bin").string(),
                                       (dir / "hud.bin").string()});
    // These two checks stop the test: a failed script leaves nothing to parse, and a short answer
    // would be indexed past its end below.
    ASSERT_EQ(py.status, 0) << py.err;
    const Json want = Json::parse(py.out);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], want[i]) << cases[i].dump();
}

} // namespace
