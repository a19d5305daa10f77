// File helpers of the mod system: the judgement of package-relative names, their join to a
// package root, and whole-file reads with the one size limit. The manifest reader, the
// catalogue, the installer and resolution use them; nothing here keeps state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace CorvaneV4 {

// Largest file read_file takes: 256 MiB.
constexpr uint64_t MOD_FILE_MAX_BYTES = 268435456;
// Longest package-relative name, in bytes.
constexpr size_t MOD_ARCHIVE_NAME_MAX = 512;

// True when name is a safe relative path inside a package or an archive: 1 to 512 bytes, no
// NUL, not beginning with '/', '\' or a drive letter and colon, not ending with a separator,
// and, with '/' and '\' both separating components, repeated separators collapsed, '.'
// components dropped and each name followed by ".." folded away, left with at least one
// component and none "." or "..".
bool safe_archive_name(const std::string& name);

// root joined with a package-relative name, every '\' of the name taken as '/'. The name
// is used as it is; callers judge it with safe_archive_name first.
std::filesystem::path mod_package_file(const std::filesystem::path& root, const std::string& name);

// The whole file into out (an empty file is an empty vector). On failure, false and, when
// error is not null, "cannot open <path>", "archive is too large" (more than 256 MiB, or a
// size that cannot be determined) or "cannot read <path>".
bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string* error = nullptr);

} // namespace CorvaneV4
