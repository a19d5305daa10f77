// What the rollback driver does not build yet, as the host calls it: the ownership chain's
// confirmed frames still to replay (the host's present stage) and its step after every
// replayed frame. runtime/stubs/netplay_rb_resim_stub.cpp answers them (nothing left, nothing
// done).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

u32 psx_netplay_rb_confirmed_remaining(void);
void psx_netplay_rb_ownership_step(void);
