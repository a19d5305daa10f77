// Differential fuzz target for the archive inflater against zlib's raw inflate (a reference
// only; the product has no compression library). Whenever zlib ends a final block having
// made N bytes (at most 1 MiB), inflate_deflate with expected size N must succeed with the
// same bytes. With the expected size the first two input bytes give, it must never write
// past that size (the output is sized exactly, so a write past it is a heap overflow).
#include "mods/packages/mod_inflate.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t k_most = 1 << 20;

// zlib's bytes for the stream, or false when it does not end a final block.
bool zlib_inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    static std::vector<uint8_t> room(k_most); // one buffer for every run: no 1 MiB clear each
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    z.next_out = room.data();
    z.avail_out = uInt(room.size());
    const int rc = inflate(&z, Z_FINISH);
    out.assign(room.begin(), room.begin() + (room.size() - z.avail_out));
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> reference, ours;
    if (zlib_inflate(data, size, reference)) {
        if (!CorvaneV4::inflate_deflate(data, size, reference.size(), ours) || ours != reference)
            std::abort();
    }
    if (size >= 2) {
        const size_t expected = size_t(data[0]) | size_t(data[1]) << 8;
        std::vector<uint8_t> fresh;
        if (CorvaneV4::inflate_deflate(data + 2, size - 2, expected, fresh) && fresh.size() != expected)
            std::abort();
    }
    return 0;
}
