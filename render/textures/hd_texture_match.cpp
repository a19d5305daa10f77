// Matching a draw to a Hashes.ini entry (see hd_texture_pack.h): the VRAM rectangles the draw
// samples must all be covered by the intact fragments of one tracked upload, and that upload's
// pixel CRC with the draw's palette CRC must be a key of the pack. Runs on the drawing thread
// over the tracking that thread alone changes, so it takes no lock.
#include "render/textures/hd_texture_pack_internal.h"

#include <algorithm>

using Rect = HdTexturePack::Rect;
using Fragment = HdTexturePack::Fragment;
using Upload = HdTexturePack::Upload;

namespace {

struct Span {
    u32 lo, hi;
};

// One span, or two when the range wraps past 255.
int spans_of(u32 lo, u32 hi, Span out[2])
{
    if (hi < lo) {
        out[0] = {lo, 255};
        out[1] = {0, hi};
        return 2;
    }
    out[0] = {lo, hi};
    return 1;
}

// Nothing of r is left once the fragments are cut out of it, in their stored order.
bool covered(const Rect& r, const std::vector<Fragment>& fragments)
{
    if (fragments.empty())
        return false;
    std::vector<Fragment> left{Fragment{s32(r.x), s32(r.y), s32(r.width), s32(r.height), 0, 0}};
    std::vector<Fragment> next;
    for (const Fragment& f : fragments) {
        const Rect cut{u32(f.x), u32(f.y), u32(f.width), u32(f.height)};
        next.clear();
        for (const Fragment& piece : left) {
            const std::vector<Fragment> pieces = subtract_fragment(piece, cut);
            next.insert(next.end(), pieces.begin(), pieces.end());
        }
        left.swap(next);
        if (left.empty())
            return true;
    }
    return false;
}

} // namespace

int hd_texture_pack_match(const HdTexturePack* pack, const HdTextureDrawQuery* query, HdTextureMatch* out)
{
    if (out)
        *out = HdTextureMatch{};
    if (!pack || !query || query->depth > 2 || !query->vram || query->vram_words < HD_TEXTURE_VRAM_WORDS)
        return -1;
    const HdTextureDrawQuery& q = *query;
    const u32 shift = hd_texture_depth_shift(q.depth);
    Span us[2], vs[2];
    const int nu = spans_of(q.u_min, q.u_max, us), nv = spans_of(q.v_min, q.v_max, vs);
    std::vector<Rect> rects;
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            const u32 x = q.page_x + (us[i].lo >> shift), y = q.page_y + vs[j].lo;
            const u32 w = (us[i].hi >> shift) - (us[i].lo >> shift) + 1, h = vs[j].hi - vs[j].lo + 1;
            for (const Fragment& f : physical_fragments(x, y, w, h))
                rects.push_back(Rect{u32(f.x), u32(f.y), u32(f.width), u32(f.height)});
        }
    if (rects.empty())
        return -1;
    const u32 palette = hd_texture_hash_clut(q.vram, q.vram_words, q.clut_x, q.clut_y, q.depth);
    const std::vector<u64> ids = upload_index_collect(*pack, rects);
    const HdTexturePack::EntryRecord* entry = nullptr;
    const Upload* upload = nullptr;
    for (const u64 id : ids) {
        const auto u = pack->upload_map.find(id);
        if (u == pack->upload_map.end())
            continue;
        const auto e = pack->entries.find(hd_texture_key(u->second->texture_crc, palette));
        if (e == pack->entries.end())
            continue;
        const bool all = std::all_of(rects.begin(), rects.end(),
                                     [&](const Rect& r) { return covered(r, u->second->fragments); });
        if (!all)
            continue;
        if (e->second.ambiguous || entry)
            return 2;
        entry = &e->second;
        upload = u->second;
    }
    if (!entry)
        return 0;
    if (!out)
        return 1;
    out->texture_hash = entry->texture_hash;
    out->palette_hash = entry->palette_hash;
    out->path = entry->path.c_str();
    out->ini_text = entry->ini_text.c_str();
    out->upload_id = upload->id;
    out->upload_width = upload->width;
    out->upload_height = upload->height;
    const s32 column = s32(((q.u_min >> shift) + q.page_x) & 1023), row = s32((q.v_min + q.page_y) & 511);
    for (const Fragment& f : upload->fragments)
        if (column >= f.x && column < f.x + f.width && row >= f.y && row < f.y + f.height) {
            out->offset_x = u16(column - f.x + f.source_x);
            out->offset_y = u16(row - f.y + f.source_y);
            break;
        }
    return 1;
}

int hd_texture_pack_match_draw(const HdTexturePack* pack, u32 texpage, u32 clut_x, u32 clut_y, u32 u_min, u32 u_max,
                               u32 v_min, u32 v_max, const u16* vram, size_t vram_words, HdTextureMatch* out)
{
    if (out)
        *out = HdTextureMatch{};
    const u32 depth = (texpage >> 7) & 3;
    if (depth == 3)
        return -1;
    HdTextureDrawQuery q{};
    q.page_x = u16((texpage & 0xF) * 64);
    q.page_y = u16(texpage & 0x10 ? 256 : 0);
    q.depth = u8(depth);
    q.u_min = u8(u_min), q.u_max = u8(u_max), q.v_min = u8(v_min), q.v_max = u8(v_max);
    q.clut_x = u16(clut_x), q.clut_y = u16(clut_y);
    q.vram = vram;
    q.vram_words = vram_words;
    return hd_texture_pack_match(pack, &q, out);
}
