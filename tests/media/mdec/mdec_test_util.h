// Shared by the MDEC tests: the fixtures made by make_fixtures.py (guest jobs, streams with
// the model's outputs, the BT.601 grid), the machine fixture (a power-on decoder per test),
// and the register-level moves every test makes (feeding command words, uploading tables,
// draining output).
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/mdec/mdec_internal.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

constexpr u32 MDEC_DATA_PORT = 0x1F801820u;
constexpr u32 MDEC_CTRL_PORT = 0x1F801824u;

inline std::string mdec_fixture_path(const std::string& name) { return std::string(MDEC_FIXTURE_DIR) + "/" + name; }

inline std::vector<u8> mdec_fixture_bytes(const std::string& name)
{
    std::vector<u8> bytes = read_file_bytes(mdec_fixture_path(name));
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

inline nlohmann::json mdec_fixture_json(const std::string& name)
{
    return nlohmann::json::parse(read_file_text(mdec_fixture_path(name)));
}

// One fixture case of a parameterised test, named for its test name.
struct MdecCase {
    std::string name;
    nlohmann::json c;
};
inline void PrintTo(const MdecCase& m, std::ostream* os) { *os << m.name; }
inline std::vector<MdecCase> mdec_cases(const nlohmann::json& list)
{
    std::vector<MdecCase> out;
    for (const auto& c : list)
        out.push_back({ c["name"].get<std::string>(), c });
    return out;
}

inline std::vector<u32> mdec_words_of(const std::vector<u16>& halfwords)
{
    std::vector<u32> w;
    for (size_t i = 0; i + 1 < halfwords.size(); i += 2)
        w.push_back(u32(halfwords[i]) | u32(halfwords[i + 1]) << 16);
    return w;
}

inline void mdec_feed(const std::vector<u32>& words)
{
    for (u32 w : words)
        mdec_write(MDEC_DATA_PORT, w);
}

// The set-quant command (both tables from 64 halfwords, or luma alone from 32) and the
// set-scale command (64 halfwords, row-major).
inline void mdec_upload_tables(const std::vector<u16>& quant, bool both, const std::vector<u16>& scale)
{
    std::vector<u16> q(quant.begin(), quant.begin() + (both ? 64 : 32));
    mdec_write(MDEC_DATA_PORT, both ? 0x40000001u : 0x40000000u);
    mdec_feed(mdec_words_of(q));
    mdec_write(MDEC_DATA_PORT, 0x60000000u);
    mdec_feed(mdec_words_of(scale));
}

inline u32 mdec_decode_command(u32 depth, bool signed_out, bool bit15, u32 words)
{
    return 1u << 29 | depth << 27 | u32(signed_out) << 26 | u32(bit15) << 25 | words;
}

// Every output byte through the data register, until the status says empty.
inline std::vector<u8> mdec_drain(void)
{
    std::vector<u8> out;
    while (!(mdec_read(MDEC_CTRL_PORT) & 0x80000000u)) {
        const u32 w = mdec_read(MDEC_DATA_PORT);
        for (int i = 0; i < 4; i++)
            out.push_back(u8(w >> (8 * i)));
    }
    return out;
}

inline std::vector<u8> mdec_snapshot(void)
{
    std::vector<u8> s(mdec_snapshot_bytes());
    mdec_snapshot_write(s.data());
    return s;
}

// The machine fixture, whose reset powers the decoder on and starts the clock at 0.
using MdecTest = MachineTest;
