// Both-story bosses. The stage-11 section-0 boss depends on the story (the campaign byte).
// Once the first boss falls and the encounter ends, the area is reloaded at the boss
// checkpoint and every story lookup of the encounter answers the other story.
#include <cstdio>
#include <cstring>

#include "game/coop/coop_bosses.h"
#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_core.h"
#include "game/coop/coop_floors.h"
#include "game/coop/coop_quirks.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "runtime/core/cpu/cpu_state.h"

// Plays the encounter in stage 11 section 0 twice by hooking guest code and steering it with four
// flags. story_defeated notes a fallen boss, story_transition then turns the end of the first
// fight into a reload, and from there select_story answers the lookups with the campaign byte
// flipped. During the reload velk_coop_bosses_new_stage has to run before
// velk_coop_bosses_stage_initialization: the latter drops reloading, and a new stage after that
// clears the second round.
VelkCoopBosses g_velk_coop_bosses;

namespace {

VelkCoopBosses& b = g_velk_coop_bosses;

constexpr uint32_t k_result_byte = 0x801721CFu, k_entry_byte = 0x801721DEu, k_lives_byte = 0x80172204u;
constexpr uint32_t k_story_transition = 0x800200D4u;
constexpr uint32_t k_result_store = 0xA02221CFu; // sb v0,0x21CF(at)
constexpr uint32_t k_capsule_first = 0x800224D4u, k_capsule_last = 0x80022928u;
constexpr uint32_t k_story_text_site = 0x80022554u;

enum : uint32_t { V0 = 2, V1 = 3, A0 = 4 };
// One hooked lookup: the instruction's address, the word registered with it, and the number of the
// register that select_story overwrites with the answer.
struct StorySite {
    uint32_t address, word, reg;
};
constexpr StorySite k_sites[13] = {
    {0x8001302Cu, 0x00230821u, V1}, {0x80013148u, 0x14400005u, V0}, {0x80080714u, 0x14400005u, V0},
    {0x8008BA54u, 0x10400005u, V0}, {0x800224D4u, 0x00041880u, A0}, {0x80022554u, 0x00641821u, A0},
    {0x80022684u, 0x14400009u, V0}, {0x800227B4u, 0x00021080u, V0}, {0x8002284Cu, 0x00021080u, V0},
    {0x80022880u, 0x00431021u, V1}, {0x800228B4u, 0x00431021u, V1}, {0x800228F4u, 0x2442001Au, V0},
    {0x80022928u, 0x0C00A4E3u, A0}};

uint32_t rb(uint32_t a) { return psx_mod_read_byte(a); }
bool in_view() { return velk_combat_in_view() != 0; }
bool boss_area() { return rb(VELK_STAGE_BYTE) == 11 && rb(VELK_SECTION_BYTE) == 0; }

int story_transition(CPUState* cpu, uint32_t)
{
    // The swap happens once per encounter, since second_round blocks it afterwards and the second
    // victory takes the game's own path. The result must be nonzero in its low 7 bits: 0x81
    // passes, 0x80 does not.
    if (!b.both_stories || b.second_round || !b.defeated || !boss_area() || !velk_coop_ready() ||
        velk_coop_projected() || in_view() || (rb(k_result_byte) & 0x7F) == 0)
        return 0;
    b.second_round = 1;
    // The first boss's defeat is used up here, so the flag can stand for the second one.
    b.defeated = 0;
    b.reloading = 1;
    psx_mod_write_byte(k_result_byte, 0);
    // A word store on a little-endian machine: the mode byte becomes 4 and the three bytes after
    // it become 0.
    psx_mod_write_word(VELK_MODE_BYTE, 4);
    std::fprintf(stderr, "velk.coop: story-sequel campaign=%u mode=%u checkpoint=%u lives=%u\n",
                 rb(VELK_CAMPAIGN_BYTE), rb(VELK_MODE_BYTE), rb(VELK_CHECKPOINT_BYTE), rb(k_lives_byte));
    psx_mod_counter_add("velk.coop.second-story-encounter", 1);
    return velk_coop_finish(cpu, 0);
}

void story_defeated(CPUState* cpu, uint32_t)
{
    if (!b.both_stories || !boss_area() || !velk_coop_ready() || in_view())
        return;
    b.defeated = 1;
    psx_mod_counter_add("velk.coop.story-boss-defeated", 1);
    // V0 is what the hooked store writes to the result byte. In the second round it is chosen by
    // the campaign byte itself, not the flipped story: 64 when that byte is nonzero, 1 when it is
    // 0.
    if (b.second_round)
        cpu->gpr[V0] = rb(VELK_CAMPAIGN_BYTE) ? 64 : 1;
}

void select_story(CPUState* cpu, uint32_t address)
{
    if (in_view())
        return;
    uint32_t answer;
    // The capsule case comes first, so within that address range it wins over the second round.
    // Otherwise the xor with second_round, which is 1 here, turns campaign 0 into 1 and 1 into 0.
    if (address >= k_capsule_first && address <= k_capsule_last && velk_coop_lifecycle_corrick_capsule_text())
        answer = 0;
    else if (b.both_stories && b.second_round && boss_area())
        answer = rb(VELK_CAMPAIGN_BYTE) ^ b.second_round;
    else
        return;
    // This site takes a text address instead of a 0 or 1. When there is no counterpart text, A0
    // keeps the game's value.
    if (address == k_story_text_site) {
        if (const uint32_t text = velk_coop_counterpart_story_text())
            cpu->gpr[A0] = text;
        return;
    }
    for (const StorySite& site : k_sites)
        if (site.address == address)
            cpu->gpr[site.reg] = answer;
}

void clear_encounter() { b.reloading = b.defeated = b.second_round = 0; }

} // namespace

void velk_coop_bosses_activate(void)
{
    char text[8];
    psx_mod_current_option_value("both_story_bosses", text, sizeof text);
    b.both_stories = std::strcmp(text, "true") == 0;
    if (b.both_stories)
        psx_mod_counter_add("velk.coop.both-story-bosses-enabled", 1);
    clear_encounter();
}

void velk_coop_bosses_new_stage(void)
{
    if (velk_coop_projected() || in_view())
        return;
    // second_round has to outlive the load that story_transition asked for, or the lookups would
    // answer the campaign's own story again. A load of another area during the reload still clears
    // it.
    if (b.reloading && boss_area())
        return;
    clear_encounter();
}

void velk_coop_bosses_stage_initialization(void)
{
    if (!b.reloading || !boss_area() || velk_coop_projected() || in_view())
        return;
    psx_mod_write_byte(VELK_CHECKPOINT_BYTE, 1);
    psx_mod_write_byte(k_entry_byte, 0);
    // From here on the next new stage counts as an ordinary one and ends the encounter.
    b.reloading = 0;
}

int velk_coop_bosses_ready(void) { return 1; }

int velk_coop_bosses_snapshot(VelkSnapshotWalk* walk)
{
    velk_walk_expect(walk, b.both_stories);
    velk_walk_state(walk, &b.second_round, 1, 1);
    velk_walk_state(walk, &b.defeated, 1, 1);
    velk_walk_state(walk, &b.reloading, 1, 1);
    return walk->ok != 0;
}

uint32_t velk_coop_bosses_digest(uint32_t hash)
{
    for (const uint32_t v : {b.both_stories, b.second_round, b.defeated, b.reloading})
        hash = (hash ^ v) * 16777619u;
    return hash;
}

extern "C" int velk_register_coop_bosses(void)
{
    const char* id = "velk.coop";
    int ok = psx_mod_register_function_filter_plugin(id, k_story_transition, story_transition);
    // The &= does not short-circuit, so one refused site does not stop the later ones from being
    // registered.
    for (const StorySite& site : k_sites)
        ok &= psx_mod_register_instruction_plugin(id, site.address, site.word, select_story);
    ok &= psx_mod_register_instruction_plugin(id, 0x800810A8u, k_result_store, story_defeated);
    ok &= psx_mod_register_instruction_plugin(id, 0x8008D324u, k_result_store, story_defeated);
    return ok;
}
