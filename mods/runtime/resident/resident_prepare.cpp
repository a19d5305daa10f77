// Preparing a resident pack: the request's checks, the cached pack or a build from the
// effective disc (stock flags, strict mode, derived blobs, SHA-256 deduplication into one
// area of 16-byte aligned blobs), and one status record per title and format.
#include "mods/runtime/resident/resident_internal.h"
#include "mods/runtime/resident/resident_records.h"

#include "mods/runtime/mod_disc.h"
#include "mods/runtime/mod_live.h"
#include "runtime/core/util/psx_sha256.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {

// A request declaring fewer bytes than this is refused before its other fields are looked at.
constexpr uint32_t k_min_struct_size = 72;
constexpr uint32_t k_default_max_bytes = 737280000; // 360,000 sectors of 2,048 bytes

// The format becomes part of the cache file's name, so no path separator may pass. An empty string
// passes here; request_ok refuses it beforehand.
bool format_ok(const char* f)
{
    for (; *f; f++) {
        const unsigned char c = static_cast<unsigned char>(*f);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-' ||
              c == '_'))
            return false;
    }
    return true;
}

// The tests run left to right, so the null and struct_size checks must stay ahead of the reads of
// other fields. The title names the cache folder, which is why dots, slashes, colons and
// backslashes are refused in it.
bool request_ok(const PSXResidentRequest* r)
{
    if (!r || r->struct_size < k_min_struct_size || !r->title || !*r->title || !r->format || !*r->format ||
        !r->files || r->file_count == 0 || r->strict > 1 || !format_ok(r->format) ||
        std::strpbrk(r->title, "./:\\"))
        return false;
    for (uint32_t i = 0; i < r->file_count; i++) {
        const PSXResidentFileSpec& f = r->files[i];
        // A null sha256 is allowed and means there is nothing to compare with. Any other must have
        // exactly 64 characters, because build compares that many without looking for the end.
        if (!f.path || !*f.path || (f.sha256 && std::strlen(f.sha256) != 64))
            return false;
    }
    return true;
}

// Not derived from std::exception, so psx_resident_prepare needs its own handler for it.
struct BuildFailed {
    std::string text;
};

// Builds the pack from the effective disc; throws BuildFailed (or what blob storage throws).
std::unique_ptr<PSXResidentPack> build(const PSXResidentRequest& r, std::string& error)
{
    auto pack = std::make_unique<PSXResidentPack>();
    // The sink lives only as long as this build. Its file_count is set up front so that
    // psx_resident_emit can check file numbers while pack->files is still growing.
    PSXResidentSink sink{pack.get(), {}, r.file_count, {}};
    const uint32_t max_bytes = r.max_file_bytes ? r.max_file_bytes : k_default_max_bytes;
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < r.file_count; i++) {
        const PSXResidentFileSpec& spec = r.files[i];
        uint32_t lba = 0, size = 0;
        // error is the record's own string. Whatever the reader leaves there is kept by
        // psx_resident_prepare, whose handlers fill in a text only when it is empty.
        if (!CorvaneV4::mod_runtime_read_disc_file_sectors(spec.path, max_bytes, bytes, lba, size, &error))
            throw BuildFailed{error};
        uint32_t stock = 0;
        // A spec size of 0 accepts any length. A differing size settles the matter without hashing
        // and leaves stock at 0.
        if (spec.sha256 && (spec.size == 0 || spec.size == size)) {
            uint8_t digest[32];
            psx_sha256_compute(bytes.data(), bytes.size(), digest);
            char hex[65];
            resident_hex(digest, hex);
            stock = std::memcmp(hex, spec.sha256, 64) == 0 ? 1 : 0;
        }
        // Strict mode can only fail files that came with a digest; one without is packed with
        // stock 0.
        if (r.strict == 1 && spec.sha256 && !stock)
            throw BuildFailed{std::string(spec.path) + ": differs from the original disc"};
        const uint32_t stored = uint32_t(bytes.size());
        const uint32_t blob = resident_add_blob(sink, bytes.data(), stored);
        // Records are pushed in request order, so a record's position equals i. Derived blobs and
        // lba_index both refer to files by that number.
        pack->files.push_back({lba, size, stored, stock, blob});
        if (r.derive) {
            const size_t before = pack->derived.size();
            // The callback gets the read buffer (the stored bytes): the area itself may move
            // while it emits.
            if (!r.derive(&sink, i, bytes.data(), stored, int(stock), r.user))
                throw BuildFailed{!sink.error.empty() ? sink.error : std::string(spec.path) + ": derive failed"};
            // psx_resident_emit accepts any file number below file_count, so ownership is checked
            // here, over just the entries this callback added. A callback for file 2 that emits
            // under 3 fails the whole build.
            for (size_t d = before; d < pack->derived.size(); d++)
                if (pack->derived[d].file != i)
                    throw BuildFailed{std::string(spec.path) + ": derived blob names another file"};
        }
    }
    resident_index_lba(*pack);
    return pack;
}

} // namespace

// Writes 64 lower-case digits, high half first (0xA5 gives "a5"), and a terminator. The digest
// comparisons are byte for byte, so expected digests have to be in lower case too.
void resident_hex(const uint8_t* digest, char out[65])
{
    static const char k_digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; i++) {
        out[2 * i] = k_digits[digest[i] >> 4];
        out[2 * i + 1] = k_digits[digest[i] & 15];
    }
    out[64] = 0;
}

// Files and derived blobs share one digest map, so a derived blob equal to a file's bytes costs no
// extra space. The bytes must lie outside the pack's area, because append_at may free the old
// buffer before it copies from them.
uint32_t resident_add_blob(PSXResidentSink& sink, const uint8_t* bytes, uint32_t length)
{
    ResidentDigest digest;
    psx_sha256_compute(bytes, length, digest.data());
    const auto found = sink.by_digest.find(digest);
    if (found != sink.by_digest.end())
        return found->second;
    PSXResidentPack& p = *sink.pack;
    // Rounds up to a multiple of 16: a size of 20 gives 32, and 32 stays 32. append_at zeroes the
    // gap.
    const uint64_t offset = (uint64_t(p.data.size()) + 15) & ~uint64_t(15);
    // The sum is made in 64 bits and tested before anything changes, so this throw leaves the pack
    // and the map as they were.
    if (offset + length > k_resident_data_limit)
        throw std::length_error("pack size limit");
    p.data.append_at(size_t(offset), bytes, length);
    p.blobs.push_back({offset, length, digest});
    const uint32_t index = uint32_t(p.blobs.size() - 1);
    sink.by_digest.emplace(digest, index);
    return index;
}

// Sorts numbers rather than records, since the records' positions are their identity. Files at LBA
// 300, 100 and 200 give the index 1, 2, 0. Files with equal LBAs come in no particular order.
void resident_index_lba(PSXResidentPack& pack)
{
    const uint32_t n = uint32_t(pack.files.size());
    pack.lba_index.resize(n);
    for (uint32_t i = 0; i < n; i++)
        pack.lba_index[i] = i;
    std::sort(pack.lba_index.begin(), pack.lba_index.end(),
              [&](uint32_t a, uint32_t b) { return pack.files[a].lba < pack.files[b].lba; });
    // Counts every record with stock 0, which includes files that had no digest to compare with.
    pack.modified = uint32_t(std::count_if(pack.files.begin(), pack.files.end(),
                                           [](const PSXResidentPack::FileRec& f) { return f.stock == 0; }));
}

// Called from inside the derive callback. Returns 1 when the blob was recorded, else 0; a null tag
// is stored as 16 zero bytes.
int psx_resident_emit(PSXResidentSink* sink, uint32_t file, uint32_t kind, const uint8_t* tag, const uint8_t* bytes,
                      uint32_t length)
{
    if (!sink || file >= sink->file_count || (!bytes && length != 0))
        return 0;
    try {
        // Gives an empty blob a real address, so the hash and blob storage are not handed a null
        // pointer.
        static const uint8_t k_none = 0;
        const uint32_t blob = resident_add_blob(*sink, bytes ? bytes : &k_none, length);
        PSXResidentPack::DerivedRec d{file, kind, {}, blob};
        if (tag)
            std::memcpy(d.tag, tag, 16);
        sink->pack->derived.push_back(d);
        return 1;
    } catch (const std::exception& e) {
        // Exceptions stop here instead of passing through the caller's callback. The text waits in
        // the sink, and build reports it once the callback returns 0.
        sink->error = e.what();
        return 0;
    }
}

// The record owns the returned pack. The pointer, and every data pointer taken from it, lasts
// until the next valid prepare of the same title and format.
PSXResidentPack* psx_resident_prepare(const PSXResidentRequest* request)
{
    if (!request_ok(request)) {
        psx_mod_counter_add("resident.invalid_spec", 1);
        return nullptr;
    }
    const PSXResidentRequest& r = *request;
    ResidentRecord& rec = resident_record_of(r.title, r.format);
    // The former pack is freed before the new one is loaded or built, so both are not held in
    // memory at once, and a failed prepare leaves the record without a pack.
    rec.pack.reset();
    rec.error.clear();
    rec.path.clear();
    const auto start = std::chrono::steady_clock::now();
    auto finish = [&](const char* state) {
        rec.state = state;
        rec.ms = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                            .count()) /
                 1000000.0;
    };

    const std::string fingerprint = CorvaneV4::mod_runtime_fingerprint();
    ResidentCache cache;
    // Without a fingerprint there is nothing to key a cache file by, so the pack is built and kept
    // in memory only.
    const bool cached = !fingerprint.empty();
    if (cached) {
        // Trouble with the cache does not fail the prepare: the text is kept in cache.problem, the
        // write below is skipped and the build goes on.
        try {
            cache.key = resident_cache_key(fingerprint, r);
            char hex[65];
            resident_hex(cache.key.data(), hex);
            // The name carries the first 32 of the key's 64 digits; the lookup still receives the
            // whole key.
            cache.path = resident_cache_folder(r.title) + "/" + r.format + "-" + std::string(hex, 32) + ".pack";
            rec.path = cache.path;
            if (std::unique_ptr<PSXResidentPack> loaded = resident_cache_lookup(cache, r)) {
                rec.pack = std::move(loaded);
                finish("verified");
                psx_mod_counter_add("resident.verified", 1);
                return rec.pack.get();
            }
        } catch (const std::exception& e) {
            cache.problem = e.what();
            cache.path.clear();
        }
    }

    std::unique_ptr<PSXResidentPack> pack;
    try {
        pack = build(r, rec.error);
    } catch (const BuildFailed& f) {
        if (rec.error.empty())
            rec.error = f.text;
    } catch (const std::bad_alloc&) {
        if (rec.error.empty())
            rec.error = "out of memory";
    } catch (const std::exception& e) {
        if (rec.error.empty())
            rec.error = e.what();
    }
    if (!pack) {
        finish("failed");
        psx_mod_counter_add("resident.prepare_failed", 1);
        return nullptr;
    }

    if (cached && cache.problem.empty()) {
        try {
            // A keep of 0 means 3. If writing throws, the finished pack is still served from
            // memory and the state text says why.
            resident_cache_write(cache, *pack, r.keep ? r.keep : 3, r.format);
        } catch (const std::exception& e) {
            cache.problem = e.what();
        }
    }
    if (!cache.problem.empty()) {
        psx_mod_counter_add("resident.cache_write_failed", 1);
        rec.pack = std::move(pack);
        finish(("prepared (memory only: " + cache.problem + ")").c_str());
    } else {
        rec.pack = std::move(pack);
        finish(cached ? "prepared" : "prepared (uncached: no mod plan)");
    }
    psx_mod_counter_add("resident.prepared", 1);
    return rec.pack.get();
}
