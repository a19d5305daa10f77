// Busy time of each command and the interlocks of the COP2 moves, on the machine core's
// clock; LWC2/SWC2 through the memory bus.
#include "runtime/dispatch/psx_game_tables.h"
#include "tests/support/machine_fixture.h"

#include "runtime/gte/gte.h"

using GteTiming = MachineTest;

TEST_F(GteTiming, EachCommandChargesItsCycles) {
    const std::pair<u32, u64> cases[] = {{0x01, 14}, {0x06, 7},  {0x0C, 5},  {0x10, 7},  {0x11, 7},  {0x12, 7},
                                         {0x13, 18}, {0x14, 12}, {0x16, 43}, {0x1B, 16}, {0x1C, 10}, {0x1E, 13},
                                         {0x20, 29}, {0x28, 4},  {0x29, 7},  {0x2A, 16}, {0x2D, 4},  {0x2E, 4},
                                         {0x30, 22}, {0x3D, 4},  {0x3E, 4},  {0x3F, 38}};
    for (auto [op, cycles] : cases) {
        psx_gte_stall(&cpu); // idle before each command
        gte_execute(&cpu, op | 0x80000);
        EXPECT_EQ(cpu.gte_ready, now() + cycles) << std::hex << op;
    }
    psx_gte_stall(&cpu);
    u64 idle = cpu.gte_ready;
    psx_hle_gte_execute(&cpu, 0x30);
    EXPECT_EQ(cpu.gte_ready, idle);
}

TEST_F(GteTiming, MovesWaitForTheCommand) {
    gte_write_ctrl(&cpu, 26, 0x100);
    u64 t0 = now();
    gte_execute(&cpu, 0x30 | 0x80000);
    gte_cop2_mfc2(&cpu, 9, 19); // SZ3 into r9, after the 22-cycle RTPT
    EXPECT_EQ(now(), t0 + 22);
    EXPECT_EQ(cpu.load_pending, 9);
    EXPECT_EQ(cpu.load_latency, 22u);
    EXPECT_EQ(cpu.gpr[9], gte_read_data(&cpu, 19));

    gte_execute(&cpu, 0x28);
    cpu.gpr[4] = 0x12345678;
    gte_cop2_ctc2(&cpu, 4, 5); // waits the 4 cycles of SQR
    EXPECT_EQ(now(), t0 + 26);
    EXPECT_EQ(gte_read_ctrl(&cpu, 5), 0x12345678u);
    gte_cop2_cfc2(&cpu, 0, 5); // r0 stays zero
    EXPECT_EQ(cpu.gpr[0], 0u);
    EXPECT_EQ(cpu.load_latency, 0u);
}

TEST_F(GteTiming, LoadAndStoreThroughTheBus) {
    cpu.write_word(0x80001000, 0x00200010);
    gte_write_data(&cpu, 14, 0xAAAA);
    gte_cop2_lwc2(&cpu, 15, 0x80001000); // SXYP push
    EXPECT_EQ(gte_read_data(&cpu, 13), 0xAAAAu);
    EXPECT_EQ(gte_read_data(&cpu, 14), 0x00200010u);
    gte_cop2_lwc2(&cpu, 28, 0x80001000); // IRGB from memory
    EXPECT_EQ(gte_read_data(&cpu, 9), 0x800u);

    gte_cop2_swc2(&cpu, 29, 0x80001004, 0x80012344); // ORGB as read
    EXPECT_EQ(cpu.read_word(0x80001004), gte_read_data(&cpu, 29));
    EXPECT_EQ(g_debug_last_store_pc, 0x80012344u);
}
