// Upload tracking of a folder-layout pack: every CPU upload is snapshotted into a Source (its
// words as uploaded and their hash, the "texupload" key); an Upload says where that source
// still lies in VRAM. Later writes cut or drop uploads, copies may re-capture them, and
// sources nothing names any more are finalised into dumps and retired. Snapshots stay under the
// pack's byte budget and 8,192 records, the oldest evicted first.
#include "render/textures/folder_texture_pack_internal.h"

#include <algorithm>
#include <map>

namespace folder_pack {

namespace {

constexpr u32 k_vram_width = 1024, k_vram_height = 512;

bool usable_vram(const u16* vram, size_t words) { return vram && words >= FOLDER_TEXTURE_VRAM_WORDS; }

// Empty rectangles and those crossing an edge are refused, so a capture never has to wrap.
bool inside_vram(const Rect& r)
{
    return r.width > 0 && r.height > 0 && r.x + r.width <= k_vram_width && r.y + r.height <= k_vram_height;
}

Rect bounding(const Rect& a, const Rect& b)
{
    const u32 x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const u32 x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Drops the front source: finalised first, its records and bytes after it.
bool evict_oldest(FolderTexturePack& pack)
{
    // This copy of the reference keeps the source alive after its records and its list entry are
    // gone. If finalising fails, nothing has been removed yet.
    const SourceRef oldest = pack.sources.front();
    if (!finalize_source(pack, *oldest, false))
        return false;
    forget_source(pack, oldest.get());
    pack.snapshot_bytes -= rect_bytes(oldest->rect);
    pack.sources.pop_front();
    // A cached match may rest on the records just dropped.
    pack.match_cache.clear();
    return true;
}

// The parts of record outside piece, each one more split: rows above, rows below, then left
// and right of the piece in the rows they share.
void add_outside_parts(std::vector<Upload>& out, const Upload& record, const Rect& piece)
{
    const Rect& r = record.rect;
    const u32 r_bottom = r.y + r.height, p_bottom = piece.y + piece.height;
    const u32 r_right = r.x + r.width, p_right = piece.x + piece.width;
    // The caller passes overlapping rectangles, so mid_bottom is above mid_top and the heights
    // below cannot wrap. Cutting 32x32 at (16,16) out of 64x64 at (0,0) leaves 64x16 at the top,
    // 64x16 at y 48, and 16x32 on either side at y 16.
    const u32 mid_top = std::max(r.y, piece.y), mid_bottom = std::min(r_bottom, p_bottom);
    const Rect parts[4] = {
        {r.x, r.y, r.width, piece.y > r.y ? piece.y - r.y : 0},
        {r.x, p_bottom, r.width, r_bottom > p_bottom ? r_bottom - p_bottom : 0},
        {r.x, mid_top, piece.x > r.x ? piece.x - r.x : 0, mid_bottom - mid_top},
        {p_right, mid_top, r_right > p_right ? r_right - p_right : 0, mid_bottom - mid_top},
    };
    for (const Rect& part : parts)
        if (part.width > 0 && part.height > 0)
            out.push_back(Upload{record.source, part, record.splits + 1});
}

bool palette_in(const Observation& o, const Rect& piece)
{
    // Direct-colour observations and those without palette entries do not depend on palette words.
    if (o.format == FOLDER_TEXTURE_C16 || o.palette_count == 0)
        return false;
    return overlaps(Rect{o.palette_x, o.palette_y, o.palette_count, 1}, piece);
}

bool match_touches(const MatchCache& m, const Rect& piece)
{
    const HdTextureDrawQuery& q = m.query;
    const u32 depth = std::min<u32>(q.depth, 2);
    // A match depends on its texture page as well as its palette, so a write to either one makes
    // it stale.
    if (overlaps(Rect{q.page_x, q.page_y, page_width(depth), 256}, piece))
        return true;
    if (depth == 2 || q.clut_x >= k_vram_width)
        return false;
    // Palette length follows depth and is cut at the right edge of VRAM: 256 entries at clut_x
    // 1008 cover just 16 words here.
    const u32 span = std::min<u32>(depth == 0 ? 16 : 256, k_vram_width - q.clut_x);
    return overlaps(Rect{q.clut_x, q.clut_y, span, 1}, piece);
}

void invalidate_piece(FolderTexturePack& pack, const Rect& piece)
{
    // The new list is built aside and swapped in, so an exception while it grows leaves
    // pack.uploads as it was. It also keeps the records in order, which coalescing relies on when
    // it looks at the last one.
    std::vector<Upload> kept;
    kept.reserve(pack.uploads.size() + 4);
    for (const Upload& u : pack.uploads) {
        if (!overlaps(u.rect, piece)) {
            if (kept.size() < k_record_limit)
                kept.push_back(u);
            continue;
        }
        // A partly covered upload lives on as up to four parts, all naming the same source. It is
        // dropped whole when the piece covers it, when it has used up its splits, or when fewer
        // than four places are left under the record limit.
        if (u.splits < pack.config.max_splits && !contains(piece, u.rect) && kept.size() <= k_record_limit - 4)
            add_outside_parts(kept, u, piece);
    }
    pack.uploads.swap(kept);
    auto& pages = pack.page_sources;
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [&](const PageSource& p) {
                                   // A page source goes stale when its own words are written, and
                                   // also when a palette it was observed with is.
                                   if (overlaps(p.source->rect, piece))
                                       return true;
                                   for (const Observation& o : p.source->observations)
                                       if (palette_in(o, piece))
                                           return true;
                                   return false;
                               }),
                pages.end());
    auto& hashes = pack.hash_cache;
    hashes.erase(std::remove_if(hashes.begin(), hashes.end(), [&](const RectHash& h) { return overlaps(h.rect, piece); }),
                 hashes.end());
    auto& matches = pack.match_cache;
    matches.erase(
        std::remove_if(matches.begin(), matches.end(), [&](const MatchCache& m) { return match_touches(m, piece); }),
        matches.end());
}

void reset(FolderTexturePack& pack)
{
    std::string ignored;
    // The flush comes first because it needs the sources that are cleared below.
    const bool flushed = flush(pack, ignored);
    pack.uploads.clear();
    pack.page_sources.clear();
    pack.copy_updates.clear();
    pack.copy_active = false;
    // If the flush failed, the sources stay together with their byte and observation counts, so
    // retire_unused can try to finalise them again later.
    if (flushed) {
        pack.sources.clear();
        pack.snapshot_bytes = 0;
        pack.observation_count = 0;
    }
    pack.hash_cache.clear();
    pack.match_cache.clear();
    pack.revision++;
}

void invalidate(FolderTexturePack& pack, u32 x, u32 y, u32 width, u32 height)
{
    if (width == 0 || height == 0)
        return;
    // A span larger than VRAM would wrap onto itself, so all tracking is reset instead of being
    // cut into pieces. Exactly 1024 by 512 still takes the normal path.
    if (width > k_vram_width || height > k_vram_height) {
        reset(pack);
        return;
    }
    x %= k_vram_width;
    y %= k_vram_height;
    const u32 w0 = std::min(width, k_vram_width - x), h0 = std::min(height, k_vram_height - y);
    // The rectangle wraps at both edges and falls into at most four pieces. With x 1000 and width
    // 100, w0 is 24, giving one piece at x 1000 that is 24 wide and one at x 0 that is 76 wide.
    // Pieces with no area are skipped.
    const Rect pieces[4] = {
        {x, y, w0, h0}, {0, y, width - w0, h0}, {x, 0, w0, height - h0}, {0, 0, width - w0, height - h0}};
    // The revision moves before any step that can throw, so even an interrupted invalidation shows
    // as a change.
    pack.revision++;
    try {
        for (const Rect& piece : pieces)
            if (piece.width > 0 && piece.height > 0)
                invalidate_piece(pack, piece);
    } catch (...) {
        pack.match_cache.clear();
        return;
    }
    // Runs after the last piece, since a source may lose one record to one piece and still be
    // named by another until then.
    retire_unused(pack);
}

} // namespace

// Removes the records that name the source. The entry in pack.sources and the byte count remain
// the caller's job, as in evict_oldest.
void forget_source(FolderTexturePack& pack, const Source* source)
{
    auto& ups = pack.uploads;
    ups.erase(std::remove_if(ups.begin(), ups.end(), [&](const Upload& u) { return u.source.get() == source; }),
              ups.end());
    auto& pages = pack.page_sources;
    pages.erase(
        std::remove_if(pages.begin(), pages.end(), [&](const PageSource& p) { return p.source.get() == source; }),
        pages.end());
}

// Reads vram without checking it: the caller must pass a full VRAM image and a rectangle that lies
// inside it. A null result means the budget refused it or an old source could not be finalised.
SourceRef capture_source(FolderTexturePack& pack, const Rect& rect, const u16* vram, u8 kind)
{
    const u64 bytes = rect_bytes(rect);
    // Evicting could never make room for this one, so it is refused before any older source is
    // lost.
    if (bytes > pack.snapshot_budget) {
        pack.authoring_error = "upload snapshot exceeds bounded authoring budget";
        return nullptr;
    }
    // Each pass removes one source along with the uploads naming it, so both the byte count and
    // the record counts fall until the new snapshot fits.
    while (pack.snapshot_bytes + bytes > pack.snapshot_budget || pack.uploads.size() >= k_record_limit ||
           pack.sources.size() >= k_record_limit) {
        if (pack.sources.empty() || !evict_oldest(pack))
            return nullptr;
    }
    auto source = std::make_shared<Source>();
    source->rect = rect;
    source->pixels.resize(size_t(rect.width) * rect.height);
    // VRAM rows are 1024 words apart, while the snapshot is packed tightly. The hash therefore
    // depends on the content and not on where it was uploaded.
    for (u32 row = 0; row < rect.height; ++row)
        std::copy_n(vram + size_t(rect.y + row) * k_vram_width + rect.x, rect.width,
                    source->pixels.begin() + size_t(row) * rect.width);
    source->hash = folder_texture_hash_words_le(source->pixels.data(), source->pixels.size());
    source->pack = &pack;
    source->kind = kind;
    // Wherever a single source leaves pack.sources, the same rect_bytes amount must be subtracted,
    // or the budget drifts.
    pack.snapshot_bytes += bytes;
    pack.sources.push_back(source);
    return source;
}

void retire_unused(FolderTexturePack& pack)
{
    // Gathers the sources still named by an upload or a page source. The sweep below finalises and
    // releases the rest.
    std::unordered_set<const Source*> named;
    for (const Upload& u : pack.uploads)
        named.insert(u.source.get());
    for (const PageSource& p : pack.page_sources)
        named.insert(p.source.get());
    for (auto it = pack.sources.begin(); it != pack.sources.end();) {
        Source& s = **it;
        if (named.count(&s)) {
            ++it;
            continue;
        }
        // A source that cannot be finalised stays listed and counted, so the next call tries
        // again. An earlier error text is kept rather than replaced.
        if (!finalize_source(pack, s, false)) {
            if (pack.authoring_error.empty())
                pack.authoring_error = "texture dump could not be finalized";
            ++it;
            continue;
        }
        pack.snapshot_bytes -= rect_bytes(s.rect);
        it = pack.sources.erase(it);
    }
}

} // namespace folder_pack

using namespace folder_pack;

int folder_texture_pack_track_upload(FolderTexturePack* pack, u32 x, u32 y, u32 width, u32 height, const u16* vram,
                                     size_t vram_words)
{
    if (!pack)
        return 0;
    try {
        const Rect rect{u16(x), u16(y), u16(width), u16(height)};
        // Old records of these words go first, even if the new upload turns out not to be
        // capturable. It must also precede the look at uploads.back(), because it can cut or
        // remove that record.
        invalidate(*pack, rect.x, rect.y, rect.width, rect.height);
        if (!usable_vram(vram, vram_words) || !inside_vram(rect))
            return 0;
        SourceRef source;
        bool merged = false;
        if (!pack->uploads.empty()) {
            const Upload& last = pack->uploads.back();
            // Copied by value, because pop_back below destroys the record that last refers to.
            const Rect s = last.source->rect;
            // An image sent in strips becomes one source. After 16x256 at (320,0), an upload of
            // 16x256 at (336,0) gives 32x256 at (320,0), provided coalesce_width is at least 16.
            const bool right = rect.y == s.y && rect.height == s.height && rect.width <= pack->config.coalesce_width &&
                               rect.x == s.x + s.width;
            const bool down = rect.x == s.x && rect.width == s.width && rect.height <= pack->config.coalesce_height &&
                              rect.y == s.y + s.height;
            // With splits at 0 the record still covers its whole source, so reading the joined
            // area again yields the earlier strip unchanged. A source already observed is left as
            // it is.
            if (last.splits == 0 && !last.source->observed && (right || down)) {
                merged = true;
                pack->uploads.pop_back();
                // Releases the earlier strip's bytes before the larger snapshot is taken, unless
                // something else still names it.
                retire_unused(*pack);
                const Rect whole = bounding(s, rect);
                source = capture_source(*pack, whole, vram, FOLDER_TEXTURE_KIND_UPLOAD);
                if (source)
                    pack->uploads.push_back(Upload{source, whole, 0});
            }
        }
        if (!merged) {
            source = capture_source(*pack, rect, vram, FOLDER_TEXTURE_KIND_UPLOAD);
            if (source)
                pack->uploads.push_back(Upload{source, rect, 0});
        }
        if (!source)
            return 0;
        // The whole cache goes, since a merge also replaces a record outside the rectangle
        // invalidated above.
        pack->match_cache.clear();
        return 1;
    } catch (...) {
        return 0;
    }
}

void folder_texture_pack_invalidate(FolderTexturePack* pack, u32 x, u32 y, u32 width, u32 height)
{
    if (pack)
        invalidate(*pack, u16(x), u16(y), u16(width), u16(height));
}

void folder_texture_pack_reset_tracking(FolderTexturePack* pack)
{
    if (pack)
        reset(*pack);
}

int folder_texture_pack_begin_copy(FolderTexturePack* pack, u32 src_x, u32 src_y, u32 dst_x, u32 dst_y, u32 width,
                                   u32 height, const u16* vram, size_t vram_words)
{
    (void)vram;
    (void)vram_words;
    if (!pack)
        return 0;
    // Discards what a begin without a matching end may have left behind.
    pack->copy_updates.clear();
    pack->copy_active = false;
    const Rect src{u16(src_x), u16(src_y), u16(width), u16(height)};
    const Rect dst{u16(dst_x), u16(dst_y), u16(width), u16(height)};
    // A copy that wraps or is empty is treated as a plain write to its destination. copy_active
    // stays false, so folder_texture_pack_end_copy then does nothing.
    if (!inside_vram(src) || !inside_vram(dst)) {
        invalidate(*pack, dst.x, dst.y, dst.width, dst.height);
        return 0;
    }
    try {
        if (pack->config.copies_to_writes) {
            // Sources under the destination are finalised while their records still stand, before
            // any of them is cut.
            for (size_t i = 0; i < pack->uploads.size(); ++i)
                if (overlaps(pack->uploads[i].rect, dst) && !finalize_source(*pack, *pack->uploads[i].source, false))
                    return 0;
            auto& ups = pack->uploads;
            // Uploads that wholly contain the destination are set aside for re-capture instead of
            // being split. An 8x8 copy into a 64x64 upload thus leaves one 64x64 record after the
            // end call, not four parts. Only rectangles and the split count are kept, so the old
            // source can be retired.
            for (const Upload& u : ups)
                if (contains(u.rect, dst))
                    pack->copy_updates.push_back(CopyUpdate{u.source->rect, u.rect, u.splits});
            // Must happen before invalidate, which would otherwise split these records.
            ups.erase(std::remove_if(ups.begin(), ups.end(), [&](const Upload& u) { return contains(u.rect, dst); }),
                      ups.end());
        }
        invalidate(*pack, dst.x, dst.y, dst.width, dst.height);
    } catch (...) {
        pack->copy_updates.clear();
        return 0;
    }
    pack->copy_rect = dst;
    pack->copy_active = true;
    return 1;
}

// Call this once vram holds the copied pixels, because the snapshots are read from it here.
// Without a begin that returned 1 it has no effect.
void folder_texture_pack_end_copy(FolderTexturePack* pack, const u16* vram, size_t vram_words)
{
    if (!pack || !usable_vram(vram, vram_words) || !pack->copy_active)
        return;
    pack->copy_active = false;
    try {
        for (const CopyUpdate& c : pack->copy_updates) {
            // The full source rectangle is read again, since the hash covers all of it, while the
            // record gets back its own smaller rectangle and split count.
            SourceRef source = capture_source(*pack, c.source_rect, vram, FOLDER_TEXTURE_KIND_UPLOAD);
            if (!source) {
                pack->copy_updates.clear();
                return;
            }
            pack->uploads.push_back(Upload{source, c.upload_rect, c.splits});
        }
    } catch (...) {
        pack->copy_updates.clear();
        return;
    }
    pack->copy_updates.clear();
    pack->match_cache.clear();
    pack->revision++;
}

int folder_texture_pack_copy_tracking(FolderTexturePack* dst, const FolderTexturePack* src)
{
    if (!dst || !src)
        return 0;
    if (dst == src)
        return 1;
    try {
        const bool same_root = dst->root == src->root;
        // Maps each old source to its clone, so uploads and page sources that shared a source in
        // src share one in dst too.
        std::map<const Source*, SourceRef> clones;
        std::deque<SourceRef> fifo;
        u64 bytes = 0, observations = 0;
        auto clone = [&](const SourceRef& old) {
            SourceRef& c = clones[old.get()];
            if (!c) {
                c = std::make_shared<Source>(*old);
                c->pack = dst;
                // dump_history is taken over only when the roots match. Under another root, a
                // source with observations is marked pending instead.
                if (!c->observations.empty() && !same_root)
                    c->pending = 1;
                // Eviction order in dst follows the first naming, uploads before page sources,
                // rather than the order of src->sources. Sources that nothing names are not
                // copied.
                fifo.push_back(c);
                bytes += rect_bytes(c->rect);
                observations += c->observations.size();
            }
            return c;
        };
        std::vector<Upload> uploads = src->uploads;
        for (Upload& u : uploads)
            u.source = clone(u.source);
        std::vector<PageSource> pages = src->page_sources;
        for (PageSource& p : pages)
            p.source = clone(p.source);
        std::string ignored;
        // The size is tested first, so a set too large for dst's budget fails before dst is
        // touched. The flush then finalises dst's own sources, which the assignments below
        // discard.
        if (bytes > dst->snapshot_budget || !flush(*dst, ignored))
            return 0;
        dst->uploads = std::move(uploads);
        dst->page_sources = std::move(pages);
        dst->sources = std::move(fifo);
        dst->snapshot_bytes = bytes;
        dst->observation_count = observations;
        if (same_root)
            dst->dump_history = src->dump_history;
        dst->copy_updates.clear();
        dst->copy_active = false;
        dst->hash_cache.clear();
        dst->match_cache.clear();
        dst->revision++;
        return 1;
    } catch (...) {
        return 0;
    }
}
