// File helpers of the mod system (see mod_files.h).
#include "mods/packages/mod_files.h"

#include "mods/packages/mod_errors.h"

#include <fstream>

namespace CorvaneV4 {

namespace {

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool safe_archive_name(const std::string& name)
{
    if (name.empty() || name.size() > MOD_ARCHIVE_NAME_MAX || is_separator(name[0]))
        return false;
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':')
        return false;
    // A file-system path ends at its first NUL: the name judged here would not be the one
    // opened.
    if (name.find('\0') != std::string::npos)
        return false;
    // Lexical normalisation, counting the names kept so far: "." is dropped, ".." folds the
    // name before it away; a ".." with nothing to fold climbs above the start.
    size_t kept_names = 0;
    size_t begin = 0;
    while (begin <= name.size()) {
        size_t end = begin;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        const size_t length = end - begin;
        if (length == 0) {
            // Normalisation collapses a doubled separator; a trailing one stays an empty
            // last component.
            if (end == name.size())
                return false;
        } else if (length == 2 && name[begin] == '.' && name[begin + 1] == '.') {
            if (kept_names == 0)
                return false;
            --kept_names;
        } else if (!(length == 1 && name[begin] == '.')) {
            ++kept_names;
        }
        begin = end + 1;
    }
    return kept_names > 0;
}

std::filesystem::path mod_package_file(const std::filesystem::path& root, const std::string& name)
{
    std::string relative = name;
    for (char& c : relative) {
        if (c == '\\')
            c = '/';
    }
    return root / relative;
}

bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string* error)
{
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return mod_fail(error, "cannot open " + path.string());
    // The size of the stream opened, not of whatever the path names by now.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (!in || size < 0 || uint64_t(size) > MOD_FILE_MAX_BYTES)
        return mod_fail(error, "archive is too large");
    in.seekg(0, std::ios::beg);
    try {
        out.resize(size_t(size));
        if (size > 0 && (!in.read(reinterpret_cast<char*>(out.data()), size) || in.gcount() != size)) {
            out.clear();
            return mod_fail(error, "cannot read " + path.string());
        }
    } catch (const std::exception&) {
        out.clear();
        return mod_fail(error, "cannot read " + path.string());
    }
    return true;
}

} // namespace CorvaneV4
