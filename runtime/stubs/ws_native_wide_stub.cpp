// Stand-in for the native-wide primitive adjustments until they are built: nothing is drawn
// projectively and no primitive is changed. Their owner deletes this file.
#include "runtime/gpu/ws/ws_native_wide.h"

int native_wide_projective_draw(void) { return 0; }
int ws_nw_radial_mask_transform(s32*, s32*) { return 0; }
void ws_expand_fullscreen_rect(s32*, s32, s32*, s32) {}
