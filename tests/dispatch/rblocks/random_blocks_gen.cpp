// Writes the random block image (random_blocks.h) as a raw little-endian file for recomp:
// random_blocks_gen OUT.bin
#include <cstdio>

#include "tests/dispatch/rblocks/random_blocks.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: random_blocks_gen OUT.bin\n");
        return 2;
    }
    const rblocks::Image img = rblocks::random_block_image();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    for (u32 w : img.words) {
        const unsigned char b[4] = {u8(w), u8(w >> 8), u8(w >> 16), u8(w >> 24)};
        if (std::fwrite(b, 1, 4, f) != 4) {
            std::perror(argv[1]);
            std::fclose(f);
            return 1;
        }
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
