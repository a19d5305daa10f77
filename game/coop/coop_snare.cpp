// Snare contacts. The game resolves a shot's solid contact only for the player in its record;
// the first hero's snare (a shot players stand on and push against) is run once more against
// a mirror of the other body when that body is the second hero, and the results copied back.
// Each set keeps its own contact flags so that the two players' contacts never mix.
#include <cstring>

#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_snare.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "runtime/core/cpu/cpu_state.h"

VelkCoopSnare g_velk_coop_snare;

namespace {

VelkCoopSnare& n = g_velk_coop_snare;

constexpr uint32_t k_solid_contact = 0x8002E184u, k_side_contact = 0x8002E294u, k_hang_contact = 0x8002E380u,
                   k_stand_contact = 0x8002C36Cu, k_opened_update = 0x800931A8u;
constexpr uint32_t k_snare_update = 0x80108800u;
constexpr uint32_t k_result_byte = 0x801721CFu, k_scene_byte = 0x801721D0u, k_dialogue_byte = 0x801721DCu;
constexpr uint32_t k_flags = 114, k_extra = 118;

uint32_t rb(uint32_t a) { return psx_mod_read_byte(a); }
int slot_of(uint32_t shot) { return velk_pool_slot(shot, VELK_SHOT_TABLE, VELK_SHOT_COUNT, VELK_SHOT_RECORD_BYTES); }
uint32_t current_set() { return velk_coop_projected() ? 1 : 0; }

bool snare_kind(uint32_t shot)
{
    return rb(shot) && rb(shot + 1) == 1 && rb(shot + 117) && psx_mod_read_word(shot + 104) == k_snare_update;
}

bool usable() { return velk_coop_ready() && !velk_combat_in_view() && velk_combat_stage_play(); }

// A pose the snare may hold: sub-state above 1, and with +0x67 set only the poses of its mask.
bool pose_allows(uint32_t substate, uint32_t hold, uint32_t hang_mask)
{
    if (substate <= 1)
        return false;
    if (hold == 255)
        return substate <= 11 && ((hang_mask >> substate) & 1);
    if (hold == 1)
        return substate <= 10 && ((0x0640u >> substate) & 1);
    return hold == 0;
}

bool partner_eligible(const uint8_t* body)
{
    const uint32_t p = VELK_PLAYER_RECORD;
    if (!velk_coop_alive(0) || !velk_coop_alive(1) || rb(p + 2) != 0 || rb(p + 4) != 1 ||
        !pose_allows(rb(p + 5), rb(p + 0x67), 0x0A80u))
        return false;
    for (uint32_t off : {0x79u, 0xBCu, 0xC0u, 0xC3u, 0xC4u, 0xC5u})
        if (rb(p + off))
            return false;
    if (body[2] != 1 || body[4] != 1 || !pose_allows(body[5], body[0x67], 0x0AC0u))
        return false;
    for (uint32_t off : {0x79u, 0xBCu, 0xC0u, 0xC3u, 0xC4u, 0xC5u})
        if (body[off])
            return false;
    uint32_t ground;
    std::memcpy(&ground, body + 0x68, 4);
    return ground != 0 && velk_coop_lifecycle_script_owner() < 0 && !rb(k_result_byte) && !rb(k_scene_byte) &&
           !rb(k_dialogue_byte);
}

// The other body's contact with the snare at shot, run on the mirror; the results kept in entry.
void mirror_contact(CPUState* cpu, uint32_t shot, uint8_t* body, uint8_t* entry)
{
    velk_coop_project(n.mirror, body, VELK_SNARE_MIRROR_BYTES);
    const uint8_t kept_flags = uint8_t(rb(shot + k_flags)), kept_extra = uint8_t(rb(shot + k_extra));
    psx_mod_write_byte(shot + k_flags, entry[0]);
    psx_mod_write_byte(shot + k_extra, entry[1]);
    const uint32_t a2 = cpu->gpr[6];
    velk_coop_call(cpu, k_side_contact, shot, n.mirror);
    if (int8_t(entry[1]) > 0) {
        cpu->gpr[6] = entry[0];
        velk_coop_call(cpu, k_hang_contact, shot, n.mirror);
    }
    cpu->gpr[6] = 0;
    velk_coop_call(cpu, k_stand_contact, shot, n.mirror);
    cpu->gpr[6] = a2;
    entry[0] = uint8_t(rb(shot + k_flags));
    entry[1] = uint8_t(rb(shot + k_extra));
    uint8_t held = uint8_t(rb(n.mirror + 113));
    if (entry[0] & 4)
        held &= 0x0B;
    if (entry[0] & 8)
        held &= 0x07;
    psx_mod_write_byte(n.mirror + 113, held);
    static constexpr uint32_t k_back[] = {10, 11, 14, 15, 108, 109, 110, 111, 74, 113};
    for (uint32_t off : k_back)
        body[off] = uint8_t(rb(n.mirror + off));
    psx_mod_write_byte(shot + k_flags, kept_flags);
    psx_mod_write_byte(shot + k_extra, kept_extra);
    psx_mod_counter_add("velk.coop.tavish-snare-queries", 1);
    if (entry[0] & 3)
        psx_mod_counter_add("velk.coop.tavish-snare-side-contacts", 1);
}

// An opened snare the other body stands on or hangs from expires as if the player in the
// record touched it.
int opened_snare_update(CPUState* cpu, uint32_t address)
{
    const uint32_t shot = cpu->gpr[4];
    const int slot = slot_of(shot);
    if (n.busy || !usable() || slot < 0 || !snare_kind(shot) || rb(shot + 4) != 2)
        return 0;
    const uint8_t bits = n.contacts[current_set()][slot][0] & 0x0C;
    if (!bits)
        return 0;
    const uint8_t kept = uint8_t(rb(shot + k_flags));
    psx_mod_write_byte(shot + k_flags, kept | bits);
    n.busy = 1;
    const uint32_t v0 = velk_coop_call(cpu, address, shot, cpu->gpr[5]);
    n.busy = 0;
    psx_mod_write_byte(shot + k_flags, kept);
    psx_mod_counter_add("velk.coop.tavish-snare-vertical-expirations", 1);
    return velk_coop_finish(cpu, v0);
}

void clear_live()
{
    std::memset(n.contacts, 0, sizeof n.contacts);
    n.busy = 0;
    for (uint32_t i = 0; n.mirror && i < VELK_SNARE_MIRROR_BYTES; i++)
        psx_mod_write_byte(n.mirror + i, 0);
}

} // namespace

int velk_coop_snare_activate(void)
{
    n.mirror = psx_mod_alloc_guest_memory(VELK_SNARE_MIRROR_BYTES, 16);
    if (!velk_coop_projected())
        clear_live();
    if (!n.mirror)
        return 0;
    psx_mod_counter_add("velk.coop.tavish-snare-body-mirror", n.mirror);
    return 1;
}

void velk_coop_snare_reset(void)
{
    if (!velk_coop_projected())
        clear_live();
}

void velk_coop_snare_forget(uint32_t address, uint32_t set)
{
    const int slot = slot_of(address);
    if (slot >= 0 && set < VELK_SNARE_SETS)
        std::memset(n.contacts[set][slot], 0, 2);
}

int velk_coop_snare_busy(void) { return int(n.busy); }

int velk_coop_snare_contact(CPUState* cpu, uint32_t routine)
{
    const uint32_t shot = cpu->gpr[4];
    const int slot = slot_of(shot);
    if (n.busy || !n.mirror || routine != k_solid_contact || !usable() || slot < 0 || !snare_kind(shot))
        return 0;
    const uint32_t set = current_set();
    VelkCoopBody* other = set == 0 ? velk_coop_second_body() : velk_coop_first_body();
    uint8_t* entry = n.contacts[set][slot];
    n.busy = 1;
    const uint32_t result = velk_coop_call(cpu, k_solid_contact, shot, cpu->gpr[5]);
    if (partner_eligible(other->bytes + VELK_BODY_PLAYER))
        mirror_contact(cpu, shot, other->bytes + VELK_BODY_PLAYER, entry);
    else
        entry[0] = entry[1] = 0;
    n.busy = 0;
    return velk_coop_finish(cpu, result);
}

int velk_coop_snare_ready(void) { return !n.busy; }

int velk_coop_snare_snapshot(VelkSnapshotWalk* walk)
{
    velk_walk_expect(walk, n.mirror);
    if (walk->mode == VELK_WALK_READ) {
        // Read into a copy: the live flags change only when the whole part holds.
        uint8_t loaded[sizeof n.contacts];
        velk_walk_bytes(walk, loaded, sizeof loaded);
        if (walk->ok)
            std::memcpy(n.contacts, loaded, sizeof loaded);
    } else {
        velk_walk_bytes(walk, n.contacts, sizeof n.contacts);
    }
    return walk->ok != 0;
}

uint32_t velk_coop_snare_digest(uint32_t hash)
{
    return (velk_fnv1a(hash, n.contacts, sizeof n.contacts) ^ n.busy) * 16777619u;
}

extern "C" int velk_register_coop_snare(void)
{
    return psx_mod_register_function_filter_plugin("velk.coop", k_opened_update, opened_snare_update);
}
