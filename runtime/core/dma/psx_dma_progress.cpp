// The DMA controller on guest time: dma_advance moves the MDEC and CD-ROM transfers as
// their devices allow and their banked cycles pay for, steps the GPU linked list and
// counts down deferred completions; the event distances tell the device scheduler when it
// is next needed. Also the host's CD-ROM writes and the CD-ROM history and log.
#include <algorithm>
#include <cstring>

#include "host/host_shell.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/dma/psx_dma_diag.h"
#include "runtime/core/dma/psx_dma_internal.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/overlay/overlay.h"

// Guest cycles enter through dma_advance, are banked as credit in the running MDEC and CD-ROM
// transfers and are spent as words move: one cycle a word for MDEC input and CD-ROM, fourteen for
// MDEC output. A transfer that runs out of words clears its own record and any deferred completion
// of its channel, then calls complete_transfer. The event distances read the same g_dma records
// without changing them, so they must agree with the costs and stop conditions of the advance
// functions. While words are stored, the g_dma_cur_* globals describe the access in progress.
// Credit saturates instead of wrapping.
static u32 credit_add(u32 credit, u32 cycles) { return cycles > 0xFFFFFFFFu - credit ? 0xFFFFFFFFu : credit + cycles; }

// Callers test only a transfer's start offset, so one that begins below 0x1C0000 and runs into the
// window still counts as outside it. Transfers starting inside are neither captured as overlays
// nor logged.
static bool in_bios_window(u32 p) { return p >= 0x1C0000u && p < 0x200000u; }

// Bytes from a RAM offset to the end of RAM, at most want.
static u32 ram_span(u32 p, u64 want)
{
    if (p >= g_psx_ram_size)
        return 0;
    // The wanted size is 64-bit so that four times a word count cannot wrap before it is clamped.
    // With 0x200000 bytes of RAM, offset 0x1FFFF0 and 0x40 wanted give 0x10.
    return (u32)std::min<u64>(want, g_psx_ram_size - p);
}

// ---- CD-ROM history and log --------------------------------------------------------------

static CdromDmaHistoryEntry s_cd_history[DMA_CD_HISTORY_ENTRIES];
// Counts the entries closed since the last clear. Its low bits also pick the next slot, so
// DMA_CD_HISTORY_ENTRIES must be a power of two.
static u64 s_cd_history_seq;
static CdromDmaHistoryEntry cdrom_dma_active_entry;
static int cdrom_dma_history_active;

struct CdDmaLogEntry {
    s32 lba;
    u32 address, length;
};
static CdDmaLogEntry cd_dma_log[DMA_CD_LOG_ENTRIES];
static u64 cd_dma_log_total;
// Used as an index without a mask: it wraps by itself after 65,535. The array must be that long,
// and the reader's mask finds the same slots only if DMA_CD_LOG_ENTRIES is exactly 65,536.
static u16 cd_dma_log_head;

static void cd_state(u8 out[12])
{
    // Status, mode, data request, 0, then the current sector's read position and size.
    CdromDebugSnapshot st;
    cdrom_debug_snapshot(&st);
    const u8 head[4] = {st.stat, st.mode, st.request, 0};
    const u32 pos = u32(st.sector_pos), len = u32(st.sector_size);
    std::memcpy(out, head, 4);
    std::memcpy(out + 4, &pos, 4);
    std::memcpy(out + 8, &len, 4);
}

// Copies the start address and word count from g_dma.cdrom_async, so that record must be filled in
// before this is called. Opening again while an entry is still open replaces it without storing it
// in the ring.
void dma_cdrom_history_open(void)
{
    CdromDmaHistoryEntry& e = cdrom_dma_active_entry;
    std::memset(&e, 0, sizeof e);
    const DmaChannel& c = g_dma.channels[3];
    e.sequence = s_cd_history_seq;
    e.frame_start = e.frame_end = (u32)s_frame_count;
    e.start_address = e.current_address = g_dma.cdrom_async.start_address;
    e.words = g_dma.cdrom_async.total_words;
    e.bcr = c.bcr;
    e.chcr = c.chcr;
    e.dpcr = g_dma.dpcr;
    e.dicr_start = dma_get_dicr();
    e.istat_start = i_stat;
    e.func_addr = g_debug_current_func_addr;
    e.last_store_pc = g_debug_last_store_pc;
    cd_state(e.cd_start);
    e.lba = cdrom_get_delivered_lba();
    cdrom_dma_history_active = 1;
}

static void history_note_word(u32 address, u32 word)
{
    if (!cdrom_dma_history_active)
        return;
    CdromDmaHistoryEntry& e = cdrom_dma_active_entry;
    if (e.words_moved < 16)
        e.first_words[e.words_moved] = word;
    // A ring of the latest 16 words. After 20 words, slots 0 to 3 hold words 16 to 19 and the
    // oldest kept word is in slot 4, which is words_moved & 15.
    e.last_words[e.words_moved & 15] = word;
    e.words_moved++;
    e.current_address = address;
}

void dma_cdrom_history_close(int completed)
{
    if (!cdrom_dma_history_active)
        return;
    CdromDmaHistoryEntry& e = cdrom_dma_active_entry;
    e.frame_end = (u32)s_frame_count;
    e.dicr_end = dma_get_dicr();
    e.istat_end = i_stat;
    e.completed = (u8)completed;
    cd_state(e.cd_end);
    // An entry reaches the ring only here, so a transfer still running is not visible to readers
    // of the history.
    s_cd_history[s_cd_history_seq & (DMA_CD_HISTORY_ENTRIES - 1)] = e;
    s_cd_history_seq++;
    cdrom_dma_history_active = 0;
}

u64 dma_debug_get_cdrom_history(const CdromDmaHistoryEntry** ring)
{
    if (ring)
        *ring = s_cd_history;
    // The pointer is to the live ring, not a copy. The newest entry is at the returned count minus
    // one, masked by the ring size; a count of 0 means there is none.
    return s_cd_history_seq;
}

// As the DMA trace: only the entries written since the last clear are cleared.
void dma_debug_clear_cdrom_history(void)
{
    const u64 written = s_cd_history_seq < DMA_CD_HISTORY_ENTRIES ? s_cd_history_seq : DMA_CD_HISTORY_ENTRIES;
    std::memset(s_cd_history, 0, written * sizeof s_cd_history[0]);
    s_cd_history_seq = 0;
    // Drops the open entry as well: the remaining words of a running transfer go unrecorded until
    // the next open.
    cdrom_dma_history_active = 0;
}

static void cd_log_append(s32 lba, u32 address, u32 length)
{
    cd_dma_log[cd_dma_log_head++] = { lba, address, length };
    cd_dma_log_total++;
}

u64 cd_dma_log_get_total(void) { return cd_dma_log_total; }

void cd_dma_log_get_entry(u64 index, s32* lba, u32* address, u32* length)
{
    // Only the newest DMA_CD_LOG_ENTRIES indexes are still held. An overwritten or future index
    // reads as sector -1 with zero address and length.
    const bool kept = index < cd_dma_log_total && cd_dma_log_total - index <= DMA_CD_LOG_ENTRIES;
    const CdDmaLogEntry e = kept ? cd_dma_log[index & (DMA_CD_LOG_ENTRIES - 1)] : CdDmaLogEntry { -1, 0, 0 };
    if (lba)
        *lba = e.lba;
    if (address)
        *address = e.address;
    if (length)
        *length = e.length;
}

// ---- MDEC --------------------------------------------------------------------------------

static void finish_async_mdec_transfer(int n, u32 address, u32 total)
{
    if (n == 0)
        mdec_debug_dma_in_end(address, total);
    else
        mdec_debug_dma_out_end(address, total);
    // Both records are cleared before complete_transfer, so it finds the channel idle here. A
    // deferred completion left pending would make the loop in dma_advance complete the channel a
    // second time.
    std::memset(&g_dma.mdec_async[n], 0, sizeof(DmaAsyncTransfer));
    std::memset(&g_dma.delayed_complete[n], 0, sizeof(DmaDelayedCompletion));
    complete_transfer(n);
}

// Channel 0 must have the to-device bit set and channel 1 must have it clear; the other two
// combinations are wrong.
static bool mdec_wrong_direction(int n) { return ((g_dma.channels[n].chcr & DMA_CHCR_TO_DEVICE) != 0) != (n == 0); }
static int mdec_ready(int n) { return n == 0 ? g_dma_dev->mdec_dma_write_ready() : g_dma_dev->mdec_dma_read_ready(); }

static void advance_mdec_channel(int n, u32 cycles)
{
    DmaAsyncTransfer& t = g_dma.mdec_async[n];
    DmaChannel& c = g_dma.channels[n];
    if (!t.active || !dma_channel_busy(n) || !dma_channel_enabled(n))
        return;
    // A transfer set up in the wrong direction ends at once with no words moved, whether or not
    // the device is ready. dma_cycles_to_internal_event returns 1 for this case so that the step
    // comes promptly.
    if (mdec_wrong_direction(n)) {
        finish_async_mdec_transfer(n, dma_ram_address(c.madr), t.total_words);
        return;
    }
    // Returning before the credit is added means that time spent waiting for the device does not
    // pay for words later.
    if (!mdec_ready(n))
        return;
    t.credit = credit_add(t.credit, cycles);
    const u32 cost = n == 0 ? 1 : 14;
    if (t.credit < cost)
        return;
    // Unspent credit stays banked. For channel 1, a credit of 30 allows two words and leaves 2; if
    // the device gives only one word, 16 remains.
    u32 allowed = t.credit / cost, moved = 0;
    u32 a = dma_ram_address(c.madr);
    if (n == 0 && !(c.chcr & DMA_CHCR_STEP_BACK)) {
        while (moved < allowed && t.remaining_words && g_dma_dev->mdec_dma_write_ready()) {
            // Each run stops at the end of RAM because the device reads straight from the host
            // buffer; the masked address then wraps for the next run. No room, or a device that
            // takes nothing, ends the loop and leaves the rest for a later step.
            const u32 room = ram_span(a, 0xFFFFFFFFu) / 4;
            if (room == 0)
                break;
            const u32 offer = std::min({ t.remaining_words, allowed - moved, room });
            const u32 took = std::min(
                g_dma_dev->mdec_dma_write_words(reinterpret_cast<const u32*>(memory_get_ram_ptr() + a), offer), offer);
            if (took == 0)
                break;
            moved += took;
            t.remaining_words -= took;
            a = (a + 4 * took) & g_psx_ram_mask & 0x7FFFFCu;
        }
    } else {
        // Output words are stored through the bus, so the channel, its block register and the
        // initiating PC are published first. Input lands in this branch only when stepping
        // backwards, since a descending run cannot be passed as one ascending array.
        if (n == 1) {
            g_dma_cur_ch = 1;
            g_dma_cur_bcr = c.bcr;
            g_dma_initiator_pc = dma_channel_initiator_pc(1);
        }
        while (moved < allowed && t.remaining_words && mdec_ready(n)) {
            g_dma_cur_madr = a;
            if (n == 0)
                g_dma_dev->mdec_dma_write_word(psx_read_word(a));
            else
                psx_write_word(a, g_dma_dev->mdec_dma_read_word());
            moved++;
            t.remaining_words--;
            a = dma_step_address(a, c.chcr);
        }
        g_dma_cur_ch = -1;
    }
    if (moved == 0)
        return;
    t.credit -= moved * cost;
    // The guest-visible address register doubles as the resume point: the next step starts from
    // it.
    c.madr = a;
    if (t.remaining_words == 0)
        finish_async_mdec_transfer(n, a, t.total_words);
}

// ---- CD-ROM ------------------------------------------------------------------------------

static void advance_cdrom(u32 cycles)
{
    DmaAsyncTransfer& t = g_dma.cdrom_async;
    DmaChannel& c = g_dma.channels[3];
    // As with the MDEC, no credit is banked while the drive has no data ready or the channel is
    // disabled.
    if (!t.active || !dma_channel_busy(3) || (c.chcr & DMA_CHCR_TO_DEVICE) || !dma_channel_enabled(3)
        || !g_dma_dev->cdrom_dma_ready())
        return;
    t.credit = credit_add(t.credit, cycles);
    g_dma_cur_ch = 3;
    g_dma_cur_bcr = c.bcr;
    g_dma_initiator_pc = dma_channel_initiator_pc(3);
    // Holds only until the first word moves, so the capture runs while RAM still has the contents
    // about to be overwritten.
    if (t.remaining_words == t.total_words && !in_bios_window(t.start_address))
        overlay_capture_before_dma(t.start_address, ram_span(t.start_address, 4ull * t.remaining_words));
    u32 a = dma_ram_address(c.madr), moved = 0;
    bool drained = false; // the device said it had no word (the per-word loop must not ask again)
    if (!(c.chcr & DMA_CHCR_STEP_BACK) && g_dma_dev->cdrom_dma_read_words) {
        // Runs of words through the bus in one go when it would take each without an
        // observer: the same words, stores, history, marks and device reads as below.
        u32 words[512];
        while (t.remaining_words && moved < t.credit) {
            // Limited by the words left, the credit, the end of RAM and the local buffer. With 585
            // words left, credit for 1,000 and ample RAM, full reads come as 512 and then 73.
            const u32 want = std::min({t.remaining_words, t.credit - moved, ram_span(a, 4ull * 512) / 4});
            if (!psx_dma_ram_words_unobserved(a, want))
                break;
            const u32 n = g_dma_dev->cdrom_dma_read_words(words, want);
            if (n == 0) {
                drained = true;
                break;
            }
            g_dma_cur_madr = a + 4 * (n - 1);
            psx_dma_ram_store_words(a, words, n);
            for (u32 i = 0; i < n; i++)
                history_note_word(a + 4 * i, words[i]);
            dirty_ram_mark_executable_words(a, n);
            t.remaining_words -= n;
            moved += n;
            a = (a + 4 * n) & g_psx_ram_mask & 0x7FFFFCu;
        }
    }
    // Handles backward steps, observed addresses and devices without a block read. It also
    // continues after a run that stopped for an observer.
    while (!drained && t.remaining_words && moved < t.credit && g_dma_dev->cdrom_dma_ready()) {
        const u32 w = g_dma_dev->cdrom_dma_read();
        g_dma_cur_madr = a;
        psx_write_word(a, w);
        history_note_word(a, w);
        dirty_ram_mark_executable_range(a, 4);
        t.remaining_words--;
        moved++;
        a = dma_step_address(a, c.chcr);
    }
    t.credit -= moved;
    c.madr = a;
    if (t.remaining_words)
        return;
    // Closed before complete_transfer, so the entry's final DICR and I_STAT are the values from
    // before this completion is signalled.
    dma_cdrom_history_close(1);
    const u32 start = t.start_address;
    // A backward transfer is left out because its data lies below the start address, while the log
    // and the capture describe a range going up from it.
    if (t.total_words && !(c.chcr & DMA_CHCR_STEP_BACK) && !in_bios_window(start)) {
        const s32 lba = g_dma_dev->cdrom_get_setloc_lba();
        const u32 length = ram_span(start, 4ull * t.total_words);
        if (lba >= 0)
            cd_log_append(lba, start, length);
        if (length)
            overlay_capture_on_dma(start, length, memory_get_ram_ptr() + start);
    }
    std::memset(&t, 0, sizeof t);
    std::memset(&g_dma.delayed_complete[3], 0, sizeof(DmaDelayedCompletion));
    complete_transfer(3);
}

// ---- The step ----------------------------------------------------------------------------

// Nothing in flight: no transfer runs, no list walks and no completion waits. The device
// service asks on every step, most often between two register accesses of a polling guest.
static bool dma_quiet(void)
{
    const DmaDelayedCompletion* c = g_dma.delayed_complete; // seven, unrolled
    static_assert(sizeof g_dma.delayed_complete / sizeof *c == 7);
    const u8 pending
        = c[0].pending | c[1].pending | c[2].pending | c[3].pending | c[4].pending | c[5].pending | c[6].pending;
    // Looks at the active flags alone: a transfer held up by a disabled channel or a device that
    // is not ready still counts as in flight.
    return !(pending | g_dma.mdec_async[0].active | g_dma.mdec_async[1].active | g_dma.cdrom_async.active
             | g_dma.gpu_linked_list.active);
}

void dma_advance(u32 cycles)
{
    if (cycles == 0)
        return;
    if (dma_quiet()) {
        g_dma_cur_ch = -1;
        return;
    }
    g_dma_exec_depth++;
    advance_mdec_channel(0, cycles);
    advance_mdec_channel(1, cycles);
    dma_gpu_ll_step(cycles);
    advance_cdrom(cycles);
    for (int n = 0; n < 7; n++) {
        DmaDelayedCompletion& d = g_dma.delayed_complete[n];
        if (!d.pending)
            continue;
        // A countdown equal to the step completes in it: with 100 left, a step of 99 leaves 1 and
        // a step of 1 completes. The device service relies on this when it stops one cycle before
        // an event.
        if (cycles < d.cycles) {
            d.cycles -= cycles;
        } else {
            // Emptied before the call, so a new deferral made by complete_transfer for this
            // channel would not be wiped.
            d = {};
            complete_transfer(n);
        }
    }
    g_dma_cur_ch = -1;
    g_dma_exec_depth--;
}

// ---- Event distances ---------------------------------------------------------------------

static bool async_running(int n, const DmaAsyncTransfer& t)
{
    return t.active && t.remaining_words && dma_channel_busy(n) && dma_channel_enabled(n);
}

// The result is 0xFFFFFFFF when nothing is due. A transfer waiting on its device adds no distance.
// A deferred completion may yield 0, which the device service raises to 1.
u32 dma_cycles_to_internal_event(void)
{
    u32 d = 0xFFFFFFFFu;
    if (dma_quiet())
        return d;
    for (int n = 0; n < 2; n++) {
        const DmaAsyncTransfer& t = g_dma.mdec_async[n];
        if (!async_running(n, t))
            continue;
        if (mdec_wrong_direction(n))
            return 1;
        if (n == 0 && g_dma_dev->mdec_dma_write_ready())
            d = 1;
        // The time until the next word is paid for, not until the transfer ends: a credit of 5
        // gives 9 cycles.
        if (n == 1 && g_dma_dev->mdec_dma_read_ready())
            d = std::min(d, t.credit >= 14 ? 1u : 14u - t.credit);
    }
    const DmaAsyncTransfer& cd = g_dma.cdrom_async;
    if (async_running(3, cd)) {
        if (g_dma.channels[3].chcr & DMA_CHCR_TO_DEVICE)
            return 1;
        if (g_dma_dev->cdrom_dma_ready())
            d = 1;
    }
    if (g_dma.gpu_linked_list.active && dma_channel_busy(2) && dma_channel_enabled(2))
        d = std::min(d, dma_gpu_ll_cycles_to_event(&g_dma.gpu_linked_list));
    for (const DmaDelayedCompletion& c : g_dma.delayed_complete)
        d = std::min(d, c.pending ? c.cycles : 0xFFFFFFFFu);
    return d;
}

static u32 cycles_to_irq(u32 interrupt_mask, bool deliverable_only)
{
    if (!(interrupt_mask & 8))
        return 0xFFFFFFFFu;
    const u32 dicr = g_dma.dicr;
    // Delivery needs the DICR master enable, bit 23, and the channel's own enable at bit 16 + n.
    // For channel 3 that is bit 19, so 0x880000 passes.
    auto counts = [&](int n) { return !deliverable_only || ((dicr & 0x800000u) && (dicr >> (16 + n) & 1)); };
    // Counts one cycle a word on every channel, so for MDEC output it is only a lower bound: 100
    // words with no credit give 100, though moving them costs 1,400.
    auto left
        = [](const DmaAsyncTransfer& t) { return t.remaining_words > t.credit ? t.remaining_words - t.credit : 0u; };
    u32 d = 0xFFFFFFFFu;
    for (int n = 0; n < 2; n++)
        if (g_dma.mdec_async[n].active && g_dma.mdec_async[n].remaining_words && counts(n))
            d = std::min(d, left(g_dma.mdec_async[n]));
    if (g_dma.cdrom_async.active && g_dma.cdrom_async.remaining_words && counts(3))
        d = std::min(d, left(g_dma.cdrom_async));
    if (counts(2))
        d = std::min(d, dma_gpu_ll_cycles_to_event(&g_dma.gpu_linked_list));
    for (int n = 0; n < 7; n++)
        if (g_dma.delayed_complete[n].pending && counts(n))
            d = std::min(d, g_dma.delayed_complete[n].cycles);
    return d;
}

u32 dma_cycles_to_irq(u32 interrupt_mask) { return cycles_to_irq(interrupt_mask, false); }
// Used for idle skipping, where a completion that DICR keeps from raising an interrupt must not
// end the skip.
u32 dma_cycles_to_deliverable_irq(u32 interrupt_mask) { return cycles_to_irq(interrupt_mask, true); }

// ---- Host CD-ROM writes ------------------------------------------------------------------

int dma_host_cdrom_write(u32 address, const void* words, u32 length, s32 lba)
{
    if ((address & 3) || (length & 3) || (!words && length > 0))
        return 0;
    const u32 p = address & g_psx_ram_mask & 0x7FFFFCu;
    // Written as a subtraction so that a large length cannot overflow the test. A range past the
    // end of RAM is refused, not wrapped; a zero length at a valid address succeeds and touches
    // nothing.
    const int valid = p < g_psx_ram_size && g_psx_ram_size - p >= length;
    if (length == 0 || !valid)
        return valid;
    // The current-access globals are saved and put back at the end, so a call made during another
    // transfer does not disturb its context.
    const int saved_ch = g_dma_cur_ch;
    const u32 saved_madr = g_dma_cur_madr, saved_bcr = g_dma_cur_bcr;
    g_dma_exec_depth++;
    g_dma_cur_ch = 3;
    g_dma_cur_bcr = length / 4;
    const bool window = in_bios_window(p);
    // The first capture must see the old bytes and the one after the loop the new ones, so the
    // stores have to stay between them.
    if (!window)
        overlay_capture_before_dma(p, length);
    const u8* src = static_cast<const u8*>(words);
    for (u32 i = 0; i < length; i += 4) {
        u32 w;
        // Copied bytewise because the host buffer need not be aligned for 32-bit reads.
        std::memcpy(&w, src + i, 4);
        g_dma_cur_madr = p + i;
        psx_write_word(p + i, w);
    }
    dirty_ram_mark_executable_range(p, length);
    if (!window) {
        if (lba >= 0)
            cd_log_append(lba, p, length);
        overlay_capture_on_dma(p, length, memory_get_ram_ptr() + p);
    }
    g_dma_cur_ch = saved_ch;
    g_dma_cur_madr = saved_madr;
    g_dma_cur_bcr = saved_bcr;
    g_dma_exec_depth--;
    return 1;
}
