// The diagnostics plugin's side the co-op layer calls: its reset, the input-resolution step
// (recording or replaying each seat's pad word) and its snapshot readiness.
#pragma once

#include <cstdint>

void velk_diagnostics_reset(void);
// Records or replaces *word for seat 0 or 1; 1 while replaying.
int velk_diagnostics_resolve_input(int seat, uint16_t* word);
int velk_diagnostics_snapshot_ready(void);
