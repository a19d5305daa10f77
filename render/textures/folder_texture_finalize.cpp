// Finalising a source: each observation (a region of the source drawn with one palette) becomes
// an RGBA image named after its key and queued for the worker, unless its name was dumped
// before. The queue is bounded (8 jobs, 32 MiB), so finalising waits for the worker when full.
#include "render/textures/folder_texture_pack_internal.h"

#include <algorithm>

namespace folder_pack {

namespace {

// Turns VRAM words into texels by a left shift: a word holds four P4 texels, two P8 texels or one
// C16 texel.
u32 shift_of(u32 format) { return format == 0 ? 2 : format == 1 ? 1 : 0; }

// Scales 0..31 to 0..255 with rounding: 1 gives 270 / 31 = 8, 16 gives 4095 / 31 = 132 and 31
// gives 255.
u8 expand5(u32 c) { return u8((c * 255 + 15) / 31); }

// The leftmost texel sits in the lowest bits: in the P4 word 0x4321, t 0 yields 1 and t 3 yields
// 4. C16 words are colours and must not come here.
u32 texel_index(u16 word, u32 t, u32 format)
{
    return format == FOLDER_TEXTURE_P4 ? (word >> (t * 4)) & 15 : (word >> (t * 8)) & 255;
}

// The lowest and highest palette index the region's texels use.
void used_range(const Source& s, const Rect& region, u32 format, u32& lo, u32& hi)
{
    const u32 per_word = format == FOLDER_TEXTURE_P4 ? 4 : 2;
    // The bounds start inverted so that the first texel sets both; an empty region leaves lo above
    // hi.
    lo = 255;
    hi = 0;
    for (u32 row = 0; row < region.height; ++row) {
        const u16* words = s.pixels.data() + size_t(region.y + row) * s.rect.width + region.x;
        for (u32 i = 0; i < region.width; ++i)
            for (u32 t = 0; t < per_word; ++t) {
                const u32 index = texel_index(words[i], t, format);
                lo = std::min(lo, index);
                hi = std::max(hi, index);
            }
    }
}

// The region counts VRAM words and the key counts texels; both must describe the same area, and it
// must lie within the source's pixels.
std::shared_ptr<Image> build_image(const Source& s, const Observation& o, const Rect& region,
                                   const FolderTextureKey& key, bool force_alpha)
{
    auto image = std::make_shared<Image>();
    const u32 shift = shift_of(o.format);
    image->width = key.width;
    image->height = key.height;
    image->rgba.resize(size_t(key.width) * key.height * 4);
    u8* out = image->rgba.data();
    for (u32 ty = 0; ty < key.height; ++ty) {
        const u16* row = s.pixels.data() + size_t(region.y + ty) * s.rect.width + region.x;
        for (u32 tx = 0; tx < key.width; ++tx, out += 4) {
            const u16 word = row[tx >> shift];
            // A C16 word is the colour itself; otherwise the low bits of tx pick the texel within
            // the word. For P4, tx 5 reads row[1] and texel 1 of it.
            const u16 c = o.format == FOLDER_TEXTURE_C16
                              ? word
                              : o.palette[texel_index(word, tx & ((1u << shift) - 1), o.format)];
            out[0] = expand5(c & 31);
            out[1] = expand5((c >> 5) & 31);
            out[2] = expand5((c >> 10) & 31);
            // Only the colour word 0 becomes transparent. 0x8000 has the same black but stays
            // visible, with alpha 0x8F under a semi-transparent key and 255 otherwise. Forced
            // alpha overrides all of this.
            out[3] = force_alpha ? 255 : c == 0 ? 0 : (c & 0x8000) && key.semi_transparent ? 0x8F : 255;
        }
    }
    return image;
}

// Queues one dump, waiting while the queue is full; false when the worker has failed.
bool queue_dump(FolderTexturePack& pack, const std::string& name, std::shared_ptr<Image> image)
{
    Worker& w = pack.worker;
    const u64 bytes = image->rgba.size();
    std::unique_lock<std::mutex> lock(w.mutex);
    // The worker has to be running before the wait below, or nothing would empty a full queue.
    start_worker(pack);
    // An image larger than the byte limit is let in when no bytes are pending; without that case
    // it would wait forever. A worker error also ends the wait.
    w.wake.wait(lock, [&] {
        return !w.dump_error.empty() || (w.dump_queue.size() < k_dump_queue_limit &&
                                         (w.pending_dump_bytes == 0 || w.pending_dump_bytes + bytes <= k_dump_bytes_limit));
    });
    if (!w.dump_error.empty()) {
        // Copied so that the draw side reports the failure from its own field, without needing the
        // worker's lock.
        pack.authoring_error = w.dump_error;
        return false;
    }
    DumpHistory& history = *pack.dump_history;
    // At the limit the oldest name is forgotten and could be dumped again. The set and the order
    // list must change together, or names would stay behind in one of them.
    if (history.order.size() >= k_record_limit) {
        history.names.erase(history.order.front());
        history.order.pop_front();
    }
    // The name is entered on queueing, not on writing, so a second observation that yields the
    // same key in this pass is already skipped.
    history.names.insert(name);
    history.order.push_back(name);
    w.pending_dump_bytes += bytes;
    w.dump_queue.push_back(Dump{pack.dumps_dir / (name + ".png"), std::move(image)});
    pack.dumps_queued++;
    w.wake.notify_one();
    return true;
}

} // namespace

// Queues what each observation still owes; true also when there is nothing to do. After a failure
// the observations and the pending mark stay, so a later call can retry, and names already queued
// are skipped then.
bool finalize_source(FolderTexturePack& pack, Source& source, bool keep_observations)
{
    if (source.pack != &pack || source.observations.empty())
        return true;
    const Config& cfg = pack.config;
    bool failed = false;
    for (const Observation& o : source.observations) {
        const u32 shift = shift_of(o.format);
        // With full-page dumps the drawn region no longer matters: observations differ only by
        // format, palette and mark.
        const Rect region = source.kind == FOLDER_TEXTURE_KIND_PAGE && cfg.dump_full_pages
                                ? Rect{0, 0, source.rect.width, source.rect.height}
                                : Rect{o.x, o.y, o.width, o.height};
        if (o.format == FOLDER_TEXTURE_C16 && !cfg.dump_c16)
            continue;
        // The width limit is in texels: a P4 region 8 words wide counts as 32.
        if ((region.width << shift) < cfg.dump_width_threshold || region.height < cfg.dump_height_threshold)
            continue;
        FolderTextureKey key{};
        key.kind = source.kind;
        key.format = o.format;
        // Forced alpha makes opaque and semi-transparent images identical, so the mark is dropped
        // and both share one name.
        key.semi_transparent = cfg.force_alpha ? 0 : o.semi_transparent;
        key.source_width = u16(source.rect.width);
        key.source_height = u16(source.rect.height);
        // Horizontal offset and width are in texels while the source size stays in VRAM words. A
        // P4 region at x 4, width 8, gives offset 16 and width 32.
        key.offset_x = u16(region.x << shift);
        key.offset_y = u16(region.y);
        key.width = u16(region.width << shift);
        key.height = u16(region.height);
        // An upload's name carries the hash of the whole source, which upload_stage looks up
        // before applying the offset. A page's name hashes just the region, row after row, the
        // same sequence of words folder_texture_hash_rect reads from VRAM.
        if (source.kind == FOLDER_TEXTURE_KIND_UPLOAD) {
            key.texture_hash = source.hash;
        } else {
            std::vector<u16> words;
            words.reserve(size_t(region.width) * region.height);
            for (u32 row = 0; row < region.height; ++row) {
                const u16* from = source.pixels.data() + size_t(region.y + row) * source.rect.width + region.x;
                words.insert(words.end(), from, from + region.width);
            }
            key.texture_hash = folder_texture_hash_words_le(words.data(), words.size());
        }
        if (o.format != FOLDER_TEXTURE_C16) {
            if (!cfg.reduce_palette_range) {
                key.palette_min = 0;
                // The full range is stated even when the palette was cut at the row's end; the
                // hash then covers the shorter palette, and palette_matches cuts it in the same
                // way.
                key.palette_max = o.format == FOLDER_TEXTURE_P4 ? 15 : 255;
                key.palette_hash = o.palette_hash;
            } else {
                u32 lo = 0, hi = 0;
                used_range(source, region, o.format, lo, hi);
                // Texels may use indices past a cut palette, so both bounds are held to its last
                // entry: with 16 entries, indices 3..200 become 3..15.
                const u32 top = o.palette_count ? o.palette_count - 1u : 0;
                lo = std::min(lo, top);
                hi = std::min(hi, top);
                key.palette_min = u8(lo);
                key.palette_max = u8(hi);
                key.palette_hash = folder_texture_hash_words_le(o.palette, hi >= lo ? hi - lo + 1 : 0);
            }
        }
        const std::string name = folder_texture_stem(key);
        // The stem is empty when the key breaks the naming rules; such an observation is passed
        // over without counting as a failure.
        if (name.empty() || pack.dump_history->names.count(name))
            continue;
        if (!queue_dump(pack, name, build_image(source, o, region, key, cfg.force_alpha)))
            failed = true;
    }
    if (failed)
        return false;
    source.pending = 0;
    if (!keep_observations) {
        // Keeps the pack's total equal to the observations still held, which the limit in
        // record_usage relies on.
        pack.observation_count -= source.observations.size();
        source.observations.clear();
    }
    return true;
}

} // namespace folder_pack
