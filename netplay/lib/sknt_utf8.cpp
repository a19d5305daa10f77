// Decoding by the table of well-formed byte sequences (Unicode's Table 3-7).
#include "netplay/lib/sknt_utf8.h"

int sknt_utf8_decode(const char* text, size_t size, int* cp)
{
    if (!size)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned b0 = p[0];
    if (b0 < 0x80) {
        *cp = int(b0);
        return 1;
    }
    int need;
    // Bounds for the second byte only. Four lead bytes narrow them: E0 and F0 to refuse overlong
    // forms, ED to refuse surrogates, F4 to stay within U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF, value;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return -1;
    }
    // Keeps the loop below from reading past size when a sequence is cut off.
    if (size < size_t(need) + 1)
        return -1;
    for (int i = 1; i <= need; ++i) {
        const unsigned b = p[i];
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF))
            return -1;
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    *cp = int(value);
    return need + 1;
}

int sknt_utf8_encode(int cp, char out[4])
{
    const unsigned c = unsigned(cp);
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

size_t sknt_utf8_cut(const char* text, size_t size)
{
    // Looks at the first byte dropped, so text[size] must be readable. Cutting C3 A9 at 1 finds
    // A9, a continuation byte, and moves back to 0.
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return size;
}
