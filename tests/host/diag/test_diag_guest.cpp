// What the diagnostic files show of the guest: peeks cut at the end of the scratchpad and of
// RAM, mirrors and memory that is neither; the peek addresses around ra and s0 and the jump
// target; and a report written in this process with a CPU bound and an empty reason.
#include "host/diag/diag_guest.h"

#include <gtest/gtest.h>

#include <cstring>

#include "debug/debug_server.h"
#include "host/diag/psx_crash_trace.h"
#include "platform/plat_memmap.h"
#include "runtime/core/bus/psx_memory.h"
#include "tests/host/diag/diag_test_util.h"

TEST(DiagGuest, PeeksStopAtTheEndOfTheirMemory)
{
    struct {
        u32 address, wanted, got;
        const u8* from;
    } const cases[] = {
        { 0x1F8003F0u, 64, 16, g_psx_scratchpad + 0x3F0 }, // 16 bytes before the scratchpad's end
        { 0x9F800000u, 2000, 1024, g_psx_scratchpad }, // the scratchpad through KSEG0
        { 0x801FFFF0u, 64, 16, g_psx_ram + 0x1FFFF0 }, // the end of 2 MiB
        { 0xA0000100u, 64, 64, g_psx_ram + 0x100 }, // KSEG1
        { 0x80200040u, 64, 64, g_psx_ram + 0x40 }, // a mirror of the 2 MiB
        { 0x1F801000u, 64, 0, nullptr }, // device registers
        { 0xBFC00000u, 64, 0, nullptr }, // BIOS ROM
        { 0x00800000u, 64, 0, nullptr }, // beyond 8 MiB of RAM space
    };
    for (const auto& c : cases) {
        const u8* bytes = nullptr;
        EXPECT_EQ(diag_peek_bytes(c.address, c.wanted, &bytes), c.got) << std::hex << c.address;
        EXPECT_EQ(bytes, c.from) << std::hex << c.address;
    }
}

TEST(DiagGuest, PeekAddressesAndTheJumpTarget)
{
    DiagPeekAddrs at;
    diag_peek_addrs(nullptr, &at);
    EXPECT_EQ(at.ra, 0u);
    EXPECT_EQ(at.s0, 0u);
    EXPECT_EQ(at.has_jal, 0);

    CPUState cpu = {};
    cpu.gpr[31] = 0x8001010Bu; // low bits dropped
    cpu.gpr[16] = 12; // below 16: no step back
    const u32 j = (2u << 26) | ((0x80034560u >> 2) & 0x03FFFFFFu);
    std::memcpy(g_psx_ram + 0x10100, &j, 4);
    diag_peek_addrs(&cpu, &at);
    EXPECT_EQ(at.ra, 0x800100E8u);
    EXPECT_EQ(at.s0, 12u);
    ASSERT_EQ(at.has_jal, 1) << "J counts too";
    EXPECT_EQ(at.jal, 0x80034560u);

    const u32 add = 0x00851020u; // ADD: no jump
    std::memcpy(g_psx_ram + 0x10100, &add, 4);
    diag_peek_addrs(&cpu, &at);
    EXPECT_EQ(at.has_jal, 0);
    cpu.gpr[31] = 4;
    diag_peek_addrs(&cpu, &at);
    EXPECT_EQ(at.ra, 4u);
    EXPECT_EQ(at.has_jal, 0) << "ra below 8 has no word before its delay slot";
    cpu.gpr[31] = 0x1F8003FEu; // the word before lies in the scratchpad, whole
    g_psx_scratchpad[0x3F4 + 3] = 0x0C;
    diag_peek_addrs(&cpu, &at);
    EXPECT_EQ(at.has_jal, 1);
    EXPECT_EQ(at.jal, 0x10000000u);
}

TEST(CrashReport, WrittenInProcessWithACpuAndNoReason)
{
    const ScratchDir dir;
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    CPUState cpu = {};
    cpu.pc = 0xBFC00180u;
    cpu.gpr[31] = 0x80010108u;
    std::memset(g_psx_ram + 0x10100, 0, 4);
    debug_cpu_ptr = &cpu;
    plat_exe_image_init(); // what installing the handlers does first
    psx_crash_trace_set_exit_origin(nullptr);
    psx_crash_trace_set_exit_origin("tcp_quit");
    psx_crash_trace_dump("", nullptr);
    debug_cpu_ptr = nullptr;
    std::filesystem::current_path(old);
    const nlohmann::json r = parse_with_python(dir / "psx_last_run_report.json");
    EXPECT_EQ(r["reason"], "(unknown)");
    EXPECT_EQ(r["exit_origin"], "tcp_quit");
    EXPECT_FALSE(r.contains("seh"));
    EXPECT_EQ(r["cpu"]["pc"], "0xBFC00180");
    EXPECT_EQ(r["ram_peeks"]["jal_target"], nlohmann::json::parse(R"({"addr":"0x00000000","len":0,"hex":""})"));
    EXPECT_EQ(r["ram_peeks"]["ra"]["addr"], "0x800100E8");
    EXPECT_GT(r["native_stack"]["total_frames"].get<int>(), 0) << "the writer's own stack";
}
