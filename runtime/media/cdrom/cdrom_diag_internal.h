// What the CD-ROM recorders share between their files: the sector timing ring with its
// window and delay probes, and the rings' totals (cdrom_diag.cpp writes them, the JSON
// writers in cdrom_diag_text.cpp read them). Emulation thread only.
#pragma once

#include "runtime/media/cdrom/cdrom_diag.h"

constexpr int CD_PROBE_COUNT = CD_PROBE_STOP + 1;

struct CdDiagState {
    u64 trace_seq, command_seq, sector_seq, burst_count;
    CdSectorTiming timing[CDROM_TIMING_RECORDS];
    u64 timing_total;
    u64 timing_irq_seq; // the record presentation marks, when timing_irq_set
    int timing_irq_set;
    u64 timing_reset_seq, timing_reset_cycle, timing_stream_starts;
    struct {
        u64 count, cycles;
    } probes[CD_PROBE_COUNT];
};
extern CdDiagState g_cd_diag;
