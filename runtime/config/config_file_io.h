// Whole-file text input and output for the configuration writers and readers that must
// tell a missing file from one that exists but cannot be read (never overwrite what could
// not be read). Output always goes through the atomic publication of platform/.
#pragma once

#include <filesystem>
#include <string>

namespace CorvaneV4 {

enum class ConfigRead { ok, missing, failed };

// ok: out holds every byte. missing: nothing is at the path. failed: something is there
// (a folder, an unreadable file) or reading stopped early; out is then meaningless.
ConfigRead config_read_text(const std::filesystem::path& path, std::string& out);

// Publishes text as the whole new content of path; false leaves the old file intact.
bool config_write_text(const std::filesystem::path& path, const std::string& text);

} // namespace CorvaneV4
