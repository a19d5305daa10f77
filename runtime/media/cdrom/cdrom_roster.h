// The disc roster of a multi-disc game and the disc swap: start-up stores the set's image
// paths with the booted disc's index; a swap opens the lid, mounts another roster disc and
// lets the lid close two seconds of guest time later, as a player swapping discs would;
// the reinsert is the same lid sequence on the same disc. The debug server and the host
// hotkey call these between guest steps. The roster survives drive resets.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

constexpr int CDROM_ROSTER_MAX = 8;
constexpr u32 CDROM_LID_OPEN_CYCLES = 67737600; // two seconds of the guest clock

// Of the first eight paths, each non-null one of at most 1,023 characters is kept in order;
// selected (1-based) counts only when it names a stored entry.
void cdrom_disc_roster_set(const char* const* paths, int count, int selected);
int cdrom_disc_roster_count(void);
const char* cdrom_disc_roster_path(int n); // 1-based; null outside the roster
int cdrom_disc_selected(void);             // 0 when none is known
int cdrom_mounted_sector_count(void);      // 0 when no disc is mounted
int cdrom_mounted_track_count(void);
// Swaps to roster disc n: 1 done; 0 for an index outside the roster (nothing changes) or an
// image that cannot be opened (the lid closes onto an empty drive).
int cdrom_disc_select(int n);
void debug_force_cd_reinsert(void);
