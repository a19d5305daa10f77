// The render pass's RAM undo log: a page is copied aside before the first store of the pass
// reaches it (through the bus's routing, a mirror, a word straddling two pages, a DMA run or a
// host range noted first), a later store keeps that first copy, and the rollback leaves every
// byte of RAM as it was at the open, with only the written pages logged.
#include <vector>

#include "runtime/core/bus/psx_ram_undo.h"
#include "runtime/core/cpu/psx_clock.h"
#include "tests/support/machine_fixture.h"

namespace {

class RamUndo : public MachineTest {
protected:
    void TearDown() override
    {
        g_psx_render_pass_active = 0;
        psx_ram_undo_rollback();
        MachineTest::TearDown();
    }
};

TEST_F(RamUndo, TheRollbackPutsBackEveryPageThePassWroteAndOnlyThose)
{
    u8* ram = memory_get_ram_ptr();
    const u32 bytes = memory_get_ram_bytes();
    for (u32 i = 0; i < bytes; i++)
        ram[i] = u8(i * 7 + (i >> 12));
    const std::vector<u8> before(ram, ram + bytes);

    ASSERT_EQ(psx_ram_undo_open(), 1);
    g_psx_render_pass_active = 1;
    psx_write_word(0x80010100u, 0x11111111u);   // page 0x10
    psx_write_word(0x80010200u, 0x22222222u);   // page 0x10 again: its first copy stays
    psx_write_word(0x80020FFEu, 0x33333333u);   // straddles pages 0x20 and 0x21
    psx_write_half(0x00630010u, 0x4444u);       // a mirror of page 0x30
    psx_write_byte(0x1F800010u, 0x55u);         // the scratchpad: no RAM page
    psx_write_byte(0x80050000u, 0x5Au);         // the first byte of page 0x50
    const u32 words[2] = {0x66666666u, 0x77777777u};
    psx_dma_ram_store_words(0x40FFC, words, 2); // a DMA run over pages 0x40 and 0x41
    psx_ram_undo_note(0x1FF000u, 0x1000u);      // a host range in the last page
    ram[0x1FF123] = 0x88;
    EXPECT_EQ(psx_ram_undo_pages(), 8u);
    EXPECT_EQ(psx_read_word(0x80010100u), 0x11111111u);
    EXPECT_EQ(psx_read_half(0x80030010u), 0x4444u);

    psx_ram_undo_rollback();
    g_psx_render_pass_active = 0;
    EXPECT_EQ(psx_ram_undo_pages(), 0u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ram)) << "every byte as at the open";

    // A closed log notes nothing; one opened again starts empty.
    psx_ram_undo_note(0x10000u, 4);
    EXPECT_EQ(psx_ram_undo_pages(), 0u);
    ASSERT_EQ(psx_ram_undo_open(), 1);
    psx_ram_undo_note(0x1FFFFCu, 16); // clipped at the end of RAM
    EXPECT_EQ(psx_ram_undo_pages(), 1u);
    ram[0x1FFFFF] ^= 0xFF;
    psx_ram_undo_rollback();
    EXPECT_EQ(ram[0x1FFFFF], before[0x1FFFFF]);
}

} // namespace
