// Matching a draw against a folder-layout pack: the tracked uploads under the draw offer their
// "texupload" entries, the page groups under it offer the "texpage" entries whose rectangle
// hash matches; each candidate supplies the draw's texels it covers. One unseen draw costs at
// most 4,096 entry checks, 4,096 page groups and 4 MiB of hashed VRAM; a repeated draw is
// answered from the match cache, which tracking empties whenever VRAM changes under it.
#include "render/textures/folder_texture_pack_internal.h"

#include <algorithm>

namespace folder_pack {

// Checks the query and gives the draw's rectangle in VRAM units. Matching and dumping both start
// here, so their later arithmetic can rely on the page and the u and v ranges being in order.
bool query_rect(const HdTextureDrawQuery& q, Rect& rect)
{
    if (!q.vram || q.vram_words < FOLDER_TEXTURE_VRAM_WORDS || q.depth > 2 || q.u_min > q.u_max || q.v_min > q.v_max)
        return false;
    // Pages start at multiples of 64 across and at row 0 or 256, and must end by column 1024; a
    // page that would wrap around is refused.
    if (q.page_x % 64 != 0 || (q.page_y != 0 && q.page_y != 256) || q.page_x + page_width(q.depth) > 1024)
        return false;
    const u32 shift = q.depth == 0 ? 2 : q.depth == 1 ? 1 : 0;
    // The u and v maxima are inclusive, hence the + 1. Both ends are shifted before subtracting,
    // so partly used words count: P4 texels 3..4 touch words 0 and 1, width 2.
    rect = Rect{q.page_x + (u32(q.u_min) >> shift), q.page_y + u32(q.v_min),
                (u32(q.u_max) >> shift) - (u32(q.u_min) >> shift) + 1, u32(q.v_max) - q.v_min + 1};
    return true;
}

namespace {

// Compares the query's fields, not the pixels behind vram, so a cached answer holds only while
// that VRAM is unchanged. The semi flag is compared separately by the caller.
bool same_query(const HdTextureDrawQuery& a, const HdTextureDrawQuery& b)
{
    return a.vram == b.vram && a.page_x == b.page_x && a.page_y == b.page_y && a.depth == b.depth &&
           a.clut_x == b.clut_x && a.clut_y == b.clut_y && a.u_min == b.u_min && a.u_max == b.u_max &&
           a.v_min == b.v_min && a.v_max == b.v_max;
}

// The working state of one draw that missed the match cache. Both stages add to the same found
// list and spend the same entry checks; once exceeded is set they stop, and compute discards
// whatever was found.
struct Search {
    FolderTexturePack& pack;
    const HdTextureDrawQuery& q;
    Rect draw;
    // Texels per VRAM unit across, used to convert between the texel offsets of keys and the word
    // positions of rectangles.
    u32 tpp;
    std::vector<FolderTextureMatch> found;
    u32 checks = 0, groups = 0;
    u64 hashed = 0;
    bool exceeded = false;

    void over_budget()
    {
        exceeded = true;
        // Noted once while the flag is set, so that a busy scene does not repeat the message on
        // every draw.
        if (!pack.page_budget_noted) {
            pack.page_budget_noted = true;
            note(pack, "page candidate geometry/hash budget exceeded");
        }
    }

    // Counts one entry check and returns false as soon as any budget is spent, which tells the
    // calling stage to leave.
    bool count_check()
    {
        if (++checks > k_entry_check_budget)
            over_budget();
        return !exceeded;
    }

    // Compares the palette the draw uses now with the one the key was named after. C16 has none,
    // so its key must carry a zero hash.
    bool palette_matches(const FolderTextureKey& key) const
    {
        if (q.depth == FOLDER_TEXTURE_C16)
            return key.palette_hash == 0;
        const u32 limit = q.depth == FOLDER_TEXTURE_P4 ? 16 : 256;
        if (key.palette_min > key.palette_max || key.palette_max >= limit)
            return false;
        if (q.clut_x > 1023 || q.clut_x % 16 != 0 || q.clut_y > 511)
            return false;
        size_t count;
        // A full range is cut at the row's end just as record_usage cuts it, so a P8 palette at
        // clut_x 1008 is hashed over 16 words. A reduced range that would pass column 1023 is
        // refused instead.
        if (key.palette_min == 0 && key.palette_max == limit - 1) {
            count = std::min<u32>(limit, 1024u - q.clut_x);
        } else {
            if (u32(q.clut_x) + key.palette_max > 1023)
                return false;
            count = size_t(key.palette_max) - key.palette_min + 1;
        }
        return folder_texture_hash_words_le(q.vram + size_t(q.clut_y) * 1024 + q.clut_x, count) == key.palette_hash;
    }

    // Adds an entry if its palette matches and it covers some of the draw. The origin is the
    // entry's top left corner in page texels, negative when an upload begins left of or above the
    // page; area is the VRAM rectangle allowed to supply texels.
    void offer(u32 index, s64 origin_u, s64 origin_v, const Rect& area)
    {
        if (exceeded)
            return;
        // Too many candidates count as a spent budget, so the draw gets no replacement rather than
        // an incomplete one.
        if (found.size() >= k_max_candidates) {
            over_budget();
            return;
        }
        const Entry& e = pack.entries[index];
        const FolderTextureKey& key = e.key;
        if (!palette_matches(key))
            return;
        const s64 ax = s64(area.x) - q.page_x, ay = s64(area.y) - q.page_y;
        // The part is the overlap of area, entry and draw, with exclusive upper ends. For P4, an
        // area over texels 0..32, an entry over 16..48 and a draw over 20..64 leave 20..32, a
        // clip_width of 12.
        const s64 u_lo = std::max({ax * tpp, origin_u, s64(q.u_min)});
        const s64 u_hi = std::min({(ax + area.width) * tpp, origin_u + key.width, s64(q.u_max) + 1});
        const s64 v_lo = std::max({ay, origin_v, s64(q.v_min)});
        const s64 v_hi = std::min({ay + area.height, origin_v + key.height, s64(q.v_max) + 1});
        if (u_hi <= u_lo || v_hi <= v_lo)
            return;
        FolderTextureMatch m{};
        m.key = key;
        // Ids are the entry's index plus one, so 0 never stands for an entry; compute subtracts
        // the one again.
        m.entry_id = u64(index) + 1;
        // The pointer is borrowed from the pack's entry and is valid only as long as that entry's
        // path is left alone.
        m.path = e.path.c_str();
        m.origin_u = s32(origin_u);
        m.origin_v = s32(origin_v);
        m.width = key.width;
        m.height = key.height;
        m.clip_u = s32(u_lo);
        m.clip_v = s32(v_lo);
        m.clip_width = u16(u_hi - u_lo);
        m.clip_height = u16(v_hi - v_lo);
        found.push_back(m);
    }

    void upload_stage()
    {
        const auto& index = pack.upload_index[q.depth];
        for (const Upload& u : pack.uploads) {
            if (exceeded)
                return;
            if (!overlaps(u.rect, draw))
                continue;
            const Source& s = *u.source;
            u.source->observed = 1;
            const auto listed = index.find(s.hash);
            if (listed == index.end())
                continue;
            for (u32 i : listed->second) {
                if (!count_check())
                    return;
                const FolderTextureKey& key = pack.entries[i].key;
                // The hash covers words without their shape: 16 by 8 and 8 by 16 words with the
                // same sequence hash alike, so the size has to match too.
                if (key.source_width != s.rect.width || key.source_height != s.rect.height)
                    continue;
                // Where the entry lies in VRAM words: a P4 offset_x of 32 texels is 8 words right
                // of the source's edge.
                const Rect placed{key.offset_x / tpp + s.rect.x, key.offset_y + s.rect.y, key.width / tpp, key.height};
                if (!overlaps(placed, draw))
                    continue;
                // The entry is placed relative to the whole source, but only u.rect may supply
                // texels. The subtraction is signed because a source can begin left of the page.
                offer(i, (s64(s.rect.x) - q.page_x) * tpp + key.offset_x, s64(placed.y) - q.page_y, u.rect);
            }
        }
    }

    // Hashes are kept per rectangle and VRAM pointer, and the oldest makes way at the limit. A
    // limit of 0 turns the cache off.
    u64 rect_hash(const Rect& r)
    {
        for (const RectHash& h : pack.hash_cache)
            if (h.vram == q.vram && h.rect.x == r.x && h.rect.y == r.y && h.rect.width == r.width &&
                h.rect.height == r.height)
                return h.hash;
        const u64 hash = folder_texture_hash_rect(q.vram, q.vram_words, r.x, r.y, r.width, r.height);
        if (pack.hash_cache_limit > 0) {
            if (pack.hash_cache.size() >= pack.hash_cache_limit)
                pack.hash_cache.pop_front();
            pack.hash_cache.push_back(RectHash{r, hash, q.vram});
        }
        return hash;
    }

    // Lets page_stage tell beforehand whether rect_hash will have to read VRAM, as only that is
    // charged to the byte budget.
    bool cached(const Rect& r) const
    {
        for (const RectHash& h : pack.hash_cache)
            if (h.vram == q.vram && h.rect.x == r.x && h.rect.y == r.y && h.rect.width == r.width &&
                h.rect.height == r.height)
                return true;
        return false;
    }

    void page_stage()
    {
        for (const auto& [packed, group] : pack.page_index[q.depth]) {
            (void)packed;
            if (exceeded)
                return;
            // The group's offset is applied to the page of the current draw, so an entry matches
            // on whichever page holds the same content.
            const Rect area{q.page_x + group.offset_x / tpp, q.page_y + group.offset_y, group.width / tpp, group.height};
            if (!overlaps(area, draw))
                continue;
            // Only groups that overlap the draw are counted; the others cost no more than the
            // overlap test.
            if (++groups > k_page_group_budget) {
                over_budget();
                return;
            }
            if (!cached(area)) {
                // The bytes are charged before hashing, so a rectangle that would pass the budget
                // is never read.
                hashed += rect_bytes(area);
                if (hashed > k_hashed_byte_budget) {
                    over_budget();
                    return;
                }
            }
            // One hash serves the whole group, since its entries share the same rectangle and
            // differ in hash, palette or mark.
            const auto listed = group.by_hash.find(rect_hash(area));
            if (listed == group.by_hash.end())
                continue;
            for (u32 i : listed->second) {
                if (!count_check())
                    return;
                offer(i, group.offset_x, group.offset_y, area);
            }
        }
    }

    // The semi-transparent mark, the entry id and the path are left out on purpose: candidates
    // that differ only there would fill the same texels, and merged picks one.
    static bool equal(const FolderTextureMatch& a, const FolderTextureMatch& b)
    {
        return a.key.kind == b.key.kind && a.key.format == b.key.format && a.key.texture_hash == b.key.texture_hash &&
               a.key.palette_hash == b.key.palette_hash && a.key.palette_min == b.key.palette_min &&
               a.key.palette_max == b.key.palette_max && a.origin_u == b.origin_u && a.origin_v == b.origin_v &&
               a.width == b.width && a.height == b.height && a.clip_u == b.clip_u && a.clip_v == b.clip_v &&
               a.clip_width == b.clip_width && a.clip_height == b.clip_height;
    }

    // Equal candidates fold into the first, which gives way to one whose mark fits the draw.
    std::vector<FolderTextureMatch> merged(int semi) const
    {
        std::vector<FolderTextureMatch> kept;
        // The mark is a preference, not a filter: with both kinds present a semi-transparent draw
        // gets the marked entry in whichever order they were found, and a lone entry is kept even
        // if its mark does not fit.
        const u8 want = semi ? 1 : 0;
        for (const FolderTextureMatch& m : found) {
            auto same = std::find_if(kept.begin(), kept.end(), [&](const FolderTextureMatch& k) { return equal(k, m); });
            if (same == kept.end())
                kept.push_back(m);
            else if (m.key.semi_transparent == want && same->key.semi_transparent != want)
                *same = m;
        }
        return kept;
    }
};

// Sorts page entries before uploads, then larger images before smaller ones. The entry id and the
// clip position settle ties.
bool before(const FolderTextureMatch& a, const FolderTextureMatch& b)
{
    const bool a_page = a.key.kind == FOLDER_TEXTURE_KIND_PAGE, b_page = b.key.kind == FOLDER_TEXTURE_KIND_PAGE;
    if (a_page != b_page)
        return a_page;
    // Widened before multiplying, because the product of two u16 values is taken as int and could
    // overflow.
    const u32 area_a = u32(a.width) * a.height, area_b = u32(b.width) * b.height;
    if (area_a != area_b)
        return area_a > area_b;
    if (a.entry_id != b.entry_id)
        return a.entry_id < b.entry_id;
    if (a.clip_v != b.clip_v)
        return a.clip_v < b.clip_v;
    return a.clip_u < b.clip_u;
}

// Runs both stages and sums them up: 1 with sorted parts, 0 for no match, 2 when a merged part
// comes from an ambiguous entry, -1 over budget or with too many parts. The budget is tested
// first, as a search cut short proves nothing about the rest.
int compute(FolderTexturePack& pack, const HdTextureDrawQuery& q, const Rect& draw, int semi,
            std::vector<FolderTextureMatch>& list)
{
    Search search{pack, q, draw, texels_per_unit(q.depth), {}};
    search.upload_stage();
    search.page_stage();
    list = search.merged(semi);
    int result = 1;
    if (search.exceeded || list.size() > k_max_parts)
        result = -1;
    else if (std::any_of(list.begin(), list.end(),
                         [&](const FolderTextureMatch& m) { return pack.entries[m.entry_id - 1].ambiguous; }))
        result = 2;
    else if (list.empty())
        result = 0;
    // Any result other than 1 carries no parts, so callers never act on a partial list.
    if (result != 1)
        list.clear();
    else
        std::sort(list.begin(), list.end(), before);
    return result;
}

} // namespace

} // namespace folder_pack

using namespace folder_pack;

// Writes the parts and their number, and returns compute's result. The count is zeroed first and
// stays 0 on every failure, including an exception.
int folder_texture_pack_match_parts(FolderTexturePack* pack, const HdTextureDrawQuery* query, int semi,
                                    FolderTextureMatch* out, size_t capacity, size_t* count_out)
{
    if (!count_out)
        return -1;
    *count_out = 0;
    if (!pack || !query || (!out && capacity != 0))
        return -1;
    Rect draw;
    if (!query_rect(*query, draw))
        return 0;
    try {
        // Reduced to 0 or 1 so that different non-zero flags share a cache entry.
        const int want = semi != 0 ? 1 : 0;
        const MatchCache* hit = nullptr;
        for (const MatchCache& m : pack->match_cache)
            if (m.semi == want && same_query(m.query, *query)) {
                hit = &m;
                break;
            }
        MatchCache fresh;
        if (!hit) {
            fresh.query = *query;
            fresh.semi = want;
            fresh.result = compute(*pack, *query, draw, semi, fresh.parts);
            if (pack->match_cache.size() >= k_match_cache_limit)
                pack->match_cache.pop_front();
            // Misses, ambiguous draws and spent budgets are cached as well, so an expensive failed
            // search is not repeated on each draw.
            pack->match_cache.push_back(fresh);
            hit = &fresh;
        }
        // Too small a buffer gives -1 with nothing written, but the answer is already cached, so a
        // second try with more room needs no new search.
        if (hit->parts.size() > capacity)
            return -1;
        std::copy(hit->parts.begin(), hit->parts.end(), out);
        *count_out = hit->parts.size();
        return hit->result;
    } catch (...) {
        *count_out = 0;
        return -1;
    }
}

// For callers that can use one image only: succeeds when exactly one part covers the whole draw,
// gives 2 when several do and 0 when the draw is covered only in pieces.
int folder_texture_pack_match_draw(FolderTexturePack* pack, const HdTextureDrawQuery* query, int semi,
                                   FolderTextureMatch* out)
{
    if (!out)
        return -1;
    *out = FolderTextureMatch{};
    if (!pack || !query)
        return -1;
    FolderTextureMatch parts[k_max_parts];
    size_t count = 0;
    const int result = folder_texture_pack_match_parts(pack, query, semi, parts, k_max_parts, &count);
    if (result != 1)
        return result;
    const FolderTextureMatch* whole = nullptr;
    for (size_t i = 0; i < count; i++) {
        const FolderTextureMatch& m = parts[i];
        // The clip's end is exclusive and the query's maximum inclusive: clip_u 0 with clip_width
        // 64 covers u 0..63.
        if (m.clip_u <= query->u_min && m.clip_v <= query->v_min && query->u_max < m.clip_u + m.clip_width &&
            query->v_max < m.clip_v + m.clip_height) {
            if (whole)
                return 2;
            whole = &m;
        }
    }
    if (!whole)
        return 0;
    *out = *whole;
    return 1;
}

// Asks as an opaque draw, so between otherwise equal entries the unmarked one is preferred.
int folder_texture_pack_match(FolderTexturePack* pack, const HdTextureDrawQuery* query, FolderTextureMatch* out)
{
    return folder_texture_pack_match_draw(pack, query, 0, out);
}
