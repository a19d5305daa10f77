// Host audio output: the main thread's pump takes the SPU's 44,100 Hz frames after a catch-up,
// applies the fade-in and the host volume, and hands them to the rate-adaptive buffer that
// SDL's audio thread pulls (default) or to SDL's queue (CORVANE_AUDIO_LEGACY). Callers: the
// host shell's start-up, frame hook and teardown (psx-run --sound stands in for them) and the
// debug server's statistics. Owns the buffer, the device and the pump's static buffer.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Frames of the fade-in the frame hook arms when sound comes back.
enum : int { HOST_AUDIO_FADEIN_FRAMES = 1764 };

// CORVANE_AUDIO_LEGACY, read once.
bool audio_legacy_mode(void);

// The start-up order: the audio trace, SDL's audio, the device (none when headless) at the
// configured rate (44,100 Hz in legacy mode), the buffer holding buffer_ms (30-500), the
// mid-frame pump and the SPU's output gate, then one pump unless muted.
void sdl_audio_startup(int buffer_ms, int headless);
// Teardown: drops what is queued, closes the device and frees the buffer; the next start-up
// opens audio again.
void sdl_audio_shutdown(void);

// One pump; sink discards the frames and counts them in g_turbo_audio_sink_frames.
void sdl_audio_pump(int sink);
void sdl_audio_pump_midframe(void);
// The frame hook's mute: the first muted frame hands over up to 1,764 frames the SPU has,
// fading from the level the sound has reached (host volume x the fade-in so far) to 0.
void sdl_audio_fade_out_chunk(void);
// The ramp on count stereo frames: from volume/100 x (1 - fadein_left/1764) linearly to 0.
void audio_fade_out_apply(s16* frames, u32 count, int volume, int fadein_left);
// The SPU's output gate: non-zero while netplay or the self-check resimulates, or the gate
// is 1 (muted).
int spu_output_suppressed(void);

// Device callback of the rate-adaptive mode (SDL's audio thread, inside the device's lock).
void sdl_drc_callback(void* user, u8* buf, int len);

// For the debug server: rate-adaptive with the buffer ready fills the buffer's figures and
// returns 1; otherwise the legacy queue's (fill = queued bytes as ms) and returns whether a
// device is open.
int psx_audio_out_stats(double* fill_ms, double* target_ms, u64* underruns, u64* overflows,
                        double* correction, int* legacy, u32* host_rate);

extern u64 g_legacy_underruns;
extern u32 g_audio_host_rate;
