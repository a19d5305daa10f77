// Small parsers that turn setting words into numbers, shared by the game.toml and
// settings.toml readers and start-up's environment switches: internal-resolution words
// and line counts, "W:H" aspect ratios, TOML numbers written as integers, pad modes.
// Pure functions, callable from any thread.
#pragma once

#include <toml.hpp>

#include <cstdint>
#include <string>

struct PsxIrPreset {
    const char* key; // lower-case word
    const char* label; // shown by the launcher
    int32_t lines; // 1 native, -1 the display's height, else output lines
};

extern const PsxIrPreset k_psx_ir_presets[8];

// 1 with *out set for a preset word (any case) or a plain decimal 2..8640; 0 otherwise.
int psx_ir_parse(const char* text, int* out);

namespace CorvaneV4 {

enum { PAD_MODE_ANALOG = 1, PAD_MODE_DIGITAL = 2 };

// "W:H" with W, H in 1..99, between 4:3 and 32:9 inclusive; outputs untouched on failure.
bool parse_aspect_ratio(const std::string& text, int* w, int* h);

// The key's float, or its integer as a double; other types throw the library's cast error.
double toml_number(const toml::value& table, const char* key);

// game.toml vocabulary: digital 2, analog 1, hybrid throws, anything else the fallback.
int pad_mode_from_string(const std::string& text, int fallback);
// settings.toml vocabulary: as above, but hybrid reads as analog and nothing throws.
int pad_mode_from_settings_string(const std::string& text, int fallback);
const char* pad_mode_to_string(int mode);

} // namespace CorvaneV4
