// Dialogue banks: any bytes either split or raise one of the split's errors; every message
// ends with its one terminating unit; a split list joined again (when it fits) splits back
// to the same messages.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "game/features/velk_arc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> messages;
    try {
        messages = VelkLanguage::messages(std::vector<uint8_t>(data, data + size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const std::vector<uint8_t>& m : messages) {
        if (m.size() < 2 || m.size() % 2 || !(m.back() & 0x80))
            std::abort();
        for (size_t k = 1; k + 2 < m.size(); k += 2)
            if (m[k] & 0x80)
                std::abort();
    }
    std::vector<uint8_t> bank;
    try {
        bank = VelkLanguage::message_bank(messages);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (bank.size() % 4 || VelkLanguage::messages(bank) != messages)
        std::abort();
    return 0;
}
