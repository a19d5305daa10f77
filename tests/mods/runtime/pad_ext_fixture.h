// What the pad extension tests share: a controller source and a pad transform that answer
// what the test sets (and note what they were given), and the removal of every source and
// transform with their release frames spent, so each test starts with none.
#pragma once

#include "mods/runtime/pad_ext.h"

inline ZUDIvaControllerState s_state;
inline int s_source_calls;
inline int source_fixed(ZUDIvaControllerState* state)
{
    ++s_source_calls;
    *state = s_state;
    return 1;
}

inline ZUDIvaPadFrame s_seen;
inline ZUDIvaPadOutput s_answer;
inline int transform_fixed(const ZUDIvaPadFrame* frame, ZUDIvaPadOutput* out)
{
    s_seen = *frame;
    *out = s_answer;
    return 1;
}

inline void pad_ext_remove_all(void)
{
    for (u32 p = 0; p < 2; ++p) {
        psx_mod_set_controller_source(p, nullptr);
        psx_mod_set_pad_transform(p, nullptr);
    }
    mod_controller_source_reset();
    mod_pad_transform_reset();
    for (u32 p = 0; p < 2; ++p) {
        mod_controller_source_begin_frame();
        ZUDIvaControllerState st;
        s32 released;
        mod_controller_source_sample(p, &st, &released);
        ZUDIvaPadFrame f = {};
        ZUDIvaPadOutput o;
        mod_pad_transform_run(p, &f, nullptr, &o);
    }
}
