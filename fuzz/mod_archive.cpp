// Fuzz target for reading package archives from memory: the end record, the central
// directory walk with every entry's checks, and each file entry's bytes (local header,
// payload bounds, stored sizes, inflating, CRC-32). Nothing touches the disk. A directory that
// reads must keep what extraction relies on: safe names, declared sizes within the limit, a
// root manifest; an entry's bytes must lie inside the archive or the decode buffer.
#include "mods/packages/mod_archive.h"
#include "mods/packages/mod_files.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace CorvaneV4;
    std::vector<ZipEntry> entries;
    std::string error;
    if (!read_zip_directory(data, size, entries, &error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    uint64_t expanded = 0;
    bool manifest = false;
    std::vector<uint8_t> buffer;
    for (const ZipEntry& e : entries) {
        const std::string checked = e.directory ? e.name.substr(0, e.name.size() - 1) : e.name;
        if (!safe_archive_name(checked) || e.name.find('\\') != std::string::npos)
            std::abort();
        expanded += e.uncompressed_size;
        manifest |= !e.directory && e.name == "manifest.toml";
        if (e.directory)
            continue;
        const uint8_t* bytes = nullptr;
        if (!zip_entry_bytes(data, size, e, buffer, &bytes, &error))
            continue;
        const bool in_archive = bytes >= data && bytes + e.uncompressed_size <= data + size;
        const bool in_buffer = bytes == buffer.data() && buffer.size() == e.uncompressed_size;
        if (!in_archive && !in_buffer)
            std::abort();
    }
    if (expanded > MOD_ARCHIVE_MAX_EXPANDED || !manifest || entries.size() > MOD_ARCHIVE_MAX_ENTRIES)
        std::abort();
    return 0;
}
