// The game's ARC container as the localisation layer reads and writes it: a 2048-byte header
// sector {member count, total length, then (id, size) per member} and the members, each on
// a sector boundary, zero-padded. Errors are std::runtime_error with the message the
// activations put after "Velk language mod: ". No state.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t k_velk_arc_sector = 2048;
constexpr uint32_t k_velk_arc_max_members = 255;
constexpr uint32_t k_velk_arc_max_member_bytes = 1u << 20;
constexpr uint32_t k_velk_arc_max_file_bytes = 4u << 20;

struct VelkLanguage {
    struct Member {
        uint32_t id = 0;
        std::vector<uint8_t> data; // exactly the member's bytes, no padding
    };
    // The whole file split into its members, in table order.
    static std::vector<Member> unpack(const std::vector<uint8_t>& file);
    // A container of members over header (empty, or the 2048 bytes the file was read with:
    // table slots past the new count keep what it holds there).
    static std::vector<uint8_t> pack(const std::vector<Member>& members, const std::vector<uint8_t>& header);

    // A dialogue bank (an offset table, then bodies of 16-bit units each ending with the first
    // unit whose bit 15 is set) split into its messages, terminator included, in table order.
    static std::vector<std::vector<uint8_t>> messages(const std::vector<uint8_t>& bank);
    // The messages joined in index order, zero-padded to a multiple of 4, at most the bank
    // space the game reserves.
    static std::vector<uint8_t> message_bank(const std::vector<std::vector<uint8_t>>& messages);

    // A fan movie pack (".velkfmv"): a one-sector header and ten movies of 2336-byte Mode 2
    // bodies back to back; the movies' byte offsets and sector counts in table order.
    struct FmvExtent {
        uint64_t offset = 0;
        uint32_t sectors = 0;
    };
    static std::vector<FmvExtent> fmv_pack(const uint8_t* bytes, uint64_t length);

    // A sprite table: a directory of {u16 word count, u16 word offset} per frame (entry 0's
    // offset is the frame count), then the frames, each a list of 4-byte entries.
    static std::vector<std::vector<uint8_t>> sprite_frames(const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> sprite_table(const std::vector<std::vector<uint8_t>>& frames);
};

constexpr uint32_t k_velk_bank_capacity = 40960;
