// Stage scripts for two players: who owns the running script, the warp that sends the other
// player after it, the script runner and dialogue run for the partner, the paired victory pose
// and the camera branches of a paired door.
#include "game/coop/coop_scripts.h"

#include <cstdio>
#include <cstdlib>

#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_guarded.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"

namespace {

// Watches the begin and end commands of stage scripts and records whether a script runs, which
// seat owns it and its serial. A begin raises the serial, then continues a paired door, leaves
// players who stand close where they are, or asks for the other seat to be warped; an end clears
// the script and the pair. The other filters read this record to run scripts, text and poses with
// the right seat's state or pad in place. Each seat switch is undone before its filter returns.
VelkCoopLifecycle& l = g_velk_coop_life;

constexpr uint32_t k_script_runner = 0x8002166Cu, k_command_begin = 0x80036AE4u;
constexpr uint32_t k_follow_a = 0x800D8648u, k_follow_b = 0x800D9218u;
constexpr uint32_t k_palette_word = 0x1F800028u, k_boss_word = 0x1F80004Cu, k_boss_record = 0x801721E0u;
constexpr uint32_t k_ride_start_byte = 0x801721DCu, k_boss_fallen_byte = 0x801721CFu;
constexpr uint32_t k_camera_max_x = 0x801419D4u, k_camera_min_x = 0x801419D6u;
constexpr uint32_t k_pose_routines[4] = {0x80036088u, 0x80038490u, 0x80036534u, 0x80036E98u};

uint32_t rd(uint32_t a) { return psx_mod_read_byte(a); }
bool in_view() { return psx_mod_local_view_scope() != 0; }
bool script_mode()
{
    const uint32_t m = rd(VELK_MODE_BYTE);
    return m == 6 || m == 10 || m == 11;
}
bool at(uint32_t stage, uint32_t section) { return rd(VELK_STAGE_BYTE) == stage && rd(VELK_SECTION_BYTE) == section; }
bool warping() { return velk_coop_lifecycle_warp_in_progress() != 0; }
int half(int seat, uint32_t offset) { return int(velk_seat_word(seat, offset) >> 16); }

// The pair of this stage and section opened for the running script's serial.
bool pair_matches(const VelkCoopBothDoor& p)
{
    // The serial keeps a pair left from an earlier script from matching, even in the same stage
    // and section.
    return p.phase && p.stage == rd(VELK_STAGE_BYTE) && p.section == rd(VELK_SECTION_BYTE) &&
           p.serial == l.script_serial;
}

void story_pad_in()
{
    // This overwrites the live pad words, so callers hold them in a VelkKeptPad first and restore
    // it afterwards.
    for (uint32_t i = 0; i < 3; i++)
        psx_mod_write_half(VELK_PAD_WORDS + 2 * i, l.story_pad[i]);
}

// The boss of the closing scene lies beaten in the enemy pool (and is not one that ends alone).
bool paired_victory_boss()
{
    const uint32_t boss = psx_mod_read_word(k_boss_word);
    // The pointer must fall exactly on the start of an enemy slot before its bytes are read, so a
    // stale or foreign value gives false.
    if (boss < VELK_ENEMY_POOL || boss >= VELK_ENEMY_POOL + VELK_ENEMY_SLOTS * VELK_ENEMY_BYTES ||
        (boss - VELK_ENEMY_POOL) % VELK_ENEMY_BYTES != 0)
        return false;
    const uint32_t kind = rd(boss + 1);
    return rd(boss) && rd(boss + 4) == 2 && rd(boss + 92) == 0 && psx_mod_read_word(k_boss_record) == boss &&
           kind != 18 && kind != 33 && kind != 70;
}

bool both_in_play() { return !l.departed && !warping() && velk_coop_alive(0) && velk_coop_alive(1); }

// Both players stand together, ready for the scene without a warp.
bool close_together()
{
    if (!both_in_play())
        return false;
    for (int seat = 0; seat < 2; seat++)
        if (!velk_seat_byte(seat, 0x03) || velk_seat_byte(seat, 0x04) != 1 || velk_seat_byte(seat, 0xC4))
            return false;
    // Positions compare by their whole parts: x 1000 and 1240 are near enough, 1000 and 1241 are
    // not. Byte 0x14 must also be equal for both seats.
    return velk_seat_byte(0, 0x14) == velk_seat_byte(1, 0x14) && std::abs(half(0, 0x08) - half(1, 0x08)) <= 240 &&
           std::abs(half(0, 0x0C) - half(1, 0x0C)) <= 160;
}

} // namespace

// Runs a routine with the partner's state in place but with the campaign byte found on entry and
// the story pad. The partner's own campaign byte is put back before the switch out, so the
// borrowed value does not stay in the partner's state. The pad is restored last, after the switch.
uint32_t velk_coop_call_story_as_second(CPUState* cpu, uint32_t routine, uint32_t a0, uint32_t a1)
{
    const VelkKeptPad pad;
    const uint8_t campaign = uint8_t(rd(VELK_CAMPAIGN_BYTE));
    const uint32_t palette = psx_mod_read_word(k_palette_word);
    const bool runner = routine == k_script_runner || routine == k_follow_a || routine == k_follow_b;
    velk_coop_enter_second();
    const uint8_t partner_campaign = uint8_t(rd(VELK_CAMPAIGN_BYTE));
    psx_mod_write_byte(VELK_CAMPAIGN_BYTE, campaign);
    if (runner)
        psx_mod_write_word(k_palette_word, palette);
    story_pad_in();
    const uint32_t v0 = velk_coop_call(cpu, routine, a0, a1);
    // The palette bits are read while the partner's state is still in place and ORed in after the
    // switch, so they are not lost with it: a partner byte of 7 masks to 5, and 2 on the other
    // side then becomes 7.
    const uint8_t taken = runner ? uint8_t(rd(VELK_PALETTE_DIRTY_BYTE) & 5) : 0;
    psx_mod_write_byte(VELK_CAMPAIGN_BYTE, partner_campaign);
    velk_coop_leave_second();
    psx_mod_write_byte(VELK_PALETTE_DIRTY_BYTE, uint8_t(rd(VELK_PALETTE_DIRTY_BYTE) | taken));
    pad.restore();
    return v0;
}

void velk_coop_request_script_departure(int owner)
{
    // This only flags the warp. Callers must set script_active first, or the request is dropped;
    // it is also dropped during a paired victory, while a warp is under way, or when the other
    // seat is out.
    if (l.script_active && !l.paired_victory && !warping() && velk_coop_alive(owner ^ 1)) {
        l.warp_owner = uint32_t(owner);
        l.warp_pending = 1;
    }
}

int velk_coop_stage_scripts(CPUState* cpu, uint32_t address)
{
    // The guard lets the inner call to the same address through, which would otherwise be filtered
    // here again.
    if (l.script_pool_guard || !velk_coop_ready() || !script_mode() || velk_coop_projected() || velk_coop_alive(0) ||
        !velk_coop_alive(1))
        return 0;
    // The first player is out: the partner runs the stage's scripts.
    l.script_pool_guard = 1;
    uint8_t saved[VELK_CAMERA_RECORD_BYTES];
    const int camera = velk_coop_split_scene_camera_begin(1, saved);
    const uint32_t v0 = velk_coop_call_story_as_second(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    if (camera)
        velk_coop_split_scene_camera_end(1, saved, 1);
    l.script_pool_guard = 0;
    return velk_coop_finish(cpu, v0);
}

int velk_coop_script_command(CPUState* cpu, uint32_t address)
{
    if (l.command_guard || !velk_coop_ready() || !script_mode())
        return 0;
    const uint32_t a0 = cpu->gpr[4], a1 = cpu->gpr[5], ra = cpu->gpr[31];
    const bool begin = address == k_command_begin, view = in_view();
    const uint32_t mode = rd(VELK_MODE_BYTE);
    if (!begin && ra == 0x800855E0u && !view)
        velk_coop_split_vortane_drop_release(cpu->gpr[16]);
    bool camera_fix = true;
    if (at(5, 1) && rd(VELK_VEHICLE_RECORD) && rd(VELK_VEHICLE_RECORD + 1) == 0) {
        // The chaser's commands belong to the mech, not to a script.
        if ((begin && ra == 0x8003BA84u && a0 == 23 && a1 == 64) || (!begin && ra == 0x8003BAC4u)) {
            // With split views the command runs without touching the script's owner, serial or
            // pair, and the ride-start byte keeps its earlier value. With a single view the
            // command is left unfiltered.
            if (!velk_coop_split_views())
                return 0;
            const uint8_t ride = uint8_t(rd(k_ride_start_byte));
            const uint32_t v0 = velk_coop_guarded_call(cpu, l.command_guard, address, a0, a1);
            psx_mod_write_byte(k_ride_start_byte, ride);
            return velk_coop_finish(cpu, v0);
        }
        camera_fix = !(begin && ra == 0x8003BA84u);
    }
    if (camera_fix && begin && ra == 0x80075104u && a0 == 20 && a1 == 0 && !view && mode == 6 && at(7, 1))
        psx_mod_write_half(k_camera_min_x, 2240);
    const VelkCoopBothDoor pair = velk_coop_both_door();
    std::fprintf(stderr,
                 "velk.coop: scene-command stage=%u section=%u address=%08X caller=%08X command=%u seat=%u pair=%u "
                 "serial=%u/%u\n",
                 unsigned(rd(VELK_STAGE_BYTE)), unsigned(rd(VELK_SECTION_BYTE)), unsigned(address), unsigned(ra),
                 unsigned(a0), unsigned(velk_coop_projected()), unsigned(pair.phase), unsigned(pair.serial),
                 unsigned(l.script_serial));
    int owner = velk_coop_projected();
    bool switched = false;
    // With the first player out, the partner is switched in for the command. The flag notes that
    // this call did it, so a context that was already the partner's is left as found.
    if (!owner && !velk_coop_alive(0) && velk_coop_alive(1)) {
        velk_coop_enter_second();
        owner = 1;
        switched = true;
    }
    bool continuing = false, together = false;
    if (begin) {
        if (ra == 0x80049548u && a0 == 21 && a1 == 0 && !view && mode == 6 && at(0, 1))
            velk_coop_split_commit_scene_camera(owner);
        const uint32_t stage = rd(VELK_STAGE_BYTE), section = rd(VELK_SECTION_BYTE);
        // Set before any departure is requested, because the flag makes that request do nothing
        // and so keeps both players in the closing scene.
        if (stage >= 1 && stage <= 8 && a0 == 20 && both_in_play() && paired_victory_boss()) {
            l.paired_victory = 1;
            psx_mod_counter_add("velk.coop.paired-victory-scenes", 1);
        }
        const bool scene_caller = ra >= 0x80048000u && ra < 0x80094000u;
        // A pair past phase 3 survives only command 20 or 21 from the scene callers' address
        // range; any other begin aborts it. The match must be tested here, before the serial is
        // raised below.
        continuing = pair_matches(pair) && pair.phase > 3 && scene_caller && (a0 == 20 || a0 == 21);
        together = a0 == 20 && scene_caller && stage == 12 && section <= 1 && !view && close_together();
        if (!continuing)
            velk_coop_both_door_abort(cpu);
    }
    const uint32_t v0 = velk_coop_guarded_call(cpu, l.command_guard, address, a0, a1);
    if (begin) {
        l.script_active = 1;
        l.script_owner = uint32_t(owner);
        l.script_serial += 1;
        if (continuing) {
            // The pair takes over the new serial, without which pair_matches would fail from now
            // on: with serial 4 before the command, script and pair both end at 5.
            VelkCoopBothDoor p = velk_coop_both_door();
            p.phase = 5;
            p.owner = uint8_t(owner);
            p.serial = l.script_serial;
            velk_coop_set_both_door(p);
        } else if (!together) {
            velk_coop_request_script_departure(owner);
        }
    } else {
        // Owner and serial keep their values; the next begin replaces the one and raises the
        // other.
        l.script_active = 0;
        velk_coop_set_both_door(VelkCoopBothDoor{});
    }
    if (switched)
        velk_coop_leave_second();
    return velk_coop_finish(cpu, v0);
}

int velk_coop_script_text(CPUState* cpu, uint32_t address)
{
    if (l.text_guard || !velk_coop_ready() || !script_mode() || velk_coop_projected() || !l.script_active ||
        l.script_owner != 1)
        return 0;
    // The partner owns the scene: its pad advances the text.
    const VelkKeptPad pad;
    story_pad_in();
    const uint32_t v0 = velk_coop_guarded_call(cpu, l.text_guard, address, cpu->gpr[4], cpu->gpr[5]);
    pad.restore();
    psx_mod_counter_add("velk.coop.p2-dialogue-ticks", 1);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_shared_text_init(CPUState* cpu, uint32_t address)
{
    if (l.text_init_guard || !velk_coop_ready() || !velk_coop_projected())
        return 0;
    // The byte is set from the partner's live record before the switch out, and the value found on
    // entry returns after the switch in, so both writes happen with the partner's state in place.
    const uint8_t campaign = uint8_t(rd(VELK_CAMPAIGN_BYTE));
    psx_mod_write_byte(VELK_CAMPAIGN_BYTE, uint8_t(rd(VELK_PLAYER_RECORD + 2)));
    velk_coop_leave_second();
    const uint32_t v0 = velk_coop_guarded_call(cpu, l.text_init_guard, address, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_enter_second();
    psx_mod_write_byte(VELK_CAMPAIGN_BYTE, campaign);
    psx_mod_counter_add("velk.coop.canonical-dialogue-init", 1);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_partner_victory_pose(CPUState* cpu, uint32_t)
{
    if (!l.paired_victory || !velk_coop_ready() || !velk_coop_projected() || in_view() ||
        !(rd(k_boss_fallen_byte) & 0x10))
        return 0;
    const uint32_t record = cpu->gpr[4];
    // The routines run in table order on the record from a0, before the state bytes below are
    // written, so whatever they leave in those bytes is replaced.
    for (uint32_t routine : k_pose_routines)
        velk_coop_call(cpu, routine, record, 0);
    psx_mod_write_byte(k_ride_start_byte, 1);
    psx_mod_write_byte(VELK_PLAYER_RECORD + 5, 25);
    psx_mod_write_byte(VELK_PLAYER_RECORD + 6, 0);
    psx_mod_counter_add("velk.coop.paired-victory-poses", 1);
    return velk_coop_finish(cpu, 0);
}

void velk_coop_paired_intro_camera(CPUState* cpu, uint32_t)
{
    if (!velk_coop_ready() || in_view() || !at(0, 0))
        return;
    const VelkCoopBothDoor p = velk_coop_both_door();
    // Flipping the lowest bit makes v1 differ from v0 whatever v0 holds, 5 giving 4, so an
    // equality test on the two fails during phases 1 to 3.
    if (pair_matches(p) && p.phase <= 3)
        cpu->gpr[3] = cpu->gpr[2] ^ 1;
}

void velk_coop_paired_marren_camera(CPUState* cpu, uint32_t)
{
    if (!velk_coop_ready() || in_view() || !at(11, 0))
        return;
    const VelkCoopBothDoor p = velk_coop_both_door();
    if (!pair_matches(p))
        return;
    if (p.phase <= 3) {
        cpu->gpr[3] = cpu->gpr[2] ^ 1;
        return;
    }
    const int32_t v1 = int32_t(cpu->gpr[3]);
    const int16_t min_x = int16_t(psx_mod_read_half(k_camera_min_x)), max_x = int16_t(psx_mod_read_half(k_camera_max_x));
    // Phase 4 forces the opposite: v1 becomes equal to v0, but only if it lies from 2032 to 2096
    // and the camera limits are an expected pair, such as 2048 and 2096. In phase 5 the registers
    // are left alone.
    if (p.phase == 4 && v1 >= 2032 && v1 <= 2096 && (min_x == 2048 || min_x == 2032) && max_x == 2096)
        cpu->gpr[3] = cpu->gpr[2];
}
