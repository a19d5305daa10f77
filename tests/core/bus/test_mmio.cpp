// I/O register dispatch: which device entry point gets which address, width and value
// for every register block and width (through the bus, with a recording device table),
// the plain registers, the I_STAT acknowledge, the I_MASK write trace and the GP0
// source tag.
#include "debug/debug_server.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "tests/support/machine_fixture.h"

#include <cstdarg>

#include "runtime/core/bus/psx_mmio.h"

namespace {

// Records what the I/O dispatcher asks of its devices: the f_ functions append their name and
// arguments to this log, and those that stand for device reads answer kRead. The fixture installs
// them as the device table; the tests then make accesses through the bus, or call the dispatcher
// directly, and compare the log, the value returned and the counters. The log is shared by the
// tests, so it is emptied at set up and again before accesses that are checked on their own.
// Registers without a device, such as I_STAT and I_MASK, are checked through their variables.
std::string s_log;
// Four different bytes, so a result shows which lane was taken: the halves are 0xC3D4 and 0xA1B2,
// the bytes from the lowest up D4, C3, B2 and A1.
const u32 kRead = 0xA1B2C3D4u;

// Formats one call and joins it to the log with a semicolon, so the order of calls shows too, as
// in "timers_read 1F801108;timers_write 1F801108 A1B244D4". Text beyond 95 characters would be cut
// off.
void note(const char* fmt, ...)
{
    char buf[96];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (!s_log.empty())
        s_log += ";";
    s_log += buf;
}

// The comma operator runs note, which returns nothing, and then yields kRead as the value
// returned.
u32 f_sio_read(u32 a) { return note("sio_read %X", a), kRead; }
void f_sio_write(u32 a, u32 v) { note("sio_write %X %X", a, v); }
void f_sio_tick(int x) { note("sio_tick %d", x); }
void f_handoff(u32 o, u32 n) { note("handoff %X %X", o, n); }
u32 f_dma_read(u32 a) { return note("dma_read %X", a), kRead; }
void f_dma_write(u32 a, u32 v) { note("dma_write %X %X", a, v); }
void f_dma_write_masked(u32 a, u32 v, u32 m) { note("dma_write_masked %X %X %X", a, v, m); }
u32 f_timers_read(u32 a) { return note("timers_read %X", a), kRead; }
void f_timers_write(u32 a, u32 v) { note("timers_write %X %X", a, v); }
u32 f_cdrom_read(u32 a) { return note("cdrom_read %X", a), kRead; }
void f_cdrom_write(u32 a, u32 v) { note("cdrom_write %X %X", a, v); }
u32 f_gpustat(void) { return note("gpustat"), kRead; }
u32 f_gpuread(void) { return note("gpuread"), kRead; }
void f_gp0(u32 v) { note("gp0 %X", v); }
void f_gp1(u32 v) { note("gp1 %X", v); }
void f_gp0_source(u32 s) { note("gp0_source %X", s); }
u32 f_mdec_read(u32 a) { return note("mdec_read %X", a), kRead; }
void f_mdec_write(u32 a, u32 v) { note("mdec_write %X %X", a, v); }
u32 f_spu_read(u32 a) { return note("spu_read %X", a), kRead; }
void f_spu_write(u32 a, u32 v) { note("spu_write %X %X", a, v); }

// Lives at namespace scope because mmio_set_devices is given its address, which has to stay valid
// while a test runs.
const PsxMmioDevices kRecorder = {
    .sio_read = f_sio_read,
    .sio_write = f_sio_write,
    .sio_tick = f_sio_tick,
    .sio_card_handoff_on_imask = f_handoff,
    .dma_read = f_dma_read,
    .dma_write = f_dma_write,
    .dma_write_masked = f_dma_write_masked,
    .timers_read = f_timers_read,
    .timers_write = f_timers_write,
    .cdrom_read = f_cdrom_read,
    .cdrom_write = f_cdrom_write,
    .gpu_read_gpustat = f_gpustat,
    .gpu_read_gpuread = f_gpuread,
    .gpu_write_gp0 = f_gp0,
    .gpu_write_gp1 = f_gp1,
    .gpu_set_gp0_source = f_gp0_source,
    .mdec_read = f_mdec_read,
    .mdec_write = f_mdec_write,
    .spu_read = f_spu_read,
    .spu_write = f_spu_write,
};

class Mmio : public MachineTest {
protected:
    void SetUp() override
    {
        // The machine is set up first and the recorder put in after it; clearing the log last
        // means a test starts with no entries.
        MachineTest::SetUp();
        mmio_set_devices(&kRecorder);
        s_log.clear();
    }
    void TearDown() override
    {
        mmio_set_devices(nullptr);
        // The GP0 tag test fills in these two globals. They are put back here so that a later test
        // doesn't inherit its image or its CPU.
        psx_bios_image = PsxBiosImage{};
        debug_cpu_ptr = nullptr;
        MachineTest::TearDown();
    }
    // One access through the bus at the KSEG1 alias of phys.
    u32 access(char op, u32 width, u32 phys, u32 value)
    {
        // 0x1F801070 becomes 0xBF801070, for example.
        u32 a = phys | 0xA0000000u;
        // A half or byte is widened with zeros, so the table can give results as plain u32 values.
        if (op == 'r')
            return width == 4 ? psx_read_word(a) : width == 2 ? psx_read_half(a) : psx_read_byte(a);
        if (width == 4)
            psx_write_word(a, value);
        else if (width == 2)
            psx_write_half(a, value);
        else
            psx_write_byte(a, value);
        // Matches the 0 in the result column of the write rows.
        return 0;
    }
};

// One access and its expected outcome. A log of "open" is a marker, not log text: it means no
// device call and one more on the open bus counter for that direction.
struct Row {
    char op;
    u32 width, phys;
    const char* log; // "open": counted open bus; "": silent
    u32 result;
};

// Different in each byte, so a log entry shows how far the bus cut it: 3344 for a half, 44 for a
// byte.
const u32 V = 0x11223344u;

// The blocks differ in how they take narrow accesses. A half read at 0x1F8010F6 reads the DMA word
// at 0x1F8010F4 and keeps its upper half, 0xA1B2. DMA writes pass value and mask shifted into
// place, so byte 0x44 at 0x1F8010F5 becomes 4400 under FF00. Byte writes to the timers and narrow
// MDEC writes read the word, merge and write it back: 0x44 into byte 1 of 0xA1B2C3D4 gives
// 0xA1B244D4. Widths a block doesn't take count as open bus.
const Row kRows[] = {
    {'r', 4, 0x1F801040, "sio_read 1F801040", kRead},
    {'r', 2, 0x1F801044, "sio_read 1F801044", 0xC3D4},
    {'r', 1, 0x1F801045, "sio_read 1F801044", 0xD4}, // the low byte, not the addressed one
    {'r', 1, 0x1F801050, "open", 0},
    {'r', 4, 0x1F801080, "dma_read 1F801080", kRead},
    {'r', 2, 0x1F8010F6, "dma_read 1F8010F4", 0xA1B2},
    {'r', 1, 0x1F8010F7, "dma_read 1F8010F4", 0xA1},
    {'r', 4, 0x1F801104, "timers_read 1F801104", kRead},
    {'r', 2, 0x1F801124, "timers_read 1F801124", 0xC3D4},
    {'r', 1, 0x1F801100, "open", 0},
    {'r', 4, 0x1F801800, "cdrom_read 1F801800", kRead},
    {'r', 1, 0x1F801803, "cdrom_read 1F801803", 0xD4},
    {'r', 2, 0x1F801802, "open", 0},
    {'r', 4, 0x1F801810, "gpuread", kRead},
    {'r', 4, 0x1F801814, "gpustat", kRead},
    {'r', 2, 0x1F801812, "open", 0},
    {'r', 1, 0x1F801814, "open", 0},
    {'r', 4, 0x1F801824, "mdec_read 1F801824", kRead},
    {'r', 2, 0x1F801826, "mdec_read 1F801824", 0xA1B2},
    {'r', 1, 0x1F801821, "mdec_read 1F801820", 0xC3},
    {'r', 4, 0x1F801C00, "spu_read 1F801C00", kRead},
    {'r', 2, 0x1F801DAA, "spu_read 1F801DAA", 0xC3D4},
    {'r', 1, 0x1F801C00, "open", 0},
    {'r', 4, 0x1F802041, "", 0xFFFFFFFF}, // expansion region 2: nothing answers, all ones
    {'r', 4, 0x1F802FFC, "", 0xFFFFFFFF},
    {'r', 1, 0x1F802041, "", 0xFF},
    {'r', 2, 0x1F802000, "open", 0xFFFF},
    {'r', 4, 0x1F803000, "open", 0}, // past the region: plain open bus
    {'w', 4, 0x1F801048, "sio_write 1F801048 11223344", 0},
    {'w', 2, 0x1F80104A, "sio_write 1F80104A 3344", 0},
    {'w', 1, 0x1F80104D, "sio_write 1F80104C 44", 0},
    {'w', 4, 0x1F801088, "dma_write 1F801088 11223344", 0},
    {'w', 2, 0x1F80108A, "dma_write_masked 1F801088 33440000 FFFF0000", 0},
    {'w', 1, 0x1F8010F5, "dma_write_masked 1F8010F4 4400 FF00", 0},
    {'w', 4, 0x1F801108, "timers_write 1F801108 11223344", 0},
    {'w', 2, 0x1F801108, "timers_write 1F801108 3344", 0},
    {'w', 1, 0x1F801109, "timers_read 1F801108;timers_write 1F801108 A1B244D4", 0},
    {'w', 4, 0x1F801801, "cdrom_write 1F801801 11223344", 0},
    {'w', 1, 0x1F801802, "cdrom_write 1F801802 44", 0},
    {'w', 2, 0x1F801800, "open", 0},
    {'w', 4, 0x1F801810, "gp0_source 1F801810;gp0 11223344", 0},
    {'w', 4, 0x1F801814, "gp1 11223344", 0},
    {'w', 2, 0x1F801810, "open", 0},
    {'w', 4, 0x1F801824, "mdec_write 1F801824 11223344", 0},
    {'w', 2, 0x1F801822, "mdec_read 1F801820;mdec_write 1F801820 3344C3D4", 0},
    {'w', 1, 0x1F801827, "mdec_read 1F801824;mdec_write 1F801824 44B2C3D4", 0},
    {'w', 4, 0x1F801C04, "spu_write 1F801C04 11223344", 0},
    {'w', 2, 0x1F801C06, "spu_write 1F801C06 3344", 0},
    {'w', 1, 0x1F801C06, "open", 0},
    {'w', 4, 0x1F802000, "", 0},
    {'w', 1, 0x1F802FFF, "", 0},
    {'w', 2, 0x1F802000, "open", 0},
};

TEST_F(Mmio, EachRegisterBlockReachesItsDeviceWithTheRightWidth)
{
    for (const Row& r : kRows) {
        SCOPED_TRACE(testing::Message() << r.op << r.width * 8 << " " << std::hex << r.phys);
        s_log.clear();
        // These counters run on from row to row, so each row compares the change.
        u64 reads = g_io_openbus_reads, writes = g_io_openbus_writes, accesses = g_mmio_access_count;
        u32 got = access(r.op, r.width, r.phys, V); // the bus cuts V to the width
        bool open = std::string(r.log) == "open";
        EXPECT_EQ(s_log, open ? "" : r.log);
        EXPECT_EQ(got, r.result);
        EXPECT_EQ(g_io_openbus_reads - reads, open && r.op == 'r' ? 1u : 0u);
        EXPECT_EQ(g_io_openbus_writes - writes, open && r.op == 'w' ? 1u : 0u);
        // One bus access counts once, even where the dispatcher makes a read and a write of the
        // device out of it.
        EXPECT_EQ(g_mmio_access_count - accesses, 1u);
    }
}

TEST_F(Mmio, PlainRegistersMergeSubWordWrites)
{
    access('w', 4, 0x1F801008, 0x11223344);
    // Replaces bits 16 to 23 alone: 0x11223344 becomes 0x11AA3344.
    access('w', 1, 0x1F80100A, 0xAA);
    EXPECT_EQ(access('r', 4, 0x1F801008, 0), 0x11AA3344u);
    EXPECT_EQ(access('r', 2, 0x1F80100A, 0), 0x11AAu);
    access('w', 2, 0x1F80103E, 0xBEEF);
    // 0x1F80103E is in the upper half of word (0x3C / 4) = 15, and its lower half is still zero.
    EXPECT_EQ(mem_ctrl[15], 0xBEEF0000u);
    EXPECT_EQ(access('r', 1, 0x1F80103F, 0), 0xBEu);

    access('w', 4, 0x1F801060, 0x00000B88);
    EXPECT_EQ(access('r', 1, 0x1F801061, 0), 0x0Bu);
    access('w', 2, 0x1F801062, 0x1234);
    EXPECT_EQ(access('r', 4, 0x1F801060, 0), 0x12340B88u);
    // All of these registers are plain storage, so no device may have been called.
    EXPECT_EQ(s_log, "");
}

TEST_F(Mmio, IStatWritesOnlyClearAndCountVblankAcks)
{
    // Sets bits 0 to 19, so that there are bits above 10 to survive the acknowledge.
    i_stat = 0xFFFFF;
    u64 acks = g_vblank_ack_count;
    access('w', 2, 0x1F801072, 0); // upper lane: nothing to clear there
    EXPECT_EQ(i_stat, 0xFFFFFu);
    // A zero bit acknowledges and a one bit keeps: 0xFE clears bit 0, the vblank, which counts as
    // one acknowledge. The bytes that weren't addressed stay as they are.
    access('w', 1, 0x1F801070, 0xFE);
    EXPECT_EQ(i_stat, 0xFFFFEu);
    EXPECT_EQ(g_vblank_ack_count, acks + 1);
    // Clears bits 0 to 10, leaving 0xFFFFE & ~0x7FF = 0xFF800. The vblank bit was already clear,
    // so the acknowledge count stays put.
    access('w', 4, 0x1F801070, 0);
    EXPECT_EQ(i_stat, 0xFF800u) << "bits above 10 survive";
    EXPECT_EQ(g_vblank_ack_count, acks + 1);
    s_log.clear();
    EXPECT_EQ(access('r', 2, 0x1F801072, 0), 0xFu);
    // Reading I_STAT ticks the SIO with 0 first, also when the upper half is read.
    EXPECT_EQ(s_log, "sio_tick 0");
}

TEST_F(Mmio, IMaskWritesAreTraced)
{
    // Starts from zero so that the first write below is a rise of bit 7.
    i_mask = 0;
    u32 idx0, count0;
    // idx0 is the slot the next entry will use; it is kept to find that entry after the write.
    memory_get_imask_trace(&idx0, &count0);
    u32 set0 = memory_get_imask_bit7_set_count(), clear0 = memory_get_imask_bit7_clear_count();
    g_debug_last_store_pc = 0x80012340;

    access('w', 1, 0x1F801074, 0x80);
    EXPECT_EQ(i_mask, 0x80u);
    // The SIO gets the old and the new mask.
    EXPECT_EQ(s_log, "handoff 0 80");
    u32 idx, count;
    const PsxImaskTraceEntry* ring = memory_get_imask_trace(&idx, &count);
    const PsxImaskTraceEntry& e = ring[idx0];
    EXPECT_EQ(count, count0 + 1);
    // The ring has 4096 entries, so the index wraps from 4095 to 0.
    EXPECT_EQ(idx, (idx0 + 1) & 4095);
    EXPECT_EQ(e.old_mask, 0u);
    EXPECT_EQ(e.new_mask, 0x80u);
    EXPECT_EQ(e.pc, 0x80012340u);
    EXPECT_EQ(e.width_bits, 8);
    EXPECT_EQ(e.bit7_set, 1);
    EXPECT_EQ(memory_get_imask_bit7_set_count(), set0 + 1);

    access('w', 2, 0x1F801076, 0xFFFF); // upper half: beyond bit 10
    EXPECT_EQ(i_mask, 0x80u);
    access('w', 4, 0x1F801074, 0xFFFFFFFF);
    EXPECT_EQ(i_mask, 0x7FFu);
    // A byte write touches bits 0 to 7 only: 0x7FF becomes 0x700, and bit 7 falling adds one to
    // the clear count.
    access('w', 1, 0x1F801074, 0);
    EXPECT_EQ(i_mask, 0x700u);
    EXPECT_EQ(memory_get_imask_bit7_clear_count(), clear0 + 1);
    EXPECT_EQ(access('r', 1, 0x1F801075, 0), 0x07u);
}

TEST_F(Mmio, RenderPassWritesKeepTheirWidthAndIStatReadsSkipTheSioTick)
{
    // Takes the physical address, the value and the width in bytes. The width has to reach the
    // device unchanged, as a half store to the SPU is not the same as a word store.
    render_pass_mmio_write(0x1F801C06, 0x1234, 2);
    render_pass_mmio_write(0x1F801C04, 0x55667788, 4);
    render_pass_mmio_write(0x1F801803, 0x99, 1);
    EXPECT_EQ(s_log, "spu_write 1F801C06 1234;spu_write 1F801C04 55667788;cdrom_write 1F801803 99");
    s_log.clear();
    i_stat = 5;
    // During a pass the read still returns the pending bits but leaves the SIO alone, where the
    // same register outside a pass logs "sio_tick 0".
    g_psx_render_pass_active = 1;
    EXPECT_EQ(mmio_read32(0x1F801070), 5u);
    g_psx_render_pass_active = 0;
    EXPECT_EQ(s_log, "");
}

TEST_F(Mmio, Gp0SourceTagFollowsTheRetailBiosPacketWriter)
{
    // The tag is taken from a register only when several things agree, so this test sets them all:
    // the BIOS image mark, a CPU to look at, the pc of the store, and at that pc in RAM the same
    // word the ROM holds at offset 0x38B1C.
    psx_bios_image.crc32 = 0x37157331;
    debug_cpu_ptr = &cpu;
    cpu.gpr[4] = 0x80100010;
    psx_write_word(0x80050B1C, test_bios_word(0x38B1C / 4));
    g_debug_last_store_pc = 0x80050B1C;
    access('w', 4, 0x1F801810, 0xE1000000);
    // Register 4 holds 0x80100010; the tag is the word before it with the segment bits dropped,
    // 0x10000C. It reaches the GPU ahead of the GP0 word it describes.
    EXPECT_EQ(s_log, "gp0_source 10000C;gp0 E1000000");

    psx_write_word(0x80050B1C, 0); // patched code: the tag is the port again
    g_debug_last_store_pc = 0x80050B1C;
    s_log.clear();
    access('w', 4, 0x1F801810, 1);
    EXPECT_EQ(s_log, "gp0_source 1F801810;gp0 1");
}

} // namespace
