// Mod memory arenas: bump allocation, GPU packet keys, the snapshot section (only the
// used parts travel), the session reset, and the render-pass undo log that copies each
// arena page before its first store of a pass so the pass can be rolled back.
#include "runtime/core/bus/psx_mod_arena.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"

// The PSX_STORAGE_TAIL bytes lie beyond the size the allocator checks against, so no allocation
// covers them.
alignas(64) u8 mod_memory[PSX_MOD_ARENA_SIZE + PSX_STORAGE_TAIL];
u32 mod_memory_used;
alignas(64) u8 mod_gpu_dma_memory[PSX_GPU_DMA_ARENA_SIZE + PSX_STORAGE_TAIL];
u32 mod_gpu_dma_memory_used;
u64 g_render_pass_mod_pages;

constexpr u32 kModPages = PSX_MOD_ARENA_SIZE / 4096u;     // bits 0-255
constexpr u32 kGpuPages = PSX_GPU_DMA_ARENA_SIZE / 4096u; // bits 256-2303
constexpr u32 kPageBits = kModPages + kGpuPages;

struct RpPageRecord {
    u8* page;
    u32 bit;
    u8 copy[4096];
};

// A set bit means the log already holds that page's bytes from before the pass; log_page and the
// rollback change bit and record together.
static u32 s_rp_mod_bits[kPageBits / 32];
static RpPageRecord* s_rp_mod_log;
static u32 s_rp_mod_n;
static u32 s_rp_mod_cap;

// Bump allocation in one arena; returns the offset of the zeroed bytes, or UINT32_MAX.
static u32 arena_alloc(u8* mem, u32* used, u32 size, u32 length, u32 alignment)
{
    // Alignment 0 means none; any other value must be a power of two up to 4096.
    if (length == 0 || alignment > 4096 || (alignment & (alignment - 1)))
        return UINT32_MAX;
    u64 offset = *used;
    // Rounds up in 64 bits so the sum cannot wrap: used 0x13 with alignment 16 gives (0x13 + 15) &
    // ~15 = 0x20.
    if (alignment)
        offset = (offset + alignment - 1) & ~(u64)(alignment - 1);
    // Testing offset first keeps size - offset from wrapping below zero.
    if (offset > size || size - offset < length)
        return UINT32_MAX;
    std::memset(mem + offset, 0, length);
    *used = (u32)offset + length;
    return (u32)offset;
}

u32 psx_mod_memory_alloc(u32 length, u32 alignment)
{
    u32 off = arena_alloc(mod_memory, &mod_memory_used, PSX_MOD_ARENA_SIZE, length, alignment);
    return off == UINT32_MAX ? 0 : 0x9F000000u | off;
}

u32 psx_mod_gpu_dma_memory_alloc(u32 length, u32 alignment)
{
    u32 off = arena_alloc(mod_gpu_dma_memory, &mod_gpu_dma_memory_used, PSX_GPU_DMA_ARENA_SIZE, length, alignment);
    return off == UINT32_MAX ? 0 : 0x80800000u + off;
}

static bool gpu_arena_word_used(u32 a)
{
    if (mod_gpu_dma_memory_used > PSX_GPU_DMA_ARENA_SIZE)
        return false;
    // An address whose low 24 bits are below 0x800000 wraps to a huge k and fails the next test.
    // The whole word must be in use: with 6 bytes used, k = 4 leaves 2 and is refused.
    u32 k = (a & 0xFFFFFCu) - 0x800000u;
    return k < mod_gpu_dma_memory_used && mod_gpu_dma_memory_used - k >= 4;
}

u32 psx_gpu_packet_key(u32 a)
{
    // Bits 23-28 equal to 1 select physical 0x00800000-0x00FFFFFF in whichever segment, so
    // 0x80800010 gives key 0x800010 once that word is allocated; other addresses fold into RAM.
    if (((a >> 23) & 0x3Fu) == 1 && gpu_arena_word_used(a))
        return a & 0xFFFFFCu;
    return a & g_psx_ram_mask & 0x7FFFFCu;
}

u32 psx_mod_gpu_dma_resolve_address(u32 a)
{
    // Looser than psx_gpu_packet_key: bits 24 and up are ignored, so 0x01800010 can reach the
    // arena here but gives a RAM key there.
    if ((a & 0x800000u) && gpu_arena_word_used(a))
        return a & 0xFFFFFCu;
    return a & g_psx_ram_mask & 0x7FFFFCu;
}

int psx_mod_gpu_dma_memory_contains(u32 a, u32 n)
{
    if (n == 0 || ((a >> 23) & 0x3Fu) != 1 || mod_gpu_dma_memory_used > PSX_GPU_DMA_ARENA_SIZE)
        return 0;
    // Comparing the remaining bytes with n avoids the overflow that k + n could have.
    u32 k = (a & 0xFFFFFFu) - 0x800000u;
    return k < mod_gpu_dma_memory_used && mod_gpu_dma_memory_used - k >= n;
}

// ---- snapshot section ----

static const u32 kSectionVersion = 1;

u32 psx_mod_memory_snapshot_bytes(void)
{
    if (!mod_memory_used && !mod_gpu_dma_memory_used)
        return 0;
    return 16 + mod_memory_used + mod_gpu_dma_memory_used;
}

u32 psx_mod_memory_layout_cookie(void)
{
    u32 m = mod_memory_used, g = mod_gpu_dma_memory_used;
    if (!m && !g)
        return 0;
    // Multiplying m makes it matter which arena holds which amount; a plain XOR would not change
    // if the two sizes were swapped.
    return g ^ (m * 16777619u) ^ 0x4D4F4402u;
}

static void put_u32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
static u32 get_u32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

void psx_mod_memory_snapshot_write(u8* dst)
{
    if (!dst || !psx_mod_memory_snapshot_bytes())
        return;
    put_u32(dst, kSectionVersion);
    put_u32(dst + 4, 0x800000u);
    put_u32(dst + 8, mod_memory_used);
    put_u32(dst + 12, mod_gpu_dma_memory_used);
    std::memcpy(dst + 16, mod_memory, mod_memory_used);
    std::memcpy(dst + 16 + mod_memory_used, mod_gpu_dma_memory, mod_gpu_dma_memory_used);
}

int psx_mod_memory_snapshot_validate(const u8* data, u32 size)
{
    // The size must match the live allocations exactly, so a section loads only after the same
    // amounts have been allocated again; reading never changes the used counts. The 16-byte
    // minimum also rejects size 0 while both arenas are empty.
    if (!data || size < 16 || size != psx_mod_memory_snapshot_bytes())
        return 0;
    return get_u32(data) == kSectionVersion && get_u32(data + 4) == 0x800000u &&
           get_u32(data + 8) == mod_memory_used && get_u32(data + 12) == mod_gpu_dma_memory_used;
}

int psx_mod_memory_snapshot_read(const u8* data, u32 size)
{
    if (!psx_mod_memory_snapshot_validate(data, size))
        return 0;
    // Both ranges are logged before either copy starts, so a log that cannot grow leaves the
    // arenas unchanged.
    if (g_psx_render_pass_active &&
        (!render_pass_mod_arena_log_range(0, 0, mod_memory_used) ||
         !render_pass_mod_arena_log_range(1, 0, mod_gpu_dma_memory_used)))
        return 0;
    std::memcpy(mod_memory, data + 16, mod_memory_used);
    std::memcpy(mod_gpu_dma_memory, data + 16 + mod_memory_used, mod_gpu_dma_memory_used);
    return 1;
}

// ---- render-pass undo log ----

static int log_page(u32 bit)
{
    // Only the first copy counts: logging the page again would save bytes the pass has already
    // changed.
    if (s_rp_mod_bits[bit >> 5] & (1u << (bit & 31)))
        return 1;
    if (s_rp_mod_n == s_rp_mod_cap) {
        // Capacity runs 64, 128 and so on to 2048, then is capped at 2304. That is enough because
        // the bits admit each page once.
        u32 cap = s_rp_mod_cap ? s_rp_mod_cap * 2 : 64;
        if (cap > kPageBits)
            cap = kPageBits; // never more records than pages
        // Kept in a separate pointer so that a failed realloc leaves the old records usable for
        // the rollback.
        void* grown = std::realloc(s_rp_mod_log, (size_t)cap * sizeof(RpPageRecord));
        if (!grown)
            return 0;
        s_rp_mod_log = static_cast<RpPageRecord*>(grown);
        s_rp_mod_cap = cap;
    }
    // Bits from 256 up belong to the GPU-DMA arena: bit 300 is its page 44, at offset 0x2C000.
    u8* page = bit < kModPages ? mod_memory + bit * 4096u : mod_gpu_dma_memory + (bit - kModPages) * 4096u;
    RpPageRecord& r = s_rp_mod_log[s_rp_mod_n++];
    r.page = page;
    r.bit = bit;
    std::memcpy(r.copy, page, 4096);
    s_rp_mod_bits[bit >> 5] |= 1u << (bit & 31);
    g_render_pass_mod_pages++;
    return 1;
}

int render_pass_mod_arena_log_range(int arena, u32 offset, u32 length)
{
    if (length == 0)
        return 1;
    // The last page is inclusive, so offset 0xFFE with length 4 logs pages 0 and 1. The caller
    // must keep the range inside the arena, as nothing here checks it.
    u32 first = offset / 4096, last = (offset + length - 1) / 4096;
    u32 base = arena == 0 ? 0 : kModPages;
    for (u32 pg = first; pg <= last; pg++)
        if (!log_page(base + pg))
            return 0;
    return 1;
}

void render_pass_mod_arenas_rollback(void)
{
    // Each page has one record, so the result does not depend on the order. The buffer stays
    // allocated for the next pass.
    while (s_rp_mod_n) {
        RpPageRecord& r = s_rp_mod_log[--s_rp_mod_n];
        std::memcpy(r.page, r.copy, 4096);
        s_rp_mod_bits[r.bit >> 5] &= ~(1u << (r.bit & 31));
    }
}

int psx_mod_memory_reset_session(void)
{
    if (g_psx_render_pass_active)
        return 0;
    // Empties the log before the arenas are cleared; records left in it would let a later rollback
    // write old bytes over the zeroed memory.
    render_pass_mod_arenas_rollback();
    std::memset(s_rp_mod_bits, 0, sizeof s_rp_mod_bits);
    std::memset(mod_memory, 0, sizeof mod_memory);
    std::memset(mod_gpu_dma_memory, 0, sizeof mod_gpu_dma_memory);
    mod_memory_used = 0;
    mod_gpu_dma_memory_used = 0;
    g_render_pass_mod_pages = 0;
    return 1;
}

u64 render_pass_mod_arenas_hash(void)
{
    // FNV-1a steps (XOR the byte, then multiply) over the used bytes only, mod arena first.
    u64 h = 0x14650FB0739D0383ull;
    for (u32 i = 0; i < mod_memory_used; i++)
        h = (h ^ mod_memory[i]) * 0x100000001B3ull;
    for (u32 i = 0; i < mod_gpu_dma_memory_used; i++)
        h = (h ^ mod_gpu_dma_memory[i]) * 0x100000001B3ull;
    return h;
}
