// The game's sprite tables: a directory of {u16 word count, u16 word offset} per frame, whose
// first offset is the frame count, then the frames. Offsets and counts are in 4-byte words,
// so a table and each frame stay below 256 KiB.
#include <stdexcept>

#include "game/features/velk_arc.h"

namespace {

constexpr size_t k_max_sprite_bytes = 0x40000;

uint32_t u16_at(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }

void put_u16(std::vector<uint8_t>& b, size_t at, size_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

} // namespace

std::vector<std::vector<uint8_t>> VelkLanguage::sprite_frames(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 4)
        throw std::runtime_error("Missing native sprite table");
    const uint32_t n = u16_at(bytes, 2);
    if (n == 0 || bytes.size() < 4 * size_t(n))
        throw std::runtime_error("Invalid native sprite count");
    std::vector<std::vector<uint8_t>> frames;
    frames.reserve(n);
    for (uint32_t i = 0; i < n; i++) {
        const size_t count = u16_at(bytes, 4 * i), offset = u16_at(bytes, 4 * i + 2);
        if (offset < n || 4 * (offset + count) > bytes.size())
            throw std::runtime_error("Native sprite outside table");
        frames.emplace_back(bytes.begin() + long(4 * offset), bytes.begin() + long(4 * (offset + count)));
    }
    return frames;
}

std::vector<uint8_t> VelkLanguage::sprite_table(const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<uint8_t> out(4 * frames.size(), 0);
    for (size_t i = 0; i < frames.size(); i++) {
        const std::vector<uint8_t>& f = frames[i];
        if (f.size() % 4 || f.size() >= k_max_sprite_bytes || out.size() >= k_max_sprite_bytes)
            throw std::runtime_error("Native sprite table overflow");
        put_u16(out, 4 * i, f.size() / 4);
        put_u16(out, 4 * i + 2, out.size() / 4);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}
