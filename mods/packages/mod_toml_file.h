// The one way the mod system parses a TOML file of its own (manifest.toml, state.toml): the
// whole file read (a regular file only, a link at its name not followed), the shared text checks made before toml11 sees it (the library reads
// past its buffer on some invalid UTF-8 and recurses once per nesting level), then toml11's
// parse under the file's path. Throws std::runtime_error with the text of the first fault.
// Internal to mods/packages/.
#pragma once

#include <toml.hpp>

#include <filesystem>

namespace CorvaneV4 {

toml::value mod_parse_toml_file(const std::filesystem::path& path);

} // namespace CorvaneV4
