// The device event ring: the last 65,536 device and interrupt events of the guest machine
// (interrupt deliveries and holds, I_STAT changes, DMA kicks, schedules and completions, the
// guest clock's queue), each with the guest cycle, code position and interrupt registers of
// its moment. The device code records on the main thread without a lock; the debug server's
// requests read it as JSON into a buffer or as "event_ring.json".
#pragma once

#include <cstdio>

#include "runtime/core/cpu/cpu_state.h"

struct EventRingRecord {
    u64 seq; // 0 upward, never reused
    u64 cycle; // guest cycles including pending charges
    u32 pc; // pc of the last guest store
    u32 func; // current guest function
    u32 ovl; // native overlay entry in progress, 0 when none
    u32 istat, imask;
    u32 aux; // the caller's extra value
    u16 kind; // EventRingKind
    u8 mode; // 1 STATIC, 2 NATIVE_OVERLAY, 3 INTERP
    u8 detail; // the caller's small value
};

enum EventRingKind : u16 {
    EVENT_IRQ_DELIVER = 1, // aux: the pc execution resumes at afterwards
    EVENT_IRQ_GATE = 2, // a pending interrupt held back (detail: the reason)
    EVENT_ISTAT_RAISE = 3, // detail 0 the scheduler, 2 the CD-ROM drive
    EVENT_ISTAT_CHANGE = 4,
    EVENT_DMA_KICK = 5, // detail: channel
    EVENT_DMA_DONE = 6,
    EVENT_MODE = 7,
    EVENT_DMA_SCHED = 8,
    EVENT_ENQ = 9, // detail: the queue's event id; aux: its due value
    EVENT_DEQ = 10, // detail: event id; aux: the device's value
};

constexpr u32 k_event_ring_size = 65536;

void event_ring_record_aux(u16 kind, u8 detail, u32 aux);
void event_ring_record(u16 kind, u8 detail);
// Empties the ring: the sequence starts again at 0.
void event_ring_clear(void);
// The sequence counter (events recorded since the last clear).
u64 event_ring_total(void);
// {"total":N,"events":[...]}: the last count records (256 when count < 1), oldest first,
// while the text stays more than 600 bytes short of size. Returns the length formatting
// reports (at least what was written).
int event_ring_dump_json(char* buffer, int size, int count);
// Writes the held records (at most 65,536) as a JSON array to path inside the working
// folder, or to "event_ring.json" when path is null. An absolute path or one with a ".."
// part is refused. Returns the number of records written, or -1.
int event_ring_dump_file(const char* path);
// The same array written to an open file: the records written, or -1 on a write error.
int event_ring_write_json(std::FILE* f);
