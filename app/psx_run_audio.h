// psx-run's audio: the host side of the SPU until the host shell exists. It installs the
// mid-frame pump and, with --audio, collects every frame the SPU produces (drained at each
// vblank and at the end of the run) for one 44,100 Hz 16-bit stereo WAV file.
#pragma once

// Before the run: path null keeps no output (the SPU still runs and catches up on time).
void psx_run_audio_begin(const char* path);
// At every vblank: takes what the SPU's output ring holds.
void psx_run_audio_vblank(void);
// After the run: catches the SPU up, takes the rest and writes the file; 0 when it cannot
// be written (nothing to do without a path gives 1).
int psx_run_audio_finish(void);
