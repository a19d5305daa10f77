// The variant cheats and the damage multiplier in the stand-in game: the variant byte set for
// the campaign hero whose variant is on (standalone or as a co-op choice), never cleared and
// left alone while the partner is projected; the umber palette after a load; the multiplier's
// option table, its two code words patched again within a vblank of the guest rewriting them,
// and its hits.
#include "game/coop/coop_state.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/process_run.h"

namespace {

// Tests commit a plan of plugins, packages and options, poke the guest bytes a cheat looks at,
// play a script or call the cheat directly, and read the bytes back. A script entry is an
// operation, an address and an argument: 1 calls a routine, 2 overwrites a word and counts vblanks
// until it returns, 3 lands a hit. The results come back by index through script_result. The last
// test needs no game and has objdump decode two instruction words.
constexpr u32 k_old_health_read = 0x8083005Cu; // lb v1,92(a0): the unpatched word

class CoopCheats : public CoopTest {
protected:
    void TearDown() override
    {
        // The flag the vblank test sets to 1 must not carry over into a later test.
        fntrace_restore_game_started(0);
        CoopTest::TearDown();
    }
    // From the default start of 0, a returned 1 shows that the cheat wrote the byte; a start of 1
    // shows whether it gets cleared.
    u8 variant_after_reset(u8 campaign, u8 variant = 0)
    {
        poke(VELK_CAMPAIGN_BYTE, campaign);
        poke(VELK_VARIANT_BYTE, variant);
        script({{1, VELK_RESET_PLAYER, 0}});
        play();
        return byte(VELK_VARIANT_BYTE);
    }
};

TEST_F(CoopCheats, TheVariantByteFollowsTheCampaignHerosVariant)
{
    struct Case {
        std::vector<std::string> plugins, packages;
        std::map<std::string, std::string> options;
        u8 hero0, hero1; // the variant byte after the reset in each campaign
    } cases[] = {
        {{"velk.paragon_armor"}, {"velk.cheat.paragon-armor"}, {}, 1, 0},
        {{"velk.umber_tavish"}, {"velk.cheat.umber-tavish"}, {}, 0, 1},
        {{"velk.coop"}, {"velk.coop"}, {{"umber_tavish", "true"}}, 0, 1},
        {{"velk.coop"}, {"velk.coop"}, {{"paragon_armor_corrick", "true"}}, 1, 0},
        {{"velk.coop"}, {"velk.coop"}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugins[0] + " " + testing::PrintToString(c.options));
        CoopPlan plan;
        plan.plugins = c.plugins;
        plan.packages = c.packages;
        plan.options = c.options;
        commit(plan);
        EXPECT_EQ(variant_after_reset(0), c.hero0);
        EXPECT_EQ(variant_after_reset(1), c.hero1);
        EXPECT_EQ(variant_after_reset(2), 0) << "no third hero";
        // Takes a campaign whose expected byte is 0 and starts it at 1: campaign 1 when hero0 is
        // 1, otherwise campaign 0. Enforcement that wrote the 0 would fail here.
        EXPECT_EQ(variant_after_reset(c.hero0 ? 1 : 0, 1), 1) << "never cleared";
    }
    // While the partner is projected the seat switch owns the byte.
    g_velk_coop.projected = 1;
    poke(VELK_CAMPAIGN_BYTE, 0);
    poke(VELK_VARIANT_BYTE, 0);
    CoopPlan plan;
    plan.options = {{"paragon_armor_corrick", "true"}};
    commit(plan);
    // Set again so that the flag is 1 below whatever the activation did to it. Only this flag
    // changes between the two enforcement calls.
    g_velk_coop.projected = 1;
    velk_cheats_enforce_current();
    EXPECT_EQ(byte(VELK_VARIANT_BYTE), 0);
    g_velk_coop.projected = 0;
    velk_cheats_enforce_current();
    EXPECT_EQ(byte(VELK_VARIANT_BYTE), 1);
}

TEST_F(CoopCheats, TheCharacterSelectionEnforcesTheVariantOnlyWhenOneIsOn)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        CoopPlan plan;
        plan.plugins = {on ? "velk.paragon_armor" : "velk.coop"};
        plan.packages = {on ? "velk.cheat.paragon-armor" : "velk.coop"};
        commit(plan);
        poke(VELK_CAMPAIGN_BYTE, 0);
        poke(VELK_VARIANT_BYTE, 0);
        script({{1, VELK_SELECT_CHARACTER, 0x1234}});
        play();
        EXPECT_EQ(script_result(0), 0x5E1u) << "the routine's own result";
        const std::vector<CoopCall> log = calls();
        ASSERT_EQ(log.size(), 1u) << "the routine runs once, through the filter or natively";
        EXPECT_EQ(log[0].a0, 0x1234u);
        EXPECT_EQ(byte(VELK_VARIANT_BYTE), on ? 1 : 0);
        EXPECT_EQ(velk_cheats_snapshot_ready(), 1);
    }
}

TEST_F(CoopCheats, ALoadedUmberStateGetsItsPaletteBack)
{
    CoopPlan plan;
    plan.plugins = {"velk.umber_tavish"};
    plan.packages = {"velk.cheat.umber-tavish"};
    commit(plan);
    // The second row's table lies in mod memory, so a block must exist there; the row has its
    // address written out, hence the assertion.
    const u32 mod_table = psx_mod_alloc_guest_memory(0x1000, 16);
    ASSERT_EQ(mod_table, 0x9F000000u);
    // The palette is 32 bytes at table + 416. For the fourth row 0x801FFE44 + 416 = 0x801FFFE4,
    // and 32 bytes from there end at 0x80200004, four past the 2 MiB of main RAM. The fifth row's
    // active address overruns by the same four bytes.
    struct Case {
        u32 table, active;
        u8 mode;
        bool copied;
    } cases[] = {
        {0x80120000u, 0x80130000u, 6, true},   {0x9F000000u, 0x80130000u, 6, true},
        {0x80120000u, 0x80130000u, 5, false},  {0x801FFE44u, 0x80130000u, 6, false},
        {0x80120000u, 0x801FFFE4u, 6, false},  {0x8000F000u, 0x80130000u, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.table << " " << c.active << " mode " << int(c.mode));
        poke(VELK_MODE_BYTE, c.mode);
        poke(VELK_CAMPAIGN_BYTE, 1);
        poke(VELK_PALETTE_DIRTY_BYTE, 0);
        poke_word(VELK_PALETTE_TABLE_WORD, c.table);
        poke_word(VELK_ACTIVE_PALETTE_WORD, c.active);
        // Refused rows are not filled, since their ranges may leave RAM. The values 0x40 to 0x5F
        // all differ, so a shifted copy shows.
        for (u32 i = 0; c.copied && i < 32; i++) {
            poke(c.table + 416 + i, u8(0x40 + i));
            poke(c.active + i, 0);
        }
        velk_cheats_restore();
        EXPECT_EQ(byte(VELK_PALETTE_DIRTY_BYTE), c.copied ? 1 : 0);
        if (c.copied) {
            for (u32 i = 0; i < 32; i++)
                EXPECT_EQ(byte(c.active + i), u8(0x40 + i)) << i;
        }
    }
}

TEST_F(CoopCheats, TheMultiplierOptionAndItsHits)
{
    // Text that is not a number from 1 to 255 gives 1, while a leading plus or space is accepted.
    // Keep "3" last: the hits after the loop use its activation.
    const struct {
        const char* text;
        u32 multiplier;
    } options[] = {{"0", 1}, {"256", 1}, {"12a", 1}, {"", 1}, {"+7", 7}, {"255", 255}, {" 9", 9}, {"-3", 1}, {"3", 3}};
    for (const auto& o : options) {
        SCOPED_TRACE(o.text);
        EXPECT_EQ(velk_damage_multiplier_parse(o.text), o.multiplier);
        CoopPlan plan;
        plan.plugins = {"velk.damage-multiplier"};
        plan.packages = {"velk.cheat.damage-multiplier"};
        plan.multiplier = {{"multiplier", o.text}};
        commit(plan);
        EXPECT_EQ(velk_damage_multiplier(), o.multiplier);
    }
    // Multiplier 3 (the last activation): 50 takes 127 (the cap), 40 takes 120.
    poke(0x80150000u + 92, 250);
    // Both hits take from the same health: 250 - 127 = 123, then 123 - 120 = 3. Starting above 127
    // also needs the unsigned read, as a signed byte load would turn 250 into -6.
    script({{3, VELK_DAMAGE_HEALTH_READ, 50}, {3, VELK_DAMAGE_HEALTH_READ, 40}});
    play();
    EXPECT_EQ(script_result(0), 123u);
    EXPECT_EQ(script_result(1), 3u);
}

TEST_F(CoopCheats, ThePatchedWordsComeBackWithinAVblank)
{
    CoopPlan plan;
    plan.plugins = {"velk.damage-multiplier"};
    plan.packages = {"velk.cheat.damage-multiplier"};
    plan.multiplier = {{"multiplier", "2"}};
    commit(plan);
    fntrace_restore_game_started(1); // the words are kept only once the game runs
    script({{3, VELK_DAMAGE_HEALTH_READ, 1},
            {2, VELK_DAMAGE_HEALTH_READ, k_old_health_read},
            {2, VELK_DAMAGE_CLAMP, 0x3042003Fu}});
    play();
    // The results are unsigned, so a word that never came back fails this bound too.
    EXPECT_LE(script_result(1), 1u) << "vblanks until the health read came back (0xFFFFFFFF: never)";
    EXPECT_LE(script_result(2), 1u) << "the same for the clamp";
    EXPECT_EQ(word(VELK_DAMAGE_HEALTH_READ), VELK_DAMAGE_HEALTH_READ_WORD);
    EXPECT_EQ(word(VELK_DAMAGE_CLAMP), 0u);
}

TEST(CoopCheatWords, TheExpectedWordsDisassembleAsDocumented)
{
    ScratchDir dir;
    const u32 words[2] = {VELK_DAMAGE_SUBTRACT_WORD, VELK_DAMAGE_HEALTH_READ_WORD};
    // Eight bytes are the two words in host order, which agrees with -EL on a little-endian host.
    write_file(dir / "words.bin", std::vector<u8>(reinterpret_cast<const u8*>(words), reinterpret_cast<const u8*>(words) + 8));
    const ProcessRun dump = run_process({"mipsel-linux-gnu-objdump", "-D", "-b", "binary", "-m", "mips:3000", "-EL",
                                         (dir / "words.bin").string()});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("subu\tv1,v1,v0"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("lbu\tv1,92(a0)"), std::string::npos) << dump.out;
}

} // namespace
