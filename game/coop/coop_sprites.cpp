// Archive container, compressed sprite decoder and atlas layout of the partner's graphics.
#include "game/coop/coop_sprites.h"

#include <cstring>

namespace {

// Unpacks archive entries and compressed sprite streams, and rearranges decoded 4-bit tiles for
// drawing. A decoded frame becomes a coloured 256 x 256 sheet, and that sheet is the source for
// both the atlas pages and single tiles. The atlas builder and the tile-code lookup must agree on
// page numbers and on the 15-column layout, since the lookup returns coordinates into pages the
// builder lays out. No state is kept between calls.
constexpr uint32_t k_sector = 2048;
constexpr uint32_t k_atlas_columns = 15;
constexpr uint32_t k_atlas_half = 225;

uint32_t le32(const uint8_t* p)
{
    // The casts precede the shifts because p[3] << 24 on a promoted int could reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Works in 64 bits so that an end near 4 GiB cannot wrap; 2048 stays 2048 and 2049 becomes 4096.
uint64_t padded(uint64_t end) { return (end + k_sector - 1) / k_sector * k_sector; }

// Copies one 16 x 16 tile at sheet (x, y) to dst (stride pixels per row), mirrored as `flip` says.
void copy_tile(const uint16_t* sheet, uint32_t x, uint32_t y, uint32_t flip, uint16_t* dst, uint32_t stride)
{
    for (uint32_t r = 0; r < 16; r++) {
        // Bit 1 takes the rows bottom up, bit 0 reverses the columns below.
        const uint16_t* row = sheet + (y + ((flip & 2) ? 15 - r : r)) * 256 + x;
        uint16_t* out = dst + r * stride;
        if (flip & 1) {
            for (uint32_t c = 0; c < 16; c++)
                out[c] = row[15 - c];
        } else {
            std::memcpy(out, row, 16 * sizeof(uint16_t));
        }
    }
}

} // namespace

int velk_coop_arc_asset(const uint8_t* archive, size_t size, uint32_t index, VelkArcEntry* out)
{
    if (!archive || !out || size < k_sector)
        return 0;
    const uint32_t count = le32(archive);
    // At most 255 entries of 8 bytes follow the 8-byte header, so the table ends by byte 2048 and
    // the size test above covers its reads.
    if (count >= 256 || le32(archive + 4) != size || index >= count)
        return 0;
    uint64_t start = k_sector, end = k_sector;
    VelkArcEntry found = {};
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t kind = le32(archive + 8 + 8 * k), length = le32(archive + 12 + 8 * k);
        // Testing start first keeps size - start from wrapping.
        if (start >= size || length > size - start)
            return 0;
        // The walk continues past the wanted entry, so a bad later entry still rejects the
        // archive.
        if (k == index)
            found = {archive + start, length, kind};
        // Starts are derived from the lengths: 100 and 3000 bytes begin at 2048 and 4096, the
        // second ends at 7096, and the archive must be 8192 bytes long.
        end = start + length;
        start = padded(end);
    }
    if (padded(end) != size)
        return 0;
    *out = found;
    return 1;
}

int velk_coop_decode_sprite(const uint8_t* src, size_t src_len, uint8_t* dst, size_t capacity, size_t* out_len)
{
    if (!out_len)
        return 0;
    *out_len = 0;
    if (!src || !dst || src_len <= 1)
        return 0;
    const size_t units = capacity / 2;
    size_t in = 0, out = 0;
    for (;;) {
        if (src_len - in < 2)
            return 0;
        const uint16_t flags = le16(src + in);
        in += 2;
        // Flags are used from the top bit down: clear means a literal unit, set means a command
        // word.
        for (uint32_t mask = 0x8000; mask; mask >>= 1) {
            if (src_len - in < 2)
                return 0;
            const uint16_t word = le16(src + in);
            in += 2;
            if (!(flags & mask)) {
                if (out >= units)
                    return 0;
                std::memcpy(dst + 2 * out++, &word, 2);
                continue;
            }
            // Five bits of count and eleven of distance, both in 16-bit units: 0x1803 copies 3
            // units from 3 units back.
            size_t count = word >> 11;
            const size_t distance = word & 0x07FF;
            // A zero count field moves the count to the next word, which allows runs above 31.
            if (word < 0x0800) {
                if (src_len - in < 2)
                    return 0;
                count = le16(src + in);
                in += 2;
            }
            // Must come before the zero fill, which also has distance 0.
            if (count == 0 && distance == 0) {
                *out_len = 2 * out;
                return 1;
            }
            if (count > units - out)
                return 0;
            if (distance == 0) {
                std::memset(dst + 2 * out, 0, 2 * count);
                out += count;
                continue;
            }
            if (count == 0)
                continue;
            if (distance > out)
                return 0;
            // Unit by unit: an overlapping source repeats its pattern.
            for (size_t i = 0; i < count; i++, out++)
                std::memcpy(dst + 2 * out, dst + 2 * (out - distance), 2);
        }
    }
}

int velk_coop_sprite_sheet(const uint8_t* frame, uint32_t tile_count, const uint16_t* colours, uint16_t* sheet)
{
    if (!frame || !colours || !sheet || tile_count < 1 || tile_count > 256)
        return 0;
    std::memset(sheet, 0, k_velk_sprite_sheet_pixels * sizeof(uint16_t));
    for (uint32_t band = 0; band * 16 < tile_count; band++) {
        // A short last band is packed to its own width: with 20 tiles, band 1 has 4 tiles and 32
        // bytes per line instead of 128.
        const uint32_t tiles = tile_count - band * 16 < 16 ? tile_count - band * 16 : 16;
        const uint8_t* rows = frame + band * 16 * k_velk_sprite_tile_bytes;
        for (uint32_t line = 0; line < 16; line++) {
            uint16_t* out = sheet + (band * 16 + line) * 256;
            const uint8_t* in = rows + line * tiles * 8;
            for (uint32_t b = 0; b < tiles * 8; b++) {
                // The low nibble is the left pixel.
                out[2 * b] = colours[in[b] & 15];
                out[2 * b + 1] = colours[in[b] >> 4];
            }
        }
    }
    return 1;
}

int velk_coop_sprite_atlas_pixels(const uint16_t* sheet, uint32_t tile_count, uint32_t page, uint16_t* atlas,
                                  int* width_out, int* height_out)
{
    if (!sheet || !atlas || !width_out || !height_out || page > 8 || tile_count < 1 || tile_count > 256)
        return 0;
    if (page == k_velk_sprite_empty_page) {
        std::memset(atlas, 0, 16 * 16 * sizeof(uint16_t));
        *width_out = *height_out = 16;
        return 1;
    }
    // Pages 0-3 hold tiles 0-224 in the four mirrorings, pages 4-7 the tiles from 225 on.
    const uint32_t first = page / 4 * k_atlas_half;
    if (first >= tile_count)
        return 0;
    const uint32_t n = tile_count - first < k_atlas_half ? tile_count - first : k_atlas_half;
    const uint32_t columns = n < k_atlas_columns ? n : k_atlas_columns;
    const uint32_t rows = (n + k_atlas_columns - 1) / k_atlas_columns;
    const uint32_t width = 16 * columns;
    std::memset(atlas, 0, size_t(width) * 16 * rows * sizeof(uint16_t));
    for (uint32_t j = 0; j < n; j++) {
        const uint32_t s = first + j;
        // Mirroring stays inside the tile's cell, so a tile has the same UV on the four pages of
        // its half.
        copy_tile(sheet, s % 16 * 16, s / 16 * 16, page & 3,
                  atlas + j / k_atlas_columns * 16 * width + j % k_atlas_columns * 16, width);
    }
    *width_out = int(width);
    *height_out = int(16 * rows);
    return 1;
}

int velk_coop_sprite_atlas_tile(uint32_t tile_count, uint16_t tile_code, uint16_t* page_out, uint16_t* uv_out)
{
    if (!page_out || !uv_out || tile_count < 1 || tile_count > 256)
        return 0;
    // The top four bits are the sheet row, bits 4-7 the column: 0x1234 gives tile 19, which lands
    // in atlas row 1, column 4, so UV 0x1040 on page 0.
    const uint32_t k = (tile_code >> 12) * 16 + (tile_code >> 4 & 15);
    if (k >= tile_count) {
        *page_out = k_velk_sprite_empty_page;
        *uv_out = 0;
        return 1;
    }
    const uint32_t j = k >= k_atlas_half ? k - k_atlas_half : k;
    *page_out = uint16_t((k >= k_atlas_half ? 4 : 0) | (tile_code & 3));
    *uv_out = uint16_t(j / k_atlas_columns * 16 << 8 | j % k_atlas_columns * 16);
    return 1;
}

void velk_coop_sprite_tile_pixels(const uint16_t* sheet, uint16_t tile_code, uint16_t* out)
{
    // Row and column are four bits each, so the tile lies within the sheet; the pointers are not
    // tested and must be valid.
    copy_tile(sheet, (tile_code >> 4 & 15) * 16, (tile_code >> 12) * 16, tile_code & 3, out, 16);
}
