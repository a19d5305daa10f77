// ConfigHash: the running FNV-1a 32-bit state behind the codegen configuration hash, with
// the steps it is fed by (bytes, labels, 32-bit values, flags, sorted word sets). Private to
// the configuration code (codegen_config_hash.cpp); the tests check its byte step.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace CorvaneV4 {

class ConfigHash {
public:
    static constexpr uint32_t k_prime = 0x01000193u; // 16777619
    static constexpr uint32_t k_start = 0x8FA669A6u; // the codegen hash's own starting state

    explicit ConfigHash(uint32_t state = k_start)
        : state_(state)
    {
    }

    void byte(uint8_t b) { state_ = (state_ ^ b) * k_prime; }
    // The text's bytes and a terminating zero, so "ab"+"c" never feeds like "a"+"bc".
    void label(std::string_view text)
    {
        for (char c : text)
            byte(uint8_t(c));
        byte(0);
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            byte(uint8_t(v >> (8 * i)));
    }
    void flag(bool b) { u32(b ? 1 : 0); }
    // A set of words: sorted and stripped of repeats, so file order and repeats do not count.
    void words(std::string_view name, std::vector<uint32_t> list)
    {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        label(name);
        u32(uint32_t(list.size()));
        for (uint32_t v : list)
            u32(v);
    }

    uint32_t value() const { return state_; }

private:
    uint32_t state_;
};

} // namespace CorvaneV4
