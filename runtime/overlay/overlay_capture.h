// Overlay captures and the autocompile as the DMA controller, the host frame and the end of
// the run reach them.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Overlay capture of code a device transfer is about to overwrite, and of what it wrote.
void overlay_capture_before_dma(u32 address, u32 length);
void overlay_capture_on_dma(u32 address, u32 length, const u8* bytes);

// Why the overlay autocompile runs degraded, or null when it does not.
const char* autocompile_degraded_reason(void);
// The end of the run: the autocompile jobs and the automatic capture stop, pending captures
// are waited for and the capture record is written.
void autocompile_shutdown(void);
// The host frame's per-frame turn of the automatic capture; whether an overlay compile runs.
void overlay_autocapture_tick(void);
int autocompile_busy(void);
void overlay_autocapture_shutdown(void);
void overlay_capture_wait_pending(void);
void overlay_capture_write_json(void);
