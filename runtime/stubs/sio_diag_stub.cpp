// Stand-in for SIO0's diagnostics until they are built: no history is kept and the card-data
// watch is never armed. The diagnostics delete this file.
#include "runtime/ports/sio_diag.h"

int g_card_data_writes_armed;

void sio_diag_byte_routed(u8 host, u8 card_state_before, s32 device_before, u32 aborts_before) {}
void sio_diag_txn_open(void) {}
void sio_diag_txn_close(u8 reason) {}
void sio_diag_irq_raised(u32 istat_before) {}
void sio_diag_data_write(u8 value) {}
void sio_card_handoff_on_imask(u32 old_mask, u32 new_mask) {}
void sio_card_arm_audit_record(s32 device, u16 ctrl, u16 stat_before, u16 stat_after, s32 armed, s32 countdown) {}
void card_read_summary_record(s32 slot, u8 command, u16 sector, u8 checksum, s32 data_index, const u8* data) {}
void card_data_writes_arm(u8 value, s32 card_state, s32 data_index, s32 slot) {}
int card_data_writes_check(u32 phys, u32 value, u32 width) { return 0; }
