// Local viewports of a vertical split screen: when two players share a split screen over the
// network, each machine shows only its own half, widened to a whole wide picture in native
// wide or by the game's per-viewport width at guest sites in squash. Callers: start-up and
// netplay (setters), the widescreen engine and GP0 execution (the layout), the interpreter
// (width sites), the presenter. Owns the local-viewport configuration.
#include <algorithm>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"

s32 ws_local_viewport_cfg, ws_local_viewport_slot, ws_local_viewport_native;
u32 ws_local_viewport_state_addr;
s32 ws_local_viewport_state_value_count;
u32 ws_local_viewport_state_values[16];
u32 ws_local_width_sites[16];
s32 ws_local_width_count;

namespace {

constexpr u8 k_split_recent_frames = 8;

int gate_passes(void)
{
    if (!ws_local_viewport_state_addr || ws_local_viewport_state_value_count <= 0)
        return 1;
    const u32 word = psx_read_word(ws_local_viewport_state_addr & ~3u);
    const u32* begin = ws_local_viewport_state_values;
    const u32* end = begin + ws_local_viewport_state_value_count;
    return std::find(begin, end, word) != end;
}

int split_recent(void)
{
    return split_recent_left_age <= k_split_recent_frames && split_recent_right_age <= k_split_recent_frames;
}

} // namespace

void gpu_ws_set_netplay_local_viewport(int enabled, int slot)
{
    ws_local_viewport_cfg = enabled ? 1 : 0;
    ws_local_viewport_slot = slot == 1;
    ws_nw_sync_target();
}

void gpu_ws_set_local_viewport_native_wide(int on) { ws_local_viewport_native = on ? 1 : 0; }

void gpu_ws_set_local_viewport_state_gate(u32 addr, const u32* values, int count)
{
    count = values ? std::clamp(count, 0, 16) : 0;
    ws_local_viewport_state_addr = count > 0 ? addr : 0;
    ws_local_viewport_state_value_count = count;
    std::copy(values, values + count, ws_local_viewport_state_values);
}

void gpu_ws_set_local_viewport_width_sites(const u32* sites, int count)
{
    count = sites ? std::clamp(count, 0, 16) : 0;
    for (int i = 0; i < count; i++)
        ws_local_width_sites[i] = sites[i] & 0x1FFFFFFF;
    ws_local_width_count = count;
    g_ws_site_gen++;
}

int ws_vertical_split_active(void) { return split_recent() && gate_passes(); }
int gpu_last_frame_vertical_split_screen(void) { return ws_vertical_split_active(); }

void gpu_vertical_split_debug(int* active, int* left_age, int* right_age)
{
    if (active)
        *active = ws_vertical_split_active();
    if (left_age)
        *left_age = split_recent_left_age;
    if (right_age)
        *right_age = split_recent_right_age;
}

int ws_local_viewport_layout(int* base_x, int* half_width, int* present_width, int* reveal)
{
    if (!ws_local_viewport_cfg || ws_mode != 2 || 4 * (s64)ws_cfg_den >= 3 * (s64)ws_cfg_num ||
        !ws_vertical_split_active())
        return 0;
    const GpuDisplayInfo& di = gpu_command_display_info();
    if (di.width < 2 || di.width % 2 || di.height == 0 || di.depth24 || di.disabled)
        return 0;
    // Each half is presented at the width of a whole picture at the target aspect.
    const s64 half = di.width / 2, num = ws_cfg_num, den = ws_cfg_den;
    const s64 full = (di.width * num * 3 + den * 2) / (den * 4);
    const s64 extra = std::max(full, half) - half, side = extra / 2;
    if (extra <= 1)
        return 0;
    if (base_x)
        *base_x = di.vram_x + (ws_local_viewport_slot ? (int)half : 0);
    if (half_width)
        *half_width = (int)half;
    if (present_width)
        *present_width = (int)(half + 2 * side);
    if (reveal)
        *reveal = (int)side;
    return 1;
}

int gpu_ws_netplay_local_viewport_base_x(void)
{
    int x = 0;
    return ws_local_viewport_layout(&x, nullptr, nullptr, nullptr) ? x : 0;
}

int gpu_ws_netplay_local_viewport_width(void)
{
    int w = 0;
    return ws_local_viewport_layout(nullptr, nullptr, &w, nullptr) ? w : 0;
}

int psx_ws_is_local_viewport_width_site(u32 address)
{
    const u32* begin = ws_local_width_sites;
    const u32* end = begin + ws_local_width_count;
    return std::find(begin, end, address & 0x1FFFFFFF) != end;
}

u32 psx_ws_local_viewport_width(u32 loaded_width)
{
    const s64 w = (s32)loaded_width;
    if (!ws_local_viewport_cfg || ws_mode != 1 || w <= 0 || !ws_vertical_split_active() || 2 * w != ws_disp_w() ||
        ws_xnum <= 0)
        return loaded_width;
    return (u32)((w * ws_xden + ws_xnum - 1) / ws_xnum);
}
