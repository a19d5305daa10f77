// Stand-in for the widescreen 2D background layers until they are built: the layout is
// taken and nothing is filled. The layer code deletes this file.
#include "runtime/gpu/ws/ws_bg2d.h"

void gpu_ws_bg2d_configure(u32, u32, u32, u32, u32, u32, u32, u32) {}
