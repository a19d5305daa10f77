// Deaths, saves and stage entry for two players: one player's death does not end the stage
// while the other plays, the campaign is saved as the first player, and each stage entry resets
// what the lifecycle remembers of the stage before.
#include <cstdio>

#include "game/coop/coop_balance.h"
#include "game/coop/coop_bosses.h"
#include "game/coop/coop_combat.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_guarded.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_menus.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"

namespace {

// Wraps the game's death, save and stage-entry routines so that they work with two players. The
// death hooks step in while the other player still plays and undo the stage bytes the game's
// routine would change; the save hook switches to the first player around the save. The
// stage-entry hooks reset or record the shared lifecycle state, mostly when the second player is
// not projected. A guard passed to each guarded call makes a nested entry return 0.
VelkCoopLifecycle& l = g_velk_coop_life;

// The nine bytes end at 0x801721DA, so the ride start byte at 0x801721DC lies outside the block
// and is saved separately.
constexpr uint32_t k_stage_bytes = 0x801721D2u, k_stage_byte_count = 9, k_ride_start_byte = 0x801721DCu;
constexpr uint32_t k_sub_state = VELK_PLAYER_RECORD + 5, k_entry_byte = 0x801721DEu, k_arrival_byte = 0x801721DFu;
constexpr uint32_t k_spawn_caller = 0x80035834u;

uint32_t rd(uint32_t a) { return psx_mod_read_byte(a); }
bool in_view() { return psx_mod_local_view_scope() != 0; }

// The player not in the record still plays (a departed partner does not count).
bool other_plays()
{
    // The record holds the second player while projected, so the other one is then seat 0.
    const int other = velk_coop_projected() ? 0 : 1;
    if (other == 1 && l.departed)
        return false;
    // Bit 7 of the health byte is masked off: 0x80 counts as no health, 0x85 as 5. State 2 also
    // counts as not playing.
    return (velk_seat_byte(other, 0x5C) & 0x7F) != 0 && velk_seat_byte(other, 0x04) != 2;
}

} // namespace

int velk_coop_death_animation(CPUState* cpu, uint32_t address)
{
    if (l.death_guard || !velk_coop_ready() || !other_plays())
        return 0;
    // The stage goes on: its progress bytes outlive this player's death.
    uint8_t kept[k_stage_byte_count];
    for (uint32_t i = 0; i < k_stage_byte_count; i++)
        kept[i] = uint8_t(rd(k_stage_bytes + i));
    const uint8_t ride = uint8_t(rd(k_ride_start_byte));
    const int seat = velk_coop_projected();
    // Sub-state 0 marks the first step of the sequence. It is read before the call, because the
    // call may advance it.
    const uint32_t before = rd(k_sub_state);
    // The dismount comes before the game's routine and is not repeated on later steps, where the
    // sub-state is no longer 0.
    if (before == 0)
        velk_coop_armor_dismount(cpu, seat);
    const uint32_t v0 = velk_coop_guarded_call(cpu, l.death_guard, address, cpu->gpr[4], cpu->gpr[5]);
    // Put back after every handled call, not just the first, since any step of the sequence may
    // write these bytes.
    for (uint32_t i = 0; i < k_stage_byte_count; i++)
        psx_mod_write_byte(k_stage_bytes + i, kept[i]);
    psx_mod_write_byte(k_ride_start_byte, ride);
    // Counts the move from 0 to nonzero, so a sequence spread over many calls adds one.
    if (before == 0 && rd(k_sub_state) != 0)
        psx_mod_counter_add(seat ? "velk.coop.p2-death-sequences" : "velk.coop.p1-death-sequences", 1);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_death_detection(CPUState* cpu, uint32_t address)
{
    if (l.death_check_guard || !velk_coop_ready() || !other_plays())
        return 0;
    const uint8_t ride = uint8_t(rd(k_ride_start_byte));
    const uint32_t v0 = velk_coop_guarded_call(cpu, l.death_check_guard, address, cpu->gpr[4], cpu->gpr[5]);
    // The ride byte is restored only if the call left the player in state 2; otherwise a change
    // the routine made to it stands.
    if (rd(VELK_PLAYER_STATE_BYTE) == 2)
        psx_mod_write_byte(k_ride_start_byte, ride);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_campaign_save(CPUState* cpu, uint32_t address)
{
    if (l.save_guard || !velk_coop_ready() || !velk_coop_projected())
        return 0;
    // The second player has to be out of the record before the save runs, and back in before
    // returning, because the caller was running with that player entered.
    velk_coop_leave_second();
    const uint32_t v0 = velk_coop_guarded_call(cpu, l.save_guard, address, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_enter_second();
    return velk_coop_finish(cpu, v0);
}

void velk_coop_full_stage(CPUState*, uint32_t)
{
    velk_coop_bosses_new_stage();
    // The boss reset above runs for either player, but the load flags change just once the first
    // player is in the record.
    if (!velk_coop_projected()) {
        l.full_stage_load = 1;
        l.paired_victory = 0;
    }
}

void velk_coop_stage_selection(CPUState*, uint32_t)
{
    if (velk_coop_projected() || in_view())
        return;
    velk_coop_bosses_new_stage();
    // Without these resets, resources, deaths or a departure carried from the earlier stage would
    // be applied to the newly selected one.
    l.stage_known = l.first_before_clear_valid = 0;
    l.carry_resources = l.carry_dead = l.carry_first_dead = l.carry_departure = l.carry_refill = 0;
    l.paired_victory = l.direct_initial_spawn = 0;
    velk_coop_set_both_door(VelkCoopBothDoor{});
}

void velk_coop_stage_initialization(CPUState*, uint32_t)
{
    if (velk_coop_projected())
        return;
    velk_coop_bosses_stage_initialization();
    velk_coop_balance_reset();
    l.direct_initial_spawn = 0;
    velk_coop_set_both_door(VelkCoopBothDoor{});
    const uint32_t health = rd(VELK_PLAYER_HEALTH_BYTE) & 0x7F, state = rd(VELK_PLAYER_STATE_BYTE);
    // Notes whether the first player arrives dead. State 2 with health left does not count as dead
    // while a warp owned by player 1 is in progress; zero health counts in either case.
    l.first_before_clear_dead =
        health == 0 || (state == 2 && !(velk_coop_lifecycle_warp_in_progress() && l.warp_owner == 1));
    // Marks the note above as usable; selecting a stage clears this flag again.
    l.first_before_clear_valid = 1;
    std::fprintf(stderr,
                 "velk.coop: stage-init stage=%u section=%u p1-hp=%u p1-state=%u p2-hp=%u p2-state=%u warp=%u "
                 "owner=%u withdrawn=%u\n",
                 unsigned(rd(VELK_STAGE_BYTE)), unsigned(rd(VELK_SECTION_BYTE)), unsigned(health), unsigned(state),
                 unsigned(velk_seat_byte(1, 0x5C) & 0x7F), unsigned(velk_seat_byte(1, 0x04)), unsigned(l.warp_phase),
                 unsigned(l.warp_owner), unsigned(l.departed));
}

void velk_coop_direct_spawn(CPUState* cpu, uint32_t)
{
    if (velk_coop_projected() || in_view())
        return;
    const uint32_t stage = rd(VELK_STAGE_BYTE);
    // Register 31 holds the MIPS return address, so this accepts just the call made from one
    // place, for the player record. Stage 3 also needs a nonzero checkpoint.
    const bool spawn_site = cpu->gpr[31] == k_spawn_caller && cpu->gpr[4] == VELK_PLAYER_RECORD &&
                            (stage == 6 || (stage == 3 && rd(VELK_CHECKPOINT_BYTE) != 0));
    // Assigned on both outcomes, so a spawn that does not match clears a flag left by an earlier
    // one.
    l.direct_initial_spawn = spawn_site && rd(k_entry_byte) == 255 && rd(VELK_MODE_BYTE) == 6 &&
                             rd(VELK_SUB_MODE_BYTE) == 0 && rd(k_ride_start_byte) == 1 && rd(k_arrival_byte) == 1;
}
