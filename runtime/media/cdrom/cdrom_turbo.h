// Load acceleration and its audio sink: whether disc loads may run faster than the drive
// and whether audio is then sunk instead of played. Start-up sets both from the game
// configuration and its policies. Not built yet: runtime/stubs/cdrom_turbo_stub.cpp stands
// in with both off.
#pragma once

extern int g_turbo_loads_enabled;
extern int g_turbo_audio_sink_enabled;
