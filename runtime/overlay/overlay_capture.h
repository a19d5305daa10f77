// Overlay capture: JSON descriptions of guest code that ran in RAM (its bytes, the words
// executed and the words the dispatcher entered), written when a CD-ROM transfer is about
// to overwrite executed code (preservation), periodically while much time goes to
// interpreted RAM code (autocapture, which then asks the code provider to compile), at
// shutdown and on request. Each capture is published as the store file, kept under its
// signature in the store folder "<store>.d" and, with the history on, appended to the
// history file. Configured by start-up's overlay worker; everything else on the main thread.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/overlay/autocompile.h" // callers reach the autocompile's shutdown and busy test here too

// Configuration (start-up's overlay worker).
int overlay_capture_set_path(const char* path); // 1 stored, 0 refused (over 767 characters)
int overlay_capture_set_out_dir(const char* dir);
int overlay_capture_init(const char* dir);
void overlay_capture_set_enabled(int on);
int overlay_capture_configure_history(int on, const char* immutable_dir, const char* game_id);
const char* overlay_capture_path(void);

// The DMA hooks: before sector data overwrites RAM, and after it was written.
void overlay_capture_before_dma(u32 address, u32 length);
void overlay_capture_on_dma(u32 address, u32 length, const u8* bytes);

// A capture of the live state written on the calling thread: its signature, 0 when none.
u64 overlay_capture_write_current(const char* reason, u32 start, u32 end, int widen);
// The shutdown-or-manual capture of the whole RAM.
void overlay_capture_write_json(void);
int overlay_capture_count(void);
u32 overlay_capture_get_region_crc(u32 offset, u32 size);
// Shutdown: the periodic job is handed to the preservation writer, which drains its queue.
void overlay_capture_wait_pending(void);

// Autocapture (main thread, once per host frame).
void overlay_autocapture_set_enabled(int on);
void overlay_autocapture_tick(void);
void overlay_autocapture_shutdown(void);
void overlay_autocapture_get_status(int* enabled, u32* triggers, u64* dispatch_delta);
u64 overlay_autocapture_last_insns_delta(void);
void overlay_autocapture_get_futility(u32* multiplier, u32* futile);
const char* overlay_autocapture_gate_name(void);
u64 overlay_autocapture_ms_since_sample(void);
void overlay_autocapture_get_gates(int* active, int* writer_state, int* job, u32* job_failures,
                                   int* pending, u32* request_attempts);

// The clock the tick reads: the host frame (by default counted by the tick itself, which
// runs once per host frame) and milliseconds. Tests inject their own; null restores.
void overlay_autocapture_set_clock(u64 (*frames)(void), u64 (*ms)(void));
// Forgets every capture and autocapture state (tests), after joining the writers.
void overlay_capture_reset_for_tests(void);
