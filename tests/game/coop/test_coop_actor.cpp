// Partner actor rendering through the stand-in game's actor drawing: the triangles written for
// a compressed-sprite quad and a 16 x 16 rectangle word by word, the game's list passed through
// them, their banks' pixels against the Python model, the failure codes, the page window, a
// full cache's reuse of a slot no queued triangle uses, and the palette helpers.
#include <nlohmann/json.hpp>

#include "game/coop/coop_actor.h"
#include "game/coop/coop_assets.h"
#include "game/coop/coop_state.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/mod_counter.h"

namespace {

using Json = nlohmann::json;
VelkCoopState& state() { return g_velk_coop; }

constexpr u32 k_draw = VELK_PLAYER_DRAW;
constexpr u32 k_template = 0x80150400, k_template_bytes = 0x80150300, k_records = 0x80150800;
constexpr u32 k_priority = 0x26;

class CoopActor : public CoopTest {
protected:
    // The partner (hero 1) enrolled, drawing frame `frame` of its own sprite data; parity 1.
    void partner(u32 frame)
    {
        stage_play();
        velk_coop_set_enrolled(1);
        state().counterpart = 1;
        u8* p = state().second.bytes;
        p[0] = p[3] = 1;
        p[4] = 1;
        p[92] = 30;
        p[2] = 1;
        p[22] = k_priority;
        p[71] = u8(frame);
        const u32 frames = state().assets[1].arena[0];
        std::memcpy(p + 56, &frames, 4);
        poke_word(VELK_PACKET_POINTER, 0x80150000u);
        poke_word(VELK_FRAME_PARITY_WORD, 1);
        poke_word(0x1F800104, k_records);
        // The hero's active palette: CLUT 0x7800 colours 0x100 + i, CLUT 0x7801 0x200 + i.
        for (u32 i = 0; i < 32; i++)
            psx_mod_write_half(state().assets[1].arena[3] + 2 * i, i < 16 ? 0x100 + i : 0x200 + i - 16);
    }
    // The primitives the actor drawing emits (bytes, at most a few).
    void emit(const std::vector<u32>& words, u32 bytes = 0)
    {
        for (size_t i = 0; i < words.size(); i++)
            poke_word(k_template + 4 * u32(i), words[i]);
        poke_word(k_template_bytes, bytes ? bytes : u32(4 * words.size()));
    }
    void draw()
    {
        script({{1, k_draw, VELK_PLAYER_RECORD}});
        play();
    }
    u32 half() const { return state().arena + 0x40000; }
    static std::vector<u32> words(u32 at, u32 n)
    {
        std::vector<u32> out(n);
        for (u32 i = 0; i < n; i++)
            out[i] = word(at + 4 * i);
        return out;
    }
    Json model_bank(u32 frame, u32 page, const std::vector<u16>& colours)
    {
        const Json cases = Json::array({Json{{"type", "sprite"}, {"owner", 2}, {"frame", frame}, {"page", page},
                                             {"colours", colours}}});
        write_file(dir / "cases.json", cases.dump());
        const ProcessRun py = run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/coop/coop_disc.py", "banks",
                                           coop_disc("none").string(), (dir / "cases.json").string()});
        EXPECT_EQ(py.status, 0) << py.err;
        return py.status == 0 ? Json::parse(py.out).at(0) : Json();
    }
};

// A textured quad at (x, y) whose first UV is uv0, the second vertex's u below it (mirrored).
std::vector<u32> quad(u32 next, u32 x, u32 y, u32 uv0, u32 clut)
{
    return {next, 0x2C808080, y << 16 | x, clut << 16 | uv0, y << 16 | (x + 16), 0x0020 << 16 | ((uv0 & 0xFF) - 1),
            (y + 16) << 16 | x, (uv0 & 0xFF) | ((uv0 >> 8) + 15) << 8, (y + 16) << 16 | (x + 16), 0};
}

} // namespace

TEST_F(CoopActor, SpriteQuadsAndRectanglesBecomeBankTriangles)
{
    commit();
    partner(1); // 40 tiles
    const u32 p0 = half(), p1 = half() + 40;
    // Tile 17 (column 1, row 1) mirrored, then a 16 x 16 rectangle naming tile 35 (column 3, row 2).
    std::vector<u32> prims = quad(p1 & 0xFFFFFF, 100, 50, 0x1010, 0x7800);
    const std::vector<u32> rect = {0x00FFFFFF, 0x7C404040, 60u << 16 | 200, 0x7801u << 16 | 0x2030, 0, 0, 0, 0, 0, 0};
    prims.insert(prims.end(), rect.begin(), rect.end());
    emit(prims);
    poke_word(k_records + 8 + 4, 0x0040); // the rectangle's texture page word: semi-transparency 0x40
    const u32 tail = 0x8013BC40 + 128 + (k_priority & 0xF0) * 2 + (k_priority & 0x0F) * 4;
    poke_word(tail, p1);
    draw();
    ASSERT_EQ(state().failed, 0u);
    ASSERT_EQ(state().bank_count, 2u);
    const u32 o0 = half() + 40000, o1 = o0 + 80;
    // Tile 17 of 40 sits in atlas cell (2, 1) of page 1: UV offset (32, 16).
    const u32 du = 32, dv = 16, bank0 = 0x6000, bank1 = 0x6001;
    const auto uv = [](u32 u, u32 v) { return v << 8 | u; };
    const std::vector<u32> t0 = {0x09000000 | ((o0 + 40) & 0xFFFFFF), 0x34808080, 50u << 16 | 100, uv(du, dv),
                                 (bank0 & 0xFF) << 24 | 0x808080, 50u << 16 | 116, uv(du + 16, dv) | 0x0100u << 16,
                                 (bank0 >> 8) << 24 | 0x808080, 66u << 16 | 100, uv(du, dv + 16)};
    const std::vector<u32> t1 = {0x09000000 | (p1 & 0xFFFFFF), 0x34808080, 66u << 16 | 100, uv(du, dv + 16),
                                 (bank0 & 0xFF) << 24 | 0x808080, 50u << 16 | 116, uv(du + 16, dv) | 0x0100u << 16,
                                 (bank0 >> 8) << 24 | 0x808080, 66u << 16 | 116, uv(du + 16, dv + 16)};
    EXPECT_EQ(words(o0, 10), t0);
    EXPECT_EQ(words(o0 + 40, 10), t1);
    // Tile 35 of 40: cell (5, 2) of page 0: UV offset (80, 32); the page half keeps 0x40.
    const u32 ru = 80, rv = 32;
    const std::vector<u32> t2 = {0x09000000 | ((o1 + 40) & 0xFFFFFF), 0x34404040, 60u << 16 | 200, uv(ru, rv),
                                 (bank1 & 0xFF) << 24 | 0x404040, 60u << 16 | 216, uv(ru + 16, rv) | 0x0140u << 16,
                                 (bank1 >> 8) << 24 | 0x404040, 76u << 16 | 200, uv(ru, rv + 16)};
    EXPECT_EQ(words(o1, 10), t2);
    EXPECT_EQ(word(o1 + 40), 0x09FFFFFFu) << "the last triangle ends the list where the rectangle did";
    EXPECT_EQ(word(p0), o0 & 0xFFFFFF) << "the game's list passes through the triangles";
    EXPECT_EQ(word(p1), o1 & 0xFFFFFF);
    EXPECT_EQ(word(tail), o1 + 40) << "the priority list's tail moves to the last triangle";

    // The banks: the frame's atlas pages through the hero's palettes.
    std::vector<u16> c0(16), c1(16);
    for (u32 i = 0; i < 16; i++) {
        c0[i] = u16(0x100 + i);
        c1[i] = u16(0x200 + i);
    }
    const std::pair<u32, std::pair<u32, const std::vector<u16>*>> want[] = {{bank0, {1, &c0}}, {bank1, {0, &c1}}};
    for (const auto& [id, pc] : want) {
        const Json m = model_bank(1, pc.first, *pc.second);
        int w = 0, h = 0;
        const u16* px = mod_texture_bank_pixels(id, &w, &h);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(w, m["w"].get<int>());
        EXPECT_EQ(h, m["h"].get<int>());
        EXPECT_TRUE(std::vector<u16>(px, px + w * h) == m["px"].get<std::vector<u16>>()) << std::hex << id;
    }

    // The next frame draws the same sprite: the banks are found again, nothing new defined.
    emit(quad(0x00FFFFFF, 10, 10, 0x1010, 0x7800));
    poke_word(VELK_PACKET_POINTER, 0x80150000u);
    draw();
    EXPECT_EQ(state().bank_count, 2u);
    EXPECT_EQ(word(o0 + 16) >> 24, bank0 & 0xFF);
    // One colour changed: a new bank, the old entry kept.
    psx_mod_write_half(state().assets[1].arena[3] + 6, 0x7FFF);
    emit(quad(0x00FFFFFF, 10, 10, 0x1010, 0x7800));
    draw();
    EXPECT_EQ(state().bank_count, 3u);
    EXPECT_EQ(word(o0 + 16) >> 24, 0x02u);
}

TEST_F(CoopActor, FailuresStopTheCoopDrawingWithTheirCodes)
{
    struct Case {
        const char* what;
        std::vector<u32> prims;
        u32 bytes, frame, code;
        bool line;
    } cases[] = {
        {"half a primitive more", quad(0xFFFFFF, 0, 0, 0, 0x7800), 60, 1, 4, false},
        {"past the half's room for the game's primitives", quad(0xFFFFFF, 0, 0, 0, 0x7800), 40040, 1, 4, false},
        {"an untextured polygon", {0xFFFFFF, 0x28808080, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 5, false},
        {"a frame index past the frame table", quad(0xFFFFFF, 0, 0, 0, 0x7800), 0, 9, 8, true},
        {"a CLUT with bit 15", quad(0xFFFFFF, 0, 0, 0, 0x8000), 0, 1, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        commit();
        partner(c.frame);
        emit(c.prims, c.bytes);
        const u64 invalid = mod_counter_value("velk.coop.invalid-sprite");
        testing::internal::CaptureStderr();
        draw();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(state().failed, c.code);
        EXPECT_EQ(mod_counter_value("velk.coop.invalid-sprite") - invalid, c.line ? 1u : 0u);
        EXPECT_EQ(err.find("velk.coop: invalid-sprite actor=801418C8 character=1 ") != std::string::npos, c.line) << err;
        // Nothing more is drawn until the next activation.
        draw();
        EXPECT_EQ(calls().size(), 1u);
    }
}

TEST_F(CoopActor, PageSpritesOutsideTheFrameTablesKeepTheGamesPrimitives)
{
    commit();
    partner(1);
    u8* p = state().second.bytes;
    std::memset(p + 56, 0, 4); // not a compressed sprite
    const std::vector<u32> prim = quad(0xFFFFFF, 5, 5, 0x1010, 0x7800);
    for (const auto& [assembly, redrawn] : {std::pair<u32, bool>{0, false}, {state().assets[1].arena[1], true},
                                            {state().assets[1].arena[1] + 0xC000, false}}) {
        SCOPED_TRACE(assembly);
        std::memcpy(p + 60, &assembly, 4);
        emit(prim);
        poke_word(VELK_PACKET_POINTER, 0x80150000u);
        state().ui_bank_count = 0;
        draw();
        ASSERT_EQ(state().failed, 0u);
        EXPECT_EQ(words(half(), 10) == prim, !redrawn);
        EXPECT_EQ(state().ui_bank_count, redrawn ? 1u : 0u);
        if (redrawn) {
            const VelkUiBank& b = velk_coop_ui_banks(0)[0];
            EXPECT_EQ(b.page_word, 0x0020);
            EXPECT_EQ(b.coordinates, 0xFFFF) << "the whole page";
            EXPECT_EQ(b.colours[3], 0x103);
        }
    }
    // An actor that emits nothing leaves everything as it was.
    emit({}, 0);
    poke_word(k_template_bytes, 0);
    poke_word(VELK_PACKET_POINTER, 0x80150000u);
    draw();
    EXPECT_EQ(state().failed, 0u);
}

TEST_F(CoopActor, AFullCacheReusesASlotNoQueuedTriangleUses)
{
    commit();
    partner(1);
    VelkSpriteBank* table = velk_coop_sprite_banks(0);
    for (u32 i = 0; i < VELK_BANK_TABLE_ENTRIES; i++)
        table[i] = {0, u16(0x6000 + i), 0, 1, 0, {}, 0};
    state().bank_count = VELK_BANK_TABLE_ENTRIES;
    // Queued bank triangles in the other half use slots 8, 9 and 10.
    const u32 other = state().arena + 40000;
    for (u32 k = 0; k < 3; k++) {
        const u32 id = 0x6008 + k;
        poke_word(other + 40 * k, 0x09000000);
        poke_word(other + 40 * k + 4, 0x34808080);
        poke_word(other + 40 * k + 16, (id & 0xFF) << 24);
        poke_word(other + 40 * k + 28, (id >> 8) << 24);
    }
    poke_word(0x80141BD8, 8);
    emit(quad(0xFFFFFF, 0, 0, 0x1010, 0x7800));
    const u64 reuses = mod_counter_value("velk.coop.sprite-cache-reuses");
    draw();
    ASSERT_EQ(state().failed, 0u);
    EXPECT_EQ(state().bank_count, VELK_BANK_TABLE_ENTRIES);
    EXPECT_EQ(table[11].tile_count, 40) << "slot 11, the first free one from 8";
    EXPECT_EQ(word(half() + 40000 + 16) >> 24, 0x0Bu);
    EXPECT_EQ(mod_counter_value("velk.coop.sprite-cache-reuses") - reuses, 1u);
}

TEST(CoopPalette, OffsetsAndLighting)
{
    EXPECT_EQ(velk_coop_ui_tile(2, 0, 0x7800, 0xFFFF, 1), 0) << "no third hero";
    const std::pair<u16, int> offsets[] = {{0x7800, 0},    {0x780F, 480},  {0x7810, -1}, {0x7840, 512},
                                           {0x784F, 992},  {0x787F, -1},   {0x7880, -1}, {0x77FF, -1}};
    for (const auto& [clut, offset] : offsets)
        EXPECT_EQ(velk_coop_character_palette_offset(clut), offset) << std::hex << clut;
    const u32 amounts[3] = {4, 2, 31};
    EXPECT_EQ(velk_coop_palette_lighting(0, amounts, 0), 0);
    EXPECT_EQ(velk_coop_palette_lighting(0x8000 | 0x1D | 1 << 5 | 3 << 10, amounts, 0), 0x8000 | 0x1F | 3 << 5 | 31 << 10);
    EXPECT_EQ(velk_coop_palette_lighting(0x1D | 1 << 5 | 3 << 10, amounts, 7), 0x19);
    EXPECT_EQ(velk_coop_palette_lighting(2 | 5 << 5, amounts, 1), 5 << 5 | 2 << 5 | 31 << 10);
}
