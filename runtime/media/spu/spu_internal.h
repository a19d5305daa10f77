// The SPU's own state and the calls between its files (registers and RAM transfers,
// the mixer and clock, the voice engine, the reverb, private voices, snapshots and
// diagnostics). Nothing outside runtime/media/spu includes this; tests of the folder do.
//
// Words used here: a frame is one stereo output sample (768 guest cycles); a block is
// the run of at most 2,048 frames one catch-up renders at a time; a unit is an 8-byte
// piece of SPU RAM, the grain of the SPU's addresses and of its interrupt match.
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/media/spu/spu_diag.h"

inline constexpr u32 SPU_RAM_BYTES = 0x80000;
inline constexpr u32 SPU_RAM_MASK = 0x7FFFF;
inline constexpr u32 SPU_GUEST_VOICES = 24;
inline constexpr u32 SPU_ALL_VOICES = 48;
inline constexpr u32 SPU_FRAME_CYCLES = 768;
inline constexpr u32 SPU_BLOCK_FRAMES = 2048;
inline constexpr u32 SPU_CD_RING_FRAMES = 352800;
inline constexpr u32 SPU_OUT_RING_FRAMES = 16384;
inline constexpr u32 SPU_BANK_SLOTS = 32;

// Register word indices ((address - 0x1F801C00) / 2).
enum : u32 {
    SPU_R_MAIN_L = 0xC0,
    SPU_R_MAIN_R = 0xC1,
    SPU_R_REV_OUT_L = 0xC2,
    SPU_R_REV_OUT_R = 0xC3,
    SPU_R_KON_LO = 0xC4,
    SPU_R_KON_HI = 0xC5,
    SPU_R_KOFF_LO = 0xC6,
    SPU_R_KOFF_HI = 0xC7,
    SPU_R_PMON_LO = 0xC8,
    SPU_R_PMON_HI = 0xC9,
    SPU_R_NON_LO = 0xCA,
    SPU_R_NON_HI = 0xCB,
    SPU_R_EON_LO = 0xCC,
    SPU_R_EON_HI = 0xCD,
    SPU_R_ENDX_LO = 0xCE,
    SPU_R_ENDX_HI = 0xCF,
    SPU_R_REV_BASE = 0xD1,
    SPU_R_IRQ_ADDR = 0xD2,
    SPU_R_TRANSFER_ADDR = 0xD3,
    SPU_R_DATA = 0xD4,
    SPU_R_CTRL = 0xD5,
    SPU_R_STAT = 0xD7,
    SPU_R_CD_VOL_L = 0xD8,
    SPU_R_CD_VOL_R = 0xD9,
    SPU_R_MAIN_CUR_L = 0xDC,
    SPU_R_MAIN_CUR_R = 0xDD,
    SPU_R_REVERB = 0xE0, // the 32 reverb configuration words, 0x1F801DC0-0x1F801DFE
};

// SPUCNT bits.
enum : u32 {
    SPU_CTRL_CD_ENABLE = 0x0001,
    SPU_CTRL_CD_REVERB = 0x0004,
    SPU_CTRL_IRQ_ENABLE = 0x0040,
    SPU_CTRL_REVERB_ENABLE = 0x0080,
    SPU_CTRL_ENABLE = 0x8000,
};

// Words of a voice's register block, guest (spu_regs) or private.
enum : u32 { SPU_V_VOL_L, SPU_V_VOL_R, SPU_V_PITCH, SPU_V_START, SPU_V_ADSR1, SPU_V_ADSR2, SPU_V_ENV, SPU_V_REPEAT };

struct SpuVoiceRegs {
    u16 w[8];
};

// Envelope phases.
enum : u8 { SPU_ENV_ATTACK, SPU_ENV_DECAY, SPU_ENV_SUSTAIN, SPU_ENV_RELEASE };

inline constexpr u32 SPU_HISTORY = 3; // window[0..2]; decoded sample k is window[3 + k]

struct SpuVoice {
    u32 on;
    u32 cur_addr;  // next 16-byte block to decode
    u32 loop_addr; // where an end-with-repeat block continues
    u32 bank;      // 0: SPU RAM, 1-31: that sample bank
    u32 next_bank; // taken into bank at the next key-on; key-on clears from here on
    // The interpolation window: the last three samples of the previous block (the history,
    // oldest first) followed by the current block's 28 decoded samples, so the four samples
    // around any position are contiguous.
    s16 window[31];
    s32 sample_index; // 0-28; 28: the block is used up
    u32 pitch_counter; // fraction of a sample in 1/4096
    s16 adpcm_hist[2]; // newest, previous
    u8 block_flags;    // bit 0 end, bit 1 repeat, bit 2 loop start
    s16 env_level;
    s32 env_counter;
    u8 env_phase;
    // The envelope's rule for the current phase and ADSR words (not state: rebuilt
    // whenever env_rule_key differs; 0 = none).
    u64 env_rule_key;
    s32 env_rule_step, env_rule_inc;
    u8 env_rule_rate, env_rule_flags;
};

struct SpuSweep {
    s16 level;
    s32 counter;
};

struct SpuBank {
    u8* bytes;
    u32 length;
};

struct SpuState {
    u8 spu_ram[SPU_RAM_BYTES];
    u16 spu_regs[256];
    SpuVoice voices[SPU_ALL_VOICES];
    SpuSweep sweep_voice_env[SPU_ALL_VOICES][2];
    SpuSweep sweep_main_env[2];
    u32 transfer_addr;
    u8 irq_flag;
    u32 endx_latch;
    u32 kon_latch, koff_latch;
    u32 key_on_count;
    u16 noise_lfsr;
    s32 noise_timer;
    u32 capture_pos;
    u32 rev_cur;
    u8 rev_phase;
    s32 rev_in_hold_l, rev_in_hold_r;
    s32 rev_out_l, rev_out_r;
    // Statistics.
    u64 render_frames, nonzero_frames;
    u32 last_peak, peak;
    // Private voices and sample banks.
    u8 private_enabled;
    SpuVoiceRegs private_regs[SPU_GUEST_VOICES];
    u8 private_modes[SPU_GUEST_VOICES];
    SpuBank sample_banks[SPU_BANK_SLOTS];
    u32 sample_bank_epoch;
};

extern SpuState g_spu;

inline s16 spu_reg_s16(u32 index) { return (s16)g_spu.spu_regs[index]; }

// The register block of voice v (0-47): guest words from spu_regs, private ones from
// private_regs.
inline const u16* spu_voice_regs(u32 v)
{
    return v < SPU_GUEST_VOICES ? &g_spu.spu_regs[8 * v] : g_spu.private_regs[v - SPU_GUEST_VOICES].w;
}

// A volume as the mixer uses it: the sweep level in sweep mode (bit 15), else the
// register doubled as a 16-bit value.
inline s16 spu_volume_now(u16 reg, const SpuSweep& sweep) { return (reg & 0x8000) ? sweep.level : (s16)(u16)(reg << 1); }

// A volume register written: the level follows the register unless it sweeps; the
// sweep's counter restarts either way.
inline void spu_volume_written(SpuSweep& sweep, u16 value)
{
    if (!(value & 0x8000))
        sweep.level = (s16)(u16)(value << 1);
    sweep.counter = 0;
}

// Fires the interrupt at the first 8-byte unit of [addr, addr + len) that matches the
// IRQ address, while enabled and not yet acknowledged. Every RAM access of the SPU's own
// (data port, DMA, voice fetches from RAM, capture, reverb) goes through it.
void spu_irq_match(u32 addr, u32 len); // the armed case
inline void spu_irq_check(u32 addr, u32 len)
{
    if ((g_spu.spu_regs[SPU_R_CTRL] & SPU_CTRL_IRQ_ENABLE) && !g_spu.irq_flag)
        spu_irq_match(addr, len);
}

// Mixer and clock (spu_mix.cpp).
void spu_mix_reset(void);
u32 spu_clock_phase(void);            // guest cycles since the last produced frame
void spu_clock_reanchor(u32 carry);   // after a snapshot load: the next catch-up anchors here
void spu_cd_ring_write(const s16* frames, u32 n); // snapshot restore of the CD ring
u32 spu_cd_ring_count(void);
void spu_cd_ring_copy(s16* out);      // the queued frames, oldest first
void spu_cd_counters(u64* pushed, u64* overflow, u64* underflow);

// Voice engine (spu_voice.cpp).
extern const s16 spu_gauss_table[512];
// One frame of every voice below nvoices: the volume sweeps step, each voice that is on
// plays one sample, and the sums come back: dry (all voices), reverb send, the guest
// voices alone, and voices 1 and 3 for the capture buffers.
struct SpuVoiceSums {
    s32 dry_l, dry_r, rev_l, rev_r, guest_l, guest_r, e1, e3;
};
struct SpuShadowVoice;
// taps: the shadow mixer's entries of this frame, one per voice (null while it is off).
void spu_voices_frame(u32 nvoices, u32 noise_mask, u32 reverb_mask, SpuVoiceSums* sums, SpuShadowVoice* taps);
void sweep_env_step(SpuSweep* sweep, u16 reg);
void spu_noise_step(u32 ctrl);
void spu_key_on(u32 v);
void spu_key_off(u32 v);

// Reverb (spu_reverb.cpp).
void reverb_step(s32 in_l, s32 in_r, int enabled);

// Private voices and banks (spu_banks.cpp).
void spu_banks_reset(void);
const u8* spu_bank_block(u32 bank, u32 addr); // null when the bank cannot supply it

// Diagnostics (spu_diag.cpp).
void spu_event_record(u8 kind, u32 voice, u32 address);
void spu_diag_reset(void);
