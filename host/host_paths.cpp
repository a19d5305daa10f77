// Absolute-path test that accepts both this platform's paths and the Windows forms that
// configuration files and cue sheets written on Windows carry.
#include "host/host_paths.h"

#include <string>

namespace CorvaneV4 {

static bool is_separator(char c) { return c == '/' || c == '\\'; }

bool host_path_is_absolute(const std::filesystem::path& path)
{
    const std::string s = path.string();
    if (s.empty())
        return false;
    if (s[0] == '/')
        return true;
    if (s.size() >= 3 && is_separator(s[0]) && is_separator(s[1]) && !is_separator(s[2]))
        return true;
    const bool drive = s.size() >= 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':';
    return drive && is_separator(s[2]);
}

} // namespace CorvaneV4
