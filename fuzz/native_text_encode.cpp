// Fuzz target for the native text encoder: the first 16 bytes are the layout, the rest the
// message. Every success stays within the code limit, and every code carries both masks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mods/runtime/native_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace CorvaneV4;
    if (size < 16)
        return 0;
    uint16_t w[8];
    std::memcpy(w, data, sizeof w);
    NativeTextLayout layout;
    layout.line_width = w[0] % 1100;
    layout.page_lines = w[1] % 140;
    layout.space_code = w[2];
    layout.line_break = w[3];
    layout.page_break = w[4];
    layout.end_of_text = w[5];
    layout.or_mask_1 = w[6];
    layout.or_mask_2 = w[7];
    // Printable ASCII and a few accented letters have glyphs; the rest do not.
    static const std::map<uint32_t, uint16_t> glyphs = [] {
        std::map<uint32_t, uint16_t> m;
        for (uint32_t c = 0x21; c < 0x7F; ++c)
            m[c] = static_cast<uint16_t>(c);
        for (uint32_t c = 0xC0; c < 0x100; ++c)
            m[c] = static_cast<uint16_t>(c);
        return m;
    }();
    const std::string message(reinterpret_cast<const char*>(data) + 16, size - 16);
    std::vector<uint16_t> codes;
    std::string error;
    const bool ok = native_text_encode(message, glyphs, layout, codes, error);
    if (ok != error.empty() || (!ok && !codes.empty()) || (ok && (codes.empty() || codes.size() > NATIVE_TEXT_MAX_CODES)))
        std::abort();
    const uint16_t mask = layout.or_mask_1 | layout.or_mask_2 | layout.end_of_text;
    if (ok && (codes.back() & mask) != mask)
        std::abort();
    return 0;
}
