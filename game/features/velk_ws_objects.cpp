// The widescreen plugin's object hooks: the primitives each sprite object writes are tagged
// world or screen-fixed for the engine, and the game's on-screen tests see the side margins.
#include "game/features/velk_ws_state.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/gpu/ws/ws_hud.h"

namespace {

constexpr uint32_t k_prim_slot = 40;
constexpr uint32_t k_object_span_limit = 40000; // larger spans are not one object's sprites

bool screen_fixed(uint32_t object, uint32_t offset) { return (psx_mod_read_byte(object + offset) & 0x80u) != 0; }

void flush(uint32_t end)
{
    VelkWsState& s = g_velk_ws;
    if (s.object_pending && s.object_begin < end && end - s.object_begin <= k_object_span_limit)
        for (uint32_t slot = s.object_begin; slot < end; slot += k_prim_slot) {
            if (s.object_screen) {
                psx_mod_tag_world_primitive(slot, 0);
                gpu_ws_tag_hud_prim(slot, 0);
            } else {
                psx_mod_tag_world_primitive(slot, 1);
            }
        }
    s.object_pending = 0;
}

// Replaces a fixed-size on-screen test by the general one with its sizes, so the margins apply.
int fixed_test(CPUState* cpu, uint32_t general, uint32_t width, uint32_t height)
{
    if (psx_mod_widescreen_x_margin() < 1 || screen_fixed(cpu->gpr[4], 20))
        return 0;
    cpu->gpr[5] = width;
    cpu->gpr[6] = height;
    psx_dispatch_call(cpu, general, cpu->gpr[31]);
    return 1;
}

} // namespace

void velk_object_begin(CPUState* cpu, uint32_t address)
{
    const uint32_t end = psx_mod_read_word(k_velk_ws_prim_end);
    flush(end);
    g_velk_ws.object_screen = screen_fixed(cpu->gpr[4], (address & 0x1FFFFFFFu) == 0x00024334u ? 20 : 55);
    g_velk_ws.object_begin = end;
    g_velk_ws.object_pending = 1;
}

void velk_object_end(CPUState*, uint32_t) { flush(psx_mod_read_word(k_velk_ws_prim_end)); }

void velk_actor_bounds(CPUState* cpu, uint32_t)
{
    if (!screen_fixed(cpu->gpr[4], 20))
        cpu->gpr[5] += uint32_t(psx_mod_widescreen_x_margin());
}

int velk_fixed_draw(CPUState* cpu, uint32_t address)
{
    return (address & 0x1FFFFFFFu) == 0x0002B288u ? fixed_test(cpu, 0x8002B318u, 32, 32)
                                                  : fixed_test(cpu, 0x8002B318u, 96, 80);
}

int velk_fixed_lifetime(CPUState* cpu, uint32_t) { return fixed_test(cpu, 0x8002B1E8u, 64, 64); }
