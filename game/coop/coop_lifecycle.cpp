// Partner lifecycle: its options and resets, the carry-over decided at each player reset and
// the partner's inventory swapped in and out of the game's single progress block.
#include "game/coop/coop_bosses.h"
#include "game/coop/coop_lifecycle.h"

#include <cstring>

#include "game/coop/coop_balance.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "mods/runtime/mod_live.h"

// Keeps the lifecycle state of the co-op partner and decides what the partner carries from one
// player reset to the next. Activation clears the state and reads the options, a fresh game clears
// it but puts chosen fields back, and a reset compares stage, section and lives with those of the
// previous reset to set the carry flags. The game has one inventory, so project saves it and
// writes the partner's over it, and restore reads the partner's back and returns the saved one.
// The two must come in pairs, and inventory_projected tells which inventory the guest holds. The
// view pair copies that state around the drawing of a local view.
VelkCoopLifecycle g_velk_coop_life;

namespace {

VelkCoopLifecycle& l = g_velk_coop_life;

constexpr uint32_t k_lives_byte = 0x80172204u;
constexpr uint32_t k_entry_byte = 0x801721DEu;
constexpr uint32_t k_health_capacity_byte = 0x80172206u;
constexpr uint32_t k_owned_reservoirs = 0x8017221Au;
constexpr uint32_t k_progress_flags = 0x80172219u;
constexpr uint32_t k_progress_a = 0x80172207u;
constexpr uint32_t k_progress_b = 0x80172208u;
// Guest byte of each inventory index.
constexpr uint32_t inventory_address(uint32_t i)
{
    // The 21 indices fall in separate guest ranges: index 17 gives 0x80172209 + 15 = 0x80172218,
    // the byte just below the progress flags, while 18 jumps to 0x80172220 and 19 and 20 go back
    // to 0x8017221C and 0x8017221D.
    return i == 0 ? VELK_CAMPAIGN_BYTE : i == 1 ? 0x80172205u : i < 18 ? 0x80172209u + (i - 2)
         : i == 18 ? 0x80172220u : 0x8017221Cu + (i - 19);
}
constexpr uint32_t k_fortress_stage = 11;
// Player record bytes (also a body's, whose player part has the record's layout).
constexpr uint32_t k_active = 0x00, k_state = 0x04, k_health = 0x5C, k_inventory_byte = 0x93, k_energy = 0xA8;

bool option_is(const char* key, const char* value, bool unreadable)
{
    // The caller passes the answer for an option that cannot be read, which makes it the default:
    // simultaneous menus are on unless the text is "false", separate reservoirs off unless it is
    // "true".
    char text[8] = {};
    if (!psx_mod_current_option_value(key, text, sizeof text))
        return unreadable;
    return std::strcmp(text, value) == 0;
}

void inventory_read(VelkCoopInventory* inv)
{
    for (uint32_t i = 0; i < VELK_INVENTORY_BYTES; i++)
        inv->bytes[i] = uint8_t(psx_mod_read_byte(inventory_address(i)));
}

void inventory_write(const VelkCoopInventory* inv)
{
    for (uint32_t i = 0; i < 19; i++)
        psx_mod_write_byte(inventory_address(i), inv->bytes[i]);
    if (!l.separate_reservoirs)
        return; // both players share the game's reservoirs
    // Ownership bits 12 and 13 of this little-endian half word become bit 7 of the two reservoir
    // bytes. With owned 0x1000, index 19 gets 0x80 added and index 20 does not. A bit 7 already
    // present in the inventory byte stays set.
    const uint32_t owned = psx_mod_read_byte(k_owned_reservoirs) | psx_mod_read_byte(k_owned_reservoirs + 1) << 8;
    for (uint32_t i = 19; i < 21; i++)
        psx_mod_write_byte(inventory_address(i), inv->bytes[i] | ((owned >> (12 + i - 19) & 1) ? 0x80 : 0));
}

void clear_stage_records()
{
    std::memset(l.pickups, 0, sizeof l.pickups);
    std::memset(l.scenes, 0, sizeof l.scenes);
    std::memset(l.surface_valid, 0, sizeof l.surface_valid);
    std::memset(l.surface_second, 0, sizeof l.surface_second);
    std::memset(l.both_door, 0, sizeof l.both_door);
}

} // namespace

void velk_coop_lifecycle_activate(void)
{
    // The clear has to come before the options are read, or it would wipe them.
    l = {};
    l.simultaneous_menus = !option_is("simultaneous_menus", "false", false);
    // Simultaneous menus need each player's own reservoirs.
    l.separate_reservoirs = option_is("separate_reservoirs", "true", false) || l.simultaneous_menus;
    velk_coop_bosses_new_stage();
    velk_coop_balance_reset();
}

void velk_coop_lifecycle_fresh_game(CPUState*, uint32_t)
{
    // The whole state is cleared and chosen fields are then copied back, so a field added to the
    // struct starts at zero in a new game unless it is also listed here.
    const VelkCoopLifecycle kept = l;
    l = {};
    velk_coop_bosses_new_stage();
    velk_coop_balance_reset();
    l.separate_reservoirs = kept.separate_reservoirs;
    l.simultaneous_menus = kept.simultaneous_menus;
    l.last_stage = kept.last_stage;
    l.last_section = kept.last_section;
    l.last_lives = kept.last_lives;
    l.departure_active = kept.departure_active;
    l.departure_visible = kept.departure_visible;
    l.door_wait = kept.door_wait;
    l.projected_portal_solid = kept.projected_portal_solid;
    l.view_second_inventory = kept.view_second_inventory;
    l.view_saved_inventory = kept.view_saved_inventory;
    l.view_inventory_projected = kept.view_inventory_projected;
    l.view_inventory_initialized = kept.view_inventory_initialized;
    // The guards stay, but for the warp's and the flip's.
    uint32_t* guards[] = {&l.normal_guard,  &l.menu_guard,    &l.world_guard,       &l.pickup_guard,
                          &l.collect_guard, &l.save_guard,    &l.reward_guard,      &l.death_guard,
                          &l.death_check_guard, &l.capsule_guard, &l.scene_guard,   &l.script_pool_guard,
                          &l.command_guard, &l.control_guard, &l.text_guard,        &l.text_init_guard,
                          &l.surface_call,  &l.rimeth_path_contact_call};
    // Pairs with guards by position, so both lists need the same fields in the same order. A guard
    // added to one alone would give the entries after it the wrong values.
    const uint32_t* from[] = {&kept.normal_guard,  &kept.menu_guard,    &kept.world_guard,  &kept.pickup_guard,
                              &kept.collect_guard, &kept.save_guard,    &kept.reward_guard, &kept.death_guard,
                              &kept.death_check_guard, &kept.capsule_guard, &kept.scene_guard,
                              &kept.script_pool_guard, &kept.command_guard, &kept.control_guard, &kept.text_guard,
                              &kept.text_init_guard, &kept.surface_call, &kept.rimeth_path_contact_call};
    for (size_t i = 0; i < sizeof guards / sizeof guards[0]; i++)
        *guards[i] = *from[i];
}

int velk_coop_lifecycle_hidden(int seat)
{
    // The owner of a warp hides the other seat: with warp_owner 1, seat 0 is hidden and seat 1 is
    // not. A pending warp counts as much as one in progress.
    return (l.warp_phase || l.warp_pending) && l.warp_owner == uint32_t(seat ^ 1);
}

void velk_coop_lifecycle_reset(void)
{
    l.paired_victory = 0;
    const uint32_t stage = psx_mod_read_byte(VELK_STAGE_BYTE), section = psx_mod_read_byte(VELK_SECTION_BYTE);
    const uint32_t lives = psx_mod_read_byte(k_lives_byte);
    const uint8_t* body = velk_coop_second_body()->bytes + VELK_BODY_PLAYER;
    const bool hide_first = velk_coop_lifecycle_hidden(0), hide_second = velk_coop_lifecycle_hidden(1);

    bool first_out;
    // A death state noted before the record was cleared takes precedence, as the record's health
    // and state would no longer show it. The note is used up by this reset, which drops its valid
    // flag further down.
    if (l.first_before_clear_valid)
        first_out = l.first_before_clear_dead != 0;
    else
        first_out = (psx_mod_read_byte(VELK_PLAYER_RECORD + k_health) & 0x7F) == 0 ||
                    (psx_mod_read_byte(VELK_PLAYER_RECORD + k_state) == 2 && !hide_first);
    // Health is compared without its bit 7, so 0x80 also counts as empty. State 2 counts as out
    // too, except for a seat that a warp hides or a partner who has departed.
    const bool second_out = (body[k_health] & 0x7F) == 0 || (body[k_state] == 2 && !l.departed && !hide_second);
    // A departed or inactive partner cannot keep the stage going, so the first player being out is
    // then enough for both to be out.
    const bool both_out = first_out && (l.departed || second_out || (body[k_active] == 0 && !hide_second));
    const bool fortress = section == 1 && l.last_section == 0 && l.stage_known && l.last_stage == k_fortress_stage &&
                          stage == k_fortress_stage;
    // Resources carry only while the same stage goes on without a lost life or a game over.
    l.carry_resources = l.stage_known && lives >= l.last_lives && !(l.last_lives == 0 && lives == 255) &&
                        stage == l.last_stage && !both_out && !fortress &&
                        (section != l.last_section || !l.full_stage_load);
    if (fortress && (first_out || second_out))
        psx_mod_counter_add("velk.coop.fortress-stage-rejoins", 1);
    // Going to a higher section brings a fallen player back, so neither death is carried then.
    // This reads last_section before it is replaced below.
    const bool forward = l.last_section < section;
    l.carry_dead = l.carry_resources && !forward && second_out;
    l.carry_first_dead = first_out && l.carry_resources && !forward;
    if ((first_out || second_out) && l.carry_resources && forward)
        psx_mod_counter_add("velk.coop.forward-area-rejoins", 1);
    const uint32_t entry = psx_mod_read_byte(k_entry_byte);
    // Example: from section 1 to 2 with the partner out, forward is true and carry_dead is 0, so
    // the refill is granted whatever the entry byte holds. A living partner gets it only with
    // entry byte 0 or 254.
    l.carry_refill = l.carry_resources && !l.departed && !l.carry_dead && section != l.last_section &&
                     (entry == 0 || entry == 254 || (forward && second_out));
    l.first_before_clear_valid = 0;
    l.carry_departure = l.carry_resources && l.departed;
    if (l.carry_dead)
        psx_mod_counter_add("velk.coop.carried-p2-deaths", 1);
    if (l.carry_first_dead)
        psx_mod_counter_add("velk.coop.carried-p1-deaths", 1);

    // Health, energy and the further byte are taken from the partner's body, which is newer than
    // the mirror. The character and reservoir bytes are not held there and keep their mirrored
    // values.
    if (l.carry_resources && l.inventory_initialized) {
        l.second_inventory.bytes[1] = body[k_health] & 0x7F;
        std::memcpy(l.second_inventory.bytes + 2, body + k_energy, 16);
        l.second_inventory.bytes[18] = body[k_inventory_byte];
    } else if (!l.carry_resources) {
        // A departure never outlives a stage change.
        l.rejoin_pending = l.select_release = l.select_ticks = l.departed = 0;
    }
    // The stage memory is replaced only now, because the decisions above compare it with the
    // current bytes.
    l.full_stage_load = 0;
    l.last_stage = stage;
    l.last_section = section;
    l.last_lives = lives;
    l.stage_known = 1;
    l.reward_committed = 0;

    clear_stage_records();
    l.script_active = l.warp_unlocked_ticks = l.warp_phase = l.warp_pending = 0;
    l.direct_initial_spawn = l.initial_arrival = 0;
    l.menu_active = l.menu_owner = l.menu_projecting = l.menu_guard = 0;
    l.personal_active = l.personal_initialized = l.personal_eligible = l.personal_modal_owner = 0;
    l.personal_pass = l.personal_rendering = l.personal_seat = 0;
    std::memset(l.personal_menu, 0, sizeof l.personal_menu);
}

void velk_coop_lifecycle_follow_progress(VelkCoopBody* second, uint32_t counterpart)
{
    // Flags are merged, so bits the partner already has survive. The two bytes below are
    // overwritten, and only when counterpart is 0.
    second->bytes[VELK_BODY_PLAYER + 0xB9] |= uint8_t(psx_mod_read_byte(k_progress_flags));
    if (counterpart == 0) {
        second->bytes[VELK_BODY_PLAYER + 0xA7] = uint8_t(psx_mod_read_byte(k_progress_a));
        second->bytes[VELK_BODY_PLAYER + 0xB8] = uint8_t(psx_mod_read_byte(k_progress_b));
    }
}

void velk_coop_lifecycle_project(void)
{
    // A second projection would save the partner's inventory as if it were the first player's, and
    // the first player's would be lost.
    if (l.inventory_projected)
        return;
    inventory_read(&l.saved_inventory);
    // The partner plays the other of the two characters. If the game's character byte has changed
    // since, the mirror no longer fits and is built anew.
    const uint8_t other = uint8_t(l.saved_inventory.bytes[0] ^ 1);
    if (!l.inventory_initialized || l.second_inventory.bytes[0] != other) {
        // The other hero, starting full.
        l.second_inventory.bytes[0] = other;
        l.second_inventory.bytes[1] = uint8_t(psx_mod_read_byte(k_health_capacity_byte));
        std::memset(l.second_inventory.bytes + 2, 0x30, 16);
        l.second_inventory.bytes[18] = 0;
        l.second_inventory.bytes[19] = l.saved_inventory.bytes[19];
        l.second_inventory.bytes[20] = l.saved_inventory.bytes[20];
        l.inventory_initialized = 1;
    }
    inventory_write(&l.second_inventory);
    l.inventory_projected = 1;
}

void velk_coop_lifecycle_restore(void)
{
    if (!l.inventory_projected)
        return;
    // The partner's changes must be read before the saved bytes overwrite them. With shared
    // reservoirs the write leaves indices 19 and 20 alone, so what the partner used stays used for
    // both players.
    inventory_read(&l.second_inventory);
    inventory_write(&l.saved_inventory);
    l.inventory_projected = 0;
}

void velk_coop_lifecycle_view_save(void)
{
    // There is a single set of copies, so a nested save replaces the outer one, and the outer
    // restore then puts back what the last save took.
    l.view_second_inventory = l.second_inventory;
    l.view_saved_inventory = l.saved_inventory;
    l.view_inventory_projected = l.inventory_projected;
    l.view_inventory_initialized = l.inventory_initialized;
}

void velk_coop_lifecycle_view_restore(void)
{
    l.second_inventory = l.view_second_inventory;
    l.saved_inventory = l.view_saved_inventory;
    l.inventory_projected = l.view_inventory_projected;
    l.inventory_initialized = l.view_inventory_initialized;
    l.personal_rendering = 0;
}
