// Shared set-up for the machine-core tests: a freshly booted clock and CPU context, and a
// machine whose memory was initialised from a generated 512 KiB BIOS image.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/overlay/overlay.h"

// Word i of the generated BIOS image.
inline u32 test_bios_word(u32 i) { return 0xB1050000u ^ (i * 0x9E3779B1u); }

// Writes a file in the temporary folder. Tests run in parallel processes, so the bytes go
// to a private name first and are renamed into place: a reader never sees a partial file.
inline std::string write_test_file(const std::string& name, const std::vector<u8>& bytes)
{
    std::string path = ::testing::TempDir() + name;
    std::string tmp = path + "." + std::to_string(std::random_device{}()) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        EXPECT_EQ(std::rename(tmp.c_str(), path.c_str()), 0);
    }
    return path;
}

inline std::string test_bios_path(void)
{
    static std::string path;
    if (path.empty()) {
        std::vector<u8> img(PSX_BIOS_SIZE);
        for (u32 i = 0; i < PSX_BIOS_SIZE / 4; i++) {
            u32 w = test_bios_word(i);
            for (int b = 0; b < 4; b++)
                img[i * 4 + b] = (u8)(w >> (8 * b));
        }
        path = write_test_file("corvane_test_bios.bin", img);
    }
    return path;
}

class CoreTest : public ::testing::Test {
protected:
    CPUState cpu;

    void SetUp() override
    {
        psx_switches_reset_for_tests(); // switches set by a test are read afresh
        g_ls_mode = 0;
        g_ls_replay_active = 0;
        g_ds_recording = 0;
        g_dma_exec_depth = 0;
        g_psx_render_pass_active = 0;
        g_event_step_conservative = 0;
        g_psx_gcs_batch = 0;
        g_psx_load_delay = 1;
        psx_guest_cycle_scale_ram_gate_clear();
        psx_guest_cycle_scale_set_gated(0);
        psx_guest_cycle_scale_set(1);
        psx_cycles_reset_for_boot();
        psx_ram_reset_size_request();
        psx_cpu_state_boot(&cpu);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_mod_memory_reset_session();
    }

    void TearDown() override { memory_set_sr_ptr(nullptr); }

    // Boots memory from the generated BIOS, optionally with 8 MiB of RAM.
    void boot_memory(bool ram_8mb = false)
    {
        psx_mod_set_main_ram_8mb(ram_8mb);
        memory_init(test_bios_path().c_str());
    }

    // Clock including batched cycles.
    static u64 now() { return psx_get_cycle_count(); }
};
