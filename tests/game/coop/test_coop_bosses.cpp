// Both-story bosses on guest RAM: the option read as a whole text, the first boss's fall and
// the story transition into the reload (once), the reload kept by a new stage of the boss area
// and cleared by any other, the stored result of the second encounter per campaign, the 13
// story lookups answering the other story, the snapshot part refused across options and the
// digest part against the Python model.
#include <tuple>

#include "game/coop/coop_bosses.h"
#include "mods/runtime/mod_guest_hooks.h"
#include "runtime/core/cpu/cpu_state.h"
#include "tests/game/coop/coop_fixture.h"

#include <nlohmann/json.hpp>

namespace {

constexpr u32 k_transition = 0x800200D4u, k_result = 0x801721CFu, k_entry = 0x801721DEu;
constexpr u32 k_store = 0xA02221CFu;
constexpr u32 k_defeat_sites[2] = {0x800810A8u, 0x8008D324u};
struct Site {
    u32 address, word, reg;
};
constexpr Site k_sites[13] = {
    {0x8001302Cu, 0x00230821u, 3}, {0x80013148u, 0x14400005u, 2}, {0x80080714u, 0x14400005u, 2},
    {0x8008BA54u, 0x10400005u, 2}, {0x800224D4u, 0x00041880u, 4}, {0x80022554u, 0x00641821u, 4},
    {0x80022684u, 0x14400009u, 2}, {0x800227B4u, 0x00021080u, 2}, {0x8002284Cu, 0x00021080u, 2},
    {0x80022880u, 0x00431021u, 3}, {0x800228B4u, 0x00431021u, 3}, {0x800228F4u, 0x2442001Au, 2},
    {0x80022928u, 0x0C00A4E3u, 4}};
constexpr u32 k_story_text = 0x80123450u;

class CoopBosses : public CoopTest {
protected:
    VelkCoopBosses& b() { return g_velk_coop_bosses; }
    void SetUp() override
    {
        CoopTest::SetUp();
        ASSERT_EQ(velk_register_coop_bosses(), 1);
    }
    void boss_area(const char* option = "true")
    {
        CoopPlan plan;
        if (option)
            plan.options = {{"both_story_bosses", option}};
        enrolled_partner(plan);
        poke(VELK_STAGE_BYTE, 11);
        poke(VELK_SECTION_BYTE, 0);
        for (const Site& s : k_sites)
            poke_word(s.address, s.word);
        for (u32 a : k_defeat_sites)
            poke_word(a, k_store);
    }
    // The byte store of the encounter result with v0 = value; the value it stores.
    static u32 store_result(u32 site, u32 value)
    {
        CPUState cpu{};
        cpu.gpr[2] = value;
        psx_mod_instruction(&cpu, site, k_store);
        return cpu.gpr[2];
    }
    // The story transition filter: handled and v0.
    static std::pair<int, u32> transition()
    {
        CPUState cpu{};
        cpu.gpr[2] = 0x55;
        cpu.gpr[31] = 0x80010000u;
        const int handled = psx_mod_function_entry(&cpu, k_transition);
        return {handled, cpu.gpr[2]};
    }
};

TEST_F(CoopBosses, OnlyTheExactTextTrueEnablesThem)
{
    const std::pair<const char*, u32> cases[] = {{"true", 1}, {"True", 0}, {"true ", 0}, {"1", 0},
                                                 {"yes", 0},  {"truex", 0}, {nullptr, 0}};
    for (const auto& [option, on] : cases) {
        SCOPED_TRACE(option ? option : "(absent)");
        const uint64_t enabled = coop_counter("velk.coop.both-story-bosses-enabled");
        boss_area(option);
        EXPECT_EQ(b().both_stories, on);
        EXPECT_EQ(coop_counter("velk.coop.both-story-bosses-enabled") - enabled, on);
        // Off: the boss's fall is not even noted and the game's transition runs.
        poke(k_result, 0x81);
        EXPECT_EQ(store_result(k_defeat_sites[0], 0x81), 0x81u);
        EXPECT_EQ(b().defeated, on);
        EXPECT_EQ(transition().first, int(on));
    }
    // The fall counts only in the boss area of a ready pair.
    for (const auto& [what, stage, section, enrolled] :
         {std::tuple{"another stage", 12, 0, 1}, std::tuple{"another section", 11, 1, 1}, std::tuple{"not ready", 11, 0, 0}}) {
        SCOPED_TRACE(what);
        boss_area();
        poke(VELK_STAGE_BYTE, u8(stage));
        poke(VELK_SECTION_BYTE, u8(section));
        velk_coop_set_enrolled(u32(enrolled));
        b().second_round = 1;
        EXPECT_EQ(store_result(k_defeat_sites[1], 0x85), 0x85u);
        EXPECT_EQ(b().defeated, 0u);
    }
}

TEST_F(CoopBosses, TheSecondEncounterStartsOnceAndTheReloadKeepsItsState)
{
    boss_area();
    const uint64_t encounters = coop_counter("velk.coop.second-story-encounter");
    poke(VELK_CAMPAIGN_BYTE, 0);
    poke(0x80172204u, 3);
    poke(VELK_CHECKPOINT_BYTE, 5);
    poke(k_entry, 7);
    // The encounter has not ended yet (result byte's low bits 0), or no boss fell: the game's own.
    poke(k_result, 0x80);
    EXPECT_EQ(transition().first, 0);
    poke(k_result, 0x01);
    EXPECT_EQ(transition().first, 0) << "no boss fell";
    EXPECT_EQ(store_result(k_defeat_sites[1], 0x01), 0x01u) << "the first encounter stores its own result";
    EXPECT_EQ(b().defeated, 1u);
    testing::internal::CaptureStderr();
    const auto [handled, v0] = transition();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(v0, 0u);
    EXPECT_EQ(err, "velk.coop: story-sequel campaign=0 mode=4 checkpoint=5 lives=3\n");
    EXPECT_EQ(word(VELK_MODE_BYTE), 4u);
    EXPECT_EQ(byte(k_result), 0u);
    EXPECT_EQ(b().second_round, 1u);
    EXPECT_EQ(b().reloading, 1u);
    EXPECT_EQ(b().defeated, 0u);
    EXPECT_EQ(coop_counter("velk.coop.second-story-encounter") - encounters, 1u);

    // Once only, even when the next fall and end come.
    poke(VELK_MODE_BYTE, 6);
    store_result(k_defeat_sites[0], 1);
    poke(k_result, 0x01);
    EXPECT_EQ(transition().first, 0);
    EXPECT_EQ(coop_counter("velk.coop.second-story-encounter") - encounters, 1u);

    // The reload's own stage load keeps everything; its initialisation starts at the boss.
    b().defeated = 0;
    velk_coop_bosses_new_stage();
    EXPECT_EQ(b().reloading, 1u);
    EXPECT_EQ(b().second_round, 1u);
    velk_coop_bosses_stage_initialization();
    EXPECT_EQ(byte(VELK_CHECKPOINT_BYTE), 1u);
    EXPECT_EQ(byte(k_entry), 0u);
    EXPECT_EQ(b().reloading, 0u);
    EXPECT_EQ(b().second_round, 1u);
    poke(VELK_CHECKPOINT_BYTE, 2);
    velk_coop_bosses_stage_initialization();
    EXPECT_EQ(byte(VELK_CHECKPOINT_BYTE), 2u) << "only the reload's initialisation moves the checkpoint";
    b().reloading = 1;
    poke(VELK_SECTION_BYTE, 1);
    velk_coop_bosses_stage_initialization();
    EXPECT_EQ(byte(VELK_CHECKPOINT_BYTE), 2u) << "another section's initialisation";
    EXPECT_EQ(b().reloading, 1u);
    poke(VELK_SECTION_BYTE, 0);
    b().reloading = 0;

    // With the reload done, a new stage even of the boss area clears the encounter; any other
    // stage does so during the reload too.
    const struct {
        const char* what;
        u8 stage, section;
        u32 reloading, kept;
    } cases[] = {{"boss area after the reload", 11, 0, 0, 0},
                 {"other section during the reload", 11, 1, 1, 0},
                 {"other stage during the reload", 12, 0, 1, 0},
                 {"boss area during the reload", 11, 0, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        b().second_round = b().defeated = 1;
        b().reloading = c.reloading;
        poke(VELK_STAGE_BYTE, c.stage);
        poke(VELK_SECTION_BYTE, c.section);
        velk_coop_bosses_new_stage();
        EXPECT_EQ(b().second_round, c.kept);
        EXPECT_EQ(b().defeated, c.kept);
        EXPECT_EQ(b().reloading, c.reloading & c.kept);
    }
}

TEST_F(CoopBosses, TheSecondEncounterStoresItsResultPerCampaignAndEveryLookupAnswersTheOtherStory)
{
    boss_area();
    g_velk_coop.counterpart = 1;
    g_velk_coop.assets[1].loaded = 1;
    g_velk_coop.assets[1].arena[8] = k_story_text;
    for (u32 campaign : {0u, 1u}) {
        SCOPED_TRACE(campaign);
        poke(VELK_CAMPAIGN_BYTE, u8(campaign));
        b().second_round = 0;
        for (const Site& s : k_sites) {
            CPUState cpu{};
            cpu.gpr[2] = cpu.gpr[3] = cpu.gpr[4] = 0x77;
            psx_mod_instruction(&cpu, s.address, s.word);
            EXPECT_EQ(cpu.gpr[s.reg], 0x77u) << std::hex << s.address << " the first encounter's own story";
        }
        b().second_round = 1;
        for (const Site& s : k_sites) {
            CPUState cpu{};
            cpu.gpr[2] = cpu.gpr[3] = cpu.gpr[4] = 0x77;
            psx_mod_instruction(&cpu, s.address, s.word);
            const u32 want = s.address == 0x80022554u ? k_story_text : (campaign ^ 1);
            for (u32 r : {2u, 3u, 4u})
                EXPECT_EQ(cpu.gpr[r], r == s.reg ? want : 0x77u) << std::hex << s.address << " register " << r;
        }
        for (u32 site : k_defeat_sites)
            EXPECT_EQ(store_result(site, 0x85), campaign ? 64u : 1u);
        // Outside the boss area the lookups are the game's.
        poke(VELK_SECTION_BYTE, 1);
        CPUState cpu{};
        cpu.gpr[2] = 0x77;
        psx_mod_instruction(&cpu, 0x80013148u, 0x14400005u);
        EXPECT_EQ(cpu.gpr[2], 0x77u);
        EXPECT_EQ(store_result(k_defeat_sites[0], 0x85), 0x85u);
        poke(VELK_SECTION_BYTE, 0);
    }
    // Without a counterpart text the text site keeps a0.
    g_velk_coop.assets[1].loaded = 0;
    CPUState cpu{};
    cpu.gpr[4] = 0x77;
    psx_mod_instruction(&cpu, 0x80022554u, 0x00641821u);
    EXPECT_EQ(cpu.gpr[4], 0x77u);
}

TEST_F(CoopBosses, TheSnapshotPartNeedsTheSameOptionAndTheDigestIsTheModels)
{
    boss_area();
    b().second_round = 1;
    b().reloading = 1;
    std::vector<u8> on(velk_coop_snapshot_bytes());
    ASSERT_EQ(velk_coop_snapshot_write(on.data(), u32(on.size())), 1);
    EXPECT_EQ(on[4], 1u);
    EXPECT_EQ(on[8], 1u);
    EXPECT_EQ(on[10], 1u);

    nlohmann::json state = {{"hash", VELK_FNV_BASIS}, {"both_stories", 1}, {"second_round", 1},
                            {"defeated", 0}, {"reloading", 1}};
    ScratchDir d;
    write_file(d / "state.json", state.dump());
    const ProcessRun py = run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/coop/coop_combat_model.py", "bosses",
                                       (d / "state.json").string()});
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out, std::to_string(velk_coop_bosses_digest(VELK_FNV_BASIS)) + "\n");
    const u32 digest = velk_coop_state_digest();
    b().defeated = 1;
    EXPECT_NE(velk_coop_state_digest(), digest);

    boss_area(nullptr);
    EXPECT_EQ(velk_coop_snapshot_validate(on.data(), u32(on.size())), 0);
    EXPECT_EQ(velk_coop_snapshot_read(on.data(), u32(on.size())), 0);
    EXPECT_EQ(b().second_round, 0u);
    boss_area();
    EXPECT_EQ(velk_coop_snapshot_read(on.data(), u32(on.size())), 1);
    EXPECT_EQ(b().second_round, 1u);
    EXPECT_EQ(b().reloading, 1u);
}

} // namespace
