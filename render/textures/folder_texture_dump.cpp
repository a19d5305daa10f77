// The draw side of dumping: every textured draw seen while dumping is on widens or adds an
// Observation (region and palette) on the sources it samples, a tracked upload's or, in page
// mode, a captured texture page's. About once a second the sources with new observations are
// finalised into queued dumps; the rest waits for eviction, retirement or a flush.
#include "render/textures/folder_texture_pack_internal.h"

#include <algorithm>
#include <cstring>

namespace folder_pack {

namespace {

// Cap on the observations one pack holds across all its sources; reaching it makes record_usage
// finalise older sources before it adds another.
constexpr u64 k_observation_limit = 8192;

// The hash rejects most differences cheaply, and the byte compare keeps two palettes with
// colliding hashes apart. It covers the whole array, so the entries past palette_count have to
// agree as well.
bool same_palette(const Observation& a, const Observation& b)
{
    if (a.format != b.format || a.palette_hash != b.palette_hash ||
        std::memcmp(a.palette, b.palette, sizeof a.palette) != 0)
        return false;
    // For P4 and P8 the palette's place in VRAM is part of its identity: equal colours read from
    // two places stay two observations. C16 has no palette, so its place is ignored.
    return a.format == FOLDER_TEXTURE_C16 || (a.palette_x == b.palette_x && a.palette_y == b.palette_y);
}

// Finalises the oldest sources with observations until the pack holds fewer than the limit.
bool make_room(FolderTexturePack& pack)
{
    // Passing false drops each source's observations once they are queued, which is what lowers
    // observation_count and ends the loop.
    for (size_t i = 0; i < pack.sources.size() && pack.observation_count >= k_observation_limit; ++i) {
        Source& s = *pack.sources[i];
        if (s.pack == &pack && !s.observations.empty() && !finalize_source(pack, s, false))
            return false;
    }
    if (pack.observation_count < k_observation_limit)
        return true;
    // The error outlives this draw: folder_texture_pack_dump_draw keeps returning -1 while it is
    // set, and folder_texture_pack_reset_dump clears it.
    pack.authoring_error = "palette record budget exhausted";
    return false;
}

// Returns true when the draw taught something new: a new palette, a wider region or a first
// semi-transparent use. The rectangle is in VRAM units and must begin inside source.rect, because
// the offsets stored below are unsigned differences.
bool record_usage(FolderTexturePack& pack, Source& source, const Rect& rect, const HdTextureDrawQuery& q, int semi)
{
    source.observed = 1;
    Observation o;
    o.x = rect.x - source.rect.x;
    o.y = rect.y - source.rect.y;
    o.width = rect.width;
    o.height = rect.height;
    o.page_x = q.page_x;
    o.page_y = q.page_y;
    o.format = q.depth;
    o.semi_transparent = semi ? 1 : 0;
    if (q.depth != FOLDER_TEXTURE_C16) {
        // A palette has to start on a multiple of 16 inside the 1024 by 512 VRAM. A refused draw
        // adds no observation, though the source stays marked as observed.
        if (q.clut_x % 16 != 0 || q.clut_x > 1023 || q.clut_y > 511)
            return false;
        o.palette_x = q.clut_x;
        o.palette_y = q.clut_y;
        // The palette is cut at the end of its VRAM row, so the copy never runs into the next one.
        // A P8 palette at clut_x 1008 keeps min(256, 16) = 16 entries.
        o.palette_count = u16(std::min<u32>(q.depth == FOLDER_TEXTURE_P4 ? 16 : 256, 1024u - q.clut_x));
        std::memcpy(o.palette, q.vram + size_t(q.clut_y) * 1024 + q.clut_x, size_t(o.palette_count) * 2);
        o.palette_hash = folder_texture_hash_words_le(o.palette, o.palette_count);
    }
    // A palette seen before widens its observation to the box around both regions. An old region
    // at x 0, width 16, and a new one at x 32, width 8, become x 0, width 40, with the undrawn gap
    // included.
    for (Observation& old : source.observations) {
        if (!same_palette(old, o))
            continue;
        Rect region{o.x, o.y, o.width, o.height};
        if (old.width > 0 && old.height > 0) {
            const u32 x0 = std::min(old.x, o.x), y0 = std::min(old.y, o.y);
            const u32 x1 = std::max(old.x + old.width, o.x + o.width), y1 = std::max(old.y + old.height, o.y + o.height);
            region = Rect{x0, y0, x1 - x0, y1 - y0};
        }
        const bool changed = region.x != old.x || region.y != old.y || region.width != old.width ||
                             region.height != old.height;
        // A first semi-transparent draw counts as news even inside a known region, because the
        // mark is part of the dump's name.
        const bool result = changed || (semi && !old.semi_transparent);
        old.x = region.x;
        old.y = region.y;
        old.width = region.width;
        old.height = region.height;
        // The mark is only ever set here, so one semi-transparent draw decides it for the whole
        // observation, whatever opaque draws follow.
        old.semi_transparent |= o.semi_transparent;
        // checkpoint looks only at pending sources, so repeats that change nothing do not cause
        // the source to be finalised again.
        if (result)
            source.pending = 1;
        return result;
    }
    // make_room may finalise this very source and clear its list, so the new observation is
    // appended only after it returns.
    if (pack.observation_count >= k_observation_limit && !make_room(pack))
        return false;
    source.observations.push_back(o);
    pack.observation_count++;
    source.pending = 1;
    return true;
}

// Callers check overlaps first; for rectangles that do not meet, the unsigned width or height
// would wrap to a huge value.
Rect intersection(const Rect& a, const Rect& b)
{
    const u32 x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const u32 x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

int record_draw(FolderTexturePack& pack, const HdTextureDrawQuery& q, const Rect& draw, int semi)
{
    // Uploads are marked as observed before any early return, so a C16 draw that is not dumped
    // still counts as a use.
    for (Upload& u : pack.uploads)
        if (overlaps(u.source->rect, draw))
            u.source->observed = 1;
    if (q.depth == FOLDER_TEXTURE_C16 && !pack.config.dump_c16)
        return 0;
    // Page mode keeps one capture per page position, format and, for P4 and P8, palette position.
    // Later draws reuse the first capture, and the tracked uploads below get no observations.
    if (pack.config.dump_pages) {
        SourceRef page;
        for (const PageSource& p : pack.page_sources)
            if (p.source->rect.x == q.page_x && p.source->rect.y == q.page_y && p.format == q.depth &&
                (q.depth == FOLDER_TEXTURE_C16 || (p.palette_x == q.clut_x && p.palette_y == q.clut_y))) {
                page = p.source;
                break;
            }
        if (!page) {
            // A page reaching past column 1024 is never captured: nothing outside VRAM is read.
            const Rect whole{q.page_x, q.page_y, page_width(q.depth), 256};
            if (whole.x + whole.width > 1024 || whole.y + whole.height > 512)
                return 0;
            page = capture_source(pack, whole, q.vram, FOLDER_TEXTURE_KIND_PAGE);
            if (!page)
                return 0;
            pack.page_sources.push_back(PageSource{page, q.depth, q.clut_x, q.clut_y});
        }
        return record_usage(pack, *page, draw, q, semi) ? 1 : 0;
    }
    int result = 0;
    for (size_t i = 0; i < pack.uploads.size(); ++i) {
        const Upload& u = pack.uploads[i];
        if (!overlaps(u.rect, draw))
            continue;
        const SourceRef source = u.source;
        if (record_usage(pack, *source, intersection(u.rect, draw), q, semi))
            result = 1;
    }
    return result;
}

// A source that fails does not stop the others from being tried. Returns 1 when all went well,
// also with nothing pending, and -1 with the pack's error text otherwise.
int checkpoint(FolderTexturePack& pack, char* message, size_t size)
{
    bool ok = true;
    for (size_t i = 0; i < pack.sources.size(); ++i) {
        Source& s = *pack.sources[i];
        // Observations are kept, so later draws go on widening them. A widened region gets a new
        // offset or size, hence a new name and a further dump.
        if (s.pending && !finalize_source(pack, s, true))
            ok = false;
    }
    if (ok)
        return 1;
    error_text(message, size, pack.authoring_error);
    return -1;
}

} // namespace

} // namespace folder_pack

using namespace folder_pack;

// Returns 1 when the draw added something, 0 when it did not or its query is unusable, and -1 on
// missing arguments or an error.
int folder_texture_pack_dump_draw(FolderTexturePack* pack, const HdTextureDrawQuery* query, int semi, char* error,
                                  size_t error_size)
{
    if (!pack || !query)
        return -1;
    Rect draw;
    if (!query_rect(*query, draw))
        return 0;
    try {
        {
            // The lock is released before record_draw, which can reach queue_dump through
            // make_room and would otherwise lock the same mutex twice.
            std::lock_guard<std::mutex> lock(pack->worker.mutex);
            if (!pack->worker.dump_error.empty()) {
                error_text(error, error_size, pack->worker.dump_error);
                return -1;
            }
        }
        const int result = record_draw(*pack, *query, draw, semi);
        if (!pack->authoring_error.empty()) {
            error_text(error, error_size, pack->authoring_error);
            return -1;
        }
        pack->draws_since_checkpoint++;
        // The clock is read on every 256th draw only; a checkpoint then runs if its time has come.
        if ((pack->draws_since_checkpoint & 255) == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= pack->next_checkpoint) {
                if (checkpoint(*pack, error, error_size) < 0)
                    return -1;
                pack->next_checkpoint = now + std::chrono::seconds(1);
            }
        }
        return result;
    } catch (const std::exception& e) {
        error_text(error, error_size, e.what()[0] ? e.what() : "texture dump allocation failed");
    } catch (...) {
        error_text(error, error_size, "texture dump allocation failed");
    }
    return -1;
}

// Runs the checkpoint at once, whatever the time, and turns exceptions into -1 with a message.
int folder_texture_pack_checkpoint_dumps(FolderTexturePack* pack, char* error, size_t error_size)
{
    if (!pack)
        return -1;
    try {
        return checkpoint(*pack, error, error_size);
    } catch (const std::exception& e) {
        error_text(error, error_size, e.what()[0] ? e.what() : "texture dump checkpoint allocation failed");
    } catch (...) {
        error_text(error, error_size, "texture dump checkpoint allocation failed");
    }
    return -1;
}

void folder_texture_pack_reset_dump(FolderTexturePack* pack)
{
    if (!pack)
        return;
    // The flush comes before the history is replaced, so what it queues is still checked against
    // the names already dumped.
    folder_texture_pack_flush_dumps(pack, nullptr, 0);
    // An empty history lets every name be dumped again.
    pack->dump_history = std::make_shared<DumpHistory>();
    pack->authoring_error.clear();
    std::lock_guard<std::mutex> lock(pack->worker.mutex);
    pack->worker.dump_error.clear();
}
