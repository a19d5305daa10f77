// What the per-stage camera fixes share: guest accessors, table membership, both players'
// positions, the seat camera records and the shake channels of a camera record.
#include "game/coop/coop_split_fixes.h"

#include <cstring>
#include <initializer_list>

#include "game/coop/coop_guarded.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_split.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"

// Holds the host state shared by the stage fixes and gives them a small vocabulary for guest
// memory. Handlers ask the stage, view and table tests whether an object is theirs, then use the
// players' positions to choose a seat and work on that seat's camera record. Whole records travel
// between guest addresses through a host buffer, while shakes move one channel at a time. Shakes
// noted in the published bits reach the game camera when apply_published_shakes is called.
VelkSplitFixFlags g_velk_split_fixes;

void velk_coop_split_fixes_reset(void) { g_velk_split_fixes = VelkSplitFixFlags {}; }

int velk_coop_split_fixes_idle(void)
{
    // A byte compare is enough because the members are all uint32_t, so there is no padding to
    // differ.
    static const VelkSplitFixFlags k_idle {};
    return std::memcmp(&g_velk_split_fixes, &k_idle, sizeof k_idle) == 0;
}

namespace velk_split {

uint32_t rb(uint32_t a) { return psx_mod_read_byte(a); }
int16_t rh(uint32_t a) { return int16_t(psx_mod_read_half(a)); }
uint32_t rw(uint32_t a) { return psx_mod_read_word(a); }
void wb(uint32_t a, uint32_t v) { psx_mod_write_byte(a, uint8_t(v)); }
void wh(uint32_t a, int32_t v) { psx_mod_write_half(a, uint16_t(v)); }
bool stage_is(uint32_t stage) { return rb(VELK_STAGE_BYTE) == stage; }
bool at(uint32_t stage, uint32_t section) { return stage_is(stage) && rb(VELK_SECTION_BYTE) == section; }
bool in_view() { return psx_mod_local_view_scope() != 0; }

int record_of(uint32_t a, uint32_t base, uint32_t bytes, uint32_t count)
{
    // With 48-byte records, base + 96 gives index 2, while base + 50 gives -1 because it points
    // inside record 1.
    if (a < base || a >= base + bytes * count || (a - base) % bytes != 0)
        return -1;
    return int((a - base) / bytes);
}

bool active_in(uint32_t a, uint32_t base, uint32_t bytes, uint32_t count, int kind)
{
    // The table test comes first, so nothing is read from an address that is not a record start.
    return record_of(a, base, bytes, count) >= 0 && rb(a) != 0 && (kind < 0 || rb(a + 1) == uint32_t(kind));
}

VelkSplitActors actors()
{
    VelkSplitActors p {};
    velk_coop_split_actors(&p);
    return p;
}

int nearest(int16_t x, int16_t y)
{
    const VelkSplitActors p = actors();
    return velk_coop_view_nearest(&p, x, y, 0);
}

uint32_t seat_camera(int seat) { return velk_coop_split_seat_record(seat); }

void copy_camera(uint32_t dst, uint32_t src)
{
    uint8_t bytes[k_camera_bytes];
    velk_coop_capture(src, bytes, sizeof bytes);
    velk_coop_project(dst, bytes, sizeof bytes);
}

bool split_play() { return velk_coop_split_views() && velk_coop_ready() && rb(VELK_MODE_BYTE) == 6 && !in_view(); }

bool solo_play() { return velk_coop_ready() && !velk_coop_projected() && rb(VELK_MODE_BYTE) == 6 && !in_view(); }

uint32_t run_flagged(CPUState* cpu, uint32_t& flag, uint32_t address, uint32_t a0, uint32_t a1)
{
    return velk_coop_guarded_call(cpu, flag, address, a0, a1);
}

void SavedCamera::save() { velk_coop_capture(k_camera, bytes, sizeof bytes); }
void SavedCamera::restore() const { velk_coop_project(k_camera, bytes, sizeof bytes); }

uint32_t shake_flag(uint32_t c) { return c == 0 ? 16u : 1u; }

void copy_shake_command(uint32_t dst, uint32_t src, uint32_t c)
{
    // The OR leaves the other channel's flag alone. The two channels' command bytes lie side by
    // side, so offset 54 is byte 54 for channel 0 and 55 for channel 1.
    wh(dst + 52, rh(dst + 52) | int32_t(shake_flag(c)));
    for (uint32_t off : { 54u, 58u, 60u, 62u, 69u })
        wb(dst + off + c, rb(src + off + c));
}

void apply_published_shakes()
{
    const uint32_t projected = velk_coop_split_projected_seat();
    if (projected != 1 && projected != 2)
        return;
    // Projected seats count from 1 and the published bits from seat 0: projected seat 2 with
    // channel 1 tests bit 3.
    const int seat = int(projected) - 1;
    for (uint32_t c = 0; c < 2; c++)
        if (g_velk_split_fixes.published >> (2 * uint32_t(seat) + c) & 1)
            copy_shake_command(k_camera, seat_camera(seat), c);
}

} // namespace velk_split
