// The snapshot ring of the netplay library: opaque snapshot buffers keyed by a 32-bit
// tick, a fixed number of them. A store of a tick already held replaces its buffer; else a
// free slot is filled (searched from a rotating cursor); a full ring gives up its smallest
// tick. The ring owns every stored buffer (allocated by the caller with malloc, freed here
// with free) and never looks inside one. Rollback and rewind each keep a ring; one thread at
// a time, no locks. Ticks compare as unsigned 32-bit numbers everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

struct RbeSnapSlot {
    uint32_t used; // 1 while the slot holds a buffer; a free slot is all zero
    uint32_t tick;
    void* data;
    uint64_t size;
};

struct RbeSnapRing {
    RbeSnapSlot* slots;
    uint32_t depth;  // slots, fixed at creation
    uint32_t count;  // used slots
    uint32_t cursor; // where the next search for a free slot begins
};

// The caller's side of rbe_snap_ring_save and rbe_snap_ring_load.
struct RbeSnapIo {
    void* user;
    // Not 0 on success, handing over a malloc'd buffer and its size.
    int (*save)(void* user, uint32_t tick, void** out_data, size_t* out_size);
    int (*load)(void* user, uint32_t tick, const void* data, size_t size);
};

// Depth 0 means 40; above 512 is cut to 512. Null when memory runs out.
RbeSnapRing* rbe_snap_ring_create(uint32_t depth);
void rbe_snap_ring_destroy(RbeSnapRing* ring); // frees every buffer; null is ignored
void rbe_snap_ring_clear(RbeSnapRing* ring);   // frees every buffer, keeps the slots and the cursor
uint32_t rbe_snap_ring_depth(const RbeSnapRing* ring);
uint32_t rbe_snap_ring_count(const RbeSnapRing* ring);
int rbe_snap_ring_has(const RbeSnapRing* ring, uint32_t tick);
// 1 when stored, and the ring owns data from then on; 0 for a null ring, a null buffer or
// size 0, and the buffer stays the caller's.
int rbe_snap_ring_store(RbeSnapRing* ring, uint32_t tick, void* data, size_t size);
// The stored buffer of tick (still the ring's, valid until that tick is replaced, evicted
// or dropped) and its size; null and size 0 when the tick is not stored. out_size may be null.
const void* rbe_snap_ring_peek(const RbeSnapRing* ring, uint32_t tick, size_t* out_size);
// save: stores what io->save hands over; 0 when it fails (its out pointer is then left alone)
// or hands over no buffer or size 0 (a buffer handed over with size 0 is freed).
// load: io->load's result on the tick's buffer; 0 when the tick is not stored.
int rbe_snap_ring_save(RbeSnapRing* ring, uint32_t tick, const RbeSnapIo* io);
int rbe_snap_ring_load(RbeSnapRing* ring, uint32_t tick, const RbeSnapIo* io);
int rbe_snap_ring_drop_tick(RbeSnapRing* ring, uint32_t tick);      // 1 when a slot was dropped
int rbe_snap_ring_drop_after(RbeSnapRing* ring, uint32_t tick);     // drops every tick above; how many
uint32_t rbe_snap_ring_oldest_tick(const RbeSnapRing* ring);       // 0 when empty: ask count first
uint32_t rbe_snap_ring_newest_tick(const RbeSnapRing* ring);
// The newest held tick in lo..hi (both included) into *out_tick, 1 when there is one (0 and
// *out_tick untouched otherwise, also for lo > hi). One pass over the slots, however far apart
// lo and hi are.
int rbe_snap_ring_newest_within(const RbeSnapRing* ring, uint32_t lo, uint32_t hi, uint32_t* out_tick);

// Milliseconds on the library's monotonic clock (sknt_os_monotonic_ms, whose seam tests
// replace), truncated toward zero.
int64_t rbe_mono_ms(void);
