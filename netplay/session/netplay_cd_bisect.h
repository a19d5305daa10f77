// What the CD-ROM drive's netplay bisect lines ask of the match: whether the CD bisect
// diagnostic is on for the current tick (the tick is netplay.h's): PSX_RB_CD_BISECT set and
// not "0", in a match, the tick inside the window (150..250, or "lo-hi") or armed after a media
// resume.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

int psx_netplay_cd_bisect_active(void);
