// Small parsers that turn setting words into numbers, shared by the game.toml and
// settings.toml readers, the settings.toml writer and start-up's environment switches: the
// word tables of string-valued [video] and [widescreen] keys, internal-resolution words
// and line counts, "W:H" aspect ratios, TOML numbers written as integers, pad modes. Pure
// functions and constant tables, callable from any thread.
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

// The words of one string-valued setting, one row of k_setting_words per key: what each
// word stands for (compared exactly), and what the writer puts down for a value, the first
// word of that value or else fallback. A new word setting is one row there.
struct SettingWord {
    const char* text;
    int32_t value;
};

struct SettingWords {
    const char* key;
    SettingWord words[6]; // ends at the first null text
    const char* fallback; // written for a value no word names; null for keys no writer has
};

extern const SettingWords k_setting_words[11];

// The row of key; a key that has no row is a programming error and aborts.
const SettingWords& setting_words(const char* key);
// True with *out set when text is one of the words.
bool setting_word_value(const SettingWords& words, const std::string& text, int32_t* out);
// The word written for value: its first word, else the fallback.
const char* setting_word_text(const SettingWords& words, int32_t value);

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
