// Stand-in for the device service scheduler until it is built: no devices to step, so a service only moves the deadline.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"
#include "runtime/core/psx_clock.h"

void psx_devices_service_to_now(void)
{
    if (g_psx_guest_time_frozen) {
        psx_cycle_freeze_service_attempt();
        return;
    }
    if (psx_in_device_service)
        return;
    psx_next_service_cycle = psx_cycle_count + 0x4000;
}

void psx_devices_mmio_sync(void)
{
    psx_cyc_batch_flush();
    if (g_psx_guest_time_frozen)
        psx_cycle_freeze_service_attempt();
}

void psx_devices_set_synced_cycle(u64 cycle) { (void)cycle; }
void psx_devices_reset_sample_points(void) {}
