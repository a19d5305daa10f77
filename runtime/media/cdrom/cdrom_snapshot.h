// The CD-ROM drive's section of the machine snapshot, which the snapshot container stores
// under its own id and the rollback digests hash. Not built yet:
// runtime/stubs/cdrom_snapshot_stub.cpp stands in with an all-zero record of the section's
// size that changes nothing when read back.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

u32 cdrom_snapshot_bytes(void);
void cdrom_snapshot_write(u8* out);
int cdrom_snapshot_read(const u8* data, u32 size); // 1 restored, 0 refused (drive unchanged)
