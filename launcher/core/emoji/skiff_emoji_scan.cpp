// Emoji sequence scanner (see skiff_emoji.h): a tolerant UTF-8 decoder, the code-point classes
// and the element and sequence rules. Pure functions over the caller's bytes.
#include "launcher/core/emoji/skiff_emoji.h"

#include <algorithm>
#include <iterator>

namespace {

// Finds the next emoji sequence in a run of bytes and gives its offset and byte length; a second
// entry point turns an eight-byte flag into its two letters. skiff_emoji_scan tries scan_element
// at one code point after another and, after a hit, joins further elements over U+200D.
// scan_element picks its rule from the first code point's class, tested against fixed ranges and
// two sorted tables, then takes what may follow. Decoding goes through Cursor, which stops at the
// given length, so the text needs no terminating null. A byte count of 0 means "not there", and
// nothing is kept between calls.
struct CpRange {
    uint32_t lo, hi;
};

// Emoji by default (U+1F7F0, of Emoji 14, with the older runs).
const CpRange k_presentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Emoji only with U+FE0F after them (the presentation set is tested first).
const CpRange k_text_default[] = {
    {0xA9, 0xA9},       {0xAE, 0xAE},       {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328},   {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620},   {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A},   {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2692},   {0x2694, 0x2697},   {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0},   {0x26A2, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3},   {0x26E9, 0x26E9},   {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704},   {0x2708, 0x2709},   {0x270C, 0x270D},
    {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},   {0x2763, 0x2764},
    {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

constexpr uint32_t k_vs16 = 0xFE0F;
constexpr uint32_t k_keycap = 0x20E3;
constexpr uint32_t k_zwj = 0x200D;
constexpr uint32_t k_cancel_tag = 0xE007F;
constexpr uint32_t k_replacement = 0xFFFD;

// The table must be sorted by lo and free of overlaps, because only the range just before the
// first one that starts after cp is looked at. For 0x23EE in k_presentation the search stops at
// 0x23F0, the range before it ends at 0x23EC, and the answer is false.
template <size_t N> bool in_set(const CpRange (&set)[N], uint32_t cp)
{
    const CpRange* it = std::upper_bound(std::begin(set), std::end(set), cp,
                                         [](uint32_t v, const CpRange& r) { return v < r.lo; });
    // A code point below the first range leaves the iterator at the beginning, so that test has to
    // come before the step back.
    return it != std::begin(set) && cp <= (it - 1)->hi;
}

bool is_keycap_base(uint32_t cp) { return cp == '#' || cp == '*' || (cp >= '0' && cp <= '9'); }
bool is_regional(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
bool is_skin_tone(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }
bool is_tag(uint32_t cp) { return cp >= 0xE0020 && cp <= 0xE007E; }
bool is_emoji_text_default(uint32_t cp) { return in_set(k_text_default, cp); }

bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// One code point from the bytes that remain; overlong forms and surrogates pass, anything
// else malformed is U+FFFD over one byte. 0 bytes when nothing is left.
uint64_t utf8_decode(const uint8_t* p, uint64_t left, uint32_t* cp)
{
    if (left == 0)
        return 0;
    const uint8_t b = p[0];
    uint64_t n = 0;
    uint32_t v = 0;
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    if (b >= 0xC0 && b <= 0xDF) {
        n = 2;
        v = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        v = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF7) {
        n = 4;
        v = b & 0x07;
    }
    // n is still 0 for a stray continuation byte and for a lead byte of 0xF8 or more. A sequence
    // cut off by the end of the bytes ends here too, and using up one byte lets decoding resume at
    // the next.
    if (n == 0 || left < n) {
        *cp = k_replacement;
        return 1;
    }
    for (uint64_t i = 1; i < n; i++) {
        if (!is_continuation(p[i])) {
            *cp = k_replacement;
            return 1;
        }
        // Six payload bits join per byte: F0 9F 87 A6 runs through 0, 0x1F and 0x7C7 to 0x1F1E6.
        v = (v << 6) | (p[i] & 0x3F);
    }
    *cp = v;
    return n;
}

// Borrows the caller's bytes, which must outlive it. Positions are absolute offsets into text, and
// one past the end is allowed.
struct Cursor {
    const uint8_t* text;
    uint64_t len;
    // The code point at pos and its byte count (0 past the end).
    uint64_t at(uint64_t pos, uint32_t* cp) const { return pos < len ? utf8_decode(text + pos, len - pos, cp) : 0; }
    // The byte count of cp at pos when it is there, else 0.
    uint64_t take(uint64_t pos, uint32_t want) const
    {
        uint32_t cp = 0;
        const uint64_t n = at(pos, &cp);
        return n && cp == want ? n : 0;
    }
};

// The bytes of one element at pos, or 0.
uint64_t scan_element(const Cursor& c, uint64_t pos)
{
    uint32_t first = 0;
    const uint64_t n0 = c.at(pos, &first);
    if (n0 == 0)
        return 0;
    uint64_t end = pos + n0;
    uint32_t cp = 0;
    if (is_keycap_base(first)) {
        // The selector is optional but the keycap mark is not: "1", U+FE0F, U+20E3 gives 1 + 3 + 3
        // = 7 bytes, while a plain digit gives 0 and stays text.
        end += c.take(end, k_vs16);
        const uint64_t k = c.take(end, k_keycap);
        return k ? end + k - pos : 0;
    }
    if (is_regional(first)) {
        const uint64_t n = c.at(end, &cp);
        // Indicators pair from the left, and one without a partner still counts as an element of 4
        // bytes. Three in a row give 8 bytes, then 4 when the caller scans on from there.
        return (n && is_regional(cp) ? end + n : end) - pos;
    }
    if (in_set(k_presentation, first)) {
        end += c.take(end, k_vs16);
        // The skin tones lie inside the presentation range 0x1F300 to 0x1F64F, so a tone standing
        // alone is an element. It must not take a second tone as its modifier.
        if (!is_skin_tone(first)) {
            const uint64_t n = c.at(end, &cp);
            if (n && is_skin_tone(cp))
                end += n;
        }
        // Tags count only as a closed run: at least one tag, then U+E007F. Without that end mark
        // the element stops before the first tag, and end is left as it was.
        uint64_t run = end, n = 0;
        while ((n = c.at(run, &cp)) != 0 && is_tag(cp))
            run += n;
        if (run > end && (n = c.take(run, k_cancel_tag)) != 0)
            end = run + n;
        return end - pos;
    }
    if (is_emoji_text_default(first)) {
        // U+FE0F makes it an emoji; so does a skin tone straight after it (a modifier
        // sequence, which Unicode presents as emoji without the selector).
        const uint64_t v = c.take(end, k_vs16);
        end += v;
        // U+2764 alone gives 0 and with U+FE0F 6 bytes; U+261D with a tone directly after it gives
        // 3 + 4 = 7.
        const uint64_t n = c.at(end, &cp);
        if (n && is_skin_tone(cp))
            end += n;
        else if (!v)
            return 0;
        return end - pos;
    }
    return 0;
}

} // namespace

// On 0 the outputs are left unwritten. A start inside a character does no harm to the walk: its
// remaining continuation bytes decode as one-byte replacements until the next lead byte.
int skiff_emoji_scan(const char* text, uint64_t len, uint64_t start, uint64_t* out_start, uint64_t* out_len)
{
    if (!text || !out_start || !out_len)
        return 0;
    const Cursor c{reinterpret_cast<const uint8_t*>(text), len};
    for (uint64_t pos = start; pos < len;) {
        uint64_t n = scan_element(c, pos);
        if (n == 0) {
            uint32_t cp = 0;
            // The step covers the whole code point, so the next try does not begin in the middle
            // of a character.
            pos += std::max<uint64_t>(1, c.at(pos, &cp));
            continue;
        }
        for (;;) {
            // A joiner is taken only together with a complete element after it, so a trailing
            // U+200D stays outside the result. Two four-byte emoji joined this way give 4 + 3 + 4
            // = 11 bytes.
            const uint64_t j = c.take(pos + n, k_zwj);
            const uint64_t next = j ? scan_element(c, pos + n + j) : 0;
            if (!next)
                break;
            n += j + next;
        }
        *out_start = pos;
        *out_len = n;
        return 1;
    }
    return 0;
}

// The regional indicators are F0 9F 87 followed by A6 to BF, so the last byte minus 0xA6 is the
// letter's index: A9 and AA give 'D' and 'E'. Either output may be null when only the check or one
// letter is wanted.
int skiff_emoji_flags_code(const char* text, uint64_t len, char* out_first, char* out_second)
{
    if (!text || len != 8)
        return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    for (int i = 0; i < 8; i += 4)
        if (p[i] != 0xF0 || p[i + 1] != 0x9F || p[i + 2] != 0x87 || p[i + 3] < 0xA6 || p[i + 3] > 0xBF)
            return 0;
    if (out_first)
        *out_first = char('A' + (p[3] - 0xA6));
    if (out_second)
        *out_second = char('A' + (p[7] - 0xA6));
    return 1;
}
