// The shared value rules of the mod system (see mod_values.h). Every rule is written once
// here; the manifest reader, the catalogue, selections and resolution call these.
#include "mods/packages/mod_values.h"

#include "runtime/core/util/psx_hex.h"
#include "runtime/core/util/psx_sha256.h"

#include <cerrno>
#include <cstdlib>

namespace CorvaneV4 {

namespace {

bool is_digit(char c)
{
    // A plain range test, independent of the locale and valid for negative char values, which
    // std::isdigit does not accept.
    return c >= '0' && c <= '9';
}

// A non-empty run of digits within the signed 64-bit range; leading zeros allowed.
bool parse_version_component(const std::string& text, size_t begin, size_t end, int64_t& out)
{
    // Refusing an empty run is what makes "1..2" and "1.2." fail in parse_semver.
    if (begin == end)
        return false;
    uint64_t value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (!is_digit(text[i]))
            return false;
        value = value * 10 + uint64_t(text[i] - '0');
        if (value > uint64_t(INT64_MAX))
            return false;
    }
    out = int64_t(value);
    return true;
}

int sign_of(int v)
{
    // std::string::compare promises only the sign of its result, so this reduces it to -1, 0 or 1.
    return (v > 0) - (v < 0);
}

bool is_hex_separator(char c)
{
    return c == '_' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char k_hex_lower[] = "0123456789abcdef";

std::string hex_of(const uint8_t* bytes, size_t n)
{
    std::string text(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        // Each byte takes two places, high half first: 0x3C at index 1 fills places 2 and 3 with
        // "3c".
        text[2 * i] = k_hex_lower[bytes[i] >> 4];
        text[2 * i + 1] = k_hex_lower[bytes[i] & 15];
    }
    return text;
}

} // namespace

bool valid_mod_id(const std::string& text)
{
    // The empty test comes first because front() and back() need at least one character. The dot
    // rule keeps "." and ".." from being ids, while dots inside, as in "a..b", pass.
    if (text.empty() || text.size() > MOD_ID_MAX_LENGTH || text.front() == '.' || text.back() == '.')
        return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || is_digit(c) || c == '-' || c == '.' || c == '_'))
            return false;
    }
    return true;
}

const char* mod_target_name(ModPatchTarget target)
{
    // The switch has no default, so a compiler can warn when a new target is added. The return
    // after it covers values outside the enumeration.
    switch (target) {
    case ModPatchTarget::main_exe:
        return "main_exe";
    case ModPatchTarget::disc_raw:
        return "disc_raw";
    case ModPatchTarget::disc_user:
        return "disc_user";
    }
    return "main_exe";
}

const char* mod_channel_name(ModChannel channel)
{
    switch (channel) {
    case ModChannel::experimental:
        return "experimental";
    case ModChannel::developer:
        return "developer";
    case ModChannel::stable:
        break;
    }
    return "stable";
}

bool mod_channel_from_name(const std::string& text, ModChannel& out)
{
    // Compares with the output of mod_channel_name, so the spelling exists in one place and both
    // directions agree. A new channel must be added to this list too. out is untouched when
    // nothing matches.
    for (const ModChannel c : { ModChannel::stable, ModChannel::experimental, ModChannel::developer }) {
        if (text == mod_channel_name(c)) {
            out = c;
            return true;
        }
    }
    return false;
}

bool valid_web_url(const std::string& text)
{
    return text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0;
}

SemanticVersion parse_semver(const std::string& text)
{
    SemanticVersion v;
    // The first dash ends the numeric core, so dots and further dashes after it belong to the
    // pre-release text.
    const size_t dash = text.find('-');
    const size_t core_end = dash == std::string::npos ? text.size() : dash;
    int64_t parts[3] = {};
    size_t begin = 0;
    for (int i = 0; i < 3; ++i) {
        // In "1.2.3-rc.1" the core ends at 5. For the third number the next dot is at 8, inside
        // the pre-release text, so end is pulled back to 5 and the component is "3".
        size_t end = text.find('.', begin);
        if (end == std::string::npos || end > core_end)
            end = core_end;
        // The third component must run to the end of the core: "1.2.3." and "1.2.3.4" fail.
        if ((i < 2 && end == core_end) || (i == 2 && end != core_end))
            return SemanticVersion {};
        if (!parse_version_component(text, begin, end, parts[i]))
            return SemanticVersion {};
        // Steps over the dot. The first two components must end before core_end, so begin never
        // passes the end of the core while it is still used.
        begin = end + 1;
    }
    v.major = parts[0];
    v.minor = parts[1];
    v.patch = parts[2];
    if (dash != std::string::npos)
        v.prerelease = text.substr(dash + 1);
    v.valid = true;
    return v;
}

int compare_semver(const std::string& a, const std::string& b)
{
    const SemanticVersion va = parse_semver(a);
    const SemanticVersion vb = parse_semver(b);
    // One invalid side is enough to compare the whole texts, so no zeroed numbers of an invalid
    // result enter the order.
    if (!va.valid || !vb.valid)
        return sign_of(a.compare(b));
    const int64_t na[3] = { va.major, va.minor, va.patch };
    const int64_t nb[3] = { vb.major, vb.minor, vb.patch };
    // Numeric comparison puts "1.10.0" above "1.9.0", where a text comparison would do the
    // opposite.
    for (int i = 0; i < 3; ++i) {
        if (na[i] != nb[i])
            return na[i] < nb[i] ? -1 : 1;
    }
    if (va.prerelease.empty() != vb.prerelease.empty())
        return va.prerelease.empty() ? 1 : -1;
    // The pre-release texts are compared as bytes, not number by number, so "rc.10" sorts before
    // "rc.9".
    return sign_of(va.prerelease.compare(vb.prerelease));
}

bool parse_canonical_int64(const std::string& text, int64_t& out)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const int saved_errno = errno;
    // strtoll sets errno only on failure, so it must be cleared for ERANGE to mean this call. The
    // caller's errno is put back afterwards.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    const bool overflow = errno == ERANGE;
    errno = saved_errno;
    // On overflow this is the nearest 64-bit limit, so callers must look at the return value
    // before using out.
    out = int64_t(value);
    // The decimal form compare also refuses what strtoll skips or accepts: white space, '+',
    // leading zeros, "-0", and an embedded NUL that ends the conversion early.
    return !overflow && size_t(end - begin) == text.size() && std::to_string(value) == text;
}

bool valid_option_value(const ModOption& option, const std::string& value)
{
    switch (option.type) {
    case ModOptionType::boolean:
        // Exact texts only: "1", "True" and "yes" are refused.
        return value == "true" || value == "false";
    case ModOptionType::choice:
        for (const ModChoice& c : option.choices) {
            if (c.value == value)
                return true;
        }
        return false;
    case ModOptionType::integer: {
        // The grid starts at min, not at zero. With min 10, max 50 and step 5, the value 25 is 15
        // above min and passes, while 27 is 17 above and fails. The step test must come before the
        // remainder, which would otherwise divide by zero.
        int64_t v = 0;
        if (!parse_canonical_int64(value, v) || v < option.min || v > option.max || option.step <= 0)
            return false;
        // v >= min, so the distance fits in 64 unsigned bits even across the whole range.
        const uint64_t distance = uint64_t(v) - uint64_t(option.min);
        return distance % uint64_t(option.step) == 0;
    }
    }
    return false;
}

bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(text.size() / 2);
    // Holds the first digit of a pair until the second arrives; -1 means none is waiting.
    // Separators are skipped even inside a pair, so "1 2" gives the single byte 0x12.
    int high = -1;
    for (const char c : text) {
        if (is_hex_separator(c))
            continue;
        const int d = psx_hex_digit(c);
        if (d < 0) {
            out.clear();
            return false;
        }
        if (high < 0) {
            high = d;
        } else {
            out.push_back(uint8_t(high << 4 | d));
            high = -1;
        }
    }
    // A digit still waiting here means an odd number of digits. The bytes already decoded are
    // dropped, so a failure never leaves a partial result.
    if (high >= 0) {
        out.clear();
        return false;
    }
    return true;
}

std::string hex_bytes(const std::vector<uint8_t>& bytes)
{
    return hex_of(bytes.data(), bytes.size());
}

bool parse_value_encoding(const std::string& text, ModValueEncoding& out)
{
    static const struct {
        const char* name;
        ModValueEncoding encoding;
    } k_encodings[] = {
        { "u8", ModValueEncoding::u8 },
        { "u16le", ModValueEncoding::u16le },
        { "u32le", ModValueEncoding::u32le },
        { "mips_lui_ori_u32", ModValueEncoding::mips_lui_ori_u32 },
    };
    // Names are compared exactly, and out is written only on a match.
    for (const auto& e : k_encodings) {
        if (text == e.name) {
            out = e.encoding;
            return true;
        }
    }
    return false;
}

uint64_t mod_encoding_width(ModValueEncoding encoding)
{
    switch (encoding) {
    case ModValueEncoding::u8:
        return 1;
    case ModValueEncoding::u16le:
        return 2;
    case ModValueEncoding::u32le:
        return 4;
    // Two whole instructions of four bytes each are spanned, although the value they carry has 32
    // bits; mod_encoding_max therefore gives the same limit as for u32le.
    case ModValueEncoding::mips_lui_ori_u32:
        return 8;
    }
    return 1;
}

uint64_t mod_encoding_max(ModValueEncoding encoding)
{
    switch (encoding) {
    case ModValueEncoding::u8:
        return 0xFF;
    case ModValueEncoding::u16le:
        return 0xFFFF;
    case ModValueEncoding::u32le:
    case ModValueEncoding::mips_lui_ori_u32:
        return 0xFFFFFFFF;
    }
    return 0;
}

bool mod_range_fits_encoding(int64_t min, int64_t max, int64_t addend, ModValueEncoding encoding)
{
    int64_t low = 0, high = 0;
    // Adding the same number keeps the order, so with min <= max the two ends stand for all values
    // between. For u8, the range 0..250 with addend 5 ends at 255 and fits; with addend 6 it ends
    // at 256 and does not.
    if (__builtin_add_overflow(min, addend, &low) || __builtin_add_overflow(max, addend, &high))
        return false;
    // The sign tests come before the cast, since a negative high would turn into a huge unsigned
    // number.
    return low >= 0 && high >= 0 && uint64_t(high) <= mod_encoding_max(encoding);
}

// Reads exactly 8 bytes, so the caller must have that many available.
bool mod_linked_lui_ori(const uint8_t* bytes)
{
    constexpr uint32_t k_lui = 0x0F, k_ori = 0x0D;
    // Builds the word byte by byte, so neither the host's byte order nor the pointer's alignment
    // matters. Each byte is widened before its shift, which keeps the top one out of the sign bit
    // of an int.
    const auto word = [&](int i) {
        return uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16
            | uint32_t(bytes[4 * i + 3]) << 24;
    };
    const auto rs = [](uint32_t w) { return (w >> 21) & 31; };
    const auto rt = [](uint32_t w) { return (w >> 16) & 31; };
    const uint32_t lui = word(0), ori = word(1);
    const uint32_t reg = rt(lui);
    // The words 0x3C088001 and 0x35081234 pass: opcodes 0x0F and 0x0D, with register 8 throughout.
    // The two 16-bit immediates are not examined, so any value may be stored in the pair.
    return lui >> 26 == k_lui && rs(lui) == 0 && reg != 0 && ori >> 26 == k_ori && rs(ori) == reg && rt(ori) == reg;
}

std::string fingerprint_text(std::string_view text)
{
    uint8_t digest[32];
    psx_sha256_compute(text.data(), text.size(), digest);
    // The 32 digest bytes become 64 characters, the form is_lower_sha256_text accepts.
    return hex_of(digest, sizeof digest);
}

bool is_lower_sha256_text(const std::string& text)
{
    constexpr size_t k_sha256_hex_digits = 64;
    if (text.size() != k_sha256_hex_digits)
        return false;
    for (const char c : text) {
        // Upper-case digits are refused, so each digest has a single spelling and can be compared
        // as plain text.
        if (!is_digit(c) && !(c >= 'a' && c <= 'f'))
            return false;
    }
    return true;
}

const ModFeature* find_feature(const std::vector<ModFeature>& features, const std::string& id)
{
    for (const ModFeature& f : features) {
        // The result points into the caller's vector and is valid only while that vector is
        // neither changed nor destroyed.
        if (f.id == id)
            return &f;
    }
    return nullptr;
}

const ModOption* find_option(const std::vector<ModOption>& options, const std::string& feature,
                             const std::string& id)
{
    for (const ModOption& o : options) {
        // An option id is looked up within its feature, so the same id under two features names
        // two different options.
        if (o.feature == feature && o.id == id)
            return &o;
    }
    return nullptr;
}

} // namespace CorvaneV4
