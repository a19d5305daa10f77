// Opening a Hashes.ini pack (see hd_texture_pack.h): the image folder and Hashes.ini found, the
// numeric PNG names read into entries, duplicates of one key marked ambiguous, the identity;
// the look-ups and the two CRC-32 key hashes. A pack never rereads its folder.
#include "render/textures/hd_texture_pack_internal.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_switches.h"

namespace fs = std::filesystem;

namespace {

// Lower case, because folder names are lowered before they are compared with it.
constexpr const char* k_replacement_suffix = "-texture-replacements";

void write_error(char* error, size_t size, const char* text)
{
    if (error && size > 0)
        std::snprintf(error, size, "%s", text);
}

// Returns 0, the failure result of creating a pack, so that callers can report and leave in one
// statement.
int fail(char* error, size_t size, const char* text)
{
    write_error(error, size, text);
    return 0;
}

// Blanks as the C isspace sees them off both ends.
std::string trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    // The cast matters: isspace is undefined for negative values, which bytes above 127 become
    // where char is signed.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        begin++;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        end--;
    return text.substr(begin, end - begin);
}

// Reads [begin, end) as 1 to 8 hex digits of either case, so the value always fits 32 bits: "1F"
// gives 31. On failure out is left untouched.
bool hex_digits(const std::string& text, size_t begin, size_t end, u32& out)
{
    const size_t n = end - begin;
    if (n < 1 || n > 8)
        return false;
    u32 v = 0;
    for (size_t i = begin; i < end; i++) {
        const char c = text[i];
        u32 d;
        if (c >= '0' && c <= '9')
            d = u32(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = u32(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = u32(c - 'A' + 10);
        else
            return false;
        v = (v << 4) | d;
    }
    out = v;
    return true;
}

// The error_code form turns a missing or unreadable path into false instead of an exception.
bool regular_file(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The root as given made absolute and lexically normal, without a trailing separator (so its
// parent is the folder above it); empty when that fails.
fs::path normal_root(const std::string& root)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(root), ec);
    if (ec)
        return {};
    p = p.lexically_normal();
    // A trailing separator leaves an empty file name, so "/packs/a/" becomes "/packs/a". The
    // has_relative_path test leaves a bare root directory as it is.
    if (p.has_relative_path() && !p.has_filename())
        p = p.parent_path();
    return p;
}

// The first regular file of the folder with a numeric PNG name, or false.
bool holds_numeric_png(const fs::path& dir)
{
    std::error_code ec;
    // A scan error ends the loop and counts as nothing found.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        u32 t, p;
        std::error_code fe;
        if (it->is_regular_file(fe) && parse_png_filename(it->path().filename().string(), t, p))
            return true;
    }
    return false;
}

// Matches the suffix in any letter case. A folder that cannot be listed yields what was found up
// to the error, possibly nothing.
std::vector<fs::path> replacement_folders(const fs::path& root)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code de;
        if (!it->is_directory(de))
            continue;
        std::string name = it->path().filename().string();
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const size_t n = std::char_traits<char>::length(k_replacement_suffix);
        if (name.size() >= n && name.compare(name.size() - n, n, k_replacement_suffix) == 0)
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Only a regular file is read: the folder above a pack is the user's, and a pipe or device of
// that name would block the opening or never end.
void read_ini(const fs::path& path, std::unordered_map<u64, std::string>& values)
{
    if (!regular_file(path))
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    // A file that is missing or won't open has already returned with values unchanged, so a pack
    // can open without INI text.
    std::ostringstream text;
    text << in.rdbuf();
    hd_texture_parse_ini(text.str(), values);
}

// FNV-1a over the sorted keys, low byte first. Sorting is needed because the map's iteration order
// is unspecified. Only keys count: replacing an image under the same name or editing the INI text
// keeps the identity.
u32 identity_of(const std::unordered_map<u64, HdTexturePack::EntryRecord>& entries)
{
    std::vector<u64> keys;
    keys.reserve(entries.size());
    for (const auto& e : entries)
        keys.push_back(e.first);
    std::sort(keys.begin(), keys.end());
    u32 h = 0x811C9DC5u;
    for (const u64 k : keys)
        for (int i = 0; i < 8; i++) {
            h ^= u8(k >> (8 * i));
            h *= 16777619u;
        }
    // 0 is what hd_texture_pack_identity returns for a null pack, so a real pack never gets it.
    return h ? h : 1;
}

// Settles the folders first, then reads the INI, lists the images and builds the entries.
// Exceptions pass through to hd_texture_pack_create, and *out is set only once everything has
// succeeded.
int create_pack(const char* root_arg, HdTexturePack** out, char* error, size_t error_size)
{
    std::string root_text = root_arg ? root_arg : "";
    // A null or empty argument falls back to the switch.
    if (root_text.empty())
        root_text = psx_switch_text_now("CORVANE_HD_TEXTURE_ROOT");
    if (root_text.empty())
        return fail(error, error_size, "HD asset root is unset (CORVANE_HD_TEXTURE_ROOT)");
    const fs::path root = normal_root(root_text);
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec))
        return fail(error, error_size, "HD asset root is not a directory");

    fs::path image_dir, ini;
    // Two layouts are accepted: the root is itself the image folder, with Hashes.ini inside it or
    // one level up, or the root holds Hashes.ini beside a single replacement folder.
    if (holds_numeric_png(root)) {
        image_dir = root;
        // Neither file has to exist here; the entries then simply have empty INI text.
        ini = regular_file(root / "Hashes.ini") ? root / "Hashes.ini" : root.parent_path() / "Hashes.ini";
    } else {
        if (!regular_file(root / "Hashes.ini"))
            return fail(error, error_size, "no numeric PNGs or Hashes.ini + replacement directory found");
        const std::vector<fs::path> folders = replacement_folders(root);
        // With several candidates there is no rule for choosing one, so the pack is refused, as it
        // is with none.
        if (folders.size() != 1)
            return fail(error, error_size, "pack root must contain exactly one *-texture-replacements directory");
        image_dir = folders[0];
        ini = root / "Hashes.ini";
    }

    // The unique_ptr frees the half-built pack on each failing return and on exceptions.
    auto pack = std::make_unique<HdTexturePack>();
    pack->root = root.string();
    pack->replacement_dir = image_dir.lexically_normal().string();
    pack->entries.max_load_factor(1.0f);
    pack->textures.max_load_factor(1.0f);
    pack->upload_map.max_load_factor(1.0f);
    pack->decode_cache.budget = HD_TEXTURE_DECODE_BUDGET;

    std::unordered_map<u64, std::string> ini_values;
    read_ini(ini, ini_values);
    pack->ini_entries = ini_values.size();

    std::vector<fs::path> images;
    fs::directory_iterator it(image_dir, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        u32 t, p;
        std::error_code fe;
        if (it->is_regular_file(fe) && parse_png_filename(it->path().filename().string(), t, p))
            images.push_back(it->path());
    }
    // Checked after the loop, because an error also ends it: a partial listing would otherwise
    // open as a smaller pack with a different identity.
    if (ec)
        return fail(error, error_size, "failed to scan replacement directory");
    if (images.empty())
        return fail(error, error_size, "replacement directory has no numeric PNGs");
    // Directory order is unspecified; sorting makes the file that supplies a duplicated key's
    // entry the same on each opening.
    std::sort(images.begin(), images.end());

    for (const fs::path& image : images) {
        u32 texture_hash = 0, palette_hash = 0;
        // The result needs no check, as only names that already parsed were collected.
        parse_png_filename(image.filename().string(), texture_hash, palette_hash);
        pack->png_files++;
        const u64 key = hd_texture_key(texture_hash, palette_hash);
        // Different names can mean one key: "1-2.png" and "0001-2.png" both parse to texture 1,
        // palette 2.
        const auto found = pack->entries.find(key);
        if (found != pack->entries.end()) {
            // Counts keys, not files: three files with one key add 3 to png_files but 1 to
            // ambiguous, which hd_texture_pack_get_info relies on when it subtracts.
            if (!found->second.ambiguous) {
                found->second.ambiguous = true;
                pack->ambiguous++;
            }
            continue;
        }
        const auto text = ini_values.find(key);
        pack->entries.emplace(key, HdTexturePack::EntryRecord{texture_hash, palette_hash,
                                                              image.lexically_normal().string(),
                                                              text != ini_values.end() ? text->second : "", false});
        // Recorded whatever the palette, for hd_texture_pack_has_texture. Duplicates skip this,
        // their hash being in the set already.
        pack->textures.insert(texture_hash);
    }
    pack->identity = identity_of(pack->entries);
    *out = pack.release();
    return 1;
}

} // namespace

// Needs exactly one dash with hex digits on both sides: "1A-2B" gives 0x1A and 0x2B. When the
// second half is bad, texture_hash has already been written, so callers must not use the outputs
// after false.
bool parse_key_text(const std::string& text, u32& texture_hash, u32& palette_hash)
{
    const size_t dash = text.find('-');
    if (dash == std::string::npos || text.find('-', dash + 1) != std::string::npos)
        return false;
    return hex_digits(text, 0, dash, texture_hash) && hex_digits(text, dash + 1, text.size(), palette_hash);
}

// Only the last component counts, so a full path works as well as a bare name, and ".PNG" passes
// too.
bool parse_png_filename(const std::string& path, u32& texture_hash, u32& palette_hash)
{
    const fs::path p(path);
    std::string ext = p.extension().string();
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png" && parse_key_text(p.stem().string(), texture_hash, palette_hash);
}

// Adds to values without clearing them; a later line for the same key replaces the earlier one.
// Section headings are skipped, so keys from all sections end up in one map.
void hd_texture_parse_ini(const std::string& text, std::unordered_map<u64, std::string>& values)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then passes the size
        // and the loop stops.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == '[')
            continue;
        // Splits at the first '=', so the value may contain more of them.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        u32 t, p;
        const std::string value = trim(line.substr(eq + 1));
        // An empty value is ignored and does not clear one read earlier for the same key.
        if (!parse_key_text(trim(line.substr(0, eq)), t, p) || value.empty())
            continue;
        values[hd_texture_key(t, p)] = value;
    }
}

// Returns 1 with *out set, or 0 with *out null (when out is given) and a message. The message
// buffer is emptied first, so success leaves it blank.
int hd_texture_pack_create(const char* root, HdTexturePack** out, char* error, size_t error_size)
{
    if (error && error_size > 0)
        error[0] = 0;
    if (!out)
        return fail(error, error_size, "out_pack is null");
    *out = nullptr;
    // Allocation and path errors are thrown inside; they are turned into a message here so that
    // none reaches the caller.
    try {
        return create_pack(root, out, error, error_size);
    } catch (const std::exception& e) {
        return fail(error, error_size, e.what());
    } catch (...) {
        return fail(error, error_size, "texture pack creation failed");
    }
}

// Deleting the pack runs the decode cache's destructor, which joins the worker, so this may wait
// for a decode in progress. Strings handed out by the look-ups and hd_texture_pack_get_info die
// with the pack.
void hd_texture_pack_destroy(HdTexturePack* pack) { delete pack; }

void hd_texture_pack_get_info(const HdTexturePack* pack, HdTexturePackInfo* out)
{
    if (!out)
        return;
    *out = HdTexturePackInfo{};
    if (!pack)
        return;
    out->root = pack->root.c_str();
    out->replacement_dir = pack->replacement_dir.c_str();
    out->png_files = pack->png_files;
    // The entries include one record per ambiguous key, and those cannot be used as replacements.
    out->replacements = pack->entries.size() - pack->ambiguous;
    out->ambiguous = pack->ambiguous;
    out->ini_entries = pack->ini_entries;
}

// Returns -1 without a pack, 0 for an unknown key, 2 for an ambiguous one and 1 for a usable one.
// Only 1 fills out, with pointers into the pack's own strings.
int hd_texture_pack_lookup(const HdTexturePack* pack, u32 texture_hash, u32 palette_hash, HdTextureLookup* out)
{
    if (out)
        *out = HdTextureLookup{};
    if (!pack)
        return -1;
    const auto found = pack->entries.find(hd_texture_key(texture_hash, palette_hash));
    if (found == pack->entries.end())
        return 0;
    if (found->second.ambiguous)
        return 2;
    if (out)
        *out = HdTextureLookup{texture_hash, palette_hash, found->second.path.c_str(), found->second.ini_text.c_str()};
    return 1;
}

u32 hd_texture_pack_identity(const HdTexturePack* pack) { return pack ? pack->identity : 0; }

// Also 1 when the hash occurs only under ambiguous keys, so a yes does not promise that a look-up
// succeeds.
int hd_texture_pack_has_texture(const HdTexturePack* pack, u32 texture_hash)
{
    return pack && pack->textures.count(texture_hash) ? 1 : 0;
}

u32 hd_texture_crc32_words_le(const u16* words, size_t count)
{
    if (!words || count == 0)
        return 0;
    u32 crc = 0xFFFFFFFFu;
    // The CRC is taken over the low byte of each word first; a little-endian machine already
    // stores words that way and can pass them whole, while others must split them to get the same
    // keys.
    if constexpr (std::endian::native == std::endian::little) {
        crc = crc32_update(crc, words, count * 2);
    } else {
        for (size_t i = 0; i < count; i++) {
            const u8 b[2] = {u8(words[i]), u8(words[i] >> 8)};
            crc = crc32_update(crc, b, 2);
        }
    }
    return ~crc;
}

// Returns 0 at depth 2, which has no palette, so in hd_texture_pack_match such draws look for keys
// whose palette half is 0, as in "1A-0.png".
u32 hd_texture_hash_clut(const u16* vram, size_t vram_words, u32 clut_x, u32 clut_y, int depth)
{
    if (!vram || vram_words < HD_TEXTURE_VRAM_WORDS || (depth != 0 && depth != 1))
        return 0;
    const u32 count = depth == 0 ? 16 : 256;
    const u16* row = vram + size_t(clut_y % 512) * 1024;
    u16 words[256];
    // Copied out word by word because the palette may wrap within its row: 16 entries from clut_x
    // 1016 are columns 1016 to 1023, then 0 to 7.
    for (u32 i = 0; i < count; i++)
        words[i] = row[(clut_x + i) % 1024];
    return hd_texture_crc32_words_le(words, count);
}
