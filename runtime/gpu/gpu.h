// The GPU core's public interface: the two ports (GP0/GP1 writes, GPUREAD/GPUSTAT reads) for
// the memory bus and DMA, power-on and reset for start-up, vblank and the present hand-off for
// the guest clock and the host, display geometry, the snapshot record, correction settings and
// diagnostics. Everything runs on the emulation thread.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct GpuDisplayInfo {
    s32 vram_x, vram_y; // VRAM position of the display area
    s32 width;          // visible width, at most 640
    s32 height;         // visible lines
    s32 out_height;     // output picture height
    s32 d24_top;        // 24-bit: output line where the picture starts
    s32 d24_skip;       // 24-bit: display-range lines cut off above the window
    s32 v_offset;       // picture centre's offset from the standard centre
    s32 depth24;
    s32 disabled;
};

// The register record; records saved before its last field (GPU_SNAPSHOT_BASE_BYTES long)
// still load. Its 24-bit display state is the base record's last GPU_SNAPSHOT_D24_BYTES.
enum { GPU_SNAPSHOT_BYTES = 292, GPU_SNAPSHOT_BASE_BYTES = 288, GPU_SNAPSHOT_D24_BYTES = 12 };

// Power-on, reset, ports.
void gpu_init(void);
void gpu_set_power_on_video_mode(int pal);
void gpu_reset_state(int clear_vram);
u32 gpu_read_gpustat(void);
u32 gpu_read_gpuread(void);
void gpu_write_gp1(u32 word);
void gpu_write_gp0(u32 word);
void gpu_set_gp0_source(u32 tag);
int gp0_command_word_count(u32 op);
int gpu_gp0_command_word_count(u32 op);
u16* gpu_get_vram(void);
u16* gpu_get_vram_ptr(void);
u32 gpu_get_vram_bytes(void);
void gpu_get_draw_area(s32 out[6]); // left, top, right, bottom, offset x, offset y
u16 gpu_vram_peek(u32 x, u32 y);

// Vblank and present hand-off.
typedef void (*GpuVblankCallback)(void);
void gpu_set_vblank_callback(GpuVblankCallback fn);
void gpu_vblank_tick(void);
void gpu_vblank_flush_present(void);
void gpu_vblank_clear_deferred_present(void);
int gpu_vblank_present_pending(void);
void gpu_vblank_release_present_flush_guard(void);
void gpu_vblank_arm_deferred_present(void);

// Display geometry and pixels.
void gpu_get_display_info(GpuDisplayInfo* out);
int gpu_display_is_depth24(void);
u32 gpu_depth24_rgb_limit(u32 x, u32 count);
void gpu_depth24_upload_span_reset(void);
int gpu_depth24_present_hold_tick(void);
void gpu_depth24_on_savestate_loaded(void);
void gpu_depth24_present_row(const GpuDisplayInfo* info, u32 row, u32* out, u32 count);
void gpu_set_screen_kind(u32 kind);
void gpu_display_pixel_rgb(const GpuDisplayInfo* info, u32 x, u32 y, u8* r, u8* g, u8* b);
u32 gpu_display_pixel_argb(const GpuDisplayInfo* info, u32 x, u32 y);

// Snapshot record and render-pass checkpoints.
u32 gpu_snapshot_bytes(void);
int gpu_snapshot_size_ok(u32 size); // a record gpu_snapshot_read may take: this one's size or the older one's
void gpu_snapshot_write(u8* out);
int gpu_snapshot_read(const u8* in, u32 size);
int gpu_pass_checkpoint_save(void);
void gpu_pass_checkpoint_restore(void);
u64 gpu_pass_state_hash(void);
u32 gpu_cosim_snapshot_bytes(void);
void gpu_cosim_snapshot_write(u8* out);

// Correction settings.
void gpu_texture_correction_set(int on);
int gpu_texture_correction_enabled(void);
u64 gpu_texture_correction_hits(void);
void gpu_texture_correction_stats(u64* seen, u64* weighted, u64* off, u64* no_source,
                                  u64* missing);
void psx_mod_set_native_wide_projection_correction(int on);
int gpu_ws_native_wide_projection_correction(u64* count);
void psx_mod_set_native_wide_near_clip(void);
// Precise vertices (PGXP) on when texture correction, geometry correction or precise NCLIP
// needs them, else as native-wide projection correction asks.
void gpu_pgxp_rederive_enable(void);
int psx_mod_texture_banks_supported(void);

// Diagnostics.
u32 gpu_get_opcode_count(u32 index);
u64 gpu_get_gp0_count(void);
void gpu_get_gp0_stats(u64* nop, u64* fill, u64* draw, u64* env, u64* copy);
void gpu_get_crtc_debug(s32* x1, s32* x2, s32* y1, s32* y2, s32* hres1, s32* hres2);
u32 gpu_get_a0_count(void);
int gpu_get_a0_history(u32 i, u16* x, u16* y, u16* w, u16* h, u32* word0, u32* word1,
                       u32* words);
int gpu_get_a0_extra(u32 i, u32* func, u32* sp, u32* ra, u32* r17, u32 stack[10]);
int gpu_get_a0_src(u32 i, u32* r18, u32* r4, u32* r5, u32* frame);
u32 gpu_get_c0_total(void);
u32 gpu_get_c0_count(void);
int gpu_get_c0_history(u32 i, u16* x, u16* y, u16* w, u16* h, u32* func, u32* sp, u32* r17,
                       u32* word0, u32* word1, u32* words);
u32 gpu_get_c0_frame(u32 i);
struct GpuShadedQuadRecord {
    s32 x[4], y[4];
    u32 colour[4];
};
void gpu_arm_shaded_quad_capture(void);
u32 gpu_get_shaded_quad_capture(const GpuShadedQuadRecord** records);
void gpu_gp0_ring_set_frozen(int frozen);
u32 gpu_gp0_ring_total(void);
u32 gpu_gp0_ring_capacity(void);
u32 gpu_gp0_ring_max_words(void);
u32 gpu_gp0_ring_dump_frame(void);
void gpu_gp0_ring_frame_span(u32* first, u32* last);
void gpu_cosim_dump(char* buf, u32 size);
