// The native text of a translation mod: the JSON catalogue of translated messages (loaded and
// checked), strict UTF-8 decoding, the encoder into the game's 16-bit character codes with its
// line and page layout, and accented glyphs composed into the game's 4-bit font atlas. It knows
// nothing of the game: the glyph map, the layout and the atlas come from the game layer.
// Words: a "code" is one 16-bit character code of the game; a "cell" is one glyph's rectangle of
// the atlas. No shared state; every failure leaves no partial result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace CorvaneV4 {

inline constexpr std::size_t NATIVE_TEXT_MAX_CATALOG_BYTES = 8u * 1024u * 1024u;
inline constexpr std::size_t NATIVE_TEXT_MAX_ID_BYTES = 160;
inline constexpr std::size_t NATIVE_TEXT_MAX_CODES = 32768;

struct NativeTextEntry {
    std::string id;
    std::string original;
    std::string translation;
    std::string source_sha256;
};

class NativeTextCatalog {
public:
    // Replaces the catalogue with the file's entries; an empty `language` accepts any. On
    // failure the catalogue is empty and `error` says why.
    bool load(const std::string& json_text, const std::string& language, std::string& error);
    const NativeTextEntry* find(const std::string& id) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::map<std::string, NativeTextEntry> entries_;
};

// Strict UTF-8 (no NUL, overlong forms, surrogates or values above U+10FFFF).
bool native_text_utf8(const std::string& text, std::vector<uint32_t>& code_points, std::string& error);

struct NativeTextLayout {
    uint32_t line_width = 0;
    uint32_t page_lines = 0;
    uint16_t space_code = 0;
    uint16_t line_break = 0;
    uint16_t page_break = 0;
    uint16_t end_of_text = 0;
    uint16_t or_mask_1 = 0;
    uint16_t or_mask_2 = 0;
};

// `codes` is emptied first and filled only on success.
bool native_text_encode(const std::string& message, const std::map<uint32_t, uint16_t>& glyphs,
                        const NativeTextLayout& layout, std::vector<uint16_t>& codes, std::string& error);

// 4 bits per pixel, two pixels a byte, the even pixel in the low nibble, rows of `width` pixels.
struct NativeFontAtlas {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t cell_width = 0;
    uint32_t cell_height = 0;
    std::vector<uint8_t> pixels;
};

enum NativeGlyphMark : uint32_t {
    NATIVE_MARK_ACUTE = 0,
    NATIVE_MARK_TILDE = 1,
    NATIVE_MARK_DIAERESIS = 2,
    NATIVE_MARK_INVERTED = 3,
    NATIVE_MARK_GRAVE = 4,
    NATIVE_MARK_CIRCUMFLEX = 5,
    NATIVE_MARK_CEDILLA = 6,
};

// Draws glyph `src` with `mark` into the empty cell `dst`, its first `strip_rows` rows cleared
// first. The atlas is changed only on success.
bool native_font_compose(NativeFontAtlas& atlas, uint16_t src, uint16_t dst, uint32_t mark, std::string& error,
                         uint32_t strip_rows = 0);

} // namespace CorvaneV4
