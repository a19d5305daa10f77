// The plugin host interface's thin doors: the calling plugin's texture pack, the widescreen
// engine's margins and primitive tags, the displayed picture's size, and the SPU's sample
// banks and private voices. Each forwards to its owner, which makes the checks.
#include <cstdio>
#include <string>

#include "host/host_osd.h"
#include "mods/runtime/psx_mod_host.h"
#include "render/textures/gpu_hd_textures.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_hud.h"
#include "runtime/media/spu/spu_banks.h"

namespace {

const char* on_off(int v) { return v ? "on" : "off"; }

constexpr int k_pack_toast_ms = 6000;

// A texture pack the player switched on that does not open is said on standard error and,
// once a run, on screen: activation runs before the window exists and again at every session
// start, and the toast lasts long enough to be read once the window shows.
void pack_refused(const std::string& text)
{
    static bool s_told;
    std::fprintf(stderr, "corvane: %s\n", text.c_str());
    if (!s_told)
        host_osd_push(text.c_str(), k_pack_toast_ms);
    s_told = true;
}

GpuDisplayInfo display(void)
{
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    return d;
}

} // namespace

extern "C" {

int psx_mod_set_hd_texture_pack(const char* resource_id, int replacements, int dumps)
{
    char path[4096];
    if (!psx_mod_current_resource_path(resource_id, path, sizeof path)) {
        pack_refused("HD textures require a selected pack folder");
        return 0;
    }
    char error[512];
    if (!gpu_hd_textures_configure(path, replacements, dumps, error, sizeof error)) {
        pack_refused(std::string("HD textures: ") + error);
        return 0;
    }
    std::printf("corvane: HD textures: %s (replacements %s, dumping %s)\n", path, on_off(replacements), on_off(dumps));
    std::fflush(stdout);
    return 1;
}

int psx_mod_set_hd_texture_dump(int on)
{
    GpuHdTextureDiag d;
    gpu_hd_textures_get_diag(&d);
    if (!d.root || !d.root[0])
        return 0;
    gpu_hd_textures_set_dump_enabled(on);
    return 1;
}

int psx_mod_reload_hd_texture_pack(void)
{
    char error[512];
    const int ok = gpu_hd_textures_reload(error, sizeof error);
    if (!ok)
        std::fprintf(stderr, "corvane: HD textures: %s\n", error);
    return ok;
}

int32_t psx_mod_widescreen_x_margin(void) { return psx_ws_x_margin(); }
int psx_mod_widescreen_view_x_margin(void) { return gpu_ws_configured_x_reveal(); }
int psx_mod_tag_hud_primitive(uint32_t packet, int side) { return gpu_ws_tag_hud_primitive(packet, side); }
int psx_mod_anchor_hud_primitive(uint32_t packet, int anchor) { return gpu_ws_tag_hud_prim(packet, anchor); }
int psx_mod_tag_screen_mask_quad(uint32_t packet) { return gpu_ws_tag_screen_mask_quad(packet); }
int psx_mod_tag_radial_screen_mask_quad(uint32_t packet, float radius)
{
    return gpu_ws_tag_radial_screen_mask_quad(packet, radius);
}
int psx_mod_tag_world_primitive(uint32_t packet, int flag) { return gpu_ws_tag_world_primitive(packet, flag); }
void psx_mod_set_adaptive_backdrop_preload(int on) { gpu_ws_set_adaptive_backdrop_preload(on); }
int psx_mod_display_width(void) { return display().width; }
int psx_mod_display_height(void) { return display().height; }

int psx_mod_spu_sample_bank(uint32_t bank, const void* data, uint32_t length)
{
    return spu_register_sample_bank(bank, data, length);
}
uint32_t psx_mod_spu_sample_bank_epoch(void) { return spu_sample_bank_epoch(); }
int psx_mod_spu_bind_voice_bank(uint32_t voice, uint32_t bank) { return spu_bind_next_voice_bank(voice, bank); }
int psx_mod_spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t* regs, uint32_t mode)
{
    return spu_private_voice_play(voice, bank, regs, mode);
}
void psx_mod_spu_private_voice_stop(uint32_t mask) { spu_private_voice_stop(mask); }
int psx_mod_spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right)
{
    return spu_private_voice_volume(voice, left, right);
}
uint32_t psx_mod_spu_private_voice_active(void) { return spu_private_voice_active(); }

} // extern "C"
