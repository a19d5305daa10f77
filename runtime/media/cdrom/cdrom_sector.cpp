// CD-ROM sector delivery: reading one sector of a stream through the iso_ functions and
// deciding what it becomes (data in the 8-slot ring, XA audio for the SPU, or nothing), the
// end-of-file flag with auto pause, the last-sector record, and the guest's view of the
// current slot through the data FIFO, status bit 0x40 and DMA channel 3.
#include <cstring>

#include "host/host_shell.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/media/cdrom/cdrom_internal.h"

namespace {

constexpr u8 k_sub_eof = 0x80;
constexpr u8 k_sub_xa_audio = 0x44; // real time and audio

// Bits 4-5 must be zero (4-bit samples) and bits 2-3 zero or one (37.8 or 18.9 kHz): coding 0x05
// passes, 0x10 does not.
bool xa_coding_supported(u8 coding) { return ((coding >> 4) & 3) == 0 && ((coding >> 2) & 3) <= 1; }

// Packs the trace value: file 1, channel 2, coding 0x05 gives 0x00010205.
u32 xa_value(u8 file, u8 channel, u8 coding) { return coding | u32(channel) << 8 | u32(file) << 16; }

bool matches_filter(u8 file, u8 channel) { return file == g_cd.filter_file && channel == g_cd.filter_channel; }

// Fills the next slot with the sector; returns the slot.
CdSectorSlot& deliver(const u8* raw, const u8* user, int have_raw, s32 m, s32 s, s32 f)
{
    // ring_write names the newest slot, so it moves on before the fill and wraps from 7 to 0;
    // after a clear the first sector lands in slot 1. An unread slot in the way is overwritten and
    // only counted.
    const u32 at = (g_cd.ring_write + 1) & 7;
    CdSectorSlot& slot = g_cd.ring[at];
    if (slot.pos < slot.size)
        g_cd.ring_dropped++;
    // The whole slot is copied to the last-sector buffer below, so a shorter sector must not leave
    // an earlier one's bytes in its tail.
    std::memset(slot.data, 0, sizeof slot.data);
    if ((g_cd.mode_reg & CD_MODE_WHOLE_SECTOR) && have_raw) {
        // The 12 sync bytes are left out: the guest's data starts at the sector header.
        std::memcpy(slot.data, raw + 12, CD_SLOT_BYTES);
        slot.size = s32(CD_SLOT_BYTES);
    } else if (g_cd.mode_reg & CD_MODE_WHOLE_SECTOR) {
        // Without a raw image the header is made up from the position, as mode 2; the eight
        // subheader bytes stay zero from the clear.
        slot.data[0] = cd_bcd(u32(m));
        slot.data[1] = cd_bcd(u32(s));
        slot.data[2] = cd_bcd(u32(f));
        slot.data[3] = 2;
        std::memcpy(slot.data + 12, user, CD_USER_BYTES);
        slot.size = 12 + s32(CD_USER_BYTES);
    } else {
        std::memcpy(slot.data, user, CD_USER_BYTES);
        slot.size = s32(CD_USER_BYTES);
    }
    slot.pos = 0;
    g_cd.ring_write = at;
    std::memcpy(g_cd.last_sector_buffer, slot.data, CD_SLOT_BYTES);
    g_cd.last_sector_size = slot.size;
    cdrom_burst_note_sector();
    if (g_cd.warm_route_active)
        g_cd.warm_route_sectors++;
    return slot;
}

int dma_trace_on(void)
{
    static const int on = psx_switch_on("PSX_CD_DMA_TRACE");
    return on;
}

} // namespace

// An unreadable sector returns before any drive state is written, so the ring and the last-sector
// record keep the sector before it.
int read_sector_at(s32 m, s32 s, s32 f)
{
    const s32 lba = cd_msf_lba(m, s, f);
    static u8 raw[CD_RAW_SECTOR];
    u8 user_cooked[CD_USER_BYTES];
    const u8* user = user_cooked;
    int have_raw = 0;
    u8 raw_mode = 0, sub[4] = {0, 0, 0, 0};
    if (g_cd.iso_handle) {
        if (lba >= 0 && iso_read_raw_sector(g_cd.iso_handle, u32(lba), raw, CD_RAW_SECTOR)) {
            raw_mode = raw[15];
            // Mode 1 has no subheader: its user data follows the header directly.
            user = raw + (raw_mode == 1 ? 16 : 24);
            have_raw = 1;
            // For other modes and cooked reads the subheader stays zero, so such a sector never
            // counts as XA audio or end of file.
            if (raw_mode == 2)
                std::memcpy(sub, raw + 16, 4);
        } else if (lba < 0 || !iso_read_sector(g_cd.iso_handle, u32(lba), user_cooked, CD_USER_BYTES)) {
            return CD_SECTOR_UNREADABLE;
        }
    } else {
        // With no disc mounted the sector is zeros and still goes out as data, not as a read
        // error.
        std::memset(user_cooked, 0, sizeof user_cooked);
    }
    const u8 file = sub[0], channel = sub[1], submode = sub[2], coding = sub[3];
    const bool xa_audio = raw_mode == 2 && (submode & k_sub_xa_audio) == k_sub_xa_audio;
    const bool filter_on = g_cd.mode_reg & CD_MODE_XA_FILTER;

    bool delivered = false, played = false, data_path = true;
    int skip_reason = 0;
    // A filter mismatch drops the sector and a playable one goes to the SPU. With an unsupported
    // coding, XA mode off or the drive muted, it stays on the data path, where an active filter
    // still withholds it.
    if (xa_audio && (g_cd.mode_reg & CD_MODE_XA) && !g_cd.cd_muted) {
        if (filter_on && !matches_filter(file, channel)) {
            trace_cdrom('a', 0, xa_value(file, channel, coding), 0);
            skip_reason = 1;
            data_path = false;
        } else if (xa_coding_supported(coding)) {
            cd_play_xa_sector(raw, lba);
            played = true;
            skip_reason = 1;
            data_path = false;
        } else {
            trace_cdrom('X', 0, xa_value(file, channel, coding), 0);
        }
    }
    if (data_path) {
        if (xa_audio && filter_on)
            skip_reason = 1;
        else
            delivered = true;
    }
    // Both the end-of-file and audio bits are needed: submode 0xE4 qualifies, 0x64 does not. The
    // interrupt itself waits for a device step that finds no interrupt flag set.
    if ((submode & (k_sub_eof | 0x04)) == (k_sub_eof | 0x04) && (played || data_path)
        && (!filter_on || matches_filter(file, channel))) {
        g_cd.xa_data_end_pending = 1;
        if (g_cd.mode_reg & CD_MODE_AUTO_PAUSE) {
            // The status register is put back after the stop, so the auto pause does not show in
            // it yet.
            const u8 stat = g_cd.stat_reg;
            cd_stop_read_stream();
            g_cd.stat_reg = stat;
        }
    }

    const u8* recorded;
    if (delivered) {
        recorded = deliver(raw, user, have_raw, m, s, f).data;
    } else {
        // A sector that is played or skipped is still recorded, as user data with a zero tail.
        std::memcpy(g_cd.last_sector_buffer, user, CD_USER_BYTES);
        std::memset(g_cd.last_sector_buffer + CD_USER_BYTES, 0, CD_SLOT_BYTES - CD_USER_BYTES);
        g_cd.last_sector_size = s32(CD_USER_BYTES);
        recorded = g_cd.last_sector_buffer;
    }
    g_cd.last_sector_lba = lba;
    g_cd.last_sector_frame = u32(s_frame_count);
    g_cd.last_sector_mode = g_cd.mode_reg;
    g_cd.last_sector_have_raw = u8(have_raw);
    g_cd.last_sector_raw_mode = raw_mode;
    g_cd.last_sector_xa_file = file;
    g_cd.last_sector_xa_channel = channel;
    g_cd.last_sector_xa_submode = submode;
    g_cd.last_sector_xa_coding = coding;
    record_sector_history(delivered, played, skip_reason, recorded);
    trace_cdrom('S', 0, u32(lba), 0);
    if (!delivered)
        trace_cdrom('s', 0, coding | u32(submode) << 8 | u32(channel) << 16 | u32(file) << 24, 0);
    return delivered ? CD_SECTOR_DELIVERED : CD_SECTOR_NOT_DELIVERED;
}

void cd_ring_clear(void)
{
    for (CdSectorSlot& slot : g_cd.ring)
        slot.size = slot.pos = 0;
    g_cd.ring_read = g_cd.ring_write = 0;
}

int cd_slot_has_unread(void)
{
    const CdSectorSlot& slot = g_cd.ring[g_cd.ring_read];
    return slot.size > 0 && slot.pos < slot.size;
}

int cd_slot_check(void)
{
    if (cd_slot_has_unread())
        return 1;
    // A newer sector is in the ring but the read slot is used up. Nothing here moves ring_read,
    // and each check counts again, status polls included.
    if (g_cd.ring_read != g_cd.ring_write)
        g_cd.ring_starved++;
    return 0;
}

u8 cd_fifo_byte(void)
{
    // An exhausted slot reads as zero and its position stays put.
    if (!cd_slot_check())
        return 0;
    CdSectorSlot& slot = g_cd.ring[g_cd.ring_read];
    return slot.data[slot.pos++];
}

int cdrom_dma_ready(void)
{
    if (!(g_cd.request_reg & 0x80) || !cd_slot_check())
        return 0;
    const CdSectorSlot& slot = g_cd.ring[g_cd.ring_read];
    // A whole word must be left: at position 2,046 of 2,048 DMA is not ready, though status bit
    // 0x40 is still set.
    return slot.size - slot.pos >= 4;
}

u32 cdrom_dma_read(void)
{
    CdSectorSlot& slot = g_cd.ring[g_cd.ring_read];
    if (!(g_cd.request_reg & 0x80) || slot.size - slot.pos < 4)
        return 0;
    u32 w;
    // Earlier byte reads can leave the position unaligned, hence the copy.
    std::memcpy(&w, slot.data + slot.pos, 4);
    slot.pos += 4;
    if (dma_trace_on())
        trace_cdrom('D', 0, w, 4);
    return w;
}

u32 cdrom_dma_read_words(u32* out, u32 max)
{
    if (!(g_cd.request_reg & 0x80) || !cd_slot_check())
        return 0;
    CdSectorSlot& slot = g_cd.ring[g_cd.ring_read];
    // A transfer ends at the slot's last whole word and never runs into the next slot: with 8
    // bytes left and max 16 it returns 2.
    const u32 left = slot.size - slot.pos >= 4 ? u32(slot.size - slot.pos) / 4 : 0;
    const u32 n = max < left ? max : left;
    // This path must leave the same words and final position as the bulk copy below.
    if (dma_trace_on()) { // each entry holds the slot's position after its word
        for (u32 i = 0; i < n; i++) {
            std::memcpy(out + i, slot.data + slot.pos, 4);
            slot.pos += 4;
            trace_cdrom('D', 0, out[i], 4);
        }
        return n;
    }
    std::memcpy(out, slot.data + slot.pos, 4 * size_t(n));
    slot.pos += s32(4 * n);
    return n;
}

u32 cdrom_dma_sector_word_count(void)
{
    const CdSectorSlot& slot = g_cd.ring[g_cd.ring_read];
    // An empty slot answers with the size the current mode would give: 2,340 or 2,048 bytes.
    if (slot.size <= 0)
        return (g_cd.mode_reg & CD_MODE_WHOLE_SECTOR) ? 585 : 512;
    // Counts the whole slot, not what is left unread, rounded up: 2,060 bytes give 515 words.
    return u32(slot.size + 3) / 4;
}

s32 cdrom_get_setloc_lba(void) { return g_cd.setloc_lba; }
