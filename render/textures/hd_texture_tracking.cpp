// Upload tracking of a Hashes.ini pack (see hd_texture_pack.h): every upload is kept with its
// pixels' CRC-32 and the fragments of it still intact in VRAM; a write cuts the rectangle out
// of every upload it meets, and an upload with nothing left is forgotten. A grid of 32 x 32
// cells lists each upload under the cells of its bounding box, so a write examines only the
// uploads near it; the union of all boxes ends most writes at once.
#include "render/textures/hd_texture_pack_internal.h"

#include <algorithm>

using Rect = HdTexturePack::Rect;
using Fragment = HdTexturePack::Fragment;
using Upload = HdTexturePack::Upload;

namespace {

// A default Rect{} counts as empty, so it serves as the box of an upload with nothing left and as
// the bounds of a pack with no uploads.
bool rect_empty(const Rect& r) { return r.width == 0 || r.height == 0; }

// Half-open ranges meet on both axes.
bool overlaps(s64 ax, s64 ay, s64 aw, s64 ah, s64 bx, s64 by, s64 bw, s64 bh)
{
    // Touching edges do not meet: columns 0-63 and a range starting at 64 give false. The s64
    // parameters keep the sums from wrapping as u32 would.
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

bool overlaps(const Rect& a, const Rect& b)
{
    return overlaps(a.x, a.y, a.width, a.height, b.x, b.y, b.width, b.height);
}

bool overlaps(const Fragment& f, const Rect& r)
{
    return overlaps(f.x, f.y, f.width, f.height, r.x, r.y, r.width, r.height);
}

Rect union_of(const Rect& a, const Rect& b)
{
    // An empty box must not take part, or its 0, 0 corner would stretch the union to the origin.
    if (rect_empty(a))
        return b;
    if (rect_empty(b))
        return a;
    const u32 x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const u32 x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect bbox_of(const std::vector<Fragment>& fragments)
{
    // The box may span gaps: an upload wrapped over the right edge has pieces at both sides, so
    // its box is 1024 wide.
    Rect box{};
    for (const Fragment& f : fragments)
        box = union_of(box, Rect{u32(f.x), u32(f.y), u32(f.width), u32(f.height)});
    return box;
}

// Calls fn(cell index) for the cells of a rectangle, row by row.
template <class Fn>
void for_each_cell(const Rect& r, Fn&& fn)
{
    // r must not be empty: with x and width 0 the "- 1" below wraps and every column would be
    // visited. The last pixel decides the last cell, so x 30 with width 4 covers columns 0 and 1.
    const u32 c0 = r.x >> HD_TEXTURE_CELL_SHIFT, r0 = r.y >> HD_TEXTURE_CELL_SHIFT;
    const u32 c1 = std::min((r.x + r.width - 1) >> HD_TEXTURE_CELL_SHIFT, 31u);
    const u32 r1 = std::min((r.y + r.height - 1) >> HD_TEXTURE_CELL_SHIFT, 15u);
    for (u32 row = r0; row <= r1; row++)
        for (u32 column = c0; column <= c1; column++)
            fn(upload_index_cell(column, row));
}

// Cuts r out of every fragment of the upload; the pieces of a fragment take its place.
void cut_upload(Upload& upload, const Rect& r)
{
    std::vector<Fragment> kept;
    // One cut turns a fragment into four pieces at most, a gain of three; further splits just let
    // the vector grow.
    kept.reserve(upload.fragments.size() + 3);
    for (const Fragment& f : upload.fragments) {
        if (!overlaps(f, r)) {
            kept.push_back(f);
            continue;
        }
        const std::vector<Fragment> pieces = subtract_fragment(f, r);
        kept.insert(kept.end(), pieces.begin(), pieces.end());
    }
    upload.fragments.swap(kept);
}

} // namespace

std::vector<Fragment> physical_fragments(u32 x, u32 y, u32 width, u32 height)
{
    std::vector<Fragment> out;
    // These limits let a rectangle wrap at most once per axis, so its pieces never overlap. Any
    // other size gives no pieces.
    if (width < 1 || width > 1024 || height < 1 || height > 512)
        return out;
    const s32 x0 = s32(x % 1024), y0 = s32(y % 512);
    const s32 w = s32(width), h = s32(height);
    const s32 w0 = std::min(w, 1024 - x0), h0 = std::min(h, 512 - y0);
    // The last two numbers are the piece's offset within the upload. For 64 x 32 at 1000, 500 the
    // pieces are 24 x 12 at 1000, 500; 40 x 12 at 0, 500 from source 24, 0; 24 x 20 at 1000, 0
    // from 0, 12; and 40 x 20 at 0, 0 from 24, 12.
    out.push_back(Fragment{x0, y0, w0, h0, 0, 0});
    if (w > w0)
        out.push_back(Fragment{0, y0, w - w0, h0, w0, 0});
    if (h > h0)
        out.push_back(Fragment{x0, 0, w0, h - h0, 0, h0});
    if (w > w0 && h > h0)
        out.push_back(Fragment{0, 0, w - w0, h - h0, w0, h0});
    return out;
}

std::vector<Rect> physical_rects(u32 x, u32 y, u32 width, u32 height)
{
    std::vector<Rect> out;
    for (const Fragment& f : physical_fragments(x, y, width, height))
        out.push_back(Rect{u32(f.x), u32(f.y), u32(f.width), u32(f.height)});
    return out;
}

// Leaves full-width strips above and below the cut, then the left and right remains between them.
// Cutting 16 x 16 at 16, 16 from 64 x 64 at 0, 0 leaves 64 x 16, 64 x 32, 16 x 16 and 32 x 16:
// 3840 of 4096 pixels, none twice.
std::vector<Fragment> subtract_fragment(const Fragment& f, const Rect& r)
{
    if (!overlaps(f, r))
        return {f};
    std::vector<Fragment> out;
    const s64 rx = r.x, ry = r.y, rw = r.width, rh = r.height;
    const s32 top = s32(std::max<s64>(f.y, ry));
    const s32 bottom = s32(std::min<s64>(s64(f.y) + f.height, ry + rh));
    if (f.y < ry)
        out.push_back(Fragment{f.x, f.y, f.width, s32(ry - f.y), f.source_x, f.source_y});
    // The source offset moves by as much as the position, so each remaining pixel still points at
    // its own place in the upload.
    if (f.y + f.height > bottom)
        out.push_back(Fragment{f.x, bottom, f.width, f.y + f.height - bottom, f.source_x, f.source_y + bottom - f.y});
    const s32 left = s32(std::max<s64>(rx, f.x) - f.x);
    if (left > 0)
        out.push_back(Fragment{f.x, top, left, bottom - top, f.source_x, f.source_y + top - f.y});
    const s32 e = s32(std::min<s64>(rx + rw, s64(f.x) + f.width));
    if (f.x + f.width - e > 0)
        out.push_back(Fragment{e, top, f.x + f.width - e, bottom - top, f.source_x + e - f.x, f.source_y + top - f.y});
    return out;
}

u16 upload_index_cell(u32 column, u32 row) { return u16(column + 32 * row); }

void upload_index_add(HdTexturePack& pack, Upload& upload)
{
    if (upload.fragments.empty() || rect_empty(upload.bbox))
        return;
    // The map points into pack.uploads, so whatever moves that vector's elements must relink or
    // rebuild the index afterwards.
    pack.upload_map[upload.id] = &upload;
    for_each_cell(upload.bbox, [&](u16 cell) {
        pack.cells[cell].push_back(upload.id);
        upload.cells.push_back(cell);
    });
}

void upload_index_remove(HdTexturePack& pack, Upload& upload)
{
    // Goes by the cells recorded when the upload was added, not by its box, which may have changed
    // since.
    for (const u16 cell : upload.cells) {
        std::vector<u64>& ids = pack.cells[cell];
        ids.erase(std::remove(ids.begin(), ids.end(), upload.id), ids.end());
    }
    upload.cells.clear();
    pack.upload_map.erase(upload.id);
}

// Leaves the uploads' own cell lists alone; a caller that keeps the uploads has to clear those
// too.
void upload_index_clear(HdTexturePack& pack)
{
    for (std::vector<u64>& ids : pack.cells)
        ids.clear();
    pack.upload_map.clear();
    pack.bounds = Rect{};
}

void upload_index_rebuild(HdTexturePack& pack)
{
    upload_index_clear(pack);
    for (Upload& upload : pack.uploads) {
        upload.cells.clear();
        upload_index_add(pack, upload);
        pack.bounds = union_of(pack.bounds, upload.bbox);
    }
}

void upload_index_relink(HdTexturePack& pack, size_t from)
{
    // from is the first upload whose address may have changed. Uploads that are not in the map are
    // passed over, not added.
    for (size_t i = from; i < pack.uploads.size(); i++) {
        Upload& upload = pack.uploads[i];
        const auto found = pack.upload_map.find(upload.id);
        if (found != pack.upload_map.end())
            found->second = &upload;
    }
    // A union cannot shrink, so the bounds are made anew from all boxes.
    pack.bounds = Rect{};
    for (const Upload& upload : pack.uploads)
        pack.bounds = union_of(pack.bounds, upload.bbox);
}

std::vector<u64> upload_index_collect(const HdTexturePack& pack, const std::vector<Rect>& rects)
{
    std::vector<u64> ids;
    for (const Rect& r : rects) {
        if (rect_empty(r))
            continue;
        for_each_cell(r, [&](u16 cell) { ids.insert(ids.end(), pack.cells[cell].begin(), pack.cells[cell].end()); });
    }
    // An upload is listed once per cell, so ids repeat. The result is a copy, which lets the
    // caller change the cells while going through it, and holds candidates only: sharing a cell
    // does not mean overlapping.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void hd_texture_pack_invalidate(HdTexturePack* pack, u32 x, u32 y, u16 width, u16 height)
{
    if (!pack || width == 0 || width > 1024 || height == 0 || height > 512)
        return;
    x &= 0xFFFF;
    y &= 0xFFFF;
    if (rect_empty(pack->bounds))
        return;
    // The shortcut is only for rectangles that do not wrap: 64 wide at x 1000 also writes columns
    // 0-39, which this test would miss.
    if (x + width <= 1024 && y + height <= 512 && !overlaps(Rect{x, y, width, height}, pack->bounds))
        return;
    const std::vector<Rect> pieces = physical_rects(x, y, width, height);
    const std::vector<u64> ids = upload_index_collect(*pack, pieces);
    bool emptied = false;
    for (const u64 id : ids) {
        const auto found = pack->upload_map.find(id);
        if (found == pack->upload_map.end())
            continue;
        Upload& upload = *found->second;
        for (const Rect& r : pieces) {
            // The box is tested again for each piece because an earlier piece may have shrunk it.
            if (!overlaps(upload.bbox, r))
                continue;
            cut_upload(upload, r);
            // The old cells go before the new box is entered, since adding only appends and would
            // list the id twice.
            upload_index_remove(*pack, upload);
            if (upload.fragments.empty()) {
                // The emptied upload stays in the vector until the loop ends; erasing it here
                // would move others and leave map pointers wrong.
                upload.bbox = Rect{};
                emptied = true;
                break;
            }
            upload.bbox = bbox_of(upload.fragments);
            upload_index_add(*pack, upload);
        }
    }
    // Without an emptied upload the bounds may stay larger than needed, which costs some early
    // exits but misses no write.
    if (!emptied)
        return;
    // The emptied uploads are out of the cells and the map already; the ones behind the first
    // of them move down, so only their map entries and the bounds need making again.
    const auto first = std::find_if(pack->uploads.begin(), pack->uploads.end(),
                                    [](const Upload& u) { return u.fragments.empty(); });
    const size_t from = size_t(first - pack->uploads.begin());
    pack->uploads.erase(std::remove_if(first, pack->uploads.end(), [](const Upload& u) { return u.fragments.empty(); }),
                        pack->uploads.end());
    upload_index_relink(*pack, from);
}

int hd_texture_pack_track_upload(HdTexturePack* pack, u32 x, u32 y, u16 width, u16 height, const u16* pixels,
                                 size_t count, u32* out_crc)
{
    if (out_crc)
        *out_crc = 0;
    if (!pack || !pixels || width < 1 || width > 1024 || height < 1 || height > 512
        || count < size_t(width) * height)
        return 0;
    const u32 crc = hd_texture_crc32_words_le(pixels, size_t(width) * height);
    // Must come before the new upload is appended, or it would cut that one as well. It also keeps
    // intact fragments of different uploads from overlapping.
    hd_texture_pack_invalidate(pack, x, y, width, height);
    Upload upload{};
    upload.id = pack->next_upload_id++;
    upload.texture_crc = crc;
    upload.width = width;
    upload.height = height;
    upload.fragments = physical_fragments(x, y, width, height);
    upload.bbox = bbox_of(upload.fragments);
    // Appending moves the older uploads only when the vector grows its storage; the new one
    // is entered in the index by itself either way.
    const Upload* before = pack->uploads.data();
    pack->uploads.push_back(std::move(upload));
    // With unmoved storage from equals the size, so no pointer is rewritten and only the bounds
    // are renewed, now including the new upload.
    upload_index_relink(*pack, pack->uploads.data() == before ? pack->uploads.size() : 0);
    upload_index_add(*pack, pack->uploads.back());
    if (out_crc)
        *out_crc = crc;
    return 1;
}

void hd_texture_pack_reset_tracking(HdTexturePack* pack)
{
    if (!pack)
        return;
    // next_upload_id is not reset, so later uploads do not take up ids handed out before.
    pack->uploads.clear();
    upload_index_clear(*pack);
}

size_t hd_texture_pack_tracking_upload_count(const HdTexturePack* pack) { return pack ? pack->uploads.size() : 0; }
