// Reading and parsing a TOML file of the mod system (see mod_toml_file.h).
#include "mods/packages/mod_toml_file.h"

#include "runtime/config/toml/toml_precheck.h"

#include "platform/plat_file_handle.h"

#include <sstream>
#include <stdexcept>

namespace CorvaneV4 {

toml::value mod_parse_toml_file(const std::filesystem::path& path)
{
    // Files of the user's mods folder: a FIFO there must not block the read, and a link must
    // not make another file the package's manifest or the mod state.
    std::string text;
    switch (plat_read_regular_file(path.c_str(), 0, text)) {
    case PLAT_READ_OK:
        break;
    case PLAT_READ_MISSING:
        throw std::runtime_error("toml::parse: file open error -> " + path.string()); // toml11's words
    default: // a folder, FIFO or link, or a failed read
        throw std::runtime_error("cannot read " + path.string());
    }
    const size_t bad_byte = toml_invalid_utf8_offset(text);
    if (bad_byte != std::string::npos)
        throw std::runtime_error("invalid UTF-8 at byte " + std::to_string(bad_byte));
    if (toml_nesting_depth(text) > k_toml_max_nesting)
        throw std::runtime_error("nested more than " + std::to_string(k_toml_max_nesting) + " levels deep");
    std::istringstream source(text);
    return toml::parse(source, path.string());
}

} // namespace CorvaneV4
