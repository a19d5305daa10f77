// Code-integrity tracking through the bus's store hooks: text pages against the reference
// image, translation ranges, kernel pages and the code generation, the kernel routine
// verdicts, watched overlay pages and the interpreter's executed-page caches.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory_quick.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_dispatch_tables.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr u32 TEXT = 0x10000, TEXT_SIZE = 0x3000;

class CodeIntegrity : public MachineTest {
protected:
    std::vector<u8> ref;

    void SetUp() override
    {
        MachineTest::SetUp();
        ref.resize(TEXT_SIZE);
        for (u32 i = 0; i < TEXT_SIZE; i++)
            ref[i] = u8(i * 7 + 1);
        std::memcpy(memory_get_ram_ptr() + TEXT, ref.data(), TEXT_SIZE);
        g_text_image_lo = TEXT;
        g_overlay_region_floor = TEXT + TEXT_SIZE;
        dirty_ram_register_text_image(TEXT, ref.data(), TEXT_SIZE);
    }

    void TearDown() override
    {
        // The reference is this fixture's vector: later tests must not compare stores with it.
        text_ref_image = nullptr;
        text_ref_lo = text_ref_hi = 0;
        g_text_image_lo = 0x10000;
        g_overlay_region_floor = 0x98000;
        psx_bios_image = {};
        psx_bios_kernel_bodies = nullptr;
        psx_bios_kernel_body_count = 0;
        psx_bios_kernel_patch_ranges = nullptr; // KernelBless's member array
        psx_bios_kernel_patch_range_count = 0;
        psx_kernel_bless_reset_for_boot();
        MachineTest::TearDown();
    }

    u32 ref_word(u32 off) const
    {
        u32 w;
        std::memcpy(&w, &ref[off - TEXT], 4);
        return w;
    }
};

TEST_F(CodeIntegrity, TextStoresAreComparedWithTheReference)
{
    const u32 a = 0x80000000u | (TEXT + 0x1010);
    psx_write_word(a, ref_word(TEXT + 0x1010)); // same bytes
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 0u);
    EXPECT_EQ(dirty_ram_text_native_ok(TEXT + 0x1000), 1);

    psx_write_word(a, ~ref_word(TEXT + 0x1010));
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 1u << 0x11);
    EXPECT_EQ(dirty_ram_text_native_ok(TEXT + 0x1100), 1); // its 256 bytes still match
    PsxCodeRange changed{a - 0x10, 0x20};
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&changed, 1), 0);
    DirtyRamMismatch m{};
    EXPECT_EQ(dirty_ram_text_exact_mismatch_stats(&m), 1u);
    EXPECT_EQ(m.first_diff, TEXT + 0x1010);
    EXPECT_EQ(m.ref_byte, ref[0x1010]);

    psx_write_word(a, ref_word(TEXT + 0x1010)); // restored
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&changed, 1), 1);
}

// With the overlay floor at the text's start, as start-up and psx-run set it for a program
// the BIOS loads, every text page counts as changed, so every range is compared with the
// reference. A page found equal is not compared again until something may have changed it:
// each way RAM changes must still be seen by the next check.
TEST_F(CodeIntegrity, EveryWayTextChangesIsSeenWhenAllTextCountsAsChanged)
{
    g_overlay_region_floor = TEXT;
    const PsxCodeRange fn{0x80000000u | (TEXT + 0x1100), 0x80};
    const u32 inside = TEXT + 0x1120, same_page = TEXT + 0x1800;
    u8* const ram = memory_get_ram_ptr();
    const struct {
        const char* how;
        void (*change)(u8* ram, u32 at);
        int intact;
    } cases[] = {
        {"nothing", [](u8*, u32) {}, 1},
        {"a guest store into the range", [](u8*, u32 at) { psx_write_word(0x80000000u | at, 0x0BADC0DEu); }, 0},
        {"a host store into the range", [](u8*, u32 at) { psx_host_write_byte(0x80000000u | at, 0x5Au); }, 0},
        {"loaded code over the range", [](u8* r, u32 at) {
             r[at] ^= 0xFF; // the loader writes RAM itself...
             dirty_ram_mark_executable_range(at, 4); // ...and says so
         }, 0},
        {"one byte loaded at a chunk's start", [](u8* r, u32 at) {
             r[at + 0x20] ^= 0xFF; // TEXT + 0x1140
             dirty_ram_mark_executable_range(at + 0x20, 1);
         }, 0},
        {"RAM restored from a snapshot", [](u8* r, u32 at) {
             r[at] ^= 0x01;
             overlay_watch_invalidate_after_ram_restore();
         }, 0},
        {"the written-page bitmap restored", [](u8* r, u32 at) {
             r[at] ^= 0x80;
             dirty_ram_set_bitmap_words(nullptr, 0);
         }, 0},
    };
    for (const auto& c : cases) {
        std::memcpy(ram + TEXT, ref.data(), TEXT_SIZE);
        dirty_ram_register_text_image(TEXT, ref.data(), TEXT_SIZE);
        ASSERT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 1) << c.how;
        ASSERT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 1) << c.how << ", checked again";
        c.change(ram, inside);
        EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), c.intact) << c.how;
    }
    // A store of other bytes beside the range leaves the range itself intact.
    std::memcpy(ram + TEXT, ref.data(), TEXT_SIZE);
    dirty_ram_register_text_image(TEXT, ref.data(), TEXT_SIZE);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 1);
    psx_write_word(0x80000000u | same_page, ~ref_word(same_page));
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 1);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 1);
    // And the page equal again after the range was changed and put back.
    psx_write_word(0x80000000u | same_page, ref_word(same_page));
    psx_write_word(0x80000000u | inside, ~ref_word(inside));
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 0);
    psx_write_word(0x80000000u | inside, ref_word(inside));
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 1);
}

// The store a translation makes inline must leave the same marks as the bus's: equal bytes
// mark nothing, other bytes refuse the range, and after the range was put back and found
// equal again, the next change is seen again (a store into an already marked page skips
// its compare only while its chunk is untrusted).
TEST_F(CodeIntegrity, InlineTextStoresMarkAsTheBusDoes)
{
    const PsxCodeRange fn{0x80000000u | (TEXT + 0x1100), 0x80};
    const u32 at = TEXT + 0x1120;
    const struct {
        const char* how;
        void (*store)(u32 addr, u32 value, u32 size);
    } paths[] = {
        {"bus", [](u32 a, u32 v, u32 size) {
             size == 4 ? psx_write_word(a, v) : size == 2 ? psx_write_half(a, v) : psx_write_byte(a, v);
         }},
        {"inline", [](u32 a, u32 v, u32 size) {
             ASSERT_TRUE(psx_ram_store_quick_open());
             ASSERT_TRUE(psx_ram_store_quick_text_at(a, v, size));
         }},
    };
    for (const auto& p : paths)
        for (u32 size : {1u, 2u, 4u}) {
            std::memcpy(memory_get_ram_ptr() + TEXT, ref.data(), TEXT_SIZE);
            dirty_ram_register_text_image(TEXT, ref.data(), TEXT_SIZE);
            const u32 mask = size == 4 ? ~0u : (1u << (8 * size)) - 1, same = ref_word(at) & mask;
            const u32 other = (same ^ 0x00010001u) & mask;
            const u32 a = 0x80000000u | at;
            p.store(a, same, size);
            EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 0u) << p.how << size;
            for (int round = 0; round < 2; round++) {
                p.store(a, other, size);
                EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 1u << 0x11) << p.how << size;
                p.store(a, other, size); // into a marked page, an untrusted chunk
                EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 0) << p.how << size << " round " << round;
                p.store(a, same, size);
                EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 1) << p.how << size << " round " << round;
            }
        }
}

// The inline store skips every hook on a page whose attention bit is clear (a page no one
// watches, or a text page marked with no chunk trusted). Each change that gives a store
// there something to do must set the bit before the next store, which is then seen.
TEST_F(CodeIntegrity, InlineStoresOnAQuietPageAreSeenOnceItsStateChanges)
{
    constexpr u32 plain = 0x50000, at = TEXT + 0x1120;
    const PsxCodeRange fn{0x80000000u | (TEXT + 0x1100), 0x80};
    const auto quiet = [](u32 off) { return !psx_page_bit(g_store_attention_chunks, off >> TEXT_GUARD_CHUNK_SHIFT); };
    const auto store = [](u32 off, u32 v) { // as a translation stores: inline, or else through the bus
        ASSERT_TRUE(psx_ram_store_quick_open());
        if (!psx_ram_store_quick_text_at(0x80000000u | off, v, 4))
            psx_write_word(0x80000000u | off, v);
    };
    const auto changed_fn_refused = [&] { return dirty_ram_text_native_ok_ranges_from(&fn, 1) == 0; };
    std::vector<u8> blessed;
    const struct {
        const char* how;
        u32 off;
        std::function<void()> change;
        std::function<bool()> seen;
    } cases[] = {
        {"watched", plain, [] { overlay_watch_set_range(plain, 4); }, [] { return overlay_watch_pagegen_sum(plain, 4) == 1; }},
        {"run by the interpreter", plain, [] { dirty_ram_note_exec_pc(plain + 0x10); },
         [] { return !dirty_ram_exec_pc_known(plain + 0x10); }},
        {"its chunks verified by the dispatcher", at, [&] { ASSERT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 1); },
         changed_fn_refused},
        {"a store beside it after its page was verified", at, [&] {
             const PsxCodeRange page{0x80000000u | (TEXT + 0x1000), 0x1000};
             ASSERT_EQ(dirty_ram_text_native_ok_ranges_from(&page, 1), 1);
             store(TEXT + 0x1F00, ~ref_word(TEXT + 0x1F00)); // its chunk untrusted, the others still trusted
         }, changed_fn_refused},
        {"the reference registered again", at, [&] { dirty_ram_register_text_image(TEXT, ref.data(), TEXT_SIZE); },
         changed_fn_refused},
        {"RAM restored from a snapshot", at, [] { overlay_watch_invalidate_after_ram_restore(); }, changed_fn_refused},
        {"the reference blessed", at, [&] {
             blessed.assign(ref.begin(), ref.end());
             blessed[0x1F00] ^= 0xFF; // the page's other bytes, as a loader rewrote them
             memory_get_ram_ptr()[TEXT + 0x1F00] = blessed[0x1F00];
             dirty_ram_text_bless(TEXT, blessed.data(), TEXT_SIZE);
         }, changed_fn_refused},
        {"a boot", at, [] { dirty_ram_reset_for_boot(); }, changed_fn_refused},
    };
    EXPECT_FALSE(quiet(0x8000)); // kernel pages always take the hooks
    for (const auto& c : cases) {
        std::memcpy(memory_get_ram_ptr() + TEXT, ref.data(), TEXT_SIZE);
        dirty_ram_register_text_image(TEXT, ref.data(), TEXT_SIZE);
        overlay_watch_clear_range(plain, 4);
        dirty_ram_forget_exec_page(plain);
        if (c.off == at) { // marked, its bytes put back: the chunk stays untrusted
            store(at, ~ref_word(at));
            store(at, ref_word(at));
        }
        ASSERT_TRUE(quiet(c.off)) << c.how;
        c.change();
        store(c.off, ~ref_word(at));
        EXPECT_TRUE(c.seen()) << c.how;
    }
}

// Data stored beside verified code: on a marked page only the verified chunks (and the one
// before each, which a store can reach into) take the hooks, so stores into the data chunks
// stay inline and leave the code's kept verdict standing; a store reaching into the code's
// first chunk from the chunk before it is still seen.
TEST_F(CodeIntegrity, DataBesideVerifiedCodeStaysInline)
{
    const PsxCodeRange fn{0x80000000u | (TEXT + 0x1100), 0x80}; // chunks 0x1100 and 0x1140
    const auto quiet = [](u32 off) { return !psx_page_bit(g_store_attention_chunks, off >> TEXT_GUARD_CHUNK_SHIFT); };
    const auto store = [](u32 off, u32 v) {
        ASSERT_TRUE(psx_ram_store_quick_open());
        ASSERT_TRUE(psx_ram_store_quick_text_at(0x80000000u | off, v, 4));
    };
    store(TEXT + 0x1800, ~ref_word(TEXT + 0x1800)); // the page marked
    u32 kept = 0;
    ASSERT_EQ(dirty_ram_text_native_ok_ranges_kept(&fn, 1, &kept), 1); // compared: its chunks verified
    ASSERT_EQ(dirty_ram_text_native_ok_ranges_kept(&fn, 1, &kept), 1); // on the marks alone: kept
    ASSERT_NE(kept, 0u);
    const PsxCodeRange fn2{0x80000000u | (TEXT + 0x1800), 0x40}; // a bitmap word's first chunk
    ASSERT_EQ(dirty_ram_text_native_ok_ranges_from(&fn2, 1), 0); // its first word marked the page
    store(TEXT + 0x1800, ref_word(TEXT + 0x1800));
    ASSERT_EQ(dirty_ram_text_native_ok_ranges_from(&fn2, 1), 1);
    for (int rebuilt = 0; rebuilt < 2; rebuilt++) { // as verified, and read again from the marks
        SCOPED_TRACE(rebuilt);
        for (u32 off : {0x1000u, 0x10BCu, 0x1180u, 0x1780u, 0x1840u, 0x1F80u}) // (0x1FC0 stands for the page after)
            EXPECT_TRUE(quiet(TEXT + off)) << std::hex << off;
        for (u32 off : {0x10C0u, 0x1100u, 0x1140u, 0x117Cu, 0x17C0u, 0x1800u, 0x1FC0u})
            EXPECT_FALSE(quiet(TEXT + off)) << std::hex << off;
        store_attention_update(0x11, 0x11);
    }
    // A page watched: the chunk before it takes the hooks too (a store reaching into it).
    overlay_watch_set_range(0x50000, 4);
    EXPECT_FALSE(quiet(0x4FFC0));
    EXPECT_TRUE(quiet(0x4FF80));
    overlay_watch_clear_range(0x50000, 4);
    EXPECT_TRUE(quiet(0x4FFC0));
    const u32 gen_before = kept;
    for (u32 i = 0; i < 64; i++)
        store(TEXT + 0x1200 + 4 * i, i * 0x01010101u);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_kept(&fn, 1, &kept), 1);
    EXPECT_EQ(kept, gen_before); // nothing the verdict rests on changed
    // A word store at the last bytes of the chunk before the code reaches its first byte.
    const u32 edge = TEXT + 0x10FE;
    if (!psx_ram_store_quick_text_at(0x80000000u | edge, 0xA5A5A5A5u, 4))
        psx_write_word(0x80000000u | edge, 0xA5A5A5A5u);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 0);
}

// The text's last bytes, wherever the text ends in a chunk and in a bitmap word of chunks: a
// store there through the inline path marks its page.
TEST_F(CodeIntegrity, TheTextsLastBytesTakeTheHooks)
{
    for (const u32 size : {TEXT_SIZE, 0x2F8Au, 0x2822u, 0x2801u, 0x283Fu}) {
        std::memcpy(memory_get_ram_ptr() + TEXT, ref.data(), TEXT_SIZE);
        dirty_ram_register_text_image(TEXT, ref.data(), size);
        const u32 off = TEXT + size - 1;
        ASSERT_TRUE(psx_ram_store_quick_open());
        if (!psx_ram_store_quick_text_at(0x80000000u | off, ref[size - 1] ^ 0x5Au, 1))
            psx_write_byte(0x80000000u | off, ref[size - 1] ^ 0x5Au);
        EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 1u << (off >> 12)) << std::hex << size;
    }
}

// Random stores through the translated code's inline path and through the bus, between random
// range questions: every verdict is a plain byte compare of RAM with the reference over the
// range, and the page marks are exactly the pages a store changed from the reference.
TEST_F(CodeIntegrity, RandomStoresAndRangesAgreeWithAByteCompare)
{
    u32 seed = 0x2545F491u;
    const auto next = [&seed] {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        return seed;
    };
    u8* const ram = memory_get_ram_ptr();
    // The fixture's text, and texts ending inside a chunk: in the middle of a bitmap word, and
    // in a word's first chunk.
    for (const u32 size : {TEXT_SIZE, 0x2F8Au, 0x2822u}) {
        SCOPED_TRACE(size);
        std::memcpy(ram + TEXT, ref.data(), TEXT_SIZE);
        dirty_ram_register_text_image(TEXT, ref.data(), size);
        // A few code ranges over the three pages, some straddling a page, the last one ending
        // with the text, and data between them.
        const PsxCodeRange ranges[] = {{0x80000000u | (TEXT + 0x0040), 0x100}, {0x80000000u | (TEXT + 0x0F80), 0x100},
                                       {0x80000000u | (TEXT + 0x1400), 0x40},  {0x80000000u | (TEXT + 0x2000), 0x800},
                                       {0x80000000u | (TEXT + size - 0x40), 0x40}};
        bool modified[3] = {};
        u32 kept[5] = {};
        for (int step = 0; step < 20000; step++) {
            const u32 r = next();
            if (r % 4 != 0) {
                const u32 width = 1u << (next() % 3);
                // Mostly near a range edge, where chunks meet; now and then the reference's bytes.
                const PsxCodeRange& near = ranges[next() % 5];
                u32 off = (near.start & 0x1FFFFFFFu) + next() % (near.length + 128) - 64;
                off = (off & ~(width - 1)) - (next() % 8 == 0 ? 1 : 0); // some unaligned, across chunks
                if (off < TEXT || off + width > TEXT + size || (off & 0xFFF) + width > 0x1000)
                    continue;
                u32 v = next();
                if (next() % 3 == 0)
                    std::memcpy(&v, &ref[off - TEXT], width);
                v &= width == 4 ? ~0u : (1u << (8 * width)) - 1;
                u32 old_ref = 0;
                std::memcpy(&old_ref, &ref[off - TEXT], width);
                if (v != old_ref)
                    modified[(off - TEXT) >> 12] = true;
                const u32 a = 0x80000000u | off;
                if (r % 8 == 1 || !psx_ram_store_quick_text_at(a, v, width))
                    width == 4 ? psx_write_word(a, v) : width == 2 ? psx_write_half(a, v) : psx_write_byte(a, v);
            } else {
                const u32 i = next() % 5;
                const PsxCodeRange& c = ranges[i];
                const u32 at = c.start & 0x1FFFFFFFu;
                const bool equal = std::memcmp(ram + at, &ref[at - TEXT], c.length) == 0;
                const int got = next() % 2 ? dirty_ram_text_native_ok_ranges_kept(&c, 1, &kept[i])
                                           : dirty_ram_text_native_ok_ranges_from(&c, 1);
                ASSERT_EQ(got, int(equal)) << "step " << step << " range " << i;
            }
            if (step % 97 == 0) {
                for (u32 p = 0; p < 3; p++) {
                    ASSERT_EQ((dirty_ram_text_modified_bitmap_word(0) >> (0x10 + p)) & 1, u32(modified[p]))
                        << "step " << step << " page " << p;
                }
            }
        }
    }
}

// A verdict kept by its caller stands only while nothing it rested on changed: every way the
// range's bytes or the marks and layout it was read against change is seen by the next ask.
// A verdict that needed a compare is not kept at all.
TEST_F(CodeIntegrity, AKeptVerdictIsReadAgainAfterEveryChange)
{
    const PsxCodeRange fn{0x80000000u | (TEXT + 0x1100), 0x80};
    const u32 inside = TEXT + 0x1120;
    u8* const ram = memory_get_ram_ptr();
    const struct {
        const char* how;
        std::function<void()> change;
        int intact;
    } cases[] = {
        {"nothing", [] {}, 1},
        {"a guest store", [&] { psx_write_word(0x80000000u | inside, ~ref_word(inside)); }, 0},
        {"an inline store", [&] {
             ASSERT_TRUE(psx_ram_store_quick_open());
             ASSERT_TRUE(psx_ram_store_quick_text_at(0x80000000u | inside, ~ref_word(inside), 4));
         }, 0},
        {"loaded code", [&] {
             ram[inside] ^= 0xFF;
             dirty_ram_mark_executable_range(inside, 4);
         }, 0},
        {"RAM restored from a snapshot", [&] {
             ram[inside] ^= 0x01;
             overlay_watch_invalidate_after_ram_restore();
         }, 0},
        {"the written-page bitmap restored", [&] {
             ram[inside] ^= 0x02;
             const u32 words[1] = {1u << (inside >> 12)};
             dirty_ram_set_bitmap_words(words, 1);
         }, 0},
        {"the reference registered over less", [&] { dirty_ram_register_text_image(TEXT, ref.data(), 0x1000); }, 0},
        {"the overlay floor lowered", [&] {
             ram[inside] ^= 0x04;
             g_overlay_region_floor = TEXT;
         }, 0},
        {"the image start raised", [&] {
             ram[inside] ^= 0x08;
             g_text_image_lo = TEXT + 0x2000;
         }, 0},
    };
    for (const auto& c : cases) {
        std::memcpy(ram + TEXT, ref.data(), TEXT_SIZE);
        g_text_image_lo = TEXT;
        g_overlay_region_floor = TEXT + TEXT_SIZE;
        dirty_ram_set_bitmap_words(nullptr, 0);
        dirty_ram_register_text_image(TEXT, ref.data(), TEXT_SIZE);
        u32 kept = 0;
        ASSERT_EQ(dirty_ram_text_native_ok_ranges_kept(&fn, 1, &kept), 1) << c.how;
        ASSERT_NE(kept, 0u) << c.how;
        c.change();
        EXPECT_EQ(dirty_ram_text_native_ok_ranges_kept(&fn, 1, &kept), c.intact) << c.how;
        EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), c.intact) << c.how << ", unkept";
    }
    // Other bytes beside the range mark its page: intact on a compare, so nothing is kept.
    std::memcpy(ram + TEXT, ref.data(), TEXT_SIZE);
    g_text_image_lo = TEXT;
    g_overlay_region_floor = TEXT + TEXT_SIZE;
    dirty_ram_register_text_image(TEXT, ref.data(), TEXT_SIZE);
    psx_write_word(0x80000000u | (TEXT + 0x1180), ~ref_word(TEXT + 0x1180));
    u32 kept = 0;
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_kept(&fn, 1, &kept), 1);
    EXPECT_EQ(kept, 0u);
}

// A range whose last byte is the first of a changed page: that page marks the range, and its
// changed byte refuses it, though the range's other page was never written.
TEST_F(CodeIntegrity, ARangeEndingOneByteIntoAChangedPageIsCompared)
{
    const u32 edge = TEXT + 0x1000;
    psx_write_byte(0x80000000u | edge, ref[edge - TEXT] ^ 0x11);
    const PsxCodeRange ends_there{0x80000000u | (edge - 0x20), 0x21};
    const PsxCodeRange ends_before{0x80000000u | (edge - 0x20), 0x20};
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&ends_there, 1), 0);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&ends_before, 1), 1);
}

// A range on a marked page whose chunks were all found equal is passed on those marks alone,
// so a store into any one of its chunks must refuse it: the first and last chunk of the
// range, and the chunks on either side of a word of the verified-chunk bitmap (2 KB). The
// whole page is verified first, so that marks beside the range cannot stand in for its own.
TEST_F(CodeIntegrity, AVerifiedRangeSeesAStoreIntoAnyOfItsChunks)
{
    const PsxCodeRange fn{0x80000000u | (TEXT + 0x1780), 0x140}; // chunks over 0x1800
    const PsxCodeRange page{0x80000000u | (TEXT + 0x1000), 0x1000};
    const u32 elsewhere = TEXT + 0x1F00; // same page, outside the range
    for (const u32 at : {TEXT + 0x1780, TEXT + 0x17FC, TEXT + 0x1800, TEXT + 0x18BC}) {
        std::memcpy(memory_get_ram_ptr() + TEXT, ref.data(), TEXT_SIZE);
        dirty_ram_register_text_image(TEXT, ref.data(), TEXT_SIZE);
        psx_write_word(0x80000000u | elsewhere, ~ref_word(elsewhere)); // marks the page
        psx_write_word(0x80000000u | elsewhere, ref_word(elsewhere));  // its bytes equal again
        ASSERT_EQ(dirty_ram_text_native_ok_ranges_from(&page, 1), 1) << std::hex << at; // compares, verifies
        ASSERT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 1) << std::hex << at;   // on the marks
        psx_write_word(0x80000000u | at, ~ref_word(at));
        EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 0) << std::hex << at;
        psx_write_word(0x80000000u | at, ref_word(at));
        EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&fn, 1), 1) << std::hex << at;
    }
}

// A range over two pages, one changed (its bytes put back since) and one never written
// whose RAM is not the reference's: the changed page makes the whole range be compared,
// and the unwritten page's difference refuses it. A range on the unwritten page alone is
// not compared at all (no store, load or restore went there).
TEST_F(CodeIntegrity, ARangeWithAChangedPageIsComparedOverEveryPage)
{
    u8* const ram = memory_get_ram_ptr();
    ram[TEXT + 0xF80] ^= 0xFF; // page 0 differs, unseen by any hook
    const u32 back = TEXT + 0x1010;
    psx_write_word(0x80000000u | back, ~ref_word(back));
    psx_write_word(0x80000000u | back, ref_word(back)); // page 1 marked, its bytes equal
    const PsxCodeRange across{0x80000000u | (TEXT + 0xF00), 0x200};
    const PsxCodeRange page1{0x80000000u | (TEXT + 0x1000), 0x100};
    const PsxCodeRange page0{0x80000000u | (TEXT + 0xF00), 0x100};
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&page1, 1), 1);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&page0, 1), 1);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&across, 1), 0);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(&across, 1), 0);
    DirtyRamMismatch m{};
    dirty_ram_text_exact_mismatch_stats(&m);
    EXPECT_EQ(m.first_diff, TEXT + 0xF80);
}

TEST_F(CodeIntegrity, DivergedPagesStayRefusedUntilResync)
{
    const u32 a = 0x80000000u | (TEXT + 0x2000);
    psx_write_byte(a, ref[0x2000] ^ 0xFF);
    EXPECT_EQ(dirty_ram_text_native_ok(TEXT + 0x2000), 0);
    EXPECT_EQ(dirty_ram_text_diverged_pages(), 1u);
    psx_write_byte(a, ref[0x2000]);
    EXPECT_EQ(dirty_ram_text_native_ok(TEXT + 0x2000), 0); // diverged marks stay
    dirty_ram_text_guard_resync_after_restore();
    EXPECT_EQ(dirty_ram_text_native_ok(TEXT + 0x2000), 1);
}

TEST_F(CodeIntegrity, RangeListsFailOnBadRanges)
{
    const PsxCodeRange ok{0x80000000u | TEXT, 0x100};
    const struct {
        PsxCodeRange r;
        int want;
    } cases[] = {
        {{0x80000000u | TEXT, 0x100}, 1},
        {{0xA0000000u | TEXT, 0x100}, 1},           // uncached alias
        {{0x80000000u | TEXT, 0}, 0},               // empty
        {{0x80000000u | (TEXT - 4), 8}, 0},         // starts before the text
        {{0x80000000u | (TEXT + TEXT_SIZE - 4), 8}, 0}, // runs past it
    };
    for (const auto& c : cases) {
        const PsxCodeRange list[2] = {ok, c.r};
        EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(list, 2), c.want) << std::hex << c.r.start << "+" << c.r.length;
    }
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(nullptr, 1), 0);
}

TEST_F(CodeIntegrity, KernelStoresMarkTheirPageOnceAndRangesMarkExecutable)
{
    const u32 gen = g_dirty_ram_code_gen;
    EXPECT_EQ(dirty_ram_is_dirty(0x80002000u), 0);
    psx_write_word(0x80002000u, 1);
    psx_write_word(0x80002004u, 2);
    EXPECT_EQ(dirty_ram_is_dirty(0x80002FFCu), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x80003000u), 0);
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);
    // Above the kernel pages stores mark nothing; ranges placed by loaders do.
    psx_write_word(0x80040000u, 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x80040000u), 1); // at or above the overlay floor
    EXPECT_EQ(dirty_ram_is_dirty(0x80000000u | (TEXT + 0x100)), 0);
    dirty_ram_mark_executable_range(TEXT + 0xFFC, 8);
    EXPECT_EQ(dirty_ram_is_dirty(0x80000000u | TEXT), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x80000000u | (TEXT + 0x1000)), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x80000000u | (TEXT + 0x2000)), 0);
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 2);
    dirty_ram_clear_image_baseline();
    EXPECT_EQ(dirty_ram_is_dirty(0x80000000u | TEXT), 0);
    EXPECT_EQ(dirty_ram_is_dirty(0x80002000u), 1); // kernel marks are kept
}

// Which addresses take the changed-RAM path: written pages in every bitmap word, through
// every segment and mirror, the area below the text start, the overlay area, and the two
// switches that widen it.
TEST_F(CodeIntegrity, WhichAddressesCountAsChanged)
{
    g_overlay_region_floor = 0x98000;
    g_text_image_lo = 0x12000;
    dirty_ram_mark_executable_range(0x21000, 4);  // page 33: the bitmap's second word
    dirty_ram_mark_executable_range(0x7F000, 4);  // page 127: its fourth
    dirty_ram_mark_executable_range(0, 4);        // page 0, which no address past RAM's mirrors reaches
    const struct {
        const char* switch_on;
        u32 addr;
        int dirty;
    } cases[] = {
        {nullptr, 0x80021000u, 1}, {nullptr, 0xA0221FFCu, 1}, {nullptr, 0x00021800u, 1}, {nullptr, 0x80020FFCu, 0},
        {nullptr, 0x80022000u, 0}, {nullptr, 0x8007F000u, 1}, {nullptr, 0x80001000u, 0}, {nullptr, 0x80011FFCu, 1},
        {nullptr, 0x80012000u, 0}, {nullptr, 0x80098000u, 1}, {nullptr, 0x80097FFCu, 0}, {nullptr, 0x1F800000u, 0},
        {nullptr, 0xBFC00000u, 0}, {nullptr, 0x80800000u, 0}, {nullptr, 0x80000000u, 1},
        {"PSX_FORCE_INTERP", 0x80030000u, 1}, {"PSX_FORCE_INTERP", 0x80010000u, 1},
        {"PSX_FORCE_INTERP", 0x8000FFFFu, 0}, {"PSX_FORCE_INTERP", 0x8000F000u, 0},
        {"PSX_SHELLWIN_INTERP", 0x80030000u, 1}, {"PSX_SHELLWIN_INTERP", 0x8005AFFCu, 1},
        {"PSX_SHELLWIN_INTERP", 0x8005B000u, 0}, {"PSX_SHELLWIN_INTERP", 0x8002FFFCu, 0},
    };
    for (const auto& c : cases) {
        if (c.switch_on)
            setenv(c.switch_on, "1", 1);
        psx_switches_reset_for_tests();
        EXPECT_EQ(dirty_ram_is_dirty(c.addr), c.dirty) << std::hex << c.addr << " " << (c.switch_on ? c.switch_on : "");
        if (c.switch_on)
            unsetenv(c.switch_on);
    }
    psx_switches_reset_for_tests();
}

TEST_F(CodeIntegrity, StoresDropTheInterpretersCachesOfTheirPage)
{
    dirty_ram_note_exec_pc(0x40010);
    dirty_ram_note_exec_pc(0x41010);
    EXPECT_TRUE(dirty_ram_exec_pc_known(0x40010));
    psx_write_byte(0x80040FFFu, 0);
    EXPECT_FALSE(dirty_ram_exec_pc_known(0x40010));
    EXPECT_TRUE(dirty_ram_exec_pc_known(0x41010));
}

TEST_F(CodeIntegrity, WatchedPagesCountWrites)
{
    overlay_watch_set_range(0x50000, 0x1001); // two pages
    EXPECT_EQ(overlay_watch_pagegen_sum(0x50000, 0x2000), 0u);
    psx_write_word(0x80050004u, 1);
    psx_write_half(0x80051000u, 1);
    psx_write_byte(0x80052000u, 1); // not watched
    EXPECT_EQ(overlay_watch_pagegen_sum(0x50000, 0x3000), 2u);
    EXPECT_EQ(overlay_watch_pagegen_sum(0x50000, 0), 0u);
    overlay_watch_invalidate_after_ram_restore();
    EXPECT_EQ(overlay_watch_pagegen_sum(0x50000, 0x1000), 2u);
}

// Two kernel routines: [0x600, 0x640) with entry 0x600 and [0x640, 0x680) with entry 0x640,
// a patch range [0x610, 0x618) the check skips. RAM holds the ROM bytes.
class KernelBless : public CodeIntegrity {
protected:
    static constexpr u32 LO = 0x500, HI = 0x1000, ROM_OFF = 0x10000;
    PsxKernelBody bodies[2] = {{0x600, 0x600, 0x640}, {0x640, 0x640, 0x680}};
    PsxKernelPatchRange patches[1] = {{0x610, 0x618}};

    void SetUp() override
    {
        CodeIntegrity::SetUp();
        for (u32 a = LO; a < HI; a++)
            memory_get_ram_ptr()[a] = g_psx_bios_rom[ROM_OFF + a - LO];
        psx_bios_image.kbless_ram_lo = LO;
        psx_bios_image.kbless_ram_hi = HI;
        psx_bios_image.kbless_rom_off = ROM_OFF;
        psx_bios_kernel_bodies = bodies;
        psx_bios_kernel_body_count = 2;
        psx_bios_kernel_patch_ranges = patches;
        psx_bios_kernel_patch_range_count = 1;
        psx_kernel_bless_reset_for_boot();
    }

    u32 blessed()
    {
        PsxKernelBlessStats st{};
        psx_kernel_bless_stats(&st);
        return st.blessed;
    }
};

TEST_F(KernelBless, IntactRoutinesRunNativelyAndPatchRangesAreSkipped)
{
    psx_write_word(0x80000610u, 0xDEADBEEFu); // inside the patch range
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 1);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x640), 1);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x604), 0); // no routine starts there
    EXPECT_EQ(psx_kernel_patch_range_ends_at(0x618), 1);
    EXPECT_EQ(blessed(), 2u);

    // A guest store clears only the verdict of the routine holding it...
    psx_write_word(0x80000650u, 0x12345678u);
    EXPECT_EQ(blessed(), 1u);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x640), 0); // and it now differs from ROM
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 1);
    // ...while a loaded range over the window clears every verdict.
    dirty_ram_mark_executable_range(0x900, 4);
    PsxKernelBlessStats st{};
    psx_kernel_bless_stats(&st);
    EXPECT_EQ(st.blessed + st.refused, 0u);
}

using KernelBlessDeath = KernelBless;

TEST_F(KernelBlessDeath, WindowBeyondTheRomStops)
{
    psx_bios_image.kbless_ram_lo = 0x500;
    psx_bios_image.kbless_ram_hi = 0x5500;
    psx_bios_image.kbless_rom_off = 0x7E000;
    psx_kernel_bless_reset_for_boot();
    EXPECT_EXIT(psx_kernel_bless_dispatchable(0x600), ::testing::ExitedWithCode(1),
                "kbless window \\[0x7E000,\\+0x5000\\) exceeds the 524288-byte ROM");
}

} // namespace
