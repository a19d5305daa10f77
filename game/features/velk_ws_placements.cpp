// The widescreen plugin's placements: the game's spawn scan is run again over the strips of
// the widened view that became visible since the last frame, so objects placed in the margins
// appear, while a bit per placement keeps those already in view or spawned from spawning again.
#include <algorithm>
#include <vector>

#include "game/coop/coop_core.h"
#include "game/coop/coop_views.h"
#include "game/features/velk_ws_state.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"
#include "runtime/dispatch/psx_dispatch.h"

namespace {

// The scan state's words (placement_state).
constexpr uint32_t k_list = 0, k_valid = 4, k_rect = 8, k_bits = 32, k_state_bytes = 544;
// 4096 entries of 8 bytes are the 0x8000 bytes entry_index accepts, and their 4096 bits are the
// 512 bytes that follow the 32-byte header in the 544 bytes of state.
constexpr uint32_t k_entries = 4096;

struct Rect {
    s32 left, right, top, bottom;
};

// The state helpers do not test placement_state; callers must have found it nonzero.
uint32_t state(uint32_t offset) { return psx_mod_read_word(g_velk_ws.placement_state + offset); }
void set_state(uint32_t offset, uint32_t v) { psx_mod_write_word(g_velk_ws.placement_state + offset, v); }
// Bits run from the lowest up: placement 10 is bit 2 of the byte at offset 33. k must stay below
// 4096.
bool bit(uint32_t k) { return (psx_mod_read_byte(g_velk_ws.placement_state + k_bits + k / 8) >> (k % 8)) & 1; }
void set_bit(uint32_t k, bool on)
{
    const uint32_t at = g_velk_ws.placement_state + k_bits + k / 8;
    const uint32_t b = psx_mod_read_byte(at);
    psx_mod_write_byte(at, on ? b | (1u << (k % 8)) : b & ~(1u << (k % 8)));
}
void clear_state()
{
    for (uint32_t i = 0; i < k_state_bytes; i += 4)
        set_state(i, 0);
}

// Kinds below 3, and kind 4 of subtype 4, are the placements the margins spawn.
bool counts(uint32_t entry)
{
    const uint32_t kind = psx_mod_read_byte(entry + 3);
    return kind < 3 || (kind == 4 && psx_mod_read_byte(entry + 1) == 4);
}

uint32_t placement_list()
{
    // Both bytes are signed and index words in 8-byte rows: section 2, sub 1 reads the list
    // address at 0x800F43C8 + 16 + 4 = 0x800F43DC.
    const s32 section = s8(psx_mod_read_byte(0x801721CCu)), sub = s8(psx_mod_read_byte(0x801721CDu));
    return psx_mod_read_word(uint32_t(s32(0x800F43C8u) + 8 * section + 4 * sub));
}

// The index of the entry at address in the state's list, or -1 when outside it or misaligned.
s32 entry_index(uint32_t entry)
{
    const uint32_t list = state(k_list);
    if (entry < list || entry - list >= 0x8000u || (entry - list) % 8)
        return -1;
    return s32((entry - list) / 8);
}

} // namespace

std::vector<VelkWsStrip> velk_ws_strips(bool valid, const VelkWsStrip& p, const VelkWsStrip& n)
{
    // Rectangles that merely touch do not overlap, so n is then returned whole.
    if (!(valid && p.left < n.right && n.left < p.right && p.top < n.bottom && n.top < p.bottom))
        return {n};
    // Each strip reaches one unit back into p because edges are exclusive in velk_scan_view's
    // inside test. If the right edge moves from 100 to 110, the strip is 99..110 and takes in x =
    // 100, which was outside p.
    std::vector<VelkWsStrip> out;
    if (n.left < p.left)
        out.push_back({n.left, p.left + 1, n.top, n.bottom});
    if (p.right < n.right)
        out.push_back({p.right - 1, n.right, n.top, n.bottom});
    // The upper and lower strips keep to the columns both views share; the corners already belong
    // to the side strips.
    const s32 x0 = std::max(n.left, p.left), x1 = std::min(n.right, p.right);
    if (n.top < p.top)
        out.push_back({x0, x1, n.top, p.top + 1});
    if (p.bottom < n.bottom)
        out.push_back({x0, x1, p.bottom - 1, n.bottom});
    return out;
}

// First the bits are brought up to date with the new view, then the view is stored for the next
// frame, and last the game's scan runs over each new strip. In those nested scans
// velk_extra_placement decides on each candidate and velk_placement_spawned marks what spawned.
void velk_scan_view(CPUState* cpu, uint32_t)
{
    if (velk_coop_split_views() || !g_velk_ws.placement_state)
        return;
    const s32 g = psx_mod_widescreen_x_margin();
    // Without a margin or an active layer 0 the stored view is dropped, so the next widened frame
    // scans its whole view.
    if (g < 1 || psx_mod_read_byte(k_velk_ws_layer0) == 0)
        return set_state(k_valid, 0);
    const uint32_t list = placement_list();
    if (list < 0x80010000u || list > 0x801FFFFFu || list % 8)
        return;
    // The bits are indexes into one list and mean nothing for another. Clearing also drops the
    // stored view.
    if (list != state(k_list)) {
        clear_state();
        set_state(k_list, list);
    }
    const s32 px = s16(psx_mod_read_half(k_velk_ws_layer0 + 0xA)), py = s16(psx_mod_read_half(k_velk_ws_layer0 + 0xE));
    // With px = 1000, g = 50 and py = 200 the view is 902..1418 by 152..488. The clamps keep all
    // four edges within signed 16 bits; for example, py stops at 32479, and 32479 + 288 = 32767.
    const VelkWsStrip view{std::max(px - g - 48, -32768), std::min(px + g + 368, 32767), std::max(py, -32720) - 48,
                           std::min(py, 32479) + 288};
    for (uint32_t k = 0; k < k_entries; k++) {
        const uint32_t entry = list + 8 * k;
        // The address is tested before the read, so a list without its 0xFF end mark stops at the
        // last whole entry of main RAM.
        if (entry > 0x801FFFF8u || psx_mod_read_byte(entry + 3) == 0xFF)
            break;
        const s32 x = s16(psx_mod_read_half(entry + 4)), y = s16(psx_mod_read_half(entry + 6));
        const bool inside = view.left < x && x < view.right && view.top < y && y < view.bottom;
        // Leaving the view clears the bit, which lets the placement spawn again on its return. One
        // inside that is not marked here keeps the bit it had.
        if (!inside)
            set_bit(k, false);
        else if (counts(entry) && (psx_mod_read_byte(entry) & 1))
            set_bit(k, true);
    }
    const VelkWsStrip previous{s32(state(k_rect)), s32(state(k_rect + 4)), s32(state(k_rect + 8)),
                               s32(state(k_rect + 12))};
    const std::vector<VelkWsStrip> strips = velk_ws_strips(state(k_valid) == 1, previous, view);
    set_state(k_valid, 1);
    set_state(k_rect, uint32_t(view.left));
    set_state(k_rect + 4, uint32_t(view.right));
    set_state(k_rect + 8, uint32_t(view.top));
    set_state(k_rect + 12, uint32_t(view.bottom));

    // The game's function has yet to run with these registers, so they are put back after the
    // nested calls. Just the two ready values carry over, each as the largest seen.
    const CPUState saved = *cpu;
    u64 muldiv = saved.muldiv_ready, gte = saved.gte_ready;
    for (const VelkWsStrip& s : strips) {
        *cpu = saved;
        cpu->gpr[29] -= 32;
        // The MIPS calling convention puts a fifth argument at sp + 16. The word there is kept and
        // restored because the stack memory belongs to the game.
        const uint32_t slot = cpu->gpr[29] + 16, kept = psx_mod_read_word(slot);
        psx_mod_write_word(slot, 0);
        cpu->gpr[4] = uint32_t(s.left);
        cpu->gpr[5] = uint32_t(s.right);
        cpu->gpr[6] = uint32_t(s.top);
        cpu->gpr[7] = uint32_t(s.bottom);
        cpu->gpr[31] = 0x80028FA8u;
        cpu->pc = 0;
        g_velk_ws.supplemental_scan = 1;
        psx_dispatch_call(cpu, 0x80028FECu, 0x80028FA8u);
        g_velk_ws.supplemental_scan = 0;
        psx_mod_write_word(slot, kept);
        muldiv = std::max(muldiv, cpu->muldiv_ready);
        gte = std::max(gte, cpu->gte_ready);
    }
    *cpu = saved;
    cpu->muldiv_ready = muldiv;
    cpu->gte_ready = gte;
}

void velk_placement_reset(CPUState*, uint32_t)
{
    if (g_velk_ws.placement_state)
        clear_state();
}

void velk_placement_spawned(CPUState* cpu, uint32_t)
{
    if (velk_coop_split_views() || !g_velk_ws.placement_state || cpu->gpr[17] == 0)
        return;
    const uint32_t entry = cpu->gpr[19];
    const s32 k = entry_index(entry);
    if (k < 0 || !counts(entry))
        return;
    set_bit(uint32_t(k), true);
    psx_mod_counter_add("velk.renderer.placement-visited", 1);
}

int velk_extra_placement(CPUState* cpu, uint32_t)
{
    // A call at 0x8002916C returns 8 bytes on, past its delay slot; calls from elsewhere are left
    // alone.
    if (cpu->gpr[31] != 0x8002916Cu + 8 || velk_coop_split_views())
        return 0;
    const bool extra = g_velk_ws.supplemental_scan != 0;
    // Register 18 points at the entry's kind byte, which is at offset 3.
    const uint32_t entry = cpu->gpr[18] - 3, kind = psx_mod_read_byte(entry + 3), subtype = psx_mod_read_byte(entry + 1);
    if (extra && !velk_coop_view_prefetch_allowed(psx_mod_read_byte(0x801721CCu), psx_mod_read_byte(0x801721CDu), kind,
                                                   subtype, s16(psx_mod_read_half(0x801419D6u)))) {
        cpu->gpr[2] = 0;
        psx_mod_counter_add("velk.renderer.skorr-prefetch-waits", 1);
        return 1;
    }
    if (!counts(entry)) {
        if (!extra)
            return 0;
        // The extra scan refuses uncounted kinds, which stay with the game's own scan. A 0 in the
        // result register with a return of 1 answers in place of the game's function.
        cpu->gpr[2] = 0;
        return 1;
    }
    const s32 k = g_velk_ws.placement_state ? entry_index(entry) : -1;
    // A set bit stops the spawn in the game's own scan as well as in the extra one.
    if (psx_mod_widescreen_x_margin() < 1 || k < 0 || !bit(uint32_t(k))) {
        if (extra)
            psx_mod_counter_add("velk.renderer.extra-enemy", 1);
        return 0;
    }
    cpu->gpr[2] = 0;
    psx_mod_counter_add("velk.renderer.respawn-suppressed", 1);
    return 1;
}
