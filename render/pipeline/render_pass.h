// Render passes for mods: mod code runs guest functions a second time within one host frame
// (an in-between image, a stereo eye, a local view or one eye of a local pair) inside a
// transaction that checkpoints the whole machine, routes or refuses what the guest touches,
// stops it under a guest-cycle watchdog and restores everything exactly. The bus calls the
// read and store policies, the OpenGL slots the VRAM policy, mods the psx_mod_ entry points,
// the OpenGL side the planning and image helpers. Everything runs on the emulation thread.
//
// Words: a transaction is one checkpoint, callback and restore; a pass draws at a phase
// (alpha, Q16 of the plan window) between two source frames; a plan is the set of phases of
// one window; a generation is the GL side's images of one plan; a pair is two eyes.
#pragma once

#include "render/pipeline/render_pass_records.h"

typedef int (*RenderPassCallback)(CPUState* ctx, void* user, u32 word);

// The bus's side (while g_psx_render_pass_active is set).
struct RenderPassStoreContext {
    u8* ram;
    u32 ram_size;
    u8* scratchpad;
    u32 scratchpad_size; // 1024
    s32 cache_isolated;  // the store went to the instruction cache
    void (*device_store)(u32 addr, u32 value, u32 width);
    void (*ram_note)(u32 off, u32 length); // told each RAM range before it is written
};
// 1: read normally; 0: return 0 without touching the device. A refused read inside a running
// callback does not return: the pass is aborted.
int render_pass_mmio_read_allowed(u32 addr, u32 width);
// -1 when the store was performed, passed on or absorbed, else its dropped-store class 0-5.
int render_pass_store_to(const RenderPassStoreContext* ctx, u32 addr, u32 value, u32 width);
// Steps 6 and 7 of the store routing for a device register: -1 may pass, else the class.
int render_pass_mmio_class(u32 phys, u32 value, u32 width);

// VRAM writes outside the pass rectangle: up to 64 rectangles saved for the restore.
enum { RENDER_PASS_JOURNAL_ENTRIES = 64 };
struct RenderPassJournal {
    s32 count;
    s32 x[RENDER_PASS_JOURNAL_ENTRIES], y[RENDER_PASS_JOURNAL_ENTRIES];
    s32 w[RENDER_PASS_JOURNAL_ENTRIES], h[RENDER_PASS_JOURNAL_ENTRIES];
    u16* pixels[RENDER_PASS_JOURNAL_ENTRIES];
    u64 capacity[RENDER_PASS_JOURNAL_ENTRIES];
};
enum { RP_VRAM_ALLOW = 0, RP_VRAM_JOURNAL = 1, RP_VRAM_REFUSE = 2 };
// Clips the write (*x, *y, *w, *h) in place and classifies it against the pass rectangle.
int render_pass_vram_policy(const RenderPassJournal* j, int px, int py, int pw, int ph, int width, int height,
                            int may_journal, int* x, int* y, int* w, int* h);
int render_pass_journal_add(RenderPassJournal* j, const u16* vram, int stride, int x, int y, int w, int h);
void render_pass_journal_rollback(RenderPassJournal* j, u16* vram, int stride);
void render_pass_journal_free(RenderPassJournal* j);
// Called by the VRAM-writing slots before they write ("fill", "copy", "poke", "upload"):
// 1 skip the write, 0 go ahead (always 0 while no GL pass is open).
int pass_refuse_write(const char* name, int x, int y, int w, int h);

// Mod entry points (results 1 or 0 unless said).
int psx_mod_render_pass(CPUState* ctx, const ZUDIvaRenderRect* rect, RenderPassCallback cb, void* user);
int psx_mod_render_stereo(CPUState* ctx, const ZUDIvaRenderRect* rect, RenderPassCallback cb, void* user);
int psx_mod_render_local_pair(CPUState* ctx, const ZUDIvaRenderRect* rect, RenderPassCallback cb, void* user);
int psx_mod_render_local_view(CPUState* ctx, const ZUDIvaRenderRect* rect, RenderPassCallback cb, void* user);
int psx_mod_render_pass_frame(CPUState* ctx, const ZUDIvaRenderPassFrame* frame, RenderPassCallback cb,
                              void* user);                                       // passes captured
int psx_mod_render_pass_plan(u32 period, u32 offset, s32* alphas, u32 capacity); // alphas written
int psx_mod_render_pass_status(void);
int psx_mod_render_local_view_status(void);
int psx_mod_render_stereo_status(void);
int psx_mod_run_guest_span(CPUState* ctx, u32 start, u32 stop);
int psx_mod_render_view(const ZUDIvaRenderView* view);
int psx_mod_render_view_offset(s32 x, s32 y, s32 z);
// 1 while a local view or a local-pair eye is drawn (hooks adapt what they draw).
int psx_mod_local_view_scope(void);
int psx_mod_set_render_pass_netplay(int allow);
int psx_mod_set_render_pass_flip(u32 flip);
int psx_mod_set_stereo_presentation(u32 mode);
int psx_mod_set_local_pair_presentation(int mode);
int psx_mod_activate_render_pass_rate(const char* package, const char* feature, const char* option, u32 flip);

// Session and diagnostics.
void render_pass_get_stats(RenderPassStats* out);
void render_stereo_get_stats(RenderStereoStats* out);
int render_pass_netplay_enabled(void);
void render_pass_reset_session(void);

// Planning and image choice for the OpenGL side.
struct RenderPassCost {
    double estimate;
    double samples[3];
    u32 sample_count;
    u32 skipped;
    u32 plans;    // since the last re-measure
    u32 interval; // re-measure every this many plans (0: 30)
    double baseline; // the estimate when the last re-measure began; 0 none pending
};
struct RenderPassPlanInput {
    double next_event, event_period, window_start, window_length; // performance-counter ticks
    double cost;   // one pass
    double budget; // negative: unlimited
    u32 most;
};
u32 render_pass_plan_phases(const RenderPassPlanInput* in, s32* alphas, u32* wanted);
double render_pass_budget(double idle, double prior_pass, double window, double fraction);
void render_pass_cost_add(RenderPassCost* c, double ticks, int allocated);
double render_pass_cost_estimate(const RenderPassCost* c);
int render_pass_cost_note_plan(RenderPassCost* c); // 1: plan once with cost 0 to re-measure
double render_pass_ema(double avg, double sample);
int render_pass_select(const u32* alphas, u32 count, double p, u32* lo, u32* hi, float* fraction);
int render_pass_gen_select(const u32* alphas, u32 count, double p, u32* lo, u32* hi, float* fraction);
int render_pass_gen_select_mode(const u32* alphas, u32 count, double p, int hold, u32* lo, u32* hi,
                                float* fraction);
int render_pass_generation_oldest(u32 mask, const u64* stamps, u32 count);
int render_pass_generation_write(u32 current, u32 occupied, const u64* stamps, u32 count);
int render_pass_gen_flip_matches(int flip, int x0, int y0, int w0, int h0, int depth0, int x1, int y1, int w1,
                                 int h1, int depth1);
int render_pass_stereo_pair_fresh(u64 pair_cycle, u64 current_cycle, u32 frame_cycles);
