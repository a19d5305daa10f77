// Fuzzes the widescreen engine's readers of guest-built GPU lists: the input lands at the end
// of RAM (and, when its first byte says so, in the mod GPU arena) as an ordering table the
// HUD prepass walks, whose nodes are then validated as the DMA would and whose items are
// looked up and squashed as GP0 execution would; the tail's words also go to the taggers.
// Every read must stay inside RAM or the arena, and every record inside its fixed table.
#include <cstring>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/psx_machine.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"

static CPUState s_cpu;

static u32 rd32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int booted;
    if (!booted) {
        psx_machine_reset(&s_cpu, "/dev/zero");
        gpu_write_gp1(0x08000001u);
        booted = 1;
    }
    if (size < 8 || size > 0x40000)
        return 0;
    const u8 flags = data[0];
    gpu_ws_configure(16, 9, 0, flags >> 1 & 1, flags & 4 ? 2 : 1);
    gpu_ws_set_full_2d(1);
    gpu_ws_set_auto_ui_squash(1);
    gpu_ws_set_auto_ui_proportional(flags >> 3 & 1);
    gpu_ws_set_auto_ui_in_place(flags >> 4 & 1);
    const u32 body = (u32)size & ~3u, base = g_psx_ram_size - body;
    std::memset(g_psx_ram + base - 0x1000, 0, 0x1000);
    std::memcpy(g_psx_ram + base, data, body);
    if (flags & 0x80 && mod_gpu_dma_memory_used == 0)
        psx_mod_gpu_dma_memory_alloc(0x1000, 4);
    if (mod_gpu_dma_memory_used)
        std::memcpy(mod_gpu_dma_memory, data, size < 0x1000 ? size : 0x1000);
    const u32 start = 0x80000000u | (base + (rd32(data + 4) % body & ~3u));
    gpu_ws_begin_linked_list();
    gpu_ws_prepass_linked_list(flags & 0x40 ? 0x80800000u : start);
    const u32 nodes = ws_ui_prepass_node_count < 64 ? ws_ui_prepass_node_count : 64;
    for (u32 k = 0; k < nodes; k++) {
        const WsPrepassNode n = ws_ui_prepass_nodes[k];
        gpu_ws_validate_linked_list_header(n.key, n.header);
        gpu_ws_validate_linked_list_node(n.key, n.count);
        gpu_set_gp0_linked_list_node(n.key, n.count);
    }
    for (u32 k = 0; k < ws_ui_prepass_count && k < 64; k++) {
        const WsUiItem it = ws_ui_prepass[k];
        gp0_cmd_source_addr = it.source_key;
        gp0_words_needed = (s32)(it.sig.count > 16 ? 16 : it.sig.count);
        for (u32 j = 0; j < (u32)gp0_words_needed; j++)
            gp0_cmd_buf[j] = psx_read_word(0x80000000u | ((it.source_key + 4 * j) & 0x1FFFFC));
        s32 xs[4] = {it.g.x, it.g.x + it.g.w, it.g.x, it.g.x + it.g.w}, ys[4] = {it.g.y, it.g.y, it.g.y + it.g.h, it.g.y + it.g.h};
        ws_auto_ui_transform_quad(xs, ys);
        s32 x = it.g.x, y = it.g.y, w = it.g.w, h = it.g.h;
        ws_auto_ui_transform_rect(&x, &y, &w, &h);
        (void)psx_ws_prim_in_backdrop();
    }
    for (size_t i = 8; i + 8 <= size && i < 8 + 8 * 32; i += 8) {
        const u32 addr = rd32(data + i), arg = rd32(data + i + 4);
        switch (arg % 7) {
        case 0: gpu_ws_tag_hud_prim(addr, (int)arg); break;
        case 1: gpu_ws_tag_screen_prim(addr, (s32)arg >> 8); break;
        case 2: gpu_ws_tag_repeat_rect(addr, (s32)(arg >> 4) % 5000); break;
        case 3: gpu_ws_tag_radial_screen_mask_quad(addr, (float)(arg >> 3) / 64.0f); break;
        case 4: gpu_ws_tag_tiled_strip(addr, 0, (s32)(arg >> 3) % 5000, (s32)(arg >> 16) % 300); break;
        case 5: gpu_ws_tag_world_primitive(addr, 1); break;
        default: gpu_ws_tag_background_prim(addr); break;
        }
    }
    gpu_ws_end_linked_list();
    gp0_cmd_source_addr = 0xFFFFFFFF;
    return 0;
}
