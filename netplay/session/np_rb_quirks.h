// The title's addresses the rollback driver knows: two code addresses a restored machine must
// not resume at, each replaced by the start of the same block wherever a resume address is
// stored or used.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct NpRbResumeRemap {
    u32 from, to;
};
inline constexpr NpRbResumeRemap k_np_rb_resume_remaps[] = {
    {0x8006CD54u, 0x8006CDA0u},
    {0x800768C8u, 0x80076880u},
};
