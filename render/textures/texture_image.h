// Replacement images in memory: recognises PNG, JPEG and WebP by their first bytes, measures
// them against fixed limits from the header alone (so an oversized image is refused before any
// pixel memory is taken) and decodes them to 8-bit RGBA. PNG and JPEG go through stb_image
// (compiled once in runtime/core/util), WebP through libwebp; animated WebP is refused. The
// folder-layout pack's worker decodes with it; it keeps no state, so any thread may call it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/core/cpu/cpu_state.h"

enum : s32 { TEXTURE_IMAGE_PNG = 0, TEXTURE_IMAGE_JPEG = 1, TEXTURE_IMAGE_WEBP = 2 };

// Limits every image is held to: the encoded size, the side, the pixel count.
constexpr size_t TEXTURE_IMAGE_MAX_ENCODED_BYTES = 67108864;
constexpr s32 TEXTURE_IMAGE_MAX_SIDE = 8192;
constexpr u64 TEXTURE_IMAGE_MAX_PIXELS = 16777216;

struct TextureImageProbe {
    s32 width, height;
    s32 format; // TEXTURE_IMAGE_PNG, _JPEG or _WEBP
};

// width x height x 4 bytes (red, green, blue, alpha), top row first, rows back to back.
struct DecodedTextureImage {
    u32 width, height;
    std::vector<u8> rgba;
};

// Recognises and measures the image without decoding it. probe is zeroed and error emptied
// first; on failure probe stays zero and error holds the message. The decoded size must fit
// max_rgba_bytes.
bool texture_image_probe(const u8* data, size_t length, size_t max_rgba_bytes, TextureImageProbe& probe,
                         std::string& error);

// The same checks, then the pixels. image is emptied and error cleared first; on failure the
// image stays empty and error holds the message. Never throws.
bool texture_image_decode(const u8* data, size_t length, size_t max_rgba_bytes, DecodedTextureImage& image,
                          std::string& error);

// The whole image file at path (UTF-8) in bytes; false when it cannot be opened or read, is
// empty or is larger than TEXTURE_IMAGE_MAX_ENCODED_BYTES. Throws only when memory runs out.
bool texture_image_read_file(const std::string& path, std::vector<u8>& bytes);
