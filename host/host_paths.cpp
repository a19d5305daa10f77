// Path helpers for configuration and start-up (see host_paths.h). Pure functions; the
// only outside state they read is the working folder, when a path must be made absolute.
#include "host/host_paths.h"

#include <string>
#include <system_error>

namespace CorvaneV4 {

namespace {

    bool is_separator(char c) { return c == '/' || c == '\\'; }

    bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

bool host_path_is_absolute(const std::filesystem::path& path)
{
    const std::string s = path.string();
    if (s.empty())
        return false;
    if (s[0] == '/')
        return true;
    if (s.size() >= 3 && is_separator(s[0]) && is_separator(s[1]) && !is_separator(s[2]))
        return true;
    return s.size() >= 3 && is_ascii_letter(s[0]) && s[1] == ':' && is_separator(s[2]);
}

std::filesystem::path host_resolve(const std::filesystem::path& base, const std::filesystem::path& path)
{
    if (host_path_is_absolute(path))
        return path;
    std::filesystem::path joined = base / path;
    if (host_path_is_absolute(joined))
        return joined;
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(joined, ec);
    return ec ? joined : abs;
}

} // namespace CorvaneV4
