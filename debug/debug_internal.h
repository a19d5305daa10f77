// What the debug server's own files share: the start-up steps each file owns, the frame
// history's reader for the freeze dump, the request parsing the io thread and the poll both
// use, and the trace rings set up at start. Not for the command families (debug_cmd.h).
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

// Start-up probes read from the environment before the socket opens, and the rings set up
// after it listens (debug_probes.cpp).
void debug_probes_from_env(void);
void debug_rings_setup(void);
// The frame history (debug_frames.cpp): allocated by the ring set-up; the freeze dump reads it.
int debug_frames_alloc(void);
int debug_frames_allocated(void);
void debug_frames_reset_fingerprints(void);
// The fingerprint ring (k_debug_fingerprints entries, null before the set-up): the slot the
// next entry goes to and the entries ever written. Each entry is the frame counter after the
// frame, the nine accumulators (wr, pc, wc, ws, mmio, mc, sp, sc, qc) and the guest cycle.
inline constexpr u32 k_debug_fingerprints = 32768;
struct DebugFingerprint {
    u32 frame;
    u64 fp[9];
    u64 cycle;
};
const DebugFingerprint* debug_frames_fingerprints(u32* head, u64* total);
// The display ring's valid slots: their count and the smallest and largest frame among them
// (0 and 0 when none), after the renderer's pending reads of the ring are done.
u32 debug_frames_display_span(u32* oldest, u32* newest);
// The frame history's commands, in their table order (ended by a null name).
struct DebugCommand;
extern const DebugCommand k_debug_frame_commands[];
// The device families' tables (one file each).
extern const DebugCommand k_debug_cdrom_commands[];
extern const DebugCommand k_debug_spu_commands[];
extern const DebugCommand k_debug_dma_commands[];
extern const DebugCommand k_debug_sio_commands[];
extern const DebugCommand k_debug_card_commands[];
extern const DebugCommand k_debug_gpu_commands[];
extern const DebugCommand k_debug_disc_commands[];
extern const DebugCommand k_debug_machine_commands[];
extern const DebugCommand k_debug_devstate_commands[];
extern const DebugCommand k_debug_runtime_commands[];
extern const DebugCommand k_debug_guest_os_commands[];
extern const DebugCommand k_debug_dirty_ram_commands[];
extern const DebugCommand k_debug_calls_commands[];
extern const DebugCommand k_debug_dispatch_commands[];
// The video families: screenshots, video set-up, renderer settings, render passes, the video
// rings, GPU statistics, stereo and the head-mounted display.
extern const DebugCommand k_debug_shot_commands[];
extern const DebugCommand k_debug_video_commands[];
extern const DebugCommand k_debug_render_setting_commands[];
extern const DebugCommand k_debug_pass_commands[];
extern const DebugCommand k_debug_video_ring_commands[];
extern const DebugCommand k_debug_gpu_stat_commands[];
extern const DebugCommand k_debug_stereo_commands[];
// The layers above the machine: profiling, geometry correction and PGXP, widescreen and
// display with the widescreen probes, mods, resident packs, netplay, capture and presented
// images, and the native overlay loader with autocompile.
extern const DebugCommand k_debug_profile_commands[];
extern const DebugCommand k_debug_pgxp_commands[];
extern const DebugCommand k_debug_widescreen_commands[];
extern const DebugCommand k_debug_layer_commands[];
extern const DebugCommand k_debug_overlay_commands[];
// The control families: input overrides and routes, save states with turbo and run control,
// watches and write traces, cycle watch and PC probes, instruction-log freeze and register
// watches, freeze diagnosis, and the verifiers and traces.
extern const DebugCommand k_debug_input_commands[];
extern const DebugCommand k_debug_savestate_commands[];
extern const DebugCommand k_debug_watch_commands[];
extern const DebugCommand k_debug_probe_commands[];
extern const DebugCommand k_debug_insn_watch_commands[];
extern const DebugCommand k_debug_freeze_commands[];
extern const DebugCommand k_debug_verify_commands[];
// The dome probe's entries by count, highest first, equal counts in their slot order
// (a stable insertion sort over the three parallel arrays).
void debug_sort_probe_entries(u32* sites, u32* counts, u32* depths, u32 n);
// 1 while a capture mark holds the capture rings: the recorder stops filling the display ring.
int debug_capture_frozen(void);
// The phase sampler thread (debug_phase.cpp): started by debug_server_init, stopped and
// joined by debug_server_shutdown.
void phase_sampler_start(void);
void phase_sampler_stop(void);

// Runs one request line as the poll does (emulation thread): the reply text it made, valid
// until the next request. For tests and the fuzz target, which have no socket.
const char* debug_server_execute(const char* line, u64* length);
// Hands the running request's reply to the io thread now (a command that ends the process
// calls it before it stops the server); afterwards the poll hands over nothing.
void debug_server_reply_now(void);
// A table searched after the families' (tests and the fuzz target add commands of their own
// with it); null removes it.
struct DebugCommand;
void debug_command_set_extra(const DebugCommand* table);

// 1 when the line's "cmd" key is the text "ping" (any thread; debug_request.cpp).
int debug_request_is_ping(const char* line);

// Trace rings of the command families, allocated once by the ring set-up (lazily backed
// zero pages: untouched entries cost no memory). Entry sizes are the owning families'.
enum DebugRingId {
    DBG_RING_WTRACE,
    DBG_RING_WTRACE_BOOT,
    DBG_RING_WTRACE_ALL,
    DBG_RING_WTRACE_TRANS,
    DBG_RING_FN_ENTRY,
    DBG_RING_FN_EXIT,
    DBG_RING_CALL_FOCUS,
    DBG_RING_EVCB,
    DBG_RING_MMIO_TRACE,
    DBG_RING_GP1_TRACE,
    DBG_RING_MMIO_RTRACE,
    DBG_RING_COUNT
};
struct DebugRing {
    void* data; // null until set up, or when it could not be had
    u64 entries;
    u32 entry_bytes;
};
DebugRing* debug_ring(DebugRingId id);
// Fills a ring that was set up with 0 bytes (nothing when it was not).
void debug_ring_clear(DebugRingId id);
// The reset command of ring R: the ring filled with 0 bytes, the reply ok.
void send_ok(int id);
template <DebugRingId R> void debug_handle_ring_reset(int id, const char*)
{
    debug_ring_clear(R);
    send_ok(id);
}
