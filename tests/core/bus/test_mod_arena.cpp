// Mod memory arenas: allocation and alignment rules, GPU packet keys, the snapshot
// section and layout cookie, the session reset, the render-pass undo log, and word runs stored
// at once.
#include <vector>

#include "runtime/core/bus/psx_memory_quick.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/overlay/overlay.h"
#include "runtime/overlay/overlay_datashard.h"
#include "tests/support/machine_fixture.h"

namespace {

// Allocates blocks in the two arenas, at 0x9F000000 and 0x80800000, stores into them through the
// bus and checks what allocation, snapshot, reset and rollback leave behind.
// render_pass_mod_arenas_hash stands in for the arenas' contents, so equal hashes are read as
// equal state. While the render pass flag is up, the pages a store touches are logged, and a
// rollback puts them back. Tear down lowers the flag first, because a session reset is refused
// during a pass, then undoes what a test that stopped halfway may have left and empties both
// arenas.
class ModArena : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
    }
    void TearDown() override
    {
        g_psx_render_pass_active = 0;
        render_pass_mod_arenas_rollback();
        psx_mod_memory_reset_session();
        MachineTest::TearDown();
    }
};

// Takes a size and an alignment, and returns the guest address of the block or 0 when refused.
typedef u32 (*Alloc)(u32, u32);

TEST_F(ModArena, AllocationAlignmentAndLimits)
{
    struct Arena {
        Alloc alloc;
        u32 base, size;
    } arenas[] = {{psx_mod_memory_alloc, 0x9F000000, PSX_MOD_ARENA_SIZE},
                  {psx_mod_gpu_dma_memory_alloc, 0x80800000, PSX_GPU_DMA_ARENA_SIZE}};
    for (const Arena& a : arenas) {
        SCOPED_TRACE(testing::Message() << std::hex << a.base);
        // Empties the arenas, so the offsets below count from the base.
        psx_mod_memory_reset_session();
        // Three bytes are used, so the next block aligned to 4 starts at 4 and ends at 7, where
        // the unaligned byte then goes.
        EXPECT_EQ(a.alloc(3, 4), a.base);
        EXPECT_EQ(a.alloc(3, 4), a.base + 4);
        EXPECT_EQ(a.alloc(1, 0), a.base + 7) << "alignment 0 packs back to back";
        // Refused in turn: an alignment that is not a power of two, a size of zero, and an
        // alignment above 4096, the largest taken below.
        EXPECT_EQ(a.alloc(1, 3), 0u);
        EXPECT_EQ(a.alloc(0, 4), 0u);
        EXPECT_EQ(a.alloc(4, 8192), 0u);
        EXPECT_EQ(a.alloc(8, 4096), a.base + 4096);
        // The padding up to 4096 counts as used too. One byte more than the rest is refused and
        // takes nothing, since the exact rest still fits right after it and leaves the arena full.
        u32 rest = a.size - (4096 + 8);
        EXPECT_EQ(a.alloc(rest + 1, 0), 0u);
        EXPECT_EQ(a.alloc(rest, 0), a.base + 4096 + 8);
        EXPECT_EQ(a.alloc(1, 0), 0u);
    }
}

TEST_F(ModArena, AllocationZeroesReusedBytes)
{
    u32 a = psx_mod_memory_alloc(8, 0);
    psx_write_word(a, 0xFFFFFFFF);
    // Empties the arena, so the next block covers the same bytes, which still held ones; a guest
    // must find them zeroed.
    psx_mod_memory_reset_session();
    EXPECT_EQ(psx_read_word(psx_mod_memory_alloc(8, 0)), 0u);
}

TEST_F(ModArena, PacketKeysAndContainment)
{
    EXPECT_EQ(psx_gpu_packet_key(0x80800000), 0u) << "empty arena: the RAM word address";
    // Three used bytes can't hold the whole word, so the key is still the RAM address 0. The
    // fourth byte, allocated next, turns it into 0x800000.
    psx_mod_gpu_dma_memory_alloc(3, 0);
    EXPECT_EQ(psx_gpu_packet_key(0x80800000), 0u);
    psx_mod_gpu_dma_memory_alloc(1, 0);
    EXPECT_EQ(psx_gpu_packet_key(0x80800000), 0x800000u);
    EXPECT_EQ(psx_gpu_packet_key(0x80800003), 0x800000u);
    // Past the used part the address falls back to its RAM mirror: 0x801000 less 4 * 0x200000 is
    // 0x1000. Keys are also cut to whole words, so 0x80212346 gives 0x12344.
    EXPECT_EQ(psx_gpu_packet_key(0x80801000), 0x1000u);
    EXPECT_EQ(psx_gpu_packet_key(0x80212346), 0x12344u);
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x00800000), 0x800000u) << "24-bit list address";
    // The whole range has to lie in the 4 used bytes: starting at 1 it would end at 5. An empty
    // range and a RAM address are not contained.
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80800000, 4), 1);
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80800001, 4), 0);
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80800000, 0), 0);
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x00000000, 4), 0);
}

TEST_F(ModArena, SnapshotSectionRoundTripAndLayoutChecks)
{
    // With both arenas empty there is no section at all, not even a header, and the cookie is 0.
    EXPECT_EQ(psx_mod_memory_snapshot_bytes(), 0u);
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 0u);
    u32 m = psx_mod_memory_alloc(16, 0), g = psx_mod_gpu_dma_memory_alloc(8, 0);
    psx_write_word(m + 12, 0x01020304);
    psx_write_word(g + 4, 0x05060708);
    // A 16-byte header, then the 16 and 8 used bytes of the two arenas.
    ASSERT_EQ(psx_mod_memory_snapshot_bytes(), 16u + 16 + 8);
    // The multiplier keeps the two sizes apart, so swapping them changes the cookie. Here 16 *
    // 16777619 is 0x10001930, and the whole comes to 0x5D4F5D3A.
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 8u ^ (16u * 16777619u) ^ 0x4D4F4402u);
    std::vector<u8> snap(psx_mod_memory_snapshot_bytes());
    psx_mod_memory_snapshot_write(snap.data());
    // Byte 0 is 1, and validation refuses a 2 there (below). Bytes 8 and 12 hold the used sizes.
    EXPECT_EQ(snap[0], 1);
    EXPECT_EQ(snap[6], 0x80);
    EXPECT_EQ(snap[8], 16);
    EXPECT_EQ(snap[12], 8);

    // Wipes both words, so the values found after the read can only come from the section.
    psx_write_word(m + 12, 0);
    psx_write_word(g + 4, 0);
    ASSERT_EQ(psx_mod_memory_snapshot_read(snap.data(), (u32)snap.size()), 1);
    EXPECT_EQ(psx_read_word(m + 12), 0x01020304u);
    EXPECT_EQ(psx_read_word(g + 4), 0x05060708u);

    std::vector<u8> bad = snap;
    bad[0] = 2;
    EXPECT_EQ(psx_mod_memory_snapshot_validate(bad.data(), (u32)bad.size()), 0);
    // One byte short of the size its header calls for.
    EXPECT_EQ(psx_mod_memory_snapshot_validate(snap.data(), (u32)snap.size() - 1), 0);
    psx_mod_memory_alloc(16, 0); // the arena grew: the old section no longer fits
    EXPECT_EQ(psx_mod_memory_snapshot_read(snap.data(), (u32)snap.size()), 0);
}

TEST_F(ModArena, RenderPassStoresAreLoggedAndRolledBack)
{
    u32 m = psx_mod_memory_alloc(0x2000, 0), g = psx_mod_gpu_dma_memory_alloc(16, 0);
    psx_write_word(m + 0xFFE, 0x11111111); // straddles two pages
    psx_write_word(g, 0x22222222);
    // Kept to show that the rollback brings back the very state from before the pass.
    u64 before = render_pass_mod_arenas_hash();

    g_psx_render_pass_active = 1;
    psx_write_word(m + 0xFFE, 0xAAAAAAAA);
    // Overwrites the upper half of the previous store, which covers 0xFFE to 0x1001; reading at
    // 0xFFE then gives 0xBBBB above 0xAAAA.
    psx_write_word(m + 0x1000, 0xBBBBBBBB);
    psx_write_half(g, 0xCCCC);
    EXPECT_EQ(psx_read_word(m + 0xFFE), 0xBBBBAAAAu);
    // Two pages of the first block and one of the second. The store at 0x1000 hits a page already
    // logged, so it adds none.
    EXPECT_EQ(g_render_pass_mod_pages, 3u);
    EXPECT_EQ(psx_mod_memory_reset_session(), 0) << "refused during a render pass";
    EXPECT_NE(render_pass_mod_arenas_hash(), before);

    render_pass_mod_arenas_rollback();
    g_psx_render_pass_active = 0;
    EXPECT_EQ(psx_read_word(m + 0xFFE), 0x11111111u);
    EXPECT_EQ(psx_read_word(g), 0x22222222u);
    EXPECT_EQ(render_pass_mod_arenas_hash(), before);
}

// A run of words stored at once leaves each arena, its undo log and the store count as word
// stores would; ranges it cannot take, and stores an observer must see one by one, are left to
// the caller untouched.
TEST_F(ModArena, WordRunsStoreLikeWordStores)
{
    const u32 m = psx_mod_memory_alloc(0x3000, 4), g = psx_mod_gpu_dma_memory_alloc(0x3000, 4);
    // 1056 words, or 0x1080 bytes. Multiplying by an odd constant makes them all different, so a
    // word stored in the wrong place changes the result.
    std::vector<u32> run(0x1080 / 4);
    for (size_t i = 0; i < run.size(); i++)
        run[i] = 0x9E3779B9u * u32(i + 1);
    for (const u32 base : {m, g}) {
        SCOPED_TRACE(testing::Message() << std::hex << base);
        for (const bool pass : {false, true}) {
            SCOPED_TRACE(pass ? "in a render pass" : "plain");
            // The run goes from 0xFC0 up to 0x2040, so it starts and ends inside a page and covers
            // page 1 whole.
            const u32 at = base + 0xFC0; // spans pages 0..2 of the block
            // The same run word by word, as a reference; a guard word after it.
            psx_write_word(at + 4 * u32(run.size()), 0xDEADBEEFu);
            const u64 before = render_pass_mod_arenas_hash();
            g_psx_render_pass_active = pass;
            const u64 pages0 = g_render_pass_mod_pages, count0 = g_guest_store_count;
            for (size_t i = 0; i < run.size(); i++)
                psx_write_word(at + 4 * u32(i), run[i]);
            // Taken before the rollback, while the stored words are still there.
            const u64 words_hash = render_pass_mod_arenas_hash(), words_pages = g_render_pass_mod_pages - pages0,
                      words_count = g_guest_store_count - count0;
            // In a pass this restores the block; outside one nothing was logged, and the zeroing
            // loop does the clearing. The flag goes down before that loop so that its stores
            // aren't logged.
            render_pass_mod_arenas_rollback();
            g_psx_render_pass_active = 0;
            for (size_t i = 0; i < run.size(); i++)
                psx_write_word(at + 4 * u32(i), 0);
            // Both ways of storing must start from the same contents, or comparing their hashes
            // would mean nothing.
            ASSERT_EQ(render_pass_mod_arenas_hash(), before);

            g_psx_render_pass_active = pass;
            const u64 pages1 = g_render_pass_mod_pages, count1 = g_guest_store_count;
            // Returns 1 when it took the whole run.
            ASSERT_EQ(psx_mod_arena_store_words(at, run.data(), u32(run.size())), 1);
            EXPECT_EQ(psx_read_word(at + 4 * u32(run.size())), 0xDEADBEEFu) << "nothing past the run";
            EXPECT_EQ(render_pass_mod_arenas_hash(), words_hash);
            EXPECT_EQ(g_render_pass_mod_pages - pages1, words_pages) << "the same pages logged";
            EXPECT_EQ(g_guest_store_count - count1, words_count);
            EXPECT_EQ(words_pages, pass ? 3u : 0u);
            // Spot checks 11 of the words through the bus; the hash has already compared the rest.
            for (size_t i = 0; i < run.size(); i += 97)
                EXPECT_EQ(psx_read_word(at + 4 * u32(i)), run[i]);
            if (pass) {
                render_pass_mod_arenas_rollback();
                g_psx_render_pass_active = 0;
                EXPECT_EQ(render_pass_mod_arenas_hash(), before) << "rolled back";
            }
            g_psx_render_pass_active = 0;
            // Back to zeros for the next round, which takes its own reference hash.
            for (size_t i = 0; i < run.size(); i++)
                psx_write_word(at + 4 * u32(i), 0);
        }
    }

    // Refused, nothing stored: past the used part, misaligned, outside both arenas, too long,
    // and while lockstep or last-store tracking must see each word.
    const u64 hash = render_pass_mod_arenas_hash();
    // One word more than the arena holds, so its size serves as the too-long case. The ones would
    // show up in the hash if stored over the zeros.
    const std::vector<u32> big(PSX_GPU_DMA_ARENA_SIZE / 4 + 1, 1);
    struct Case {
        const char* name;
        u32 at, n;
        int* flag;
    };
    // Only the addresses of these locals matter: they mark in the table which switch a case
    // raises.
    int ls = 1, track = 1, recording = 1, flush = 1;
    // The first case ends at 0x2FF8 + 12 = 0x3004, past the 0x3000 in use. In the wrapping case
    // 0x40000001 * 4 comes to 4 in 32 bits, so a check on the byte count alone would let it
    // through.
    const Case cases[] = {
        {"past the used part", g + 0x3000 - 8, 3, nullptr},
        {"misaligned", g + 2, 2, nullptr},
        {"main RAM", 0x80010000u, 2, nullptr},
        {"scratchpad", 0x1F800000u, 2, nullptr},
        {"KSEG2", 0xC0000000u, 2, nullptr},
        {"longer than the arena", g, u32(big.size()), nullptr},
        {"a length whose byte count wraps", g, 0x40000001u, nullptr},
        {"lockstep recording", g, 2, &ls},
        {"last-store tracking", g, 2, &track},
        {"write recording", g, 2, &recording},
        {"a pending overlay flush", g, 2, &flush},
    };
    const u32 ram_word = psx_read_word(0x80010000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Turns the marker into the real global. The overlay flush has no flag, as it is a
        // function pointer, and is handled below.
        int* flag = c.flag == &ls ? &g_ls_mode : c.flag == &track ? &g_psx_track_last_store
                                              : c.flag == &recording ? &g_ds_recording : nullptr;
        if (flag)
            *flag = 1;
        void (*const pending)(void) = g_overlay_flush_pending_cycles;
        // An empty function is enough: what makes the call refuse is that a hook is set.
        if (c.flag == &flush)
            g_overlay_flush_pending_cycles = [] {};
        EXPECT_EQ(psx_mod_arena_store_words(c.at, big.data(), c.n), 0);
        // Hook and flag go back before the hash is taken and the next case begins.
        g_overlay_flush_pending_cycles = pending;
        if (flag)
            *flag = 0;
        EXPECT_EQ(render_pass_mod_arenas_hash(), hash);
    }
    EXPECT_EQ(psx_read_word(0x80010000u), ram_word);
    // Zero words count as success, and the null source is not read.
    EXPECT_EQ(psx_mod_arena_store_words(g, nullptr, 0), 1) << "nothing to store";
}

} // namespace
