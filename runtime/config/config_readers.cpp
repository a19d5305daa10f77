// The small readers every game.toml table uses: parse_hex, derive_out_stem, presence
// tests, required and falling-back values, hexadecimal lists, 32-bit integers, the site
// checks and the digest, cull-site, aspect-cone and bg2d readers. Called only by the
// configuration loader's table readers; no state.
#include "runtime/config/config_readers.h"

#include <fmt/format.h>

#include <stdexcept>

#include "runtime/core/util/psx_hex.h"

namespace CorvaneV4 {

namespace {

    bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

// Declared [[noreturn]] in the header, so the readers go on after a failed check without a return
// of their own.
void config_fail(const std::string& message) { throw std::runtime_error(message); }

// strtoul's reading (blanks, an optional sign that negates modulo 2^32, an optional 0x), but
// only blanks may follow the digits: "0x8001_0000" or "12G" would silently read another
// address, so they are refused.
uint32_t parse_hex(const std::string& text, const std::string& field)
{
    auto fail = [&](const char* reason) {
        config_fail(fmt::format("config field '{}': expected hex string, got '{}' ({})", field, text, reason));
    };
    size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    bool negative = false;
    // The sign is consumed here and applied only at the end, to the finished 32-bit value.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // A bare "0x" loses both characters here and then fails for lack of digits, while a lone "0"
    // is not taken as a prefix and reads as zero.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    uint64_t value = 0;
    size_t digits = 0;
    bool too_big = false;
    for (; i < text.size(); ++i, ++digits) {
        int d = psx_hex_digit(text[i]);
        if (d < 0)
            break;
        value = value * 16 + uint64_t(d);
        // Pinning the value at 2^32-1 keeps the next step, at most 0xFFFFFFFF * 16 + 15, well
        // inside 64 bits however long the text is. The limit is on the value and not on the digit
        // count: "0000000080010000" passes, "100000000" does not.
        if (value > 0xFFFFFFFFull) {
            too_big = true;
            value = 0xFFFFFFFFull; // keep scanning so trailing junk is still reported below
        }
    }
    if (digits == 0)
        fail("stoul: no conversion");
    while (i < text.size() && is_blank(text[i]))
        ++i;
    if (i != text.size())
        fail("trailing characters after the digits");
    if (too_big)
        fail("stoul: out of range");
    // "-1" gives 0xFFFFFFFF and "-FFFFFFFF" gives 1.
    return negative ? uint32_t(0u - uint32_t(value)) : uint32_t(value);
}

std::string derive_out_stem(const std::string& file_name)
{
    // Without this guard size() - 4 would wrap around for a shorter name and substr would throw.
    // "GAME.EXE" becomes "GAME", a name with another ending is kept whole, and exactly ".bin"
    // leaves an empty stem.
    if (file_name.size() < 4)
        return file_name;
    const std::string ext = ascii_lowered(file_name.substr(file_name.size() - 4));
    if (ext == ".bin" || ext == ".exe")
        return file_name.substr(0, file_name.size() - 4);
    return file_name;
}

bool has_key(const toml::value& table, const char* key) { return table.contains(key); }

void set_bool(const toml::value& table, const char* key, bool& out)
{
    // A key of the wrong type throws from toml::find; only an absent key leaves out as it was.
    // bool_or differs here, since it falls back in both cases.
    if (has_key(table, key))
        out = toml::find<bool>(table, key);
}

void set_bool(const toml::value& table, const char* key, bool& out, bool& present)
{
    if (has_key(table, key)) {
        out = toml::find<bool>(table, key);
        // Set after the read, so a value of the wrong type throws before present can claim it.
        present = true;
    }
}

void set_string(const toml::value& table, const char* key, std::string& out)
{
    if (has_key(table, key))
        out = toml::find<std::string>(table, key);
}

void set_string(const toml::value& table, const char* key, std::string& out, bool& present)
{
    if (has_key(table, key)) {
        out = toml::find<std::string>(table, key);
        present = true;
    }
}

std::string ascii_lowered(std::string text)
{
    // Plain ASCII arithmetic, independent of the locale; bytes above 0x7F stay as they are, so
    // UTF-8 text survives.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

uint32_t read_int32_bits(const toml::value& table, const char* key, const std::string& what)
{
    const toml::integer v = toml::find(table, key).as_integer();
    if (v < -2147483648LL || v > 4294967295LL)
        config_fail(fmt::format("{} does not fit in 32 bits: {}", what, v));
    // -1 and 4294967295 both come back as 0xFFFFFFFF; the caller chooses the signedness, as
    // read_game_table does for players by casting to int32_t.
    return uint32_t(v);
}

uint32_t read_hex(const toml::value& table, const char* key, const std::string& field)
{
    return parse_hex(toml::find<std::string>(table, key), field);
}

int64_t read_integer(const toml::value& table, const char* key) { return toml::find(table, key).as_integer(); }

int64_t integer_or(const toml::value& table, const char* key, int64_t fallback)
{
    // The type test keeps as_integer() from throwing, so a key holding a string or a float quietly
    // yields the fallback.
    return has_key(table, key) && toml::find(table, key).is_integer() ? toml::find(table, key).as_integer() : fallback;
}

bool bool_or(const toml::value& table, const char* key, bool fallback)
{
    return has_key(table, key) && toml::find(table, key).is_boolean() ? toml::find(table, key).as_boolean() : fallback;
}

void require_new_site(
    std::set<uint32_t>& seen, uint32_t physical, uint32_t address, const std::string& path, const char* noun)
{
    // insert() reports false in second when the physical form is already in the set. The message
    // prints the address as written, so the entry can be found in the file.
    if (!seen.insert(physical).second)
        config_fail(fmt::format("{}: duplicate {} address 0x{:08X}", path, noun, address));
}

void require_new_aligned_site(std::set<uint32_t>& seen, uint32_t address, const std::string& path, const char* noun)
{
    if (address % 4 != 0)
        config_fail(fmt::format("{}: {} address 0x{:08X} is not instruction-aligned", path, noun, address));
    // The mask drops the three segment bits, so 0x80010000 and 0xA0010000 both become 0x00010000
    // and the second is refused as a duplicate.
    require_new_site(seen, address & 0x1FFFFFFCu, address, path, noun);
}

void append_hex_list(const toml::value& table, const char* key, const std::string& field, std::vector<uint32_t>& out)
{
    if (!has_key(table, key))
        return;
    // Values go behind what out already holds, so several keys can be gathered into one vector. If
    // an item fails to parse, the ones before it have already been added.
    for (const toml::value& item : toml::find(table, key).as_array())
        out.push_back(parse_hex(item.as_string(), field));
}

std::vector<std::string> read_required_digests(const toml::value& table, const char* key)
{
    std::vector<std::string> out;
    if (!has_key(table, key))
        return out;
    const toml::array& items = toml::find(table, key).as_array();
    // An absent key returned an empty list above, whereas a key with an empty array is an error;
    // an empty result therefore means that the key was not written.
    if (items.empty())
        config_fail(fmt::format("game.{} must not be empty", key));
    for (const toml::value& item : items) {
        const std::string& digest = item.as_string();
        bool hex = digest.size() == 64;
        for (char c : digest)
            hex = hex && psx_hex_digit(c) >= 0;
        if (!hex)
            config_fail(fmt::format("game.{} requires 64 hexadecimal characters per hash", key));
        // Lowercased so that the same digest written in either case gives the same string.
        out.push_back(ascii_lowered(digest));
    }
    return out;
}

void append_cull_site_list(const toml::value& table, const char* key, std::vector<uint32_t>& out)
{
    append_hex_list(table, key, fmt::format("widescreen.cull.{}", key), out);
}

const toml::array& read_aspect_cone_triple(
    const toml::value& table, const std::string& config_path, const char* key, toml::value_t type)
{
    bool ok = has_key(table, key) && toml::find(table, key).is_array();
    if (ok) {
        const toml::array& items = toml::find(table, key).as_array();
        ok = items.size() == 3;
        // One item of another type fails with the same message as a wrong count.
        for (const toml::value& item : items)
            ok = ok && item.type() == type;
    }
    if (!ok)
        config_fail(
            fmt::format("{}: [widescreen.cull.aspect_cone] {} must contain exactly three values", config_path, key));
    // A reference into the table, not a copy, so it is valid only while the table lives.
    return toml::find(table, key).as_array();
}

void read_hex_triple(
    const toml::value& table, const std::string& config_path, const char* key, std::array<uint32_t, 3>& out)
{
    const toml::array& items = read_aspect_cone_triple(table, config_path, key, toml::value_t::string);
    const std::string field = fmt::format("widescreen.cull.aspect_cone.{}", key);
    // The items are known to be strings by now, so only parse_hex can still fail; the elements of
    // out before the bad one are then already overwritten.
    for (size_t i = 0; i < 3; ++i)
        out[i] = parse_hex(items[i].as_string(), field);
}

uint32_t read_register_index(
    const toml::value& table, const std::string& config_path, const char* key, uint32_t fallback)
{
    if (!has_key(table, key))
        return fallback;
    const toml::integer v = toml::find(table, key).as_integer();
    // The cast turns a negative number into a huge one (-1 becomes 2^64-1), so a single comparison
    // refuses both ends of the range.
    if (uint64_t(v) >= 32)
        config_fail(fmt::format("{}: [[widescreen.cull.aspect_cone.sites]] {} must be in [0, 31]", config_path, key));
    return uint32_t(v);
}

uint32_t read_bg2d_hex(const toml::value& table, const char* key)
{
    // A key written as "0x0" gives the same 0, so the caller cannot tell it from an absent key.
    if (!has_key(table, key))
        return 0;
    return parse_hex(toml::find(table, key).as_string(), fmt::format("widescreen.bg2d.{}", key));
}

uint32_t read_bg2d_count(const toml::value& table, const char* key, uint32_t fallback)
{
    if (!has_key(table, key))
        return fallback;
    const toml::integer v = toml::find(table, key).as_integer();
    // Zero is refused, so a count taken from the file is at least 1; the fallback is returned
    // unchecked.
    if (v < 1 || v > 4294967295LL)
        config_fail(fmt::format("widescreen.bg2d.{} must be a positive 32-bit integer", key));
    return uint32_t(v);
}

} // namespace CorvaneV4
