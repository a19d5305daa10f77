// The snapshot walker's field primitives (coop_walk.h). Every co-op module's snapshot part
// is written with them; they keep the position and the failure flag consistent across modes.
#include "game/coop/coop_walk.h"

#include <cstring>

namespace {

// Room for n bytes at the position; fails the walk otherwise. Mode 0 needs no buffer.
bool room(VelkSnapshotWalk* w, uint32_t n)
{
    if (!w->ok || w->position > 0xFFFFFFFFu - n) {
        w->ok = 0;
        return false;
    }
    if (w->mode != VELK_WALK_SIZE && (w->capacity < w->position || w->capacity - w->position < n)) {
        w->ok = 0;
        return false;
    }
    return true;
}

void field(VelkSnapshotWalk* w, void* value, uint32_t n)
{
    if (!room(w, n))
        return;
    // Little-endian host: the value's bytes are its record form.
    if (w->mode == VELK_WALK_WRITE)
        std::memcpy(w->out + w->position, value, n);
    else if (w->mode == VELK_WALK_VALIDATE || w->mode == VELK_WALK_READ)
        std::memcpy(value, w->in + w->position, n);
    w->position += n;
}

} // namespace

void velk_walk_u32(VelkSnapshotWalk* walk, uint32_t* value) { field(walk, value, 4); }
void velk_walk_u16(VelkSnapshotWalk* walk, uint16_t* value) { field(walk, value, 2); }
void velk_walk_u8(VelkSnapshotWalk* walk, uint8_t* value) { field(walk, value, 1); }

void velk_walk_bytes(VelkSnapshotWalk* walk, void* bytes, uint32_t n)
{
    if (!room(walk, n))
        return;
    if (walk->mode == VELK_WALK_WRITE)
        std::memcpy(walk->out + walk->position, bytes, n);
    else if (walk->mode == VELK_WALK_READ)
        std::memcpy(bytes, walk->in + walk->position, n);
    walk->position += n;
}

void velk_walk_expect(VelkSnapshotWalk* walk, uint32_t live)
{
    uint32_t v = live;
    velk_walk_u32(walk, &v);
    if (walk->mode >= VELK_WALK_VALIDATE && v != live)
        walk->ok = 0;
}

uint32_t velk_walk_state(VelkSnapshotWalk* walk, uint32_t* live, uint32_t width, uint32_t bound)
{
    uint32_t v = *live;
    if (width == 1) {
        uint8_t b = uint8_t(v);
        velk_walk_u8(walk, &b);
        v = b;
    } else if (width == 2) {
        uint16_t h = uint16_t(v);
        velk_walk_u16(walk, &h);
        v = h;
    } else {
        velk_walk_u32(walk, &v);
    }
    if (walk->mode >= VELK_WALK_VALIDATE && v > bound)
        walk->ok = 0;
    if (walk->mode == VELK_WALK_READ)
        *live = walk->ok ? v : 0;
    return v;
}

void velk_walk_check(VelkSnapshotWalk* walk, uint32_t live, uint32_t bound)
{
    uint32_t v = live;
    velk_walk_u32(walk, &v);
    if (walk->mode >= VELK_WALK_VALIDATE && v > bound)
        walk->ok = 0;
}

void velk_walk_require(VelkSnapshotWalk* walk, int condition)
{
    if (!condition)
        walk->ok = 0;
}
