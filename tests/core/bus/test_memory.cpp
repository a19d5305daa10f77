// Guest memory bus: RAM mirrors and segment aliases, BIOS ROM, scratchpad, KSEG2 and
// the cache control register, the mapped parts of the mod arenas, cache isolation,
// wait states, tool reads, store tracking, the guest TTY, and a guest program image
// stored and read back through the bus with its load timing.
#include "runtime/dispatch/psx_game_tables.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

// Stores through the guest bus at one address and reads back through another, or through a raw
// pointer, a counter or a ring, to pin down how the bus maps, drops, times and records accesses.
// The fixture prepares the machine before each test; tests that need a given RAM size call
// boot_memory themselves, which also clears RAM. The counters run on, so tests note them first and
// compare the change. Cache isolation, store tracking and the render pass flag are shared state,
// so the test that raises one lowers it again.
class Memory : public MachineTest {};

TEST_F(Memory, RamMirrorsEvery2MiBAndAliasesAcrossSegments)
{
    // The argument picks the RAM size: false gives the 2 MiB map, true (below) the 8 MiB one.
    boot_memory(false);
    EXPECT_EQ(memory_get_ram_bytes(), 0x200000u);
    psx_write_word(0x80000100, 0xCAFEF00D);
    // Each of these comes down to 0x100 once the segment bits and the multiple of 2 MiB are
    // dropped: 0xA0600100 is physical 0x600100, and 0x600100 - 3 * 0x200000 = 0x100.
    const u32 aliases[] = {0x00000100, 0x80200100, 0xA0600100, 0x80600100, 0x00400100};
    for (u32 a : aliases)
        EXPECT_EQ(psx_read_word(a), 0xCAFEF00Du) << std::hex << a;
    // The bus is little-endian: 0xCAFEF00D lies in RAM as 0D F0 FE CA, so the half at +2 is 0xCAFE
    // and the byte at +1 is 0xF0. The byte store at +3 then replaces just the CA.
    EXPECT_EQ(psx_read_half(0xA0000102), 0xCAFEu);
    EXPECT_EQ(psx_read_byte(0x00600101), 0xF0u);
    psx_write_byte(0xA0200103, 0x11);
    EXPECT_EQ(psx_read_word(0x80000100), 0x11FEF00Du);

    boot_memory(true);
    EXPECT_EQ(psx_ram_8mb_active(), 1);
    EXPECT_EQ(psx_read_word(0x80000100), 0u) << "memory_init clears RAM";
    // With 8 MiB this address has storage of its own, so the word at 0x80000100, its mirror in the
    // 2 MiB map, must stay zero.
    psx_write_word(0x80200100, 0x12345678);
    EXPECT_EQ(psx_read_word(0x80000100), 0u);
    EXPECT_EQ(psx_read_word(0xA0200100), 0x12345678u);
    psx_write_word(0x807FFFFC, 0xA5A5A5A5);
    EXPECT_EQ(psx_read_word(0x007FFFFC), 0xA5A5A5A5u);
    EXPECT_EQ(psx_read_word(0x80800000), 0u) << "the GPU-DMA arena space is unmapped while empty";
}

TEST_F(Memory, BiosRomReadsAndIgnoresStores)
{
    // One ROM read through three segments. The last word sits at offset 0x7FFFC, which is index
    // 0x1FFFF, or PSX_BIOS_SIZE / 4 - 1.
    EXPECT_EQ(psx_read_word(0xBFC00000), test_bios_word(0));
    EXPECT_EQ(psx_read_word(0x9FC00004), test_bios_word(1));
    EXPECT_EQ(psx_read_word(0x1FC7FFFC), test_bios_word(PSX_BIOS_SIZE / 4 - 1));
    EXPECT_EQ(psx_read_half(0xBFC00002), test_bios_word(0) >> 16);
    EXPECT_EQ(psx_read_byte(0xBFC00007), test_bios_word(1) >> 24);
    psx_write_word(0xBFC00000, 0);
    psx_write_byte(0xBFC00000, 0);
    EXPECT_EQ(psx_read_word(0xBFC00000), test_bios_word(0));
    // The checksum is the plain sum of the ROM's words; u32 arithmetic lets it wrap modulo 2^32,
    // and the bus must report the same wrapped value.
    u32 sum = 0;
    for (u32 i = 0; i < PSX_BIOS_SIZE / 4; i++)
        sum += test_bios_word(i);
    EXPECT_EQ(memory_get_bios_checksum(), sum);
    EXPECT_EQ(psx_read_word(0xBFC80000), 0u) << "past the ROM is unmapped";
}

TEST_F(Memory, ScratchpadKseg2AndCacheControl)
{
    psx_write_word(0x1F800000, 0x01020304);
    // The last half of the 1 KiB scratchpad: EF goes to offset 0x3FE and BE to 0x3FF, which the
    // raw pointer confirms below. Offset 0x400 is already outside and reads zero.
    psx_write_half(0x9F8003FE, 0xBEEF);
    EXPECT_EQ(psx_read_word(0x9F800000), 0x01020304u);
    EXPECT_EQ(psx_read_half(0x1F8003FE), 0xBEEFu);
    EXPECT_EQ(memory_get_scratchpad_ptr()[0x3FF], 0xBE);
    EXPECT_EQ(psx_read_word(0x1F800400), 0u);

    // Two reads are counted as ignored, the word at 0xC0000000 and the half at the register, and
    // likewise two writes. Word accesses to 0xFFFE0130 are served, so they must not add to either
    // count.
    u64 r = g_kseg2_ignored_reads, w = g_kseg2_ignored_writes;
    EXPECT_EQ(psx_read_word(0xC0000000), 0u);
    psx_write_word(0xC0000000, 1);
    psx_write_word(0xFFFE0130, 0x1E988);
    psx_write_half(0xFFFE0130, 0); // only word stores reach the register
    EXPECT_EQ(psx_read_word(0xFFFE0130), 0x1E988u);
    EXPECT_EQ(psx_read_half(0xFFFE0130), 0u);
    EXPECT_EQ(g_kseg2_ignored_reads, r + 2);
    EXPECT_EQ(g_kseg2_ignored_writes, w + 2);
}

TEST_F(Memory, ModArenasAreMappedOnlyAsFarAsAllocated)
{
    // An empty mod arena answers all ones at the width of the access, through any of the three
    // segments tried here.
    EXPECT_EQ(psx_read_word(0x1F000000), 0xFFFFFFFFu);
    EXPECT_EQ(psx_read_half(0x9F000000), 0xFFFFu);
    EXPECT_EQ(psx_read_byte(0xBF000000), 0xFFu);
    EXPECT_EQ(psx_read_word(0x1F7FFFFC), 0xFFFFFFFFu);
    psx_write_word(0x1F000000, 5); // ignored while unallocated
    // The first block starts at the arena's base and reads as zero, so the 5 stored before the
    // allocation left no trace.
    ASSERT_EQ(psx_mod_memory_alloc(16, 4), 0x9F000000u);
    EXPECT_EQ(psx_read_word(0x1F000000), 0u);
    psx_write_word(0x9F00000C, 0xDEADBEEF);
    EXPECT_EQ(psx_read_word(0x1F00000C), 0xDEADBEEFu);
    // The word would cover offsets 0x0E to 0x11 while 16 bytes are in use, so it gets all ones.
    // The half at 0x0E ends exactly at 0x10 and reads the upper half of 0xDEADBEEF.
    EXPECT_EQ(psx_read_word(0x1F00000E), 0xFFFFFFFFu) << "an access must lie wholly in the used part";
    EXPECT_EQ(psx_read_half(0x1F00000E), 0xDEADu);

    ASSERT_EQ(psx_mod_gpu_dma_memory_alloc(8, 0), 0x80800000u);
    psx_write_word(0x80800004, 0x600DF00D);
    EXPECT_EQ(psx_read_word(0x00800004), 0x600DF00Du);
    // Past its used 8 bytes the GPU-DMA arena reads zero, where the other arena gives all ones.
    EXPECT_EQ(psx_read_word(0x80800008), 0u);
}

TEST_F(Memory, CacheIsolationDivertsGuestStoresButNotHostStores)
{
    // This RAM word must be in place before isolation starts, because afterwards guest stores no
    // longer reach RAM.
    psx_write_word(0x800003FC, 0x11111111);
    psx_write_word(0xFFFE0130, 0x80);
    // Bit 16 of the status register isolates the cache.
    cpu.cop0[PSX_COP0_SR] |= 0x10000;
    // The four bytes go to the scratchpad at the address's low ten bits, one by one: DD at 0x3FE,
    // CC at 0x3FF, then the offset wraps and BB and AA land at 0 and 1.
    psx_write_word(0x800003FE, 0xAABBCCDD);
    const u8* sp = memory_get_scratchpad_ptr();
    EXPECT_EQ(sp[0x3FE], 0xDD);
    EXPECT_EQ(sp[0x3FF], 0xCC);
    EXPECT_EQ(sp[0x000], 0xBB);
    EXPECT_EQ(sp[0x001], 0xAA);
    psx_host_write_word(0x80000400, 0x22222222);
    // Isolation ends before the read back, so these reads test RAM: the guest store left 0x3FC
    // alone and the host store reached 0x400.
    cpu.cop0[PSX_COP0_SR] &= ~0x10000u;
    EXPECT_EQ(psx_read_word(0x800003FC), 0x11111111u);
    EXPECT_EQ(psx_read_word(0x80000400), 0x22222222u);
    EXPECT_EQ(memory_get_sr(), cpu.cop0[PSX_COP0_SR]);
}

TEST_F(Memory, ReadWaitStatesByRegion)
{
    // Addresses are physical. The wait depends on the width as well as the register: 0x1F801800
    // costs 6 for a byte and 24 for a word, the SPU 16 for a byte or half and 36 for a word. Some
    // addresses between charged registers, such as 0x1F801024 and 0x1F801060, cost nothing.
    struct Case {
        u32 phys, size, wait;
    } cases[] = {
        {0x00000000, 4, 3},  {0x007FFFFC, 1, 3},  {0x1FC00000, 4, 0},  {0x1F000000, 4, 0},
        {0x1F801C00, 4, 36}, {0x1F801DFE, 2, 16}, {0x1F801C01, 1, 16}, {0x1F801800, 1, 6},
        {0x1F801800, 4, 24}, {0x1F801000, 4, 1},  {0x1F801020, 2, 1},  {0x1F801024, 4, 0},
        {0x1F801040, 2, 1},  {0x1F801070, 4, 1},  {0x1F801080, 4, 1},  {0x1F8010F4, 4, 1},
        {0x1F801100, 2, 1},  {0x1F801810, 4, 1},  {0x1F801824, 4, 1},  {0x1F801060, 4, 0},
        {0x1F802000, 1, 0},  {0x1F803000, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(psx_mmio_read_wait(c.phys, c.size), c.wait) << std::hex << c.phys << " size " << c.size;
}

TEST_F(Memory, PeekReadsOnlyPlainStorage)
{
    psx_write_word(0x80001000, 77);
    // ok is what the peek returns: 1 for an aligned word in RAM, scratchpad or ROM, 0 for a
    // misaligned address, an I/O register, KSEG2 or a mod arena with nothing allocated.
    struct Case {
        u32 addr;
        int ok;
    } cases[] = {{0x80001000, 1}, {0x80201000, 1}, {0x80001002, 0}, {0x801FFFFC, 1}, {0x1F8003FC, 1},
                 {0xBFC7FFFC, 1}, {0x1F801070, 0}, {0xC0000000, 0}, {0x1F000000, 0}};
    for (const Case& c : cases) {
        u32 v = 0;
        EXPECT_EQ(psx_peek_word(c.addr, &v), c.ok) << std::hex << c.addr;
    }
    u32 v = 0;
    psx_peek_word(0x00201000, &v);
    EXPECT_EQ(v, 77u);
    // The result pointer may be null, which just asks whether the word can be read.
    EXPECT_EQ(psx_peek_word(0xBFC00000, nullptr), 1);
}

TEST_F(Memory, StoreCountingAndTracking)
{
    u64 n = g_guest_store_count;
    g_psx_track_last_store = 1;
    psx_write_word(0x80000010, 9);
    EXPECT_EQ(g_guest_last_store_addr, 0x80000010u);
    EXPECT_EQ(g_guest_last_store_val, 9u);
    // A halfword store sets the address to 0xFFFFFFFF even though it hits the same place, so the
    // earlier word store can't pass for the latest one.
    psx_write_half(0x80000010, 9);
    EXPECT_EQ(g_guest_last_store_addr, 0xFFFFFFFFu);
    g_psx_track_last_store = 0;
    // Counted although the ROM drops it and tracking is off: the count is of stores made, here a
    // word, a half and a byte.
    psx_write_byte(0xBFC00000, 1);
    EXPECT_EQ(g_guest_store_count, n + 3);
}

TEST_F(Memory, WatchedWordRecordsEveryWordStore)
{
    u64 total0 = 0;
    memory_get_d44_notes(&total0);
    // Gives the next note a known old value of 5.
    psx_write_word(0x80079D44, 5);
    // The note takes its pc from this variable, which goes back to 0 once the store is done.
    g_debug_last_store_pc = 0x80012000;
    psx_write_word(0xA0279D44, 6); // a mirror of the same word
    psx_write_half(0x80079D44, 7); // only word stores are watched
    g_debug_last_store_pc = 0;
    u64 total = 0;
    const PsxD44Note* ring = memory_get_d44_notes(&total);
    ASSERT_EQ(total, total0 + 2);
    // The ring has 32 slots and sequence numbers start at 0, so the newest note is at (total - 1)
    // & 31; with a total of 33 that is slot 0.
    const PsxD44Note& n = ring[(total - 1) & 31];
    EXPECT_EQ(n.seq, total - 1);
    EXPECT_EQ(n.new_value, 6u);
    EXPECT_EQ(n.old_value, 5u);
    EXPECT_EQ(n.pc, 0x80012000u);
}

TEST_F(Memory, RenderPassRoutesGuestStoresThroughThePolicy)
{
    // RAM takes the store (the pass's checkpoint puts it back); an SPU register store is
    // dropped and counted as the SPU's.
    psx_write_word(0x80000020, 1);
    // Seeds the register with a value unlike the one stored during the pass, so that the read at
    // the end can tell a dropped store from one that went through.
    psx_write_half(0x1F801C00u, 0x1111u);
    const u64 dropped = g_render_pass_dropped_writes[0];
    g_psx_render_pass_active = 1;
    psx_write_word(0x80000020, 2);
    psx_write_half(0x1F801C00u, 0x2222u);
    g_psx_render_pass_active = 0;
    EXPECT_EQ(psx_read_word(0x80000020), 2u);
    EXPECT_EQ(psx_read_half(0x1F801C00u), 0x1111u);
    EXPECT_EQ(g_render_pass_dropped_writes[0], dropped + 1);
}

TEST_F(Memory, GuestTtyKeepsTheMostRecentBytes)
{
    psx_guest_tty_reset();
    for (const char* p = "boot\r\nok"; *p; p++)
        psx_guest_tty_putchar(*p);
    char buf[16] = {};
    u64 total = 0;
    // Eight bytes went in; a buffer of four gets the last four, while total still reports all
    // eight.
    EXPECT_EQ(psx_guest_tty_snapshot(buf, 4, &total), 4u);
    EXPECT_EQ(total, 8u);
    EXPECT_EQ(std::string(buf, 4), "\r\nok");
    psx_guest_tty_reset();
    EXPECT_EQ(psx_guest_tty_snapshot(buf, 16, &total), 0u);
}

// Puts a little-endian word together byte by byte, so neither the host's byte order nor the
// alignment of off matters: 78 56 34 12 gives 0x12345678. The top byte is cast first because
// shifting an int of 0x80 or more by 24 would run into the sign bit. off + 3 must lie inside b.
u32 le32(const std::vector<u8>& b, size_t off)
{
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | (u32)b[off + 3] << 24;
}

TEST_F(Memory, GuestProgramImageReadsBackWordForWordWithLoadTiming)
{
    for (const char* name : {"hello.exe", "memops.exe"}) {
        SCOPED_TRACE(name);
        boot_memory(false);
        std::vector<u8> exe = read_file_bytes(std::string(CORVANE_GUEST_DIR) + "/" + name);
        ASSERT_GT(exe.size(), 2048u);
        // The load address and the size of the body come from the header, which takes up the first
        // 2048 bytes.
        u32 t_addr = le32(exe, 0x18), t_size = le32(exe, 0x1C);
        // The file must hold exactly header and body, in whole words, or the le32 calls below
        // could read past its end.
        ASSERT_EQ(exe.size(), 2048u + t_size);
        ASSERT_EQ(t_size % 4, 0u);
        for (u32 i = 0; i < t_size; i += 4)
            psx_write_word(t_addr + i, le32(exe, 2048 + i));

        // Each word read as "lw; delay slot": the first load pays issue + 7, every later
        // one runs its issue cycle on the previous load's credit and pays 7.
        psx_cpu_state_boot(&cpu);
        // Runs before t0 is taken, so its cycles are not part of the measured total.
        psx_cyc_step(&cpu, 0);
        u64 t0 = now();
        u32 n = t_size / 4, mismatches = 0;
        for (u32 i = 0; i < n; i++) {
            u32 kseg = (i & 1) ? (t_addr | 0xA0000000u) : t_addr; // alternate cached and uncached views
            u32 v = psx_cyc_load_word(&cpu, kseg + 4 * i, 8, 1u << 29);
            psx_cyc_step(&cpu, 0);
            mismatches += v != le32(exe, 2048 + 4 * i);
        }
        EXPECT_EQ(mismatches, 0u);
        // The first load costs 1 + 7, the other n - 1 cost 7 each, and n delay slots cost 1 each:
        // 8 + 7(n - 1) + n = 8n + 1.
        EXPECT_EQ(now() - t0, 8ull * n + 1);
        EXPECT_EQ(psx_read_word(t_addr & 0x1FFFFFFF), le32(exe, 2048));
    }
}

} // namespace
