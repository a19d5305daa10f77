// Stand-in for the host frame's services until it is built: no frame presented yet, the
// performance diagnostics off, the audio state at its start (sound on, no fade-in or resync
// pending), no hotkey chord, no save-state input guard and no direct gamepad shortcut. The
// host frame deletes this file.
#include "host/host_shell.h"

u64 s_frame_count;
RuntimePerf g_runtime_perf;

int s_audio_gate;
int sdl_audio_fadein_left;
int g_audio_unmute_resync;
u64 g_turbo_audio_sink_frames;
u32 g_p1_claimed_buttons;
bool savestate_input_guard_active(void) { return false; }
u32 g_direct_shortcut_allowed;
