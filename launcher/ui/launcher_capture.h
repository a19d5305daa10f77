// Binding capture as the front end routes input to it: each SDL event is offered to an
// active capture before Dear ImGui sees it, and a per-frame step completes pad captures by
// polling the listed pads. UI thread only.
#pragma once

#include <cstdint>

struct LauncherModel;
struct LauncherPad;
union SDL_Event;

// True when a capture consumed the event (every event while a key, pad, assist, hotkey or
// camera capture is armed); false when none is.
bool try_capture(LauncherModel* model, const union SDL_Event* event);
// The pad the player being configured captures from: 1 with its instance id in *instance,
// 0 when the player has no particular pad (any pad), -1 when the player is not a gamepad
// player or the pad is not connected.
int launcher_pad_capture_resolve(const LauncherModel* model, const LauncherPad* pads, int count, int32_t* instance);
// After the pads are polled: ends the release wait of a pad at rest, and completes a d-pad
// capture of the console from the pad's held buttons alone.
void launcher_pad_capture_step(LauncherModel* model, const LauncherPad* pads, int count);

// Capture steps the grids share: a pad input stored into the capture (kind 1 button, 2 axis
// with direction +1/-1), then map-all advanced or the capture ended; and the end of a
// release wait for an event from the pad `instance`, given the resolve result and pad.
void store_captured_pad_input(LauncherModel* model, int kind, int index, int direction);
void end_release_wait(LauncherModel* model, int32_t instance, int resolved, bool analog_console,
                      int32_t resolved_instance);
