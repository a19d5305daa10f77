// The partner's HUD. The game's HUD routines write three packet streams through scratchpad
// pointers; run in the partner's seat with the pointers moved into this frame's half of the
// co-op HUD arena, each sprite they wrote becomes two triangles sampling a UI bank of the
// partner's texture page, and the flat quads move with the sprites. Inside a local view each
// seat sees its own HUD only, at the game's place.
#include "game/coop/coop_actor.h"
#include "game/coop/coop_hud.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_state.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"

namespace {

// Draws the partner's HUD by running the game's own HUD routines in the partner's seat, with their
// output pointers aimed at a private arena. The entry point decides which HUDs the current view
// gets and runs the game's routine for the first player. The partner's packets are then checked
// against the arena's limits, sprites are replaced by textured triangles and quads are shifted. A
// failure is stored in s.failed, which closes the gate for later draws.
VelkCoopState& s = g_velk_coop;

constexpr uint32_t k_sprite_pointer = 0x1F800108u, k_record_pointer = 0x1F80010Cu, k_quad_pointer = 0x1F800110u;
constexpr uint32_t k_hud_status = 0x800253F0u, k_hud_number = 0x80025188u;
constexpr uint32_t k_hud_health_first = 0x80024F5Cu, k_hud_health_second = 0x8002509Cu;
constexpr uint32_t k_hud_shown = 0x801721DFu, k_boss_gauge_shown = 0x801721E4u;
constexpr uint32_t k_boss_gauge_record = 0x801721E0u, k_boss_gauge_value = 0x801721E5u;
constexpr uint32_t k_lives = 0x80172204u, k_charge = 0x80172206u;
// Offsets within one arena half: sprites at 0, their records at 0x1000, quads at 0x2000, triangles
// from 0x3000 to 0x8000. The sprite area holds 256 packets of 16 bytes, and 256 times 80 output
// bytes fills the triangle area exactly.
constexpr uint32_t k_records = 0x1000, k_quads = 0x2000, k_triangles = 0x3000, k_half = 0x8000;
constexpr uint32_t k_sprite_bytes = 16, k_record_bytes = 8, k_quad_bytes = 24, k_out_bytes = 80;
constexpr int32_t k_side_dx = 56, k_stacked_dy = 104;
constexpr uint32_t k_fail_bounds = 6, k_fail_texture = 7;

uint32_t rb(uint32_t a) { return psx_mod_read_byte(a); }
uint32_t rh(uint32_t a) { return psx_mod_read_half(a); }
uint32_t rw(uint32_t a) { return psx_mod_read_word(a); }
void ww(uint32_t a, uint32_t v) { psx_mod_write_word(a, v); }

// Adds to x and y separately, so a carry out of x cannot reach y: 0x00100020 moved by 56, 0
// becomes 0x00100058.
uint32_t moved(uint32_t xy, int32_t dx, int32_t dy)
{
    return ((xy + uint32_t(dx)) & 0xFFFF) | (((xy >> 16) + uint32_t(dy)) & 0xFFFF) << 16;
}

// Sprites from X below S become bank triangles; 0 with the failure recorded when one cannot.
bool rewrite_sprites(uint32_t x0, uint32_t end, int32_t dx, int32_t dy)
{
    uint32_t out = x0 + k_triangles;
    // Sprite and record advance together, since the texture page of a sprite is in the record of
    // the same index.
    for (uint32_t p = x0, r = x0 + k_records; p < end; p += k_sprite_bytes, r += k_record_bytes) {
        const uint16_t page = uint16_t(rw(r + 4));
        const uint16_t bank = velk_coop_ui_tile(s.counterpart, page, uint16_t(rh(p + 14)), uint16_t(rh(p + 12)), 0);
        if (bank == 0 || out + k_out_bytes > x0 + k_half) {
            s.failed = k_fail_texture;
            return false;
        }
        // The low 24 bits of a packet's first word link to the next packet; they are read before
        // the sprite is relinked below.
        const uint32_t next = rw(p) & 0xFFFFFF;
        const uint32_t xy = moved(rw(p + 8), dx, dy);
        // The 16 x 16 quad sits where the second triangle goes: each triangle reads it whole first.
        const uint32_t q = out + 40;
        const uint32_t quad[10] = {0,          0x2C808080u, xy, 0, moved(xy, 16, 0), 16u | uint32_t(page) << 16,
                                   moved(xy, 0, 16), 16u << 8, moved(xy, 16, 16), 0x1010u};
        for (uint32_t i = 0; i < 10; i++)
            ww(q + 4 * i, quad[i]);
        velk_coop_triangle(out, out + 40, q, 0, 2, bank);
        velk_coop_triangle(out + 40, next, q, 2, 3, bank);
        psx_mod_anchor_hud_primitive(out, -1);
        psx_mod_anchor_hud_primitive(out + 40, -1);
        // The zero top byte gives the old sprite a length of no words, so it draws nothing and
        // just leads on to the two triangles.
        ww(p, out & 0xFFFFFF);
        out += k_out_bytes;
    }
    return true;
}

void draw_partner_hud(CPUState* cpu, bool view)
{
    const int32_t dx = view || !s.hud_side_by_side ? 0 : k_side_dx;
    const int32_t dy = view || s.hud_side_by_side ? 0 : k_stacked_dy;
    // Alternating halves by frame parity keeps this frame's packets off those of the previous
    // frame.
    const uint32_t x0 = s.hud_arena + k_half * (rw(VELK_FRAME_PARITY_WORD) & 1);
    const uint32_t saved[3] = {rw(k_sprite_pointer), rw(k_record_pointer), rw(k_quad_pointer)};
    ww(k_sprite_pointer, x0);
    ww(k_record_pointer, x0 + k_records);
    ww(k_quad_pointer, x0 + k_quads);

    velk_coop_enter_second();
    velk_coop_call(cpu, k_hud_status, VELK_PLAYER_RECORD, 0);
    velk_coop_call(cpu, k_hud_number, 1, (rb(k_lives) + 59) & 0xFF);
    // The signed cast keeps values below 32 from wrapping: 48 gives 77, 32 gives 69 and 30 gives
    // 68.
    velk_coop_call(cpu, k_hud_number, 0, uint32_t(69 + (int32_t(rb(k_charge)) - 32) / 2));
    velk_coop_call(cpu, s.counterpart == 1 ? k_hud_health_second : k_hud_health_first, VELK_PLAYER_RECORD, 0);

    const uint32_t sprites = rw(k_sprite_pointer), quads = rw(k_quad_pointer);
    // The routines move the pointers past what they wrote. An end outside its area, or not on a
    // whole packet, means the stream cannot be walked.
    if (sprites < x0 || sprites > x0 + k_records || (sprites - s.hud_arena) % k_sprite_bytes ||
        quads < x0 + k_quads || quads > x0 + k_triangles || (quads - x0 - k_quads) % k_quad_bytes) {
        s.failed = k_fail_bounds;
    } else if (rewrite_sprites(x0, sprites, dx, dy)) {
        for (uint32_t q = x0 + k_quads; q < quads; q += k_quad_bytes) {
            // The four corners of a flat quad are the words from +8 to +20.
            for (uint32_t v = 0; v < 4; v++)
                ww(q + 8 + 4 * v, moved(rw(q + 8 + 4 * v), dx, dy));
            psx_mod_anchor_hud_primitive(q, -1);
        }
    }
    velk_coop_leave_second();
    // Restored after a failure too, so the game's next packets go back to its own buffers.
    ww(k_sprite_pointer, saved[0]);
    ww(k_record_pointer, saved[1]);
    ww(k_quad_pointer, saved[2]);
}

} // namespace

int velk_coop_hud_gate(void)
{
    if (s.projected || !s.enrolled || s.failed || rb(VELK_MODE_BYTE) != 6 || rb(VELK_PLAYER_STATE_BYTE) == 0)
        return 0;
    const uint32_t sub_mode = rb(VELK_SUB_MODE_BYTE);
    return sub_mode == 0 || (sub_mode == 2 && rb(VELK_PAUSE_MENU_STATE) <= 4);
}

int velk_coop_hud_local_view(void) { return s.split_views && psx_mod_local_view_scope() != 0; }

int velk_coop_hud(CPUState* cpu, uint32_t address)
{
    // hud_call lets the nested call of the same routine below run unfiltered.
    if (!velk_coop_hud_gate() || s.hud_call)
        return 0;
    if (rb(VELK_SUB_MODE_BYTE) == 2)
        psx_mod_counter_add("velk.coop.pause-world-hud-draws", 1);
    s.hud_call = 1;
    const bool view = velk_coop_hud_local_view() != 0;
    const bool partner_view = view && s.local_view_seat == 1;
    uint32_t v0 = 0;
    if (!partner_view)
        v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    if (view && !partner_view) {
        s.hud_call = 0;
        return velk_coop_finish(cpu, v0);
    }
    if (rb(k_hud_shown) && s.second.bytes[0])
        draw_partner_hud(cpu, view);
    // The partner's view skipped the game's routine, so the boss gauge is drawn here separately.
    if (partner_view && rb(k_hud_shown) && rb(k_boss_gauge_shown)) {
        velk_coop_call(cpu, k_hud_status, rw(k_boss_gauge_record), 1);
        velk_coop_call(cpu, k_hud_number, 7, (rb(k_boss_gauge_value) + 87) & 0xFF);
    }
    s.hud_call = 0;
    return velk_coop_finish(cpu, v0);
}
