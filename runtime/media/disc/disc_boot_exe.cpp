// The boot executable of a disc image (see disc_boot_exe.h): the SYSTEM.CNF boot line's
// reading and the file read through its own ISO reader.
#include "runtime/media/disc/disc_boot_exe.h"

#include <cctype>

#include "runtime/media/disc/iso_reader.h"

namespace {

constexpr size_t k_cnf_bytes = 2047;
constexpr size_t k_name_chars = 64;
// No executable is larger than guest RAM (8 MiB at most) and its header; a file the disc
// says is larger is read no further, so its size cannot make the reader allocate at will.
constexpr uint32_t k_exe_bytes_max = 8 * 1024 * 1024 + 2048;

std::string after_last_slash(const std::string& path)
{
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::vector<uint8_t> read_disc_file(PS1::ISOReader& iso, const std::string& name, uint32_t most)
{
    const uint32_t whole = iso.GetFileSize(name);
    const uint32_t size = whole < most ? whole : most;
    std::vector<uint8_t> bytes(size);
    if (size)
        bytes.resize(iso.ReadFile(name, bytes.data(), size));
    return bytes;
}

} // namespace

std::string system_cnf_boot_file(const std::string& cnf)
{
    std::string lower = cnf;
    for (char& c : lower)
        c = char(std::tolower((unsigned char)c));
    size_t at = lower.find("cdrom:");
    if (at == std::string::npos)
        return {};
    at += 6;
    while (at < cnf.size() && (cnf[at] == '/' || cnf[at] == '\\'))
        at++;
    std::string file;
    for (; at < cnf.size() && file.size() < k_name_chars; at++) {
        const char c = cnf[at];
        if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';')
            break;
        file += c;
    }
    return file;
}

bool disc_boot_executable(const std::string& image, const std::string& preferred, std::vector<uint8_t>* bytes,
                          std::string* name)
{
    PS1::ISOReader iso;
    if (!iso.Open(image) || !iso.ParseVolumeDescriptor())
        return false;
    std::string candidate = after_last_slash(preferred);
    PS1::ISOFileEntry entry;
    if (candidate.empty() || !iso.FindFile(candidate, entry)) {
        const std::vector<uint8_t> cnf = read_disc_file(iso, "SYSTEM.CNF", k_cnf_bytes);
        // Games keep their executable in a folder too; a path the reader cannot follow
        // is looked for by its name in the root, as before.
        candidate = system_cnf_boot_file(std::string(cnf.begin(), cnf.end()));
        if (!candidate.empty() && !iso.FindFile(candidate, entry))
            candidate = after_last_slash(candidate);
        if (candidate.empty() || !iso.FindFile(candidate, entry))
            return false;
    }
    *bytes = read_disc_file(iso, candidate, k_exe_bytes_max);
    *name = after_last_slash(candidate);
    return true;
}
