// Fuzz target for what the set-up side reads from outside: a remembered-path file, whose
// first line is taken when it names a file that opens, and a folder path turned into a
// link. Input: a 2-byte little-endian length of the file's content, the content, then the
// path. A taken path is never empty, has no line end, fits 1,023 bytes and opens; a link
// begins with "file:" and holds only unreserved bytes, "/", ":" and "%" with two upper-case
// hexadecimal digits, and no backslash once decoded.
#include "launcher/core/launcher_mod_prep.h"
#include "launcher/core/launcher_model.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "fuzz/support/fuzz_files.h"

namespace {

bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool link_well_formed(const std::string& url)
{
    if (url.rfind("file:", 0) != 0)
        return false;
    for (size_t i = 5; i < url.size(); i++) {
        const char c = url[i];
        if (c == '%') {
            if (i + 2 >= url.size())
                return false;
            if (!hex(url[i + 1]) || !hex(url[i + 2]))
                return false;
            if (url[i + 1] == '5' && url[i + 2] == 'C')
                return false; // a backslash left in
            i += 2;
            continue;
        }
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '/' || c == '_' || c == '~' || c == ':';
        if (!kept)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz_folder("launcher_sidecar") + "sidecar.cfg";
    if (size < 2)
        return 0;
    size_t content = (size_t)(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    if (content > size)
        content = size;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, content, f);
    std::fclose(f);
    char out[1024];
    std::memset(out, 0x55, sizeof out);
    if (lm_try_cached_rom_name(path.c_str(), out)) {
        const size_t n = strnlen(out, sizeof out);
        if (n == 0 || n > 1023 || out[n - 1] == '\r' || out[n - 1] == '\n')
            std::abort();
        std::FILE* taken = std::fopen(out, "rb");
        if (!taken)
            std::abort();
        std::fclose(taken);
    }
    const std::string text((const char*)data + content, size - content);
    const std::string url = launcher_directory_path_url(text);
    if (!link_well_formed(url))
        std::abort();
    std::string link, error;
    if (launcher_directory_url(text.c_str(), link, error) ? !link_well_formed(link) || !error.empty()
                                                           : error.empty() || !link.empty())
        std::abort();
    return 0;
}
