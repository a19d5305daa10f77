// How the built-in plugins read their options: a numeric option as a base-10 integer with a
// default for no value, trailing characters or a number below 1, and a flag that is on only
// for exactly "true". The package form reads a fixed package and feature, the current form
// the calling plugin's own.
#pragma once

#include <cstdint>

// The option's value in full as a number of at least 1, else fallback.
uint32_t builtin_numeric_option(const char* package_id, const char* feature_id, const char* option_id,
                                uint32_t fallback);
// 1 when the option's value is exactly "true".
int builtin_flag_option(const char* package_id, const char* feature_id, const char* option_id);
// The same for the calling plugin's own option.
int builtin_current_flag_option(const char* option_id);
// For the calling plugin's option: 1 when it has a value, with *is_true saying whether it is
// exactly "true"; 0 when it has none.
int builtin_current_option_is_true(const char* option_id, int* is_true);
