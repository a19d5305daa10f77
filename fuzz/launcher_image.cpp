// Fuzz target for the launcher's image files (box art, pad art, icons): the bytes decoded as
// PNG, JPEG or TGA into RGBA, then the colour key at a tolerance taken from the first byte. A
// decoded image has a positive size and its whole w x h x 4 bytes can be read and keyed.
#include "launcher/core/window/launcher_platform.h"

#include <stb/stb_image.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int tolerance = int(data[0]) - 16;
    // A few header bytes can announce a picture of many megapixels, whose decode and key take
    // seconds under the sanitizers: those are left to the decoder's own limits.
    int iw = 0, ih = 0, in = 0;
    if (size - 1 <= 0x7FFFFFFF && stbi_info_from_memory(data + 1, int(size - 1), &iw, &ih, &in) &&
        int64_t(iw) * int64_t(ih) > (int64_t(1) << 20))
        return 0;
    int w = -1, h = -1;
    uint8_t* px = launcher_image_decode_rgba(data + 1, size - 1, &w, &h);
    if (!px) {
        if (w != 0 || h != 0)
            std::abort();
        return 0;
    }
    if (w <= 0 || h <= 0)
        std::abort();
    unsigned sum = 0;
    for (size_t i = 0; i < size_t(w) * size_t(h) * 4; i++)
        sum += px[i];
    launcher_image_colour_key(px, w, h, tolerance);
    if (tolerance >= 0 && px[3] != 0)
        std::abort(); // the key pixel itself is always cleared
    launcher_image_free(px);
    return int(sum & 0);
}
