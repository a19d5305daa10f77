// SIO0's section of the machine snapshot (the port, both pads, the memory-card transfer and
// the port's pacing), which the snapshot container stores under its own id and the rollback
// digests hash by part. The reader also takes the three shorter layouts of earlier versions,
// and refuses a section whose slots, card data indexes or pad kinds are out of range.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

u32 sio_snapshot_bytes(void);
void sio_snapshot_write(u8* out);
// 1 for the running size and the shorter sizes of earlier layouts, when every field is in range.
int sio_snapshot_validate(const u8* data, u32 size);
int sio_snapshot_read(const u8* data, u32 size); // 1 restored, 0 refused (SIO unchanged)
// The ends of the section's parts: after the port state, the pads, the memory cards, the
// transfer machine and pacing, and the total size.
void sio_snapshot_section_ends(u32 out[5]);
