// Mod texture banks: redefinition, the 256 MiB limit, forgetting id ranges, which packets
// carry a bank id, the precision extension's limits, a range too short for it, a resolver
// that is not entered again from inside itself, and the session reset refused during a
// render pass or while the resolver runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "mods/runtime/mod_memory.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/core/cpu/psx_clock.h"
#include "tests/support/machine_fixture.h"

namespace {

// Exercises the texture bank calls on the machine set up by MachineTest: defining and forgetting
// banks, recognising packets that name one, reading the precision extension, and resolving a bank
// on first use. Banks, packet ranges and the batching switch belong to a session that outlives a
// single test, so the fixture resets it at both ends. The helpers build a packet as words and
// write it, with its extension, into mod memory; the bank lookup takes the words from the caller,
// while the precision lookup is given just an address.
class TextureBanks : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        // Fatal, because a refused reset could leave banks of an earlier test in the byte count.
        ASSERT_EQ(mod_texture_banks_reset_session(), 1);
    }
    void TearDown() override
    {
        // Has to come before the reset, which is refused while a render pass is active; a test
        // that stopped halfway may have left the flag set.
        g_psx_render_pass_active = 0;
        mod_texture_banks_reset_session();
        MachineTest::TearDown();
    }

    // A 9-word shaded textured triangle (command 0x34) at address with bank id in bytes 15 and 27.
    static std::vector<u32> packet(u32 bank, u32 command = 0x34)
    {
        std::vector<u32> p(9, 0x00101010);
        p[0] = command << 24;
        // The low byte of the id goes to the top of word 3 and the high byte to the top of word 6.
        // Bank 0x1234 gives 0x34202020 and 0x12303030.
        p[3] = (bank & 0xFF) << 24 | 0x202020;
        p[6] = (bank >> 8 & 0xFF) << 24 | 0x303030;
        return p;
    }
    static void put(u32 address, const std::vector<u32>& words)
    {
        for (size_t i = 0; i < words.size(); i++)
            psx_mod_write_word(address + 4 * u32(i), words[i]);
    }
    static void put_float(u32 address, float f)
    {
        u32 w;
        // Copies the bit pattern instead of converting the value: 1.0f is written as 0x3F800000,
        // not as 1.
        std::memcpy(&w, &f, 4);
        psx_mod_write_word(address, w);
    }
    // The extension after the packet at address: marker, weights, coordinates.
    static void extension(u32 address, const float w[3], const float xy[6])
    {
        // Offset 36 is the first byte after the nine packet words. Three weights follow at 40 and
        // six coordinates at 52, ending at byte 76.
        psx_mod_write_word(address + 36, 0x48545031);
        for (int i = 0; i < 3; i++)
            put_float(address + 40 + 4 * i, w[i]);
        for (int i = 0; i < 6; i++)
            put_float(address + 52 + 4 * i, xy[i]);
    }
};

TEST_F(TextureBanks, DefinitionsRedefinitionsAndTheByteLimit)
{
    const std::vector<u16> a(4 * 2, 0x1234), b(4 * 2, 0x4321);
    EXPECT_EQ(psx_mod_define_texture_bank(7, 4, 2, a.data()), 1);
    EXPECT_EQ(psx_mod_define_texture_bank(7, 4, 2, a.data()), 1) << "identical: still 1";
    // 0x10007 shares its low 16 bits with 7. The pixel check below shows that bank 7 still holds
    // its first contents.
    EXPECT_EQ(psx_mod_define_texture_bank(0x10007, 4, 2, b.data()), 0) << "different: refused";
    int w = 0, h = 0;
    const u16* px = mod_texture_bank_pixels(7, &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(px[5], 0x1234);
    const struct {
        u32 id, width, height;
        // One step outside each limit: ids 0 and 0x10000, widths 0 and 1025, heights 0 and 513,
        // and null pixels. The largest size, 1024 by 512, is accepted further down.
        const u16* pixels;
    } refused[] = {{0, 4, 2, a.data()}, {0x10000, 4, 2, a.data()}, {8, 0, 2, a.data()}, {8, 1025, 1, a.data()},
                   {8, 4, 0, a.data()}, {8, 1, 513, a.data()},     {8, 4, 2, nullptr}};
    for (const auto& r : refused)
        EXPECT_EQ(psx_mod_define_texture_bank(r.id, r.width, r.height, r.pixels), 0) << r.id << " " << r.width;
    // Empties the store, so the fill below starts from zero bytes.
    ASSERT_EQ(psx_mod_forget_texture_bank_range(7, 1), 1);
    EXPECT_EQ(mod_texture_bank_bytes(), 0u);

    // 1024 x 512 pixels of two bytes are 1 MiB, so 256 such banks reach the limit of 268435456
    // bytes exactly.
    const std::vector<u16> big(1024 * 512, 0x7FFF);
    for (u32 id = 1; id <= 256; id++)
        ASSERT_EQ(psx_mod_define_texture_bank(id, 1024, 512, big.data()), 1) << id;
    EXPECT_EQ(mod_texture_bank_bytes(), 268435456u);
    EXPECT_EQ(psx_mod_define_texture_bank(257, 1024, 512, big.data()), 0);
    // At the limit even a two-byte bank is refused.
    EXPECT_EQ(psx_mod_define_texture_bank(257, 1, 1, big.data()), 0);
    ASSERT_EQ(psx_mod_forget_texture_bank_range(256, 1), 1);
    // Forgetting one bank frees exactly the 1 MiB this one needs.
    EXPECT_EQ(psx_mod_define_texture_bank(257, 1024, 512, big.data()), 1);
}

TEST_F(TextureBanks, ForgetRanges)
{
    const u16 px[1] = {1};
    ASSERT_EQ(psx_mod_define_texture_bank(65535, 1, 1, px), 1);
    // The range would run to id 65536. It is refused as a whole, not shortened, so bank 65535
    // keeps its two bytes.
    EXPECT_EQ(psx_mod_forget_texture_bank_range(65535, 2), 0);
    EXPECT_EQ(psx_mod_forget_texture_bank_range(0, 1), 0);
    EXPECT_EQ(psx_mod_forget_texture_bank_range(5, 0), 0);
    EXPECT_EQ(mod_texture_bank_bytes(), 2u);
    EXPECT_EQ(psx_mod_forget_texture_bank_range(65535, 1), 1);
    EXPECT_EQ(mod_texture_bank_bytes(), 0u);
}

TEST_F(TextureBanks, WhichPacketsCarryABankAndAPrecisionExtension)
{
    // Both ranges hold a 36-byte packet, and the extension would end at byte 76. The tests below
    // still expect only the 80-byte range to give precision data.
    const u32 wide = psx_mod_alloc_texture_packet_memory(80, 4), short_range = psx_mod_alloc_texture_packet_memory(76, 4);
    ASSERT_NE(wide, 0u);
    ASSERT_NE(short_range, 0u);
    // 39 bytes are too few; the last test of this file gets ranges of 40.
    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(39, 4), 0u);
    const std::vector<u32> p = packet(0x1234);
    EXPECT_EQ(mod_texture_packet_bank(wide, p.data(), 9), 0x1234u);
    EXPECT_EQ(mod_texture_packet_bank(wide | 0xA0000000u, p.data(), 9), 0x1234u) << "any segment";
    EXPECT_EQ(mod_texture_packet_bank(short_range, p.data(), 9), 0x1234u);
    // 0x34 and 0x37 are accepted, and their neighbours 0x33 and 0x38 are not.
    EXPECT_EQ(mod_texture_packet_bank(wide, packet(0x1234, 0x37).data(), 9), 0x1234u);
    EXPECT_EQ(mod_texture_packet_bank(wide, packet(0x1234, 0x38).data(), 9), 0u) << "a shaded quad";
    EXPECT_EQ(mod_texture_packet_bank(wide, packet(0x1234, 0x33).data(), 9), 0u);
    // One word short of the nine-word triangle.
    EXPECT_EQ(mod_texture_packet_bank(wide, p.data(), 8), 0u);
    EXPECT_EQ(mod_texture_packet_bank(wide + 48, p.data(), 9), 0u) << "32 bytes to the range end";
    EXPECT_EQ(mod_texture_packet_bank(wide + 0x1000, p.data(), 9), 0u) << "outside every range";

    // Values on the accepted edges: a weight may be 1 or a tiny positive number, and a coordinate
    // may be exactly 2048 or -2048.
    const float w_ok[3] = {1.0f, 0.5f, 1e-6f}, xy_ok[6] = {2048.0f, -2048.0f, 0, 1.5f, -3.25f, 100};
    // Precision is read from memory by address, so the packet has to be written first; the bank
    // lookups above worked on the caller's words alone.
    put(wide, p);
    extension(wide, w_ok, xy_ok);
    float w[3], xy[6];
    ASSERT_EQ(mod_texture_packet_precision(wide, w, xy), 1);
    EXPECT_EQ(xy[1], -2048.0f);
    EXPECT_EQ(w[2], 1e-6f);
    put(short_range, p);
    extension(short_range, w_ok, xy_ok);
    EXPECT_EQ(mod_texture_packet_precision(short_range, w, xy), 0) << "a 76-byte range has no extension";

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float bad_weight : {0.0f, -0.5f, nan, 1.0001f, inf}) {
        // One bad weight among good ones is enough to refuse the whole extension. Zero is refused
        // although 1e-6 passes.
        const float wb[3] = {1.0f, bad_weight, 1.0f};
        extension(wide, wb, xy_ok);
        EXPECT_EQ(mod_texture_packet_precision(wide, w, xy), 0) << bad_weight;
    }
    for (float bad_xy : {2048.5f, -2048.5f, nan, inf}) {
        const float xyb[6] = {0, 0, 0, 0, 0, bad_xy};
        extension(wide, w_ok, xyb);
        EXPECT_EQ(mod_texture_packet_precision(wide, w, xy), 0) << bad_xy;
    }
    // Restores a valid extension, so that the changed marker is the sole reason for the refusal
    // below.
    extension(wide, w_ok, xy_ok);
    psx_mod_write_word(wide + 36, 0x48545032);
    EXPECT_EQ(mod_texture_packet_precision(wide, w, xy), 0) << "marker";
}

// Global because the resolver is registered as a plain function and cannot carry a counter of its
// own.
int s_resolver_calls;
// Runs when pixels are asked for a bank that is not defined, and answers by defining that bank as
// 2 x 1 pixels holding its id. The outer lookup then returns those pixels.
void resolver(u32 id, int*, int*)
{
    s_resolver_calls++;
    int w = 0, h = 0;
    // From inside the resolver: another empty bank is not resolved, forgetting is refused,
    // and so is the session reset.
    EXPECT_EQ(mod_texture_bank_pixels(id + 1, &w, &h), nullptr);
    // The range 1 to 10 does not contain bank 40, which is being resolved, and is refused all the
    // same.
    EXPECT_EQ(psx_mod_forget_texture_bank_range(1, 10), 0);
    EXPECT_EQ(mod_texture_banks_reset_session(), 0);
    const u16 px[2] = {u16(id), u16(id)};
    psx_mod_define_texture_bank(id, 2, 1, px);
}

TEST_F(TextureBanks, TheResolverDefinesOnFirstUseAndIsNotEnteredAgain)
{
    s_resolver_calls = 0;
    psx_mod_set_texture_bank_resolver(resolver);
    int w = 0, h = 0;
    const u16* px = mod_texture_bank_pixels(40, &w, &h);
    ASSERT_NE(px, nullptr);
    // The resolver's pixel array was a local that is gone by now, so the bank must hold its own
    // copy.
    EXPECT_EQ(px[1], 40);
    EXPECT_EQ(w, 2);
    // Still one, although the resolver itself asked for bank 41.
    EXPECT_EQ(s_resolver_calls, 1);
    mod_texture_bank_pixels(40, &w, &h);
    EXPECT_EQ(s_resolver_calls, 1) << "defined: not asked again";
    // A null width pointer yields no pixels even for a defined bank.
    EXPECT_EQ(mod_texture_bank_pixels(40, nullptr, &h), nullptr);
}

TEST_F(TextureBanks, BatchingAndTheSessionReset)
{
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 0), 0) << "batching off";
    psx_mod_set_texture_bank_batching(1);
    const struct {
        // Batching needs a selected bank, no mask, and a semi value other than 2.
        int selected, mask, semi, batchable;
    } cases[] = {{1, 0, 0, 1}, {1, 0, 1, 1}, {1, 0, 3, 1}, {1, 0, 2, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(mod_texture_bank_batchable(c.selected, c.mask, c.semi), c.batchable) << c.semi << c.mask;
    const u16 px[1] = {3};
    ASSERT_EQ(psx_mod_define_texture_bank(9, 1, 1, px), 1);
    const u32 range = psx_mod_alloc_texture_packet_memory(64, 4);
    g_psx_render_pass_active = 1;
    EXPECT_EQ(mod_texture_banks_reset_session(), 0);
    g_psx_render_pass_active = 0;
    // The refused reset must leave the bank in place: one pixel, two bytes.
    EXPECT_EQ(mod_texture_bank_bytes(), 2u);
    // Besides the banks, the reset turns batching off again and drops the packet ranges, as the
    // next three checks show.
    ASSERT_EQ(mod_texture_banks_reset_session(), 1);
    EXPECT_EQ(mod_texture_bank_bytes(), 0u);
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 0), 0);
    EXPECT_EQ(mod_texture_packet_bank(range, packet(5).data(), 9), 0u) << "ranges forgotten";
    // Sixteen ranges fit only if the one allocated before the reset no longer counts.
    for (int i = 0; i < 16; i++)
        EXPECT_NE(psx_mod_alloc_texture_packet_memory(40, 4), 0u) << i;
    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(40, 4), 0u) << "the 17th range";
}

} // namespace
