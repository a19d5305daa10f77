// The widescreen plugin beside a ready co-op session, on the stand-in game ws_game translated
// and interpreted: the searchlight scan once per living seat's split camera, the beam test
// against every split camera, and the spawn decision inside the plugin's own placement scan
// (the co-op prefetch rule; no snapshot meanwhile).
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_state.h"
#include "tests/game/features/widescreen/ws_fixture.h"

namespace {

constexpr u32 k_record = 0x801419B0u, k_log = k_ws_log;

class WsCoop : public WsTest {
public:
    enum Views { unified, local_split, netplay_split };

protected:
    u32 block = 0; // the split cameras' block (its seat records from +16, 252 bytes each)

    void TearDown() override
    {
        g_velk_coop_life.script_active = 0;
        g_velk_coop_life.script_owner = 0;
        // Only co-op's activation sets these: a later session without co-op must not find
        // an enrolled partner with split cameras.
        velk_coop_set_enrolled(0);
        g_velk_coop.split_views = 0;
        WsTest::TearDown();
    }
    // Stage play with the partner enrolled and alive; both plugins active. Split views come from
    // "local_cameras" on one machine or, in a netplay match, from "cameras" (the profile's pinned
    // option that names this plugin as the match's renderer).
    void session(Views views, const std::vector<std::string>& more_plugins = {})
    {
        const bool split = views != unified;
        CoopPlan plan;
        plan.plugins.push_back("velk.widescreen");
        plan.plugins.insert(plan.plugins.end(), more_plugins.begin(), more_plugins.end());
        plan.widescreen = {{"aspect", "32:9"}};
        if (views == local_split)
            plan.options = {{"local_cameras", "split"}};
        if (views == netplay_split) {
            plan.options = {{"cameras", "split"}};
            psx_mod_netplay_set_active(1);
        }
        const uint64_t before = coop_counter("velk.coop.split-state");
        enrolled_partner(plan);
        block = u32(coop_counter("velk.coop.split-state") - before);
        ASSERT_EQ(split, block != 0);
        ASSERT_EQ(velk_coop_split_views(), int(split));
        ASSERT_EQ(velk_coop_ready(), 1);
        if (split)
            poke_word(block, 1); // the seats' cameras are initialised
        load_game();
    }
    static void set_position(u32 record, s16 px, s16 py)
    {
        psx_mod_write_half(record + 0xA, u16(px));
        psx_mod_write_half(record + 0xE, u16(py));
    }
    u32 seat_layer(int seat, u32 layer) const { return block + 16 + 252 * u32(seat) + 84 * layer; }
    static void seat_alive(int seat, bool alive)
    {
        if (seat == 0)
            poke(VELK_PLAYER_HEALTH_BYTE, alive ? 20 : 0);
        else
            partner()[92] = alive ? 20 : 0;
    }
};

// The rectangle the searchlight scan gives the inner scan for a camera at (px, py).
std::array<s32, 4> widened(s32 px, s32 py, s32 g)
{
    return {std::clamp(px - g - 48, -32768, 32767), std::clamp(px + g + 368, -32768, 32767),
            std::max(py, -32720) - 48, std::min(py, 32479) + 288};
}

// Split views from one machine or a netplay match; each test runs ws_game translated and then
// interpreted, on the one co-op disc its process builds.
class WsCoopViews : public WsCoop, public testing::WithParamInterface<WsCoop::Views> {};

TEST_P(WsCoopViews, SearchlightScanRunsOncePerLivingSeatsCamera)
{
    both_ways([&] {
        if (GetParam() == netplay_split) {
            EXPECT_TRUE(CorvaneV4::mod_plugin_registered("velk.widescreen")) << "a split-view match's renderer";
        }
        session(GetParam());
        // Seat s, layer a at (1000 (s + 1) + 100 a, 50 (s + 1) + 10 a); the live record elsewhere.
        for (int s = 0; s < 2; s++)
            for (u32 a = 0; a < 3; a++)
                set_position(seat_layer(s, a), s16(1000 * (s + 1) + 100 * s32(a)), s16(50 * (s + 1) + 10 * s32(a)));
        for (u32 a = 0; a < 3; a++)
            set_position(k_record + 84 * a, s16(7000 + 100 * s32(a)), s16(700 + 10 * s32(a)));
        enum { live = 2 };
        struct Case {
            const char* name;
            bool first_alive, partner_alive;
            int owner; // the stage script's owner, -1 for none
            s32 margin;
            std::vector<int> cameras; // seats whose layer records the scans use, in order
            int ready = 1, projected = 0;
        };
        const Case cases[] = {
            {"both seats", true, true, -1, 54, {0, 1}},
            {"split cameras without a margin", true, true, -1, 0, {0, 1}},
            {"the partner down", true, false, -1, 54, {0}},
            {"the first player down", false, true, -1, 120, {1}},
            {"a script's owner: its camera only, the game's record", true, true, 1, 54, {live}},
            {"the owner down: the live view", true, false, 1, 54, {live}},
            {"the owner down, no margin: no scan", true, false, 1, 0, {}},
            {"co-op not ready: the live view", true, true, -1, 54, {live}, 0},
            {"the partner projected: the live view", true, true, -1, 54, {live}, 1, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            seat_alive(0, c.first_alive);
            seat_alive(1, c.partner_alive);
            g_velk_coop_life.script_active = c.owner >= 0;
            g_velk_coop_life.script_owner = u32(std::max(c.owner, 0));
            velk_coop_set_enrolled(u32(c.ready));
            g_velk_coop.projected = u32(c.projected);
            gpu_ws_set_margin_override(c.margin);
            poke_word(k_log, 0);
            const uint64_t scans = coop_counter("velk.renderer.searchlight-scan");
            EXPECT_EQ(call(0x800B6C9Cu, 0x80105000u, 0x11, 0x22), 0x77u);
            g_velk_coop.projected = 0;
            velk_coop_set_enrolled(1);
            EXPECT_EQ(cpu.gpr[mips::sp], 0x801FFF00u);
            std::vector<std::array<s32, 4>> expect;
            for (int seat : c.cameras)
                for (u32 a = 0; a < 3; a++) {
                    const u32 r = seat == live ? k_record + 84 * a : seat_layer(seat, a);
                    expect.push_back(widened(s16(psx_mod_read_half(r + 0xA)), s16(psx_mod_read_half(r + 0xE)), c.margin));
                }
            EXPECT_EQ(searchlight_rects(), expect);
            EXPECT_EQ(coop_counter("velk.renderer.searchlight-scan") - scans, c.cameras.empty() ? 0u : 1u);
        }
    });
}

TEST_P(WsCoopViews, BeamSeenFromAnySplitCamera)
{
    both_ways([&] {
        session(GetParam());
        // A beam without extent at (5000, 300): seen from an origin o when o.x - g <= 5000 < o.x + g + 320
        // and o.y <= 300 < o.y + 240. On layer 0 only seat 1 sees it, on layer 1 only seat 0.
        set_position(seat_layer(0, 0), 1000, 200);
        set_position(seat_layer(1, 0), 4800, 200);
        set_position(seat_layer(0, 1), 4900, 250);
        set_position(seat_layer(1, 1), 100, 0);
        for (u32 a = 0; a < 3; a++)
            set_position(k_record + 84 * a, 0, 0);
        const u32 object = 0x80100000u;
        for (u32 offset : {10u, 14u})
            psx_mod_write_half(object + offset, offset == 10 ? 5000 : 300);
        for (u32 offset : {22u, 30u, 26u, 50u})
            psx_mod_write_half(object + offset, 0);
        struct Case {
            const char* name;
            u8 layer;
            bool first_alive, partner_alive;
            s32 margin;
            u32 v0;
        };
        const Case cases[] = {
            {"layer 0, both seats", 0, true, true, 54, 1},   {"layer 0, its seat down", 0, true, false, 54, 0},
            {"layer 0, the other seat down", 0, false, true, 54, 1}, {"layer 0 without a margin", 0, true, true, 0, 1},
            {"layer 1, both seats", 1, true, true, 54, 1},   {"layer 1, its seat down", 1, false, true, 54, 0},
            {"layer 2: neither", 2, true, true, 54, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            seat_alive(0, c.first_alive);
            seat_alive(1, c.partner_alive);
            poke(object + 55, c.layer);
            gpu_ws_set_margin_override(c.margin);
            const uint64_t seen = coop_counter("velk.renderer.searchlight-visible");
            EXPECT_EQ(call(0x800D4024u, object, 0, 0), c.v0) << "the filter answers for the split cameras";
            EXPECT_EQ(coop_counter("velk.renderer.searchlight-visible") - seen, c.v0);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(SplitViews, WsCoopViews, testing::Values(WsCoop::local_split, WsCoop::netplay_split),
                         [](const testing::TestParamInfo<WsCoop::Views>& i) {
                             return std::string(i.param == WsCoop::local_split ? "Local" : "Netplay");
                         });

// What the entry hook of the game's placement scan saw: the plugin's snapshot readiness, the
// co-op record's and whether the co-op record could be written.
std::vector<std::array<int, 3>> s_during_scan;
void ask_snapshot(CPUState*, u32)
{
    std::vector<u8> record(velk_coop_snapshot_bytes());
    s_during_scan.push_back({velk_widescreen_snapshot_ready(), velk_coop_snapshot_ready(),
                             velk_coop_snapshot_write(record.data(), u32(record.size()))});
}

constexpr u32 k_list = 0x80102000u;

// ws_game's strip scan decides the placement whose kind byte address is at k_ws_scan_kind (by
// the caller at 0x8002916C, v0 = 0x5A before) and logs the decision at +24 of its entry.
TEST_F(WsCoop, SpawnDecisionInsideThePluginsScanAsksThePrefetchRule)
{
    both_ways([&] {
        ASSERT_EQ(psx_mod_register_function_entry_plugin("t.ask", 0x80028FECu, ask_snapshot), 1);
        session(unified, {"t.ask"});
        poke(k_record, 1);
        psx_mod_write_half(0x801419BAu, 1000);
        psx_mod_write_half(0x801419BEu, 100);
        gpu_ws_set_margin_override(54);
        // The one placement: the game's kind and subtype of the prefetch rule, at the view's middle.
        const u32 e = k_list;
        struct Case {
            const char* name;
            u8 section, sub_section, kind, subtype, flags;
            s16 camera; // layer 0's half at 0x801419D6
            u32 v0;     // the decision inside the scan
            const char* counter;
        };
        const Case cases[] = {
            {"refused before the prefetch point", 5, 1, 0, 0x38, 1, 17023, 0, "velk.renderer.skorr-prefetch-waits"},
            {"allowed past it, not yet seen: an extra enemy", 5, 1, 0, 0x38, 0, 17024, 0x66, "velk.renderer.extra-enemy"},
            {"allowed past it, in view: refused again", 5, 1, 0, 0x38, 1, 17024, 0, "velk.renderer.respawn-suppressed"},
            {"another sub-section", 5, 0, 0, 0x38, 0, 100, 0x66, "velk.renderer.extra-enemy"},
            {"another subtype", 5, 1, 0, 0x37, 0, 100, 0x66, "velk.renderer.extra-enemy"},
            {"a kind that does not count", 5, 1, 3, 0x38, 0, 17024, 0, nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            poke(0x801721CCu, c.section);
            poke(0x801721CDu, c.sub_section);
            poke_word(0x800F43C8u + 8 * c.section + 4 * c.sub_section, k_list);
            poke(e, c.flags);
            poke(e + 1, c.subtype);
            poke(e + 3, c.kind);
            psx_mod_write_half(e + 4, 1000 + 160);
            psx_mod_write_half(e + 6, 100 + 120);
            poke(e + 8 + 3, 0xFF);
            psx_mod_write_half(0x801419D6u, u16(c.camera));
            poke_word(k_ws_scan_kind, e + 3);
            poke_word(k_log, 0);
            call(0x80028DB4u, 0, 0, 0); // forget the last view: the whole view is one strip
            const uint64_t before = c.counter ? coop_counter(c.counter) : 0;
            s_during_scan.clear();
            call(0x80028E24u, 0, 0, 0);
            ASSERT_EQ(word(k_log), 1u);
            EXPECT_EQ(word(k_log + 16 + 24), c.v0);
            if (c.counter) {
                EXPECT_EQ(coop_counter(c.counter) - before, 1u);
            }
            EXPECT_EQ(s_during_scan, (std::vector<std::array<int, 3>>{{0, 0, 0}})) << "no snapshot inside the scan";
        }
        EXPECT_EQ(velk_widescreen_snapshot_ready(), 1);
        EXPECT_EQ(velk_coop_snapshot_ready(), 1) << "between frames";

        // Outside the plugin's scan the rule does not apply: the game decides.
        poke(0x801721CCu, 5);
        poke(0x801721CDu, 1);
        poke(e, 0);
        poke(e + 1, 0x38);
        poke(e + 3, 0);
        psx_mod_write_half(0x801419D6u, 17023);
        const uint64_t waits = coop_counter("velk.renderer.skorr-prefetch-waits");
        const uint64_t extra = coop_counter("velk.renderer.extra-enemy");
        cpu.gpr[mips::s2] = e + 3;
        EXPECT_EQ(call(0x80029160u, 0, 0, 0), 0x66u);
        EXPECT_EQ(coop_counter("velk.renderer.skorr-prefetch-waits"), waits);
        EXPECT_EQ(coop_counter("velk.renderer.extra-enemy"), extra);
    });
}

} // namespace
