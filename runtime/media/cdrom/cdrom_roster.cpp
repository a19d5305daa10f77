// The disc roster and the lid sequence of a disc swap or reinsert: the read stream, CD
// audio and XA stop, the lid opens with its interrupt (at once, or after the guest's next
// acknowledge), the disc commands fail until the device step closes the lid 67,737,600
// cycles later. The roster is host state: neither drive resets nor snapshots touch it.
#include "runtime/media/cdrom/cdrom_roster.h"

#include <cstring>

#include "runtime/core/irq/psx_device_service.h"
#include "runtime/media/cdrom/cdrom_internal.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/snapshot/savestate.h"

namespace {

constexpr size_t k_path_bytes = 1024;

char s_disc_roster[CDROM_ROSTER_MAX][k_path_bytes];
int s_disc_roster_count;
int s_disc_selected;

void open_lid(void)
{
    psx_devices_forget_distance(); // a swap from the host's menu comes between device steps
    cd_stop_read_stream();
    cd_stop_cdda();
    cd_reset_xa();
    spu_cd_audio_reset();
    g_cd.stat_reg = CD_STAT_SHELL_OPEN | CD_STAT_ERROR;
    g_cd.lid.close_due = cd_now() + CDROM_LID_OPEN_CYCLES;
    g_cd.lid.is_open = 1;
    g_cd.lid.shell_latch = 1;
    g_cd.lid_irq_pending = 1;
    cd_present_lid_open_irq_if_ready();
    trace_cdrom('O', 0, CDROM_LID_OPEN_CYCLES, 0);
}

} // namespace

void cdrom_disc_roster_set(const char* const* paths, int count, int selected)
{
    s_disc_roster_count = 0;
    s_disc_selected = 0;
    if (!paths || count <= 0)
        return;
    for (int i = 0; i < count && i < CDROM_ROSTER_MAX; i++) {
        const char* p = paths[i];
        if (!p || std::strlen(p) >= k_path_bytes)
            continue;
        std::memcpy(s_disc_roster[s_disc_roster_count++], p, std::strlen(p) + 1);
    }
    if (selected >= 1 && selected <= s_disc_roster_count)
        s_disc_selected = selected;
}

int cdrom_disc_roster_count(void) { return s_disc_roster_count; }

const char* cdrom_disc_roster_path(int n)
{
    return n >= 1 && n <= s_disc_roster_count ? s_disc_roster[n - 1] : nullptr;
}

int cdrom_disc_selected(void) { return s_disc_selected; }

int cdrom_mounted_sector_count(void) { return g_cd.iso_handle ? int(iso_sector_count(g_cd.iso_handle)) : 0; }
int cdrom_mounted_track_count(void) { return g_cd.iso_handle ? iso_track_count(g_cd.iso_handle) : 0; }

int cdrom_disc_select(int n)
{
    const char* path = cdrom_disc_roster_path(n);
    if (!path || !path[0])
        return 0;
    open_lid();
    iso_close(g_cd.iso_handle);
    g_cd.iso_handle = iso_open(path);
    if (!g_cd.iso_handle) {
        s_disc_selected = 0;
        return 0;
    }
    cd_ring_clear();
    g_cd.request_reg &= 0x7F;
    g_cd.last_sector_lba = -1;
    g_cd.last_sector_size = 0;
    g_cd.setloc_lba = -1;
    cd_warm_route_disarm();
    s_disc_selected = n;
    savestate_set_disc_scope(s_disc_roster_count < 2 ? 0 : n);
    trace_cdrom('M', u32(n), 1, 0);
    return 1;
}

void debug_force_cd_reinsert(void) { open_lid(); }
