// Content digests of disc images kept across calls and runs, so a launch does not read the
// whole disc again for a digest it already knows: each entry is keyed by the hashed file's
// canonical path and its identity (size, modification time in nanoseconds, inode, device),
// any change of which makes it unknown again. Entries live in memory and, once start-up names
// a file for them, in that file (mode 0600, read only while it is the user's alone, a link at
// its name not followed; the newest 32 entries kept). Used by disc_content_sha256; any thread.
#pragma once

#include <filesystem>
#include <string>

namespace CorvaneV4 {

// Names the file the entries are kept in (empty: memory only); its entries are read at once.
void disc_digest_cache_set_file(const std::filesystem::path& file);

// The digest known for the file as it is now, or false.
bool disc_digest_cache_find(const std::filesystem::path& hashed, std::string& digest);

// Computes the digest of hashed through compute (true on success) unless it is known; a
// digest is kept only when the file did not change while it was computed.
bool disc_digest_cache_get(const std::filesystem::path& hashed, std::string& digest,
                           bool (*compute)(const std::filesystem::path& hashed, std::string& digest, void* user),
                           void* user);

} // namespace CorvaneV4
