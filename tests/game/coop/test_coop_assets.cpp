// Hero preparation on discs built by coop_disc.py: each broken disc leaves its hero unprepared
// and counted; the retained VRAM images and the loaded arenas equal the Python model's bytes;
// sprite and UI banks resolved through the mod runtime equal the model's pixels, with the
// resolver's id ranges; and the bank tables' snapshot rules.
#include <nlohmann/json.hpp>

#include <tuple>

#include "game/coop/coop_assets.h"
#include "game/coop/coop_state.h"
#include "runtime/gpu/gpu.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/coop_walk_bytes.h"
#include "tests/support/mod_counter.h"

namespace {

using Json = nlohmann::json;
VelkCoopState& state() { return g_velk_coop; }

// Helpers for comparing the C++ results with the Python model's. Owner numbers used throughout are
// 0 for the first hero, 2 for the second and 1 for the final armour.
class CoopAssets : public CoopTest {
protected:
    // The model is that of the intact disc, whatever disc the test itself has committed.
    static Json model() { return Json::parse(read_file_text(coop_disc("none") / "model.json")); }
    // Where frame k of an owner's sprite entry starts, as a guest address on the owner's arena.
    static u32 frame_source(const Json& m, u32 owner, u32 k)
    {
        // Halving the owner turns 0 and 2 into hero indexes 0 and 1; the armour's owner 1 would
        // also halve to 0, so it is picked out first.
        const Json& frames = owner == 1 ? m["paragon_frames"] : m["frames"][owner / 2];
        // Armour frames are placed on the first hero's arena, because the armour takes the place
        // of that hero's graphics. Owners 0 and 1 therefore share a base address.
        return state().assets[owner == 2 ? 1 : 0].arena[0] + frames[k]["offset"].get<u32>();
    }
    // The model's pixels of each case (coop_disc.py banks).
    Json python_banks(const Json& cases)
    {
        // The script answers in the order of the cases, so result k belongs to case k. On failure
        // the empty array makes a caller's size check stop the test before it indexes a result.
        write_file(dir / "cases.json", cases.dump());
        const ProcessRun py = run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/coop/coop_disc.py", "banks",
                                           coop_disc("none").string(), (dir / "cases.json").string()});
        EXPECT_EQ(py.status, 0) << py.err;
        return py.status == 0 ? Json::parse(py.out) : Json::array();
    }
    static std::vector<u16> bank_pixels(u32 id, int* w, int* h)
    {
        const u16* px = mod_texture_bank_pixels(id, w, h);
        return px ? std::vector<u16>(px, px + size_t(*w) * size_t(*h)) : std::vector<u16>();
    }
    static std::array<u16, 16> colours(u32 seed)
    {
        std::array<u16, 16> c{};
        // A repeatable palette per seed: the product wraps at 32 bits, is shifted by the colour's
        // index, XORed and cut to 16 bits. Seed 0 leaves just i * 0x0421, so colour 2 is 0x0842.
        for (u32 i = 0; i < 16; i++)
            c[i] = u16(seed * 2654435761u >> (i % 16) ^ i * 0x0421u);
        return c;
    }
    // One table walked to a record and that record validated, as the snapshot section does.
    static int walk_table(u32 table, std::vector<u8>* record = nullptr)
    {
        std::vector<u8> r;
        // A failed write gives -1 rather than 0, so a case that expects validation to refuse a
        // record cannot pass because the record was never written.
        if (!coop_walk_to_bytes([table](VelkSnapshotWalk* w) { return velk_coop_banks_snapshot(w, table); }, &r))
            return -1;
        if (record)
            *record = r;
        VelkSnapshotWalk in;
        in.mode = VELK_WALK_VALIDATE;
        in.in = r.data();
        in.capacity = u32(r.size());
        // Accepting is not enough: validation must also have consumed the record to its last byte,
        // or a layout that differs between writing and validating would go unnoticed.
        return velk_coop_banks_snapshot(&in, table) && in.position == r.size();
    }
};

} // namespace

TEST_F(CoopAssets, ABrokenDiscLeavesItsHeroUnpreparedAndCounted)
{
    struct Case {
        const char* fault;
        // Whether each piece can be prepared when asked for by itself. This is not the state right
        // after activation, which also depends on the pieces before it in the order hero 0, hero
        // 1, armour.
        u32 hero0, hero1, paragon;
    } cases[] = {
        {"none", 1, 1, 1},
        {"missing-hero1", 1, 0, 1},
        {"archive-short", 1, 0, 1},   // the second hero's archive a byte short of its size field
        {"sprite-kind", 0, 1, 0},     // entry 2 of kind 3
        {"entry14-long", 0, 1, 0},    // 4,097 bytes
        {"portrait-short", 0, 1, 0},  // entry 5 of 30,720 bytes
        {"exe-magic", 0, 0, 0},       // not "PS-X EXE"
        {"layout-x", 0, 0, 0},        // a place at x 961
        {"ui-index", 0, 1, 0},        // a texture entry naming layout place 11
        {"ui-mode", 0, 1, 0},         // a texture entry of mode 3
        {"paragon-byte", 1, 1, 0},    // a shared final-armour entry one byte off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        CoopPlan plan;
        plan.disc_fault = c.fault;
        // The counter keeps running across the cases, so the check below uses the difference.
        const u64 before = mod_counter_value("velk.coop.snapshot-assets-not-ready");
        commit(plan);
        // Activation stops at the first failure; each is asked again on its next use.
        EXPECT_EQ(state().assets[0].prepared, c.hero0);
        // For "sprite-kind" (0, 1, 0) activation stops at hero 0, so hero 1 stays unprepared here
        // although its own archive is good.
        EXPECT_EQ(state().assets[1].prepared, c.hero0 && c.hero1 ? 1u : 0u);
        const bool all = c.hero0 && c.hero1 && c.paragon;
        EXPECT_EQ(state().paragon_archive.prepared, all ? 1u : 0u);
        // One failed activation counts once, even when the fault spoils several pieces, as
        // "exe-magic" does.
        EXPECT_EQ(mod_counter_value("velk.coop.snapshot-assets-not-ready") - before, all ? 0u : 1u);
        // The layout comes from the executable, not from a hero's archive. A bad texture entry
        // such as "ui-index" spoils its hero but leaves the layout ready.
        EXPECT_EQ(state().ui_layout_ready, std::string(c.fault) == "exe-magic" || std::string(c.fault) == "layout-x"
                                               ? 0u
                                               : 1u);
        EXPECT_EQ(velk_coop_snapshot_ready(), all ? 1 : 0);
        // The last argument 0 prepares without loading. These direct requests must follow the
        // activation checks, because they change the prepared flags.
        EXPECT_EQ(velk_coop_prepare_character(&state().assets[1], 1, 0), int(c.hero1));
        EXPECT_EQ(velk_coop_prepare_paragon_archive(&state().paragon_archive), int(c.paragon));
        // Loading binds the sound banks of both heroes: none without the second.
        EXPECT_EQ(velk_coop_prepare_character(&state().assets[0], 0, 1), int(c.hero0 && c.hero1));
        EXPECT_EQ(state().assets[0].loaded, c.hero0 && c.hero1 ? 1u : 0u);
        // After the direct requests the flags match the table's columns: for "sprite-kind" hero 1
        // has gone from 0 to 1.
        EXPECT_EQ(state().assets[1].prepared, c.hero1);
        EXPECT_EQ(state().paragon_archive.prepared, c.paragon);
    }
}

TEST_F(CoopAssets, RetainedImagesAndLoadedArenasAreTheModelsBytes)
{
    commit();
    const Json m = model();
    for (u32 hero = 0; hero < 2; hero++) {
        const std::vector<u8> want = read_file_bytes(coop_disc("none") / ("vram" + std::to_string(hero) + ".bin"));
        // A whole VRAM image: 1024 x 512 pixels of two bytes, 1,048,576 bytes. The size and the
        // pointer are asserted first because the comparison reads that many bytes from both sides.
        ASSERT_EQ(want.size(), 1024u * 512u * 2u);
        ASSERT_NE(state().assets[hero].vram, nullptr);
        EXPECT_EQ(std::memcmp(state().assets[hero].vram, want.data(), want.size()), 0) << "hero " << hero;
    }
    // Hero 0 in its final armour: the armour's graphics at addresses 0-2, its own pieces after.
    state().corrick_variant = 1;
    ASSERT_EQ(velk_coop_prepare_character(&state().assets[0], 0, 1), 1);
    // Arena address and the archive entry expected there. The numbers do not run in parallel:
    // address 9, for instance, holds entry 5, the portrait.
    const std::pair<u32, const char*> pieces[] = {{0, "2"}, {1, "9"}, {2, "0"}, {4, "6"}, {5, "7"},
                                                  {6, "8"}, {7, "14"}, {8, "15"}, {9, "5"}};
    for (const auto& [address, entry] : pieces) {
        SCOPED_TRACE(address);
        const std::vector<u8> want = unhex(m["arena"][address <= 2 ? "paragon" : "hero0"][entry].get<std::string>());
        EXPECT_EQ(bus_bytes(state().assets[0].arena[address], u32(want.size())), want);
    }
    EXPECT_EQ(state().assets[0].loaded, 1u);
    // Loading is tracked per hero, so loading hero 0 must not mark hero 1 as loaded.
    EXPECT_EQ(state().assets[1].loaded, 0u);
}

TEST_F(CoopAssets, BanksResolveToTheModelsPixelsWithinTheirIdRanges)
{
    commit();
    const Json m = model();
    struct Sprite {
        u32 owner, frame, page;
    } sprites[] = {{0, 1, 0}, {0, 3, 4}, {0, 3, 7}, {2, 2, 3}, {2, 0, 0xFFFF}, {1, 1, 0xFFFF}, {1, 0, 1}, {0, 0, 8}};
    struct Ui {
        u32 hero, page_word, coordinates;
    } uis[] = {{0, 0x02, 0xFFFF}, {0, 0x03, 0x10F4}, {1, 0x1E, 0xFAFA}, {1, 0x0D, 0x0000}, {0, 0x18, 0x4020}};
    Json cases = Json::array();
    // The tables are filled by hand, without drawing, so the test exercises the resolver alone.
    VelkSpriteBank* table = velk_coop_sprite_banks(0);
    VelkUiBank* ui_table = velk_coop_ui_banks(0);
    for (u32 i = 0; i < std::size(sprites); i++) {
        const Sprite& c = sprites[i];
        const Json& frames = c.owner == 1 ? m["paragon_frames"] : m["frames"][c.owner / 2];
        VelkSpriteBank& e = table[i];
        // The bank id is the table's base plus the slot, and the tile count comes from the model
        // because the resolver refuses a count that differs from the decoded frame's.
        e = {frame_source(m, c.owner, c.frame), u16(0x6000 + i), u16(c.page), frames[c.frame]["tiles"].get<u16>(),
             u8(c.owner), {}, 0};
        const std::array<u16, 16> col = colours(i);
        // The same 16 colours (32 bytes) go into the entry and into the Python case, so both sides
        // colour the same indexes alike.
        std::memcpy(e.colours, col.data(), 32);
        cases.push_back(Json{{"type", "sprite"}, {"owner", c.owner}, {"frame", c.frame}, {"page", c.page}, {"colours", col}});
    }
    for (u32 i = 0; i < std::size(uis); i++) {
        const Ui& c = uis[i];
        const std::array<u16, 16> col = colours(100 + i);
        ui_table[i] = {u16(c.page_word), 0, u16(c.coordinates), u16(0x8000 + i), {}, c.hero};
        std::memcpy(ui_table[i].colours, col.data(), 32);
        cases.push_back(Json{{"type", "ui"}, {"hero", c.hero}, {"page_word", c.page_word}, {"coordinates", c.coordinates},
                         {"colours", col}});
    }
    // Older entries beyond each count, which the resolver must not use.
    table[std::size(sprites)] = table[0];
    // The copy carries the id that belongs to its slot, 0x6008, so the count of 8 is what has to
    // rule it out.
    table[std::size(sprites)].bank_id = u16(0x6000 + std::size(sprites));
    ui_table[std::size(uis)] = ui_table[0];
    state().bank_count = u32(std::size(sprites));
    state().ui_bank_count = u32(std::size(uis));
    // The same entries through the local-view tables.
    std::memcpy(velk_coop_sprite_banks(1), table, sizeof(VelkSpriteBank) * 2);
    std::memcpy(velk_coop_ui_banks(1), ui_table, sizeof(VelkUiBank) * 2);
    for (u32 i = 0; i < 2; i++) {
        // The copied entries still name the main tables' ids; the local view's tables have bases
        // of their own, 0xA000 for sprites and 0xB000 for UI.
        velk_coop_sprite_banks(1)[i].bank_id = u16(0xA000 + i);
        velk_coop_ui_banks(1)[i].bank_id = u16(0xB000 + i);
    }
    state().view_bank_count = state().view_ui_bank_count = 2;

    const Json want = python_banks(cases);
    ASSERT_EQ(want.size(), cases.size());
    for (size_t k = 0; k < cases.size(); k++) {
        SCOPED_TRACE(cases[k].dump().substr(0, 80));
        const bool sprite = k < std::size(sprites);
        // The sprites come first in the case list, so case 8 is the first UI bank, 0x8000 + 8 - 8
        // = 0x8000, and case 12 is 0x8004.
        const u32 id = sprite ? u32(0x6000 + k) : u32(0x8000 + k - std::size(sprites));
        int w = 0, h = 0;
        const std::vector<u16> px = bank_pixels(id, &w, &h);
        EXPECT_EQ(w, want[k]["w"].get<int>());
        EXPECT_EQ(h, want[k]["h"].get<int>());
        EXPECT_TRUE(px == want[k]["px"].get<std::vector<u16>>());
        // The first two entries of either kind were copied to the local view: sprite 0x6001 is
        // also 0xA001, and UI bank 0x8001 is also 0xB001.
        if (k < 2 || (!sprite && k < std::size(sprites) + 2)) {
            int vw = 0, vh = 0;
            EXPECT_TRUE(bank_pixels(id + (sprite ? 0x4000 : 0x3000), &vw, &vh) == px) << "the local view's table";
        }
    }
    // Ids around the edges: just below the sprite range, the first slot past each count, the ends
    // of the two main ranges, and the first id after the local view's.
    for (u32 id : {0x5FFFu, 0x6000u + u32(std::size(sprites)), 0x7FFFu, 0x8000u + u32(std::size(uis)), 0x9FFFu,
                   0xA002u, 0xB002u, 0xC000u}) {
        // Starting from 1 shows that the resolver itself writes a width of 0 when it has no bank.
        int w = 1, h = 1;
        EXPECT_TRUE(bank_pixels(id, &w, &h).empty()) << std::hex << id;
        EXPECT_EQ(w, 0);
    }

    // Entries that cannot be defined give no bank.
    struct Broken {
        const char* what;
        // The first hero's frame 0 has 5 tiles, so each of its rows goes wrong in one respect. In
        // the last row page 4 lies in a frame's second half, which exists from 226 tiles up.
        VelkSpriteBank sprite;
    } broken[] = {
        {"a tile count unlike the frame's", {frame_source(m, 0, 0), 0x6100, 0, 6, 0, {}, 0}},
        {"a source before the sprite entry", {frame_source(m, 0, 0) - 2, 0x6101, 0, 5, 0, {}, 0}},
        {"a source past the sprite entry", {state().assets[0].arena[0] + 0x34000, 0x6102, 0, 5, 0, {}, 0}},
        {"owner 3", {frame_source(m, 0, 0), 0x6103, 0, 5, 3, {}, 0}},
        {"a second half of a 225-tile frame", {frame_source(m, 2, 2), 0x6104, 4, 225, 2, {}, 0}},
    };
    for (u32 i = 0; i < std::size(broken); i++) {
        SCOPED_TRACE(broken[i].what);
        // Slot 0x100 + i matches id 0x6100 + i, and the counts are raised to 0x200 below. The
        // lookup thus reaches the entry, and the refusal comes from its contents.
        table[0x100 + i] = broken[i].sprite;
    }
    ui_table[0x100] = {0x82, 0, 0xFFFF, 0x8100, {}, 0}; // 8-bit colour
    ui_table[0x101] = {0x02, 0, 0xFFFF, 0x8101, {}, 2}; // no such hero
    state().bank_count = state().ui_bank_count = 0x200;
    for (u32 id : {0x6100u, 0x6101u, 0x6102u, 0x6103u, 0x6104u, 0x8100u, 0x8101u}) {
        int w = 1, h = 1;
        EXPECT_TRUE(bank_pixels(id, &w, &h).empty()) << std::hex << id;
    }
}

TEST_F(CoopAssets, BankTableRecordsFollowTheirRules)
{
    commit();
    const Json m = model();
    VelkSpriteBank* table = velk_coop_sprite_banks(0);
    struct Case {
        const char* what;
        VelkSpriteBank entry;
        // The expected walk_table result. The first two rows sit on either side of the limit for
        // pages of the second half: 225 tiles refuse page 5, 226 allow it.
        int accepted;
    } cases[] = {
        {"page 5 with 225 tiles", {frame_source(m, 2, 2), 0x6000, 5, 225, 2, {}, 0}, 0},
        {"page 5 with 226 tiles", {frame_source(m, 0, 3), 0x6000, 5, 226, 0, {}, 0}, 1},
        {"page 3 of the armour", {frame_source(m, 1, 1), 0x6000, 3, 226, 1, {}, 0}, 1},
        {"the empty page", {frame_source(m, 0, 0), 0x6000, 8, 5, 0, {}, 0}, 1},
        {"page 9", {frame_source(m, 0, 0), 0x6000, 9, 5, 0, {}, 0}, 0},
        {"another bank id", {frame_source(m, 0, 0), 0x6001, 0, 5, 0, {}, 0}, 0},
        {"no tiles", {frame_source(m, 0, 0), 0x6000, 0, 0, 0, {}, 0}, 0},
        {"owner 3", {frame_source(m, 0, 0), 0x6000, 0, 5, 3, {}, 0}, 0},
        {"a frame that decodes to other tiles", {frame_source(m, 0, 1), 0x6000, 0, 15, 0, {}, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The entry goes into slot 0, where the id must be 0x6000; this is why the row with 0x6001
        // is refused.
        table[0] = c.entry;
        state().bank_count = 1;
        EXPECT_EQ(walk_table(0), c.accepted);
    }
    VelkUiBank* ui = velk_coop_ui_banks(1);
    struct UiCase {
        VelkUiBank entry;
        // The first row is valid and the others change one rule each: the 8-bit colour bit 0x80,
        // an id from the main UI table instead of the local view's, and a hero that does not
        // exist.
        int accepted;
    } ui_cases[] = {{{0x1F, 1, 0xFFFF, 0xB000, {}, 1}, 1},
                    {{0x9F, 1, 0xFFFF, 0xB000, {}, 1}, 0},
                    {{0x0F, 1, 0xFFFF, 0x8000, {}, 1}, 0},
                    {{0x0F, 1, 0xFFFF, 0xB000, {}, 2}, 0}};
    for (const UiCase& c : ui_cases) {
        ui[0] = c.entry;
        state().view_ui_bank_count = 1;
        EXPECT_EQ(walk_table(3), c.accepted) << c.entry.page_word << " " << c.entry.bank_id << " " << c.entry.hero;
    }

    // Read: the saved entries come back, the rest of the table is cleared.
    table[0] = cases[1].entry;
    table[1] = cases[3].entry;
    // The entry moves from slot 0 to slot 1 and its id must follow, or the record would be
    // refused.
    table[1].bank_id = 0x6001;
    state().bank_count = 2;
    std::vector<u8> record;
    ASSERT_EQ(walk_table(0, &record), 1);
    const VelkSpriteBank saved[2] = {table[0], table[1]};
    // The table now differs from the record in three ways: a changed page, an extra entry and a
    // higher count. Reading has to undo them all.
    table[0].page = 1;
    table[2] = table[1];
    state().bank_count = 3;
    VelkSnapshotWalk in;
    in.mode = VELK_WALK_READ;
    in.in = record.data();
    in.capacity = u32(record.size());
    ASSERT_EQ(velk_coop_banks_snapshot(&in, 0), 1);
    EXPECT_EQ(state().bank_count, 2u);
    EXPECT_EQ(std::memcmp(table, saved, sizeof saved), 0);
    EXPECT_EQ(table[2].tile_count, 0);
    const VelkSpriteBank zero{};
    EXPECT_EQ(std::memcmp(&table[4095], &zero, sizeof zero), 0);
}

TEST_F(CoopAssets, TheMenuPortraitGoesUpOncePerHero)
{
    commit();
    load_exe(CORVANE_GUEST_DIR "/coop_game.exe");
    // Registers 29 and 31 are the MIPS stack pointer and return address, which guest routines need
    // before they can be called.
    cpu.gpr[29] = 0x801F0000u;
    cpu.gpr[31] = 0x80010000u;
    // The partner plays hero 1, so asking for the partner's portrait means hero 1 and asking for
    // the first player's means hero 0.
    state().counterpart = 1;
    poke_word(k_coop_log, 0);
    // The game's rectangle of the menu strip.
    for (const auto& [offset, v] : {std::pair<u32, u32>{0, 0}, {2, 484}, {4, 256}, {6, 2}})
        psx_mod_write_half(0x800F1AD0u + offset, v);
    const u32 rect = state().diagnostic + 128;
    // VRAM holds one hero's portrait at a time: a repeated request uploads nothing, while going
    // back to hero 1 at the end uploads it again.
    struct Step {
        int partner;
        u32 hero; // whose portrait goes up (2: none)
    } steps[] = {{1, 1}, {1, 2}, {0, 0}, {0, 2}, {1, 1}};
    size_t seen = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.partner);
        // The answer is 1 whether the portrait was uploaded or was already there.
        EXPECT_EQ(velk_coop_menu_assets(&cpu, st.partner), 1);
        const std::vector<CoopCall> log = calls();
        if (st.hero == 2) {
            EXPECT_EQ(log.size(), seen) << "the hero already in VRAM: no guest call";
            continue;
        }
        // Both go up through the co-op upload (the game's upload only waits first).
        ASSERT_EQ(log.size(), seen + 2);
        const VelkCoopAssets& a = state().assets[st.hero];
        EXPECT_EQ(log[seen].id, 0x800EA20Cu);
        EXPECT_EQ(log[seen + 1].id, 0x800EA20Cu);
        // First and last pixel of both images. The portrait is 64 x 256 at (832, 256), so its last
        // pixel (895, 511) is halfword 16,383; the strip is 256 x 2 at (0, 484), ending at
        // halfword 511.
        for (const auto& [x, y, source] : {std::tuple<u32, u32, u32>{832, 256, a.arena[9]}, {895, 511, a.arena[9] + 2 * (64 * 256 - 1)},
                                           {0, 484, a.arena[5]}, {255, 485, a.arena[5] + 2 * (256 * 2 - 1)}})
            EXPECT_EQ(gpu_vram_peek(x, y), psx_mod_read_half(source)) << x << "," << y;
        EXPECT_EQ(state().failed, 0u);
        EXPECT_EQ(a.loaded, 1u);
        // Checked on the first step alone, since the third step loads hero 0 as well.
        if (&st == &steps[0])
            EXPECT_EQ(state().assets[0].loaded, 0u) << "only the asked hero is loaded";
        EXPECT_EQ(state().menu_texture_owner, st.hero);
        seen = log.size();
    }
    // The portrait's rectangle as little-endian halfwords: x 0x0340 = 832, y 0x0100 = 256, width
    // 0x40 = 64, height 0x0100 = 256.
    EXPECT_EQ(bus_bytes(rect, 8), (std::vector<u8>{0x40, 0x03, 0x00, 0x01, 0x40, 0x00, 0x00, 0x01}));
    state().counterpart = 2;
    // Owner 2 means no portrait, and here it equals the invalid hero number. A bare comparison
    // with the owner would take hero 2 as already uploaded, so the range has to be checked as
    // well.
    state().menu_texture_owner = 2;
    EXPECT_EQ(velk_coop_menu_assets(&cpu, 1), 0);
    EXPECT_EQ(calls().size(), seen);
}

TEST_F(CoopAssets, NoMenuPortraitWhileAHeroCannotBePrepared)
{
    // The faults hit hero 1, the armour and hero 0 in turn.
    for (const char* fault : {"missing-hero1", "paragon-byte", "sprite-kind"}) {
        SCOPED_TRACE(fault);
        CoopPlan plan;
        plan.disc_fault = fault;
        commit(plan);
        load_exe(CORVANE_GUEST_DIR "/coop_game.exe");
        cpu.gpr[29] = 0x801F0000u;
        cpu.gpr[31] = 0x80010000u;
        state().counterpart = 1;
        poke_word(k_coop_log, 0);
        // Both requests fail, even for a hero whose own data is good: with "missing-hero1", hero 0
        // is refused too. Nothing reaches the guest, and the owner stays 2, meaning none.
        for (int partner : {0, 1}) {
            EXPECT_EQ(velk_coop_menu_assets(&cpu, partner), 0);
            EXPECT_EQ(calls().size(), 0u);
            EXPECT_EQ(state().menu_texture_owner, 2u);
        }
    }
}
