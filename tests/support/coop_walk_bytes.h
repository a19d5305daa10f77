// A co-op snapshot section written to bytes the way the snapshot record writes it: a sizing
// walk, then the write into a buffer of exactly that size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/coop/coop_walk.h"

// `section` is called with a walk and answers the section's result (1 written, 0 refused).
// Answers false, with `out` holding what was written, when the write refuses.
template <class Section>
bool coop_walk_to_bytes(Section section, std::vector<uint8_t>* out)
{
    VelkSnapshotWalk size;
    section(&size);
    out->assign(size.position, 0);
    VelkSnapshotWalk w;
    w.mode = VELK_WALK_WRITE;
    w.out = out->data();
    w.capacity = uint32_t(out->size());
    return section(&w) == 1;
}

// A fuzz input for a section: laid over the known section (xor, first byte 0) or offered whole
// (first byte 1 or more). `size` must be at least 1.
inline std::vector<uint8_t> coop_fuzz_section_input(const std::vector<uint8_t>& known, const uint8_t* data, size_t size)
{
    if (data[0] != 0)
        return std::vector<uint8_t>(data + 1, data + size);
    std::vector<uint8_t> in = known;
    for (size_t i = 1; i < size && i - 1 < in.size(); i++)
        in[i - 1] ^= data[i];
    return in;
}
