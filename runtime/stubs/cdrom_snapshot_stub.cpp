// Stand-in for the CD-ROM drive's snapshot section until it is built: a 4,935-byte record
// of zeros and a read of that size that changes nothing. The section's owner deletes this
// file.
#include "runtime/media/cdrom/cdrom_snapshot.h"

u32 cdrom_snapshot_bytes(void) { return 4935; }
void cdrom_snapshot_write(u8* out)
{
    for (u32 i = 0; i < 4935; i++)
        out[i] = 0;
}
int cdrom_snapshot_read(const u8* data, u32 size) { return data && size == 4935; }
