// The decode cache of a Hashes.ini pack (see hd_texture_pack.h): the drawing thread queues keys
// and picks up ready images; one worker thread per pack, started by the first queued key and
// running below normal priority, reads and decodes the files without holding the lock. Ready
// images stay under the byte budget, the least recently used evicted first; a key that failed
// (unreadable, too large, undecodable, over the budget) stays failed for the pack's lifetime.
#include "render/textures/hd_texture_pack_internal.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>

#include "platform/plat_thread_priority.h"
#include "render/textures/texture_image.h"

using DecodeCache = HdTexturePack::DecodeCache;
using DecodeItem = HdTexturePack::DecodeItem;
using DecodedImage = HdTexturePack::DecodedImage;

namespace {

std::atomic<bool> s_decodes_held{false};

// Drops ready images, oldest use first, until incoming more bytes fit (lock held). Items
// still queued, decoding or failed are never dropped.
void evict_decode_cache(DecodeCache& cache, u64 incoming)
{
    while (cache.bytes_in_use + incoming > cache.budget) {
        auto victim = cache.items.end();
        for (auto it = cache.items.begin(); it != cache.items.end(); ++it)
            if (it->second.state == HdTexturePack::DECODE_READY &&
                (victim == cache.items.end() || it->second.stamp < victim->second.stamp))
                victim = it;
        if (victim == cache.items.end())
            return;
        cache.bytes_in_use -= victim->second.bytes;
        cache.items.erase(victim);
    }
}

void decode_worker(DecodeCache* cache)
{
    plat_thread_lower_priority();
    std::unique_lock<std::mutex> lock(cache->mutex);
    for (;;) {
        cache->wake.wait(lock, [&] { return cache->stop || !cache->queue.empty(); });
        while (s_decodes_held.load() && !cache->stop)
            cache->wake.wait_for(lock, std::chrono::milliseconds(2));
        if (cache->stop)
            return;
        const u64 key = cache->queue.front();
        cache->queue.pop_front();
        auto it = cache->items.find(key);
        if (it == cache->items.end())
            continue;
        it->second.state = HdTexturePack::DECODE_DECODING;
        const std::string path = it->second.path;
        const u64 budget = cache->budget;
        lock.unlock();

        std::shared_ptr<DecodedImage> image;
        try {
            std::vector<u8> bytes;
            DecodedTextureImage decoded;
            std::string error;
            // The budget is the decoder's size limit: an image that could never be kept is
            // refused from its header, before any pixel memory is taken.
            if (texture_image_read_file(path, bytes) &&
                texture_image_decode(bytes.data(), bytes.size(), size_t(budget), decoded, error) && decoded.width > 0 &&
                decoded.height > 0) {
                image = std::make_shared<DecodedImage>();
                image->width = s32(decoded.width);
                image->height = s32(decoded.height);
                image->rgba = std::move(decoded.rgba);
            }
        } catch (...) {
            image.reset();
        }

        lock.lock();
        it = cache->items.find(key);
        if (it == cache->items.end())
            continue;
        const u64 bytes = image ? u64(image->width) * u64(image->height) * 4 : 0;
        if (image && bytes <= cache->budget)
            evict_decode_cache(*cache, bytes);
        if (image && cache->bytes_in_use + bytes <= cache->budget) {
            it->second.image = std::move(image);
            it->second.bytes = bytes;
            it->second.stamp = ++cache->clock;
            it->second.state = HdTexturePack::DECODE_READY;
            cache->bytes_in_use += bytes;
        } else {
            it->second.state = HdTexturePack::DECODE_FAILED;
        }
    }
}

} // namespace

void hd_texture_pack_hold_decodes_for_tests(int hold)
{
    s_decodes_held.store(hold != 0);
}

HdTexturePack::DecodeCache::~DecodeCache()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

int hd_texture_pack_request_decode(HdTexturePack* pack, u32 texture_hash, u32 palette_hash)
{
    if (!pack)
        return -1;
    const u64 key = hd_texture_key(texture_hash, palette_hash);
    const auto entry = pack->entries.find(key);
    if (entry == pack->entries.end() || entry->second.ambiguous)
        return -1;
    DecodeCache& cache = pack->decode_cache;
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto it = cache.items.find(key);
    if (it != cache.items.end()) {
        if (it->second.state == HdTexturePack::DECODE_FAILED)
            return -1;
        if (it->second.state == HdTexturePack::DECODE_READY) {
            it->second.stamp = ++cache.clock;
            return 1;
        }
        return 0;
    }
    if (cache.budget == 0)
        return -1;
    if (cache.queue.size() >= HD_TEXTURE_DECODE_QUEUE)
        return 0;
    try {
        cache.items.emplace(key, DecodeItem{HdTexturePack::DECODE_QUEUED, entry->second.path, nullptr, 0, 0});
        try {
            cache.queue.push_back(key);
        } catch (...) {
            cache.items.erase(key);
            return 0;
        }
        if (!cache.started) {
            cache.worker = std::thread(decode_worker, &cache);
            cache.started = true;
        }
    } catch (...) {
        // No memory or no thread now: the key waits in the queue (or is asked for again).
        return 0;
    }
    cache.wake.notify_one();
    return 0;
}

int hd_texture_pack_acquire_decoded(HdTexturePack* pack, u32 texture_hash, u32 palette_hash, HdTexturePixels* out)
{
    if (out)
        *out = HdTexturePixels{};
    if (!pack || !out)
        return -1;
    DecodeCache& cache = pack->decode_cache;
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto it = cache.items.find(hd_texture_key(texture_hash, palette_hash));
    if (it == cache.items.end())
        return 0;
    if (it->second.state == HdTexturePack::DECODE_FAILED)
        return -1;
    if (it->second.state != HdTexturePack::DECODE_READY || !it->second.image)
        return 0;
    auto* holder = new (std::nothrow) std::shared_ptr<const DecodedImage>(it->second.image);
    if (!holder)
        return -1;
    it->second.stamp = ++cache.clock;
    const DecodedImage& image = **holder;
    out->pixels = image.rgba.data();
    out->width = image.width;
    out->height = image.height;
    out->stride = u32(image.width) * 4;
    out->holder = holder;
    return 1;
}

void hd_texture_pixels_release(HdTexturePixels* pixels)
{
    if (!pixels)
        return;
    delete static_cast<std::shared_ptr<const DecodedImage>*>(pixels->holder);
    *pixels = HdTexturePixels{};
}

void hd_texture_pack_set_decode_budget(HdTexturePack* pack, u64 bytes)
{
    if (!pack)
        return;
    std::lock_guard<std::mutex> lock(pack->decode_cache.mutex);
    pack->decode_cache.budget = bytes;
    evict_decode_cache(pack->decode_cache, 0);
}
