// Stand-in for the interrupt controller, vblank and SPU sample events until it is built: plain I_STAT/I_MASK storage, nothing raised.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"

u32 i_stat;
u32 i_mask;
static u32* s_cause_ptr;

void psx_irq_refresh_cause_ip2(void) {}
void psx_irq_set_cause_ptr(u32* cause) { s_cause_ptr = cause; }
int psx_get_in_exception(void) { return 0; }
void interrupts_service_scheduled_events(void) {}
void interrupts_advance_cycles(u32 cycles) { (void)cycles; }
void psx_spu_sample_event_service(void) {}
