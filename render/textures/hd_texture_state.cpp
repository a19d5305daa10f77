// The HDT1 tracking state of a Hashes.ini pack (see hd_texture_pack.h), little-endian, no
// padding: a 24-byte header ("HDT1", version 1, next upload id, upload count, reserved 0), then
// each upload's 20-byte record (id, CRC, width, height, fragment count) followed by its 12-byte
// fragments (x, y, width, height, source x, source y as u16). One parser serves check, load and
// the save's own final check, so a state this pack writes is one it accepts.
#include "render/textures/hd_texture_pack_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using Fragment = HdTexturePack::Fragment;
using Upload = HdTexturePack::Upload;

namespace {

constexpr u32 k_magic = 0x31544448; // "HDT1"
constexpr u32 k_version = 1;
constexpr size_t k_header_bytes = 24, k_upload_bytes = 20, k_fragment_bytes = 12;

u16 read_u16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
u32 read_u32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
u64 read_u64(const u8* p) { return u64(read_u32(p)) | (u64(read_u32(p + 4)) << 32); }

void append_u16_le(std::vector<u8>& out, u16 v)
{
    out.push_back(u8(v));
    out.push_back(u8(v >> 8));
}

// Pixels of VRAM already claimed by an earlier fragment of the upload being read: one bit per
// pixel, rows of 16 words, so the overlap test costs a fragment's rows, not a pass over every
// earlier fragment. Only the rows an upload touched are cleared after it.
struct Coverage {
    std::vector<u64> bits = std::vector<u64>(512 * 16, 0);
    u32 row_min = 512, row_max = 0;

    // False when a pixel of the rectangle was claimed already; claims it otherwise.
    bool claim(u32 x, u32 y, u32 w, u32 h)
    {
        for (u32 row = y; row < y + h; row++) {
            u64* line = &bits[size_t(row) * 16];
            for (u32 c = x; c < x + w;) {
                const u32 word = c >> 6, bit = c & 63;
                const u32 n = std::min(64 - bit, x + w - c);
                const u64 mask = (n == 64 ? ~0ull : ((1ull << n) - 1)) << bit;
                if (line[word] & mask)
                    return false;
                line[word] |= mask;
                c += n;
            }
        }
        row_min = std::min(row_min, y);
        row_max = std::max(row_max, y + h - 1);
        return true;
    }
    void clear()
    {
        if (row_min <= row_max)
            std::fill(bits.begin() + size_t(row_min) * 16, bits.begin() + size_t(row_max + 1) * 16, 0);
        row_min = 512;
        row_max = 0;
    }
};

// Parses a whole state; with out, also builds its next id and uploads (boxes filled, no cells).
bool parse_state(const void* data, size_t length, u64* out_next, std::vector<Upload>* out_uploads)
{
    if (!data || length < k_header_bytes || length > HD_TEXTURE_STATE_MAX_BYTES)
        return false;
    const u8* p = static_cast<const u8*>(data);
    const u64 next_id = read_u64(p + 8);
    const u32 count = read_u32(p + 16);
    if (read_u32(p) != k_magic || read_u32(p + 4) != k_version || next_id == 0 || read_u32(p + 20) != 0
        || count > HD_TEXTURE_STATE_MAX_UPLOADS)
        return false;
    std::vector<Upload> uploads;
    std::unordered_set<u64> ids;
    ids.reserve(count);
    Coverage coverage;
    size_t at = k_header_bytes;
    u64 total_fragments = 0, largest_id = 0;
    for (u32 i = 0; i < count; i++) {
        if (length - at < k_upload_bytes)
            return false;
        Upload u{};
        u.id = read_u64(p + at);
        u.texture_crc = read_u32(p + at + 8);
        u.width = read_u16(p + at + 12);
        u.height = read_u16(p + at + 14);
        const u32 fragments = read_u32(p + at + 16);
        at += k_upload_bytes;
        if (u.id == 0 || u.width < 1 || u.width > 1024 || u.height < 1 || u.height > 512 || fragments < 1)
            return false;
        total_fragments += fragments;
        if (total_fragments > HD_TEXTURE_STATE_MAX_FRAGMENTS || (length - at) / k_fragment_bytes < fragments)
            return false;
        if (out_uploads)
            u.fragments.reserve(fragments);
        coverage.clear();
        HdTexturePack::Rect box{};
        for (u32 j = 0; j < fragments; j++, at += k_fragment_bytes) {
            const u32 x = read_u16(p + at), y = read_u16(p + at + 2), w = read_u16(p + at + 4),
                      h = read_u16(p + at + 6), sx = read_u16(p + at + 8), sy = read_u16(p + at + 10);
            if (w == 0 || h == 0 || x > 1023 || y > 511 || x + w > 1024 || y + h > 512 || sx >= u.width
                || sy >= u.height || sx + w > u.width || sy + h > u.height || !coverage.claim(x, y, w, h))
                return false;
            if (j == 0) {
                box = {x, y, w, h};
            } else {
                const u32 x0 = std::min(box.x, x), y0 = std::min(box.y, y);
                const u32 x1 = std::max(box.x + box.width, x + w), y1 = std::max(box.y + box.height, y + h);
                box = {x0, y0, x1 - x0, y1 - y0};
            }
            if (out_uploads)
                u.fragments.push_back(Fragment{s32(x), s32(y), s32(w), s32(h), s32(sx), s32(sy)});
        }
        u.bbox = box;
        if (!ids.insert(u.id).second)
            return false;
        largest_id = std::max(largest_id, u.id);
        if (out_uploads)
            uploads.push_back(std::move(u));
    }
    if (at != length || largest_id >= next_id)
        return false;
    if (out_next)
        *out_next = next_id;
    if (out_uploads)
        out_uploads->swap(uploads);
    return true;
}

bool fits_u16(s32 v) { return v >= 0 && v <= 0xFFFF; }

bool write_state(const HdTexturePack* pack, std::vector<u8>& out)
{
    const u64 next_id = pack ? pack->next_upload_id : 1;
    static const std::vector<Upload> k_none;
    const std::vector<Upload>& uploads = pack ? pack->uploads : k_none;
    if (next_id == 0 || uploads.size() > HD_TEXTURE_STATE_MAX_UPLOADS)
        return false;
    u64 fragments = 0;
    for (const Upload& u : uploads)
        fragments += u.fragments.size();
    if (fragments > HD_TEXTURE_STATE_MAX_FRAGMENTS)
        return false;
    const size_t bytes = k_header_bytes + k_upload_bytes * uploads.size() + k_fragment_bytes * size_t(fragments);
    if (bytes > HD_TEXTURE_STATE_MAX_BYTES)
        return false;
    out.reserve(bytes);
    append_u32_le(out, k_magic);
    append_u32_le(out, k_version);
    append_u32_le(out, u32(next_id));
    append_u32_le(out, u32(next_id >> 32));
    append_u32_le(out, u32(uploads.size()));
    append_u32_le(out, 0);
    for (const Upload& u : uploads) {
        append_u32_le(out, u32(u.id));
        append_u32_le(out, u32(u.id >> 32));
        append_u32_le(out, u.texture_crc);
        append_u16_le(out, u.width);
        append_u16_le(out, u.height);
        append_u32_le(out, u32(u.fragments.size()));
        for (const Fragment& f : u.fragments) {
            if (!fits_u16(f.x) || !fits_u16(f.y) || !fits_u16(f.width) || !fits_u16(f.height) || !fits_u16(f.source_x)
                || !fits_u16(f.source_y))
                return false;
            append_u16_le(out, u16(f.x));
            append_u16_le(out, u16(f.y));
            append_u16_le(out, u16(f.width));
            append_u16_le(out, u16(f.height));
            append_u16_le(out, u16(f.source_x));
            append_u16_le(out, u16(f.source_y));
        }
    }
    return parse_state(out.data(), out.size(), nullptr, nullptr);
}

} // namespace

void append_u32_le(std::vector<u8>& out, u32 value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(u8(value >> (8 * i)));
}

int hd_texture_pack_tracking_state_save(const HdTexturePack* pack, void** out_data, size_t* out_length)
{
    if (out_data)
        *out_data = nullptr;
    if (out_length)
        *out_length = 0;
    if (!out_data || !out_length)
        return 0;
    try {
        std::vector<u8> bytes;
        if (!write_state(pack, bytes))
            return 0;
        void* copy = std::malloc(bytes.size());
        if (!copy)
            return 0;
        std::memcpy(copy, bytes.data(), bytes.size());
        *out_data = copy;
        *out_length = bytes.size();
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int hd_texture_pack_tracking_state_check(const void* data, size_t length)
{
    try {
        return parse_state(data, length, nullptr, nullptr) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int hd_texture_pack_tracking_state_load(HdTexturePack* pack, const void* data, size_t length)
{
    try {
        u64 next_id = 0;
        std::vector<Upload> uploads;
        if (!parse_state(data, length, pack ? &next_id : nullptr, pack ? &uploads : nullptr))
            return 0;
        if (!pack)
            return 1;
        // The index is rebuilt into fresh containers first, so running out of memory half way
        // leaves the pack's own tracking as it was.
        HdTexturePack staged;
        staged.next_upload_id = next_id;
        staged.uploads.swap(uploads);
        upload_index_rebuild(staged);
        pack->next_upload_id = staged.next_upload_id;
        pack->uploads.swap(staged.uploads);
        pack->cells.swap(staged.cells);
        pack->upload_map.swap(staged.upload_map);
        pack->bounds = staged.bounds;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
