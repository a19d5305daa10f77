// DMA controller registers and transfer start: MADR/BCR/CHCR of seven channels, DPCR and
// DICR with its edge-triggered interrupt 3, the start of each channel (block, burst and SPU
// words move at once with the completion deferred; MDEC, CD-ROM and linked lists move on
// the guest clock in psx_dma_progress.cpp), completion and cancellation. Called by the I/O
// dispatch; owns the controller state shared through psx_dma_internal.h.
#include <cstdio>
#include <cstring>

#include "host/diag/event_ring.h"
#include "host/psx_fatal.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mmio.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/dma/psx_dma_internal.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/spu/audio_trace.h"
#include "runtime/media/spu/spu.h"

// A store to CHCR with the busy bit set leads through try_execute and channel_work to the routine
// of that channel. GPU blocks and SPU words move there and leave a countdown, MDEC, CD-ROM and GPU
// lists only record a transfer to be carried on later, and channels 5 and 6 finish on the spot.
// Every normal finish goes through complete_transfer, which frees the channel and may raise
// interrupt 3. A CHCR store with the busy bit clear cancels instead.
int g_dma_exec_depth;
int g_dma_cur_ch = -1;
u32 g_dma_cur_madr;
u32 g_dma_cur_bcr;
u32 g_dma_initiator_pc;

DmaState g_dma;

// The entries are positional and must keep the order of the fields in DmaDevices.
static const DmaDevices k_default_devices = {
    gpu_write_gp0,
    gpu_set_gp0_source,
    gpu_read_gpuread,
    mdec_dma_write_ready,
    mdec_dma_read_ready,
    mdec_dma_write_word,
    mdec_dma_write_words,
    mdec_dma_read_word,
    cdrom_dma_sector_word_count,
    cdrom_dma_ready,
    cdrom_dma_read,
    cdrom_get_setloc_lba,
    spu_dma_write,
    spu_dma_read,
    cdrom_dma_read_words,
};
const DmaDevices* g_dma_dev = &k_default_devices;

// Kept per channel after the start returns, so words that move later can still be traced to the
// store that started them.
static u32 s_dma_ch_initiator_pc[7];

// Null selects the built-in devices again. The previous table is returned so that the caller can
// put it back.
const DmaDevices* dma_set_devices(const DmaDevices* devices)
{
    const DmaDevices* old = g_dma_dev;
    g_dma_dev = devices ? devices : &k_default_devices;
    return old;
}

u32 dma_channel_initiator_pc(int n) { return s_dma_ch_initiator_pc[n]; }

// Drops segment bits, wraps at the RAM size and aligns to a word. With a 2 MiB mask, 0x80200006
// becomes 0x00000004.
u32 dma_ram_address(u32 a) { return a & g_psx_ram_mask & 0x7FFFFCu; }

u32 dma_step_address(u32 a, u32 chcr)
{
    // Adding 0x7FFFFC is a step of -4 once masked. With a 2 MiB mask, stepping back from 0 lands
    // on 0x1FFFFC.
    return (a + ((chcr & DMA_CHCR_STEP_BACK) ? 0x7FFFFCu : 4u)) & g_psx_ram_mask & 0x7FFFFCu;
}

// Bit 15 forces the flag; otherwise it needs the enable in bit 23 and at least one channel flag in
// bits 24 to 30. It is worked out on demand, so the stored bit 31 is never relied on.
u32 dma_master_flag(u32 dicr) { return ((dicr & 0x8000u) || ((dicr & 0x800000u) && (dicr & 0x7F000000u))) ? 1u : 0u; }

u32 dma_get_dicr(void) { return (g_dma.dicr & 0x7FFFFFFFu) | (dma_master_flag(g_dma.dicr) << 31); }
u32 dma_get_dpcr(void) { return g_dma.dpcr; }

int dma_gpu_linked_list_active(void) { return g_dma.gpu_linked_list.active; }

int dma_cdrom_transfer_active(void)
{
    // The transfer record alone is not enough: the channel must also be busy, set to move towards
    // RAM and enabled in DPCR.
    const u32 chcr = g_dma.channels[3].chcr;
    return g_dma.cdrom_async.active && (chcr & DMA_CHCR_BUSY) && !(chcr & DMA_CHCR_TO_DEVICE) && dma_channel_enabled(3);
}

void dma_init(void)
{
    std::memset(&g_dma, 0, sizeof g_dma);
    // Bit 3 of each channel's nibble is its enable and is clear here, so no channel runs until the
    // guest writes DPCR. The device table is not reset.
    g_dma.dpcr = 0x07654321u;
    std::memset(s_dma_ch_initiator_pc, 0, sizeof s_dma_ch_initiator_pc);
    g_dma_exec_depth = 0;
    g_dma_cur_ch = -1;
    dma_diag_reset();
}

// ---- Completion and cancellation -------------------------------------------------------

void complete_transfer(int n)
{
    DmaChannel& c = g_dma.channels[n];
    const u32 dicr_before = dma_get_dicr(), istat_before = i_stat;
    // Clears bits 24 and 28, busy and trigger, which is how a polling guest sees the end.
    c.chcr &= 0xEEFFFFFFu;
    // The channel's flag is recorded only if both its own enable and the one in bit 23 are set.
    if ((g_dma.dicr >> (16 + n) & 1) && (g_dma.dicr & 0x800000u)) {
        const u32 was = dma_master_flag(g_dma.dicr);
        g_dma.dicr |= 1u << (24 + n);
        // The interrupt is raised only when the master flag goes from 0 to 1. If channel 4's flag
        // is still pending when channel 2 completes, channel 2's flag is set without a new
        // interrupt.
        if (!was)
            psx_irq_raise(3, (g_dma.dicr >> 24) & 0x7F);
    }
    dma_trace_record('C', n, 0, 0, 0, 0, dicr_before, istat_before);
    event_ring_record_aux(6, (u8)n, c.chcr);
    event_ring_record_aux(10, (u8)(n + 1), c.chcr);
}

// Forgets what is left of a transfer without a completion flag or interrupt; words already moved
// stay moved. CHCR is not touched, since the caller has just written it.
void cancel_async_transfer(int n)
{
    if (n == 0 || n == 1) {
        std::memset(&g_dma.mdec_async[n], 0, sizeof(DmaAsyncTransfer));
    } else if (n == 3) {
        if (g_dma.cdrom_async.active)
            dma_cdrom_history_close(0);
        std::memset(&g_dma.cdrom_async, 0, sizeof(DmaAsyncTransfer));
    } else if (n == 2 && g_dma.gpu_linked_list.active) {
        dma_gpu_ll_cancel_transfer();
    }
    std::memset(&g_dma.delayed_complete[n], 0, sizeof(DmaDelayedCompletion));
}

// ---- Start -----------------------------------------------------------------------------

static u32 word_count(int n)
{
    // The largest 16-bit products, 65536 * 65535 included, still fit in 32 bits.
    const DmaChannel& c = g_dma.channels[n];
    const u32 lo = c.bcr & 0xFFFFu, hi = c.bcr >> 16;
    const u32 mode = (c.chcr >> 9) & 3;
    if (n == 6)
        return lo ? lo : 0x10000u;
    // In block mode the GPU takes zeros literally: BCR 0x00100008 is 16 blocks of 8, or 128 words,
    // and a zero half gives no words at all.
    if (n == 2 && mode == 1)
        return lo * hi;
    u32 base = lo ? lo : 0x10000u;
    // A zero block size on the CD-ROM channel means the length of the current sector, as the drive
    // reports it.
    if (n == 3 && lo == 0)
        base = g_dma_dev->cdrom_dma_sector_word_count();
    // Outside the GPU case a zero block count is taken as one block.
    return mode == 1 ? base * (hi ? hi : 1u) : base;
}

// Block transfers and sector-sized CD-ROM transfers above 2 MiB cannot be meant: stop.
static void validate_transfer_length(int n, u32 words)
{
    if (words <= DMA_MAX_BLOCK_WORDS)
        return;
    // Static, so the text stays valid after this function returns.
    static char reason[160];
    const DmaChannel& c = g_dma.channels[n];
    std::snprintf(reason, sizeof reason,
        "DMA ch%d insane transfer length 0x%X words (MADR=0x%08X BCR=0x%08X CHCR=0x%08X)", n, words, c.madr, c.bcr,
        c.chcr);
    psx_crash_note(reason);
    psx_fatal_halt(reason);
}

// Completion of a transfer whose words have all moved: counted down on the guest clock,
// at once in a render pass.
static void defer_completion(int n, u32 words, u64 cycles)
{
    // Device time stands still in a render pass, so a countdown started there would not run out.
    if (g_psx_render_pass_active) {
        complete_transfer(n);
        return;
    }
    // A delay too long for 32 bits is capped, where a plain cast would wrap it into a short one.
    g_dma.delayed_complete[n] = { 1, words, cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)cycles };
    event_ring_record_aux(8, (u8)n, g_dma.channels[n].chcr);
}

static void start_async(DmaAsyncTransfer* t, u32 words)
{
    t->active = 1;
    t->total_words = t->remaining_words = words;
    t->credit = 0;
}

static void gpu_work(u32 words)
{
    DmaChannel& c = g_dma.channels[2];
    const u32 mode = (c.chcr >> 9) & 3;
    u32 a = dma_ram_address(c.madr);
    // Reading from the GPU is carried out only in block mode; in other modes the channel completes
    // without moving a word.
    if (!(c.chcr & DMA_CHCR_TO_DEVICE) && mode != 1) {
        complete_transfer(2);
        return;
    }
    if (words == 0) {
        c.madr = a;
        complete_transfer(2);
        return;
    }
    for (u32 i = 0; i < words; i++) {
        g_dma_cur_madr = a;
        if (c.chcr & DMA_CHCR_TO_DEVICE) {
            const u32 w = psx_read_word(a);
            // The source address is set before the word is written, so the GPU side can tie the
            // word to where it came from.
            g_dma_dev->gpu_set_gp0_source(a);
            g_dma_dev->gpu_write_gp0(w);
        } else {
            psx_write_word(a, g_dma_dev->gpu_read_gpuread());
        }
        a = dma_step_address(a, c.chcr);
    }
    // MADR shows its final address at once, while the busy bit stays set until the delay, one
    // cycle per word, has passed.
    c.madr = a;
    defer_completion(2, words, words);
}

static void cdrom_work(u32 words)
{
    DmaChannel& c = g_dma.channels[3];
    if (c.chcr & DMA_CHCR_TO_DEVICE) {
        // A transfer towards the drive is dropped: the channel becomes free, with no completion
        // flag or interrupt.
        c.chcr &= ~(DMA_CHCR_BUSY | DMA_CHCR_TRIGGER);
        return;
    }
    DmaAsyncTransfer& t = g_dma.cdrom_async;
    // A second start while words are still due leaves the running transfer's counts alone.
    if (t.active)
        return;
    start_async(&t, words);
    t.start_address = dma_ram_address(c.madr);
    dma_cdrom_history_open();
    // With no words to move, nothing later would finish the transfer, so it is closed and
    // completed here.
    if (words == 0) {
        dma_cdrom_history_close(1);
        std::memset(&t, 0, sizeof t);
        std::memset(&g_dma.delayed_complete[3], 0, sizeof(DmaDelayedCompletion));
        complete_transfer(3);
    }
}

static void spu_work(u32 words)
{
    DmaChannel& c = g_dma.channels[4];
    const u32 start = dma_ram_address(c.madr);
    u32 a = start;
    for (u32 i = 0; i < words; i++) {
        g_dma_cur_madr = a;
        if (c.chcr & DMA_CHCR_TO_DEVICE)
            g_dma_dev->spu_dma_write(psx_read_word(a));
        else
            psx_write_word(a, g_dma_dev->spu_dma_read());
        a = dma_step_address(a, c.chcr);
    }
    c.madr = a;
    audio_trace_event((c.chcr & DMA_CHCR_TO_DEVICE) ? AUDIO_EV_DMA_TO_SPU : AUDIO_EV_DMA_FROM_SPU, (s32)words, start);
    // Each word costs 48 cycles, so 16 words complete after 768. The product is taken in 64 bits
    // so that it cannot wrap before it is capped.
    defer_completion(4, words, (u64)words * 48u);
}

static void channel5_work(u32 words)
{
    DmaChannel& c = g_dma.channels[5];
    u32 a = dma_ram_address(c.madr);
    // No device is attached to this channel here: words from RAM are read and discarded, and words
    // towards RAM are written as zero.
    for (u32 i = 0; i < words; i++) {
        g_dma_cur_madr = a;
        if (c.chcr & DMA_CHCR_TO_DEVICE)
            (void)psx_read_word(a);
        else
            psx_write_word(a, 0);
        a = dma_step_address(a, c.chcr);
    }
    c.madr = a;
    complete_transfer(5);
}

// Ordering-table clear: each entry links to the one 4 bytes below, the last ends the list.
static void otc_work(void)
{
    // MADR 0x1000 with a count of 3 writes 0xFFC at 0x1000, 0xFF8 at 0xFFC and the end marker at
    // 0xFF8. The loop covers all entries but the last, so a count of 1 writes just the marker.
    // MADR itself is not moved.
    const DmaChannel& c = g_dma.channels[6];
    u32 n = c.bcr & 0xFFFFu;
    if (n == 0)
        n = 0x10000u;
    u32 a = c.madr & g_psx_ram_mask & 0x7FFFFFu;
    for (u32 i = 1; i < n; i++) {
        g_dma_cur_madr = a & 0x7FFFFCu;
        psx_write_word(a & 0x7FFFFCu, (a - 4) & 0xFFFFFCu);
        a = (a - 4) & g_psx_ram_mask & 0x7FFFFCu;
    }
    psx_write_word(a & 0x7FFFFCu, DMA_LIST_END);
    complete_transfer(6);
}

static void channel_work(int n, u32 words)
{
    DmaChannel& c = g_dma.channels[n];
    switch (n) {
    case 0:
    case 1: {
        DmaAsyncTransfer& t = g_dma.mdec_async[n];
        // An MDEC transfer still under way keeps its counts, and the new start is ignored.
        if (t.active)
            return;
        start_async(&t, words);
        t.start_address = 0;
        if (n == 0)
            mdec_debug_dma_in_start(dma_ram_address(c.madr));
        else
            mdec_debug_dma_out_start(dma_ram_address(c.madr));
        t.started = 1;
        return;
    }
    case 2:
        // Matches sync mode 2 with the direction towards the GPU, which is a linked list; every
        // other setting is handled as plain words.
        if ((c.chcr & 0x601u) == 0x401u)
            dma_gpu_ll_begin_transfer();
        else
            gpu_work(words);
        return;
    case 3:
        cdrom_work(words);
        return;
    case 4:
        spu_work(words);
        return;
    case 5:
        channel5_work(words);
        return;
    default:
        otc_work();
        return;
    }
}

static void try_execute(int n)
{
    DmaChannel& c = g_dma.channels[n];
    if (!(c.chcr & DMA_CHCR_BUSY) || !dma_channel_enabled(n))
        return;
    // Sync mode 0 (channel 6 has no other) waits for the trigger bit as well.
    if (((c.chcr >> 9) & 3) == 0 && !(c.chcr & DMA_CHCR_TRIGGER))
        return;
    // Only the trigger is cleared; busy remains until completion or cancellation.
    c.chcr &= ~DMA_CHCR_TRIGGER;
    const u32 words = word_count(n);
    dma_trace_record('S', n, words, 0, 0, 0, dma_get_dicr(), i_stat);
    event_ring_record_aux(5, (u8)n, c.chcr);
    event_ring_record_aux(9, (u8)(n + 1), words);
    const bool linked_list = n == 2 && (c.chcr & 0x601u) == 0x401u;
    const bool sector_count = n == 3 && (c.bcr & 0xFFFFu) == 0;
    // A list has no length up front, and a plain count from BCR cannot pass 65536 words, so only
    // block products and sector sizes are checked.
    if (!linked_list && (((c.chcr >> 9) & 3) == 1 || sector_count))
        validate_transfer_length(n, words);
    s_dma_ch_initiator_pc[n] = g_debug_last_store_pc;
    g_dma_initiator_pc = g_debug_last_store_pc;
    g_dma_exec_depth++;
    // Names the running channel while its words move through the bus; it returns to -1 afterwards.
    g_dma_cur_ch = n;
    g_dma_cur_madr = c.madr;
    g_dma_cur_bcr = c.bcr;
    channel_work(n, words);
    g_dma_exec_depth--;
    g_dma_cur_ch = -1;
}

// ---- Register access ---------------------------------------------------------------------

static bool channel_register(u32 address, int* n, u32* reg)
{
    // Each channel takes 16 bytes. 0x1F8010A8 is offset 0x28, so channel 2, register 2, its CHCR.
    // The outputs are left unset when the result is false.
    if (address < 0x1F801080u || address >= 0x1F8010F0u)
        return false;
    *n = (int)((address - 0x1F801080u) >> 4);
    *reg = (address >> 2) & 3;
    return true;
}

u32 dma_read(u32 address)
{
    int n;
    u32 reg;
    if (address & 3) {
        g_io_openbus_reads++;
        return 0;
    }
    if (channel_register(address, &n, &reg)) {
        const DmaChannel& c = g_dma.channels[n];
        switch (reg) {
        case 0:
            return c.madr;
        case 1:
            return c.bcr;
        case 2:
            if (n == 2)
                dma_gpu_stats_note_chcr_read();
            // The ordering-table channel reads back with its fixed bits set, whatever was stored.
            return n == 6 ? c.chcr | DMA_OTC_CHCR_FIXED : c.chcr;
        default:
            return 0;
        }
    }
    if (address == 0x1F8010F0u)
        return g_dma.dpcr;
    if (address == 0x1F8010F4u)
        return dma_get_dicr();
    g_io_openbus_reads++;
    return 0;
}

static void write_dicr(u32 v, u32 m)
{
    const u32 before = dma_get_dicr(), istat_before = i_stat;
    const u32 old = g_dma.dicr;
    const u32 w = m & DMA_DICR_WRITABLE;
    u32 nv = (old & ~w) | (v & w);
    // Writing 1 to a channel flag acknowledges it. With flags 0x0C000000, a write of 0x04000000
    // leaves 0x08000000.
    nv &= ~(v & m & 0x7F000000u);
    g_dma.dicr = nv;
    // Turning the enable back on over a pending flag raises the interrupt too, but only if the
    // master flag was clear before the write.
    if (!dma_master_flag(old) && ((v & w & 0x8000u) || ((nv & 0x800000u) && (nv & 0x7F000000u))))
        psx_irq_raise(3, (nv >> 24) & 0x7F);
    dma_trace_record('W', -1, 0, 0x1F8010F4u, v, m, before, istat_before);
}

// The mask marks the bits a store really covers, so narrower stores leave the rest of the register
// as it was.
void dma_write_masked(u32 address, u32 value, u32 mask)
{
    int n;
    u32 reg;
    if (address & 3) {
        g_io_openbus_writes++;
        return;
    }
    if (channel_register(address, &n, &reg)) {
        DmaChannel& c = g_dma.channels[n];
        u32* r = reg == 0 ? &c.madr : reg == 1 ? &c.bcr : reg == 2 ? &c.chcr : nullptr;
        if (!r)
            return;
        *r = (*r & ~mask) | (value & mask);
        if (reg == 0)
            c.madr &= DMA_MADR_BITS;
        else if (reg == 2 && n == 6)
            c.chcr &= DMA_OTC_CHCR_BITS;
        // A store that does not cover the busy bit changes the register but neither starts nor
        // cancels anything.
        if (reg != 2 || !(mask & DMA_CHCR_BUSY))
            return;
        if (!(value & DMA_CHCR_BUSY))
            cancel_async_transfer(n);
        else
            try_execute(n);
        return;
    }
    if (address == 0x1F8010F0u) {
        g_dma.dpcr = (g_dma.dpcr & ~mask) | (value & mask);
        return;
    }
    if (address == 0x1F8010F4u) {
        write_dicr(value, mask);
        return;
    }
    g_io_openbus_writes++;
}

void dma_write(u32 address, u32 value) { dma_write_masked(address, value, 0xFFFFFFFFu); }
