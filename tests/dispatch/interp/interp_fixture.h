// Shared set-up for the interpreter tests: the dispatcher test machine, the tests' MIPS
// encoder for hand-written R3000A sequences, and a runner that places a sequence in RAM above
// the text (so the changed-RAM dispatcher admits it) and interprets it until it reaches
// the stop address or an exception vector.
#pragma once

#include <cstring>
#include <initializer_list>

#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/interp/interp_block.h"
#include "tests/support/guest_runner.h"
#include "tests/support/mips_encode.h"

class InterpTest : public DispatchTest {
protected:
    static constexpr u32 CODE = 0x80100000u;  // above the default overlay floor
    static constexpr u32 DATA = 0x80180000u;
    static constexpr u32 VECTOR = 0x80000080u;

    void SetUp() override
    {
        DispatchTest::SetUp();
        // Decoded words and blocks of an earlier test at the same addresses would send the
        // first pass down the per-pc path; start from none, as a started program does.
        std::memset(interp_internal::g_pre, 0, sizeof interp_internal::g_pre);
        std::memset(interp_internal::g_blocks, 0, sizeof interp_internal::g_blocks);
        psx_write_word(VECTOR, 0x3C1A0000u); // something is installed at the vector
        cpu.cop0[PSX_COP0_SR] = 0;
        g_unsupported_seen = 0;
    }

    u32 place(std::initializer_list<u32> words, u32 at = CODE)
    {
        u32 a = at;
        for (u32 w : words) {
            psx_write_word(a, w);
            a += 4;
        }
        return a; // the stop address: the word after the sequence
    }

    // Interprets from start until stop, an exception vector or pc 0; returns the last pc.
    u32 run(u32 start, u32 stop, int max_stretches = 64)
    {
        u32 pc = start;
        for (int i = 0; i < max_stretches && pc != stop && pc != VECTOR && pc != 0xBFC00180u && pc != 0; i++) {
            if (!dirty_ram_dispatch(&cpu, pc, stop))
                return pc;
            pc = cpu.pc;
        }
        return pc;
    }

    u32 cause_code() const { return (cpu.cop0[PSX_COP0_CAUSE] >> 2) & 31; }
};
