// The SPU tests' fixture: the machine at power-on (its reset resets the SPU), with the
// guest clock moved by hand (frames of 768 cycles) and the output ring drained into a vector.
#pragma once

#include <vector>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_output.h"
#include "tests/support/machine_fixture.h"

class SpuTest : public MachineTest {
protected:
    std::vector<s16> out; // drained frames, left and right

    void SetUp() override
    {
        MachineTest::SetUp();
        spu_set_output_gate(nullptr);
        spu_catch_up(); // anchors the SPU clock at cycle 0
    }

    static void set_cycle(u64 c) { psx_cycle_count = c; }
    static void to_frame(u64 f) { psx_cycle_count = f * 768; }

    // Renders up to the current cycle and takes everything the ring holds.
    void drain()
    {
        spu_catch_up();
        const size_t at = out.size();
        out.resize(at + 2 * (size_t)spu_output_available());
        spu_output_pop(out.data() + at, spu_output_available());
    }

    static void reg(u32 addr, u32 value) { spu_write(addr, value); }
};
