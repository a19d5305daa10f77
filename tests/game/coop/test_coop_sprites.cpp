// The partner's sprite formats: frames packed by an independent Python encoder and archive
// packer (coop_sprites.py) decode back to themselves through the container; the decoder's and
// container's failure cases; sheets, atlas pages and tile codes against the Python model.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "game/coop/coop_sprites.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

using Json = nlohmann::json;
// The model is run as a separate process with a command, "pack" or "atlas", so the C++ code is
// never checked against itself.
const char* const k_model = CORVANE_SOURCE_DIR "/tests/game/coop/coop_sprites.py";

// A frame as the game draws them: runs of one colour, repeated scan lines and noise.
std::vector<uint8_t> make_frame(uint32_t tiles, uint32_t seed)
{
    // A fixed seed makes the frame repeatable, so a failure comes back on the next run.
    std::mt19937 rng(seed);
    std::vector<uint8_t> f(tiles * k_velk_sprite_tile_bytes);
    for (size_t i = 0; i < f.size();) {
        // Each run is 1 to 90 bytes long and has one of four kinds: zeros, one colour in both
        // halves of the byte, a repeat of the bytes 8 earlier, or noise. The first 8 bytes have
        // nothing before them to repeat, so a repeat there falls back to noise.
        const uint32_t kind = rng() % 4, run = 1 + rng() % 90;
        for (uint32_t k = 0; k < run && i < f.size(); k++, i++)
            f[i] = kind == 0 ? 0 : kind == 1 ? uint8_t(0x11 * (seed % 16)) : kind == 2 && i >= 8 ? f[i - 8] : uint8_t(rng());
    }
    return f;
}

// Lays 16-bit units out low byte first, the order the decoder reads, whatever the host's own order
// is.
std::vector<uint8_t> words(std::initializer_list<uint16_t> w)
{
    std::vector<uint8_t> out;
    for (uint16_t v : w) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    return out;
}

TEST(CoopSprites, PythonEncodedFramesDecodeBackThroughTheArchive)
{
    // The counts run from a single tile to the largest frame, 256, with 226 as the first count
    // that needs the second half of the sheet.
    const uint32_t counts[] = {1, 7, 16, 100, 226, 256};
    ScratchDir dir;
    std::vector<std::string> argv = {"python3", k_model, "pack", (dir / "frames.arc").string()};
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < std::size(counts); i++) {
        frames.push_back(make_frame(counts[i], i + 1));
        const std::string name = "f" + std::to_string(i) + ".bin";
        write_file(dir / name, frames.back());
        // Each argument names an entry's kind and its file, as in 64:f0.bin; the kinds start at
        // 0x40 so that they cannot be mistaken for the index.
        argv.push_back(std::to_string(0x40 + i) + ":" + (dir / name).string());
    }
    const ProcessRun py = run_process(argv);
    ASSERT_EQ(py.status, 0) << py.err;
    const std::vector<uint8_t> arc = read_file_bytes(dir / "frames.arc");
    std::vector<uint8_t> out(k_velk_sprite_frame_max_bytes);
    for (uint32_t i = 0; i < std::size(counts); i++) {
        VelkArcEntry e = {};
        ASSERT_EQ(velk_coop_arc_asset(arc.data(), arc.size(), i, &e), 1) << i;
        EXPECT_EQ(e.kind, 0x40 + i);
        // Entries start on 2048-byte boundaries, counted from the start of the archive.
        EXPECT_EQ((e.data - arc.data()) % 2048, 0);
        // A wrong starting length shows that the decoder sets it itself.
        size_t len = 7;
        ASSERT_EQ(velk_coop_decode_sprite(e.data, e.length, out.data(), out.size(), &len), 1) << i;
        ASSERT_EQ(len, frames[i].size());
        EXPECT_EQ(std::memcmp(out.data(), frames[i].data(), len), 0) << i;
        // Exactly the frame's size is enough, one unit less is not; a cut stream fails.
        EXPECT_EQ(velk_coop_decode_sprite(e.data, e.length, out.data(), len, &len), 1);
        EXPECT_EQ(velk_coop_decode_sprite(e.data, e.length, out.data(), frames[i].size() - 2, &len), 0);
        EXPECT_EQ(len, 0u);
        // Two bytes less cut into the end mark, which is a reference of 0 followed by a count word
        // of 0. The decoder must refuse the stream although the pixels before it are whole.
        EXPECT_EQ(velk_coop_decode_sprite(e.data, e.length - 2, out.data(), out.size(), &len), 0);
    }
}

TEST(CoopSprites, DecoderCases)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> in;
        int ok;
        std::vector<uint16_t> want;
    };
    // A flag word covers the next 16 items from its top bit down: 0 is a plain unit, 1 a reference
    // with its count in the top 5 bits and its distance in the low 11, both in units. A count of 0
    // means that the next word holds the count, and 0 followed by 0 ends the stream. In the second
    // row 0x6000 is binary 011: the unit 9, then 5 units from distance 1, then the end mark, which
    // gives six 9s.
    const Case cases[] = {
        {"distance 0 writes zeros", words({0x6000, 7, 3 << 11, 0, 0}), 1, {7, 0, 0, 0}},
        {"distance 1 count 5 repeats the last unit", words({0x6000, 9, 5 << 11 | 1, 0, 0}), 1, {9, 9, 9, 9, 9, 9}},
        {"overlapping distance 2 repeats a pattern", words({0x3000, 1, 2, 5 << 11 | 2, 0, 0}), 1, {1, 2, 1, 2, 1, 2, 1}},
        {"long count after the reference", words({0x6000, 4, 1, 20, 0, 0}), 1, std::vector<uint16_t>(21, 4)},
        {"count 0 with a distance writes nothing", words({0x6000, 5, 3, 0, 0, 0}), 1, {5}},
        {"count 0 with a distance past the start", words({0xC000, 3, 0, 0, 0}), 1, {}},
        {"output complete, no terminator", words({0x0000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), 0, {}},
        {"terminator at once", words({0x8000, 0, 0}), 1, {}},
        {"terminator without its count word", words({0x8000, 0}), 0, {}},
        {"reference before the output's start", words({0x4000, 1, 2 << 11 | 2, 0, 0}), 0, {}},
        {"one byte of input", {0x00}, 0, {}},
        {"half an item", {0x00, 0x00, 0x01}, 0, {}},
        {"sixteen items then the next group",
         words({0x0000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x8000, 0, 0}), 1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"zeros past the capacity", words({0x8000, 31 << 11, 0, 0}), 0, {}},
        {"long count past the capacity", words({0x4000, 1, 1, 0xFFFF, 0, 0}), 0, {}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // This takes the row at position 6, the one with sixteen plain units and no end mark, and adds
    // half of a flag word. Inserting rows before it in the table would pick another input.
    all.push_back({"a lone byte where the next flag word is due", all[6].in, 0, {}});
    all.back().in.push_back(0x80);
    for (const Case& c : all) {
        // The buffer has 64 bytes but the decoder is told 60, which is 30 units. The 31 zeros in
        // one row are therefore one too many, and the byte at 60 must keep its 0xEE.
        std::vector<uint8_t> out(64, 0xEE);
        size_t len = 99;
        EXPECT_EQ(velk_coop_decode_sprite(c.in.data(), c.in.size(), out.data(), 60, &len), c.ok) << c.what;
        if (!c.ok) {
            // A failed decode must report 0 bytes, so that a caller cannot take partial output for
            // a frame.
            EXPECT_EQ(len, 0u) << c.what;
            continue;
        }
        ASSERT_EQ(len, 2 * c.want.size()) << c.what;
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_EQ(out[2 * i] | out[2 * i + 1] << 8, c.want[i]) << c.what << " unit " << i;
        EXPECT_EQ(out[60], 0xEE) << c.what;
    }
    size_t len = 0;
    uint8_t dst[4];
    const std::vector<uint8_t> ok = words({0x8000, 0, 0});
    EXPECT_EQ(velk_coop_decode_sprite(nullptr, 6, dst, 4, &len), 0);
    EXPECT_EQ(velk_coop_decode_sprite(ok.data(), ok.size(), nullptr, 4, &len), 0);
    EXPECT_EQ(velk_coop_decode_sprite(ok.data(), ok.size(), dst, 4, nullptr), 0);
    EXPECT_EQ(velk_coop_decode_sprite(ok.data(), 1, dst, 4, &len), 0);
    const std::vector<uint8_t> odd = words({0x0000, 1, 2, 3});
    // The first unit fills two of the three bytes; the second would need a fourth, so it must be
    // refused rather than half written.
    EXPECT_EQ(velk_coop_decode_sprite(odd.data(), odd.size(), dst, 3, &len), 0) << "half a unit of room";
}

// An archive of `count` entries of the given lengths, laid out as the game's are.
std::vector<uint8_t> archive(const std::vector<uint32_t>& lengths)
{
    // The header is one 2048-byte block: the entry count at 0, the file size at 4, then a kind and
    // a length for each entry from 8 on.
    std::vector<uint8_t> a(2048);
    uint32_t start = 2048;
    for (size_t k = 0; k < lengths.size(); k++) {
        const uint32_t kind = uint32_t(k + 1), len = lengths[k];
        std::memcpy(&a[8 + 8 * k], &kind, 4);
        std::memcpy(&a[12 + 8 * k], &len, 4);
        // Each entry is padded up to whole blocks. Lengths 100, 4096 and 1 take 2048, 4096 and
        // 2048 bytes, so they start at 2048, 4096 and 8192 and the file ends at 10240. A length of
        // 0 takes no room.
        start += (len + 2047) / 2048 * 2048;
    }
    a.resize(start, 0x5A);
    const uint32_t n = uint32_t(lengths.size()), size = uint32_t(a.size());
    std::memcpy(&a[0], &n, 4);
    std::memcpy(&a[4], &size, 4);
    return a;
}

TEST(CoopSprites, ArchiveValidity)
{
    const auto put = [](std::vector<uint8_t>& a, size_t at, uint32_t v) { std::memcpy(&a[at], &v, 4); };
    struct Case {
        const char* what;
        std::vector<uint8_t> a;
        uint32_t index;
        int ok;
    };
    std::vector<Case> cases;
    cases.push_back({"three entries, the last", archive({100, 4096, 1}), 2, 1});
    cases.push_back({"an entry of 0 bytes", archive({0, 5}), 1, 1});
    cases.push_back({"index equal to the count", archive({100, 4096, 1}), 3, 0});
    // 255 entries fill the header exactly: 8 + 8 * 255 = 2048.
    std::vector<uint32_t> many(255, 1);
    cases.push_back({"255 entries", archive(many), 254, 1});
    {
        std::vector<uint8_t> a = archive(many);
        put(a, 0, 256); // the table's last pair would be the first data bytes
        cases.push_back({"256 entries", a, 0, 0});
        a = archive({100});
        put(a, 4, uint32_t(a.size() + 1));
        cases.push_back({"size field one byte over", a, 0, 0});
        a = archive({100});
        // The size field is raised along with the file, so only the surplus byte after the padding
        // can be the reason for the refusal.
        a.push_back(0);
        put(a, 4, uint32_t(a.size()));
        cases.push_back({"file one byte over its padding", a, 0, 0});
        a = archive({100, 3000});
        // Offset 20 is the second entry's length. With 2000 it would take one block instead of
        // two, and the entries would end at 6144 in a file of 8192. Entry 0 is the one asked for,
        // so the whole table has to be checked, not just the entry wanted.
        put(a, 20, 2000);
        cases.push_back({"last padding short", a, 0, 0});
        a = archive({100, 3000});
        // 4097 is one byte more than the two blocks the entry has, so its padded end would be
        // 10240, past the file's 8192.
        put(a, 20, 4097);
        cases.push_back({"last entry past the end", a, 0, 0});
        a = archive({100});
        // Rounding this length up to whole blocks in 32 bits would wrap round to 0 and make the
        // entry look empty.
        put(a, 12, 0xFFFFFFFFu);
        cases.push_back({"length near 4 GiB", a, 0, 0});
        a = archive({100, 100});
        // The first entry now fills both data blocks, so the second would start at 6144, exactly
        // where the file ends.
        put(a, 12, 2048 * 2);
        cases.push_back({"second entry starts at the end", a, 0, 0});
        a.assign(2047, 0);
        put(a, 4, 2047);
        cases.push_back({"shorter than the header", a, 0, 0});
    }
    for (const Case& c : cases) {
        // The made-up values must survive a refusal, since a failed lookup may not touch the
        // caller's entry.
        VelkArcEntry e = {reinterpret_cast<const uint8_t*>(1), 77, 88};
        EXPECT_EQ(velk_coop_arc_asset(c.a.data(), c.a.size(), c.index, &e), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(e.length, 77u) << c.what << ": output left alone";
            continue;
        }
        EXPECT_EQ(e.kind, c.index + 1) << c.what;
    }
    const std::vector<uint8_t> a = archive({100, 4096, 1});
    VelkArcEntry e = {};
    ASSERT_EQ(velk_coop_arc_asset(a.data(), a.size(), 1, &e), 1);
    // The first entry's 100 bytes take one block after the header, so the second starts at 2048 +
    // 2048.
    EXPECT_EQ(e.data, a.data() + 4096);
    EXPECT_EQ(e.length, 4096u);
    EXPECT_EQ(velk_coop_arc_asset(nullptr, a.size(), 0, &e), 0);
    EXPECT_EQ(velk_coop_arc_asset(a.data(), a.size(), 0, nullptr), 0);
}

TEST(CoopSprites, SheetAtlasAndTileCodesMatchThePythonModel)
{
    // The counts sit around the edges of the layout: 15 and 17 around one row, 225 as a full first
    // half and 226 as one tile into the second.
    const uint32_t counts[] = {1, 15, 17, 225, 226, 256};
    std::mt19937 rng(7);
    ScratchDir dir;
    Json cases = Json::array();
    std::vector<std::vector<uint16_t>> colours;
    std::vector<std::vector<uint16_t>> codes;
    for (uint32_t i = 0; i < std::size(counts); i++) {
        const std::string name = "frame" + std::to_string(i) + ".bin";
        write_file(dir / name, make_frame(counts[i], 100 + i));
        colours.emplace_back(16);
        for (uint16_t& c : colours.back())
            c = uint16_t(rng());
        codes.emplace_back();
        // Random codes also vary the bits beside the tile number; the two fixed ones after them
        // make sure that both sides of the step between the halves are tested.
        for (int k = 0; k < 24; k++)
            codes.back().push_back(uint16_t(rng()));
        codes.back().push_back(uint16_t(0xE0F3)); // tile 224: the last of the first half
        codes.back().push_back(uint16_t(0xE102)); // tile 225: the first of the second half
        cases.push_back({{"frame", (dir / name).string()}, {"tiles", counts[i]}, {"colours", colours.back()},
                         {"codes", codes.back()}});
    }
    write_file(dir / "cases.json", cases.dump());
    const ProcessRun py = run_process({"python3", k_model, "atlas", (dir / "cases.json").string()});
    ASSERT_EQ(py.status, 0) << py.err;
    const Json want = Json::parse(py.out);
    ASSERT_EQ(want.size(), std::size(counts));

    std::vector<uint16_t> sheet(k_velk_sprite_sheet_pixels);
    // Sixteen units more than the largest page leave room for a guard value behind any page.
    std::vector<uint16_t> atlas(k_velk_sprite_atlas_max_pixels + 16, 0xBEEF);
    for (uint32_t i = 0; i < std::size(counts); i++) {
        const std::vector<uint8_t> frame = read_file_bytes(dir / ("frame" + std::to_string(i) + ".bin"));
        ASSERT_EQ(velk_coop_sprite_sheet(frame.data(), counts[i], colours[i].data(), sheet.data()), 1);
        EXPECT_TRUE(sheet == want[i]["sheet"].get<std::vector<uint16_t>>()) << counts[i] << " tiles";
        for (uint32_t page = 0; page < 9; page++) {
            // The guard value is written again for each page, as a larger page before it may have
            // overwritten the place that is checked now.
            std::fill(atlas.begin(), atlas.end(), 0xBEEF);
            int w = -1, h = -1;
            const int ok = velk_coop_sprite_atlas_pixels(sheet.data(), counts[i], page, atlas.data(), &w, &h);
            const Json& p = want[i]["pages"][page];
            // The model gives null for a page the frame does not have, and the function must
            // return 0 for the same ones.
            ASSERT_EQ(ok, p.is_null() ? 0 : 1) << counts[i] << " tiles, page " << page;
            if (!ok)
                continue;
            ASSERT_EQ(w, p["w"].get<int>()) << counts[i] << " tiles, page " << page;
            ASSERT_EQ(h, p["h"].get<int>()) << counts[i] << " tiles, page " << page;
            EXPECT_TRUE(std::vector<uint16_t>(atlas.begin(), atlas.begin() + w * h) ==
                        p["px"].get<std::vector<uint16_t>>())
                << counts[i] << " tiles, page " << page;
            // The unit right after the page's last pixel must still hold the guard value.
            EXPECT_EQ(atlas[size_t(w * h)], 0xBEEF) << "written past the page";
        }
        for (size_t k = 0; k < codes[i].size(); k++) {
            // Values that the function has to replace, so an output left unset would not match the
            // model.
            uint16_t page = 0xAAAA, uv = 0xAAAA;
            ASSERT_EQ(velk_coop_sprite_atlas_tile(counts[i], codes[i][k], &page, &uv), 1);
            EXPECT_EQ(page, want[i]["tiles"][k][0].get<int>()) << std::hex << codes[i][k];
            EXPECT_EQ(uv, want[i]["tiles"][k][1].get<int>()) << std::hex << codes[i][k];
            uint16_t px[256];
            velk_coop_sprite_tile_pixels(sheet.data(), codes[i][k], px);
            EXPECT_TRUE(std::vector<uint16_t>(px, px + 256) == want[i]["tile_px"][k].get<std::vector<uint16_t>>());
        }
    }
    // 226 tiles: the second half is one tile of 16 x 16, page 8 an empty tile.
    int w = 0, h = 0;
    // The sheet left from the loop is the 256-tile one; only the count passed in limits the frame
    // to 226.
    ASSERT_EQ(velk_coop_sprite_atlas_pixels(sheet.data(), 226, 5, atlas.data(), &w, &h), 1);
    // Both sizes are checked in one number: 16 * 1000 + 16.
    EXPECT_EQ(w * 1000 + h, 16016);
    // One tile fewer leaves the second half empty, so its first page does not exist.
    EXPECT_EQ(velk_coop_sprite_atlas_pixels(sheet.data(), 225, 4, atlas.data(), &w, &h), 0);
    // The pages are numbered 0 to 8, so 9 is refused whatever the frame holds.
    EXPECT_EQ(velk_coop_sprite_atlas_pixels(sheet.data(), 10, 9, atlas.data(), &w, &h), 0);
    EXPECT_EQ(velk_coop_sprite_atlas_pixels(sheet.data(), 0, 0, atlas.data(), &w, &h), 0);
    EXPECT_EQ(velk_coop_sprite_atlas_pixels(sheet.data(), 257, 0, atlas.data(), &w, &h), 0);
    EXPECT_EQ(velk_coop_sprite_atlas_pixels(nullptr, 10, 0, atlas.data(), &w, &h), 0);
    uint16_t page = 0, uv = 0;
    EXPECT_EQ(velk_coop_sprite_atlas_tile(0, 0, &page, &uv), 0);
    EXPECT_EQ(velk_coop_sprite_atlas_tile(257, 0, &page, &uv), 0);
    EXPECT_EQ(velk_coop_sprite_atlas_tile(3, 0x0030, &page, &uv), 1);
    // Page and position are checked together: 0x80000 is page 8, the empty tile, at position 0. A
    // tile past the frame's end is thus drawn as nothing and is not an error, unlike a count of 0
    // or 257.
    EXPECT_EQ(page * 0x10000 + uv, 0x80000) << "tile 3 of 3 is outside the frame";
}

} // namespace
