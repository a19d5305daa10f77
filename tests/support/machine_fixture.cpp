// The machine fixture (see machine_fixture.h).
#include "tests/support/machine_fixture.h"

#include <vector>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/psx_machine.h"
#include "runtime/gpu/gpu.h"
#include "tests/support/files.h"

// Builds the state a machine test starts from: SetUp first puts the process-wide settings back to
// their defaults, then resets the machine on a BIOS image generated from test_bios_word.
// boot_memory sets up memory again from that same image, and TearDown clears the registered
// pointers.
const std::string& test_bios_path(void)
{
    static const std::string s_path = [] {
        std::vector<u8> img(PSX_BIOS_SIZE);
        for (u32 i = 0; i < PSX_BIOS_SIZE / 4; i++) {
            const u32 w = test_bios_word(i);
            // Each word is stored low byte first: word 0, 0xB1050000, becomes the bytes 00 00 05
            // B1.
            for (int b = 0; b < 4; b++)
                img[i * 4 + b] = (u8)(w >> (8 * b));
        }
        return write_test_file("corvane_test_bios.bin", img);
    }();
    return s_path;
}

void machine_default_settings(void)
{
    psx_switches_reset_for_tests(); // switches set by a test are read afresh
    for (int* off : { &g_ls_mode, &g_ls_replay_active, &g_ds_recording, &g_psx_render_pass_active, &g_psx_gcs_batch })
        *off = 0;
    g_psx_load_delay = 1;
    psx_guest_cycle_scale_ram_gate_clear();
    psx_guest_cycle_scale_set_gated(0);
    psx_guest_cycle_scale_set(1);
    psx_ram_reset_size_request();
    psx_mod_memory_reset_session();
    gpu_set_power_on_video_mode(0);
}

void MachineTest::SetUp()
{
    machine_default_settings();
    psx_machine_reset(&cpu, test_bios_path().c_str());
}

void MachineTest::TearDown()
{
    // cpu goes away with the fixture, so no registered pointer may still lead into it afterwards.
    memory_set_sr_ptr(nullptr);
    psx_irq_set_cause_ptr(nullptr);
}

void MachineTest::boot_memory(bool ram_8mb)
{
    // The size is set first so that it is in place when memory_init runs.
    psx_mod_set_main_ram_8mb(ram_8mb);
    memory_init(test_bios_path().c_str());
}

u64 MachineTest::now() { return psx_get_cycle_count(); }
