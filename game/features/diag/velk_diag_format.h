// The texts of a recording that need no plugin state: JSON strings of session.json, the
// native-input rows a replay reads back, and the OSD line of one seat's input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velk_diagnostic {

// text as a JSON string: a backslash before '"' and '\\', bytes 0x01-0x1F and every byte that
// is not part of valid UTF-8 as \u00xx, the rest unchanged.
std::string json_string(const std::string& text);

// The text of a native-input row after its "N ": 18 decimal values separated by commas and
// white space, values 0 and 1 not negative, 2 to 6 pad-sized, 17 a u32. False when malformed.
bool parse_row(const char* text, int64_t values[18]);

// "P<seat+1>:" with the pressed buttons of word (active low) or " -", "  F<sequence>" and
// status (" ERROR", " PLAY", " REC" or "") into out, NUL-terminated; nothing is allocated
// (the longest line is 63 characters).
constexpr size_t k_input_line_bytes = 64;
void input_line(uint32_t seat, uint16_t word, uint32_t sequence, const char* status, char out[k_input_line_bytes]);

} // namespace velk_diagnostic
