// BIOS image lookup (see host_bios_rom.h). Reads folders only; keeps no state.
#include "host/host_bios_rom.h"

#include <system_error>

namespace CorvaneV4 {

namespace {

    // Changes only the 26 ASCII letters and leaves other bytes alone, so the result does not
    // depend on the locale.
    std::string ascii_case(std::string s, bool upper)
    {
        for (char& c : s)
            if (upper && c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            else if (!upper && c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return s;
    }

    // Listing errors end the folder's search quietly: the caller's open reports the path.
    bool find_in(const std::filesystem::path& folder, const std::string& token, std::filesystem::path& out)
    {
        std::error_code ec;
        std::filesystem::directory_iterator it(folder, ec), end;
        // The error_code forms keep listing from throwing; a folder that cannot be opened leaves
        // ec set and the loop is never entered.
        for (; !ec && it != end; it.increment(ec)) {
            // Separate from ec, so one entry whose type cannot be read is passed over without
            // ending the search.
            std::error_code type_ec;
            if (!it->is_regular_file(type_ec) || type_ec)
                continue;
            if (bios_name_matches(it->path(), token)) {
                out = it->path();
                return true;
            }
        }
        return false;
    }

} // namespace

std::string bios_model_token(const std::filesystem::path& path)
{
    std::string stem = path.filename().stem().string();
    const size_t dash = stem.rfind('-');
    if (dash != std::string::npos)
        stem = stem.substr(dash + 1);
    return ascii_case(stem, true);
}

bool bios_name_matches(const std::filesystem::path& path, const std::string& token)
{
    // Without this, an empty token would match a file such as "bios-.bin", whose own token is
    // empty.
    if (token.empty())
        return false;
    const std::string ext = ascii_case(path.extension().string(), false);
    return (ext == ".bin" || ext == ".rom") && bios_model_token(path) == token;
}

std::filesystem::path resolve_bios_rom(const std::filesystem::path& path)
{
    if (path.empty())
        return path;
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    // A folder of that name or a failed status check counts as not found and leads to the search.
    if (!ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st))
        return path;
    const std::string token = bios_model_token(path);
    // A bare file name has no parent, so the current folder is searched.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::filesystem::path found;
    if (find_in(folder, token, found) || find_in(folder / "bios", token, found))
        return found;
    return path;
}

} // namespace CorvaneV4
