// Fuzz target for the cartridge patch appliers. Input: one mode byte, a 2-byte little-endian
// source length, the source, then the patch. Mode bits 0-1 pick ips_apply, bps_apply or
// rom_patch_apply; with bit 2 set the BPS footer's source and patch CRC-32s are made right
// first, so inputs get past the checksums into the actions. The output, when there is one,
// is read whole and must stay within the applier's limit.
#include "launcher/core/launcher_checksums.h"
#include "launcher/core/launcher_rom_patch.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void put_le32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t mode = data[0];
    size_t source_length = (size_t)data[1] | (size_t)data[2] << 8;
    data += 3;
    size -= 3;
    if (source_length > size)
        source_length = size;
    const std::vector<uint8_t> source(data, data + source_length);
    std::vector<uint8_t> patch(data + source_length, data + size);
    if ((mode & 4) && patch.size() >= 12) {
        put_le32(&patch[patch.size() - 12], skiffui_crc32_compute(source.data(), source.size()));
        put_le32(&patch[patch.size() - 4], skiffui_crc32_compute(patch.data(), patch.size() - 4));
    }
    int (*apply)(const uint8_t*, size_t, const uint8_t*, size_t, uint8_t**, size_t*) =
        (mode & 3) == 0 ? ips_apply : (mode & 3) == 1 ? bps_apply : rom_patch_apply;
    uint8_t* out = nullptr;
    size_t out_length = 0;
    if (apply(source.data(), source.size(), patch.data(), patch.size(), &out, &out_length)) {
        if (out_length > k_rom_patch_max_output)
            std::abort();
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < out_length; i += 4096)
            sum = sum + out[i];
        std::free(out);
    }
    return 0;
}
