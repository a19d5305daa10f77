// The partner's HUD through the stand-in game's HUD routines: the sprites they write become
// bank triangles beside or below the first player's, word for word as the Python model of the
// packets says; inside a local view each seat's own HUD; a deep-colour texture page stopping
// co-op drawing.
#include <nlohmann/json.hpp>

#include "game/coop/coop_assets.h"
#include "game/coop/coop_hud.h"
#include "runtime/gpu/ws/ws_hud.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/game/coop/coop_hud_fixture.h"

namespace {

using Json = nlohmann::json;
VelkCoopState& state() { return g_velk_coop; }

constexpr u32 k_hud = VELK_HUD_DRAW, k_status = 0x800253F0, k_number = 0x80025188;
constexpr u32 k_first_hero = 0x80024F5C, k_second_hero = 0x8002509C;
constexpr u32 k_groups = 0x80152000;
// Where the test points the game's own three streams.
constexpr u32 k_game_sprites = 0x80153000, k_game_records = 0x80153400, k_game_quads = 0x80153800;
constexpr u32 k_partner_word = 0x5EC0D001;

struct Sprite {
    u32 tag, command, xy, uv_clut, page;
};
struct Group {
    std::vector<Sprite> sprites;
    std::vector<std::array<u32, 6>> quads;
};

class CoopHud : public CoopTest {
protected:
    // Stage play with the partner (the second hero) enrolled, its HUD shown; the groups each
    // HUD routine writes (slots: status, number, second hero, first hero, the game's own).
    void partner_hud(const CoopPlan& plan, const std::array<Group, 5>& groups)
    {
        enrolled_partner(plan);
        state().counterpart = 1;
        set_partner_word(0, s32(k_partner_word));
        partner()[0] = 1;
        poke(0x801721DF, 1);
        poke(0x80172204, 3);  // lives: 3 + 59
        poke(0x80172206, 25); // 69 + (25 - 32) / 2 truncated: 66
        poke_word(VELK_FRAME_PARITY_WORD, 1);
        poke_word(0x1F800108, k_game_sprites);
        poke_word(0x1F80010C, k_game_records);
        poke_word(0x1F800110, k_game_quads);
        std::memset(at(k_groups), 0, 0xA00);
        for (u32 k = 0; k < 5; k++) {
            const u32 g = k_groups + 0x200 * k;
            poke_word(g, u32(groups[k].sprites.size()));
            poke_word(g + 4, u32(groups[k].quads.size()));
            for (u32 i = 0; i < groups[k].sprites.size(); i++) {
                const Sprite& s = groups[k].sprites[i];
                const u32 w[4] = {s.tag, s.command, s.xy, s.uv_clut};
                for (u32 j = 0; j < 4; j++)
                    poke_word(g + 8 + 16 * i + 4 * j, w[j]);
                poke_word(g + 0x88 + 8 * i + 4, s.page);
            }
            for (u32 i = 0; i < groups[k].quads.size(); i++)
                for (u32 j = 0; j < 6; j++)
                    poke_word(g + 0xC8 + 24 * i + 4 * j, groups[k].quads[i][j]);
        }
        std::memset(at(k_game_sprites), 0, 0xC00);
    }
    u32 half() const { return state().hud_arena + 0x8000; }
    void draw()
    {
        script({{1, k_hud, 0x1234}});
        play();
    }
    // The model's words for the partner's sprites and quads as they were written, in order.
    Json model(const std::vector<Sprite>& sprites, const std::vector<std::array<u32, 6>>& quads, s32 dx, s32 dy,
               u32 first_bank)
    {
        Json c = {{"x0", half()}, {"dx", dx}, {"dy", dy}, {"first_bank", first_bank}};
        c["sprites"] = Json::array();
        c["records"] = Json::array();
        for (const Sprite& s : sprites) {
            c["sprites"].push_back({s.tag, s.command, s.xy, s.uv_clut});
            c["records"].push_back({0, s.page});
        }
        c["quads"] = quads;
        write_file(dir / "hud.json", c.dump());
        const ProcessRun py = run_process(
            {"python3", CORVANE_SOURCE_DIR "/tests/game/coop/coop_hud_model.py", (dir / "hud.json").string()});
        EXPECT_EQ(py.status, 0) << py.err;
        return py.status == 0 ? Json::parse(py.out) : Json();
    }
    void expect_model(const Json& m)
    {
        ASSERT_TRUE(m.contains("words"));
        for (const auto& [address, value] : m["words"].items())
            EXPECT_EQ(word(u32(std::stoul(address))), value.get<u32>()) << std::hex << "at " << std::stoul(address);
    }
};

// Sprites of the second hero's texture page 5 (4-bit), CLUT 0x7800 (its palette block) and 0x7801.
Sprite sprite(u32 next, u32 x, u32 y, u32 uv, u32 clut = 0x7800, u32 page = 0x0005)
{
    return {0x04000000u | next, 0x7C808080u, y << 16 | x, clut << 16 | uv, page};
}
std::array<u32, 6> quad(u32 x, u32 y)
{
    return {0x05000000u | 0x153F00, 0x28204060u, y << 16 | x, y << 16 | (x + 8), (y + 4) << 16 | x,
            (y + 4) << 16 | (x + 8)};
}

std::array<Group, 5> hud_groups()
{
    std::array<Group, 5> g;
    g[0] = {{sprite(0x153A00, 10, 20, 0x0010), sprite(0x153A10, 26, 20, 0x0020)}, {quad(40, 30)}};
    g[1] = {{sprite(0x153A20, 50, 8, 0x1030, 0x7801)}, {}};
    g[2] = {{sprite(0x153A30, 12, 40, 0x2040), sprite(0x153A40, 28, 40, 0x0010)}, {quad(12, 60), quad(30, 60)}};
    g[3] = {{sprite(0x153A50, 99, 99, 0x3030)}, {}}; // the first hero's: never drawn here
    g[4] = {{sprite(0x153A60, 5, 5, 0x0050)}, {quad(1, 1)}};
    return g;
}

// What the partner's routines write, in call order: status, number twice, the second hero's.
void partner_stream(const std::array<Group, 5>& g, std::vector<Sprite>& sprites, std::vector<std::array<u32, 6>>& quads)
{
    for (u32 k : {0u, 1u, 1u, 2u}) {
        sprites.insert(sprites.end(), g[k].sprites.begin(), g[k].sprites.end());
        quads.insert(quads.end(), g[k].quads.begin(), g[k].quads.end());
    }
}

} // namespace

extern "C" int __real__Z24psx_mod_local_view_scopev();
extern "C" int __wrap__Z24psx_mod_local_view_scopev()
{
    return g_coop_forced_local_view ? 1 : __real__Z24psx_mod_local_view_scopev();
}

TEST_F(CoopHud, PartnerHudBecomesBankQuadsBesideOrBelowTheFirstPlayers)
{
    const struct {
        const char* layout;
        s32 dx, dy;
    } layouts[] = {{"side_by_side", 56, 0}, {"stacked", 0, 104}, {"", 0, 104}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.layout);
        CoopPlan plan;
        if (*l.layout)
            plan.options["hud_layout"] = l.layout;
        const std::array<Group, 5> g = hud_groups();
        partner_hud(plan, g);
        // Unlit UI banks take the CLUTs' colours from VRAM, not from the hero's palette block.
        for (u32 i = 0; i < 32; i++) {
            psx_mod_write_half(0x80154000 + 2 * i, 0x0421 * (i % 16) + (i / 16) * 0x4000);
            psx_mod_write_half(state().assets[1].arena[3] + 2 * i, 0x7FFF);
        }
        ASSERT_EQ(psx_mod_psyq_load_image(0, 480, 32, 1, 0x80154000), 1);
        const u64 hud_tags = ws_hud_tag_stats.requests;
        draw();
        ASSERT_EQ(state().failed, 0u);
        EXPECT_EQ(script_result(0), 0xE70u) << "v0 from the game's routine";

        const std::vector<CoopCall> c = calls();
        ASSERT_EQ(c.size(), 5u);
        const std::array<u32, 3> want[] = {{k_hud, 0x1234, 0},
                                           {k_status, VELK_PLAYER_RECORD, 0},
                                           {k_number, 1, 62},
                                           {k_number, 0, 66},
                                           {k_second_hero, VELK_PLAYER_RECORD, 0}};
        for (size_t i = 0; i < 5; i++) {
            EXPECT_EQ((std::array<u32, 3>{c[i].id, c[i].a0, c[i].a1}), want[i]) << i;
            EXPECT_EQ(c[i].player_word == k_partner_word, i > 0) << "the partner's routines run in its seat " << i;
        }
        // The game's own HUD stays where the game put it; the pointers are the game's again.
        EXPECT_EQ(word(k_game_sprites + 4), 0x7C808080u);
        EXPECT_EQ(word(k_game_sprites), 0x04153A60u);
        EXPECT_EQ(word(0x1F800108), k_game_sprites + 16);
        EXPECT_EQ(word(0x1F80010C), k_game_records + 8);
        EXPECT_EQ(word(0x1F800110), k_game_quads + 24);

        std::vector<Sprite> sprites;
        std::vector<std::array<u32, 6>> quads;
        partner_stream(g, sprites, quads);
        const Json m = model(sprites, quads, l.dx, l.dy, 0x8000);
        ASSERT_EQ(m["words"].size(), 21 * sprites.size() + 4 * quads.size());
        expect_model(m);
        // One UI bank per page, CLUT and tile in order of first use; one HUD tag per triangle and quad.
        ASSERT_EQ(state().ui_bank_count, m["banks"].size());
        for (u32 i = 0; i < state().ui_bank_count; i++) {
            const VelkUiBank& b = velk_coop_ui_banks(0)[i];
            EXPECT_EQ((std::vector<u32>{b.page_word, b.palette, b.coordinates}), m["banks"][i].get<std::vector<u32>>());
            EXPECT_EQ(b.hero, 1u);
            for (u32 c = 0; c < 16; c++)
                ASSERT_EQ(b.colours[c], 0x0421 * c + (b.palette & 1) * 0x4000) << i;
        }
        EXPECT_EQ(ws_hud_tag_stats.requests - hud_tags, 2 * sprites.size() + quads.size());
        EXPECT_EQ(state().projected, 0u);
        EXPECT_EQ(state().hud_call, 0u);
    }
}

TEST_F(CoopHud, LocalViewsShowEachSeatsOwnHud)
{
    const std::array<Group, 5> g = hud_groups();
    for (const u32 seat : {0u, 1u}) {
        for (const u8 boss_gauge : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "seat " << seat << " boss gauge " << int(boss_gauge));
            partner_hud({}, g);
            state().split_views = 1;
            state().local_view_seat = seat;
            poke(0x801721E4, boss_gauge);
            poke_word(0x801721E0, 0x8013BF6C);
            poke(0x801721E5, 200); // (200 + 87) & 0xFF
            const std::vector<u8> arena = bus_bytes(half(), 0x8000);
            {
                CoopLocalViewScope view;
                draw();
            }
            ASSERT_EQ(state().failed, 0u);
            const std::vector<CoopCall> c = calls();
            std::vector<std::array<u32, 3>> ids;
            for (const CoopCall& e : c)
                ids.push_back({e.id, e.a0, e.a1});
            if (seat == 0) {
                EXPECT_EQ(ids, (std::vector<std::array<u32, 3>>{{k_hud, 0x1234, 0}})) << "only the game's HUD";
                EXPECT_EQ(script_result(0), 0xE70u);
                EXPECT_TRUE(bus_bytes(half(), 0x8000) == arena);
                continue;
            }
            std::vector<std::array<u32, 3>> want = {{k_status, VELK_PLAYER_RECORD, 0},
                                                    {k_number, 1, 62},
                                                    {k_number, 0, 66},
                                                    {k_second_hero, VELK_PLAYER_RECORD, 0}};
            if (boss_gauge)
                want.insert(want.end(), {{k_status, 0x8013BF6C, 1}, {k_number, 7, 31}});
            EXPECT_EQ(ids, want) << "the partner's HUD and the boss gauge, never the game's";
            EXPECT_EQ(script_result(0), 0u);
            for (size_t i = 4; i < c.size(); i++)
                EXPECT_NE(c[i].player_word, k_partner_word) << "the boss gauge is drawn in the first player's seat";
            // At the game's place, sampling the local view's banks.
            std::vector<Sprite> sprites;
            std::vector<std::array<u32, 6>> quads;
            partner_stream(g, sprites, quads);
            expect_model(model(sprites, quads, 0, 0, 0xB000));
            // The game's routine skipped, the boss gauge's status sprites come first in the game's own stream.
            if (boss_gauge) {
                EXPECT_EQ(word(k_game_sprites), 0x04153A00u);
            }
        }
    }
}

TEST_F(CoopHud, DeepColourPagesAndOverrunsStopCoopDrawing)
{
    const struct {
        const char* name;
        u32 depth, sprites, quads; // the fifth sprite's page depth bits; the status routine's counts
        u32 code;
    } cases[] = {{"8-bit page", 0x80, 2, 1, 7},
                 {"15-bit page", 0x100, 2, 1, 7},
                 {"sprites past their stream", 0, 257, 1, 6},
                 {"quads past their stream", 0, 2, 171, 6}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        std::array<Group, 5> g = hud_groups();
        g[2].sprites[1].page = 0x0005 | t.depth;
        partner_hud({}, g);
        poke_word(k_groups, t.sprites);
        poke_word(k_groups + 4, t.quads);
        const u32 quad_word = word(k_groups + 0x400 + 0xC8 + 8);
        draw();
        EXPECT_EQ(state().failed, t.code);
        EXPECT_EQ(script_result(0), 0xE70u);
        EXPECT_EQ(word(0x1F800108), k_game_sprites + 16) << "the game's pointers again";
        EXPECT_EQ(state().projected, 0u);
        if (t.code == 7) {
            // Sprites before the deep one were rewritten, the quads never moved.
            EXPECT_EQ(word(half() + 16 * 4), (half() + 0x3000 + 80 * 4) & 0xFFFFFF);
            EXPECT_EQ(word(half() + 16 * 5), 0x04153A40u) << "the deep-colour sprite is the game's";
            EXPECT_EQ(word(half() + 0x2000 + 24 + 8), quad_word);
        } else {
            EXPECT_EQ(word(half()), 0x04153A00u) << "nothing rewritten";
        }
        // From now on the game draws alone: its routine runs, none of the partner's.
        draw();
        EXPECT_EQ(call_ids(), std::vector<u32>{k_hud});
        EXPECT_EQ(script_result(0), 0xE70u);
    }
}

TEST_F(CoopHud, GateLeavesTheHudToTheGame)
{
    const struct {
        const char* name;
        u8 sub_mode, menu;
        bool partner_drawn;
    } cases[] = {{"pause menu opening", 2, 4, true}, {"pause menu open", 2, 5, false}, {"sub-mode 1", 1, 0, false}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        partner_hud({}, hud_groups());
        poke(VELK_SUB_MODE_BYTE, t.sub_mode);
        poke(VELK_PAUSE_MENU_STATE, t.menu);
        const u64 pauses = coop_counter("velk.coop.pause-world-hud-draws");
        draw();
        EXPECT_EQ(calls().size(), t.partner_drawn ? 5u : 1u);
        EXPECT_EQ(coop_counter("velk.coop.pause-world-hud-draws") - pauses, t.partner_drawn ? 1u : 0u);
    }
    // The first hero as partner takes its own health routine.
    partner_hud({}, hud_groups());
    state().counterpart = 0;
    draw();
    ASSERT_EQ(calls().size(), 5u);
    EXPECT_EQ(calls()[4].id, k_first_hero);
    // No HUD shown, or the partner's record not active: the game's HUD alone.
    for (const bool shown : {false, true}) {
        partner_hud({}, hud_groups());
        poke(0x801721DF, shown);
        partner()[0] = shown ? 0 : 1;
        draw();
        EXPECT_EQ(call_ids(), std::vector<u32>{k_hud}) << shown;
    }
}
