// What the interrupt controller, device scheduler, run loop, guest threads and idle skip
// use of their neighbours (clock, bus, dispatcher, devices, host shell, snapshots,
// netplay, debug server, overlay and mod layers). One list, so that each entry point can
// be traced to its owner; the owners' own headers replace these lines as they land.
#pragma once

// Clock, bus and the neighbours the machine core already lists.
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mmio.h"
#include "runtime/core/core_imports.h"
#include "runtime/core/cpu/psx_clock.h"

// Dispatcher, changed-RAM routing, lockstep, precise slicing.
#include "host/psx_fatal.h"
#include "runtime/dispatch/psx_dispatch.h"
extern int g_dirty_interp_active;
extern int g_exec_phase;
extern int g_precise_mode;
void ls_note_exception_entry(void);

// Devices.
u32 sio_get_seq(void);
int sio_card_protocol_active(void);
u32 sio_cycles_to_irq(u32 mask);
u32 cdrom_cycles_to_irq(u32 mask);
u32 spu_ctrl_read(void);
void gpu_vblank_tick(void);
void gpu_vblank_flush_present(void);
void gpu_vblank_clear_deferred_present(void);

// Host shell.
void event_ring_record(u16 kind, u8 arg);
void event_ring_record_aux(u16 kind, u8 aux, u32 value);
void psx_crash_trace_dump(const char* reason, void* unused);
extern u32 g_psx_hblank_cycles;
extern u32 g_psx_lines_per_frame;

// Machine snapshots.
void savestate_poll(CPUState* cpu, u32 resume_hint);
void psx_selfcheck_poll(CPUState* cpu, u32 resume_hint);
void psx_rewind_poll(CPUState* cpu, u32 resume_hint);
int psx_selfcheck_enabled(void);
void device_trace_note(u32 line_or_event, u32 value);
int parity_trace_is_armed(void);
void parity_trace_record(int kind, u32 pc, u32 ra, u32 sp, u32 addr, u32 (*reader)(CPUState*, u32),
                         CPUState* cpu);

// Netplay.
void psx_netplay_poll_snap(CPUState* cpu, u32 resume_hint);
int psx_netplay_rb_recover_null_pc(CPUState* cpu, u32* out_pc);

// Debug server.
void debug_server_poll(void);
void debug_server_log_restore_event(int kind, u32 pc, u32 value);
void debug_server_log_thread_event(int kind, CPUState* cpu, u32 tcb_a, u32 tcb_b, u32 pc);
void psx_unknown_dispatch_record(u32 addr, u32 phys, u32 ra, u32 a0, u32 a1);

// Native overlay modules.
void overlay_loader_shadow_escape_fixup(u64 escape_epoch);
int overlay_loader_shadow_native_thread_switch_bail(void);
void overlay_loader_shadow_scheduler_escape_fixup(void);
extern int g_call_unit_depth;
void ds_note_thread_switch(void);

// Mod runtime.
void mod_runtime_function_entry_context_save(u8 record[32]);
void mod_runtime_function_entry_context_restore(const u8 record[32]);
int psx_mod_function_entry_active(void);
