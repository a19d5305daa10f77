// The text image guard each boot arms: the bytes of the game's executable after its
// 2,048-byte header, registered at the load address so code dispatch can tell whether the
// text in RAM still equals the translated executable. They come from the configured local
// executable, else from the disc (the configured name, else the program SYSTEM.CNF boots).
#include "host/startup/startup_boot.h"

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/media/disc/iso_reader.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr size_t k_exe_header = 2048;
constexpr u32 k_phys_mask = 0x1FFFFFFFu;

// The guard keeps a pointer to the image, so the bytes live here until the next boot arms it.
std::vector<u8> s_text_image;

std::string after_last_slash(const std::string& path)
{
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Without a configured load address the executable's own (its header's t_addr) is taken:
// address 0 would lay the program's text over the kernel's.
bool arm_from(const std::vector<u8>& exe, u32 load_address, const char* where, const char* name)
{
    if (exe.size() <= k_exe_header)
        return false;
    if (!load_address)
        load_address = u32(exe[0x18]) | u32(exe[0x19]) << 8 | u32(exe[0x1A]) << 16 | u32(exe[0x1B]) << 24;
    const u32 size = u32(exe.size() - k_exe_header);
    s_text_image.assign(exe.begin() + k_exe_header, exe.end());
    dirty_ram_register_text_image(load_address & k_phys_mask, s_text_image.data(), size);
    std::printf("corvane: text image guard armed (0x%08X..0x%08X, %s%s)\n", load_address, load_address + size, where,
                name);
    return true;
}

std::vector<u8> read_disc_file(PS1::ISOReader& iso, const std::string& name)
{
    const u32 size = iso.GetFileSize(name);
    std::vector<u8> bytes(size);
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
    for (; at < cnf.size() && file.size() < 64; at++) {
        const char c = cnf[at];
        if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';')
            break;
        file += c;
    }
    return after_last_slash(file);
}

void startup_text_image_guard(const StartupState& st)
{
    if (!st.game_config.empty() && !st.exe_path.empty()) {
        std::ifstream in(st.exe_path, std::ios::binary);
        const std::vector<u8> exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (arm_from(exe, st.load_address, "local EXE", ""))
            return;
    }
    if (!st.boot_disc.empty()) {
        PS1::ISOReader iso;
        if (iso.Open(st.boot_disc) && iso.ParseVolumeDescriptor()) {
            std::string candidate = after_last_slash(st.exe_path);
            PS1::ISOFileEntry entry;
            if (candidate.empty() || !iso.FindFile(candidate, entry)) {
                std::vector<u8> cnf = read_disc_file(iso, "SYSTEM.CNF");
                if (cnf.size() > 2047)
                    cnf.resize(2047);
                candidate = system_cnf_boot_file(std::string(cnf.begin(), cnf.end()));
                if (!candidate.empty() && !iso.FindFile(candidate, entry))
                    candidate.clear();
            }
            if (!candidate.empty() &&
                arm_from(read_disc_file(iso, candidate), st.load_address, "disc ", candidate.c_str()))
                return;
        }
    }
    std::puts("corvane: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) — native text dispatch "
              "will be conservative");
}
