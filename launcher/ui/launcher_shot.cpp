// Screenshots of the launcher's frame buffer for the test driver: the drawn frame read back
// before it is presented, turned top side up as packed RGB and written as one PNG through
// stb_image_write (Debian's libstb-dev), compiled here once.
#include "launcher/ui/launcher_frame.h"

#include <GL/gl.h>

#include <cstdio>
#include <vector>

#include "platform/plat_file.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace {

void append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

int launcher_capture_png(const char* path, int width, int height)
{
    bool ok = false;
    if (path && *path && width >= 1 && height >= 1) {
        std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
        for (int y = 0; y < height; y++) {
            const unsigned char* src = rgba.data() + size_t(height - 1 - y) * size_t(width) * 4;
            unsigned char* dst = rgb.data() + size_t(y) * size_t(width) * 3;
            for (int x = 0; x < width; x++)
                for (int c = 0; c < 3; c++)
                    dst[x * 3 + c] = src[x * 4 + c];
        }
        std::vector<unsigned char> png;
        ok = stbi_write_png_to_func(append, &png, width, height, 3, rgb.data(), width * 3) != 0 &&
             plat_file_write_atomic(path, png.data(), png.size()) == 1;
    }
    if (width < 1 || height < 1)
        return 0;
    if (ok)
        std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    else
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path ? path : "");
    return ok ? 1 : 0;
}
