// The services the present stage of the host frame uses: the held last picture while
// netplay resimulates, the rate of live presents during a rollback catch-up, the black
// cut-over frames when a 24-bit movie starts and the staging of a 24-bit picture, 60 FPS
// smoothing of repeated frames, the present ring, the netplay local-viewport crop and view,
// the present gaps of the netplay FPS report, and the SDL copy between integer rectangles.
// Callers: the frame presentation (host_present_frame), the netplay barrier and the
// frontend's load reactions. Main thread.
#pragma once

#include <vector>

#include "platform/sdl/plat_sdl_present.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/gpu/gpu.h"

struct SDL_Renderer;
struct SDL_Texture;

// ---- Held picture and catch-up -----------------------------------------------------------
// Source (in sdl_texture) and destination of the last software present.
extern PlatRect s_sw_hold_src, s_sw_hold_dst;
extern u8 s_sw_hold_valid;
// The hold interval: the pacing period in whole ms (half up), clamped to 8..33.
int present_hold_interval_ms(double frame_period_ms);
void netplay_hold_last_present_tick(void);
int netplay_replay_catchup_should_live_present(u32 frontier_remaining);
// The tick of the last held present (0: none yet).
u64 present_hold_last_ms(void);
// Forgets the hold and catch-up times (a new run).
void present_stage_reset(void);

// ---- 24-bit movies -----------------------------------------------------------------------
void depth24_cutover_tick(int is_24bit);
// Clears the cut-over (after a load): no blank pending, the gap seen when the display is
// not a movie now (movie_active 0).
void depth24_cutover_reset(int movie_active);
int depth24_cutover_blank_left(void);
// info's 24-bit picture into output height x width opaque ARGB pixels.
void depth24_stage_scanout(const GpuDisplayInfo* info, u32* pixels, u32 width);

// ---- 60 FPS smoothing --------------------------------------------------------------------
struct Smooth60State {
    std::vector<u32> frame;
    u64 hash;
    u32 width, height;
    u8 valid, repeat, logged;
};
extern Smooth60State g_smooth_60_state;
void smooth_60_present(u32* pixels, u32 width, u32 height, int enabled);
void smooth_60_reset(void);

// ---- Present ring ------------------------------------------------------------------------
// One present decision, 28 bytes (the ring's layout).
struct PresentRingRecord {
    u32 frame;
    u16 width, height, scanout_width, nw_offset;
    u8 path, fallback, ws_mode, native43;
    s32 tag_age;
    u16 prev_verts, prev_ovh;
    u8 backdrop_seen;
    u8 reserved[3];
};
static_assert(sizeof(PresentRingRecord) == 28, "the ring's records are 28 bytes");
enum : u32 { PRESENT_RING_SIZE = 4096 };
enum : u8 { PRESENT_PATH_BLANK = 0, PRESENT_PATH_NATIVE43 = 1, PRESENT_PATH_WIDE = 2, PRESENT_PATH_NORMAL = 3 };
PresentRingRecord* present_ring_commit(u8 path, u16 width, u16 height, u16 scanout_width);
u64 present_ring_total(void);
int present_ring_get(u64 seq, PresentRingRecord* out);
void present_ring_reset(void); // tests

// ---- Netplay views and present gaps ------------------------------------------------------
bool netplay_game_local_view(const GpuDisplayInfo* info, int* x, int* y, int* w, int* h);
int netplay_local_viewport_slot(void);
bool crop_present_to_netplay_local_viewport(u32* pixels, int* width, int rows);
// The crop's row moves alone: this port's half of each row to the left, the new width.
int crop_rows_to_half(u32* pixels, int width, int rows, int port);
void netplay_note_present(void);
// The gaps recorded so far (at most 128) and emptying them (the FPS report).
u32 netplay_present_gaps(const u32** gaps);
void netplay_present_gaps_clear(void);

// ---- SDL ---------------------------------------------------------------------------------
// SDL_RenderTexture with the rectangles as floats; null stays null (the whole).
int psx_sdl_render_copy(SDL_Renderer* renderer, SDL_Texture* texture, const PlatRect* src, const PlatRect* dst);

// ---- Clock -------------------------------------------------------------------------------
// The SDL tick the hold, the catch-up and the gaps read; null restores SDL's. Tests.
void present_stage_set_clock(u64 (*ticks_ms)(void));
u64 present_stage_ticks(void);
