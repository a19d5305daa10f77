// Whole-file text input and output for the configuration readers and writers: telling a
// missing file from one that exists but cannot be read (never overwrite what could not be
// read), parsing TOML only after the pre-parse checks, and publishing output atomically.
#pragma once

#include <toml.hpp>

#include <filesystem>
#include <string>

namespace CorvaneV4 {

enum class ConfigRead { ok, missing, failed };

// ok: out holds every byte. missing: nothing is at the path. failed: something is there
// (a folder, an unreadable file) or reading stopped early; out is then meaningless.
ConfigRead config_read_text(const std::filesystem::path& path, std::string& out);

// Publishes text as the whole new content of path; false leaves the old file intact.
bool config_write_text(const std::filesystem::path& path, const std::string& text);

// TOML text after the pre-parse checks (UTF-8, nesting). Throws std::runtime_error
// "TOML syntax error in <path>: ..." or "<path>: nested more than N levels deep".
toml::value config_parse_toml(const std::string& text, const std::string& path_text);

// Reads and parses a configuration file with config_parse_toml; a file that cannot be
// opened fails with the TOML library's own error.
toml::value config_load_toml(const std::filesystem::path& file, const std::string& path_text);

} // namespace CorvaneV4
