// The widescreen plugin's searchlights: the game's searchlight scan runs again over the
// widened view of each layer (and of each co-op split camera), and the beam visibility test
// sees the margins and every split camera.
#include <algorithm>
#include <cstring>

#include "game/coop/coop_core.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_views.h"
#include "game/features/velk_ws_state.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"
#include "render/pipeline/render_pass.h"
#include "runtime/dispatch/psx_dispatch.h"

namespace {

// Both hooks start by collecting the split cameras, then go through them layer by layer or, for
// the beam test, on the object's own layer. With no split copy the loops still run once, and
// position reads the live layer records. With neither a copy nor a margin, both hooks leave the
// game's behaviour as it is. The scan calls the game's routine from inside another of its
// functions, so it restores the registers afterwards.
constexpr uint32_t k_camera_bytes = 252; // the three layer records of one camera

s32 clamp16(s32 v) { return std::clamp(v, -32768, 32767); }
s16 record_half(const uint8_t* record, uint32_t offset)
{
    s16 v;
    std::memcpy(&v, record + offset, 2);
    return v;
}

// A layer's scroll position from a camera copy, or the live record when there is none.
void position(const uint8_t* camera, uint32_t layer, s32* px, s32* py)
{
    // layer must be below 3: a camera copy ends after 3 x 84 = 252 bytes.
    if (camera) {
        *px = record_half(camera + 84 * layer, 0xA);
        *py = record_half(camera + 84 * layer, 0xE);
    } else {
        *px = s16(psx_mod_read_half(k_velk_ws_layer0 + 84 * layer + 0xA));
        *py = s16(psx_mod_read_half(k_velk_ws_layer0 + 84 * layer + 0xE));
    }
}

void keep_latest_cycles(CPUState* into, const CPUState& from)
{
    into->muldiv_ready = std::max(into->muldiv_ready, from.muldiv_ready);
    into->gte_ready = std::max(into->gte_ready, from.gte_ready);
}

} // namespace

int velk_ws_split_cameras(uint8_t* out)
{
    if (!velk_coop_split_views() || !velk_coop_ready() || velk_coop_projected() || psx_mod_local_view_scope())
        return 0;
    // A negative owner admits both seats, otherwise just the owner's camera counts.
    const int owner = velk_coop_lifecycle_script_owner();
    int n = 0;
    // n moves on only after a successful copy, so the records are packed: if seat 1 alone
    // qualifies, its camera is at the start of out. An index into out is therefore not a seat
    // number.
    for (int seat = 0; seat < 2; seat++)
        if ((owner < 0 || owner == seat) && velk_coop_alive(seat) &&
            velk_coop_split_camera_copy(seat, out + k_camera_bytes * n))
            n++;
    return n;
}

void velk_searchlight_scan(CPUState* cpu, uint32_t)
{
    const s32 g = psx_mod_widescreen_x_margin();
    uint8_t cameras[2 * k_camera_bytes];
    const int n = velk_ws_split_cameras(cameras);
    if (psx_mod_local_view_scope() || (n == 0 && g < 1))
        return;
    const CPUState saved = *cpu;
    CPUState latest = saved;
    for (int k = 0; k < std::max(n, 1); k++)
        for (uint32_t layer = 0; layer < 3; layer++) {
            s32 px, py;
            position(n ? cameras + k_camera_bytes * k : nullptr, layer, &px, &py);
            *cpu = saved;
            // Each call starts from the saved registers, as the one before has changed them, and
            // gets its own 32-byte frame.
            cpu->gpr[29] -= 32;
            const uint32_t slot = cpu->gpr[29] + 16, kept = psx_mod_read_word(slot);
            // The hooked function's first argument becomes the fifth argument of the nested scan.
            psx_mod_write_word(slot, saved.gpr[4]);
            // The edges must fit signed 16 bits: px = 32700 with g = 50 gives 32602 on the left,
            // and 33118 on the right is cut to 32767.
            cpu->gpr[4] = uint32_t(clamp16(px - g - 48));
            cpu->gpr[5] = uint32_t(clamp16(px + g + 368));
            cpu->gpr[6] = uint32_t(std::max(py, -32720) - 48);
            cpu->gpr[7] = uint32_t(std::min(py, 32479) + 288);
            cpu->gpr[31] = 0x800B6CB4u;
            cpu->pc = 0;
            psx_dispatch_call(cpu, 0x800B6EB4u, 0x800B6CB4u);
            psx_mod_write_word(slot, kept);
            keep_latest_cycles(&latest, *cpu);
        }
    *cpu = saved;
    keep_latest_cycles(cpu, latest);
    psx_mod_counter_add("velk.renderer.searchlight-scan", 1);
}

int velk_searchlight_visible(CPUState* cpu, uint32_t)
{
    const s32 g = psx_mod_widescreen_x_margin();
    uint8_t cameras[2 * k_camera_bytes];
    const int n = velk_ws_split_cameras(cameras);
    const uint32_t object = cpu->gpr[4], layer = psx_mod_read_byte(object + 55);
    // Layers above 2 have no record to read; returning 0 leaves the test to the game.
    if (layer > 2 || (n == 0 && g < 1))
        return 0;
    auto half = [&](uint32_t offset) { return s32(s16(psx_mod_read_half(object + offset))); };
    uint32_t visible = 0;
    for (int k = 0; k < std::max(n, 1); k++) {
        s32 px, py;
        position(n ? cameras + k_camera_bytes * k : nullptr, layer, &px, &py);
        // x takes the low half and y the high half. The cast to 32 bits first keeps the sign of a
        // negative px out of y.
        const uint64_t origin = uint64_t(uint32_t(px)) | uint64_t(uint32_t(py)) << 32;
        if (velk_coop_view_beam_contains(origin, half(10), half(14), half(22), half(30), half(26), half(50), g))
            visible = 1;
    }
    // The answer goes into the result register, and returning 1 puts it in place of the game's own
    // test, also when it is 0.
    cpu->gpr[2] = visible;
    if (visible)
        psx_mod_counter_add("velk.renderer.searchlight-visible", 1);
    return 1;
}
