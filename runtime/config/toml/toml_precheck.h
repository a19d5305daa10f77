// Checks made on TOML text before the TOML library sees it. The library reads past its
// buffer on some invalid UTF-8 and recurses once per nested array, inline table or dotted
// key part (deep input overflows the stack, and a deep dotted key takes quadratic time), so
// every loader refuses such text first. Pure functions.
#pragma once

#include <cstddef>
#include <string>

namespace CorvaneV4 {

constexpr size_t k_toml_max_nesting = 64;

// Offset of the first byte that does not start or continue a valid UTF-8 sequence
// (overlong forms, surrogates and code points above U+10FFFF included), or npos.
size_t toml_invalid_utf8_offset(const std::string& text);

// Deepest nesting of '[' / '{' outside strings and comments (table headers count too),
// each dot of a dotted key (in a key/value line, a table header or an inline table)
// counting as one level more.
size_t toml_nesting_depth(const std::string& text);

} // namespace CorvaneV4
