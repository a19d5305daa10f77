// Texts for the 8 x 8 font (see host_font8x8.h): UTF-8 decoded, and every character the font
// lacks replaced by the ASCII a reader takes for it, so a message written with typographic
// punctuation ("Rewind is off — enable it in Settings") reads as meant and not as "???".
#include "host/host_font8x8.h"

#include <cstring>

namespace {

struct Stand {
    u32 code;
    const char* ascii;
};

// Punctuation and symbols outside Latin-1's letters, sorted by code point.
constexpr Stand k_stands[] = {
    {0x00A0, " "},   {0x00A9, "(c)"}, {0x00AB, "\""},  {0x00AD, "-"},   {0x00AE, "(R)"}, {0x00B0, "o"},
    {0x00B1, "+-"},  {0x00B7, "."},   {0x00BB, "\""},  {0x00D7, "x"},   {0x00F7, "/"},   {0x2002, " "},
    {0x2003, " "},   {0x2009, " "},   {0x200A, " "},   {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},
    {0x2013, "-"},   {0x2014, "-"},   {0x2015, "-"},   {0x2018, "'"},   {0x2019, "'"},   {0x201A, ","},
    {0x201B, "'"},   {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""},  {0x2022, "*"},
    {0x2026, "..."}, {0x202F, " "},   {0x2032, "'"},   {0x2033, "\""},  {0x2039, "<"},   {0x203A, ">"},
    {0x2122, "TM"},  {0x2190, "<-"},  {0x2191, "^"},   {0x2192, "->"},  {0x2193, "v"},   {0x2212, "-"},
    {0x2264, "<="},  {0x2265, ">="},  {0x2713, "v"},   {0x2715, "x"},   {0x2717, "x"},
};

// Latin-1's letters U+00C0..U+00FF as their base letter; the signs among them are in the
// table above (a space here means "look there").
constexpr char k_latin1_letters[] = "AAAAAAACEEEEIIII"
                                    "DNOOOOO OUUUUYTs"
                                    "aaaaaaaceeeeiiii"
                                    "dnooooo ouuuuyty";

char latin1_letter(u32 code) { return code >= 0xC0 && code <= 0xFF ? k_latin1_letters[code - 0xC0] : ' '; }

const char* stand_for(u32 code)
{
    size_t lo = 0, hi = sizeof k_stands / sizeof k_stands[0];
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (k_stands[mid].code == code)
            return k_stands[mid].ascii;
        if (k_stands[mid].code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return "?";
}

// One character of UTF-8 from p and the bytes it took (at least 1). A sequence that is not
// well formed (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, a
// cut-off sequence) is one 0xFFFD for its longest well-formed start, as Unicode recommends.
u32 next_code(const u8* p, size_t* used)
{
    const u8 b = p[0];
    *used = 1;
    if (b < 0x80)
        return b;
    int extra = 0;
    u8 lo = 0x80, hi = 0xBF; // the second byte's range, narrower where a form would be overlong
    if (b >= 0xC2 && b <= 0xDF)
        extra = 1;
    else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2;
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0xFFFD;
    }
    u32 code = b & (0x3Fu >> extra);
    for (int i = 1; i <= extra; i++) {
        const u8 c = p[i];
        if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF))
            return 0xFFFD;
        code = code << 6 | (c & 0x3Fu);
        *used = size_t(i) + 1;
    }
    return code;
}

} // namespace

size_t font8x8_fold_text(const char* text, char* out, size_t cap)
{
    if (!out || cap == 0)
        return 0;
    size_t n = 0;
    const u8* p = reinterpret_cast<const u8*>(text ? text : "");
    while (*p && n + 1 < cap) {
        size_t used = 1;
        const u32 code = next_code(p, &used);
        p += used;
        // Line breaks are the callers' own; every other control character has no stand-in.
        if ((code >= 32 && code <= 126) || code == '\n') {
            out[n++] = char(code);
            continue;
        }
        if (const char letter = latin1_letter(code); letter != ' ') {
            out[n++] = letter;
            continue;
        }
        for (const char* s = code < 0x80 || code == 0xFFFD ? "?" : stand_for(code); *s && n + 1 < cap; s++)
            out[n++] = *s;
    }
    out[n] = 0;
    return n;
}
