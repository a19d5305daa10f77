// SPU diagnostics for the debug server: the SPU event ring (key-ons, key-offs, ends,
// loops, interrupts), fixed-layout records of the SPU's state and a copy of SPU RAM.
// Always on; nothing here changes the sound.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Event kinds and the names the debug server prints for them.
enum : u8 { SPU_EVENT_KEYON = 1, SPU_EVENT_KEYOFF, SPU_EVENT_END_STOP, SPU_EVENT_END_LOOP, SPU_EVENT_IRQ };
const char* spu_event_kind_name(u8 kind); // "KEYON" .. "IRQ"; "?" for another kind

struct SpuEvent {
    u64 seq;
    u32 host_frame;
    u8 kind;
    u8 voice; // 0-23 guest, 24-47 private, 0xFF for an interrupt
    u16 pitch;
    u32 address;
    u16 adsr1, adsr2, vol_l, vol_r; // the voice's register words; zero for an interrupt
};
static_assert(sizeof(SpuEvent) == 32);

u64 spu_event_total(void);
// The n = min(total, max, 1,048,576) newest events, oldest first; 0 for a null buffer.
u32 spu_event_get(SpuEvent* out, u32 max);
void spu_event_reset(void);

struct SpuDebugInfo {
    u16 ctrl;
    u32 active_mask; // sounding guest voices
    s16 main_l, main_r; // current main volume / 2
    s16 cd_l, cd_r;     // CD volume registers
    u64 key_on_count, render_frames, nonzero_frames;
    u32 last_peak, peak;
    u64 cd_frames, cd_push_frames, cd_overflow_frames, cd_underflow_frames;
};
static_assert(sizeof(SpuDebugInfo) == 80);

struct SpuVoiceState {
    u32 active;
    u16 vol_l, vol_r, pitch, start, adsr_lo, adsr_hi, repeat;
    u32 cur_addr, loop_addr;
    u8 flags, sample_idx;
    u16 phase; // low half of the pitch counter
    u16 env;
    u8 env_phase;
    s16 vol_cur_l, vol_cur_r;
};
static_assert(sizeof(SpuVoiceState) == 40);

struct SpuGlobalState {
    u16 ctrl, main_l, main_r;
    u32 kon, koff, pmon, non, eon, endx, active_mask;
    u8 irq_flag, reverb_on;
    u32 irq_addr, reverb_mbase, reverb_cur, capture_pos;
    u16 noise_lfsr, zero;
    u32 sweep_l_mask, sweep_r_mask, sweep_main;
};
static_assert(sizeof(SpuGlobalState) == 72);

// Fill the records (nothing for a null pointer); a voice above 23 gives zeros.
void spu_debug_info(SpuDebugInfo* out);
void spu_get_voice_state(u32 voice, SpuVoiceState* out);
void spu_get_global_state(SpuGlobalState* out);

// Copies min(length, 0x80000 - address) bytes of SPU RAM; 0 for an address above 0x7FFFF
// or a null buffer.
u32 spu_ram_peek(u32 address, void* buffer, u32 length);
