// Stand-in for SIO0's snapshot section until it is built: a 565-byte record of zeros
// (parts ending at 10, 38, 475, 533 and 565), the earlier layouts' sizes accepted, and a
// read that changes nothing. The section's owner deletes this file.
#include "runtime/ports/sio_snapshot.h"

u32 sio_snapshot_bytes(void) { return 565; }
void sio_snapshot_write(u8* out)
{
    for (u32 i = 0; i < 565; i++)
        out[i] = 0;
}
int sio_snapshot_validate(const u8* data, u32 size)
{
    return data && (size == 565 || size == 561 || size == 557 || size == 541);
}
int sio_snapshot_read(const u8* data, u32 size) { return sio_snapshot_validate(data, size); }
void sio_snapshot_section_ends(u32 out[5])
{
    const u32 ends[5] = { 10, 38, 475, 533, 565 };
    for (int i = 0; i < 5; i++)
        out[i] = ends[i];
}
