// Folder-layout names and hashes (see folder_texture_names.h): the key rules, the name grammar
// both ways, the text helpers config.yaml's reader shares, and the two XXH3-64 hashes every
// name is built from.
#include "render/textures/folder_texture_names.h"

#include <bit>
#include <cstdio>
#include <cstring>

#define XXH_STATIC_LINKING_ONLY // the streaming state lives on the stack
#include <xxhash.h>

namespace {

// Indexed by kind and, below, by format without a check; folder_texture_format_name runs valid_key
// first, which keeps both in range.
const char* const k_kind_text[2] = {"texupload", "texpage"};
const char* const k_format_text[3] = {"P4", "P8", "C16"};

// Texels per VRAM unit as a shift: P4 4, P8 2, C16 1.
unsigned texel_shift(u8 format) { return format == FOLDER_TEXTURE_P4 ? 2 : format == FOLDER_TEXTURE_P8 ? 1 : 0; }

// The rules shared by parsing and formatting, so a name is neither read nor written for a key that
// breaks them. Source sizes are in VRAM units; offset_x and width are in texels.
bool valid_key(const FolderTextureKey& k)
{
    if (k.kind > FOLDER_TEXTURE_KIND_PAGE || k.format > FOLDER_TEXTURE_C16 || k.semi_transparent > 1)
        return false;
    if (k.source_width < 1 || k.source_width > 1024 || k.source_height < 1 || k.source_height > 512 || k.width == 0
        || k.height == 0)
        return false;
    const unsigned shift = texel_shift(k.format);
    const unsigned align = 1u << shift;
    // Images begin and end on whole VRAM words: multiples of 4 texels for P4 and of 2 for P8.
    if ((k.offset_x % align) != 0 || (k.width % align) != 0)
        return false;
    // Summed as u32 so that large u16 values cannot wrap past the test. A P4 source 64 units wide
    // allows offset_x + width up to 256.
    if (u32(k.offset_x) + k.width > (u32(k.source_width) << shift) || u32(k.offset_y) + k.height > k.source_height)
        return false;
    if (k.kind == FOLDER_TEXTURE_KIND_PAGE) {
        // In each format a page is 256 texels across, which takes 64, 128 or 256 VRAM units.
        const u16 page_width = k.format == FOLDER_TEXTURE_P4 ? 64 : k.format == FOLDER_TEXTURE_P8 ? 128 : 256;
        if (k.source_height != 256 || k.source_width != page_width || u32(k.offset_x) + k.width > 256)
            return false;
    }
    // A C16 name has no palette fields, so anything but zero here would be lost on the way through
    // a name.
    if (k.format == FOLDER_TEXTURE_C16)
        return k.palette_hash == 0 && k.palette_min == 0 && k.palette_max == 0;
    return k.palette_min <= k.palette_max && (k.format != FOLDER_TEXTURE_P4 || k.palette_max <= 15);
}

// Accepts bare digits only: no sign, prefix or blanks. The output is left alone on failure.
bool parse_number(std::string_view text, u64 max, int base, u64& out)
{
    if (text.empty() || (base != 10 && base != 16))
        return false;
    u64 v = 0;
    for (const char c : text) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = unsigned(c - 'A' + 10);
        else
            return false;
        // Tests before multiplying, so v never passes max. With max 65535 and v 6553, a digit 5
        // passes (65530 / 10 = 6553) and a digit 6 fails (65529 / 10 = 6552).
        if (v > (max - d) / unsigned(base))
            return false;
        v = v * unsigned(base) + d;
    }
    out = v;
    return true;
}

template <class T>
bool number_of(std::string_view text, T& out, int base)
{
    u64 v = 0;
    // The largest value of the unsigned type T. The outer cast matters for u16, where ~ works on a
    // promoted int and gives -1 before it is cut back to 65535.
    if (!parse_number(text, T(~T(0)), base, v))
        return false;
    out = T(v);
    return true;
}

// Exactly 16 hex digits in either case, so leading zeros must be written out, as
// folder_texture_format_name does.
bool hash_field(std::string_view text, u64& out) { return text.size() == 16 && folder_texture_number(text, out, 16); }

// A palette bound: a 32-bit decimal of at most 255.
bool palette_bound(std::string_view text, u8& out)
{
    u32 v = 0;
    if (!folder_texture_number(text, v, 10) || v > 255)
        return false;
    out = u8(v);
    return true;
}

// Builds the key in a local copy and stores it only at the end, so the caller's key is unchanged
// when the name is refused.
bool parse_fields(const char* name, FolderTextureKey& key)
{
    const size_t length = std::strlen(name);
    // Path separators are refused: the caller passes a bare file name, not a path.
    if (length > FOLDER_TEXTURE_NAME_MAX || std::strpbrk(name, "/\\"))
        return false;
    std::string_view rest(name, length);
    const size_t dot = rest.find('.');
    // The extension is optional. When there is a dot, the name must end in a known image
    // extension, and everything from the first dot on is dropped.
    if (dot != std::string_view::npos) {
        if (!folder_texture_image_extension(std::filesystem::path(std::string(rest))))
            return false;
        rest = rest.substr(0, dot);
    }
    std::string_view fields[10];
    size_t count = 0;
    for (size_t start = 0;;) {
        const size_t dash = rest.find('-', start);
        // An eleventh field is refused before it could be written past the array. Empty fields, as
        // from a double dash, are kept here and fail in the checks below.
        if (count == 10)
            return false;
        fields[count++] = rest.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    // C16 names have 7 fields. P4 and P8 names have 10, the extra three being the palette hash and
    // the two palette bounds.
    if (count != 7 && count != 10)
        return false;
    FolderTextureKey k{};
    if (fields[0] == "texpage")
        k.kind = FOLDER_TEXTURE_KIND_PAGE;
    else if (fields[0] == "texupload")
        k.kind = FOLDER_TEXTURE_KIND_UPLOAD;
    else
        return false;
    std::string_view format = fields[1];
    // The mark is glued to the format, as in STP8; what is left after removing it must be a plain
    // format name.
    if (format.size() > 2 && format.substr(0, 2) == "ST") {
        k.semi_transparent = 1;
        format.remove_prefix(2);
    }
    if (format == "P4")
        k.format = FOLDER_TEXTURE_P4;
    else if (format == "P8")
        k.format = FOLDER_TEXTURE_P8;
    else if (format == "C16")
        k.format = FOLDER_TEXTURE_C16;
    else
        return false;
    if (!hash_field(fields[2], k.texture_hash))
        return false;
    // Index of the source size field. A palette hash pushes it from 3 to 4, so the reads below
    // serve both forms.
    size_t next = 3;
    if (k.format == FOLDER_TEXTURE_C16) {
        if (count != 7)
            return false;
    } else {
        if (count != 10 || !hash_field(fields[3], k.palette_hash))
            return false;
        next = 4;
    }
    if (!folder_texture_dimensions(fields[next], k.source_width, k.source_height)
        || !folder_texture_number(fields[next + 1], k.offset_x, 10)
        || !folder_texture_number(fields[next + 2], k.offset_y, 10)
        || !folder_texture_dimensions(fields[next + 3], k.width, k.height))
        return false;
    if (k.format != FOLDER_TEXTURE_C16) {
        // Only the lower bound carries the letter, so a full P4 range ends the name as P0-15.
        const std::string_view low = fields[next + 4];
        if (low.empty() || low[0] != 'P' || !palette_bound(low.substr(1), k.palette_min)
            || !palette_bound(fields[next + 5], k.palette_max))
            return false;
    }
    // Fields can be well formed and still disagree, for example when an offset reaches past the
    // source, so the assembled key is checked as a whole.
    if (!valid_key(k))
        return false;
    key = k;
    return true;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Feeds words to the running hash low byte first, in pieces of at most 1,024 words.
void hash_update_words(XXH3_state_t* state, const u16* words, size_t count)
{
    constexpr size_t k_piece = 1024;
    // A little-endian host already stores the words low byte first; any other swaps them through a
    // buffer. How the data is cut into pieces does not affect an XXH3 digest, so both ways agree.
    if constexpr (std::endian::native == std::endian::little) {
        for (size_t i = 0; i < count; i += k_piece)
            XXH3_64bits_update(state, words + i, (count - i < k_piece ? count - i : k_piece) * 2);
    } else {
        u8 bytes[k_piece * 2];
        for (size_t i = 0; i < count; i += k_piece) {
            const size_t n = count - i < k_piece ? count - i : k_piece;
            for (size_t j = 0; j < n; j++) {
                bytes[2 * j] = u8(words[i + j]);
                bytes[2 * j + 1] = u8(words[i + j] >> 8);
            }
            XXH3_64bits_update(state, bytes, n * 2);
        }
    }
}

// One streaming state per call, on the stack: the library's own allocator is never asked.
struct HashState {
    XXH3_state_t state;
    // The state must be reset before its first update, and doing it here means no caller can
    // forget.
    HashState() { XXH3_64bits_reset(&state); }
};

} // namespace

// Returns 1 and fills the key, or 0 for a name outside the grammar. The extension check allocates
// strings, and an exception from it also counts as 0.
int folder_texture_parse_name(const char* name, FolderTextureKey* key)
{
    if (!name || !key)
        return 0;
    try {
        return parse_fields(name, *key) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Returns 1 when the whole name fitted. The buffer is not touched for an invalid key and is set to
// an empty string if the name was too long.
int folder_texture_format_name(const FolderTextureKey* key, char* out, size_t out_size)
{
    if (!key || !out || out_size == 0 || !valid_key(*key))
        return 0;
    const FolderTextureKey& k = *key;
    const char* st = k.semi_transparent ? "ST" : "";
    int n;
    if (k.format == FOLDER_TEXTURE_C16)
        n = std::snprintf(out, out_size, "%s-%s%s-%016llX-%ux%u-%u-%u-%ux%u", k_kind_text[k.kind], st,
                          k_format_text[k.format], (unsigned long long)k.texture_hash, unsigned(k.source_width),
                          unsigned(k.source_height), unsigned(k.offset_x), unsigned(k.offset_y), unsigned(k.width),
                          unsigned(k.height));
    else
        n = std::snprintf(out, out_size, "%s-%s%s-%016llX-%016llX-%ux%u-%u-%u-%ux%u-P%u-%u", k_kind_text[k.kind], st,
                          k_format_text[k.format], (unsigned long long)k.texture_hash,
                          (unsigned long long)k.palette_hash, unsigned(k.source_width), unsigned(k.source_height),
                          unsigned(k.offset_x), unsigned(k.offset_y), unsigned(k.width), unsigned(k.height),
                          unsigned(k.palette_min), unsigned(k.palette_max));
    // snprintf returns the length it needed without the terminator, so a value equal to out_size
    // already means the last character was cut.
    if (n < 0 || size_t(n) >= out_size) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

// An empty result means that the key is invalid or its name does not fit, and finalize_source
// skips such dumps.
std::string folder_texture_stem(const FolderTextureKey& key)
{
    char name[FOLDER_TEXTURE_NAME_MAX];
    return folder_texture_format_name(&key, name, sizeof name) ? std::string(name) : std::string();
}

bool folder_texture_image_extension(const std::filesystem::path& path)
{
    const std::string ext = path.extension().string();
    // The length includes the dot, from 4 for .png to 5 for .webp. It also keeps the copy below
    // inside its 6 bytes.
    if (ext.size() < 4 || ext.size() > 5)
        return false;
    char lower[6] = {};
    for (size_t i = 0; i < ext.size(); i++)
        lower[i] = ext[i] >= 'A' && ext[i] <= 'Z' ? char(ext[i] - 'A' + 'a') : ext[i];
    const std::string_view e(lower, ext.size());
    return e == ".png" || e == ".jpg" || e == ".jpeg" || e == ".webp";
}

// The type of out sets the limit: 65536 fails for a u16 and is accepted for a u32.
bool folder_texture_number(std::string_view text, u64& out, int base) { return number_of(text, out, base); }
bool folder_texture_number(std::string_view text, u32& out, int base) { return number_of(text, out, base); }
bool folder_texture_number(std::string_view text, u16& out, int base) { return number_of(text, out, base); }

// Reads sizes such as 64x256. The split is at the first x, a second one fails as a digit, and zero
// is refused. Both outputs are set or neither is.
bool folder_texture_dimensions(std::string_view text, u16& width, u16& height)
{
    const size_t x = text.find('x');
    if (x == std::string_view::npos)
        return false;
    u16 w = 0, h = 0;
    if (!folder_texture_number(text.substr(0, x), w, 10) || !folder_texture_number(text.substr(x + 1), h, 10) || w == 0
        || h == 0)
        return false;
    width = w;
    height = h;
    return true;
}

std::string folder_texture_trim(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        begin++;
    while (end > begin && blank(text[end - 1]))
        end--;
    return std::string(text.substr(begin, end - begin));
}

// Quotes protect their content, so a quoted value may hold blanks or a # sign. Without quotes a #
// starts a comment only after a space: a #b gives a, while a#b stays whole.
std::string folder_texture_unquote(std::string_view text)
{
    std::string t = folder_texture_trim(text);
    if (t.size() >= 2 && (t[0] == '"' || t[0] == '\'') && t.back() == t[0])
        return t.substr(1, t.size() - 2);
    const size_t comment = t.find(" #");
    if (comment != std::string::npos)
        return folder_texture_trim(std::string_view(t).substr(0, comment));
    return t;
}

// Returns 0 for a null pointer with a count or for more words than VRAM holds. A count of zero is
// valid and gives the digest of no data.
u64 folder_texture_hash_words_le(const u16* words, size_t count)
{
    if (count > FOLDER_TEXTURE_VRAM_WORDS || (!words && count != 0))
        return 0;
    HashState h;
    hash_update_words(&h.state, words, count);
    return XXH3_64bits_digest(&h.state);
}

u64 folder_texture_hash_rect(const u16* vram, size_t vram_words, u32 x, u32 y, u32 width, u32 height)
{
    // Cutting each value to 16 bits keeps x + width and y + height from wrapping in the bounds
    // test. It also means that a coordinate of 65536 is read as 0.
    x &= 0xFFFF;
    y &= 0xFFFF;
    width &= 0xFFFF;
    height &= 0xFFFF;
    if (!vram || vram_words < FOLDER_TEXTURE_VRAM_WORDS || width == 0 || height == 0 || x + width > 1024
        || y + height > 512)
        return 0;
    HashState h;
    // All rows feed one state, so the digest equals that of the rows packed together. This is why
    // a page dump named by finalize_source is found again when page_stage hashes VRAM.
    for (u32 row = y; row < y + height; row++)
        hash_update_words(&h.state, vram + size_t(row) * 1024 + x, width);
    return XXH3_64bits_digest(&h.state);
}
