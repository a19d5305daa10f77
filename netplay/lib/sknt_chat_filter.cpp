// The word filter: the list folded once, then a scan that tries only the words whose first
// folded code point is the current one (the words sorted by it, found by binary search).
#include "netplay/lib/sknt_chat_filter.h"

#include "netplay/lib/sknt_env.h"
#include "netplay/lib/sknt_utf8.h"

#include <algorithm>
#include <cstring>

namespace {

#include <sknt_chat_words.inc> // k_chat_words, k_chat_words_size: generated in the build tree

// Masks listed words by comparing folded code points instead of bytes. The word list is folded and
// sorted into s_words on first use. sknt_chat_filter_apply decodes the text into two arrays with
// the same indexes, s_own for the original code points and s_folded for their comparison forms. At
// each possible start it runs try_word over the candidates, stars the longest match in s_own, and
// finally encodes s_own back into the buffer. Loading a list replaces the words and the on/off
// state together.
constexpr int k_max_words = 1024;
constexpr int k_max_letters = 32;
constexpr int k_max_text = 1024;

// Only the first length entries of cp are set. Stored words have at least one letter, which the
// sort and the search by cp[0] rely on.
struct ChatWord {
    int cp[k_max_letters];
    int length;
    int anywhere;
};

ChatWord s_words[k_max_words];
int s_word_count = 0;
bool s_loaded = false;
bool s_switched_off = false;
int s_own[k_max_text];
int s_folded[k_max_text];

// Both list words and chat text go through this, so "H3LL0" and "hello" end up with the same code
// points.
int fold_ascii(int c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    switch (c) {
    case '!': case '1': return 'i';
    case '$': case '5': return 's';
    case '+': case '7': return 't';
    case '0': return 'o';
    case '3': return 'e';
    case '4': case '@': return 'a';
    case '|': return 'l';
    default: return c;
    }
}

// U+0100..U+017F: the last code point of each run and its letter.
struct FoldRun {
    int last;
    char letter;
};
// The runs must stay in ascending order, because the lookup takes the first one whose last is not
// below the code point: 0x107 passes 0x105 and stops at 0x10D, giving 'c'.
constexpr FoldRun k_latin_ext[] = {
    { 0x105, 'a' }, { 0x10D, 'c' }, { 0x111, 'd' }, { 0x11B, 'e' }, { 0x123, 'g' }, { 0x127, 'h' },
    { 0x131, 'i' }, { 0x135, 'j' }, { 0x138, 'k' }, { 0x142, 'l' }, { 0x14B, 'n' }, { 0x153, 'o' },
    { 0x159, 'r' }, { 0x161, 's' }, { 0x167, 't' }, { 0x173, 'u' }, { 0x175, 'w' }, { 0x178, 'y' },
    { 0x17E, 'z' }, { 0x17F, 's' },
};

bool is_separator(int cp)
{
    return (cp >= 0 && cp <= 96) || (cp >= 123 && cp <= 127) || cp == 0xA0 || cp == 0xA1 || cp == 0xB7 ||
           cp == 0xBF || (cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x303F) ||
           (cp >= 0xFF00 && cp <= 0xFF0F);
}

bool is_joiner(int cp)
{
    return cp == ' ' || cp == '\'' || cp == '*' || cp == ',' || cp == '-' || cp == '.' || cp == '_' ||
           cp == 0x2019 || cp == 0xA0;
}

// Comparing cp[0] alone lets the binary search use a key with no other field filled in. It must
// remain the order used by both the sort and the search.
bool word_less(const ChatWord& a, const ChatWord& b)
{
    return a.cp[0] < b.cp[0];
}

void load_from(const char* text, size_t size)
{
    s_word_count = 0;
    size_t at = 0;
    while (at < size && s_word_count < k_max_words) {
        size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        ChatWord& w = s_words[s_word_count];
        w.length = 0;
        w.anywhere = at < end && text[at] == '~';
        for (size_t p = at + (w.anywhere ? 1 : 0); p < end;) {
            int cp = 0;
            const int n = sknt_utf8_decode(text + p, end - p, &cp);
            if (n <= 0) {
                ++p; // an invalid byte is skipped
                continue;
            }
            p += size_t(n);
            // Blanks are dropped, so the list line "ab cd" is stored as "abcd"; letters after the
            // 32nd are ignored.
            if (cp == '\r' || cp == ' ' || w.length == k_max_letters)
                continue;
            w.cp[w.length++] = sknt_chat_fold(cp);
        }
        // A line without letters, such as a blank one or a lone "~", does not claim its slot, and
        // the next line overwrites it.
        if (w.length > 0)
            ++s_word_count;
        at = end + 1;
    }
    std::stable_sort(s_words, s_words + s_word_count, word_less);
    const char* sw = sknt_env_text("SKNT_CHAT_FILTER");
    // strchr also finds the terminating NUL, so without the sw[0] test an empty value would switch
    // the filter off.
    s_switched_off = sw && std::strchr("0FNfn", sw[0]) && sw[0];
    s_loaded = true;
}

void ensure_loaded()
{
    if (!s_loaded)
        load_from(reinterpret_cast<const char*>(k_chat_words), k_chat_words_size);
}

// Whether word w matches at u; *end is the position after the match.
bool try_word(const ChatWord& w, int u, int n, int* end)
{
    // A code point masked earlier is already '*' in s_own, which is a separator, so a word can
    // match directly behind a masked one.
    if (!w.anywhere && u > 0 && !is_separator(s_own[u - 1]))
        return false;
    int pos = u;
    for (int i = 0; i < w.length; ++i) {
        // Words of four or more letters match across joiners, so "w.o.r.d" matches "word". Shorter
        // ones must be unbroken, or ordinary neighbouring letters would match too easily.
        if (i > 0 && w.length >= 4) {
            while (pos < n && is_joiner(s_folded[pos]))
                ++pos;
        }
        if (pos >= n || s_folded[pos] != w.cp[i])
            return false;
        ++pos;
        // A repeated letter is swallowed unless the word itself wants the same letter next. For
        // "hello" the first l takes one and the second takes the rest, so "helllo" matches while
        // "helo" does not.
        if (!(i + 1 < w.length && w.cp[i + 1] == w.cp[i]))
            while (pos < n && s_folded[pos] == w.cp[i])
                ++pos;
    }
    if (!w.anywhere && pos < n && !is_separator(s_own[pos]))
        return false;
    *end = pos;
    return true;
}

} // namespace

int sknt_chat_fold(int cp)
{
    if (cp < 0x80)
        return fold_ascii(cp);
    if (cp >= 0xC0 && cp <= 0xFF) {
        // Each table has 32 entries, indexed from 0xC0 and 0xE0: 0xC9 is index 9 and gives 'e'.
        // The '.' only fills the place of the multiplication and division signs, which return
        // before the lookup.
        static const char upper[] = "aaaaaaaceeeeiiiidnooooo.ouuuuyts";
        static const char lower[] = "aaaaaaaceeeeiiiidnooooo.ouuuuyty";
        if (cp == 0xD7 || cp == 0xF7)
            return cp;
        return cp < 0xE0 ? upper[cp - 0xC0] : lower[cp - 0xE0];
    }
    if (cp >= 0x100 && cp <= 0x17F) {
        for (const FoldRun& run : k_latin_ext)
            if (cp <= run.last)
                return run.letter;
    }
    if (cp >= 0x391 && cp <= 0x3A9)
        return cp + 32;
    switch (cp) {
    case 0x386: case 0x3AC: return 0x3B1;
    case 0x388: case 0x3AD: return 0x3B5;
    case 0x389: case 0x3AE: return 0x3B7;
    case 0x38A: case 0x3AF: return 0x3B9;
    case 0x38C: case 0x3CC: return 0x3BF;
    case 0x38E: case 0x3CD: return 0x3C5;
    case 0x38F: case 0x3CE: return 0x3C9;
    case 0x3C2: return 0x3C3;
    case 0x401: case 0x451: return 0x435;
    case 0x404: return 0x454;
    case 0x406: return 0x456;
    case 0x407: return 0x457;
    case 0x490: return 0x491;
    case 0x20AC: return 'e';
    default: break;
    }
    if (cp >= 0x410 && cp <= 0x42F)
        return cp + 32;
    if (cp >= 0xFF21 && cp <= 0xFF3A)
        return 'a' + (cp - 0xFF21);
    // Full-width forms lie 0xFEE0 above ASCII, so 0xFF11 becomes '1' and then folds to 'i' like
    // the plain digit.
    if ((cp >= 0xFF01 && cp <= 0xFF20) || (cp >= 0xFF3B && cp <= 0xFF5E))
        return fold_ascii(cp - 0xFEE0);
    return cp;
}

// A null text loads an empty list, after which the filter reports itself as not enabled.
void sknt_chat_filter_load_list(const char* text, size_t size)
{
    load_from(text ? text : "", text ? size : 0);
}

int sknt_chat_filter_enabled(void)
{
    ensure_loaded();
    return !s_switched_off && s_word_count > 0;
}

int sknt_chat_filter_word_count(void)
{
    ensure_loaded();
    return s_word_count;
}

int sknt_chat_filter_apply(char* buf, size_t size)
{
    ensure_loaded();
    if (!buf || !size || s_switched_off || !s_word_count)
        return 0;
    const void* nul = std::memchr(buf, 0, size);
    const size_t length = nul ? size_t(static_cast<const char*>(nul) - buf) : size;
    int n = 0;
    for (size_t at = 0; at < length;) {
        // Nothing has been written to buf yet, so returning here or at an undecodable byte leaves
        // the text as it was.
        if (n == k_max_text)
            return 0;
        const int used = sknt_utf8_decode(buf + at, length - at, &s_own[n]);
        if (used <= 0)
            return 0;
        s_folded[n] = sknt_chat_fold(s_own[n]);
        ++n;
        at += size_t(used);
    }
    int matches = 0;
    for (int u = 0; u < n;) {
        // The folded form is tested, so '1' or '@', which fold to letters, can begin a word.
        if (is_separator(s_folded[u])) {
            ++u;
            continue;
        }
        ChatWord key;
        key.cp[0] = s_folded[u];
        const ChatWord* first = std::lower_bound(s_words, s_words + s_word_count, key, word_less);
        int best = -1;
        for (const ChatWord* w = first; w < s_words + s_word_count && w->cp[0] == s_folded[u]; ++w) {
            int end = 0;
            // The farthest end wins: with "ab" and "~abcd" listed, "abcd" gets four stars.
            if (try_word(*w, u, n, &end) && end > best)
                best = end;
        }
        if (best < 0) {
            ++u;
            continue;
        }
        // Joiners and repeats inside the match are starred as well, so "w.o.r.d" turns into seven
        // stars.
        for (int i = u; i < best; ++i)
            s_own[i] = '*';
        ++matches;
        u = best;
    }
    if (!matches)
        return 0;
    size_t out = 0;
    for (int i = 0; i < n; ++i) {
        char bytes[4];
        const int len = sknt_utf8_encode(s_own[i], bytes);
        // The extra byte is for the NUL, so a text that filled buf without one can lose its last
        // code point.
        if (out + size_t(len) + 1 > size)
            break;
        std::memcpy(buf + out, bytes, size_t(len));
        out += size_t(len);
    }
    buf[out] = 0;
    return matches;
}

int sknt_chat_filter_copy(const char* src, char* dst, size_t dst_size)
{
    if (!dst || !dst_size)
        return 0;
    size_t n = src ? std::strlen(src) : 0;
    if (n > dst_size - 1)
        n = dst_size - 1;
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = 0;
    return sknt_chat_filter_apply(dst, dst_size);
}
