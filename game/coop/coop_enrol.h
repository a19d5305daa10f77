// Partner enrolment: when the partner may be created beside the first player, and the
// creation itself (which sets the core's `enrolled`).
#pragma once

#include "game/coop/coop_core.h"

int velk_coop_lifecycle_can_enroll(void);
// 1 when the partner was created.
int velk_coop_enroll(CPUState* cpu);
