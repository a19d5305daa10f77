// stb_image's PNG, JPEG and TGA decoders (Debian's libstb-dev), compiled once for the whole program:
// the window icon, the texture-replacement image decoder (render/textures) and the
// launcher's images (TGA artwork) call it.
// runtime/core/util/CMakeLists.txt builds this file without two of the sanitizer's checks, for
// library behaviour that is harmless but counted as undefined: the non-null argument check (for
// a PNG whose first IDAT chunk is empty, which is valid, the library copies zero bytes into a
// buffer it has not allocated yet) and the shift check (a corrupt JPEG scan drives the bit
// reader's count below zero, and the next byte is shifted by 32: the scan decodes to garbage
// pixels, nothing is indexed by it). The memory checks stay on; the table faults the library
// does not catch are refused before it runs (render/textures/texture_image.cpp).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
