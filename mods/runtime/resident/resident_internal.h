// What the resident module's files share: the pack, the builder's sink, blob storage, the
// LBA index, and the cache file's three steps (resident_cache.cpp).
#pragma once

#include "mods/runtime/resident/mod_resident.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using ResidentDigest = std::array<uint8_t, 32>;

// The pack's byte area: grows by appending (doubling, moved with memcpy) and, for a cache
// file's data, takes a size whose bytes the caller then reads in, without zeroing hundreds of
// megabytes first.
class ResidentArea {
public:
    size_t size() const { return size_; }
    const uint8_t* data() const { return bytes_.get(); }
    uint8_t* data() { return bytes_.get(); }
    // zeros up to offset, then the bytes (std::bad_alloc when memory runs out).
    void append_at(size_t offset, const uint8_t* bytes, size_t length)
    {
        reserve(offset + length);
        std::memset(bytes_.get() + size_, 0, offset - size_);
        if (length)
            std::memcpy(bytes_.get() + offset, bytes, length);
        size_ = offset + length;
    }
    // size bytes whose content the caller writes.
    void set_size_uninitialised(size_t size)
    {
        bytes_.reset(size ? new uint8_t[size] : nullptr);
        size_ = capacity_ = size;
    }

private:
    void reserve(size_t want)
    {
        if (want <= capacity_)
            return;
        const size_t cap = std::max(want, capacity_ * 2);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[cap]);
        if (size_)
            std::memcpy(grown.get(), bytes_.get(), size_);
        bytes_ = std::move(grown);
        capacity_ = cap;
    }
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0, capacity_ = 0;
};

struct PSXResidentPack {
    struct FileRec {
        uint32_t lba, size, stored, stock, blob;
    };
    struct DerivedRec {
        uint32_t file, kind;
        uint8_t tag[16];
        uint32_t blob;
    };
    struct Blob {
        uint64_t offset;
        uint32_t size;
        ResidentDigest sha256;
    };
    ResidentArea data;
    std::vector<FileRec> files;
    std::vector<DerivedRec> derived;
    std::vector<Blob> blobs;
    std::vector<uint32_t> lba_index;
    uint32_t modified = 0;
};

struct PSXResidentSink {
    PSXResidentPack* pack;
    std::map<ResidentDigest, uint32_t> by_digest;
    uint32_t file_count;
    std::string error;
};

// The data area never grows past this.
constexpr uint64_t k_resident_data_limit = 1ull << 31;

// The blob of these bytes: an equal one's index, else appended at the next multiple of 16
// (throws "pack size limit" past the area's limit, std::bad_alloc when memory runs out).
uint32_t resident_add_blob(PSXResidentSink& sink, const uint8_t* bytes, uint32_t length);
// lba_index (file indices by ascending LBA) and the modified count, from the file records.
void resident_index_lba(PSXResidentPack& pack);
void resident_hex(const uint8_t* digest, char out[65]);

// The cache of one prepare: its key, its file's path and the problem that keeps it unused.
struct ResidentCache {
    ResidentDigest key{};
    std::string path;    // empty: no cache file
    std::string problem; // why the pack stays in memory only
};
// The key of a request under a plan's fingerprint.
ResidentDigest resident_cache_key(const std::string& fingerprint, const PSXResidentRequest& request);
// The cache folder ("no cache directory" thrown when none can be named).
std::string resident_cache_folder(const std::string& title);
// The cached pack when its file passes every check (its time refreshed and the folder pruned),
// else null; a rejected existing file counts "resident.cache_rejected".
std::unique_ptr<PSXResidentPack> resident_cache_lookup(const ResidentCache& cache, const PSXResidentRequest& request);
// Steps 2 to 7 over a file: null unless its layout, key, file count and digests all hold.
std::unique_ptr<PSXResidentPack> resident_cache_load(const std::string& path, const ResidentDigest& key,
                                                     uint32_t file_count);
// Writes and publishes the pack's cache file, then prunes; throws the problem's text.
void resident_cache_write(const ResidentCache& cache, const PSXResidentPack& pack, uint32_t keep,
                          const std::string& format);
// Deletes all but the keep newest other ".pack" files of format beside path (errors ignored).
void resident_cache_prune(const std::string& path, const std::string& format, uint32_t keep);
