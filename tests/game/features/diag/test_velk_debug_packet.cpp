// The debug packet decoder against streams built by our Python encoder (packet_encoder.py):
// each case's pad words fed one per read to a fresh decoder must deliver exactly the packets
// the encoder lists, and leave the packet untouched on every other read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "game/features/diag/velk_debug_packet.h"
#include "tests/support/process_run.h"

namespace {

const std::string k_dir = std::string(CORVANE_SOURCE_DIR) + "/tests/game/features/diag";

TEST(VelkDebugPacket, EncoderStreamsDecodeToTheirPackets) {
    const ProcessRun run = run_process({"python3", k_dir + "/packet_encoder.py"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json cases = nlohmann::json::parse(run.out);
    ASSERT_GE(cases.size(), 10u);
    for (const auto& [name, c] : cases.items()) {
        SCOPED_TRACE(name);
        VelkDebugDecoder decoder{};
        std::vector<std::vector<uint32_t>> got;
        for (const auto& w : c["words"]) {
            VelkDebugPacket packet;
            std::memset(&packet, 0xA5, sizeof packet);
            VelkDebugPacket untouched;
            std::memcpy(&untouched, &packet, sizeof packet);
            if (velk_debug_decode(&decoder, w.get<uint32_t>(), &packet)) {
                got.push_back({packet.kind, packet.sel, packet.arg_a, packet.arg_b, packet.arg_c, packet.value_a,
                               packet.value_b});
            } else {
                EXPECT_EQ(std::memcmp(&packet, &untouched, sizeof packet), 0);
            }
        }
        EXPECT_EQ(nlohmann::json(got), c["packets"]);
    }
}

TEST(VelkDebugPacket, MarkAndRejectedHeaders) {
    // Marked: bits 1 and 2 both pressed (0), whatever the others hold.
    const struct {
        int word, marked;
    } marks[] = {{0xFFF9, 1}, {0x0000, 1}, {0xFFFB, 0}, {0xFFFD, 0}, {0xFFFF, 0}, {0x0002, 0}, {0x0004, 0}};
    for (const auto& m : marks) EXPECT_EQ(velk_debug_is_packet(m.word), m.marked) << std::hex << m.word;

    // A header of kind 0 or a tag other than 45 leaves nothing expected; a valid one expects word 1.
    const auto header = [](uint32_t data) {
        const uint32_t n = (data & 1u) | 0x6u | ((data >> 1) << 3);
        return ~n & 0xFFFFu;
    };
    const struct {
        uint32_t data, next;
    } headers[] = {{(45u << 5) | 0, 0}, {(44u << 5) | 3, 0}, {(13u << 5) | 3, 0}, {(45u << 5) | 3, 1}, {(45u << 5) | 31, 1}};
    for (const auto& h : headers) {
        VelkDebugDecoder decoder{};
        VelkDebugPacket packet{};
        EXPECT_EQ(velk_debug_decode(&decoder, header(h.data), &packet), 0);
        EXPECT_EQ(decoder.next, h.next) << h.data;
        EXPECT_EQ(decoder.active, 1u);
    }
}

} // namespace
