// Path helpers shared by start-up, disc and configuration code: which paths count as
// absolute (POSIX "/" roots plus the Windows forms users may write in configuration
// files) and resolving a configured path against a base folder.
#pragma once

#include <filesystem>

namespace CorvaneV4 {

// True for "/..." , "//share" or "\\share" style paths and "X:\..." / "X:/..." drive paths.
bool host_path_is_absolute(const std::filesystem::path& path);

// The path itself when absolute, else base joined with it; made absolute against the
// working folder when the result is still relative.
std::filesystem::path host_resolve(const std::filesystem::path& base, const std::filesystem::path& path);

} // namespace CorvaneV4
