// Fuzz target for the replacement-image probe and decoder: any bytes are an image or refused
// with a message; the probe and the decode agree on the size, which stays within the limits
// and the budget (16 MiB here, to keep runs fast), and the pixels fill it exactly.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "render/textures/texture_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t k_budget = 16u << 20;
    TextureImageProbe probe{};
    std::string error;
    const bool probed = texture_image_probe(data, size, k_budget, probe, error);
    if (probed != error.empty())
        std::abort();
    if (!probed && (probe.width || probe.height || probe.format))
        std::abort();
    DecodedTextureImage image{};
    std::string decode_error;
    const bool decoded = texture_image_decode(data, size, k_budget, image, decode_error);
    if (decoded != decode_error.empty() || (decoded && !probed) || (!probed && decode_error != error))
        std::abort();
    if (!decoded) {
        if (image.width || image.height || !image.rgba.empty())
            std::abort();
        return 0;
    }
    if (s32(image.width) != probe.width || s32(image.height) != probe.height
        || image.rgba.size() != size_t(image.width) * image.height * 4 || image.rgba.size() > k_budget
        || image.width > 8192 || image.height > 8192)
        std::abort();
    return 0;
}
