// Reading package archives from memory (see mod_archive.h). Records are little-endian; every
// offset taken from the archive is checked against its size in 64 bits before it is used.
#include "mods/packages/mod_archive.h"

#include "mods/packages/mod_errors.h"
#include "mods/packages/mod_files.h"
#include "mods/packages/mod_inflate.h"
#include "runtime/core/util/psx_crc32.h"

#include <algorithm>

namespace CorvaneV4 {

namespace {

constexpr uint32_t k_end_signature = 0x06054B50;
constexpr uint32_t k_entry_signature = 0x02014B50;
constexpr uint32_t k_local_signature = 0x04034B50;
constexpr size_t k_end_size = 22, k_entry_size = 46, k_local_size = 30;
constexpr size_t k_max_comment = 65535;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Where the end record starts: right before the end, else the first hit going back over a
// comment of at most 65,535 bytes; size when there is none.
size_t find_end_record(const uint8_t* archive, size_t size)
{
    const size_t lowest = size - std::min(size, k_end_size + k_max_comment);
    for (size_t at = size - k_end_size;; at--) {
        if (u32(archive + at) == k_end_signature)
            return at;
        if (at == lowest)
            return size;
    }
}

} // namespace

bool read_zip_directory(const uint8_t* archive, size_t size, std::vector<ZipEntry>& entries, std::string* error)
{
    entries.clear();
    if (size < k_end_size)
        return mod_fail(error, "not a ZIP archive");
    const size_t end = find_end_record(archive, size);
    if (end == size)
        return mod_fail(error, "ZIP end record is missing");
    const uint8_t* record = archive + end;
    const uint32_t count = u16(record + 10);
    const uint64_t directory_size = u32(record + 12), directory_offset = u32(record + 16);
    if (count > MOD_ARCHIVE_MAX_ENTRIES || directory_offset + directory_size > size)
        return mod_fail(error, "ZIP central directory is invalid");
    uint64_t at = directory_offset, expanded = 0;
    entries.reserve(count);
    for (uint32_t k = 0; k < count; k++) {
        if (at + k_entry_size > size || u32(archive + at) != k_entry_signature)
            return mod_fail(error, "ZIP entry record is invalid");
        const uint8_t* header = archive + at;
        if (u16(header + 8) & 1)
            return mod_fail(error, "encrypted ZIP entries are not supported");
        ZipEntry entry;
        entry.method = u16(header + 10);
        if (entry.method != 0 && entry.method != 8)
            return mod_fail(error, "ZIP compression method is not supported");
        const size_t name_length = u16(header + 28);
        const uint64_t next = at + k_entry_size + name_length + u16(header + 30) + u16(header + 32);
        if (next > size)
            return mod_fail(error, "ZIP entry name is truncated");
        entry.name.assign(reinterpret_cast<const char*>(header + k_entry_size), name_length);
        std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
        entry.directory = !entry.name.empty() && entry.name.back() == '/';
        const std::string checked = entry.directory ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
        if (!safe_archive_name(checked))
            return mod_fail(error, "unsafe ZIP path: " + entry.name);
        entry.crc32 = u32(header + 16);
        entry.compressed_size = u32(header + 20);
        entry.uncompressed_size = u32(header + 24);
        entry.local_header_offset = u32(header + 42);
        expanded += entry.uncompressed_size;
        if (expanded > MOD_ARCHIVE_MAX_EXPANDED)
            return mod_fail(error, "expanded archive exceeds the size limit");
        entries.push_back(std::move(entry));
        at = next;
    }
    const bool has_manifest = std::any_of(entries.begin(), entries.end(),
        [](const ZipEntry& e) { return !e.directory && e.name == "manifest.toml"; });
    if (!has_manifest)
        return mod_fail(error, "archive root does not contain manifest.toml");
    return true;
}

bool zip_entry_bytes(const uint8_t* archive, size_t size, const ZipEntry& entry, std::vector<uint8_t>& buffer,
                     const uint8_t** bytes, std::string* error)
{
    const uint64_t local = entry.local_header_offset;
    if (local + k_local_size > size || u32(archive + local) != k_local_signature)
        return mod_fail(error, "ZIP local entry is invalid");
    const uint64_t data = local + k_local_size + u16(archive + local + 26) + u16(archive + local + 28);
    if (data + entry.compressed_size > size)
        return mod_fail(error, "ZIP entry payload is invalid");
    if (entry.method == 0) {
        if (entry.compressed_size != entry.uncompressed_size)
            return mod_fail(error, "stored ZIP entry has inconsistent size");
        *bytes = archive + data;
    } else {
        if (!inflate_deflate(archive + data, entry.compressed_size, entry.uncompressed_size, buffer))
            return mod_fail(error, "cannot inflate ZIP entry: " + entry.name);
        *bytes = buffer.data();
    }
    if (crc32_compute(*bytes, entry.uncompressed_size) != entry.crc32)
        return mod_fail(error, "ZIP entry checksum failed: " + entry.name);
    return true;
}

} // namespace CorvaneV4
