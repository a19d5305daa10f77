// Text file helpers of the configuration code (see config_file_io.h).
#include "runtime/config/config_file_io.h"

#include "platform/plat_file.h"
#include "runtime/config/toml/toml_precheck.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace CorvaneV4 {

ConfigRead config_read_text(const std::filesystem::path& path, std::string& out)
{
    out.clear();
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    // This test comes before the one on ec because status() may also set ec when nothing is at the
    // path; in the other order a missing file could come back as failed.
    if (st.type() == std::filesystem::file_type::not_found)
        return ConfigRead::missing;
    // On POSIX systems an ifstream can open a folder and fails only once it is read, so folders
    // are turned away before the open.
    if (ec || st.type() == std::filesystem::file_type::directory)
        return ConfigRead::failed;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ConfigRead::failed;
    try {
        // libstdc++ reports a failed read(2) inside the stream buffer by throwing.
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return ConfigRead::failed;
    }
    return in.bad() ? ConfigRead::failed : ConfigRead::ok;
}

bool config_write_text(const std::filesystem::path& path, const std::string& text)
{
    return plat_file_write_atomic(path.c_str(), text.data(), text.size()) == 1;
}

toml::value config_parse_toml(const std::string& text, const std::string& path_text)
{
    const size_t bad_byte = toml_invalid_utf8_offset(text);
    if (bad_byte != std::string::npos)
        throw std::runtime_error(fmt::format("TOML syntax error in {}: invalid UTF-8 at byte {}", path_text, bad_byte));
    // Depth is measured on the raw text, before toml::parse descends into it; exactly
    // k_toml_max_nesting levels still pass.
    if (toml_nesting_depth(text) > k_toml_max_nesting)
        throw std::runtime_error(fmt::format("{}: nested more than {} levels deep", path_text, k_toml_max_nesting));
    try {
        std::istringstream source(text);
        return toml::parse(source, path_text);
    } catch (const toml::syntax_error& e) {
        // Rethrown as a plain runtime_error, so a caller catches the same type as for the two
        // checks above.
        throw std::runtime_error(fmt::format("TOML syntax error in {}: {}", path_text, e.what()));
    }
}

toml::value config_load_toml(const std::filesystem::path& file, const std::string& path_text)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return toml::parse(file); // unreadable: the library's own error, as for every other file
    // The extra parentheses around the first iterator matter: without them the line would declare
    // a function named text.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return config_parse_toml(text, path_text);
}

} // namespace CorvaneV4
