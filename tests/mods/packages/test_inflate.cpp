// The archive inflater against zlib's raw streams (every level and strategy, flushes between
// chunks, text, random bytes, zeros, 0 and 1 byte and a few MiB: the bytes come back, and an
// expected size one less or one more fails) and against a bit writer's streams, one per rule
// of the decoder; and the canonical code builder's acceptance.
#include "mods/packages/mod_inflate.h"

#include "tests/support/files.h"
#include "tests/support/hex.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace CorvaneV4;
using Json = nlohmann::json;

// CORVANE_SOURCE_DIR has to be defined as a string literal at build time, since the two literals
// are joined here.
const char k_script[] = CORVANE_SOURCE_DIR "/tests/mods/packages/deflate_streams.py";

class Inflate : public ::testing::Test {
protected:
    // Runs once for the suite: the script writes its streams into the folder and lists them in
    // cases.json. The tests read those files later, so the folder must live until
    // TearDownTestSuite deletes it.
    static void SetUpTestSuite()
    {
        dir = new ScratchDir;
        const ProcessRun r = run_process({ "/usr/bin/python3", k_script, dir->path().string() }, 300000);
        ASSERT_EQ(r.status, 0) << r.err;
        cases = Json::parse(read_file_text(*dir / "cases.json"));
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static ScratchDir* dir;
    static Json cases;
};

ScratchDir* Inflate::dir = nullptr;
Json Inflate::cases;

TEST_F(Inflate, ZlibStreamsComeBackAtTheirSizeOnly)
{
    // Guards against a short or empty list, over which the loop would pass without testing
    // anything.
    ASSERT_GT(cases["zlib"].size(), 700u);
    // Reused across the cases without being cleared, so a successful call must replace what the
    // previous one left.
    std::vector<uint8_t> out;
    for (const Json& c : cases["zlib"]) {
        const std::string stream_path = c["stream"];
        SCOPED_TRACE(stream_path);
        const std::vector<uint8_t> stream = read_file_bytes(stream_path), data = read_file_bytes(c["data"].get<std::string>());
        ASSERT_TRUE(inflate_deflate(stream.data(), stream.size(), data.size(), out));
        ASSERT_TRUE(out == data);
        EXPECT_FALSE(inflate_deflate(stream.data(), stream.size(), data.size() + 1, out));
        // With empty data, size() - 1 would wrap around to the largest size_t.
        if (!data.empty())
            EXPECT_FALSE(inflate_deflate(stream.data(), stream.size(), data.size() - 1, out));
    }
}

TEST_F(Inflate, EveryRuleOfTheDecoder)
{
    // The exact count makes an added or lost edge case visible.
    ASSERT_EQ(cases["edges"].size(), 33u);
    std::vector<uint8_t> out;
    for (const Json& c : cases["edges"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::vector<uint8_t> stream = unhex(c["stream"]);
        const bool ok = inflate_deflate(stream.data(), stream.size(), c["size"].get<size_t>(), out);
        ASSERT_EQ(ok, c["ok"].get<bool>());
        if (ok) {
            EXPECT_TRUE(out == unhex(c["output"]));
        }
    }
    EXPECT_FALSE(inflate_deflate(nullptr, 0, 0, out)) << "no input: no final block";
}

TEST(InflateHuffman, CanonicalCodes)
{
    // lengths is indexed by symbol, and 0 means the symbol has no code. symbols is the expected
    // order: by code length, then by symbol number.
    struct Case {
        const char* name;
        std::vector<uint8_t> lengths;
        bool allow_empty, ok;
        std::vector<uint16_t> symbols;
    };
    // In the first row symbol 5 has the single 2-bit code and comes first, then 0 to 4 with 3
    // bits, then 6 and 7 with 4. The code space adds up to 1/4 + 5/8 + 2/16 = 1. Three 1-bit codes
    // need 3/2 and are refused; a single one leaves half unused and is accepted.
    const Case cases[] = {
        { "RFC 1951's example", { 3, 3, 3, 3, 3, 2, 4, 4 }, false, true, { 5, 0, 1, 2, 3, 4, 6, 7 } },
        { "incomplete", { 0, 1, 0 }, false, true, { 1 } },
        { "complete at 15 bits", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15 }, false, true,
          { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { "over-subscribed", { 1, 1, 1 }, false, false, {} },
        { "over-subscribed at 15 bits", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15 }, false, false, {} },
        { "a length of 16", { 16, 1 }, false, false, {} },
        { "all zero", { 0, 0, 0 }, false, false, {} },
        { "all zero, allowed", { 0, 0, 0 }, true, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeflateHuffman code;
        ASSERT_EQ(build_huffman(c.lengths, code, c.allow_empty), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(code.symbols, c.symbols);
        // Adds the counts from length 1 up, since symbols of length 0 have no code. The first row
        // gives 1 + 5 + 2 = 8.
        uint16_t counted = 0;
        for (int len = 1; len <= 15; len++)
            counted = uint16_t(counted + code.counts[len]);
        EXPECT_EQ(counted, c.symbols.size());
    }
}

} // namespace
