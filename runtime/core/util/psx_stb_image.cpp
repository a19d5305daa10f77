// stb_image's PNG and JPEG decoders (Debian's libstb-dev), compiled once for the whole program:
// the window icon and the texture-replacement image decoder (render/textures) call it.
// runtime/core/util/CMakeLists.txt builds this file without the sanitizer's non-null argument
// check: for a PNG whose first IDAT chunk is empty (which is valid) the library copies zero
// bytes into a buffer it has not allocated yet, harmless but counted as undefined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
