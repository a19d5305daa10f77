// DMA diagnostics for the debug server: the 16,384-entry trace of starts, completions and
// DICR writes, and the state summary. Written on the emulation thread without allocation;
// nothing in emulation reads them.
#include <cstring>

#include "host/host_shell.h"
#include "runtime/core/dma/psx_dma_diag.h"
#include "runtime/core/dma/psx_dma_internal.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"

static DmaTraceRecord s_trace[DMA_TRACE_ENTRIES];
static u64 s_trace_seq;

void dma_trace_record(u32 kind, int channel, u32 words, u32 reg, u32 value, u32 mask, u32 dicr_before, u32 istat_before)
{
    DmaTraceRecord& r = s_trace[s_trace_seq & (DMA_TRACE_ENTRIES - 1)];
    r = {};
    r.sequence = s_trace_seq++;
    r.frame = (u32)s_frame_count;
    r.kind = kind;
    r.channel = channel;
    r.words = words;
    r.reg_address = reg;
    r.value = value;
    r.mask = mask;
    if (channel >= 0) {
        const DmaChannel& c = g_dma.channels[channel];
        r.madr = c.madr;
        r.bcr = c.bcr;
        r.chcr = c.chcr;
    }
    r.dpcr = g_dma.dpcr;
    r.dicr_before = dicr_before;
    r.dicr_after = dma_get_dicr();
    r.istat_before = istat_before;
    r.istat_after = i_stat;
    r.func_addr = g_debug_current_func_addr;
    r.last_store_pc = g_debug_last_store_pc;
}

u64 dma_debug_get_trace(const DmaTraceRecord** ring)
{
    if (ring)
        *ring = s_trace;
    return s_trace_seq;
}

// Only the records written since the last clear can be non-zero (one per sequence number, from
// the ring's start), so a ring never written keeps its pages untouched.
void dma_debug_clear_trace(void)
{
    std::memset(s_trace, 0, (s_trace_seq < DMA_TRACE_ENTRIES ? s_trace_seq : DMA_TRACE_ENTRIES) * sizeof s_trace[0]);
    s_trace_seq = 0;
}

void dma_diag_reset(void)
{
    dma_debug_clear_trace();
    dma_debug_clear_cdrom_history();
}

void dma_debug_get_state(DmaDebugState* out)
{
    std::memset(out, 0, sizeof *out);
    out->dpcr = g_dma.dpcr;
    out->dicr = dma_get_dicr();
    for (int n = 0; n < 7; n++) {
        DmaChannelDebug& d = out->channels[n];
        const DmaChannel& c = g_dma.channels[n];
        d.madr = c.madr;
        d.bcr = c.bcr;
        d.chcr = c.chcr;
        const DmaAsyncTransfer* t = n < 2 ? &g_dma.mdec_async[n] : n == 3 ? &g_dma.cdrom_async : nullptr;
        const DmaDelayedCompletion& dc = g_dma.delayed_complete[n];
        d.completion_pending = dc.pending;
        if (t && t->active) {
            d.transfer_pending = 1;
            d.words_left = t->remaining_words;
            d.cycles_or_credit = t->credit;
        } else if (n == 2 && g_dma.gpu_linked_list.active) {
            d.transfer_pending = 1;
            d.cycles_or_credit = g_dma.gpu_linked_list.wait_cycles;
        } else if (dc.pending) {
            d.cycles_or_credit = dc.cycles;
        }
    }
}
