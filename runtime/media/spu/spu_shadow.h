// The SPU's float shadow mixer and its verifier: while on, the voice engine records what each
// voice plays in every frame (the taps), the shadow re-mixes those voices in floating point
// with Catmull-Rom interpolation and adds the block's reverb and CD audio as the exact mix has
// them; a verifier compares the loudness envelopes of both mixes and, while it trusts the
// shadow, the shadow replaces the exact block. Callers: the SPU's voice engine and mixer,
// start-up (the spu_hq setting) and the debug server (the info record).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

enum : u32 {
    SPU_SHADOW_VOICES = 48,
    SPU_SHADOW_TAP_FRAMES = 2048,
    SPU_SHADOW_HISTORY = 1024, // level entries per window (one per 64 frames: 65,536 frames)
};

// One voice in one frame: the decoded samples around its position (n - 1 .. n + 2 of its
// block, held inside the block), the fraction past sample n, the envelope level and the
// volumes after their sweeps, halved.
struct SpuShadowVoice {
    s16 s[4];
    float frac;
    u16 env;
    s16 vol_l, vol_r;
    u8 valid;
};
static_assert(sizeof(SpuShadowVoice) == 20);

struct SpuShadowTap {
    SpuShadowVoice voices[SPU_SHADOW_VOICES];
    s16 main_l, main_r; // main volume now, halved
    s32 enabled;        // SPUCNT's enable bit
};
static_assert(sizeof(SpuShadowTap) == 968);

struct ShadowVerifier {
    float level[4]; // followers: canonical left, right, shadow left, right
    float canon_hist[SPU_SHADOW_HISTORY][2];
    float shadow_hist[SPU_SHADOW_HISTORY][2];
    u32 hist_count;
    u32 decimation;
    u32 strikes;
    float level_scale;
    u8 calibrated;
    float cal_ratio[3];
    u32 cal_count;
    u8 trusted;
    u32 good_required;
    u32 good_in_row;
    u64 degradations;
    char reason[160]; // pending message of the last degradation
    float last_correlation;
    float last_ratio;
    u8 mismatch;
};

struct SpuShadowInfo {
    u32 active;
    u32 trusted;
    u64 degradations;
    float last_correlation;
    float last_ratio;
    float level_scale;
    char reason[160];
};
static_assert(sizeof(SpuShadowInfo) == 192);

void spu_shadow_set_enabled(bool on); // the spu_hq setting; the next query decides again
// PSX_AUDIO_SHADOW when set (on for a first letter of 1, Y, y, T, t, O, o), else the
// setting; decided once.
bool spu_shadow_enabled(void);
void spu_shadow_reset(void); // at every SPU reset: untrusted, level scale 1

// The taps of the block being rendered (the mixer begins a block, then ends each frame;
// the voice engine fills the entries of voices that are on).
SpuShadowTap* spu_shadow_tap_buffer(void);
u32 spu_shadow_tap_count(void);
SpuShadowTap* spu_shadow_tap_begin(void); // clears the buffer
// The frame's header, and its reverb and CD terms as the exact mix adds them before the main
// volume (sample units).
void spu_shadow_tap_frame_end(u32 frame, s32 main_l, s32 main_r, s32 enabled, s32 wet_l, s32 wet_r);
// Re-mixes and judges the block of count stereo frames just rendered; replaces it while the
// verifier trusts the shadow. Called only while enabled.
void spu_shadow_process(s16* frames, u32 count);
void spu_shadow_get_info(SpuShadowInfo* out);

void shadow_verifier_init(ShadowVerifier* v);
// One frame of both mixes (full scale 1.0): 0 no decision, 1 a good window, 2 a bad window.
int shadow_verifier_judge(ShadowVerifier* v, float canon_l, float canon_r, float shadow_l, float shadow_r);
