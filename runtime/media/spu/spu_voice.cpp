// The voice engine: one frame of one voice (ADPCM block fetch and decode, loop flags,
// 4-point Gaussian interpolation or the noise level, the ADSR envelope, pitch), key on and
// off, the volume sweeps and the noise generator; while the shadow mixer is on, each voice's
// tap. The mixer (spu_mix.cpp) calls it for every frame while the SPU is enabled; it owns no
// state beyond g_spu's voice records.
#include <cstring>

#include "runtime/media/spu/spu_internal.h"
#include "runtime/media/spu/spu_shadow.h"

namespace {

// Prediction weights in 64ths: k_f0 scales the last sample and k_f1 the one before it. Filter 1
// predicts 60/64 of the last sample, and filter 2 adds 115/64 of the last to -52/64 of the older
// one.
const s32 k_f0[5] = {0, 60, 115, 98, 122};
const s32 k_f1[5] = {0, 0, -52, -55, -60};

// Header 0, flags 1 (end without repeat), silent data: what a bank that cannot supply a
// block plays, which ends the voice.
const u8 k_silent_end[16] = {0, 1};

inline s32 clamp16(s32 v) { return v < -0x8000 ? -0x8000 : v > 0x7FFF ? 0x7FFF : v; }

// Step and increment of a rate r (7 bits) with the given base step: the step is the base
// times k_rate_mult[r], the increment k_rate_inc[r].
struct Rate {
    s32 step, inc;
};

struct RateTables {
    s32 mult[128], inc[128];
    constexpr RateTables() : mult(), inc()
    {
        for (u32 r = 0; r < 128; r++) {
            const u32 shift = r >> 2;
            // The multiplier halves with each group of four rates: rate 0 gives 2048, rate 40
            // gives 2, and from 44 it stays 1 while the increment takes over the slowing.
            mult[r] = r < 44 ? 1 << (11 - shift) : 1;
            // An increment of 0x8000 fires on every frame, and rate 48 gives 0x4000, so every
            // second frame. From rate 108 the shift leaves 0, which the steppers raise to 1 except
            // at their slowest rate.
            inc[r] = r < 48 ? 0x8000 : 0x8000 >> (shift - 11);
        }
    }
};
constexpr RateTables k_rates;

inline Rate rate_of(u32 r, s32 base) { return {base * k_rates.mult[r], k_rates.inc[r]}; }

// The exponential increase near the top of the range (level 0x6000 or more).
inline void increasing_rule(u32 r, Rate& rt)
{
    // All three branches slow the rise to a quarter without losing step bits. Rate 40 has a step
    // of 14, which does not divide by 4, so the step is halved to 7 and the increment halved to
    // 0x4000. From rate 44 the step is only 4 to 7, so the increment alone is quartered.
    if (r <= 39) {
        rt.step >>= 2;
    } else if (r <= 43) {
        rt.step >>= 1;
        rt.inc = 0x4000;
    } else {
        rt.inc >>= 2;
    }
}

void decode_block(SpuVoice& vc, const u8* block)
{
    const u32 header = block[0];
    // A filter number above 4 would index past the five coefficients, so such a header decodes
    // with filter 0.
    const u32 filter = header < 0x50 ? header >> 4 : 0;
    u32 shift = header & 0xF;
    if (shift > 12)
        shift = 12;
    const s32 f0 = k_f0[filter], f1 = k_f1[filter];
    s32 s1 = vc.adpcm_hist[0], s2 = vc.adpcm_hist[1];
    for (int k = 0; k < 28; k++) {
        // The low nibble of each byte is the earlier sample.
        const u32 nib = (block[2 + (k >> 1)] >> ((k & 1) * 4)) & 0xF;
        const s32 x = (s32)(nib << 28) >> 16; // sign-extended, << 12
        // Adding 32 rounds the division by 64. The sum is clamped before it becomes history, so
        // the prediction feeds on the value that was stored. A nibble of 0xF gives x = -4096, and
        // with shift 12 it contributes -1.
        const s32 s = clamp16((x >> shift) + ((f0 * s1 + f1 * s2 + 32) >> 6));
        vc.window[SPU_HISTORY + k] = (s16)s;
        s2 = s1;
        s1 = s;
    }
    vc.adpcm_hist[0] = (s16)s1;
    vc.adpcm_hist[1] = (s16)s2;
}

void fetch_block(u32 v, SpuVoice& vc)
{
    const bool guest = v < SPU_GUEST_VOICES;
    // These are the flags of the block that has just finished playing, not of the one about to be
    // loaded; a jump therefore takes effect only after the flagged block's 28 samples.
    if (vc.block_flags & 1) {
        vc.cur_addr = vc.loop_addr & SPU_RAM_MASK;
        if (vc.block_flags & 2) {
            spu_event_record(SPU_EVENT_END_LOOP, v, vc.loop_addr);
        } else {
            spu_event_record(SPU_EVENT_END_STOP, v, vc.loop_addr);
            // The voice is not switched off here. With the level at 0 this frame's sample is
            // silent, and voice_step clears vc.on in the same frame once it sees release at level
            // 0.
            vc.env_phase = SPU_ENV_RELEASE;
            vc.env_level = 0;
            vc.env_counter = 0;
        }
    }
    u32 addr = vc.cur_addr & SPU_RAM_MASK;
    // The last address with 16 bytes before 0x80000 is 0x7FFF0; a block starting later would run
    // past that end, so reading restarts at 0.
    if (addr >= 0x7FFF1)
        addr = 0;
    const u8* block;
    if (guest && vc.bank == 0) {
        block = &g_spu.spu_ram[addr];
        spu_irq_check(addr, 16);
    } else {
        block = spu_bank_block(vc.bank, addr);
        if (!block)
            block = k_silent_end;
    }
    // The last three samples of the old block become the history that interpolation needs at the
    // start of the new one. This must happen before decode_block overwrites them.
    vc.window[0] = vc.window[SPU_HISTORY + 25];
    vc.window[1] = vc.window[SPU_HISTORY + 26];
    vc.window[2] = vc.window[SPU_HISTORY + 27];
    decode_block(vc, block);
    const u8 flags = block[1];
    // A loop-start flag moves the repeat point to this block. For a guest voice the register
    // follows in units of 8 bytes: address 0x1010 is stored as 0x202.
    if (flags & 4) {
        vc.loop_addr = addr;
        if (guest)
            g_spu.spu_regs[8 * v + SPU_V_REPEAT] = (u16)(addr >> 3);
    }
    vc.block_flags = flags;
    vc.sample_index = 0;
    vc.cur_addr = (addr + 16) & SPU_RAM_MASK;
    // The end bit is latched as soon as the flagged block is loaded, while the jump waits until
    // the block has been played.
    if (guest && (flags & 1))
        g_spu.endx_latch |= 1u << v;
}

// Samples n - 3 .. n of the window (n is the sample index, 0-27).
inline s32 interpolate(const SpuVoice& vc)
{
    // The top 8 bits of the 12-bit fraction pick the table phase: a counter of 0x800 gives i = 128
    // and reads entries 127, 383, 384 and 128. The mask matters because the counter can still hold
    // whole samples just after a block change.
    const u32 i = (vc.pitch_counter >> 4) & 0xFF;
    const s16* w = &vc.window[vc.sample_index];
    const s16* g = spu_gauss_table;
    const s32 sum = g[255 - i] * w[0] + g[511 - i] * w[1] + g[256 + i] * w[2] + g[i] * w[3];
    return (s16)(sum >> 15);
}

// Envelope rule flags.
constexpr u8 ENV_EXP_DECREASE = 1; // step = level x step >> 15
constexpr u8 ENV_EXP_INCREASE = 2; // the increasing rule from level 0x6000 up
constexpr u8 ENV_DECREASING = 4;   // a wrapped level means 0, else 0x7FFF
constexpr u8 ENV_SLOWEST = 8;      // an increment of 0 stays 0

// The rate, base step, increment and flags of the current phase.
void envelope_rule(SpuVoice& vc, u16 a1, u16 a2, u64 key)
{
    u32 r;
    s32 base;
    u8 flags = 0;
    switch (vc.env_phase) {
    case SPU_ENV_ATTACK:
        r = (a1 >> 8) & 0x7F;
        base = 7 - (s32)(r & 3);
        flags = ((a1 & 0x8000) ? ENV_EXP_INCREASE : 0) | (r == 127 ? ENV_SLOWEST : 0);
        break;
    case SPU_ENV_DECAY:
        // The decay rate is a multiple of 4, so its low two bits are 0 and the base step is a
        // fixed -8.
        r = 4 * ((a1 >> 4) & 0xF);
        base = -8;
        flags = ENV_EXP_DECREASE | ENV_DECREASING;
        break;
    case SPU_ENV_SUSTAIN: {
        r = (a2 >> 6) & 0x7F;
        const bool decreasing = a2 & 0x4000;
        // The low two rate bits shrink the step in both directions: 7 down to 4 when rising, -8 up
        // to -5 when falling.
        base = decreasing ? (s32)(r & 3) - 8 : 7 - (s32)(r & 3);
        flags = (decreasing ? ENV_DECREASING : 0) | (r == 127 ? ENV_SLOWEST : 0);
        if (a2 & 0x8000)
            flags |= decreasing ? ENV_EXP_DECREASE : ENV_EXP_INCREASE;
        break;
    }
    default:
        r = 4 * (a2 & 0x1F);
        base = -8;
        flags = ENV_DECREASING | ((a2 & 0x20) ? ENV_EXP_DECREASE : 0) | (r == 124 ? ENV_SLOWEST : 0);
        break;
    }
    const Rate rt = rate_of(r, base);
    vc.env_rule_key = key;
    vc.env_rule_step = rt.step;
    vc.env_rule_inc = rt.inc;
    vc.env_rule_rate = (u8)r;
    vc.env_rule_flags = flags;
}

[[gnu::always_inline]] inline void adsr_step(SpuVoice& vc, u16 a1, u16 a2)
{
    const s32 level = vc.env_level;
    // The move to decay comes before the key is built, so the rule used in this frame is already
    // the decay rule.
    if (vc.env_phase == SPU_ENV_ATTACK && level == 0x7FFF)
        vc.env_phase = SPU_ENV_DECAY;
    // The key packs phase and both registers, so a change in any of them rebuilds the cached rule.
    // Bit 40 is set in every key, so an env_rule_key of 0 never matches.
    const u64 key = 1ull << 40 | (u64)vc.env_phase << 32 | (u32)a1 << 16 | a2;
    if (vc.env_rule_key != key)
        envelope_rule(vc, a1, a2, key);
    const u8 flags = vc.env_rule_flags;
    Rate rt{vc.env_rule_step, vc.env_rule_inc};
    // The cached step is scaled on a copy, because it depends on the current level: level 0x4000
    // with step -16384 gives -8192.
    if (flags & ENV_EXP_DECREASE)
        rt.step = level * rt.step >> 15;
    else if ((flags & ENV_EXP_INCREASE) && level >= 0x6000)
        increasing_rule(vc.env_rule_rate, rt);
    if (rt.inc == 0 && !(flags & ENV_SLOWEST))
        rt.inc = 1;
    vc.env_counter += rt.inc;
    // The level moves only when the counter reaches bit 15. With an increment of 0x2000 that is
    // every fourth frame.
    if (!(vc.env_counter & 0x8000))
        return;
    vc.env_counter = 0;
    // The sum is cut to 16 bits so that leaving the range at either end shows up as a negative
    // value: 0x7FFE + 7 wraps and becomes 0x7FFF, while 5 - 8 becomes 0.
    s16 next = (s16)(u16)(level + rt.step);
    if (next < 0)
        next = (flags & ENV_DECREASING) ? 0 : 0x7FFF;
    vc.env_level = next;
    // Decay ends once the level falls below the sustain level: a low nibble of 3 gives 4 x 0x800 =
    // 0x2000.
    if (vc.env_phase == SPU_ENV_DECAY && next < (s32)((a1 & 0xF) + 1) * 0x800)
        vc.env_phase = SPU_ENV_SUSTAIN;
}

// One frame of a volume sweep in sweep mode (register bit 15 set).
[[gnu::always_inline]] inline void sweep_step(SpuSweep* sweep, u16 reg)
{
    const u32 r = reg & 0x7F;
    const bool decreasing = reg & 0x2000, exponential = reg & 0x4000, negative = reg & 0x1000;
    Rate rt = rate_of(r, decreasing ? (s32)(reg & 3) - 8 : 7 - (s32)(reg & 3));
    // The sweep works on the magnitude and puts the sign back at the end, so one set of rules
    // serves both polarities. A level whose sign disagrees with the register counts as 0.
    s32 m = negative ? -(s32)sweep->level : sweep->level;
    m = m < 0 ? 0 : m > 0x7FFF ? 0x7FFF : m;
    if (exponential) {
        if (decreasing)
            rt.step = m * rt.step >> 15;
        else if (m >= 0x6000)
            increasing_rule(r, rt);
    }
    // Rate 127 keeps its increment of 0, so a sweep at that rate stands still.
    if (rt.inc == 0 && r != 127)
        rt.inc = 1;
    sweep->counter += rt.inc;
    if (!(sweep->counter & 0x8000))
        return;
    sweep->counter = 0;
    m += rt.step;
    m = m < 0 ? 0 : m > 0x7FFF ? 0x7FFF : m;
    sweep->level = (s16)(negative ? -m : m);
}

// The shadow mixer's view of the voice at its current position, before the pitch moves it.
void shadow_tap(const SpuVoice& vc, SpuShadowVoice* tap)
{
    const s32 n = vc.sample_index;
    const s16* d = &vc.window[SPU_HISTORY];
    // Neighbours are held at the edges of the current block: at n = 0 the previous sample is d[0]
    // itself, and at n = 27 both following samples are d[27].
    tap->s[0] = d[(n > 1 ? n : 1) - 1];
    tap->s[1] = d[n];
    tap->s[2] = d[(n < 26 ? n : 26) + 1];
    tap->s[3] = d[(n < 25 ? n : 25) + 2];
    tap->frac = (float)vc.pitch_counter / 4096.0f;
    tap->env = (u16)vc.env_level;
    tap->valid = 1;
}

[[gnu::always_inline]] inline s32 voice_step(u32 v, SpuVoice& vc, const u16* regs, bool noise, SpuShadowVoice* tap)
{
    if (vc.sample_index > 27)
        fetch_block(v, vc);
    const s32 sample = noise ? (s16)g_spu.noise_lfsr : interpolate(vc);
    // The sample is scaled by the level from before adsr_step, so an envelope change is first
    // heard one frame later.
    const s32 e = clamp16(sample * vc.env_level >> 15);
    if (tap)
        shadow_tap(vc, tap);
    adsr_step(vc, regs[SPU_V_ADSR1], regs[SPU_V_ADSR2]);
    if (vc.env_phase == SPU_ENV_RELEASE && vc.env_level == 0)
        vc.on = 0;
    vc.pitch_counter += regs[SPU_V_PITCH] & 0x3FFF;
    // The advance stops at the block end and the rest stays in the counter. At index 26 with a
    // counter of 0x3800, k is 2 and 0x1800 remains, which the next frame's advance uses after
    // fetching the new block.
    const u32 whole = vc.pitch_counter >> 12, room = 28 - (u32)vc.sample_index;
    const u32 k = whole < room ? whole : room;
    vc.pitch_counter -= k << 12;
    vc.sample_index += (s32)k;
    return e;
}

} // namespace

void sweep_env_step(SpuSweep* sweep, u16 reg)
{
    if (reg & 0x8000)
        sweep_step(sweep, reg);
}

void spu_voices_frame(u32 nvoices, u32 noise_mask, u32 reverb_mask, SpuVoiceSums* sums, SpuShadowVoice* taps)
{
    SpuVoiceSums t{};
    for (u32 v = 0; v < nvoices; v++) {
        const u16* regs = spu_voice_regs(v);
        SpuSweep* sw = g_spu.sweep_voice_env[v];
        // Sweeps run before the vc.on test, so the volumes of silent voices keep moving too.
        if (regs[SPU_V_VOL_L] & 0x8000)
            sweep_step(&sw[0], regs[SPU_V_VOL_L]);
        if (regs[SPU_V_VOL_R] & 0x8000)
            sweep_step(&sw[1], regs[SPU_V_VOL_R]);
        SpuVoice& vc = g_spu.voices[v];
        if (!vc.on)
            continue;
        const bool guest = v < SPU_GUEST_VOICES;
        const u32 mode = guest ? 0 : g_spu.private_modes[v - SPU_GUEST_VOICES];
        const bool noise = guest ? (noise_mask >> v) & 1 : mode & 1;
        SpuShadowVoice* tap = taps ? &taps[v] : nullptr;
        const s32 e = voice_step(v, vc, regs, noise, tap);
        // Volumes are read after the sweep step, so this frame already uses the new sweep level.
        const s32 vol_l = spu_volume_now(regs[SPU_V_VOL_L], sw[0]), vol_r = spu_volume_now(regs[SPU_V_VOL_R], sw[1]);
        if (tap) {
            tap->vol_l = (s16)(vol_l / 2);
            tap->vol_r = (s16)(vol_r / 2);
        }
        const s32 tl = vol_l * e >> 15;
        const s32 tr = vol_r * e >> 15;
        t.dry_l += tl;
        t.dry_r += tr;
        if (guest ? (reverb_mask >> v) & 1 : mode & 2) {
            t.rev_l += tl;
            t.rev_r += tr;
        }
        if (guest) {
            t.guest_l += tl;
            t.guest_r += tr;
        }
        // Voices 1 and 3 also hand out their enveloped samples before volume; each stays 0 while
        // its voice is off.
        if (v == 1)
            t.e1 = e;
        else if (v == 3)
            t.e3 = e;
    }
    *sums = t;
}

void spu_noise_step(u32 ctrl)
{
    const s32 step = (s32)((ctrl >> 8) & 3) + 4;
    // Each frame takes 4 to 7 off the timer. With a period of 0x20000 and a step of 4, the
    // register shifts every 32,768 frames.
    const s32 period = 0x20000 >> ((ctrl >> 10) & 0xF);
    g_spu.noise_timer -= step;
    if (g_spu.noise_timer >= 0)
        return;
    const u32 l = g_spu.noise_lfsr;
    // The constant 1 in the feedback lets the register leave 0: from 0 the new bit is 1.
    const u32 bit = ((l >> 15) ^ (l >> 12) ^ (l >> 11) ^ (l >> 10) ^ 1) & 1;
    g_spu.noise_lfsr = (u16)(l << 1 | bit);
    g_spu.noise_timer += period;
    // The shortest period is 4 and the largest step 7, so one period may not be enough: 0 - 7 + 4
    // = -3, and the second addition gives 1.
    if (g_spu.noise_timer < 0)
        g_spu.noise_timer += period;
}

void spu_key_on(u32 v)
{
    SpuVoice& vc = g_spu.voices[v];
    // The bank must be saved first, because the memset clears next_bank and every field after it.
    // A later key on therefore gets bank 0 unless next_bank is set again.
    const u32 bank = vc.next_bank;
    std::memset(&vc.next_bank, 0, sizeof vc - offsetof(SpuVoice, next_bank));
    vc.bank = bank;
    vc.on = 1;
    const u16* regs = spu_voice_regs(v);
    // Registers count in units of 8 bytes, and dropping bit 0 aligns the address to a 16-byte
    // block: 0x203 becomes 0x1010.
    vc.cur_addr = (u32)(regs[SPU_V_START] & 0xFFFE) * 8;
    vc.loop_addr = (u32)(regs[SPU_V_REPEAT] & 0xFFFE) * 8;
    // An index of 28 lies past the block, so the first voice_step fetches the start block before
    // it reads any sample.
    vc.sample_index = 28;
    g_spu.key_on_count++;
    if (v < SPU_GUEST_VOICES)
        g_spu.endx_latch &= ~(1u << v);
    spu_event_record(SPU_EVENT_KEYON, v, vc.cur_addr);
}

// Key off only starts the release, from whatever level the envelope has reached. The voice stays
// on until voice_step sees that level at 0, and a voice that is already off records no event.
void spu_key_off(u32 v)
{
    SpuVoice& vc = g_spu.voices[v];
    if (!vc.on)
        return;
    spu_event_record(SPU_EVENT_KEYOFF, v, vc.cur_addr);
    vc.env_phase = SPU_ENV_RELEASE;
    vc.env_counter = 0;
}
