// Binding capture as the front end routes input to it: each SDL event is offered to an
// active capture before Dear ImGui sees it, and a per-frame step completes pad captures by
// polling the listed pads.
#pragma once

struct LauncherModel;
struct LauncherPad;
union SDL_Event;

// True when a capture consumed the event.
bool try_capture(LauncherModel* model, const union SDL_Event* event);
void launcher_pad_capture_step(LauncherModel* model, const LauncherPad* pads, int count);
