// The netplay library's own environment reader for its SKNT_ switches. The library calls
// nothing of the program, so it does not use the program's switch reader; it reads through
// platform/'s plat_env_get with the same on/off rule, and every name it reads is listed as a
// row of the program's switch table (owner netplay/lib) so --list-switches shows it. Values
// are read on each call: callers read them once, when they create what they configure.
#pragma once

#include <cstdint>

// The house rule: off (0) when unset, empty or beginning with "0"; else on (1).
int sknt_env_flag(const char* name);
// An unsigned decimal: fallback when unset; else the digits after any white space and a '+'
// (saturating at 0xFFFFFFFF), 0 when the text does not begin with one (a '-' included).
uint32_t sknt_env_u32(const char* name, uint32_t fallback);
// The text as set (empty allowed), or null when unset.
const char* sknt_env_text(const char* name);
// A switch with two names: the first one's text when set and not empty, else the second's
// when set and not empty, else null.
const char* sknt_env_first(const char* first, const char* second);
// atoi's reading of a text (blanks, a sign, leading digits; 0 without any), saturating at the
// limits of int32; fallback when text is null.
int32_t sknt_env_decimal(const char* text, int32_t fallback);
