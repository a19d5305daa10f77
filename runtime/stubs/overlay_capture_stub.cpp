// Stand-in for overlay captures and the autocompile until they land: no capture and the
// autocompile never degraded nor busy. Their owners delete this file.

#include "runtime/overlay/overlay_capture.h"

void overlay_capture_before_dma(u32, u32) {}
void overlay_capture_on_dma(u32, u32, const u8*) {}

const char* autocompile_degraded_reason(void) { return nullptr; }
void autocompile_shutdown(void) {}
void overlay_autocapture_tick(void) {}
int autocompile_busy(void) { return 0; }
void overlay_autocapture_shutdown(void) {}
void overlay_capture_wait_pending(void) {}
void overlay_capture_write_json(void) {}
