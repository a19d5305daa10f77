// Path helpers shared by start-up, the disc code and the configuration loaders.
#pragma once
#include <filesystem>

namespace CorvaneV4 {

// True for "/..." (this platform's root), a \\server prefix (two separators then a
// non-separator, either slash counting) and a drive letter followed by a root separator.
bool host_path_is_absolute(const std::filesystem::path& path);

} // namespace CorvaneV4
