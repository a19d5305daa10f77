// Pause menus for two players: the stage's per-frame routine that lets either player pause and
// keeps the partner's pad words, the shared menu run for the player who paused, the personal
// copies of the menu both players step each frame with their own pads, and the hooks that keep
// a personal pass from disturbing the world.
#include "game/coop/coop_menus.h"

#include <cstring>

#include "game/coop/coop_assets.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_guarded.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"

namespace {

// Lets either player pause, then runs the game's one menu routine either once a frame for the
// player who paused or for each player's own copy in turn. velk_coop_stage_normal picks whose
// START counts and, once the sub-mode byte reads 2, fills the menu fields of l;
// velk_coop_pause_menu then goes by l.personal_active to personal_frame or shared_menu. A personal
// copy is moved into the game's single menu record for one call and read back after it. The
// filters at the end look at l.personal_pass and l.personal_seat to decide what such a call may
// draw, play or update. The guard flags let a filter call the very routine it filters without
// handling it twice.
VelkCoopLifecycle& l = g_velk_coop_life;

constexpr uint16_t k_start = 0x800, k_select = 0x100, k_confirm = 0x40;
constexpr uint32_t k_menu_record = 0x801754A0u, k_menu_record_bytes = 52, k_menu_byte = 0x8013B818u;
constexpr uint32_t k_menu_initialiser = 0x8002FD70u, k_menu_fade_byte = 0x80141BDCu;
constexpr uint32_t k_world_update = 0x80021158u, k_world_draw = 0x80023D68u, k_world_step = 0x8002B73Cu;
constexpr uint32_t k_menu_sound = 0x800129A4u;
// A nonzero byte at one of these addresses refuses START in velk_coop_stage_normal. The last one
// is also the fade byte that personal_frame sets aside while it builds the partner's copy.
constexpr uint32_t k_pause_blockers[4] = {0x801721DCu, 0x801721D0u, 0x801721CFu, 0x80141BDCu};
// Bytes of a menu copy: page, step, selection, the setting both copies share and the one after.
constexpr uint32_t k_page = 4, k_step = 5, k_selection = 20, k_shared_setting = 35;

uint32_t rd(uint32_t a) { return psx_mod_read_byte(a); }
uint16_t pad_word(int seat) { return uint16_t(velk_coop_input(seat)); }

// The three halves lie in a row: held at +0, previous at +2, newly pressed at +4. The menu paths
// put the old words back afterwards through VelkKeptPad.
void pad_out(uint16_t held, uint16_t previous, uint16_t pressed)
{
    psx_mod_write_half(VELK_PAD_WORDS, held);
    psx_mod_write_half(VELK_PAD_WORDS + 2, previous);
    psx_mod_write_half(VELK_PAD_WORDS + 4, pressed);
}

// A copy is 53 bytes: the 52 of the record and, at index 52, the separate byte at k_menu_byte. A
// buffer given to copy_in or copy_out needs room for both.
void copy_in(const uint8_t* copy)
{
    for (uint32_t i = 0; i < k_menu_record_bytes; i++)
        psx_mod_write_byte(k_menu_record + i, copy[i]);
    psx_mod_write_byte(k_menu_byte, copy[k_menu_record_bytes]);
}

void copy_out(uint8_t* copy)
{
    for (uint32_t i = 0; i < k_menu_record_bytes; i++)
        copy[i] = uint8_t(rd(k_menu_record + i));
    copy[k_menu_record_bytes] = uint8_t(rd(k_menu_byte));
}

// Into and out of the partner's seat around a menu call, its palette bit carried out.
void partner_in()
{
    velk_coop_enter_second();
    l.menu_projecting = 1;
}
void partner_out()
{
    // Read before the seat is left and ORed into whatever the byte holds afterwards, so a bit
    // raised during the partner's call survives the switch.
    const uint8_t bit = uint8_t(rd(VELK_PALETTE_DIRTY_BYTE) & 1);
    velk_coop_leave_second();
    psx_mod_write_byte(VELK_PALETTE_DIRTY_BYTE, uint8_t(rd(VELK_PALETTE_DIRTY_BYTE) | bit));
    l.menu_projecting = 0;
}

// Bit 0 is the first player and bit 1 the partner, taken when the menu opened: 3 means both were
// alive, 2 only the partner.
bool eligible(int seat) { return (l.personal_eligible >> seat & 1) != 0; }
bool page_at(const uint8_t* copy, uint32_t page, uint32_t low, uint32_t high)
{
    return copy[k_page] == page && copy[k_step] >= low && copy[k_step] <= high;
}

// The first player out while the partner goes on: the world keeps running behind no menu.
bool partner_plays_alone()
{
    if (rd(VELK_PLAYER_STATE_BYTE) != 3 || !velk_coop_alive(1))
        return false;
    // With the first player in state 3 and the partner alive, one more sign is needed: no health
    // in the low seven bits, a warp owned by the partner, or a paired victory the partner has not
    // reached state 3 in.
    return (rd(VELK_PLAYER_HEALTH_BYTE) & 0x7F) == 0 ||
           (velk_coop_lifecycle_warp_in_progress() && l.warp_owner == 1) ||
           (l.paired_victory && velk_seat_byte(1, 0x04) != 3);
}

// One step's pad for the personal menus.
struct StepPad {
    uint16_t held = 0, previous = 0;
};

StepPad source_pad(int source, bool joined, const uint16_t* h, const uint16_t* r)
{
    StepPad p;
    // The pad stays blank until both copies are on page 1, and for a player who was out when the
    // menu opened.
    if (joined && eligible(source)) {
        p.held = h[source];
        p.previous = r[source];
    }
    return p;
}

// Clearing a bit in both words also keeps it out of the pressed word, which
// velk_coop_personal_step works out as held & ~previous.
void mask(StepPad& p, uint16_t bits)
{
    p.held = uint16_t(p.held & ~bits);
    p.previous = uint16_t(p.previous & ~bits);
}

// The personal frame's flags (copy i: page pi, step si, selection ci).
struct Flags {
    bool d, f, i, j, k, l, m;
};

} // namespace

// Loads the seat's copy into the menu record, runs the routine on it and stores the result back.
// The pad words are left as written here, so the caller has to keep and restore them.
uint32_t velk_coop_personal_step(CPUState* cpu, uint32_t routine, int seat, uint16_t held, uint16_t previous)
{
    uint8_t* copy = l.personal_menu[seat];
    copy_in(copy);
    uint16_t pressed = uint16_t(held & ~previous);
    if (seat == 1) {
        // The partner's copy shares the first player's setting and never sees SELECT.
        psx_mod_write_byte(k_menu_record + k_shared_setting, l.personal_menu[0][k_shared_setting]);
        psx_mod_write_byte(k_menu_record + k_shared_setting + 1, 0);
        held = uint16_t(held & ~k_select);
        previous = uint16_t(previous & ~k_select);
        pressed = uint16_t(pressed & ~k_select);
        // A partner's confirm on selection 13 or above never arrives as a press; personal_frame
        // passes the one on 13 to the first player's copy instead, through its l flag.
        if (copy[k_selection] >= 13)
            pressed = uint16_t(pressed & ~k_confirm);
    }
    pad_out(held, previous, pressed);
    // Page 0 skips the asset call, and so does page 2 from step 2 on.
    if (copy[k_page] != 0 && (copy[k_page] != 2 || copy[k_step] < 2))
        velk_coop_menu_assets(cpu, seat);
    if (seat == 1)
        partner_in();
    // menu_guard keeps velk_coop_pause_menu from catching this call, while personal_pass and
    // personal_seat tell the drawing, sound and world filters whose pass is running.
    l.menu_guard = 1;
    l.personal_pass = 1;
    l.personal_seat = uint32_t(seat);
    const uint32_t v0 = velk_coop_call(cpu, routine, k_menu_record, 0);
    l.menu_guard = 0;
    l.personal_pass = 0;
    if (seat == 1)
        partner_out();
    copy_out(copy);
    return v0;
}

// Returning 0 leaves the game's routine to run by itself. That is also how the nested call below
// gets through, since normal_guard is set around it.
int velk_coop_stage_normal(CPUState* cpu, uint32_t address)
{
    if (l.normal_guard || !velk_coop_ready() || velk_coop_projected())
        return 0;
    // Back at sub-mode 0 the menu state is dropped, but not from inside the partner's menu call or
    // the world update behind it, where the flags are still in use.
    if (rd(VELK_SUB_MODE_BYTE) == 0 && !l.menu_projecting && !l.world_guard)
        l.personal_initialized = l.personal_active = l.menu_guard = l.menu_active = 0;
    velk_coop_warp_begin(cpu);
    // An owner who is out still needs the warp stepped, so it is ticked from here.
    if (l.warp_phase && !velk_coop_alive(int(l.warp_owner)))
        velk_coop_warp_tick(cpu);
    const uint16_t p0 = pad_word(0), p1 = pad_word(1);
    const uint16_t r0 = l.menu_previous[0], r1 = l.menu_previous[1];
    // The partner's words in the same order as the game's own: held, previous, newly pressed.
    l.story_pad[0] = p1;
    l.story_pad[1] = r1;
    l.story_pad[2] = uint16_t(p1 & ~r1);
    l.menu_previous[0] = p0;
    l.menu_previous[1] = p1;
    // The first player's START wins a frame both press it on.
    int f = -1;
    if (velk_coop_alive(0) && (p0 & ~r0 & k_start))
        f = 0;
    else if ((p1 & ~r1 & k_start) && velk_coop_alive(1))
        f = 1;
    const VelkCoopBothDoor pair = velk_coop_both_door();
    // A running script normally refuses the pause. The walk through a shared door is let through,
    // but only in phases 2 and 3 and while stage, section and script serial still match the
    // recorded door.
    const bool pair_walk = pair.phase >= 2 && pair.phase <= 3 && pair.stage == rd(VELK_STAGE_BYTE) &&
                           pair.section == rd(VELK_SECTION_BYTE) && pair.serial == l.script_serial;
    bool blocked = l.script_active && !pair_walk;
    for (uint32_t a : k_pause_blockers)
        blocked = blocked || rd(a) != 0;
    if (blocked)
        f = -1;
    const VelkKeptPad pad;
    const uint16_t pressed = psx_mod_read_half(VELK_PAD_WORDS + 4);
    // The game reads one pad, so the partner's START is set in the pressed word here, and a START
    // that was refused is cleared from it.
    psx_mod_write_half(VELK_PAD_WORDS + 4, f >= 0 ? uint16_t(pressed | k_start) : uint16_t(pressed & ~k_start));
    uint32_t v0 = 0;
    l.normal_guard = 1;
    if (partner_plays_alone()) {
        // The game's stage routine is not called in this case, so the pause is made by hand:
        // sub-mode 2 is written and the world is only drawn, not stepped.
        if (f >= 0) {
            psx_mod_write_byte(VELK_SUB_MODE_BYTE, 2);
            velk_coop_call(cpu, k_world_draw, 0, 0);
        } else {
            for (uint32_t routine : {k_world_step, k_world_update, k_world_draw})
                velk_coop_call(cpu, routine, 0, 0);
        }
    } else {
        v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    }
    l.normal_guard = 0;
    pad.restore();
    // The press counts only if the game really went to sub-mode 2; otherwise no owner is recorded.
    if (f >= 0 && rd(VELK_SUB_MODE_BYTE) == 2) {
        l.menu_active = 1;
        l.menu_owner = uint32_t(f);
        if (l.simultaneous_menus) {
            l.personal_active = 1;
            l.personal_modal_owner = 0;
            l.personal_initialized = 0;
            l.personal_eligible = uint32_t(velk_coop_alive(0) + 2 * velk_coop_alive(1));
            std::memset(l.personal_menu, 0, sizeof l.personal_menu);
            // Only the first player's copy starts from the live record. The partner's stays zeroed
            // until personal_frame sees that the game has opened its menu.
            copy_out(l.personal_menu[0]);
            l.menu_owner = 0;
        }
        psx_mod_counter_add(f == 0 ? "velk.coop.p1-menu" : "velk.coop.p2-menu", 1);
    }
    return velk_coop_finish(cpu, v0);
}

namespace {

uint32_t shared_menu(CPUState* cpu, uint32_t address)
{
    // A menu that opened without a START recorded by velk_coop_stage_normal goes to the first
    // player.
    if (!l.menu_active) {
        l.menu_active = 1;
        l.menu_owner = 0;
    }
    const VelkKeptPad pad;
    const int owner = int(l.menu_owner & 1);
    const uint16_t h[2] = {pad_word(0), pad_word(1)};
    const uint16_t previous = l.menu_previous[owner];
    // Presses are worked out from the owner's own last word, so a button the other player holds
    // does not count.
    pad_out(h[owner], previous, uint16_t(h[owner] & ~previous));
    l.menu_previous[0] = h[0];
    l.menu_previous[1] = h[1];
    velk_coop_menu_assets(cpu, owner);
    if (owner == 1)
        partner_in();
    const uint32_t v0 = velk_coop_guarded_call(cpu, l.menu_guard, address, cpu->gpr[4], cpu->gpr[5]);
    if (owner == 1)
        partner_out();
    pad.restore();
    if (rd(VELK_SUB_MODE_BYTE) != 2 || rd(VELK_MODE_BYTE) != 6)
        l.menu_active = 0;
    return v0;
}

// Seat 0's copy gets the exact word a modal SELECT or confirm hands it.
void modal_word(StepPad& p, const Flags& fl)
{
    // With previous at 0 the whole word reads as newly pressed: {0x40, 0} gives pressed 0x40 even
    // if the button was already down.
    if (fl.l)
        p = {k_confirm, 0};
    else if (fl.k)
        p = {k_select, 0};
}

// Steps both copies in one frame, in an order that depends on their pages. Until
// personal_initialized is set, only the first player's copy runs, with a blank pad.
uint32_t personal_frame(CPUState* cpu, uint32_t address)
{
    const VelkKeptPad pad;
    const uint16_t h[2] = {pad_word(0), pad_word(1)};
    const uint16_t r[2] = {l.menu_previous[0], l.menu_previous[1]};
    l.menu_previous[0] = h[0];
    l.menu_previous[1] = h[1];
    const uint16_t n[2] = {uint16_t(h[0] & ~r[0]), uint16_t(h[1] & ~r[1])};
    uint8_t* c0 = l.personal_menu[0];
    uint8_t* c1 = l.personal_menu[1];
    uint32_t v0 = 0;
    if (!l.personal_initialized) {
        v0 = velk_coop_personal_step(cpu, address, 0, 0, 0);
        if (c0[k_page] == 0 && c0[k_step] == 2) {
            // The game opened its menu: the partner's copy starts from the menu's beginning.
            std::memset(c1, 0, sizeof l.personal_menu[1]);
            c1[k_step] = 1;
            // The fade byte is held at 0 just for the partner's initialiser and then put back, so
            // the first player's opening menu keeps its fade.
            const uint8_t fade = uint8_t(rd(k_menu_fade_byte));
            psx_mod_write_byte(k_menu_fade_byte, 0);
            velk_coop_personal_step(cpu, k_menu_initialiser, 1, 0, 0);
            psx_mod_write_byte(k_menu_fade_byte, fade);
            l.personal_initialized = 1;
        }
    } else {
        Flags fl{};
        // d is set while either copy is on page 1 at step 3 or 4; it is used below to hold back
        // confirms in the other copy.
        fl.d = page_at(c0, 1, 3, 4) || page_at(c1, 1, 3, 4);
        const auto confirm = [&](int seat, const uint8_t* c) {
            // START is ignored in this test, so new buttons 0x840 still count as a confirm, but
            // confirm together with any other new button does not.
            return eligible(seat) && page_at(c, 1, 1, 1) && c[k_selection] >= 10 && c[k_selection] <= 12 &&
                   (n[seat] & ~k_start) == k_confirm;
        };
        fl.f = confirm(0, c0);
        fl.i = confirm(1, c1);
        fl.j = c0[k_page] == 1 && c1[k_page] == 1;
        const bool select0 = (n[0] & k_select) != 0;
        if (c0[k_step] <= 4 && fl.j) {
            // SELECT is stripped from the partner's own step, so k turns it into a SELECT for the
            // first player's copy. If both press it on one frame, the first player's wins.
            fl.k = eligible(1) && (n[1] & k_select) && !select0;
            if (!(fl.d || fl.f || fl.i || fl.k))
                fl.l = eligible(1) && n[1] == k_confirm && c1[k_step] == 2 && c1[k_selection] == 13 &&
                       c0[k_shared_setting] != 0 && !select0;
        }
        const bool deep = c0[k_page] == 1 && c0[k_step] > 4;
        // While the first player's copy is past step 4 the owner is left alone, so whoever opened
        // that page keeps steering it.
        if (!deep)
            l.personal_modal_owner = fl.l || fl.k;
        // The first player's copy is moved to step 2, selection 13, so that the confirm from
        // modal_word acts there as it would have in the partner's menu.
        if (fl.l) {
            c0[k_step] = 2;
            c0[k_selection] = 13;
        }
        fl.m = (fl.i && !fl.f) || page_at(c1, 1, 3, 4);
        if (!(fl.f || fl.l || fl.k || fl.i || fl.d) && c0[k_step] <= 4 && fl.j &&
            ((eligible(0) && (n[0] & k_start)) || (eligible(1) && (n[1] & k_start)))) {
            // START on the main page closes both menus.
            c0[k_page] = c1[k_page] = 2;
            c0[k_step] = c1[k_step] = 0;
        }
        const bool confirm_flag[2] = {fl.f, fl.i};
        const auto first_deep = [&] { return c0[k_step] == 6 || (c0[k_step] == 2 && c0[k_selection] == 13); };

        // First step: the partner's copy first when it confirms alone or sits in a sub-page.
        const int first = fl.m ? 1 : 0;
        const int source = fl.m ? 1 : (deep || fl.l || fl.k) ? int(l.personal_modal_owner) : 0;
        StepPad p = source_pad(source, fl.j, h, r);
        // START goes through only when the first player's copy is past step 4 and runs first;
        // elsewhere it is taken out, as closing has been dealt with above.
        if (!(deep && !fl.m))
            mask(p, k_start);
        if (fl.d && (confirm_flag[first] || (first == 0 && first_deep())))
            mask(p, k_confirm);
        if (first == 0)
            modal_word(p, fl);
        bool skipped = false;
        // When the partner's copy goes first but the first player's is deep, the partner's runs
        // with a blank pad at steps 3 and 4 and otherwise sits the frame out.
        if (deep && fl.m) {
            if (page_at(c1, 1, 3, 4))
                p = {};
            else
                skipped = true;
        }
        if (!skipped)
            v0 = velk_coop_personal_step(cpu, address, first, p.held, p.previous);
        // If the first step took the game out of mode 6, the other copy must not run.
        if (rd(VELK_MODE_BYTE) == 6) {
            const bool b = deep || (c0[k_page] == 1 && c0[k_step] > 4) || skipped;
            // Looked at again because the first step may just have entered step 3. When both
            // confirm on one frame, the first player's copy goes in and the partner's confirm is
            // then masked.
            if (page_at(l.personal_menu[first], 1, 3, 4))
                fl.d = true;
            // Second step: the other copy.
            const int second = 1 - first;
            // With the first player's copy deep and already stepped, the partner's waits, except
            // at steps 3 and 4, where it runs on without input.
            if (!fl.m && b) {
                if (page_at(c1, 1, 3, 4))
                    v0 = velk_coop_personal_step(cpu, address, second, 0, 0);
            } else {
                const int from = !fl.m ? 1 : (b || fl.l || fl.k) ? int(l.personal_modal_owner) : 0;
                StepPad q = source_pad(from, fl.j, h, r);
                if (!(b && fl.m))
                    mask(q, k_start);
                if (fl.d && (confirm_flag[second] || (fl.m && first_deep())))
                    mask(q, k_confirm);
                if (fl.m)
                    modal_word(q, fl);
                v0 = velk_coop_personal_step(cpu, address, second, q.held, q.previous);
            }
        }
    }
    // The record is left holding the first player's copy, whichever copy was stepped last.
    copy_in(c0);
    pad.restore();
    if (!(c0[k_page] == 1 && c0[k_step] > 4))
        l.personal_modal_owner = 0;
    if (rd(VELK_MODE_BYTE) != 6 || rd(VELK_SUB_MODE_BYTE) != 2)
        l.personal_active = l.menu_active = 0;
    return v0;
}

} // namespace

int velk_coop_pause_menu(CPUState* cpu, uint32_t address)
{
    if (l.menu_guard || !velk_coop_ready() || velk_coop_projected())
        return 0;
    return velk_coop_finish(cpu, l.personal_active ? personal_frame(cpu, address) : shared_menu(cpu, address));
}

int velk_coop_personal_menu_draw(CPUState* cpu, uint32_t)
{
    if (!l.personal_pass || l.personal_rendering)
        return 0;
    // The first player's pass keeps its drawing past step 4 of page 1; other drawing asked for
    // during a personal pass is swallowed here unless personal_rendering is set.
    if (l.personal_seat == 0 && rd(k_menu_record + k_page) == 1 && rd(k_menu_record + k_step) > 4)
        return 0;
    return velk_coop_finish(cpu, 0);
}

int velk_coop_personal_dead_commit(CPUState* cpu, uint32_t)
{
    // Applies only to a player not marked eligible, and only once the word at offset 48 of the
    // record has reached 0.
    if (!l.personal_pass || eligible(int(l.personal_seat & 1)) || psx_mod_read_word(k_menu_record + 48) != 0)
        return 0;
    // A player who is out leaves its menu without the game's commit.
    if (l.personal_seat == 0) {
        // The world update and the sound belong to both players, so they run from the first
        // player's pass alone. Step 3 is set in either case.
        velk_coop_call(cpu, k_world_update, 0, 0);
        velk_coop_call(cpu, k_menu_sound, 8, 0);
    }
    psx_mod_write_byte(k_menu_record + k_step, 3);
    return velk_coop_finish(cpu, 0);
}

int velk_coop_personal_shared_effect(CPUState* cpu, uint32_t)
{
    if (l.personal_pass && l.personal_seat == 1)
        return velk_coop_finish(cpu, 0);
    return 0;
}

int velk_coop_menu_world(CPUState* cpu, uint32_t address)
{
    // Both copies run the menu routine, so the world is skipped in the partner's pass or it would
    // be updated twice in a frame.
    if (l.personal_pass && l.personal_seat == 1)
        return velk_coop_finish(cpu, 0);
    if (!l.menu_projecting || l.world_guard || !velk_coop_projected())
        return 0;
    // The world behind the partner's menu runs with the first player in the record.
    const uint8_t bit = uint8_t(rd(VELK_PALETTE_DIRTY_BYTE) & 1);
    // The palette bit is carried across as in partner_out, and the partner is put back before
    // returning because the menu call that led here is still running.
    velk_coop_leave_second();
    psx_mod_write_byte(VELK_PALETTE_DIRTY_BYTE, uint8_t(rd(VELK_PALETTE_DIRTY_BYTE) | bit));
    const uint32_t v0 = velk_coop_guarded_call(cpu, l.world_guard, address, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_enter_second();
    return velk_coop_finish(cpu, v0);
}
