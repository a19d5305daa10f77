// Builds the empty memory card frame by frame: the "MC" header, fifteen free directory
// entries, twenty empty broken-sector entries, spare frames, the write-test copy of the
// header, then fifteen erased (0xFF) save blocks. Every frame of block 0 ends with the XOR of
// its first 127 bytes. See launcher_memcard_format.h.
#include "launcher/core/launcher_memcard_format.h"

#include <cstring>
#include <vector>

#include "platform/plat_file.h"

namespace {

constexpr size_t k_frame = 128;

void seal(uint8_t* frame)
{
    uint8_t x = 0;
    for (size_t i = 0; i < k_frame - 1; i++)
        x ^= frame[i];
    frame[k_frame - 1] = x;
}

} // namespace

void skiffui_memcard_build(uint8_t* image)
{
    std::memset(image, 0, k_frame * 64);
    std::memset(image + k_frame * 64, 0xFF, k_skiffui_memcard_size - k_frame * 64);
    uint8_t* header = image;
    header[0] = 'M';
    header[1] = 'C';
    seal(header);
    for (int n = 1; n <= 15; n++) { // directory: block free, no next block
        uint8_t* f = image + k_frame * n;
        f[0] = 0xA0;
        f[8] = f[9] = 0xFF;
        seal(f);
    }
    for (int n = 16; n <= 35; n++) { // broken-sector list: no entries
        uint8_t* f = image + k_frame * n;
        std::memset(f, 0xFF, 4);
        f[8] = f[9] = 0xFF;
        seal(f);
    }
    std::memcpy(image + k_frame * 63, header, k_frame); // write-test frame
}

int skiffui_memcard_format_file(const char* path)
{
    if (!path || !*path)
        return -1;
    std::vector<uint8_t> image;
    try {
        image.resize(k_skiffui_memcard_size);
    } catch (...) {
        return -1;
    }
    skiffui_memcard_build(image.data());
    return plat_file_write_atomic(path, image.data(), image.size()) ? 0 : -1;
}
