// The audio trace: four PCM taps with counters at the points where audio changes hands,
// and a ring of audio events (pumps, underruns, mutes, SPU register writes, CD pushes, DMA
// blocks). Written by the SPU, DMA channel 4, the CD-ROM drive and the host audio output;
// read by the debug server and the host's cadence report. Nothing here changes the sound.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Taps.
enum : u32 {
    AUDIO_TAP_SPU_OUT = 0, // "spu_out": the SPU's final mix
    AUDIO_TAP_CD_IN = 1,   // "cd_in": CD audio pushed into the SPU
    AUDIO_TAP_HOST = 2,    // "host": what the host output takes
    AUDIO_TAP_VOICES = 3,  // the guest voices' sum before reverb, CD audio and main volume
    AUDIO_TAP_COUNT = 4,
};

// Event kinds.
enum : u16 {
    AUDIO_EV_SPU_WRITE = 1,   // value register address, extra the value
    AUDIO_EV_PUMP = 2,        // frames taken; queued bytes or fill in ms
    AUDIO_EV_QUEUE_CAP = 3,   // legacy queue above its cap: queued bytes
    AUDIO_EV_UNDERRUN = 4,    // 0 or new underruns; extra 0 legacy, 1 adaptive
    AUDIO_EV_MUTE = 5,        // extra the gate
    AUDIO_EV_UNMUTE = 6,      // fade-in frames; extra the gate
    AUDIO_EV_CD_PUSH = 7,     // guest cycle (low 32 bits); CD ring fill after the push
    AUDIO_EV_DMA_TO_SPU = 8,  // words; guest RAM start address
    AUDIO_EV_CD_SILENCE = 9,  // sector LBA; run length and first frame
    AUDIO_EV_PUMP_SINK = 10,  // frames discarded
    AUDIO_EV_DMA_FROM_SPU = 11, // words; guest RAM start address
};

struct AudioTraceEvent {
    u64 seq;
    u64 frames; // frames counted on tap 0 so far
    u32 host_frame;
    u16 kind;
    u16 zero;
    s32 value;
    u32 extra;
};
static_assert(sizeof(AudioTraceEvent) == 32);

struct AudioTraceStats {
    u64 frames[4];
    u64 nonsilent[4];
    u64 audible[4];
    s32 peak[4];
    u64 pump_calls, pump_skips, underruns;
    u32 queue_hiwater, queue_lowater; // low-water 0 when no pump was seen
    u64 mutes, unmutes, events;
};
static_assert(sizeof(AudioTraceStats) == 168);

void audio_trace_init(void);
void audio_trace_note_frame(u32 frame); // stamps later events with this host frame
// Counts count stereo frames on a tap: non-silent (a sample not 0), audible (a magnitude
// above 256) and the peak magnitude. Ignores a null pointer, a tap above 3 or a count below 1.
void audio_trace_pcm(u32 tap, const s16* frames, s32 count);
// The same for count frames known to be all zero: only the frame count moves.
void audio_trace_silence(u32 tap, s32 count);
void audio_trace_event(u16 kind, s32 value, u32 extra);
void audio_trace_get_stats(AudioTraceStats* out);
u64 audio_trace_tap_total(u32 tap);
u64 audio_trace_events_total(void);
// The newest min(total, max, 524,288) events, oldest first.
u32 audio_trace_events_get(AudioTraceEvent* out, u32 max);
void audio_trace_set_tap_rate(u32 tap, u32 rate);
u32 audio_trace_tap_rate(u32 tap);
int audio_trace_dump_wav(void); // -1: not offered
