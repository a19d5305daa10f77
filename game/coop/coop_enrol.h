// Partner enrolment: when the partner may be created beside the first player, the creation
// itself (which sets the core's `enrolled`), the carry-over and arrival that end it, and the
// camera limits of one seat run in the other's context.
#pragma once

#include "game/coop/coop_core.h"

int velk_coop_lifecycle_can_enroll(void);
// 1 when the partner was created.
int velk_coop_enroll(CPUState* cpu);
void velk_coop_lifecycle_enrolled(CPUState* cpu);
void velk_coop_spawn_facing_right(void);
void velk_coop_lifecycle_camera_bounds(CPUState* cpu, int seat);
