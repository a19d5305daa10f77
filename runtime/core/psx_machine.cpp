// The whole machine's reset (see psx_machine.h): one call per subsystem, in the order the
// boot brings them up, so every caller starts from the same power-on machine.
#include "runtime/core/psx_machine.h"

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/spu/spu.h"
#include "runtime/ports/sio.h"

void psx_machine_reset(CPUState* cpu, const char* bios_path)
{
    psx_cycles_reset_for_boot();
    g_debug_current_func_addr = 0;
    g_debug_last_store_pc = 0;
    memory_init(bios_path);
    gpu_init();
    spu_init();
    cdrom_init(nullptr);
    psx_machine_init_core_devices();
    psx_cpu_state_boot(cpu);
    memory_set_sr_ptr(&cpu->cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&cpu->cop0[PSX_COP0_CAUSE]);
}

void psx_machine_init_core_devices(void)
{
    dma_init();
    mdec_init();
    timers_init();
    interrupts_init();
    sio_init();
    psx_event_step_conservative_env_init();
}
