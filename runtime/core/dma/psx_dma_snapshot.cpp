// The DMA section of the machine snapshot: 253 packed little-endian bytes holding the
// channel registers, DPCR, DICR, the MDEC and CD-ROM transfers, the linked-list walk and the
// deferred completions. A record is parsed and checked whole before anything is applied,
// so a refused one leaves the running controller untouched.
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "runtime/core/dma/psx_dma_internal.h"

namespace {

struct Writer {
    u8* p;
    void u8v(u8 v) { *p++ = v; }
    void u32v(u32 v)
    {
        for (int i = 0; i < 4; i++)
            *p++ = (u8)(v >> (8 * i));
    }
};

struct Reader {
    const u8* p;
    u8 u8v() { return *p++; }
    u32 u32v()
    {
        u32 v = 0;
        for (int i = 0; i < 4; i++)
            v |= (u32)*p++ << (8 * i);
        return v;
    }
};

// One field list for both directions.
template <class IO, class State, class F8, class F32> void fields(IO& io, State& s, F8 b, F32 w)
{
    for (auto& c : s.channels) {
        w(io, c.madr);
        w(io, c.bcr);
        w(io, c.chcr);
    }
    w(io, s.dpcr);
    w(io, s.dicr);
    auto async = [&](auto& t) {
        b(io, t.active);
        b(io, t.started);
        w(io, t.total_words);
        w(io, t.remaining_words);
        w(io, t.credit);
        w(io, t.start_address);
    };
    async(s.mdec_async[0]);
    async(s.mdec_async[1]);
    async(s.cdrom_async);
    auto& l = s.gpu_linked_list;
    b(io, l.active);
    b(io, l.phase);
    b(io, l.node_accepted);
    b(io, l.aborted);
    w(io, l.start_address);
    w(io, l.node_address);
    w(io, l.next_address);
    w(io, l.node_words);
    w(io, l.word_index);
    w(io, l.wait_cycles);
    w(io, l.nodes_visited);
    w(io, l.node_limit);
    w(io, l.steps);
    w(io, l.ot_rank);
    for (auto& d : s.delayed_complete) {
        b(io, d.pending);
        w(io, d.words);
        w(io, d.cycles);
    }
}

bool consistent(const DmaState& s)
{
    const DmaListWalk& l = s.gpu_linked_list;
    if (l.word_index > l.node_words || l.phase >= 4)
        return false;
    // Words left never exceed the transfer; the CD-ROM start is a masked RAM address.
    for (const DmaAsyncTransfer* t : { &s.mdec_async[0], &s.mdec_async[1], &s.cdrom_async })
        if (t->remaining_words > t->total_words)
            return false;
    return (s.cdrom_async.start_address & ~0x7FFFFCu) == 0;
}

} // namespace

u32 dma_snapshot_bytes(void) { return DMA_SNAPSHOT_BYTES; }

void dma_snapshot_write(u8* buffer)
{
    if (!buffer)
        return;
    Writer wr { buffer };
    fields(
        wr, g_dma, [](Writer& io, const u8& v) { io.u8v(v); }, [](Writer& io, const auto& v) { io.u32v((u32)v); });
}

int dma_snapshot_read(const u8* buffer, u32 size)
{
    if (!buffer || size != DMA_SNAPSHOT_BYTES)
        return 0;
    DmaState s {};
    Reader rd { buffer };
    fields(
        rd, s, [](Reader& io, u8& v) { v = io.u8v(); },
        [](Reader& io, auto& v) { v = (std::remove_reference_t<decltype(v)>)io.u32v(); });
    if (!consistent(s))
        return 0;
    const int was_active = g_dma.gpu_linked_list.active;
    g_dma = s;
    dma_gpu_ll_snapshot_restored(was_active);
    return 1;
}
