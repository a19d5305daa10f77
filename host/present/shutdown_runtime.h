// The one full shutdown before the process ends normally: netplay, rewind, the memory
// cards, the overlay machinery, audio, the controllers and the debug server, in a fixed
// order. Every way out but a crash calls it first (the normal end, a netplay end outside a
// lobby match, a window close in the event drain or a pause loop). The calls go through one
// table in call order, so tests put recorders behind it. Main thread.
#pragma once

#include "debug/debug_server.h"
#include "netplay/session/netplay.h"
#include "runtime/media/audio/host_audio.h"
#include "runtime/overlay/overlay.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/memcard.h"
#include "runtime/ports/psx_local_mouse.h"
#include "runtime/snapshot/savestate.h"

// X(member, function), in the order shutdown_runtime calls them. The audio step closes the
// device and frees the rate-adaptive buffer, each only when it was made.
#define SHUTDOWN_STEPS(X)                                       \
    X(psx_local_mouse_clear, ::psx_local_mouse_clear)           \
    X(psx_netplay_shutdown, ::psx_netplay_shutdown)             \
    X(psx_rewind_shutdown, ::psx_rewind_shutdown)               \
    X(memcard_flush_all, ::memcard_flush_all)                   \
    X(autocompile_shutdown, ::autocompile_shutdown)             \
    X(overlay_autocapture_shutdown, ::overlay_autocapture_shutdown) \
    X(overlay_capture_wait_pending, ::overlay_capture_wait_pending) \
    X(overlay_capture_write_json, ::overlay_capture_write_json) \
    X(sdl_audio_shutdown, ::sdl_audio_shutdown)                 \
    X(close_controller, ::close_controller)                     \
    X(debug_server_shutdown, ::debug_server_shutdown)

struct ShutdownSteps {
#define SHUTDOWN_MEMBER(name, fn) void (*name)(void);
    SHUTDOWN_STEPS(SHUTDOWN_MEMBER)
#undef SHUTDOWN_MEMBER
};
extern const ShutdownSteps k_shutdown_steps_real;
extern const ShutdownSteps* g_shutdown_steps; // the real table unless a test swaps it

void shutdown_runtime(void);
