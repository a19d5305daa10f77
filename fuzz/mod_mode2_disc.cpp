// ISO 9660 look-ups over raw Mode 2 donor bytes a user supplies: any bytes and any path
// must be refused or served within the donor. The input is a path line, then the bodies.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mods/runtime/mod_donor_media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input may come with no buffer at all, which memchr must not be given.
    const uint8_t* newline
        = size ? static_cast<const uint8_t*>(std::memchr(data, '\n', size < 128 ? size : 128)) : nullptr;
    std::string path = "DATA/SUB/DEEP.BIN;1";
    if (newline) {
        path.assign(reinterpret_cast<const char*>(data), size_t(newline - data));
        size -= size_t(newline - data) + 1;
        data = newline + 1;
    }
    // An exact copy, so reads past the end are seen.
    std::vector<uint8_t> bodies(data, data + size - size % CorvaneV4::MOD_MODE2_BODY_BYTES);
    const CorvaneV4::ModMode2Disc disc{bodies.data(), bodies.size()};
    uint32_t lba = 0, length = 0;
    if (disc.find(path, lba, length) && (uint64_t(lba) * CorvaneV4::MOD_MODE2_BODY_BYTES >= bodies.size() || length == 0))
        __builtin_trap();
    std::vector<uint8_t> out;
    if (disc.read(path, out) && out.size() != length)
        __builtin_trap();
    return 0;
}
