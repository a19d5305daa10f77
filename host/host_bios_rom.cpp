// resolve_bios_rom (see host_bios_rom.h). Reads folders only; keeps no state.
#include "host/host_bios_rom.h"

#include <string>
#include <system_error>

namespace CorvaneV4 {

namespace {

    std::string model_token(const std::filesystem::path& p)
    {
        std::string stem = p.stem().string();
        const size_t dash = stem.rfind('-');
        if (dash != std::string::npos)
            stem = stem.substr(dash + 1);
        for (char& c : stem)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        return stem;
    }

    bool is_rom_extension(const std::filesystem::path& p)
    {
        std::string ext = p.extension().string();
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return ext == ".bin" || ext == ".rom";
    }

    bool find_in(const std::filesystem::path& folder, const std::string& token, std::filesystem::path& out)
    {
        std::error_code ec;
        std::filesystem::directory_iterator it(folder, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code type_ec;
            if (!it->is_regular_file(type_ec) || type_ec)
                continue;
            const std::filesystem::path& p = it->path();
            if (is_rom_extension(p) && model_token(p) == token) {
                out = p;
                return true;
            }
        }
        return false;
    }

} // namespace

std::filesystem::path resolve_bios_rom(const std::filesystem::path& path)
{
    if (path.empty())
        return path;
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st))
        return path;
    const std::string token = model_token(path);
    if (token.empty())
        return path;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::filesystem::path found;
    if (find_in(folder, token, found) || find_in(folder / "bios", token, found))
        return found;
    return path;
}

} // namespace CorvaneV4
