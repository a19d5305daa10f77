// The lifecycle's answers to other modules: the pause menu queries and a seat's personal menu
// drawn by the game's routine (coop_menus.h), the partner's private floor objects, the capsule
// text rule, the assessment actor's protection and the portal solid deferred for the partner.
#include "game/coop/coop_floors.h"

#include <cstring>

#include "game/coop/coop_assets.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_lifecycle.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_menus.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"

namespace {

// Answers, from the lifecycle's state and the game's records, what other modules ask while they
// draw or run game objects. The menu queries use seat 0's menu bytes to tell shared menus,
// personal menus, a paused world and a resuming one apart. The floor pass puts the partner's copy
// into the live record, runs the game's routine on it and puts the live bytes back. The filter on
// that same routine holds back other floor runs while the partner is in the records, and
// surface_call lets the pass's own calls through it.
VelkCoopLifecycle& l = g_velk_coop_life;

constexpr uint32_t k_menu_record = 0x801754A0u, k_menu_byte = 0x8013B818u, k_menu_draw = 0x80023D90u;
constexpr uint32_t k_fade_flag = 0x80141BDCu;
constexpr uint32_t k_floors = 0x80142F98u, k_floor_bytes = 48, k_floor_count = 32, k_floor_routine = 0x800B60BCu;
constexpr uint32_t k_floor_hold = 0x801721D5u;
constexpr uint32_t k_particles = 0x80173CA0u, k_particle_bytes = 96, k_particle_count = 64;

uint32_t rd(uint32_t a) { return psx_mod_read_byte(a); }
bool in_view() { return psx_mod_local_view_scope() != 0; }
bool menus_open() { return l.personal_active && l.personal_initialized && l.menu_active; }

// Seat 0's page, step and sub-step: the live record during seat 0's first drawing pass.
struct MenuState {
    uint32_t page, step, sub_step;
};
// While a menu is being drawn the live record holds the drawn seat's bytes, which may be seat 1's,
// so personal_rendering sends this back to seat 0's saved copy.
MenuState menu_state()
{
    if (l.personal_pass && l.personal_seat == 0 && !l.personal_rendering)
        return {rd(k_menu_record + 4), rd(k_menu_record + 5), rd(k_menu_record + 6)};
    return {l.personal_menu[0][4], l.personal_menu[0][5], l.personal_menu[0][6]};
}
// Reads the saved copy even during seat 0's pass, unlike menu_state, so a step made in that pass
// counts here once it has been saved.
bool stored(uint32_t page, uint32_t min_step) { return l.personal_menu[0][4] == page && l.personal_menu[0][5] >= min_step; }

uint32_t word(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

} // namespace

int velk_coop_lifecycle_shared_menu(void)
{
    if (!menus_open())
        return 0;
    const MenuState m = menu_state();
    return m.page == 1 && (m.step == 5 || (m.step == 6 && m.sub_step == 2));
}

int velk_coop_lifecycle_personal_menus(void)
{
    return menus_open() && !velk_coop_lifecycle_shared_menu() && !stored(2, 3);
}

int velk_coop_lifecycle_paused_world(void)
{
    return l.personal_active && l.menu_active && (!l.personal_initialized || stored(2, 3));
}

int velk_coop_lifecycle_resuming_world(void) { return menus_open() && stored(2, 3); }

// With the fade flag set, the game's own value is returned: 0x80166CB0 reads 0x80169D8C, other
// addresses read 0x80169D7C. Otherwise page 2 before step 3 gives 255 and the rest gives 0.
uint32_t velk_coop_lifecycle_menu_fade(uint32_t address)
{
    if (rd(k_fade_flag))
        return rd(address == 0x80166CB0u ? 0x80169D8Cu : 0x80169D7Cu);
    return menus_open() && l.personal_menu[0][4] == 2 && l.personal_menu[0][5] < 3 ? 255 : 0;
}

int velk_coop_lifecycle_draw_menu(CPUState* cpu, int seat)
{
    if (seat < 0 || seat > 1 || !velk_coop_lifecycle_personal_menus() || velk_coop_projected())
        return 0;
    const uint8_t* copy = l.personal_menu[seat];
    for (uint32_t i = 0; i < 52; i++)
        psx_mod_write_byte(k_menu_record + i, copy[i]);
    // The saved copy is 53 bytes long: 52 for the record, then this byte, which lives at an
    // address of its own.
    psx_mod_write_byte(k_menu_byte, copy[52]);
    velk_coop_menu_assets(cpu, seat);
    VelkSeatContext in(seat);
    l.personal_rendering = 1;
    velk_coop_call(cpu, k_menu_draw, 0, 0);
    l.personal_rendering = 0;
    return 1;
}

void velk_coop_lifecycle_surface(CPUState* cpu)
{
    if (l.surface_call || !velk_coop_ready() || !velk_coop_projected() || in_view() || rd(VELK_MODE_BYTE) != 6 ||
        velk_coop_lifecycle_hidden(1) || !velk_coop_alive(1))
        return;
    l.surface_call = 1;
    for (uint32_t i = 0; i < k_floor_count; i++) {
        const uint32_t record = k_floors + k_floor_bytes * i;
        const uint32_t active = rd(record);
        if (!active || rd(record + 1) != 5) {
            // Forgets the copy, so the next floor object in this slot starts from its live bytes.
            l.surface_valid[i] = 0;
            continue;
        }
        // A held object misses this tick but keeps its copy, so the partner later continues from
        // the same state.
        if (!(active & 8) && rd(k_floor_hold))
            continue;
        uint8_t live[k_floor_bytes];
        velk_coop_capture(record, live, k_floor_bytes);
        uint8_t* copy = l.surface_second[i];
        // The word at +16 tells a reused slot from the same object: if it differs from the copy's,
        // the old state belongs to another floor.
        if (!l.surface_valid[i] || word(copy + 16) != word(live + 16)) {
            // A new floor object starts over for the partner.
            std::memcpy(copy, live, k_floor_bytes);
            copy[4] = 0;
            l.surface_valid[i] = 1;
        }
        velk_coop_project(record, copy, k_floor_bytes);
        velk_coop_call(cpu, k_floor_routine, record, 0);
        velk_coop_capture(record, copy, k_floor_bytes);
        // Without this the partner's run would leave its state in the object the first player
        // uses.
        velk_coop_project(record, live, k_floor_bytes);
        psx_mod_counter_add("velk.coop.p2-floor-ticks", 1);
    }
    l.surface_call = 0;
}

int velk_coop_floor_controller(CPUState* cpu, uint32_t)
{
    if (l.surface_call || !velk_coop_ready() || !velk_coop_projected())
        return 0;
    const uint32_t a0 = cpu->gpr[4];
    // Accepts the exact start of a type 5 record: 0x80142FC8 is slot 1 (base plus 48), while
    // 0x80142FCC fails the remainder test.
    const bool floor = a0 >= k_floors && a0 < k_floors + k_floor_bytes * k_floor_count &&
                       (a0 - k_floors) % k_floor_bytes == 0 && rd(a0 + 1) == 5;
    return floor ? velk_coop_finish(cpu, 0) : 0;
}

int velk_coop_lifecycle_corrick_capsule_text(void)
{
    if (!velk_coop_ready() || in_view())
        return 0;
    // With the partner in the records the live character byte is the partner's, so the first
    // player's comes from the saved body.
    const uint32_t character = velk_coop_projected() ? velk_coop_first_body()->bytes[VELK_BODY_PLAYER + 2]
                                                     : rd(VELK_PLAYER_RECORD + 2);
    if (character != 1)
        return 0;
    if (l.capsule_guard)
        return 1;
    const uint32_t text = velk_coop_counterpart_story_text(), pointer = psx_mod_read_word(0x8013BC28u);
    if (!text || pointer < text || pointer > text + 40959 || !psx_mod_read_word(0x8013BC34u))
        return 0;
    for (uint32_t k = 0; k < VELK_DOOR_ACTOR_COUNT; k++) {
        const uint32_t a = VELK_DOOR_ACTORS + VELK_DOOR_ACTOR_BYTES * k;
        if (rd(a) && rd(a + 1) == 26 && rd(a + 4) == 1 && (rd(a + 5) == 2 || rd(a + 5) == 3))
            return 1;
    }
    return 0;
}

int velk_coop_lifecycle_assessment_bounds(CPUState* cpu)
{
    const uint32_t a0 = cpu->gpr[4];
    // The return address limits this to one call site, so the same check made from elsewhere still
    // runs.
    if (l.scene_guard != 1 || !velk_coop_projected() || in_view() || cpu->gpr[31] != 0x800CEA8Cu ||
        rd(VELK_STAGE_BYTE) != 6 || rd(VELK_SECTION_BYTE) != 0 || a0 < k_particles ||
        a0 >= k_particles + k_particle_bytes * k_particle_count || (a0 - k_particles) % k_particle_bytes != 0 ||
        rd(a0 + 1) != 34 || rd(a0 + 4) != 1)
        return 0;
    psx_mod_counter_add("velk.coop.assessment-completion-protected", 1);
    return velk_coop_finish(cpu, 0);
}

int velk_coop_lifecycle_defer_portal_solid(uint32_t address)
{
    // The nonzero test keeps address 0 from matching when no portal is set.
    return l.scene_guard && l.projected_portal_solid && address == l.projected_portal_solid;
}
