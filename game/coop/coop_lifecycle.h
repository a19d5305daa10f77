// Partner lifecycle: its options and resets, the carry-over decided at each player reset and
// the partner's inventory in the game's single progress block (state in coop_lifecycle_state.h).
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

// Reads the options and clears the whole lifecycle state.
void velk_coop_lifecycle_activate(void);
// Entry of the game's new-game start: the state but its options, stage memory, departure
// bytes, door wait, portal solid, view copies and guards (the warp's and flip's cleared).
void velk_coop_lifecycle_fresh_game(CPUState* cpu, uint32_t pc);
// At the game's player reset: what the partner carries into the next enrolment.
void velk_coop_lifecycle_reset(void);
// Seat switch in: the shared progress bytes into the partner's body; the partner's
// inventory into the guest; and back out.
void velk_coop_lifecycle_follow_progress(VelkCoopBody* second, uint32_t counterpart);
void velk_coop_lifecycle_project(void);
void velk_coop_lifecycle_restore(void);
// Around each local view's drawing: the inventory state kept and put back as it was.
void velk_coop_lifecycle_view_save(void);
void velk_coop_lifecycle_view_restore(void);
// 1 while the seat is hidden by a warp.
int velk_coop_lifecycle_hidden(int seat);
