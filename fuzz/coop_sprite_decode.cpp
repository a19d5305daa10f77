// Fuzzes the compressed sprite decoder and, for a stream that decodes to whole tiles, the sheet
// and every atlas page. Input and output buffers are exactly as large as given (the first two
// bytes choose the output capacity), so a read or write past either is caught by ASan; a
// failure must leave the length 0, a success report no more than the capacity.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/coop/coop_sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t capacity = size_t(data[0] | data[1] << 8) % (k_velk_sprite_frame_max_bytes + 1);
    std::vector<uint8_t> src(data + 2, data + size);
    std::vector<uint8_t> dst(capacity ? capacity : 1);
    size_t len = 1;
    const int ok = velk_coop_decode_sprite(src.empty() ? nullptr : src.data(), src.size(), dst.data(), capacity, &len);
    if (ok ? len > capacity || len % 2 : len != 0)
        std::abort();
    const uint32_t tiles = uint32_t(len / k_velk_sprite_tile_bytes);
    if (!ok || len % k_velk_sprite_tile_bytes || tiles < 1 || tiles > 256)
        return 0;
    std::vector<uint16_t> colours(16), sheet(k_velk_sprite_sheet_pixels);
    for (int i = 0; i < 16; i++)
        colours[size_t(i)] = uint16_t(i * 0x1111);
    if (!velk_coop_sprite_sheet(dst.data(), tiles, colours.data(), sheet.data()))
        std::abort();
    for (uint32_t page = 0; page < 9; page++) {
        const uint32_t first = page == 8 ? 0 : page / 4 * 225;
        const uint32_t n = page == 8 ? 1 : first < tiles ? (tiles - first < 225 ? tiles - first : 225) : 0;
        std::vector<uint16_t> atlas(n ? 256 * (n < 15 ? n : 15) * ((n + 14) / 15) : 1);
        int w = 0, h = 0;
        const int built = velk_coop_sprite_atlas_pixels(sheet.data(), tiles, page, atlas.data(), &w, &h);
        if (built != (n != 0) || (built && size_t(w) * size_t(h) != atlas.size()))
            std::abort();
    }
    return 0;
}
