// The replacement-image probe and decoder (see texture_image.h). Every limit is checked on the
// header before a pixel buffer exists; the decoders' own buffers are released on every path.
#include "render/textures/texture_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <stb/stb_image.h>
#include <webp/decode.h>

namespace {

const u8 k_png_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

bool fail(std::string& error, const char* message)
{
    try {
        error = message;
    } catch (...) {
        error.clear();
    }
    return false;
}

// stb_image measures and decodes through an int length; the encoded limit keeps it in range.
static_assert(TEXTURE_IMAGE_MAX_ENCODED_BYTES <= size_t(2147483647));

// stb_image trusts a JPEG's Huffman tables in two ways: it builds each table from the 16 code
// counts of a DHT segment into arrays of 256 codes without checking that the counts fit (a
// table declaring more writes past its arrays), and a scan may decode with a table no DHT
// segment defined (the decoder then indexes with whatever the memory held). This walks the
// markers the way the library reads them (segments by their lengths, entropy-coded data up to
// the first 0xFF followed by a byte other than 0x00, 0xFF or a restart marker, bytes that are
// no marker skipped) and is false for a table of more than 256 codes or a scan using a table
// not defined before it: a baseline scan uses both tables of each component, a progressive
// scan the DC table in a first DC pass, none in a DC refinement and the AC table otherwise.
// Wherever the walk cannot go on, the library stops reading markers too.
bool jpeg_huffman_tables_fit(const u8* data, size_t length)
{
    size_t at = 2; // behind the start-of-image marker
    const auto get8 = [&]() -> u32 { return at < length ? data[at++] : 0; }; // 0 past the end, as the library
    const auto get16 = [&]() -> u32 {
        const u32 high = get8();
        return (high << 8) | get8();
    };
    constexpr u32 k_none = 0x100;
    const auto marker = [&]() -> u32 {
        u32 x = get8();
        if (x != 0xFF)
            return k_none;
        while (x == 0xFF)
            x = get8();
        return x;
    };
    u32 defined = 0;  // DC table n is bit n, AC table n bit 4 + n
    int progressive = -1; // from the first frame header; -1 before it
    u32 m = marker();
    while (at < length || m != k_none) {
        if (m == k_none) {
            m = marker();
            continue;
        }
        if (m == 0xD9 || m == 0x00)
            return true;
        if (m >= 0xD0 && m <= 0xD7) {
            m = marker();
            continue;
        }
        const size_t start = at;
        const u32 segment = get16();
        if (segment < 2)
            return true;
        if (m == 0xC4) {
            s64 left = s64(segment) - 2;
            while (left > 0 && at < length) {
                const u32 table = get8(); // class (0 DC, 1 AC) and number (0-3)
                if ((table >> 4) > 1 || (table & 15) > 3)
                    return true;
                u32 codes = 0;
                for (int i = 0; i < 16; i++)
                    codes += get8();
                if (codes > 256)
                    return false;
                defined |= 1u << ((table >> 4) * 4 + (table & 15));
                at = std::min(length, at + codes);
                left -= 17 + s64(codes);
            }
        }
        if (progressive < 0 && (m == 0xC0 || m == 0xC1 || m == 0xC2))
            progressive = m == 0xC2;
        if (m == 0xDA) {
            if (progressive < 0)
                return true;
            const u32 components = get8();
            u32 used = 0;
            for (u32 i = 0; i < components && at < length; i++) {
                get8(); // component id
                const u32 tables = get8();
                used |= (1u << ((tables >> 4) & 3)) | (16u << (tables & 3));
            }
            const u32 spectrum_start = get8();
            get8(); // spectrum end
            const u32 approximation_high = get8() >> 4;
            if (progressive) {
                if (spectrum_start != 0)
                    used &= 0xF0;
                else
                    used &= approximation_high == 0 ? 0x0F : 0;
            }
            if ((used & defined) != used)
                return false;
        }
        at = std::min(length, start + segment);
        if (m == 0xDA) {
            // Entropy-coded data: a 0xFF is followed by a stuffed 0x00, fill bytes or a marker.
            for (m = k_none; at < length && m == k_none;) {
                if (data[at++] != 0xFF)
                    continue;
                u32 c = get8();
                while (c == 0xFF && at < length)
                    c = get8();
                if (c != 0x00 && c != 0xFF && !(c >= 0xD0 && c <= 0xD7))
                    m = c;
            }
            continue;
        }
        m = marker();
    }
    return true;
}


// stb_image sizes its buffer for a PNG's image data by each IDAT chunk's declared length before
// it reads the chunk, so a file of a few bytes declaring 2 GiB of data asks for 2 GiB. Every
// chunk up to IEND must fit in the file (its length, type and data; the library never reads
// IEND's CRC), else the library would fail reading it anyway: refused before it allocates.
bool png_chunks_fit(const u8* data, size_t length)
{
    for (size_t at = 8; length - at >= 8;) {
        const u32 size = u32(data[at]) << 24 | u32(data[at + 1]) << 16 | u32(data[at + 2]) << 8 | data[at + 3];
        if (size > length - at - 8)
            return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return true;
        at += 8 + size_t(size);
        if (length - at < 4)
            return true;
        at += 4; // CRC
    }
    return true;
}

} // namespace

bool texture_image_probe(const u8* data, size_t length, size_t max_rgba_bytes, TextureImageProbe& probe,
                         std::string& error)
{
    probe = TextureImageProbe{};
    error.clear();
    if (!data || length == 0)
        return fail(error, "texture image is empty");
    if (length > TEXTURE_IMAGE_MAX_ENCODED_BYTES)
        return fail(error, "texture image exceeds 64 MiB encoded limit");
    int w = 0, h = 0;
    s32 format = 0;
    if (length >= 8 && std::memcmp(data, k_png_signature, 8) == 0) {
        int channels = 0;
        if (!stbi_info_from_memory(data, int(length), &w, &h, &channels))
            return fail(error, "malformed PNG texture image header");
        format = TEXTURE_IMAGE_PNG;
    } else if (length < 2) {
        return fail(error, "texture image must be PNG, JPEG, or WebP");
    } else if (data[0] == 0xFF && data[1] == 0xD8) {
        int channels = 0;
        if (!jpeg_huffman_tables_fit(data, length) || !stbi_info_from_memory(data, int(length), &w, &h, &channels))
            return fail(error, "malformed JPEG texture image header");
        format = TEXTURE_IMAGE_JPEG;
    } else if (length >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(data, length, &features) != VP8_STATUS_OK)
            return fail(error, "malformed WebP texture image header");
        if (features.has_animation)
            return fail(error, "animated WebP texture images are unsupported");
        w = features.width;
        h = features.height;
        format = TEXTURE_IMAGE_WEBP;
    } else {
        return fail(error, "texture image must be PNG, JPEG, or WebP");
    }
    if (w < 1 || h < 1 || w > TEXTURE_IMAGE_MAX_SIDE || h > TEXTURE_IMAGE_MAX_SIDE)
        return fail(error, "texture image dimensions exceed 8192 pixels per side");
    const u64 pixels = u64(w) * u64(h);
    if (pixels > TEXTURE_IMAGE_MAX_PIXELS || pixels * 4 > max_rgba_bytes)
        return fail(error, "texture image exceeds decoded RGBA budget (maximum 64 MiB)");
    probe = TextureImageProbe{w, h, format};
    return true;
}

bool texture_image_decode(const u8* data, size_t length, size_t max_rgba_bytes, DecodedTextureImage& image,
                          std::string& error)
{
    image.width = image.height = 0;
    std::vector<u8>().swap(image.rgba);
    TextureImageProbe probe;
    if (!texture_image_probe(data, length, max_rgba_bytes, probe, error))
        return false;
    const size_t bytes = size_t(probe.width) * size_t(probe.height) * 4;
    std::vector<u8> rgba;
    if (probe.format == TEXTURE_IMAGE_WEBP) {
        try {
            rgba.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            return fail(error, "texture image allocation failed");
        }
        if (!WebPDecodeRGBAInto(data, length, rgba.data(), bytes, probe.width * 4))
            return fail(error, "malformed WebP texture image payload");
    } else {
        if (probe.format == TEXTURE_IMAGE_PNG && !png_chunks_fit(data, length))
            return fail(error, "malformed PNG/JPEG texture image payload");
        int w = 0, h = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(data, int(length), &w, &h, &channels, 4);
        if (!pixels)
            return fail(error, "malformed PNG/JPEG texture image payload");
        if (w != probe.width || h != probe.height) {
            stbi_image_free(pixels);
            return fail(error, "texture dimensions changed during decode");
        }
        try {
            rgba.assign(pixels, pixels + bytes);
        } catch (const std::bad_alloc&) {
            stbi_image_free(pixels);
            return fail(error, "texture image allocation failed");
        }
        stbi_image_free(pixels);
    }
    image.width = u32(probe.width);
    image.height = u32(probe.height);
    image.rgba = std::move(rgba);
    return true;
}

bool texture_image_read_file(const std::string& path, std::vector<u8>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size > 0 && u64(size) <= TEXTURE_IMAGE_MAX_ENCODED_BYTES && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
}
