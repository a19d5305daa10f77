// What building a derived disc image needs from outside: the raw image behind the user's
// disc (a cue sheet's first FILE), the trusted xdelta3 decoder, its run as a child process
// (platform/'s child layer: an argument vector, no shell, its own process group, killed at
// the time limit) and the size check that lets a cached image be reused.
#include "mods/runtime/mod_donor_media.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/plat_process.h"
#include "runtime/core/util/psx_switches.h"

namespace fs = std::filesystem;

namespace CorvaneV4 {

namespace {

bool set_error(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The file name of a FILE line, when the line is one.
bool cue_file_name(const std::string& line, std::string& name)
{
    size_t i = 0;
    while (i < line.size() && blank(line[i]))
        i++;
    static const char k_keyword[] = "FILE";
    for (size_t k = 0; k < 4; k++, i++)
        if (i >= line.size() || (line[i] & ~0x20) != k_keyword[k])
            return false;
    while (i < line.size() && blank(line[i]))
        i++;
    if (i >= line.size())
        return false;
    if (line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        if (close == std::string::npos)
            return false;
        name = line.substr(i + 1, close - i - 1);
        return true;
    }
    size_t end = i;
    while (end < line.size() && !blank(line[end]))
        end++;
    name = line.substr(i, end - i);
    return true;
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

} // namespace

fs::path raw_image_path(const fs::path& disc, std::string* error)
{
    if (lower(disc.extension().string()) != ".cue")
        return disc;
    std::ifstream sheet(disc);
    if (!sheet)
        return set_error(error, "cannot open disc CUE: " + disc.string()), fs::path();
    std::string line, name;
    while (std::getline(sheet, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (cue_file_name(line, name))
            return (disc.parent_path() / name).lexically_normal();
    }
    set_error(error, "disc CUE has no source file: " + disc.string());
    return {};
}

bool valid_cached_disc(const fs::path& path, const ModResolution::DerivedDisc& disc)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) == disc.output_size && !ec;
}

bool mod_trusted_decoder(const fs::path& mods_root, fs::path& decoder, std::string* error)
{
    const std::string chosen = psx_switch_text_now("CORVANE_XDELTA3");
    if (!chosen.empty()) {
        decoder = chosen;
    } else {
        const fs::path root = mods_root.has_filename() ? mods_root : mods_root.parent_path();
        decoder = root.parent_path() / "xdelta3";
    }
    std::error_code ec;
    if (fs::is_regular_file(decoder, ec))
        return true;
    return set_error(error, "this mod needs the trusted xdelta3 decoder, but it is missing: " + decoder.string());
}

bool run_xdelta_decode(const fs::path& decoder, const fs::path& source, const fs::path& patch, const fs::path& output,
                       std::string* error, unsigned timeout_ms)
{
    // Force overwrite, no checksum check (the caller hashes the output), decode from source.
    const std::vector<std::string> argv = {decoder.string(), "-f", "-n", "-d", "-s",
                                           source.string(), patch.string(), output.string()};
    PlatProcessResult result;
    std::string start_error;
    if (!plat_process_run(argv, timeout_ms, 1, nullptr, nullptr, &result, &start_error))
        return set_error(error, std::string("cannot start trusted xdelta3 decoder (") +
                                    (result.start_errno ? std::strerror(result.start_errno) : start_error.c_str()) +
                                    ")");
    if (result.timed_out)
        return set_error(error, "trusted xdelta3 decoder timed out");
    const int code = result.term_signal ? 128 + result.term_signal : result.exit_status;
    if (code != 0)
        return set_error(error, "trusted xdelta3 decoder failed with exit code " + std::to_string(code));
    return true;
}

} // namespace CorvaneV4
