// Where card data goes: the summary of the first 32 completed card reads, and the card-data
// watch, which the DATA read arms with each card byte the guest takes during a read and the
// bus's guest stores check, recording the first store of that byte (the guest's copy). The
// bus tests one flag before calling in, so an unarmed watch costs a store nothing more.
#include <cstring>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/ports/sio_diag.h"

int g_card_data_writes_armed;

namespace {

SioReadSummary s_read_summary[SIO_READ_SUMMARY_RECORDS];
u32 s_read_summary_count;
u64 s_read_summary_seq;

struct {
    u8 value;
    s32 card_state, data_idx, slot;
} s_watch;
SioDataWatchRecord s_watch_ring[SIO_DATA_WATCH_RECORDS];
u32 s_watch_head;
u64 s_watch_seq;

} // namespace

void card_read_summary_record(s32 slot, u8 command, u16 sector, u8 checksum, s32 data_index, const u8* data)
{
    if (s_read_summary_count >= SIO_READ_SUMMARY_RECORDS)
        return;
    SioReadSummary& r = s_read_summary[s_read_summary_count++];
    r.seq = s_read_summary_seq++;
    r.cycle = psx_get_cycle_count();
    r.func = g_debug_current_func_addr;
    r.last_store = g_debug_last_store_pc;
    r.sector = sector;
    r.slot = (u8)slot;
    r.cmd = command;
    r.checksum = checksum;
    r.data_idx = (u8)data_index;
    r.dest = 0;
    std::memcpy(r.first, data, sizeof r.first);
}

u32 card_read_summary_get(const SioReadSummary** ring)
{
    if (ring)
        *ring = s_read_summary;
    return s_read_summary_count;
}

void card_read_summary_reset(void)
{
    std::memset(s_read_summary, 0, sizeof s_read_summary);
    s_read_summary_count = 0;
    s_read_summary_seq = 0;
}

void card_read_summary_set_dest(u32 dest)
{
    if (s_read_summary_count)
        s_read_summary[s_read_summary_count - 1].dest = dest;
}

void card_data_writes_arm(u8 value, s32 card_state, s32 data_index, s32 slot)
{
    s_watch.value = value;
    s_watch.card_state = card_state;
    s_watch.data_idx = data_index;
    s_watch.slot = slot;
    g_card_data_writes_armed = 1;
}

int card_data_writes_check(u32 phys, u32 value, u32 width)
{
    if (!g_card_data_writes_armed || (u8)value != s_watch.value)
        return 0;
    SioDataWatchRecord& r = s_watch_ring[s_watch_head];
    r.seq = s_watch_seq++;
    r.cycle = psx_get_cycle_count();
    r.addr = phys;
    r.last_store = g_debug_last_store_pc;
    r.func = g_debug_current_func_addr;
    r.value = value;
    r.card_state = (u16)s_watch.card_state;
    r.data_idx = (u8)s_watch.data_idx;
    r.width = (u8)width;
    r.slot = (u8)s_watch.slot;
    s_watch_head = (s_watch_head + 1) % SIO_DATA_WATCH_RECORDS;
    g_card_data_writes_armed = 0;
    return 1;
}

u32 card_data_writes_get(const SioDataWatchRecord** ring, u64* seq, u32* head)
{
    if (ring)
        *ring = s_watch_ring;
    if (seq)
        *seq = s_watch_seq;
    if (head)
        *head = s_watch_head;
    return (u32)(s_watch_seq < SIO_DATA_WATCH_RECORDS ? s_watch_seq : SIO_DATA_WATCH_RECORDS);
}

void card_data_writes_reset(void)
{
    std::memset(s_watch_ring, 0, sizeof s_watch_ring);
    s_watch_head = 0;
    s_watch_seq = 0;
    s_watch = {};
    g_card_data_writes_armed = 0;
}
