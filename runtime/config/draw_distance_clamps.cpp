// The [[draw_distance.clamp]] array of game.toml: instructions at which the game reads a
// distance limit from a register, which the interpreter lowers to a maximum while a mod has
// the clamp on. Read last by load_game_config; also draw_distance_clamp_reads, the check
// that a site's instruction word really reads the clamped register.
#include "runtime/config/config_readers.h"

#include <fmt/format.h>

#include <set>

namespace CorvaneV4 {

bool draw_distance_clamp_reads(uint32_t instruction, uint32_t reg)
{
    if (reg < 1 || reg > 31)
        return false;
    const uint32_t op = instruction >> 26;
    const uint32_t rs = (instruction >> 21) & 31;
    const uint32_t rt = (instruction >> 16) & 31;
    if (op >= 0x08 && op <= 0x0E) // ADDI, ADDIU, SLTI, SLTIU, ANDI, ORI, XORI
        return rs == reg;
    if (op != 0)
        return false;
    switch (instruction & 0x3F) {
    case 0x00: // SLL, SRL, SRA: the shifted register only
    case 0x02:
    case 0x03:
        return rt == reg;
    case 0x04: // SLLV, SRLV, SRAV
    case 0x06:
    case 0x07:
    case 0x20: // ADD, ADDU, SUB, SUBU, AND, OR, XOR, NOR
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x2A: // SLT, SLTU
    case 0x2B:
        return rs == reg || rt == reg;
    default:
        return false;
    }
}

void read_draw_distance_clamps(const toml::value& root, GameConfig& cfg)
{
    if (!has_key(root, "draw_distance"))
        return;
    const toml::value& dd = toml::find(root, "draw_distance");
    if (!has_key(dd, "clamp"))
        return;
    const std::string path = cfg.config_path.string();
    std::set<uint32_t> seen;
    for (const toml::value& entry : toml::find(dd, "clamp").as_array()) {
        DrawDistanceClampSite site;
        site.address = read_hex(entry, "address", "draw_distance.clamp.address");
        site.expected = read_hex(entry, "expected", "draw_distance.clamp.expected");
        const int64_t reg = read_integer(entry, "reg");
        const int64_t max = read_integer(entry, "max");
        require_new_aligned_site(seen, site.address, path, "draw-distance clamp");
        if (reg < 1 || reg > 31)
            config_fail(fmt::format("{}: draw-distance clamp at 0x{:08X}: reg must be 1..31", path, site.address));
        if (max < INT32_MIN || max > INT32_MAX)
            config_fail(fmt::format(
                "{}: draw-distance clamp at 0x{:08X}: max is not a signed 32-bit value", path, site.address));
        site.reg = uint32_t(reg);
        site.max = int32_t(max);
        if (!draw_distance_clamp_reads(site.expected, site.reg))
            config_fail(fmt::format("{}: draw-distance clamp at 0x{:08X}: expected 0x{:08X} must be an ALU "
                                    "instruction that reads reg {}",
                path, site.address, site.expected, site.reg));
        cfg.draw_distance_clamps.push_back(site);
    }
}

} // namespace CorvaneV4
