// The CD-ROM drive's section of the machine snapshot, which the snapshot container stores
// under its own id and the rollback digests hash: 4,944 bytes, deadlines as cycles left,
// the current sector slot; the reader also takes the 4,935-byte layout without the XA
// volumes and the unconsumed Setloc, and refuses fields that would index outside the FIFOs
// or sector buffers.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

u32 cdrom_snapshot_bytes(void);
void cdrom_snapshot_write(u8* out);
int cdrom_snapshot_read(const u8* data, u32 size); // 1 restored, 0 refused (drive unchanged)
int cdrom_snapshot_size_ok(u32 size);               // 1 for the two sizes the reader takes
