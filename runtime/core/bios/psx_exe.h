// PS-X EXE parser: reads a PlayStation executable (2,048-byte header + one text image)
// into a checked copy. The game-configuration loader takes header defaults from it;
// tools share apply_static_analysis_bound. Never touches guest memory; every failure
// is one line of English in the caller's error text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Corvane {

struct PS1ExeHeader {
    uint8_t bytes[2048];

    uint32_t word(size_t offset) const;
    uint32_t pc0() const { return word(0x10); }
    uint32_t gp0() const { return word(0x14); }
    uint32_t t_addr() const { return word(0x18); }
    uint32_t t_size() const { return word(0x1C); }
    uint32_t b_addr() const { return word(0x28); }
    uint32_t b_size() const { return word(0x2C); }
    uint32_t s_addr() const { return word(0x30); }
    void set_word(size_t offset, uint32_t value);
};
static_assert(sizeof(PS1ExeHeader) == 2048);

struct PS1Executable {
    PS1ExeHeader header;
    std::vector<uint8_t> data; // the text image, exactly t_size bytes
    uint32_t analysis_guard_bytes = 0; // 0 when the file carries no valid guard

    bool validate(std::string& error) const;
};

class PS1ExeParser {
public:
    static std::optional<PS1Executable> parse_file(const std::filesystem::path& path, std::string& error);
    static std::optional<PS1Executable> parse_buffer(const std::vector<uint8_t>& bytes, std::string& error);
    static bool validate_header(const PS1ExeHeader& header, std::string& error);
};

uint32_t decode_analysis_guard_bytes(const PS1ExeHeader& header, uint32_t text_size);

// Narrows or confirms the text size of a parsed executable against a configured
// game.text_size (page-rounded reservations and page-aligned truncations only).
bool apply_static_analysis_bound(PS1Executable& executable, uint32_t text_size, std::string& error);

} // namespace Corvane
