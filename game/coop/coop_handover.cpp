// Steps of the partner's lifecycle tick besides the warps and SELECT: the presence and health
// trace lines, the paired door's watchdog and the hand-over of a script whose owner is out.
#include <cstdio>

#include "game/coop/coop_departure.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_lifecycle.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"

namespace {

// Runs three steps of the lifecycle tick over the shared lifecycle state and the two seats'
// records. The traces compare presence and health with the values kept from the previous call. The
// watchdog aborts a paired door whose place, players or actor no longer fit. The hand-over moves a
// running script from an owner who is out to the living other seat: it reads the owner's command
// bytes, clears them, then reissues the command in the new owner's context and updates scenes and
// door to match.
VelkCoopLifecycle& l = g_velk_coop_life;

constexpr uint32_t k_boss_fallen_byte = 0x801721CFu;
constexpr uint32_t k_script_command = 0x80036AE4u;

uint32_t rd(uint32_t address) { return psx_mod_read_byte(address); }
// Takes the upper half of a position word, dropping the fraction: 0x01A08000 gives 416.
int half(int seat, uint32_t offset) { return int(velk_seat_word(seat, offset) >> 16); }

} // namespace

void velk_coop_lifecycle_traces(void)
{
    const uint32_t stage = rd(VELK_STAGE_BYTE), section = rd(VELK_SECTION_BYTE);
    const uint32_t active = velk_seat_byte(1, 0x00), hidden = uint32_t(velk_coop_lifecycle_hidden(1));
    const uint32_t health[2] = {velk_seat_byte(0, 0x5C), velk_seat_byte(1, 0x5C)};
    // The first call has nothing to compare with, so trace_previous keeps it from printing and it
    // just stores the values.
    if (l.trace_previous && !psx_mod_local_view_scope() && (active != l.trace_active || hidden != l.trace_hidden))
        std::fprintf(stderr,
                     "velk.coop: partner-presence stage=%u section=%u checkpoint=%u mode=%u/%u active=%u->%u "
                     "hidden=%u->%u visible=%u state=%u/%u hp=%u x=%d y=%d warp=%u pending=%u owner=%u "
                     "withdrawn=%u script=%u/%u\n",
                     unsigned(stage), unsigned(section), unsigned(rd(VELK_CHECKPOINT_BYTE)),
                     unsigned(rd(VELK_MODE_BYTE)), unsigned(rd(VELK_SUB_MODE_BYTE)), unsigned(l.trace_active),
                     unsigned(active), unsigned(l.trace_hidden), unsigned(hidden), unsigned(velk_seat_byte(1, 0x03)),
                     unsigned(velk_seat_byte(1, 0x04)), unsigned(velk_seat_byte(1, 0x05)), unsigned(health[1]),
                     half(1, 0x08), half(1, 0x0C), unsigned(l.warp_phase), unsigned(l.warp_pending),
                     unsigned(l.warp_owner), unsigned(l.departed), unsigned(l.script_active),
                     unsigned(l.script_owner));
    const uint32_t before[2] = {l.trace_first_health, l.trace_second_health};
    for (int seat = 0; seat < 2; seat++)
        if (l.trace_previous && health[seat] != before[seat])
            std::fprintf(stderr, "velk.coop: health seat=%u stage=%u section=%u hp=%u->%u state=%u x=%d y=%d warp=%u owner=%u\n",
                         unsigned(seat + 1), unsigned(stage), unsigned(section), unsigned(before[seat]),
                         unsigned(health[seat]), unsigned(velk_seat_byte(seat, 0x04)), half(seat, 0x08),
                         half(seat, 0x0C), unsigned(l.warp_phase), unsigned(l.warp_owner));
    l.trace_stage = stage;
    l.trace_section = section;
    l.trace_first_health = health[0];
    l.trace_second_health = health[1];
    l.trace_active = active;
    l.trace_hidden = hidden;
    l.trace_previous = 1;
}

void velk_coop_lifecycle_door_watchdog(CPUState* cpu)
{
    const VelkCoopBothDoor p = velk_coop_both_door();
    // Phase 0 means no paired door is running.
    if (!p.phase)
        return;
    // One living player is enough to keep the door going; it is lost when both are out.
    bool lost = p.stage != rd(VELK_STAGE_BYTE) || p.section != rd(VELK_SECTION_BYTE) || rd(VELK_MODE_BYTE) != 6 ||
                (!velk_coop_alive(0) && !velk_coop_alive(1));
    // Past phase 3 the actor is no longer checked, so a door that has closed or gone by then does
    // not abort the passage.
    if (!lost && p.phase <= 3) {
        // The door actor itself must still be an open door of the table.
        lost = !velk_coop_door_actor_entry(p.door) || !rd(p.door) || rd(p.door + 1) != 8 || rd(p.door + 4) != 1 ||
               !rd(p.door + 5);
    }
    if (lost)
        velk_coop_both_door_abort(cpu);
}

void velk_coop_lifecycle_script_handover(CPUState* cpu)
{
    if (!l.script_active || velk_coop_lifecycle_warp_in_progress() || rd(k_boss_fallen_byte))
        return;
    const int owner = int(l.script_owner & 1), next = owner ^ 1;
    // The top bit of the health byte is masked off, so 0x80 counts as no health. State 2 also
    // means out, except for a partner who has withdrawn.
    const bool out = (velk_seat_byte(owner, 0x5C) & 0x7F) == 0 ||
                     (velk_seat_byte(owner, 0x04) == 2 && !(owner == 1 && l.departed));
    if (!out || !velk_coop_alive(next))
        return;
    uint32_t command[5];
    int32_t x, y;
    {
        VelkSeatContext in(owner);
        // Copies the five command bytes and the position before the clearing below wipes part of
        // them.
        for (uint32_t i = 0; i < 5; i++)
            command[i] = rd(VELK_PLAYER_RECORD + 0xC0 + i);
        x = int32_t(psx_mod_read_word(VELK_PLAYER_RECORD + 0x08));
        y = int32_t(psx_mod_read_word(VELK_PLAYER_RECORD + 0x0C));
    }
    VelkCoopBothDoor pair = velk_coop_both_door();
    // A zero fifth byte (+0xC4) means the new owner stays where it is and its +0xC3 and +0xC4 are
    // left alone.
    const bool kept = command[4] == 0;
    // The serial ties the door to this very script; a door left from another one does not count.
    const bool door = !kept && pair.phase && pair.phase <= 3 && pair.stage == rd(VELK_STAGE_BYTE) &&
                      pair.section == rd(VELK_SECTION_BYTE) && pair.serial == l.script_serial;
    {
        VelkSeatContext in(owner);
        for (uint32_t o : {0xC0u, 0xC3u, 0xC4u, 0x67u})
            psx_mod_write_byte(VELK_PLAYER_RECORD + o, 0);
        // An owner still in state 1 would go on acting without its script, so its attacks are
        // cleared and it enters state 2 from the first sub-step.
        if (rd(VELK_PLAYER_STATE_BYTE) == 1) {
            velk_coop_clear_current_attacks();
            psx_mod_write_byte(VELK_PLAYER_STATE_BYTE, 2);
            psx_mod_write_byte(VELK_PLAYER_RECORD + 0x05, 0);
            psx_mod_write_byte(VELK_PLAYER_RECORD + 0x06, 0);
        }
    }
    l.script_owner = uint32_t(next);
    // Brings the new owner to the old one's position, with its own presence, visibility and
    // vehicle bytes. A paired door does without this move.
    if (!kept && !door) {
        const uint8_t* vehicle = next == 0 ? velk_coop_first_vehicle() : velk_coop_second_vehicle();
        velk_coop_position_return(cpu, next, x, y, uint8_t(velk_seat_byte(next, 0x00)),
                                  uint8_t(velk_seat_byte(next, 0x03)), vehicle[0], vehicle[3], 0);
    }
    {
        VelkSeatContext in(next);
        if (command[0]) {
            // The game's command again for N; the hand-over keeps the script's books itself.
            const uint32_t guard = l.command_guard;
            l.command_guard = 1;
            velk_coop_call(cpu, k_script_command, command[1], command[2]);
            l.command_guard = guard;
        }
        // Written after the command call, so these values stand whatever the call left there. A
        // door in phase 2 or 3 gives 255; phase 1 or no door gives 1.
        if (!kept) {
            psx_mod_write_byte(VELK_PLAYER_RECORD + 0xC4, door && pair.phase > 1 ? 255 : 1);
            psx_mod_write_byte(VELK_PLAYER_RECORD + 0xC3, command[3]);
        }
    }
    // Scenes held by the old owner follow the script; those of the other seat stay as they are.
    for (VelkCoopScene& scene : l.scenes)
        if (scene.actor && scene.owner == uint32_t(owner)) {
            scene.owner = uint8_t(next);
            scene.serial = l.script_serial;
            scene.flag = kept || door ? 0 : 1;
        }
    if (door) {
        // Read again because the guest calls above may have changed the door since the first read;
        // writing the old copy back would undo that.
        pair = velk_coop_both_door();
        pair.owner = uint8_t(next);
        velk_coop_set_both_door(pair);
    }
    psx_mod_counter_add("velk.coop.dead-scene-owner-handoffs", 1);
}
