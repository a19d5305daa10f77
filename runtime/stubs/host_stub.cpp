// Stand-in for the host shell's frame counter until it is built: no frames are presented yet.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"

u64 s_frame_count;
