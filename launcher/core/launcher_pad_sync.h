// The launcher's pad list as the bindings see it: each frame the connected pads are matched to
// the players' sources and named, and before a launch the players' pads are fixed.
#pragma once

struct LauncherModel;
struct LauncherPad;

void launcher_binds_sync_psx_pad_sources(LauncherModel* model, const LauncherPad* pads, int count);
void launcher_binds_hydrate_snes_pad_names(LauncherModel* model, const LauncherPad* pads, int count);
void launcher_binds_prepare_psx_launch(LauncherModel* model, const LauncherPad* pads, int count);
