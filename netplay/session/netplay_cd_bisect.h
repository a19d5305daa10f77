// What the CD-ROM drive's netplay bisect lines ask of the match: whether the CD bisect
// diagnostic is on for the current tick (the tick is netplay.h's). Not built yet:
// runtime/stubs/netplay_cd_bisect_stub.cpp stands in with no match (diagnostic off).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// 1 while the CD bisect diagnostic is enabled and the match's tick lies in its window.
int psx_netplay_cd_bisect_active(void);
