// The resident pack's cache file, one per committed plan and request: its key and name, the
// look-up that checks every byte against the file's digests and every file against the
// effective disc, the atomic publication of a new file, and pruning of old ones. Its digests
// are no seal (anyone who can write the file can recompute them), so only a file that is the
// user's alone is read, and every check reads the one descriptor opened without following a
// link: what is checked is what is loaded.
#include "mods/runtime/resident/resident_internal.h"

#include "mods/runtime/mod_disc.h"
#include "mods/runtime/mod_live.h"
#include "platform/plat_env.h"
#include "platform/plat_file.h"
#include "platform/plat_file_handle.h"
#include "platform/plat_process.h"
#include "runtime/core/util/psx_sha256.h"
#include "runtime/core/util/psx_switches.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr char k_magic[8] = {'P', 'S', 'X', 'R', 'E', 'S', '0', '1'};
// The load accepts this exact number alone, so a change to the layout of the header or tables
// needs a new one.
constexpr uint32_t k_version = 1;
// Sizes in bytes. The header is magic 8, version and three counts 16, key 32, data size 8. A file
// entry is five words; a derived entry is three words and a 16-byte tag; a blob entry is offset 8,
// size 4, a zero word and a 32-byte digest.
constexpr uint64_t k_header = 64, k_file_entry = 20, k_derived_entry = 28, k_blob_entry = 48;

// Little-endian whatever the host. Each byte is widened before its shift because a top byte of
// 0x80 or more would not fit a signed int after << 24.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& out, uint64_t v)
{
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}

// Hashes the terminating NUL too, so that neighbouring texts cannot run together: "ab", "c" and
// "a", "bc" give different keys.
void key_text(PsxSha256Ctx& ctx, const std::string& text) { psx_sha256_update(&ctx, text.c_str(), text.size() + 1); }

} // namespace

// Hashes the plan's fingerprint and the request's fields in a fixed order. keep and the derive
// callback are left out, so a change in what derive emits needs another format, or blobs from the
// earlier callback are loaded again.
ResidentDigest resident_cache_key(const std::string& fingerprint, const PSXResidentRequest& r)
{
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    key_text(ctx, "PSXRES01");
    key_text(ctx, fingerprint);
    key_text(ctx, r.title);
    key_text(ctx, r.format);
    key_text(ctx, std::to_string(r.strict) + "/" + std::to_string(r.max_file_bytes));
    for (uint32_t i = 0; i < r.file_count; i++) {
        key_text(ctx, r.files[i].path);
        key_text(ctx, std::to_string(r.files[i].size));
        // A null digest hashes like an empty one, so both give the same key.
        key_text(ctx, r.files[i].sha256 ? r.files[i].sha256 : "");
    }
    ResidentDigest key;
    psx_sha256_final(&ctx, key.data());
    return key;
}

// The switch's folder gets only the title below it; the other two bases also get "seamless". A
// variable that is set but empty counts as unset, and with no base left this throws.
std::string resident_cache_folder(const std::string& title)
{
    const std::string own = psx_switch_text_now("PSX_RESIDENT_CACHE");
    if (!own.empty())
        return (fs::path(own) / title).string();
    const char* xdg = plat_env_get("XDG_CACHE_HOME");
    const char* home = plat_env_get("HOME");
    fs::path base;
    if (xdg && *xdg)
        base = xdg;
    else if (home && *home)
        base = fs::path(home) / ".cache";
    else
        throw std::runtime_error("no cache directory");
    return (base / title / "seamless").string();
}

// Returns the pack only when all checks pass, otherwise null without saying which one failed. The
// order matters: counts are bounded by the real file size before they size a buffer, and the
// tables' digest is checked before their entries are parsed.
std::unique_ptr<PSXResidentPack> resident_cache_load(const std::string& path, const ResidentDigest& key,
                                                     uint32_t file_count)
{
    PlatPrivacy privacy = PLAT_PRIVACY_MISSING;
    const int fd = plat_open_nofollow(path.c_str(), &privacy);
    // Declared before the stream, so on each return the descriptor is closed after the stream that
    // reads through its path.
    struct Closer {
        int fd;
        ~Closer() { plat_close_fd(fd); }
    } closer{fd};
    char opened[64];
    if (fd < 0 || privacy != PLAT_PRIVATE || !plat_fd_open_path(fd, opened, sizeof opened))
        return nullptr;
    std::error_code ec;
    const uintmax_t size = fs::file_size(opened, ec);
    if (ec || size < k_header || size > k_resident_data_limit)
        return nullptr;
    std::ifstream in(opened, std::ios::binary);
    uint8_t h[k_header];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h))
        return nullptr;
    if (std::memcmp(h, k_magic, 8) != 0 || get32(h + 8) != k_version || get32(h + 12) != file_count ||
        std::memcmp(h + 24, key.data(), 32) != 0)
        return nullptr;
    const uint64_t f = get32(h + 12), d = get32(h + 16), b = get32(h + 20), s = get64(h + 56);
    // 2 files, 1 derived entry and 3 blobs give 40 + 28 + 144 = 212 bytes. With the 64-byte header
    // and the 32-byte digest the data starts at 308, and the file must be exactly 308 + s long.
    // Three 32-bit counts cannot overflow this 64-bit sum.
    const uint64_t t = k_file_entry * f + k_derived_entry * d + k_blob_entry * b;
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (96 + t > size || s != size - 96 - t)
        return nullptr;

    std::vector<uint8_t> tables(size_t(t + 32));
    if (!in.read(reinterpret_cast<char*>(tables.data()), std::streamsize(tables.size())))
        return nullptr;
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    // Covers the header and tables only. The data is checked further down against the blob
    // digests, which this digest vouches for.
    psx_sha256_update(&ctx, h, sizeof h);
    psx_sha256_update(&ctx, tables.data(), size_t(t));
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    if (std::memcmp(digest, tables.data() + t, 32) != 0)
        return nullptr;

    auto pack = std::make_unique<PSXResidentPack>();
    const uint8_t* p = tables.data();
    pack->files.resize(size_t(f));
    for (PSXResidentPack::FileRec& e : pack->files) {
        // The words come in the order resident_cache_write puts them: lba, size, stored, stock,
        // blob.
        e = {get32(p), get32(p + 4), get32(p + 8), get32(p + 12), get32(p + 16)};
        p += k_file_entry;
    }
    pack->derived.resize(size_t(d));
    for (PSXResidentPack::DerivedRec& e : pack->derived) {
        e.file = get32(p);
        e.kind = get32(p + 4);
        std::memcpy(e.tag, p + 8, 16);
        e.blob = get32(p + 24);
        p += k_derived_entry;
    }
    pack->blobs.resize(size_t(b));
    for (PSXResidentPack::Blob& e : pack->blobs) {
        e.offset = get64(p);
        e.size = get32(p + 8);
        std::memcpy(e.sha256.data(), p + 16, 32);
        p += k_blob_entry;
        // Written as a subtraction because offset + size could wrap. With s = 100 and offset 90, a
        // size of 20 is refused since only 10 bytes remain.
        if (e.offset > s || e.size > s - e.offset)
            return nullptr;
    }
    // The blob index is tested before it is used. stored must be size rounded up to whole
    // 2048-byte sectors: 3000 needs 4096, while 2048 with 4096 stored is refused because the gap
    // is a full sector.
    for (const PSXResidentPack::FileRec& e : pack->files)
        if (e.blob >= b || pack->blobs[e.blob].size != e.stored || e.stored % 2048 != 0 || e.size > e.stored ||
            e.stored - e.size >= 2048)
            return nullptr;
    for (const PSXResidentPack::DerivedRec& e : pack->derived)
        if (e.blob >= b || e.file >= f)
            return nullptr;

    // Left uninitialised because the read below fills the whole area or the pack is dropped.
    pack->data.set_size_uninitialised(size_t(s));
    if (s && !in.read(reinterpret_cast<char*>(pack->data.data()), std::streamsize(s)))
        return nullptr;
    for (const PSXResidentPack::Blob& e : pack->blobs) {
        psx_sha256_compute(pack->data.data() + e.offset, e.size, digest);
        if (std::memcmp(digest, e.sha256.data(), 32) != 0)
            return nullptr;
    }
    return pack;
}

// Null means the caller has no usable pack. A hit is also marked as recently used and triggers
// pruning.
std::unique_ptr<PSXResidentPack> resident_cache_lookup(const ResidentCache& cache, const PSXResidentRequest& r)
{
    std::unique_ptr<PSXResidentPack> pack = resident_cache_load(cache.path, cache.key, r.file_count);
    if (pack) {
        resident_index_lba(*pack);
        // One file that has moved or changed length drops the whole pack, and the loop condition
        // then stops before pack is used again. The load has already matched the file count, so
        // files[i] is in range.
        for (uint32_t i = 0; i < r.file_count && pack; i++) {
            uint32_t lba = 0, size = 0;
            if (!psx_mod_disc_file_extent(r.files[i].path, &lba, &size) || lba != pack->files[i].lba ||
                size != pack->files[i].size)
                pack.reset();
        }
    }
    std::error_code ec;
    if (!pack) {
        // Counts a rejection only when something is at the path, so a plain first run is not
        // counted. The link itself is examined, so a dangling link counts.
        if (fs::symlink_status(cache.path, ec).type() != fs::file_type::not_found && !ec)
            psx_mod_counter_add("resident.cache_rejected", 1);
        return nullptr;
    }
    // Pruning goes by this time, so the renewal keeps packs in use ahead of ones merely written
    // later. A failure here is ignored.
    fs::last_write_time(cache.path, fs::file_time_type::clock::now(), ec);
    resident_cache_prune(cache.path, r.format, r.keep ? r.keep : 3);
    return pack;
}

// Builds header and tables in memory, since their digest has to precede the data, then writes a
// temporary file and publishes it under the final name. Failures throw, after removing the
// temporary file if it was already begun.
void resident_cache_write(const ResidentCache& cache, const PSXResidentPack& pack, uint32_t keep,
                          const std::string& format)
{
    fs::create_directories(fs::path(cache.path).parent_path());
    std::vector<uint8_t> block(k_magic, k_magic + 8);
    put32(block, k_version);
    put32(block, uint32_t(pack.files.size()));
    put32(block, uint32_t(pack.derived.size()));
    put32(block, uint32_t(pack.blobs.size()));
    block.insert(block.end(), cache.key.begin(), cache.key.end());
    put64(block, pack.data.size());
    for (const PSXResidentPack::FileRec& e : pack.files)
        for (const uint32_t v : {e.lba, e.size, e.stored, e.stock, e.blob})
            put32(block, v);
    for (const PSXResidentPack::DerivedRec& e : pack.derived) {
        put32(block, e.file);
        put32(block, e.kind);
        block.insert(block.end(), e.tag, e.tag + 16);
        put32(block, e.blob);
    }
    for (const PSXResidentPack::Blob& e : pack.blobs) {
        put64(block, e.offset);
        put32(block, e.size);
        // Fills the entry up to 48 bytes; the load skips it and reads the digest at offset 16.
        put32(block, 0);
        block.insert(block.end(), e.sha256.begin(), e.sha256.end());
    }
    uint8_t digest[32];
    psx_sha256_compute(block.data(), block.size(), digest);
    block.insert(block.end(), digest, digest + 32);

    // The process id keeps two processes building the same pack out of each other's temporary
    // file. The ".tmp" ending also hides it from pruning.
    const std::string tmp = cache.path + "." + std::to_string(plat_process_id()) + ".tmp";
    std::error_code ec;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        out.write(reinterpret_cast<const char*>(pack.data.data()), std::streamsize(pack.data.size()));
        // Closed before the test below, so that an error while flushing the last buffered bytes
        // still shows in the stream's state.
        out.close();
        // Only a file that is the user's alone is ever loaded again.
        fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, ec);
        if (!out || ec) {
            fs::remove(tmp, ec);
            throw std::runtime_error("cannot write " + tmp);
        }
    }
    if (!plat_file_publish_written(tmp.c_str(), cache.path.c_str())) {
        fs::remove(tmp, ec);
        throw std::runtime_error("cannot publish " + cache.path);
    }
    // keep is taken literally here: 0 would remove all the other matching packs. The default of 3
    // is applied in resident_cache_lookup, so a caller of this function must have resolved it.
    resident_cache_prune(cache.path, format, keep);
}

// The pack at path is neither counted nor removed, so up to keep + 1 remain. Errors are ignored: a
// file that cannot be removed stays for a later call.
void resident_cache_prune(const std::string& path, const std::string& format, uint32_t keep)
{
    std::error_code ec;
    const fs::path own(path);
    std::vector<std::pair<fs::file_time_type, fs::path>> others;
    for (fs::directory_iterator it(own.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (p == own || name.compare(0, format.size() + 1, format + "-") != 0 || p.extension() != ".pack")
            continue;
        std::error_code tec;
        const fs::file_time_type t = fs::last_write_time(p, tec);
        // A file whose time cannot be read counts as the oldest and is the first to go.
        others.emplace_back(tec ? fs::file_time_type::min() : t, p);
    }
    if (others.size() <= keep)
        return;
    // Newest first, so the entries from index keep onwards are the oldest: with keep 3 and five
    // others, indices 3 and 4 are removed.
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = keep; i < others.size(); i++)
        fs::remove(others[i].second, ec);
}
