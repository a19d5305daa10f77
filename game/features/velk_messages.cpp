// Dialogue banks: split into messages and joined back. Offsets may name bodies in any order
// and share them; a bank written here lists one body per message in index order.
#include <stdexcept>

#include "game/features/velk_arc.h"

namespace {

uint32_t u16_at(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }

} // namespace

// The first offset doubles as the table's length, so body 0 must directly follow the table: a
// first word of 4 means two entries.
std::vector<std::vector<uint8_t>> VelkLanguage::messages(const std::vector<uint8_t>& bank)
{
    if (bank.size() < 2)
        throw std::runtime_error("Missing Velk message table");
    const uint32_t table = u16_at(bank, 0);
    if (table == 0 || (table & 1) || table > bank.size())
        throw std::runtime_error("Invalid Velk message table");
    std::vector<std::vector<uint8_t>> out;
    out.reserve(table / 2);
    for (uint32_t i = 0; i < table / 2; i++) {
        const uint32_t d = u16_at(bank, 2 * size_t(i));
        if ((d & 1) || d < table || d >= bank.size())
            throw std::runtime_error("Invalid Velk message offset");
        size_t end = d;
        for (;;) {
            if (end + 1 >= bank.size())
                throw std::runtime_error("Unterminated Velk message");
            // Steps over the two-byte unit, then tests the top bit of its high byte. The closing
            // unit thus stays in the copied body, and message_bank() adds no terminator.
            end += 2;
            if (bank[end - 1] & 0x80)
                break;
        }
        out.emplace_back(bank.begin() + d, bank.begin() + long(end));
    }
    return out;
}

// Two messages of 2 and 4 bytes get offsets 4 and 6, and the 10-byte bank is padded to 12. Bodies
// need even lengths, since messages() refuses odd offsets.
std::vector<uint8_t> VelkLanguage::message_bank(const std::vector<std::vector<uint8_t>>& messages)
{
    std::vector<uint8_t> bank(2 * messages.size(), 0);
    for (size_t i = 0; i < messages.size(); i++) {
        const size_t at = bank.size();
        if (at > 0xFFFF)
            throw std::runtime_error("Velk message offset overflow");
        bank[2 * i] = uint8_t(at);
        bank[2 * i + 1] = uint8_t(at >> 8);
        bank.insert(bank.end(), messages[i].begin(), messages[i].end());
    }
    while (bank.size() % 4)
        bank.push_back(0);
    // Checked after padding, so the added zeros count too.
    if (bank.size() > k_velk_bank_capacity)
        throw std::runtime_error("Translated Velk message bank exceeds reserved capacity");
    return bank;
}
