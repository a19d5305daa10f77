// The value rules every part of the mod system shares: ids, channel names, semantic
// versions and their order, canonical integers, option values, hex byte strings, value
// encodings, text fingerprints and the lookups by id. Pure functions over their arguments;
// none throws. The file helpers (safe names, whole-file reads) are in mod_files.h.
#pragma once

#include "mods/packages/mod_package.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace CorvaneV4 {

// Largest id: package, feature, option, resource, source and plugin ids and snapshot
// registration names.
constexpr size_t MOD_ID_MAX_LENGTH = 96;

// The id rule: 1 to 96 of a-z, 0-9, '-', '.', '_', neither first nor last being '.'.
bool valid_mod_id(const std::string& text);

// "main_exe", "disc_raw" or "disc_user": the names plans and their texts use.
const char* mod_target_name(ModPatchTarget target);
// "stable", "experimental" or "developer"; any other value gives "stable".
const char* mod_channel_name(ModChannel channel);
// Exactly one of the three names (case matters).
bool mod_channel_from_name(const std::string& text, ModChannel& out);

// Begins "https://" or "http://"; nothing after the scheme is examined.
bool valid_web_url(const std::string& text);

struct SemanticVersion {
    int64_t major = 0;
    int64_t minor = 0;
    int64_t patch = 0;
    std::string prerelease;
    bool valid = false;
};

// MAJOR.MINOR.PATCH of digits within the signed 64-bit range, then optionally '-' and a
// pre-release text that is not examined. Anything else is the all-zero invalid result.
SemanticVersion parse_semver(const std::string& text);
// Negative, zero or positive. Two valid versions compare by numbers, then a version without
// pre-release text after one with it, then the pre-release texts byte-wise; when either is
// invalid the two whole texts compare byte-wise.
int compare_semver(const std::string& a, const std::string& b);

// True when text is the canonical decimal form of a signed 64-bit integer (no sign but a
// leading '-', no leading zeros, no "-0", no spaces). out holds the conversion even when
// the text is refused.
bool parse_canonical_int64(const std::string& text, int64_t& out);

// Whether value is allowed for the option: "true"/"false" for a boolean, one of the choice
// values for a choice, a canonical integer on the option's min..max grid for an integer.
bool valid_option_value(const ModOption& option, const std::string& value);

// Hex digit pairs, high digit first, after dropping '_' and white space; an empty text is
// no bytes. On failure out is empty.
bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& out);
// Two lower-case digits per byte.
std::string hex_bytes(const std::vector<uint8_t>& bytes);

// Exactly "u8", "u16le", "u32le" or "mips_lui_ori_u32".
bool parse_value_encoding(const std::string& text, ModValueEncoding& out);
// Bytes an encoding spans (1, 2, 4; 8 for the LUI/ORI pair) and the largest value it holds.
uint64_t mod_encoding_width(ModValueEncoding encoding);
uint64_t mod_encoding_max(ModValueEncoding encoding);
// Whether every v in min..max gives v + addend within 0 and the encoding's maximum, checked
// at both ends; a sum that does not fit in a signed 64-bit integer does not fit.
bool mod_range_fits_encoding(int64_t min, int64_t max, int64_t addend, ModValueEncoding encoding);
// Whether 8 bytes are a linked LUI/ORI pair, two little-endian MIPS words: a LUI (opcode
// 0x0F, rs 0) into a register r other than $zero, then an ORI (opcode 0x0D) whose source
// and target are both r.
bool mod_linked_lui_ori(const uint8_t* bytes);

// Lower-case hex SHA-256 of the text's bytes, 64 characters. Takes any byte run (a file's
// bytes without a copy into a string).
std::string fingerprint_text(std::string_view text);
// 64 lower-case hex digits: the one form the format stores digests in.
bool is_lower_sha256_text(const std::string& text);

// The first feature with that id, or null.
const ModFeature* find_feature(const std::vector<ModFeature>& features, const std::string& id);
// The first option of that feature with that id, or null.
const ModOption* find_option(const std::vector<ModOption>& options, const std::string& feature,
                             const std::string& id);

} // namespace CorvaneV4
