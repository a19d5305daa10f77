// The float shadow mixer (spu_shadow.h): the on/off decision, the tap buffer the voice engine
// and mixer fill, the Catmull-Rom re-mix with the block's reverb and CD terms, the verifier in
// use and the info record. Called by the SPU's mixer and reset; owns all of that state.
#include <cstdio>
#include <cstring>

#include "runtime/core/util/psx_switches.h"
#include "runtime/media/spu/spu_shadow.h"

namespace {

bool s_setting;
// -1 means undecided; the first query turns it into 0 or 1 and later queries reuse that.
int s_decided = -1;

SpuShadowTap s_shadow_tap[SPU_SHADOW_TAP_FRAMES];
u32 s_shadow_tap_frame;
s32 s_wet[SPU_SHADOW_TAP_FRAMES][2];
float s_out_l[SPU_SHADOW_TAP_FRAMES], s_out_r[SPU_SHADOW_TAP_FRAMES];

ShadowVerifier s_verifier;
SpuShadowInfo s_info;

// Interpolates between the middle samples: frac 0 gives s[1] exactly and frac 1 would give s[2];
// the outer two only shape the curve.
float catmull_rom(const SpuShadowVoice& e)
{
    const float t = e.frac, p0 = e.s[0], p1 = e.s[1], p2 = e.s[2], p3 = e.s[3];
    return p1 + t * (0.5f * p2 - 0.5f * p0) + t * t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) +
           t * t * t * (1.5f * p1 - 0.5f * p0 - 1.5f * p2 + 0.5f * p3);
}

// Frame i of the shadow mix, full scale 1.0, before the level scale.
void remix_frame(u32 i, float* l, float* r)
{
    const SpuShadowTap& tap = s_shadow_tap[i];
    float sl = 0.0f, sr = 0.0f;
    // With the enable bit off, voices, reverb and CD are all left out and the frame is silent.
    if (tap.enabled) {
        for (const SpuShadowVoice& e : tap.voices) {
            if (!e.valid)
                continue;
            // Volumes arrive halved, so 16384 is full scale: sample 16384 at a near-full envelope
            // and volume 8192 adds about 0.25.
            const float v = catmull_rom(e) / 32768.0f * (float)e.env / 32768.0f;
            sl += v * (float)e.vol_l / 16384.0f;
            sr += v * (float)e.vol_r / 16384.0f;
        }
        sl += (float)s_wet[i][0] / 32768.0f;
        sr += (float)s_wet[i][1] / 32768.0f;
    }
    *l = sl * (float)tap.main_l / 16384.0f;
    *r = sr * (float)tap.main_r / 16384.0f;
}

s16 to_sample(float x)
{
    // Clamped before the cast, since 1.0 scales to 32768, which s16 cannot hold.
    const float v = x * 32768.0f;
    return v <= -32768.0f ? (s16)-32768 : v >= 32767.0f ? (s16)32767 : (s16)v;
}

} // namespace

void spu_shadow_set_enabled(bool on)
{
    s_setting = on;
    s_decided = -1;
}

bool spu_shadow_enabled(void)
{
    if (s_decided < 0) {
        const char* env = psx_switch_text("PSX_AUDIO_SHADOW");
        // strchr also finds the terminating zero, so without the env[0] test an empty value would
        // count as on. A set variable overrides the setting in both directions.
        s_decided = env ? (env[0] && std::strchr("1YyTtOo", env[0]) != nullptr) : s_setting;
    }
    return s_decided != 0;
}

void spu_shadow_reset(void)
{
    shadow_verifier_init(&s_verifier);
    std::memset(&s_info, 0, sizeof s_info);
    s_info.active = spu_shadow_enabled();
    s_info.level_scale = 1.0f;
    s_shadow_tap_frame = 0;
}

SpuShadowTap* spu_shadow_tap_buffer(void) { return s_shadow_tap; }
u32 spu_shadow_tap_count(void) { return s_shadow_tap_frame; }

SpuShadowTap* spu_shadow_tap_begin(void)
{
    // Clearing resets every valid flag, so voices not recorded in this block are skipped by the
    // re-mix.
    std::memset(s_shadow_tap, 0, sizeof s_shadow_tap);
    s_shadow_tap_frame = 0;
    return s_shadow_tap;
}

void spu_shadow_tap_frame_end(u32 frame, s32 main_l, s32 main_r, s32 enabled, s32 wet_l, s32 wet_r)
{
    SpuShadowTap& tap = s_shadow_tap[frame];
    // Halved to the scale of the voice volumes, which remix_frame undoes by dividing by 16384.
    tap.main_l = (s16)(main_l / 2);
    tap.main_r = (s16)(main_r / 2);
    tap.enabled = enabled;
    s_wet[frame][0] = wet_l;
    s_wet[frame][1] = wet_r;
    // The count follows the last frame ended, so frames must be ended in ascending order, below
    // SPU_SHADOW_TAP_FRAMES.
    s_shadow_tap_frame = frame + 1;
}

void spu_shadow_process(s16* frames, u32 count)
{
    if (!spu_shadow_enabled() || s_shadow_tap_frame == 0)
        return;
    const bool was_trusted = s_verifier.trusted;
    const u32 n = count < s_shadow_tap_frame ? count : s_shadow_tap_frame;
    for (u32 i = 0; i < n; i++) {
        float l, r;
        remix_frame(i, &l, &r);
        // Scaled before judging, so the verifier measures the level that would be heard. A
        // calibration in mid-block applies from the next frame.
        s_out_l[i] = l * s_verifier.level_scale;
        s_out_r[i] = r * s_verifier.level_scale;
        shadow_verifier_judge(&s_verifier, frames[2 * i] / 32768.0f, frames[2 * i + 1] / 32768.0f, s_out_l[i],
                              s_out_r[i]);
    }
    s_info.active = 1;
    s_info.trusted = s_verifier.trusted;
    s_info.degradations = s_verifier.degradations;
    s_info.last_correlation = s_verifier.last_correlation;
    s_info.last_ratio = s_verifier.last_ratio;
    s_info.level_scale = s_verifier.level_scale;
    // Runs only in the block where trust is lost; the message is then cleared here, while s_info
    // keeps its copy.
    if (was_trusted && !s_verifier.trusted && s_verifier.reason[0]) {
        std::memcpy(s_info.reason, s_verifier.reason, sizeof s_info.reason);
        std::fprintf(stderr, "[spu_shadow] DEGRADED: reverting to canon SPU mix — %s\n", s_verifier.reason);
        s_verifier.reason[0] = 0;
    }
    if (!s_verifier.trusted)
        return;
    // Trust is settled only after the whole block is judged, so a block is replaced for all n
    // frames or not at all. Frames past n keep the exact mix.
    for (u32 i = 0; i < n; i++) {
        frames[2 * i] = to_sample(s_out_l[i]);
        frames[2 * i + 1] = to_sample(s_out_r[i]);
    }
}

void spu_shadow_get_info(SpuShadowInfo* out) { *out = s_info; }
