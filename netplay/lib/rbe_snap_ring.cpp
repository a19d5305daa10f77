// The snapshot ring (see rbe_snap_ring.h): a linear scan of at most 512 slots for every
// operation, no allocation but at creation; buffers move in and out by pointer.
#include "netplay/lib/rbe_snap_ring.h"

#include <cstdlib>

#include "netplay/lib/sknt_os.h"

namespace {

constexpr uint32_t k_default_depth = 40;
constexpr uint32_t k_max_depth = 512;

// A null ring or one of depth 0 finds nothing, so has, peek and drop_tick need no check of their
// own. The first match is the only one, because store replaces a tick already held instead of
// adding a second slot for it.
RbeSnapSlot* find(const RbeSnapRing* ring, uint32_t tick)
{
    if (!ring)
        return nullptr;
    for (uint32_t i = 0; i < ring->depth; i++)
        if (ring->slots[i].used && ring->slots[i].tick == tick)
            return &ring->slots[i];
    return nullptr;
}

// Frees the buffer and zeroes the slot, which makes it free again. The cursor stays where it is; a
// later store reaches the gap by scanning round.
void release(RbeSnapRing* ring, RbeSnapSlot* slot)
{
    std::free(slot->data);
    *slot = RbeSnapSlot {};
    if (ring->count > 0)
        ring->count--;
}

// Only fills the slot: the caller has already freed any older buffer in it and adjusts count
// itself, since a replacement and an eviction leave count as it was.
void put(RbeSnapSlot* slot, uint32_t tick, void* data, size_t size)
{
    slot->used = 1;
    slot->tick = tick;
    slot->data = data;
    slot->size = size;
}

} // namespace

RbeSnapRing* rbe_snap_ring_create(uint32_t depth)
{
    // Zero is replaced before the cap is applied, so depth ends up in 1..512 (1000 becomes 512).
    // Store divides by depth to wrap its cursor and relies on it not being 0.
    if (depth == 0)
        depth = k_default_depth;
    if (depth > k_max_depth)
        depth = k_max_depth;
    // calloc gives count 0 and cursor 0 here, and below a slot array in which every slot reads as
    // free.
    auto* ring = static_cast<RbeSnapRing*>(std::calloc(1, sizeof(RbeSnapRing)));
    if (!ring)
        return nullptr;
    ring->slots = static_cast<RbeSnapSlot*>(std::calloc(depth, sizeof(RbeSnapSlot)));
    if (!ring->slots) {
        std::free(ring);
        return nullptr;
    }
    ring->depth = depth;
    return ring;
}

void rbe_snap_ring_destroy(RbeSnapRing* ring)
{
    if (!ring)
        return;
    // The buffers go first: clear walks the slot array, which must still exist.
    rbe_snap_ring_clear(ring);
    std::free(ring->slots);
    std::free(ring);
}

void rbe_snap_ring_clear(RbeSnapRing* ring)
{
    if (!ring)
        return;
    // Free slots hold a null pointer, which free ignores, so used need not be tested.
    for (uint32_t i = 0; i < ring->depth; i++) {
        std::free(ring->slots[i].data);
        ring->slots[i] = RbeSnapSlot {};
    }
    ring->count = 0;
}

uint32_t rbe_snap_ring_depth(const RbeSnapRing* ring) { return ring ? ring->depth : 0; }
uint32_t rbe_snap_ring_count(const RbeSnapRing* ring) { return ring ? ring->count : 0; }
int rbe_snap_ring_has(const RbeSnapRing* ring, uint32_t tick) { return find(ring, tick) != nullptr; }

int rbe_snap_ring_store(RbeSnapRing* ring, uint32_t tick, void* data, size_t size)
{
    if (!ring || !data || size == 0)
        return 0;
    // This lookup must come before the search for a free slot, or one tick could occupy two slots.
    // Count and cursor do not change.
    if (RbeSnapSlot* same = find(ring, tick)) {
        std::free(same->data);
        put(same, tick, data, size);
        return 1;
    }
    if (ring->count < ring->depth) {
        for (uint32_t k = 0; k < ring->depth; k++) {
            // The search wraps at the end of the array. With depth 4, cursor 3, slot 3 used and
            // slot 0 free, k = 1 gives (3 + 1) % 4 = 0; slot 0 is filled and the cursor becomes 1.
            const uint32_t i = (ring->cursor + k) % ring->depth;
            if (!ring->slots[i].used) {
                put(&ring->slots[i], tick, data, size);
                ring->count++;
                ring->cursor = (i + 1) % ring->depth;
                return 1;
            }
        }
    }
    // The ring is full here. The smallest tick goes even when the new one is smaller still: a full
    // ring of 10, 11, 12 that is given 5 loses 10 and then holds 5, 11, 12.
    RbeSnapSlot* oldest = nullptr;
    for (uint32_t i = 0; i < ring->depth; i++)
        if (ring->slots[i].used && (!oldest || ring->slots[i].tick < oldest->tick))
            oldest = &ring->slots[i];
    if (!oldest) { // ruled out by the invariants; the buffer must not leak
        std::free(data);
        return 0;
    }
    std::free(oldest->data);
    put(oldest, tick, data, size);
    // The cursor moves just past the reused slot: slot 3 of 4 gives 4 % 4 = 0.
    ring->cursor = uint32_t(oldest - ring->slots + 1) % ring->depth;
    return 1;
}

const void* rbe_snap_ring_peek(const RbeSnapRing* ring, uint32_t tick, size_t* out_size)
{
    const RbeSnapSlot* slot = find(ring, tick);
    if (out_size)
        *out_size = slot ? size_t(slot->size) : 0;
    return slot ? slot->data : nullptr;
}

int rbe_snap_ring_save(RbeSnapRing* ring, uint32_t tick, const RbeSnapIo* io)
{
    if (!ring || !io || !io->save)
        return 0;
    void* data = nullptr;
    size_t size = 0;
    if (!io->save(io->user, tick, &data, &size))
        return 0; // nothing was handed over: whatever it left in data is not ours to free
    if (!data || size == 0) {
        std::free(data); // handed over, but nothing to keep
        return 0;
    }
    // Ring, data and size have been checked above, so store either keeps the buffer or frees it;
    // nothing is left for this function to release.
    return rbe_snap_ring_store(ring, tick, data, size);
}

int rbe_snap_ring_load(RbeSnapRing* ring, uint32_t tick, const RbeSnapIo* io)
{
    if (!ring || !io || !io->load || ring->depth == 0)
        return 0;
    const RbeSnapSlot* slot = find(ring, tick);
    // The callback reads the ring's own buffer in place and does not get to own it. The slot stays
    // held after a load, so the same tick can be loaded again.
    return slot ? io->load(io->user, tick, slot->data, size_t(slot->size)) : 0;
}

int rbe_snap_ring_drop_tick(RbeSnapRing* ring, uint32_t tick)
{
    RbeSnapSlot* slot = find(ring, tick);
    if (!slot)
        return 0;
    release(ring, slot);
    return 1;
}

int rbe_snap_ring_drop_after(RbeSnapRing* ring, uint32_t tick)
{
    if (!ring)
        return 0;
    int dropped = 0;
    // Releasing a slot moves no other slot, so the scan can go on in place. With 10, 12 and 15
    // held and tick 12, only 15 goes and the result is 1.
    for (uint32_t i = 0; i < ring->depth; i++)
        if (ring->slots[i].used && ring->slots[i].tick > tick) {
            release(ring, &ring->slots[i]);
            dropped++;
        }
    return dropped;
}

uint32_t rbe_snap_ring_oldest_tick(const RbeSnapRing* ring)
{
    uint32_t best = 0;
    // The flag is needed because best starts at 0 and no unsigned tick is below that; without it
    // no slot would ever be taken.
    bool any = false;
    for (uint32_t i = 0; ring && i < ring->depth; i++)
        if (ring->slots[i].used && (!any || ring->slots[i].tick < best)) {
            best = ring->slots[i].tick;
            any = true;
        }
    return best;
}

uint32_t rbe_snap_ring_newest_tick(const RbeSnapRing* ring)
{
    // No flag is needed here: a ring holding only tick 0 gives 0, the same as an empty one, so
    // count must tell the two apart.
    uint32_t best = 0;
    for (uint32_t i = 0; ring && i < ring->depth; i++)
        if (ring->slots[i].used && ring->slots[i].tick > best)
            best = ring->slots[i].tick;
    return best;
}

int rbe_snap_ring_newest_within(const RbeSnapRing* ring, uint32_t lo, uint32_t hi, uint32_t* out_tick)
{
    // The flag tells a held tick 0 from no match at all. With 10, 20 and 30 held, lo 12 and hi 29
    // give 20.
    bool any = false;
    uint32_t best = 0;
    for (uint32_t i = 0; ring && i < ring->depth; i++) {
        const RbeSnapSlot& slot = ring->slots[i];
        if (slot.used && lo <= slot.tick && slot.tick <= hi && (!any || slot.tick > best)) {
            best = slot.tick;
            any = true;
        }
    }
    if (any && out_tick)
        *out_tick = best;
    return any ? 1 : 0;
}

// The library's monotonic clock, so the seam tests install moves the rollback side's time too.
int64_t rbe_mono_ms(void) { return int64_t(sknt_os_monotonic_ms()); }
