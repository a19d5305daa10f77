// The edges a render pass guards: device reads that would change an uncheckpointed device
// abort the pass; every guest store goes into RAM or the scratchpad, on to a device register
// the checkpoint covers, or is dropped and counted by class; VRAM writes of the OpenGL
// renderer outside the pass rectangle are saved in the undo journal (then allowed) or refused
// as leaks, which roll the pass back. The bus and the OpenGL slots call these.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/pipeline/render_pass_internal.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"

namespace {

bool in_range(u32 a, u32 lo, u32 hi) { return a >= lo && a <= hi; }

// SIO0, the CD-ROM, the MDEC and the SPU: reading them can change their state.
bool uncheckpointed_device(u32 p)
{
    return in_range(p, 0x1F801040u, 0x1F80105Fu) || in_range(p, 0x1F801800u, 0x1F801803u) ||
           in_range(p, 0x1F801820u, 0x1F801827u) || in_range(p, 0x1F801C00u, 0x1F801FFFu);
}

inline void store_le(u8* at, u32 value, u32 width)
{
    if (width == 4) {
        std::memcpy(at, &value, 4); // little-endian host
        return;
    }
    for (u32 i = 0; i < width; i++)
        at[i] = u8(value >> (8 * i));
}

// Whether [x, x + w) x [y, y + h) lies inside the rectangle (rx, ry, rw, rh).
bool rect_inside(int x, int y, int w, int h, int rx, int ry, int rw, int rh)
{
    return x >= rx && y >= ry && x + w <= rx + rw && y + h <= ry + rh;
}

unsigned s_refusals_printed;

} // namespace

int render_pass_mmio_read_allowed(u32 addr, u32 width)
{
    if (!g_psx_render_pass_active)
        return 1;
    const u32 p = addr & 0x1FFFFFFFu;
    if (!uncheckpointed_device(p))
        return 1;
    s_device_read_fault = 1;
    s_stats.device_reads++;
    s_stats.last_device_read = addr;
    s_stats.last_device_read_width = width;
    if (s_stats.device_reads <= 4 && s_pass_cpu)
        std::fprintf(stderr,
                     "corvane: render pass device read=0x%08X pc=0x%08X function=0x%08X ra=0x%08X "
                     "last_store=0x%08X\n",
                     addr, s_pass_cpu->pc, g_debug_current_func_addr, s_pass_cpu->gpr[31], g_debug_last_store_pc);
    s_attempt.reason = "device_read";
    s_stats.last_failure = s_attempt;
    if (s_abort_armed) {
        s_abort_armed = 0;
        longjmp(s_abort_jmp, 1);
    }
    return 0;
}

int render_pass_mmio_class(u32 p, u32 value, u32 width)
{
    if ((p == 0x1F801810u && width == 4) ||
        (p == 0x1F801814u && width == 4 && ((value >> 24) == 0x04u || (value >> 24) == 0x10u)) ||
        in_range(p, 0x1F801070u, 0x1F801077u) || in_range(p, 0x1F8010F0u, 0x1F8010F7u) ||
        in_range(p, 0x1F8010A0u, 0x1F8010AFu) || in_range(p, 0x1F8010E0u, 0x1F8010EFu))
        return -1;
    if (p == 0x1F801810u || p == 0x1F801814u)
        return RP_DROP_GPU;
    if (in_range(p, 0x1F801080u, 0x1F8010FFu))
        return RP_DROP_DMA;
    if (in_range(p, 0x1F801C00u, 0x1F801FFFu))
        return RP_DROP_SPU;
    if (in_range(p, 0x1F801800u, 0x1F801803u))
        return RP_DROP_CD;
    if (in_range(p, 0x1F801100u, 0x1F80112Fu))
        return RP_DROP_TIMER;
    return RP_DROP_OTHER;
}

int render_pass_store_to(const RenderPassStoreContext* ctx, u32 addr, u32 value, u32 width)
{
    if (addr > 0xBFFFFFFFu)
        return RP_DROP_OTHER;
    if (ctx->cache_isolated)
        return -1;
    u32 p = addr & 0x1FFFFFFFu;
    const u32 ram = ctx->ram_size;
    if (p >= ram && p < 0x800000u && ram) // the mirrors below 8 MiB
        p = (ram & (ram - 1)) == 0 ? p & (ram - 1) : p % ram;
    if (p < ram) {
        if (__builtin_expect(p + width <= ram, 1)) {
            if (ctx->ram_note)
                ctx->ram_note(p, width);
            store_le(ctx->ram + p, value, width);
        } else {
            // A store that straddles the end of RAM wraps to its start, as the mirror does.
            for (u32 i = 0; i < width; i++) {
                if (ctx->ram_note)
                    ctx->ram_note((p + i) % ram, 1);
                ctx->ram[(p + i) % ram] = u8(value >> (8 * i));
            }
        }
        return -1;
    }
    if (p < 0x1F800000u)
        return RP_DROP_OTHER;
    if (p < 0x1F800000u + ctx->scratchpad_size) {
        const u32 off = p - 0x1F800000u;
        const u32 n = width < ctx->scratchpad_size - off ? width : ctx->scratchpad_size - off;
        store_le(ctx->scratchpad + off, value, n);
        return -1;
    }
    if (p < 0x1F801000u || p > 0x1F803FFFu)
        return RP_DROP_OTHER;
    const int cls = render_pass_mmio_class(p, value, width);
    if (cls < 0 && ctx->device_store)
        ctx->device_store(p, value, width);
    return cls;
}

int render_pass_vram_policy(const RenderPassJournal* j, int px, int py, int pw, int ph, int width, int height,
                            int may_journal, int* x, int* y, int* w, int* h)
{
    if (*w <= 0 || *h <= 0)
        return RP_VRAM_ALLOW;
    if (*x < 0) {
        *w += *x;
        *x = 0;
    }
    if (*y < 0) {
        *h += *y;
        *y = 0;
    }
    if (*x + *w > width)
        *w = width - *x;
    if (*y + *h > height)
        *h = height - *y;
    if (*w <= 0 || *h <= 0)
        return RP_VRAM_ALLOW;
    if (rect_inside(*x, *y, *w, *h, px, py, pw, ph))
        return RP_VRAM_ALLOW;
    if (!may_journal || !j)
        return RP_VRAM_REFUSE;
    for (int i = 0; i < j->count; i++)
        if (rect_inside(*x, *y, *w, *h, j->x[i], j->y[i], j->w[i], j->h[i]))
            return RP_VRAM_ALLOW;
    if (j->count >= RENDER_PASS_JOURNAL_ENTRIES)
        return RP_VRAM_REFUSE;
    if (j->count == RENDER_PASS_JOURNAL_ENTRIES - 1) {
        // The last entry saves the whole of VRAM, so nothing later in the pass is refused.
        *x = 0;
        *y = 0;
        *w = width;
        *h = height;
    }
    return RP_VRAM_JOURNAL;
}

int render_pass_journal_add(RenderPassJournal* j, const u16* vram, int stride, int x, int y, int w, int h)
{
    if (!j || !vram || w <= 0 || h <= 0 || j->count < 0 || j->count >= RENDER_PASS_JOURNAL_ENTRIES)
        return -1;
    const int i = j->count;
    const u64 need = u64(w) * u64(h);
    if (j->capacity[i] < need) {
        u16* grown = static_cast<u16*>(std::realloc(j->pixels[i], need * sizeof(u16)));
        if (!grown)
            return -1;
        j->pixels[i] = grown;
        j->capacity[i] = need;
    }
    for (int row = 0; row < h; row++)
        std::memcpy(j->pixels[i] + size_t(row) * size_t(w), vram + size_t(y + row) * size_t(stride) + size_t(x),
                    size_t(w) * sizeof(u16));
    j->x[i] = x;
    j->y[i] = y;
    j->w[i] = w;
    j->h[i] = h;
    j->count = i + 1;
    return i;
}

void render_pass_journal_rollback(RenderPassJournal* j, u16* vram, int stride)
{
    if (!j)
        return;
    for (int i = j->count - 1; i >= 0 && vram; i--)
        for (int row = 0; row < j->h[i]; row++)
            std::memcpy(vram + size_t(j->y[i] + row) * size_t(stride) + size_t(j->x[i]),
                        j->pixels[i] + size_t(row) * size_t(j->w[i]), size_t(j->w[i]) * sizeof(u16));
    j->count = 0;
}

void render_pass_journal_free(RenderPassJournal* j)
{
    if (!j)
        return;
    for (int i = 0; i < RENDER_PASS_JOURNAL_ENTRIES; i++) {
        std::free(j->pixels[i]);
        j->pixels[i] = nullptr;
        j->capacity[i] = 0;
    }
    j->count = 0;
}

int pass_refuse_write(const char* name, int x, int y, int w, int h)
{
    const RenderPassOps& ops = g_render_pass_ops;
    int rect[4] = {};
    if (!ops.open_rect(rect))
        return 0;
    RenderPassJournal* j = ops.journal();
    int cx = x, cy = y, cw = w, ch = h;
    int verdict = render_pass_vram_policy(j, rect[0], rect[1], rect[2], rect[3], 1024, 512, 1, &cx, &cy, &cw, &ch);
    if (verdict == RP_VRAM_ALLOW)
        return 0;
    if (verdict == RP_VRAM_JOURNAL) {
        const int index = j->count;
        u16* vram = ops.cpu_vram();
        if (vram && ops.journal_prepare(index, cx, cy, cw, ch) &&
            render_pass_journal_add(j, vram, 1024, cx, cy, cw, ch) == index &&
            ops.journal_copy(index, cx, cy, cw, ch))
            return 0;
        // A half-made entry must not cover later writes: the GL side has no copy of it.
        if (j->count > index)
            j->count = index;
    }
    if (s_refusals_printed < 8) {
        s_refusals_printed++;
        std::fprintf(stderr, "corvane: render pass refused %s %d,%d %dx%d outside %d,%d %dx%d\n", name ? name : "",
                     cx, cy, cw, ch, rect[0], rect[1], rect[2], rect[3]);
    }
    ops.note_leak();
    return 1;
}
