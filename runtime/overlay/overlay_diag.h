// The overlay loader's diagnostics: status and counters for the crash report, the host
// frame and the debug server, and the JSON texts of shadow runs, the first divergence's
// registers, recent native calls, candidates and lazy entries. Each JSON writer returns the
// length written when the whole text fit its buffer and 0 when it was cut (the buffer still
// holds a terminated text). Main thread (the crash report may read while the guest is stopped).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

void overlay_loader_get_reload_debug(int* valid, u32* selfmod, int* candidates, int* modules, u32* last_crc,
                                     u64* rehashes, u64* rehash_miss, u32* last_crc_again);
void overlay_loader_get_shadow_summary(u64* calls, u64* divergences, u32* addr);
void overlay_loader_get_ci_skip_diag(u64* unit, u64* supp, u64* none, u64* sr, u64* deliv, u64* enter);
// The hot-table entry with the highest count (first on ties), then every count cleared; 0
// and 0 when nothing was counted (the table is kept only with PSX_RUNTIME_PERF_DIAG).
int overlay_loader_take_hot_native(u32* entry, u64* count);
void overlay_loader_cps_probe_set(u32 addr);
void overlay_loader_cps_probe_get(u32* addr, u32* hits, u32* entry, int* cand, int* nranges, int* match, int* outcome,
                                  int* holding);
void overlay_loader_bad_entry_stats(u32* owner, u32* pc, u32* count);
u32 overlay_loader_native_inprogress(void);
void overlay_loader_native_nesting(int* depth, u32* inprogress);
void overlay_loader_set_native_nesting(int depth, u32 inprogress);
int overlay_loader_call_unit_depth(void);
u64 overlay_loader_gen_fastpath(void);
u32 overlay_loader_segment_alias_interp(void);
u32 overlay_loader_segment_native(void);
int overlay_loader_candidate_overflow(void);
// CRC-32 over registers 1 to 31, hi and lo.
u32 overlay_regs_crc(const CPUState* cpu);

int overlay_loader_dump_shadow(char* buf, int size);
int overlay_loader_dump_shadow_detail(char* buf, int size);
int overlay_loader_dump_native_ring(char* buf, int size);
int overlay_loader_dump_candidates(char* buf, int size);
int overlay_loader_dump_candidates_at(u32 addr, char* buf, int size);
int overlay_loader_dump_lazy_at(u32 addr, char* buf, int size);
// The last min(logged, 65,536) fingerprints, oldest first: their count, all ones when the
// file cannot be written.
u32 overlay_loader_write_fp_file(const char* path);
// Forgets the fingerprints (tests).
void overlay_diag_reset(void);
