// Setting value parsers (see setting_values.h). No state; the tables are constant.
#include "runtime/config/setting_values.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Converts between the text of a setting and the number kept in a configuration record. Word
// settings go through one table in both directions: setting_words picks the row by key, then
// setting_word_value reads a word or setting_word_text chooses the word to write. Resolutions,
// aspect ratios and pad modes have rules of their own and are parsed by separate functions.
// Parsers that return success write their outputs only after the input has passed, so a caller may
// hand in a live field that already holds its default.
const PsxIrPreset k_psx_ir_presets[8] = {
    { "native", "Native", 1 },
    { "720p", "720p", 720 },
    { "1080p", "1080p", 1080 },
    { "1440p", "1440p", 1440 },
    { "4k", "4K", 2160 },
    { "5k", "5K", 2880 },
    { "8k", "8K", 4320 },
    { "display", "Match display", -1 },
};

namespace {

// Changes A..Z only and ignores the C locale, so a setting word reads the same on every system.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equals_ignoring_case(const char* text, const char* lower_word)
{
    for (; *text && *lower_word; ++text, ++lower_word)
        if (ascii_lower(*text) != *lower_word)
            return false;
    // Both strings must end together, otherwise a prefix would match: "4" would be taken for "4k".
    return *text == 0 && *lower_word == 0;
}

std::string lowered(const std::string& s)
{
    std::string out(s);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

// Whole-string base-10 conversion as std::stoi does it (leading blanks and a sign allowed).
bool stoi_whole(const std::string& part, int* out)
{
    try {
        size_t used = 0;
        int v = std::stoi(part, &used);
        // std::stoi stops at the first character it cannot use, so "9x" gives 9 with one character
        // used out of two. Comparing the counts refuses it.
        if (used != part.size())
            return false;
        *out = v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

int psx_ir_parse(const char* text, int* out)
{
    if (!text || !*text)
        return 0;
    // Presets come before the digits because "720p" and "4k" also begin with a digit and would
    // fail the decimal loop.
    for (const PsxIrPreset& p : k_psx_ir_presets)
        if (equals_ignoring_case(text, p.key)) {
            *out = p.lines;
            return 1;
        }
    int value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        value = value * 10 + (*c - '0');
        // Testing after each digit also prevents overflow: value is at most 8640 before the next
        // multiplication, so a long run of digits is refused before it can leave the range of int.
        if (value > 8640)
            return 0;
    }
    if (value < 2)
        return 0;
    *out = value;
    return 1;
}

namespace CorvaneV4 {

// The array size has to equal the number of rows. A row left empty would have a null key, which
// setting_words would pass to strcmp.
const SettingWords k_setting_words[11] = {
    { "renderer", { { "software", 0 }, { "opengl", 1 }, { "vulkan", 2 } }, "software" },
    { "antialiasing_mode", { { "off", 0 }, { "fxaa", 1 }, { "fxaa_hq", 2 } }, nullptr },
    { "texture_filtering", { { "nearest", 0 }, { "bilinear", 1 }, { "xbr", 3 } }, "bilinear" },
    { "fmv_filter", { { "nearest", 0 }, { "bilinear", 1 }, { "sharp", 2 }, { "bicubic", 3 } }, "bicubic" },
    { "texture_lod", { { "off", 0 }, { "mipmap", 1 } }, nullptr },
    { "pgxp_seam", { { "off", 0 }, { "fine", 1 }, { "wide", 2 } }, nullptr },
    { "crt_filter", { { "raw", 0 }, { "crt", 1 }, { "composite", 2 }, { "trinitron", 3 } }, "raw" },
    { "frame_generation_method", { { "redraw", 0 }, { "reprojection", 1 } }, nullptr },
    // "immediate" before "off": the writer puts down the first word of a value.
    { "vsync", { { "on", 1 }, { "vsync", 1 }, { "immediate", 0 }, { "off", 0 }, { "adaptive", -1 }, { "vrr", 2 } },
        "on" },
    // [widescreen]: game.toml only, and spelt exactly.
    { "auto_ui_anchor", { { "edges", 0 }, { "in_place", 1 } }, nullptr },
    { "auto_ui_size", { { "original", 0 }, { "proportional", 1 } }, nullptr },
};

const SettingWords& setting_words(const char* key)
{
    for (const SettingWords& w : k_setting_words)
        if (std::strcmp(w.key, key) == 0)
            return w;
    std::fprintf(stderr, "corvane: no setting words for the key \"%s\"\n", key);
    std::abort();
}

bool setting_word_value(const SettingWords& words, const std::string& text, int32_t* out)
{
    for (const SettingWord& w : words.words) {
        // Unused slots hold a null text that must not reach the comparison. The vsync row fills
        // all six slots and has no null, so there the array bound ends the loop.
        if (!w.text)
            break;
        if (text == w.text) {
            *out = w.value;
            return true;
        }
    }
    return false;
}

const char* setting_word_text(const SettingWords& words, int32_t value)
{
    for (const SettingWord& w : words.words) {
        if (!w.text)
            break;
        if (w.value == value)
            return w.text;
    }
    // Reached when no word has the value: 2 for texture_filtering gives "bilinear". Rows without a
    // fallback give null here.
    return words.fallback;
}

bool parse_aspect_ratio(const std::string& text, int* w, int* h)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        return false;
    int width = 0, height = 0;
    if (!stoi_whole(text.substr(0, colon), &width) || !stoi_whole(text.substr(colon + 1), &height))
        return false;
    if (width < 1 || width > 99 || height < 1 || height > 99)
        return false;
    // The limits are cross-multiplied to avoid rounding. 16:9 passes with 48 against 36 and 288
    // against 81; 5:4 fails because 15 is less than 16.
    if (3 * width < 4 * height || 32 * height < 9 * width)
        return false;
    *w = width;
    *h = height;
    return true;
}

double toml_number(const toml::value& table, const char* key)
{
    const toml::value& v = toml::find(table, key);
    // An integer needs its own branch because as_floating does not convert: "1" in the file is an
    // integer to TOML, "1.0" a float.
    if (v.is_integer())
        return double(v.as_integer());
    return v.as_floating();
}

int pad_mode_from_string(const std::string& text, int fallback)
{
    const std::string word = lowered(text);
    if (word == "digital")
        return PAD_MODE_DIGITAL;
    if (word == "analog")
        return PAD_MODE_ANALOG;
    if (word == "hybrid")
        throw std::runtime_error("[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod "
                                 "policy, not a game.toml value. Use \"analog\" or \"digital\" here.");
    return fallback;
}

int pad_mode_from_settings_string(const std::string& text, int fallback)
{
    const std::string word = lowered(text);
    if (word == "digital")
        return PAD_MODE_DIGITAL;
    if (word == "analog" || word == "hybrid")
        return PAD_MODE_ANALOG;
    return fallback;
}

// Any value other than PAD_MODE_DIGITAL is written as "analog", so a "hybrid" read from
// settings.toml is saved as "analog".
const char* pad_mode_to_string(int mode) { return mode == PAD_MODE_DIGITAL ? "digital" : "analog"; }

} // namespace CorvaneV4
