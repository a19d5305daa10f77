// What the runtime and the run's diagnostics take of the host frame (host/frame): the host
// frame counter, the runtime performance record (the present stage, its counters, the stack
// profile and the reactions to save states are host/present's), the audio state the host
// audio output reads and what pad sampling reads of the host frame.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Advanced once per guest frame by the host frame hook; diagnostic records copy its low 32
// bits and BIOS modules receive its address.
extern u64 s_frame_count;

// The runtime performance diagnostics (PSX_RUNTIME_PERF_DIAG): the frame-end stamp is the
// performance-counter tick at which the last host frame's body ended.
struct RuntimePerf {
    int enabled;
    u32 interval_ms;
    u64 counter_frequency;
    u64 last_frame_end;
};
extern RuntimePerf g_runtime_perf;

// The audio state the host frame hook writes and the host audio output reads
// (runtime/media/audio/host_audio.h); a snapshot load's resync flag is host/present's.
extern int s_audio_gate;               // 0 normal, 1 muted (the SPU keeps nothing), 2 sink
extern int sdl_audio_fadein_left;      // fade-in frames still to apply (1,764 when sound returns)
extern int g_audio_unmute_resync;      // the next adaptive pump re-bases its underrun count
extern u64 g_turbo_audio_sink_frames;  // frames discarded in sink mode

// Pad sampling's view of the host frame: player 1's gamepad buttons held in hotkey chords
// (bit n for SDL button n), and the input guard after a save-state action. The number of
// offline pads and the output rate are host settings (host_settings.h).
extern u32 g_p1_claimed_buttons;
bool savestate_input_guard_active(void);
// The gamepad shortcuts (host_keymap.h's numbers) that need no Back button: bit n for shortcut n.
extern u32 g_direct_shortcut_allowed;
