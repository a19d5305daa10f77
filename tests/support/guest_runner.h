// The dispatcher fixture and the guest-program runner: the machine fixture with a test BIOS
// backend whose dispatch table the test supplies, and a runner for translated guest test
// programs. The runner's BIOS stand-in: the A-vector at 0xA0 holds a real trampoline to
// 0x5C4, whose table row serves putchar (0x3C) by appending to the output and exit (0x06) by
// ending the run. Tests of the dispatcher, the interpreter, DMA, interrupts and the GPU that
// run guest code use it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine_fixture.h"

struct GuestRun {
    std::string out;
    int exit_code = -1;
    bool exited = false;
    std::vector<uintptr_t> putc_frames; // host frame of each putchar: constant when calls never nest
    std::vector<s32> putc_depths;       // dispatcher depth at each putchar
};

// The run printed what program name's reference prints (guest_reference) and exited with
// status 0, leaving no dispatcher level behind.
void expect_guest_output(const GuestRun& r, const std::string& name, bool plain_c);

// The run of irqjump, whose handler leaves by a longjmp each time: its expected output, five
// deliveries since the count was delivered_before, and no delivery left running.
void expect_irqjump_run(const GuestRun& r, u64 delivered_before);

class DispatchTest : public MachineTest {
protected:
    static inline DispatchTest* s_self;
    PsxBiosBackend backend{};
    std::vector<PsxBiosDispatchRow> rows;
    GuestRun run;

    void SetUp() override;
    void TearDown() override;

    // The BIOS table of the test backend (sorted by the caller), with the built-in layout.
    // Kernel rows get empty kernel bodies, so the kernel-intact check always passes.
    void set_rows(std::vector<PsxBiosDispatchRow> r);

    // The runner's BIOS row: putchar and exit.
    static void bios_a0(CPUState* cpu);
    // The test programs' checkpoint, BIOS call A(40h) with its id in a0: 1 with *id set and
    // the call returned from; any other call is bios_a0's and gives 0.
    static int checkpoint_call(CPUState* cpu, u32* id);

    static void write_ram_word(u32 phys, u32 w) { std::memcpy(memory_get_ram_ptr() + phys, &w, 4); }

    // Loads a PS-X EXE (header, then text at its load address); returns its entry point.
    u32 load_exe(const std::string& path);

    // Runs a translated guest program through the dispatcher until it exits.
    const GuestRun& run_guest(const char* name, const PsxGameTables* tables);
    // The same from the run loop (psx_scheduler_run), which escapes land in; no idle skip.
    const GuestRun& run_guest_from_run_loop(const char* name, const PsxGameTables* tables);

    // Runs program name translated through tables, or with no translation in the
    // interpreter, checks that it exited with status 0 and which one ran it: the
    // interpreter runs only the A-vector trampoline (four words a character) in the
    // translated run, and much more otherwise.
    const GuestRun& run_guest_way(const char* name, const PsxGameTables* tables, bool translated);

private:
    const PsxBiosBackend* saved_backend = nullptr;
    PsxBiosImage saved_image{};
    const PsxGameTables* saved_tables = nullptr;
    std::vector<PsxKernelBody> bodies;
};

// A guest program's test run both ways, on fixture Base (DispatchTest or one made from it):
// the parameter says translated; an interpreted run switches PSX_FORCE_INTERP on before the
// machine fixture reads the switches, so every address goes to the interpreter.
template <class Base> class GuestBothWays : public Base, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (!GetParam())
            setenv("PSX_FORCE_INTERP", "1", 1);
        Base::SetUp();
    }
    void TearDown() override
    {
        Base::TearDown();
        unsetenv("PSX_FORCE_INTERP");
    }
    const GuestRun& run_both_ways(const char* name, const PsxGameTables* tables)
    {
        return this->run_guest_way(name, tables, GetParam());
    }
};

// The names of GuestBothWays's two runs.
std::string guest_way_name(const ::testing::TestParamInfo<bool>& info);
