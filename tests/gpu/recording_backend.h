// A renderer table that logs every call the GPU core makes through the front end, one line
// per call ("flat_tri 0 0 10 0 0 10 7fff"), and keeps the bound VRAM image so pixel reads
// see what the core wrote. The fixture resets the machine, installs it and powers the GPU on
// again on it.
#pragma once

#include <string>
#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_backend.h"
#include "tests/support/machine_fixture.h"

extern std::vector<std::string> g_rec_log;
extern const GpuBackend kRecordingBackend;
extern std::vector<u16> g_rec_last_transfer; // pixels of the last vram_transfer_in
extern bool g_rec_wide; // also log the wide-surface target and margin-clear calls

// Log lines matching a prefix ("" = all).
std::vector<std::string> rec_calls(const std::string& prefix = "");

class GpuTest : public MachineTest {
protected:
    void SetUp() override;
    static void gp0(std::initializer_list<u32> words)
    {
        for (u32 w : words)
            gpu_write_gp0(w);
    }
    // Runs the words and returns the drawing calls they made (state calls filtered out).
    static std::vector<std::string> draws(std::initializer_list<u32> words);
    // Opens the drawing area over the whole of VRAM.
    static void open_draw_area() { gp0({0xE3000000, 0xE4000000 | 511 << 10 | 1023}); }
};
