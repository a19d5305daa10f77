// The co-op snapshot walker: one walk over the fields of every co-op module, run in four
// modes (size, write, validate, read) so that the record's layout is written once. Field
// primitives are little-endian; once a field fails (`ok` 0) every later field fails too and
// the position stops moving. Used by the core's snapshot record and by every sub-module's part.
#pragma once

#include <cstdint>

enum VelkWalkMode : uint32_t { VELK_WALK_SIZE = 0, VELK_WALK_WRITE = 1, VELK_WALK_VALIDATE = 2, VELK_WALK_READ = 3 };

struct VelkSnapshotWalk {
    uint8_t* out = nullptr;      // write buffer (mode 1)
    const uint8_t* in = nullptr; // read buffer (modes 2 and 3)
    uint32_t capacity = 0;
    uint32_t position = 0;
    uint32_t mode = VELK_WALK_SIZE;
    uint32_t ok = 1;
};

// Plain fields: mode 1 stores *value, modes 2 and 3 load into *value.
void velk_walk_u32(VelkSnapshotWalk* walk, uint32_t* value);
void velk_walk_u16(VelkSnapshotWalk* walk, uint16_t* value);
void velk_walk_u8(VelkSnapshotWalk* walk, uint8_t* value);
// n bytes: mode 1 copies out, mode 3 copies in, mode 2 only checks the room.
void velk_walk_bytes(VelkSnapshotWalk* walk, void* bytes, uint32_t n);
// A u32 whose loaded value must equal the live one (never changed).
void velk_walk_expect(VelkSnapshotWalk* walk, uint32_t live);
// A live variable of width 1, 2 or 4 bytes with an upper bound: mode 3 assigns the loaded
// value (0 once the walk has failed). The loaded value is returned (the live one in modes 0-1).
uint32_t velk_walk_state(VelkSnapshotWalk* walk, uint32_t* live, uint32_t width, uint32_t bound);
// A loaded value only range-checked (at most bound) and dropped.
void velk_walk_check(VelkSnapshotWalk* walk, uint32_t live, uint32_t bound);
// No bytes: fails the walk when the live condition is false.
void velk_walk_require(VelkSnapshotWalk* walk, int condition);
