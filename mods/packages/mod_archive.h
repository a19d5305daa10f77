// The ZIP subset package archives use, read from bytes in memory: the end record, the
// central directory with every entry's checks, and one entry's extracted bytes. Only stored
// and deflated entries of one disk, unencrypted, without ZIP64; the central directory is
// authoritative (a local header gives only where the data starts). Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CorvaneV4 {

// Most entries an archive may have.
constexpr uint32_t MOD_ARCHIVE_MAX_ENTRIES = 4096;
// Largest sum of the entries' declared sizes: 256 MiB.
constexpr uint64_t MOD_ARCHIVE_MAX_EXPANDED = 268435456;

struct ZipEntry {
    std::string name; // as stored, every '\' turned to '/'
    uint16_t method = 0; // 0 stored, 8 deflated
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
    bool directory = false; // the name ends with '/'
};

// The entries of the archive in directory order, each name safe, their declared sizes within
// the limit, and a "manifest.toml" file entry at the root. False with the first fault's
// message in *error (when not null).
bool read_zip_directory(const uint8_t* archive, size_t size, std::vector<ZipEntry>& entries, std::string* error);

// The extracted bytes of a file entry, checked against its size and CRC-32: a stored entry's
// point into the archive, a deflated entry's are decoded into buffer (its declared size).
bool zip_entry_bytes(const uint8_t* archive, size_t size, const ZipEntry& entry, std::vector<uint8_t>& buffer,
                     const uint8_t** bytes, std::string* error);

} // namespace CorvaneV4
