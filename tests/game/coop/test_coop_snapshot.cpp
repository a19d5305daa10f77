// The co-op snapshot record and digest: the record read back by an independent Python reader
// (coop_record.py), its exact size, the validation cases (each refusal leaving live state
// alone), the readiness rule around the partner's frame and drawing, the restore callback,
// the state digest against a Python FNV-1a and the title netplay profile.
#include <nlohmann/json.hpp>

#include <regex>

#include "game/coop/coop_assets.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_state.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/process_run.h"

namespace {

// The boss-balance part right after the magic (coop_combat_model.py reads it).
constexpr size_t k_balance_bytes = 3168;

using Json = nlohmann::json;
// This gives a reference to the live global and not a copy, so a test that needs the earlier
// values has to store them in a VelkCoopState of its own before it changes anything.
VelkCoopState& state() { return g_velk_coop; }

// Each byte becomes two lowercase digits, high half first, so 0x5A gives "5a". The bodies cross to
// and from the Python side as text in this form, so a change of case or digit order would break
// those comparisons.
std::string hex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; i++) {
        out += d[p[i] >> 4];
        out += d[p[i] & 15];
    }
    return out;
}

// The helpers build on each other: partner_state() fills the live state with values the validator
// accepts, record() serialises that state, and python() hands bytes or JSON text to the
// independent reader. A plan has to be committed first, because partner_state() reads the asset
// arenas.
class CoopSnapshot : public CoopTest {
protected:
    // An enrolled partner playing the second hero, bodies of random bytes.
    void partner_state(u32 seed)
    {
        // The generator is seeded by the caller, so the same seed gives the same bodies, frame
        // count and input again, and another seed gives a visibly different state to restore over.
        std::mt19937 rng(seed);
        for (u8& b : state().first.bytes)
            b = u8(rng());
        for (u8& b : state().second.bytes)
            b = u8(rng());
        // The random fill may leave character numbers that validation refuses, so byte 2 of both
        // bodies is set to a legal character and byte 0 marks the second body present. Byte 0 of
        // the first body stays random, and a test that depends on it must set it.
        state().first.bytes[2] = 0;
        state().second.bytes[0] = 1;
        state().second.bytes[2] = 1;
        state().enrolled = 1;
        // While the partner is enrolled this has to equal the second body's character byte, or the
        // record is refused.
        state().counterpart = 1;
        state().frames = rng();
        state().previous_input = rng() & 0xFFFF;
        // This is the largest accepted amount: one more, 0x40001, is refused. The 3 on the next
        // line is likewise the top of its range.
        state().world_packet_used = 0x40000;
        state().fixture_invulnerable = 3;
        state().menu_texture_owner = 1;
        state().assets[1].loaded = 1;
        // A world sprite bank on hero 0's first frame (5 tiles) and a local-view UI bank.
        VelkSpriteBank& sprite = velk_coop_sprite_banks(0)[0];
        const u8* table = state().assets[0].sprites.data; // the frame table's first word names frame 0
        // The first three table bytes form a little-endian number whose low 20 bits are the offset
        // from the arena start. Bytes 34 12 F0 give 0xF01234, and the mask leaves 0x01234.
        // Assigning the whole entry also clears what an earlier call left in it.
        sprite = {state().assets[0].arena[0] + ((table[0] | table[1] << 8 | table[2] << 16) & 0xFFFFFu), 0x6000, 2,
                  5, 0, {}, 0};
        for (u32 i = 0; i < 16; i++)
            sprite.colours[i] = u16(rng());
        // The count decides how many entries the record carries, so filling entry 0 is not enough
        // without it. Entries past the count come back cleared after a read.
        state().bank_count = 1;
        // This bank belongs to view 1 and the sprite bank above to view 0, so they land in the
        // last and the first of the record's four tables and leave the middle two empty.
        VelkUiBank& ui = velk_coop_ui_banks(1)[0];
        ui = {0x1F, 0x7A40, 0x2010, 0xB000, {}, 1};
        ui.colours[15] = 0x7FFF;
        state().view_ui_bank_count = 1;
    }
    std::vector<u8> record()
    {
        // The size is asked for first because the writer accepts a buffer of exactly that length
        // and no other.
        std::vector<u8> r(velk_coop_snapshot_bytes());
        EXPECT_FALSE(r.empty());
        EXPECT_EQ(velk_coop_snapshot_write(r.data(), u32(r.size())), 1);
        return r;
    }
    Json python(const std::string& verb, const std::string& file_text_or_bytes, bool binary)
    {
        // The input file is named after the verb, so a second call with the same verb in one test
        // overwrites the first.
        const std::filesystem::path f = dir / (verb + ".in");
        if (binary)
            write_file(f, std::vector<u8>(file_text_or_bytes.begin(), file_text_or_bytes.end()));
        else
            write_file(f, file_text_or_bytes);
        const ProcessRun py =
            run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/coop/coop_record.py", verb, f.string()});
        // A failing script reports its error output here, and the helper then returns a null Json
        // instead of trying to parse whatever was printed.
        EXPECT_EQ(py.status, 0) << py.err;
        return py.status == 0 ? Json::parse(py.out) : Json();
    }
};

TEST_F(CoopSnapshot, TheRecordReadsBackWithItsExactSize)
{
    CoopPlan plan;
    plan.options = {{"hud_layout", "side_by_side"}, {"boss_doors", "both"}, {"umber_tavish", "true"}};
    commit(plan);
    partner_state(3);
    const std::vector<u8> r = record();
    ASSERT_EQ(velk_coop_snapshot_bytes(), r.size());
    // The buffer is one byte longer than the record, so the call that claims one byte too many
    // still points at memory that exists.
    std::vector<u8> big(r.size() + 1);
    EXPECT_EQ(velk_coop_snapshot_write(big.data(), u32(r.size() - 1)), 0) << "one byte short";
    EXPECT_EQ(velk_coop_snapshot_write(big.data(), u32(r.size() + 1)), 0) << "one byte more";
    EXPECT_EQ(velk_coop_snapshot_write(nullptr, u32(r.size())), 0);

    const Json j = python("parse", std::string(r.begin(), r.end()), true);
    const VelkCoopState& s = state();
    EXPECT_EQ(j["split_views"], 0);
    EXPECT_EQ(j["hud_side_by_side"], 1);
    EXPECT_EQ(j["boss_door_both"], 1);
    EXPECT_EQ(j["umber_tavish"], 1);
    EXPECT_EQ(j["cheat1"], 1);
    EXPECT_EQ(j["cheat0"], 0);
    EXPECT_EQ(j["arena"], s.arena);
    EXPECT_EQ(j["hud_arena"], s.hud_arena);
    EXPECT_EQ(j["diagnostic"], s.diagnostic);
    for (int h = 0; h < 2; h++) {
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(j["heroes"][h]["arena"][i], s.assets[h].arena[i]);
        EXPECT_EQ(j["heroes"][h]["loaded"], s.assets[h].loaded);
    }
    EXPECT_EQ(j["first"], hex(s.first.bytes, VELK_COOP_BODY_BYTES));
    EXPECT_EQ(j["second"], hex(s.second.bytes, VELK_COOP_BODY_BYTES));
    EXPECT_EQ(j["enrolled"], 1);
    EXPECT_EQ(j["frames"], s.frames);
    EXPECT_EQ(j["previous_input"], s.previous_input);
    EXPECT_EQ(j["counterpart"], 1);
    EXPECT_EQ(j["menu_texture_owner"], 1);
    EXPECT_EQ(j["world_packet_used"], 0x40000);
    EXPECT_EQ(j["fixture_invulnerable"], 3);
    EXPECT_EQ(j["reserved"], 0);
    // This is fatal on failure because the lines below index the tables directly.
    ASSERT_EQ(j["tables"].size(), 4u);
    EXPECT_EQ(j["tables"][1].size(), 0u);
    EXPECT_EQ(j["tables"][2].size(), 0u);
    const VelkSpriteBank& sprite = velk_coop_sprite_banks(0)[0];
    const Json& saved_sprite = j["tables"][0].at(0);
    EXPECT_EQ(saved_sprite["source"], sprite.source);
    EXPECT_EQ(saved_sprite["bank_id"], 0x6000);
    EXPECT_EQ(saved_sprite["page"], 2);
    EXPECT_EQ(saved_sprite["tiles"], 5);
    EXPECT_EQ(saved_sprite["owner"], 0);
    EXPECT_EQ(saved_sprite["colours"][7], sprite.colours[7]);
    const Json& saved_ui = j["tables"][3].at(0);
    EXPECT_EQ(saved_ui["page_word"], 0x1F);
    EXPECT_EQ(saved_ui["palette"], 0x7A40);
    EXPECT_EQ(saved_ui["coordinates"], 0x2010);
    EXPECT_EQ(saved_ui["bank_id"], 0xB000);
    EXPECT_EQ(saved_ui["colours"][15], 0x7FFF);
    EXPECT_EQ(saved_ui["hero"], 1);
    ASSERT_EQ(j["audio_banks"].size(), 4u);
    for (u32 k = 0; k < 4; k++) {
        EXPECT_EQ(j["audio_banks"][k]["number"], 12 + k);
        EXPECT_EQ(j["audio_banks"][k]["table"], 40);
        EXPECT_EQ(j["audio_banks"][k]["copied"], 0) << "prepared, not loaded";
    }
    EXPECT_EQ(j["split_block"], 0) << "no split block with unified cameras";
    EXPECT_EQ(j["rest"], 0) << "the other modules' parts are empty";

    // Read into a changed state: every state field and both bodies come back.
    EXPECT_EQ(velk_coop_snapshot_validate(r.data(), u32(r.size())), 1);
    // Both copies are taken by value before the state changes. The name sprite refers to the live
    // table, which the next partner_state() overwrites, so comparing against it afterwards would
    // prove nothing.
    const VelkCoopState saved = state();
    const VelkSpriteBank saved_bank = sprite;
    partner_state(4);
    // partner_state() always sets this to 1, so a new seed alone would not show that the read
    // restores it.
    state().enrolled = 0;
    velk_coop_sprite_banks(0)[1].tile_count = 9; // beyond the saved count: cleared by the read
    ASSERT_EQ(velk_coop_snapshot_read(r.data(), u32(r.size())), 1);
    // The whole structure is compared, so a field that the read should leave alone would show up
    // here too if it changed.
    EXPECT_EQ(std::memcmp(&state(), &saved, sizeof saved), 0);
    EXPECT_EQ(std::memcmp(&velk_coop_sprite_banks(0)[0], &saved_bank, sizeof saved_bank), 0);
    EXPECT_EQ(velk_coop_sprite_banks(0)[1].tile_count, 0);
}

TEST_F(CoopSnapshot, ValidationRefusesOtherLayoutsAndDamageAndChangesNothing)
{
    commit();
    partner_state(5);
    const std::vector<u8> good = record();
    // Offsets of the fields by the reader's layout (coop_record.py).
    const size_t bal = 4 + 7;                  // the balance part after the bosses part
    // The magic takes 4 bytes and the bosses part 7, so the balance part starts at 11 and the core
    // at 11 + 3168 = 3179.
    const size_t core = bal + k_balance_bytes; // the core's fields after the balance part
    // Seven words, the variant byte, four arena words, then for each hero eleven words and a
    // loaded byte: 28 + 1 + 16 + 2 * 45 = 135, so the first body starts at 3314. A field added to
    // the core moves this and every offset after it.
    const size_t body0 = core + 7 * 4 + 1 + 4 * 4 + 2 * (11 * 4 + 1);
    const size_t tail = body0 + 2 * VELK_COOP_BODY_BYTES;
    // Each case overwrites one byte of a good record. The accepted cases sit beside refused ones
    // to pin the exact limit, such as 9 against 10.
    struct Case {
        const char* what;
        size_t at;
        u8 value;
        bool accepted;
    } cases[] = {
        {"magic", 0, 'X', false},
        {"both-story bosses taken with the option on", 4, 1, false},
        {"a second round of 2", 8, 2, false},
        {"a reload under way", 10, 1, true},
        {"boss scaling taken with other options", bal, 1, false},
        {"shared boss cooldowns taken with per-player ones", bal + 4, 0, false},
        {"a boss damage remainder of 10", bal + 8, 10, false},
        {"a boss damage remainder of 9", bal + 8, 9, true},
        {"a cooldown width above a half-word", bal + k_balance_bytes - 1, 2, false},
        {"split_views differs", core, 1, false},
        {"hud_layout from a machine with it", core + 4, 1, true},
        {"hud_layout out of range", core + 4, 2, false},
        {"boss_door_both differs", core + 8, 1, false},
        {"umber check out of range", core + 16, 7, false},
        {"corrick_variant 2", core + 28, 2, false},
        {"arena differs", core + 7 * 4 + 1 + 4, 0x11, false},
        {"hero loaded 2", core + 7 * 4 + 1 + 16 + 44, 2, false},
        {"a present first player of character 2", body0 + 2, 2, false},
        {"an absent first player of any character", body0 + 2, 2, true},
        {"failed 10", tail + 1, 10, false},
        {"failed 9", tail + 1, 9, true},
        {"counterpart unlike the partner's character", tail + 8, 0, false},
        {"menu owner 3", tail + 9, 3, false},
        {"world packets past the half", tail + 11, 0x01, false}, // 0x40001
        {"fixture_invulnerable 4", tail + 19, 4, false},
        {"reserved", tail + 20, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so damage does not add up. The two first-player
        // cases are found by their text and also set the body's present byte, because that byte is
        // random in the good record. Rewording either case means changing the comparison as well.
        std::vector<u8> r = good;
        if (std::string(c.what) == "an absent first player of any character")
            r[body0] = 0;
        else if (std::string(c.what) == "a present first player of character 2")
            r[body0] = 1;
        r[c.at] = c.value;
        const VelkCoopState before = state();
        EXPECT_EQ(velk_coop_snapshot_validate(r.data(), u32(r.size())), c.accepted ? 1 : 0);
        EXPECT_EQ(std::memcmp(&state(), &before, sizeof before), 0) << "validation changes nothing";
    }
    // Not enrolled, the counterpart need not match.
    std::vector<u8> r = good;
    // The first tail byte is the enrolled flag. The same zero counterpart is refused in the table
    // above, where the flag is still 1.
    r[tail] = 0;
    r[tail + 8] = 0;
    EXPECT_EQ(velk_coop_snapshot_validate(r.data(), u32(r.size())), 1);
    for (int d : {-1, 1}) {
        std::vector<u8> sized = good;
        // Growing the vector appends a zero byte, so even a harmless-looking extra byte has to be
        // refused.
        sized.resize(size_t(int(good.size()) + d));
        EXPECT_EQ(velk_coop_snapshot_validate(sized.data(), u32(sized.size())), 0) << d;
    }
    EXPECT_EQ(velk_coop_snapshot_validate(nullptr, u32(good.size())), 0);
    // A record taken with split views does not load on a machine without them.
    CoopPlan split;
    split.options = {{"local_cameras", "split"}};
    commit(split);
    // The same seed as for the good record is used, so the bodies and counters match again and the
    // plan is what differs.
    partner_state(5);
    EXPECT_EQ(velk_coop_snapshot_validate(good.data(), u32(good.size())), 0);
}

// A plugin of the test's own that asks for a co-op record inside the partner's frame and
// inside each drawing call.
std::vector<int> s_ready_seen;
// Both answers are packed into one number: 0 means neither call succeeded, 1 means ready alone and
// 3 means both.
void ask_ready(CPUState*, u32)
{
    u8 buffer[16];
    s_ready_seen.push_back(velk_coop_snapshot_ready() + 2 * velk_coop_snapshot_write(buffer, sizeof buffer));
}

TEST_F(CoopSnapshot, RefusedWhileThePartnerRunsOrIsDrawn)
{
    ASSERT_EQ(psx_mod_register_function_entry_plugin("t.ask", VELK_TICK_INPUT, ask_ready), 1);
    ASSERT_EQ(psx_mod_register_function_entry_plugin("t.ask", VELK_PLAYER_DRAW, ask_ready), 1);
    ASSERT_EQ(psx_mod_register_function_entry_plugin("t.ask", VELK_OWNED_EFFECT_DRAW, ask_ready), 1);
    CoopPlan plan;
    plan.plugins = {"velk.coop", "t.ask"};
    commit(plan);
    stage_play();
    state().second.bytes[0] = state().second.bytes[3] = 1;
    // The list is global, so anything noted during the setup is dropped before the scripted frame
    // runs.
    s_ready_seen.clear();
    script({{1, VELK_PLAYER_UPDATE, 0}, {1, VELK_PLAYER_DRAW, 0}});
    // Comparing the whole list also fixes its length, so a hook that never ran fails the test as
    // surely as one that got a yes.
    play();
    // The partner's input, the first player's drawing and the partner's drawing: all refused.
    EXPECT_EQ(s_ready_seen, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(velk_coop_snapshot_ready(), 1) << "between frames";
    // The other guards: a camera filter, the HUD, an upload, a local view, a kept variant byte.
    for (u8 VelkCoopState::*guard : {&VelkCoopState::camera_call, &VelkCoopState::camera_update_call,
                                     &VelkCoopState::hud_call, &VelkCoopState::upload_guard,
                                     &VelkCoopState::local_view_call}) {
        // One guard is raised at a time and lowered again at the end of the pass, so each has to
        // block the record by itself.
        state().*guard = 1;
        EXPECT_EQ(velk_coop_snapshot_ready(), 0);
        // The buffer has the right size here, so a refused write comes from the guard and not from
        // the length check.
        std::vector<u8> r(velk_coop_snapshot_bytes());
        EXPECT_EQ(velk_coop_snapshot_write(r.data(), u32(r.size())), 0);
        state().*guard = 0;
    }
    state().saved_cheat = 1;
    EXPECT_EQ(velk_coop_snapshot_ready(), 0);
    // This is put back so that the unprepared hero is the one remaining reason for the next
    // refusal.
    state().saved_cheat = 0;
    state().assets[1].prepared = 0;
    EXPECT_EQ(velk_coop_snapshot_ready(), 0) << "a hero not prepared";
}

TEST_F(CoopSnapshot, ARestoredStateRepairsTheVariantAndThePalette)
{
    // Taken with the first hero's final armour; loaded where it is off.
    CoopPlan paragon;
    paragon.options = {{"paragon_armor_corrick", "true"}};
    commit(paragon);
    ASSERT_EQ(state().corrick_variant, 1u);
    partner_state(6);
    // The counterpart and the second body's character change together, since an enrolled partner
    // whose two values differ would not validate.
    state().counterpart = 0;
    state().second.bytes[2] = 0;
    const std::vector<u8> r = record();
    CoopPlan umber;
    umber.options = {{"umber_tavish", "true"}};
    commit(umber);
    ASSERT_EQ(velk_coop_snapshot_validate(r.data(), u32(r.size())), 1);
    // The read restores the saved variant even though the current plan has that armour off.
    // Bringing it in line with the plan is left to velk_coop_snapshot_resources_restored().
    ASSERT_EQ(velk_coop_snapshot_read(r.data(), u32(r.size())), 1);
    EXPECT_EQ(state().corrick_variant, 1u);
    // The flag is raised by hand so that the zero checked below can only come from the repair.
    state().assets[0].loaded = 1;
    velk_coop_snapshot_resources_restored();
    EXPECT_EQ(state().corrick_variant, 0u);
    EXPECT_EQ(state().assets[0].loaded, 0u) << "hero 0 reloaded on next use";

    // The second hero's active palette from its arena (the umber colours 416 bytes on).
    state().counterpart = 1;
    state().enrolled = 1;
    const u32 palettes = state().assets[1].arena[2], active = state().assets[1].arena[3];
    // The three areas get patterns that cannot be confused: for i = 5 the plain palette holds 5,
    // the umber one 0x85 and the active one 0. Finding 0x85 afterwards shows which source was
    // copied and that a copy took place.
    for (u32 i = 0; i < 32; i++) {
        poke(palettes + i, u8(i));
        poke(palettes + 416 + i, u8(0x80 + i));
        poke(active + i, 0);
    }
    velk_coop_snapshot_resources_restored();
    for (u32 i = 0; i < 32; i++)
        EXPECT_EQ(byte(active + i), u8(0x80 + i)) << i;
}

TEST_F(CoopSnapshot, TheDigestIsFnvOverTheStateInItsOrder)
{
    commit();
    for (int n = 0; n < 4; n++) {
        SCOPED_TRACE(n);
        partner_state(u32(10 + n));
        VelkCoopState& s = state();
        // Over the four passes projected is 0, 0, 1, 1 and enrolled 0, 1, 1, 1, so both branches
        // at the end of the loop run twice.
        s.projected = n >= 2;
        s.enrolled = n != 0;
        s.saved_dirty = 0x5D;
        s.saved_cheat = u32(n);
        // Each word differs from the others, for example 0x8002 for i = 8 in pass 2, so hashing
        // them in another order would change the digest.
        for (u32 i = 0; i < 9; i++)
            s.saved_resources[i] = 0x1000u * i + u32(n);
        // The script receives the first body and the saved resource words in every pass, whichever
        // of them counts, so it has to apply the projected rule on its own to reach the same
        // number.
        Json j = {{"split_views", s.split_views}, {"boss_door_both", s.boss_door_both},
                  {"paragon_armor_corrick", s.paragon_armor_corrick}, {"umber_tavish", s.umber_tavish},
                  {"cheat0", velk_cheats_character_enabled(0)}, {"cheat1", velk_cheats_character_enabled(1)},
                  {"corrick_variant", s.corrick_variant}, {"enrolled", s.enrolled}, {"failed", s.failed},
                  {"projected", s.projected}, {"counterpart", s.counterpart}, {"previous_input", s.previous_input},
                  {"frames", s.frames}, {"first", hex(s.first.bytes, VELK_COOP_BODY_BYTES)},
                  {"second", hex(s.second.bytes, VELK_COOP_BODY_BYTES)}, {"saved_dirty", s.saved_dirty},
                  {"saved_cheat", s.saved_cheat},
                  {"saved_resources", std::vector<u32>(s.saved_resources, s.saved_resources + 9)},
                  {"lifecycle",
                   {{"separate_reservoirs", g_velk_coop_life.separate_reservoirs},
                    {"simultaneous_menus", g_velk_coop_life.simultaneous_menus}}}};
        const u32 digest = velk_coop_state_digest();
        EXPECT_EQ(python("digest", j.dump(), false), digest);
        // Netplay is active just around this call, so the other digests in the loop are taken
        // directly with it off.
        psx_mod_netplay_set_active(1);
        EXPECT_EQ(psx_mod_netplay_state_digest(), digest) << "through the profile";
        psx_mod_netplay_set_active(0);
        s.projected ^= 1;
        EXPECT_NE(velk_coop_state_digest(), digest) << "projected alone differs";
        // The flag is flipped back before the branch, which depends on its original value.
        s.projected ^= 1;
        if (s.projected) {
            s.saved_resources[8] ^= 1;
            EXPECT_NE(velk_coop_state_digest(), digest) << "the saved resource words count while projected";
            s.first.bytes[3500] ^= 1;
        } else {
            s.first.bytes[3500] ^= 1;
            EXPECT_EQ(velk_coop_state_digest(), digest) << "the first player's copy is stale while stored";
        }
        // partner_state() does not touch this flag, so it is cleared here before the next pass
        // fills the state and before the test ends.
        s.projected = 0;
    }
}

TEST(CoopProfile, TheTitleProfileAsRegistered)
{
    const ZUDIvaNetplayProfile* p = psx_mod_netplay_profile();
    // This is fatal on failure, since every later line reads through the pointer.
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->id, "velk.coop");
    // The prefix is 19 characters and the revision 40, 59 in all, which stays under the limit of
    // 64 checked next. A longer prefix also means changing the substr(19) below.
    EXPECT_TRUE(std::regex_match(p->version, std::regex("velk-coop-delay-v3:[0-9a-f]{40}"))) << p->version;
    EXPECT_LT(std::strlen(p->version), 64u);
    EXPECT_EQ(p->rollback_supported, 0);
    EXPECT_EQ(p->savestates_supported, 0);
    EXPECT_EQ(p->fixed_boot, 1);
    EXPECT_EQ(p->aspect_mask, 1u);
    EXPECT_STREQ(p->renderer_plugin, "velk.widescreen");
    EXPECT_NE(p->state_digest, nullptr);
    EXPECT_EQ(p->requires_texture_banks, 1);
    EXPECT_STREQ(p->options_package, "velk.coop");
    EXPECT_STREQ(p->options_feature, "coop");
    EXPECT_STREQ(p->pinned_option, "cameras");
    EXPECT_STREQ(p->pinned_value, "split");
    // The revision is a commit of the tree the build was configured from.
    const std::string revision = std::string(p->version).substr(19);
    // The revision is looked up only when the source directory is a git work tree, so an exported
    // copy of the sources still passes. The ^{commit} suffix makes git refuse an object of another
    // type, such as a tree or a blob.
    if (run_process({"git", "-C", CORVANE_SOURCE_DIR, "rev-parse", "--git-dir"}).status == 0)
        EXPECT_EQ(run_process({"git", "-C", CORVANE_SOURCE_DIR, "cat-file", "-e", revision + "^{commit}"}).status, 0)
            << revision;
}

} // namespace
