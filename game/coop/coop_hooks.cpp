// The lifecycle's hook table: every game routine and instruction the lifecycle modules hook,
// registered under "velk.coop" in one fixed order.
#include "game/coop/coop_doors.h"
#include "game/coop/coop_floors.h"
#include "game/coop/coop_hook_rows.h"
#include "game/coop/coop_lifecycle.h"
#include "game/coop/coop_menus.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_scenes.h"
#include "game/coop/coop_scripts.h"
#include "game/coop/coop_stage_fixes.h"

namespace {

// Ties the lifecycle modules to the game by listing guest addresses with their handlers and
// registering them in one pass. The three short names build the row kinds: an entry hook, a filter
// that can answer in place of the routine, and a hook on a single instruction. Each row fills one
// handler field, and registration picks the kind by which field is set.
constexpr auto entry = velk_entry_row;
constexpr auto filter = velk_filter_row;
// Takes the instruction word expected at the address as its second argument, which is handed to
// the registration along with the hook.
constexpr auto instruction = velk_instruction_row;

// Rows are registered from top to bottom. One handler may serve several routines, as
// velk_coop_scene_actor does, and filters receive the address as an argument to tell them apart.
// Some routines listed here are also called by the lifecycle itself: 0x800B60BC by the floor pass,
// 0x80023D90 by the menu drawing and 0x80036AE4 by the script hand-over. Those callers set
// surface_call, personal_rendering or command_guard around the call, so a handler on such a
// routine has to keep honouring its flag.
const VelkHookRow k_rows[] = {
    filter(0x800D9C84u, velk_coop_train_midboss),
    entry(0x8001FBB8u, velk_coop_lifecycle_fresh_game),
    entry(0x8001FBE0u, velk_coop_full_stage),
    entry(0x8002E420u, velk_coop_stage_selection),
    entry(0x8001FC20u, velk_coop_stage_initialization),
    entry(0x800358A4u, velk_coop_direct_spawn),
    filter(0x8001FF8Cu, velk_coop_stage_normal),
    filter(0x8002FCACu, velk_coop_pause_menu),
    filter(0x80023D90u, velk_coop_personal_menu_draw),
    filter(0x80031064u, velk_coop_personal_dead_commit),
    filter(0x800129F0u, velk_coop_personal_shared_effect),
    filter(0x800129A4u, velk_coop_personal_shared_effect),
    filter(0x80021158u, velk_coop_menu_world),
    filter(0x80023D68u, velk_coop_menu_world),
    filter(0x800BF76Cu, velk_coop_pickup_init),
    filter(0x800C00BCu, velk_coop_pickup_collect),
    filter(0x800BF730u, velk_coop_pickup_update),
    filter(0x8001FA24u, velk_coop_reward),
    filter(0x8001C07Cu, velk_coop_campaign_save),
    filter(0x8001C3E8u, velk_coop_campaign_save),
    filter(0x80035A6Cu, velk_coop_death_animation),
    filter(0x80033BC8u, velk_coop_death_detection),
    filter(0x8002166Cu, velk_coop_stage_scripts),
    filter(0x800BCE48u, velk_coop_volcano_platform_start),
    filter(0x800B60BCu, velk_coop_floor_controller),
    instruction(0x800B9F74u, 0x2442FD5Fu, velk_coop_rimeth_ice_activation),
    instruction(0x800BA39Cu, 0x28420C60u, velk_coop_rimeth_path_activation),
    filter(0x8002C160u, velk_coop_rimeth_path_contact),
    instruction(0x800DA44Cu, 0x284218D0u, velk_coop_galesk_survivor_exit),
    instruction(0x80020018u, 0x14620007u, velk_coop_completed_survivor_exit),
    instruction(0x800BEEF4u, 0x00041100u, velk_coop_intro_platform_activation),
    instruction(0x800C0574u, 0x00041100u, velk_coop_intro_survivor_crusher),
    filter(0x800C36E8u, velk_coop_fan_latch),
    filter(0x8002AD7Cu, velk_coop_shared_ride_ready),
    filter(0x80021D20u, velk_coop_script_text),
    filter(0x8002217Cu, velk_coop_shared_text_init),
    filter(0x800C2BE0u, velk_coop_scene_actor),
    filter(0x800C7164u, velk_coop_scene_actor),
    filter(0x800C7970u, velk_coop_refight_portal_query),
    filter(0x800C1994u, velk_coop_scene_actor),
    filter(0x800C1E7Cu, velk_coop_waiting_door_query),
    filter(0x800C1D90u, velk_coop_both_door_traversal),
    filter(0x80052218u, velk_coop_paired_boss_admission),
    filter(0x80072240u, velk_coop_paired_boss_admission),
    filter(0x80085F8Cu, velk_coop_paired_boss_admission),
    filter(0x80088D30u, velk_coop_paired_boss_admission),
    instruction(0x800D0580u, 0x14620006u, velk_coop_paired_intro_camera),
    instruction(0x80081250u, 0x14620005u, velk_coop_paired_marren_camera),
    filter(0x800BD654u, velk_coop_scene_actor),
    filter(0x800C165Cu, velk_coop_scene_actor),
    filter(0x800C169Cu, velk_coop_scene_actor),
    filter(0x800D2A38u, velk_coop_scene_actor),
    filter(0x800D3048u, velk_coop_scene_actor),
    filter(0x800CE894u, velk_coop_plumet_assessment),
    filter(0x800D0374u, velk_coop_scene_actor),
    filter(0x800D1248u, velk_coop_scene_actor),
    filter(0x800D1284u, velk_coop_scene_actor),
    filter(0x800C4EC8u, velk_coop_plumet_flip_query),
    filter(0x800C4F40u, velk_coop_plumet_flip_world),
    filter(0x80036AE4u, velk_coop_script_command),
    filter(0x80034F7Cu, velk_coop_partner_victory_pose),
    filter(0x80036B18u, velk_coop_script_command),
    filter(VELK_TICK_PREPARE, velk_coop_nonowner_controls),
    filter(VELK_TICK_CONTACTS, velk_coop_hidden_terrain),
    instruction(0x80027CE0u, 0xA483000Eu, velk_coop_authored_floor_limit),
    filter(0x800C62DCu, velk_coop_corrick_capsule),
    filter(0x800C6B84u, velk_coop_corrick_capsule),
    filter(0x800C6C2Cu, velk_coop_corrick_capsule),
    filter(0x800C6CE4u, velk_coop_corrick_capsule),
    filter(0x800C6EDCu, velk_coop_corrick_capsule),
};

} // namespace

// Returns 1 when every row was accepted. A refused row does not stop the loop, so the rows after
// it are still registered and a 0 can leave part of the table active.
extern "C" int velk_register_coop_lifecycle(void)
{
    // The count comes from the array itself, so a new row needs no other change here.
    return velk_register_hook_rows("velk.coop", k_rows, sizeof k_rows / sizeof k_rows[0]);
}
