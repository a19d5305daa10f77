// Sprite tables: any bytes either split into frames or raise one of the table's errors;
// every frame lies after the directory and inside the bytes, and frames that split join
// back into a table that splits into the same frames.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "game/features/velk_arc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<std::vector<uint8_t>> frames;
    try {
        frames = VelkLanguage::sprite_frames(bytes);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const size_t n = size_t(data[2]) | size_t(data[3]) << 8;
    if (frames.empty() || frames.size() != n)
        std::abort();
    size_t total = 0;
    for (const std::vector<uint8_t>& f : frames) {
        if (f.size() % 4 || f.size() > size - 4 * n)
            std::abort();
        total += f.size();
    }
    std::vector<uint8_t> table;
    try {
        table = VelkLanguage::sprite_table(frames);
    } catch (const std::runtime_error&) {
        // Frames may overlap in the input; their copies can outgrow the 16-bit offsets.
        if (4 * n + total < 0x40000)
            std::abort();
        return 0;
    }
    if (table.size() != 4 * n + total || VelkLanguage::sprite_frames(table) != frames)
        std::abort();
    return 0;
}
