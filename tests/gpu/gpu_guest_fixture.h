// Shared set-up for the guest GPU programs: the dispatcher fixture running translated guest
// code, DMA wired to the real GPU core and the GPU powered on again on the recording renderer. The
// test's putchar also pushes each printed line into the recording renderer's log as
// "# LINE", so what the program printed cuts the renderer calls into sections.
#pragma once

#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/support/guest_runner.h"
#include "tests/gpu/recording_backend.h"

class GpuGuestTest : public DispatchTest {
protected:
    std::string line;

    void SetUp() override
    {
        DispatchTest::SetUp();
        g_b = &kRecordingBackend;
        gpu_init();
        g_rec_log.clear();
        set_rows({{0x5C4, 0, &putchar_marks}});
    }

    void TearDown() override
    {
        gpu_set_vblank_callback(nullptr);
        DispatchTest::TearDown();
    }

    static void putchar_marks(CPUState* cpu)
    {
        GpuGuestTest* self = static_cast<GpuGuestTest*>(s_self);
        if (cpu->gpr[9] == 0x3C) {
            const char c = char(cpu->gpr[4]);
            self->run.out.push_back(c);
            if (c == '\n') {
                g_rec_log.push_back("# " + self->line);
                self->line.clear();
            } else {
                self->line.push_back(c);
            }
            cpu->pc = cpu->gpr[31];
            return;
        }
        bios_a0(cpu);
    }
};
