// Path helpers for configuration and start-up (see host_paths.h). Pure functions; the
// only outside state they read is the working folder, when a path must be made absolute.
#include "host/host_paths.h"

namespace CorvaneV4 {

namespace {

    bool is_separator(char c) { return c == '/' || c == '\\'; }

    bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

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

std::filesystem::path host_absolute(const std::filesystem::path& path, std::error_code& error)
{
    error.clear();
    if (host_path_is_absolute(path))
        return path;
    std::filesystem::path abs = std::filesystem::absolute(path, error);
    return error ? std::filesystem::path() : abs;
}

std::filesystem::path host_resolve(const std::filesystem::path& base, const std::filesystem::path& path)
{
    if (host_path_is_absolute(path))
        return path;
    std::filesystem::path joined = base / path;
    if (joined.empty() || host_path_is_absolute(joined))
        return joined; // nothing to resolve: the standard library refuses an empty path
    return std::filesystem::absolute(joined);
}

std::string normalize_launcher_device(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && is_space(text[b]))
        b++;
    while (e > b && is_space(text[e - 1]))
        e--;
    std::string out = text.substr(b, e - b);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

bool host_request_path_ok(const char* path)
{
    if (!path || !*path || host_path_is_absolute(path))
        return false;
    for (const char* p = path; *p;) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\')
            end++;
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

} // namespace CorvaneV4
