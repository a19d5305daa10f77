// Reading and parsing a TOML file of the mod system (see mod_toml_file.h).
#include "mods/packages/mod_toml_file.h"

#include "runtime/config/toml/toml_precheck.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace CorvaneV4 {

toml::value mod_parse_toml_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("toml::parse: file open error -> " + path.string()); // toml11's words
    std::string text;
    try {
        // libstdc++ reports a failed read(2) (a folder, an I/O error) by throwing here.
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        in.setstate(std::ios::badbit);
    }
    if (in.bad())
        throw std::runtime_error("cannot read " + path.string());
    const size_t bad_byte = toml_invalid_utf8_offset(text);
    if (bad_byte != std::string::npos)
        throw std::runtime_error("invalid UTF-8 at byte " + std::to_string(bad_byte));
    if (toml_nesting_depth(text) > k_toml_max_nesting)
        throw std::runtime_error("nested more than " + std::to_string(k_toml_max_nesting) + " levels deep");
    std::istringstream source(text);
    return toml::parse(source, path.string());
}

} // namespace CorvaneV4
