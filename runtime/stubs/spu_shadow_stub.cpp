// Stand-in for the SPU's float shadow mixer until it is built: always off, so the exact
// mix is what plays.
#include "runtime/media/spu/spu_shadow.h"

void spu_shadow_set_enabled(bool) {}
bool spu_shadow_enabled(void) { return false; }
void spu_shadow_reset(void) {}
void spu_shadow_process(s16*, u32) {}
