// The split hook table: every stage routine and instruction the per-stage camera, background
// and placement fixes hook, registered under "velk.coop" in one fixed order.
#include "game/coop/coop_hook_rows.h"
#include "game/coop/coop_split_backgrounds.h"
#include "game/coop/coop_split_fixes.h"

namespace {

// Binds guest addresses to the handlers of the split fixes and hands the whole list over in one
// call. Three row builders give the kinds of hook: a filter can answer a routine in its place, and
// an instruction row also carries the machine word for its address. Several handlers serve more
// than one address and compare the address they are given to tell the sites apart, so a row's
// address and the matching constant in its handler must change together.
constexpr auto entry = velk_entry_row;
constexpr auto filter = velk_filter_row;
constexpr auto instruction = velk_instruction_row;

// These are MIPS instruction words named after their operation: 0x8E240008 is lw a0, 8(s1), with
// the offset 8 in its low half.
constexpr uint32_t k_lw_a0_8_s1 = 0x8E240008u, k_nop = 0, k_lh_v1_10_s1 = 0x8623000Au, k_lh_v0_10_s1 = 0x8622000Au;
// The offsets 0x19D4 and 0x19D6 are the low halves of k_camera + 36 and k_camera + 38, the maximum
// and minimum x that the unlock handlers work on.
constexpr uint32_t k_sh_v0_max_x = 0xA42219D4u, k_sh_v0_min_x = 0xA42219D6u, k_sb_v0_0_s3 = 0xA2620000u;

const VelkHookRow k_rows[] = {
    filter(0x800B8F5Cu, velk_coop_chaser_camera),
    instruction(0x80099634u, k_lw_a0_8_s1, velk_coop_intro_projectile_origin),
    instruction(0x80099650u, k_nop, velk_coop_intro_projectile_origin),
    filter(0x800BC748u, velk_coop_volcano_controller),
    filter(0x800A03B8u, velk_coop_volcano_fireball),
    filter(0x80041DF0u, velk_coop_intro_boss_camera),
    filter(0x8004205Cu, velk_coop_intro_boss_camera),
    instruction(0x8009D104u, k_lh_v1_10_s1, velk_coop_cannon_laser_origin),
    instruction(0x800A3B08u, k_lh_v1_10_s1, velk_coop_cannon_laser_origin),
    instruction(0x800A3C00u, k_lh_v0_10_s1, velk_coop_cannon_laser_origin),
    filter(0x80028B68u, velk_coop_intro_shake),
    filter(0x80028BACu, velk_coop_intro_shake),
    filter(0x800BBC14u, velk_coop_intro_explosions),
    filter(0x800B8AF8u, velk_coop_rimeth_stage_camera),
    instruction(0x800B8D64u, k_sh_v0_max_x, velk_coop_rimeth_shaft_camera_expand),
    filter(0x800B9E54u, velk_coop_rimeth_ice_range),
    filter(0x800257BCu, velk_coop_draw_armor),
    filter(0x800B7078u, velk_coop_brindle_stage_camera),
    filter(0x800BA57Cu, velk_coop_brindle_stage_camera),
    filter(0x800D8648u, velk_coop_moving_background),
    filter(0x800D9218u, velk_coop_moving_background),
    filter(0x800DA298u, velk_coop_moving_background),
    filter(0x800D964Cu, velk_coop_train_foreground),
    filter(0x800C0D98u, velk_coop_destructible_camera_unlock),
    filter(0x800C3880u, velk_coop_brindle_lift_camera),
    filter(0x800D8ED4u, velk_coop_jungle_background),
    filter(0x800B75C8u, velk_coop_rimeth_snow_background),
    filter(0x800DA7C0u, velk_coop_fortress_background),
    filter(0x800DA878u, velk_coop_fortress_background),
    filter(0x800B56F4u, velk_coop_spatial_stage_actor),
    filter(0x800B6A0Cu, velk_coop_spatial_stage_actor),
    entry(0x80028DB4u, velk_coop_reset_placements),
    filter(0x80028E24u, velk_coop_scan_players),
    filter(0x800293E8u, velk_coop_placement_allocate),
    instruction(0x80029284u, k_sb_v0_0_s3, velk_coop_placement_spawned),
    instruction(0x8005D7C4u, k_sh_v0_min_x, velk_coop_brindle_midboss_camera_unlock),
    instruction(0x8005D80Cu, k_sh_v0_min_x, velk_coop_brindle_midboss_camera_unlock),
    instruction(0x80089204u, k_sh_v0_max_x, velk_coop_kestrin_midboss_camera_unlock),
    filter(0x8002B1E8u, velk_coop_actor_bounds),
    filter(0x8002B160u, velk_coop_actor_bounds),
    filter(0x8002B318u, velk_coop_actor_bounds),
    filter(0x8002B288u, velk_coop_actor_bounds),
    filter(0x8002B3C0u, velk_coop_actor_bounds),
};
// A row added or dropped without changing this number stops the build.
static_assert(sizeof k_rows / sizeof k_rows[0] == 43);

} // namespace

extern "C" int velk_register_coop_split(void)
{
    // The length is taken from the array, so the call covers all 43 rows, and its result is passed
    // on unchanged.
    return velk_register_hook_rows("velk.coop", k_rows, sizeof k_rows / sizeof k_rows[0]);
}
