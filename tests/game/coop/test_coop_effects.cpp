// Owned effects through the stand-in game's actor drawing: the stored-charge particle drawn for
// its owner only (beside or below like the HUD), the boss flash by the parity of the larger of
// the two players' immunities, and the assessment display's partner copy.
#include "game/coop/coop_balance_state.h"
#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_hud.h"
#include "runtime/gpu/ws/ws_hud.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/game/coop/coop_hud_fixture.h"

namespace {

VelkCoopState& state() { return g_velk_coop; }

constexpr u32 k_draw = VELK_OWNED_EFFECT_DRAW;
constexpr u32 k_template = 0x80150400, k_template_bytes = 0x80150300;
constexpr u32 k_particles = 0x80173CA0, k_floor_objects = 0x80142F98;
// Stored low byte first, so byte 0 is 1 (active) and byte 1 is 0xD0. The whole word serves as the
// partner's signature when a logged player_word is checked.
constexpr u32 k_partner_word = 0x5E00D001; // byte 2 (hidden) clear

// One logged call's view of a0's record: x half, low byte of y, bit 15 of half +66.
u32 logged_x(u32 raw) { return raw & 0xFFFF; }
// Only eight bits of y are logged, so expected positions have to stay below 256; the largest used
// here is 164.
u32 logged_y(u32 raw) { return raw >> 16 & 0xFF; }
bool logged_flash(u32 raw) { return raw >> 31; }

// Fixture for the drawing tests. A test calls partner_stage, fills in an actor, then draws it once
// through the game's draw routine and reads from the log what the actor looked like during that
// call. Most checks come in pairs: the value seen during the draw, and the actor's own value back
// afterwards.
class CoopEffects : public CoopTest {
protected:
    void partner_stage(const CoopPlan& plan = {})
    {
        enrolled_partner(plan);
        // Follows the enrolment, because it overwrites the first word of the partner record set up
        // there.
        set_partner_word(0, s32(k_partner_word));
        // With the parity word at 1, the tests expect redirected packets in the actor arena half
        // that starts at arena + 0x40000.
        poke_word(VELK_FRAME_PARITY_WORD, 1);
        poke_word(VELK_PACKET_POINTER, 0x80150000u);
        // The game's drawing emits one 40-byte primitive of plain words.
        for (u32 i = 0; i < 10; i++)
            poke_word(k_template + 4 * i, 0x11110000u + i);
        // Ten words of four bytes. The expected packet use further down grows by this amount for
        // each draw.
        poke_word(k_template_bytes, 40);
    }
    u32 draw(u32 actor)
    {
        script({{1, k_draw, actor}});
        play();
        return script_result(0);
    }
    std::vector<u32> raw_log(size_t i) const
    {
        std::vector<u32> e(16);
        // The log is a four-byte count followed by 64-byte entries. Word 15 of an entry is the one
        // that the logged_ helpers take apart.
        std::memcpy(e.data(), at(k_coop_log + 4 + 64 * u32(i)), 64);
        return e;
    }
};

} // namespace

// The particle is moved only for the length of the draw: beside adds 56 to x (100 to 156), below
// adds 104 to y (60 to 164). In a split view no offset is needed and the other seat's charge is
// left out altogether.
TEST_F(CoopEffects, StoredChargeIsDrawnForItsOwnerOnly)
{
    // Record 2 of the pool; it has to match the particles[2] entry that holds the owner.
    const u32 a = k_particles + 2 * 96;
    const struct {
        const char* name;
        const char* layout;
        u8 owner, first_hidden, partner_hidden;
        int view_seat; // -1: no local view
        bool drawn;
        u32 x, y; // the particle's place during the draw
    } cases[] = {
        {"the first player's", "side_by_side", 0, 0, 0, -1, true, 100, 60},
        {"the partner's beside", "side_by_side", 1, 0, 0, -1, true, 156, 60},
        {"the partner's below", "stacked", 1, 0, 0, -1, true, 100, 164},
        {"the first player's, hidden", "side_by_side", 0, 1, 0, -1, false, 0, 0},
        {"the partner's, hidden", "side_by_side", 1, 0, 1, -1, false, 0, 0},
        {"the partner's in the first player's view", "side_by_side", 1, 0, 0, 0, false, 0, 0},
        {"the partner's in its own view", "side_by_side", 1, 0, 0, 1, true, 100, 60},
        {"the first player's in the partner's view", "stacked", 0, 0, 0, 1, false, 0, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        CoopPlan plan;
        plan.options["hud_layout"] = t.layout;
        partner_stage(plan);
        std::memset(at(a), 0, 96);
        poke(a, 1);
        poke(a + 1, 54);
        // Offsets 10 and 14 are the upper halves of the fixed-point x and y, so these are whole
        // pixels.
        psx_mod_write_half(a + 10, 100);
        psx_mod_write_half(a + 14, 60);
        g_velk_coop_combat.particles[2].active = t.owner;
        // A 16 x 16 quad of the first hero's texture page from its own frame tables: redrawn.
        const std::vector<u32> quad = {0x00FFFFFF, 0x2C808080, 20u << 16 | 10, 0x7800u << 16, 20u << 16 | 26,
                                       0x0020u << 16 | 16, 36u << 16 | 10, 16u << 8, 36u << 16 | 26, 0x1010};
        for (u32 i = 0; i < 10; i++)
            poke_word(k_template + 4 * i, quad[i]);
        // Points into the first hero's frame tables for both owners, which is what makes the
        // primitive eligible for redrawing.
        poke_word(a + 60, state().assets[0].arena[1] + 0x40);
        const u64 hud_tags = ws_hud_tag_stats.requests;
        poke(VELK_PLAYER_RECORD + 2, t.first_hidden);
        partner()[2] = t.partner_hidden;
        // Starts above 0 so that the test can tell a packet appended after earlier ones from a
        // packet written over them.
        state().world_packet_used = 80;
        if (t.view_seat >= 0) {
            state().split_views = 1;
            state().local_view_seat = u32(t.view_seat);
        }
        const char* drawn_counter =
            t.owner ? "velk.coop.p2-stored-charge-hud-draws" : "velk.coop.p1-stored-charge-hud-draws";
        const u64 drawn_before = coop_counter(drawn_counter);
        const u64 hidden_before = coop_counter("velk.coop.stored-charge-hud-other-view-hidden");
        {
            // The scope must end before the checks below, and the forced view is changed only
            // while it exists, so that each case leaves the view as it found it.
            CoopLocalViewScope view;
            if (t.view_seat < 0)
                g_coop_forced_local_view = 0;
            EXPECT_EQ(draw(a), 0u);
        }
        ASSERT_EQ(state().failed, 0u);
        EXPECT_EQ(coop_counter(drawn_counter) - drawn_before, t.drawn ? 1u : 0u);
        // A charge hidden with its player is counted here too, not only one that belongs to the
        // other view.
        EXPECT_EQ(coop_counter("velk.coop.stored-charge-hud-other-view-hidden") - hidden_before, t.drawn ? 0u : 1u);
        EXPECT_EQ(psx_mod_read_half(a + 10), 100u);
        EXPECT_EQ(psx_mod_read_half(a + 14), 60u);
        // The game's own packet pointer is only borrowed for the draw and has to be back where it
        // was.
        EXPECT_EQ(word(VELK_PACKET_POINTER), 0x80150000u);
        EXPECT_EQ(state().rendering, 0u);
        EXPECT_EQ(state().projected, 0u);
        if (!t.drawn) {
            EXPECT_TRUE(calls().empty()) << "never drawn, not even by the game";
            EXPECT_EQ(state().world_packet_used, 80u);
            continue;
        }
        ASSERT_EQ(calls().size(), 1u);
        const CoopCall c = calls()[0];
        const std::vector<u32> e = raw_log(0);
        EXPECT_EQ(c.a0, a);
        EXPECT_EQ(c.packet, state().arena + 0x40000 + 80) << "after what the frame's actor arena half holds";
        EXPECT_EQ(c.player_word == k_partner_word, t.owner == 1) << "the partner's drawn in its seat";
        EXPECT_EQ(logged_x(e[15]), t.x);
        EXPECT_EQ(logged_y(e[15]), t.y);
        // 80 bytes already used plus the 40 of this primitive.
        EXPECT_EQ(state().world_packet_used, 120u);
        const u32 start = state().arena + 0x40000 + 80;
        // The first word of the primitive becomes a link, and links hold the low 24 bits of an
        // address. Triangles start 40000 bytes into the half at twice the primitive's offset,
        // because one quad turns into two triangles: offset 80 leads to 40160.
        EXPECT_EQ(word(start), (state().arena + 0x40000 + 40000 + 2 * 80) & 0xFFFFFF) << "redrawn as triangles";
        EXPECT_EQ(ws_hud_tag_stats.requests - hud_tags, 2u) << "both triangles join the HUD";
    }
}

// An even larger value shows the flash and an odd one hides it, whatever the boss's own bit says:
// 3 and 6 give 6 and flash with the bit clear, 7 and 2 give 7 and no flash with it set. With both
// at 0 the boss's bit is drawn unchanged.
TEST_F(CoopEffects, BossFlashFollowsTheLargerImmunitysParity)
{
    CoopPlan plan;
    plan.options["boss_scaling"] = "true";
    // Slot 3 of the enemy pool, the same index as in the immunity table below.
    const u32 a = VELK_ENEMY_POOL + 3 * VELK_ENEMY_BYTES;
    const struct {
        u8 first, second;
        u32 half;
        bool flash; // bit 15 during the draw
    } cases[] = {{3, 6, 0x0123, true}, {7, 2, 0x8123, false}, {5, 4, 0x0123, false}, {0, 8, 0x8123, true},
                 {0, 0, 0x8123, true}, {0, 0, 0x0123, false}};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << int(t.first) << "/" << int(t.second) << " " << std::hex << t.half);
        partner_stage(plan);
        std::memset(at(a), 0, VELK_ENEMY_BYTES);
        poke(a, 1);
        poke(a + 1, 66);
        poke(a + 2, 1);
        poke(a + 4, 1);
        poke(a + 92, 10);
        psx_mod_write_half(a + 66, t.half);
        g_velk_coop_balance.immunity[3][0][0] = t.first;
        g_velk_coop_balance.immunity[3][0][1] = t.second;
        const u64 before = coop_counter("velk.coop.per-player-boss-flash-draws");
        draw(a);
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(logged_flash(raw_log(0)[15]), t.flash);
        EXPECT_EQ(psx_mod_read_half(a + 66), t.half) << "the boss's own half again";
        // Counted only when at least one player has immunity left, since otherwise nothing is
        // overridden.
        EXPECT_EQ(coop_counter("velk.coop.per-player-boss-flash-draws") - before, t.first | t.second ? 1u : 0u);
        EXPECT_EQ(state().rendering, 0u);
    }
}

// The copy is the game's record shifted by the distance from the first player to the partner, here
// 100.5 across and 20 up. The second half of the test changes one condition at a time and expects
// no copy.
TEST_F(CoopEffects, AssessmentCopyCarriesThePartnersDisplacement)
{
    const u32 a = k_particles + 5 * 96, parent = k_floor_objects + 3 * 48;
    // Rebuilds the whole scene, so each refusal starts from a record that would be accepted.
    const auto place = [&] {
        partner_stage();
        poke(VELK_STAGE_BYTE, 6);
        poke(VELK_SECTION_BYTE, 0);
        // Multiplying by an odd number gives 96 different bytes, so a byte copied to the wrong
        // place or left out shows in the full comparison.
        for (u32 i = 0; i < 96; i++)
            poke(a + i, u8(i * 7 + 3));
        poke(a, 1);
        poke(a + 1, 34);
        poke(a + 4, 1);
        poke(a + 5, 1);
        poke(a + 20, 0);
        poke_word(a + 80, parent);
        poke_word(a + 8, 0x00320000);  // x 50
        poke_word(a + 12, 0x00280000); // y 40
        poke_word(a + 24, 0x00100000);
        poke_word(a + 28, 0x00FF0000);
        std::memset(at(parent), 0, 48);
        poke(parent, 1);
        poke(parent + 1, 38);
        poke_word(VELK_PLAYER_RECORD + 8, 0x00640000);  // the first player at (100, 90)
        poke_word(VELK_PLAYER_RECORD + 12, 0x005A0000);
        set_partner_word(8, 0x00C88000);  // the partner at (200.5, 70)
        set_partner_word(12, 0x00460000);
        partner()[20] = 2;
    };
    place();
    std::vector<u8> copy(96);
    ASSERT_EQ(velk_coop_assessment_copy(a, copy.data()), 1);
    std::vector<u8> want = bus_bytes(a, 96);
    const auto put = [&](u32 offset, u32 v) { std::memcpy(want.data() + offset, &v, 4); };
    // 50 + 100.5 = 150.5, which is 0x0096 with a half in the lower 16 bits. The second pair of
    // coordinates at +24 and +28 moves by the same distance: 16 becomes 116.5 and 255 becomes 235.
    put(8, 0x00968000);  // x + 100.5
    put(24, 0x00748000);
    put(12, 0x00140000); // y - 20
    put(28, 0x00EB0000);
    // The plane comes from the partner's record and not from the particle, which holds 0 there.
    want[20] = 2;
    EXPECT_EQ(copy, want);

    // Drawn twice: the game's record, then the copy in the diagnostic block's scratch actor.
    const u32 scratch = state().diagnostic + 2048;
    // The scratch actor is borrowed memory; its bytes are kept here to prove that the draw
    // restores them.
    const std::vector<u8> scratch_before = bus_bytes(scratch, 96);
    const u64 draws = coop_counter("velk.coop.p2-analysis-draws");
    const u64 openings = coop_counter("velk.coop.p2-analysis-opening-draws");
    draw(a);
    const std::vector<CoopCall> c = calls();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].a0, a);
    EXPECT_EQ(c[1].a0, scratch);
    // The log holds whole pixels, so the half in 150.5 is not seen.
    EXPECT_EQ(logged_x(raw_log(1)[15]), 150u);
    EXPECT_EQ(logged_y(raw_log(1)[15]), 20u);
    EXPECT_EQ(bus_bytes(scratch, 96), scratch_before) << "the scratch actor is put back";
    EXPECT_EQ(coop_counter("velk.coop.p2-analysis-draws") - draws, 1u);
    EXPECT_EQ(coop_counter("velk.coop.p2-analysis-opening-draws") - openings, 1u);
    EXPECT_EQ(state().rendering, 0u);

    // No copy: the game draws its record alone.
    const struct {
        const char* name;
        u32 address;
        u8 value;
    } refused[] = {{"another kind", a + 1, 35},       {"not shown", a + 4, 0},       {"byte 5 above 2", a + 5, 3},
                   {"byte 20 above 2", a + 20, 3},    {"inactive", a, 0},            {"parent's kind", parent + 1, 37},
                   {"parent inactive", parent, 0},    {"another stage", VELK_STAGE_BYTE, 5},
                   {"another section", VELK_SECTION_BYTE, 1}, {"first player dead", VELK_PLAYER_HEALTH_BYTE, 0}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        place();
        poke(r.address, r.value);
        // Asked directly and then through a draw, so a refusal is checked both in the copy and in
        // the number of draw calls.
        EXPECT_EQ(velk_coop_assessment_copy(a, copy.data()), 0);
        draw(a);
        EXPECT_EQ(call_ids(), std::vector<u32>{k_draw});
    }
    place();
    partner()[20] = 3;
    EXPECT_EQ(velk_coop_assessment_copy(a, copy.data()), 0) << "the partner on a far plane";
    place();
    poke_word(a + 80, parent + 4);
    EXPECT_EQ(velk_coop_assessment_copy(a, copy.data()), 0) << "a parent inside a record";
    place();
    EXPECT_EQ(velk_coop_assessment_copy(a + 4, copy.data()), 0) << "not a record's start";
    // A record just past the pool (its bytes those of a good one) and a parent past its table.
    const u32 past = k_particles + 64 * 96;
    place();
    for (u32 i = 0; i < 96; i++)
        poke(past + i, byte(a + i));
    EXPECT_EQ(velk_coop_assessment_copy(past, copy.data()), 0) << "past the particle pool";
    // The same test of the upper bound for the parent: index 32 follows the last floor object, and
    // it is given an active byte and the right kind.
    const u32 parent_past = k_floor_objects + 32 * 48;
    poke(parent_past, 1);
    poke(parent_past + 1, 38);
    poke_word(a + 80, parent_past);
    EXPECT_EQ(velk_coop_assessment_copy(a, copy.data()), 0) << "a parent past the floor objects";
}

// Each case names the route its actor should take. A piece that belongs to a player's character
// goes to the arena, the first player's ride keeps the game's packet pointer but changes priority,
// and anything else is drawn untouched.
TEST_F(CoopEffects, OwnedPiecesAreDrawnWithTheirCharacter)
{
    const u32 own_tables = 0x80160000;
    // Index 5 matches the second_effect_owner entry set below; index 4 has no owner and is
    // recognised by its frame word alone.
    const u32 effect = VELK_EFFECT_POOL + 4 * VELK_EFFECT_BYTES, vehicle_effect = VELK_EFFECT_POOL + 5 * VELK_EFFECT_BYTES;
    const u32 enemy = VELK_ENEMY_POOL + 2 * VELK_ENEMY_BYTES;
    // k_game and k_native_rider both leave the packet at the game's pointer; only the priority
    // during the draw tells them apart.
    enum Draw { k_game, k_native_rider, k_arena };
    const struct {
        const char* name;
        u32 actor;
        bool partner_tables, own_table; // word +60 in the partner's frame tables or in the first player's
        bool riding, vehicle_busy;
        Draw how;
        u8 priority; // during the draw, from 0x24
        bool redrawn;
    } cases[] = {
        {"a piece in the partner's frame tables", effect, true, false, false, false, k_arena, 0x24, true},
        {"the first player's private piece", VELK_PLAYER_RECORD, false, true, false, false, k_arena, 0x24, true},
        {"a piece of another table in the first player's frames", enemy, false, true, false, false, k_game, 0x24, false},
        {"the partner's vehicle effect", vehicle_effect, false, false, false, false, k_arena, 0x26, false},
        {"the partner's vehicle effect, its vehicle busy", vehicle_effect, false, false, false, true, k_arena, 0x24,
         false},
        {"the first player's ride", VELK_VEHICLE_RECORD, false, false, true, false, k_native_rider, 0x22, false},
        {"an enemy", enemy, false, false, false, false, k_game, 0x24, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        partner_stage();
        state().counterpart = 1;
        // A 16 x 16 quad of texture page 0 (4-bit).
        const std::vector<u32> quad = {0x00FFFFFF, 0x2C808080, 20u << 16 | 10, 0x7800u << 16, 20u << 16 | 26,
                                       0x0020u << 16 | 16, 36u << 16 | 10, 16u << 8, 36u << 16 | 26, 0x1010};
        for (u32 i = 0; i < 10; i++)
            poke_word(k_template + 4 * i, quad[i]);
        // Tells the code where the first player's frame tables begin; own_table cases point 0x80
        // bytes into them.
        poke_word(0x1F80001C, own_tables);
        std::memset(at(t.actor), 0, 96);
        poke(t.actor, 1);
        poke(t.actor + 3, 1);
        poke(t.actor + 4, 1); // the player record's state byte the gate reads
        poke(t.actor + 22, 0x24);
        if (t.actor == vehicle_effect) {
            poke(t.actor + 1, 12);
            g_velk_coop_combat.second_effect_owner[5] = 1;
        }
        if (t.actor == effect)
            poke(t.actor + 1, 20);
        // 0 stands for frames in neither player's tables, so those actors must be recognised by
        // their owner or address instead.
        const u32 frames = t.partner_tables ? state().assets[1].arena[1] + 0x100 : t.own_table ? own_tables + 0x80 : 0;
        poke_word(t.actor + 60, frames);
        poke(VELK_PLAYER_RIDE_BYTE, t.riding ? 0xFF : 0);
        // A busy vehicle keeps the effect in the arena but leaves its priority at 0x24 instead of
        // 0x26.
        velk_coop_second_vehicle()[1] = t.vehicle_busy;
        state().world_packet_used = 40;
        const u64 private_draws = coop_counter("velk.coop.primary-private-character-draws");
        draw(t.actor);
        ASSERT_EQ(state().failed, 0u);
        ASSERT_EQ(calls().size(), 1u);
        const CoopCall c = calls()[0];
        const u32 start = state().arena + 0x40000 + 40;
        EXPECT_EQ(c.packet, t.how == k_arena ? start : 0x80150000u);
        EXPECT_EQ(c.priority, t.priority);
        EXPECT_EQ(byte(t.actor + 22), 0x24) << "the actor's own priority again";
        // Only the arena route uses up packet space, 40 + 40 = 80; the others leave the 40 already
        // in use.
        EXPECT_EQ(state().world_packet_used, t.how == k_arena ? 80u : 40u);
        // Compares two truth values, so cases that must not be redrawn are checked as well. For
        // offset 40 the triangles start at 40000 + 80.
        EXPECT_EQ(word(start) == ((state().arena + 0x40000 + 40000 + 2 * 40) & 0xFFFFFF), t.redrawn)
            << "the primitive leads into its bank triangles";
        EXPECT_EQ(coop_counter("velk.coop.primary-private-character-draws") - private_draws,
                  t.actor == VELK_PLAYER_RECORD ? 1u : 0u);
        EXPECT_EQ(state().rendering, 0u);
        // The owner table is shared state, so slot 5 is released before the next case.
        g_velk_coop_combat.second_effect_owner[5] = 0;
    }
}
