// Upload tracking of a Hashes.ini pack: the fragment cases (an upload wrapping at both VRAM
// edges, a hole cut into an upload, one rectangle uploaded twice), random uploads and writes
// against a Python model of the cutting rules, and the HDT1 state: written states read by a
// Python struct reader and loaded back equal, states crafted by Python refused with the pack
// unchanged, ids that go on after a reset and a load.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "render/textures/hd_texture_pack.h"
#include "render/textures/hd_texture_pack_internal.h"
#include "tests/render/textures/texture_refs.h"

namespace {

using Fragment = HdTexturePack::Fragment;

// A pack without images: tracking needs none.
struct Packed {
    // Held by pointer because the library destroys packs itself. The destructor also runs when a
    // failed ASSERT returns from a test early, so the pack is released on that path too.
    HdTexturePack* pack = new HdTexturePack();
    ~Packed() { hd_texture_pack_destroy(pack); }
};

// Deterministic content that differs between small seeds: value i is seed * 31 + i * 7, cut to 16
// bits. Seed 1 gives 31, 38, 45 and seed 2 gives 62, 69, 76, so uploads of one size can be told
// apart by their CRC.
std::vector<u16> pixels(size_t n, u16 seed)
{
    std::vector<u16> p(n);
    for (size_t i = 0; i < n; i++)
        p[i] = u16(seed * 31 + i * 7);
    return p;
}

// Tracks an upload that must be accepted and returns its CRC, checked against a CRC taken over the
// same pixels as little-endian words. The checks are EXPECTs because an ASSERT cannot be used in a
// function that returns a value.
u32 upload(HdTexturePack* pack, u32 x, u32 y, u16 w, u16 h, u16 seed = 1)
{
    const std::vector<u16> p = pixels(size_t(w) * h, seed);
    u32 crc = 0;
    EXPECT_EQ(hd_texture_pack_track_upload(pack, x, y, w, h, p.data(), p.size(), &crc), 1);
    EXPECT_EQ(crc, hd_texture_crc32_words_le(p.data(), p.size()));
    return crc;
}

// Field order is position, size, then the offset of the piece inside the uploaded rectangle. Both
// dump() and state_text() are compared with Python output through this text, so order and spacing
// are part of the format.
std::string frag_text(const Fragment& f)
{
    return std::to_string(f.x) + " " + std::to_string(f.y) + " " + std::to_string(f.width) + " "
           + std::to_string(f.height) + " " + std::to_string(f.source_x) + " " + std::to_string(f.source_y);
}

// The model's dump format, from the pack's own records.
std::string dump(const HdTexturePack& pack)
{
    // Uploads and fragments are written in stored order, so two dumps match only if the order
    // matches as well. The next id is included, which lets a refused upload be shown to use up no
    // id.
    std::ostringstream out;
    out << "next " << pack.next_upload_id << "\n";
    out << "bounds " << pack.bounds.x << " " << pack.bounds.y << " " << pack.bounds.width << " "
        << pack.bounds.height << "\n";
    for (const HdTexturePack::Upload& u : pack.uploads) {
        out << "upload " << u.id << " " << u.texture_crc << " " << u.width << " " << u.height << " " << u.bbox.x << " "
            << u.bbox.y << " " << u.bbox.width << " " << u.bbox.height << "\n";
        for (const Fragment& f : u.fragments)
            out << "frag " << frag_text(f) << "\n";
    }
    out << "end\n";
    return out.str();
}

// Every listing of the cell index agrees with the uploads' boxes, and upload_map with uploads.
void expect_index_consistent(const HdTexturePack& pack)
{
    // Two totals close the check: the loop below proves that an upload's cells list its id exactly
    // once, and equal totals then leave no room for a stale id of an upload already forgotten.
    size_t listed = 0;
    for (const auto& ids : pack.cells)
        listed += ids.size();
    size_t owned = 0;
    ASSERT_EQ(pack.upload_map.size(), pack.uploads.size());
    for (const HdTexturePack::Upload& u : pack.uploads) {
        // The map holds addresses of elements inside uploads, so code that moves an element must
        // also point its map entry at the new place.
        ASSERT_EQ(pack.upload_map.at(u.id), &u);
        owned += u.cells.size();
        // Cells are 32 x 32 pixels, 32 columns by 16 rows. A box at 100,200 of 64 x 64 ends at
        // pixel 163,263, so it covers columns 3 to 5 and rows 6 to 8: nine cells. The -1 keeps a
        // box that ends on a cell border out of the next cell.
        const u32 c0 = u.bbox.x >> 5, c1 = std::min((u.bbox.x + u.bbox.width - 1) >> 5, 31u);
        const u32 r0 = u.bbox.y >> 5, r1 = std::min((u.bbox.y + u.bbox.height - 1) >> 5, 15u);
        ASSERT_EQ(u.cells.size(), size_t(c1 - c0 + 1) * (r1 - r0 + 1));
        for (const u16 cell : u.cells)
            ASSERT_EQ(std::count(pack.cells[cell].begin(), pack.cells[cell].end(), u.id), 1);
    }
    EXPECT_EQ(listed, owned);
}

TEST(HdTextureTracking, AnUploadWrappingAtBothEdges)
{
    Packed p;
    // Column 1000 leaves 24 of the 48 columns before the edge at 1024, and row 500 leaves 12 of
    // the 20 rows before 512. The other 24 columns and 8 rows continue at 0.
    upload(p.pack, 1000, 500, 48, 20);
    ASSERT_EQ(p.pack->uploads.size(), 1u);
    const HdTexturePack::Upload& u = p.pack->uploads[0];
    ASSERT_EQ(u.fragments.size(), 4u);
    // Pieces go left to right, then top to bottom in the source. The last two numbers say where a
    // piece starts in the upload: the one wrapped both ways starts at 24,12.
    EXPECT_EQ(frag_text(u.fragments[0]), "1000 500 24 12 0 0");
    EXPECT_EQ(frag_text(u.fragments[1]), "0 500 24 12 24 0");
    EXPECT_EQ(frag_text(u.fragments[2]), "1000 0 24 8 0 12");
    EXPECT_EQ(frag_text(u.fragments[3]), "0 0 24 8 24 12");
    // The box does not wrap. With pieces touching both the left and the right edge, it can only
    // start at 0 and run the full width, and likewise for the height.
    EXPECT_EQ(u.bbox.x, 0u);
    EXPECT_EQ(u.bbox.width, 1024u) << "the box spans the whole width";
    EXPECT_EQ(u.bbox.height, 512u);
    EXPECT_EQ(u.id, 1u);
    EXPECT_EQ(u.width, 48);
    EXPECT_EQ(u.height, 20);
    expect_index_consistent(*p.pack);

    // A write over the bottom-left piece alone leaves the other three.
    hd_texture_pack_invalidate(p.pack, 0, 0, 24, 8);
    ASSERT_EQ(p.pack->uploads[0].fragments.size(), 3u);
    // Positions taken as 16-bit values: 65536 + 1000 is column 1000, and a write that wraps
    // clears the rest.
    hd_texture_pack_invalidate(p.pack, 65536 + 1000, 131072 + 500, 48, 20);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(p.pack), 0u);
    // With nothing tracked, the pack's overall bounds must shrink to empty as well.
    EXPECT_EQ(p.pack->bounds.width, 0u);
    expect_index_consistent(*p.pack);
}

TEST(HdTextureTracking, AHoleLeavesFourFragments)
{
    Packed p;
    upload(p.pack, 100, 200, 64, 64);
    // The write covers columns 130 to 133 and rows 230 to 233, strictly inside the upload, so
    // something remains on all four sides.
    hd_texture_pack_invalidate(p.pack, 130, 230, 4, 4);
    const HdTexturePack::Upload& u = p.pack->uploads.at(0);
    ASSERT_EQ(u.fragments.size(), 4u);
    // The pieces above and below take the full width, while left and right take just the rows of
    // the hole, so no pixel is in two pieces. The source offset moves with the cut: the lower
    // piece starts at row 234, which is 34 rows into the upload.
    EXPECT_EQ(frag_text(u.fragments[0]), "100 200 64 30 0 0");  // above
    EXPECT_EQ(frag_text(u.fragments[1]), "100 234 64 30 0 34"); // below
    EXPECT_EQ(frag_text(u.fragments[2]), "100 230 30 4 0 30");  // left
    EXPECT_EQ(frag_text(u.fragments[3]), "134 230 30 4 34 30"); // right
    u64 area = 0;
    for (const Fragment& f : u.fragments)
        area += u64(f.width) * f.height;
    // 64 * 64 = 4096 pixels less the 16 written over. A gap or an overlap between pieces would
    // change the sum.
    EXPECT_EQ(area, 4080u);
    EXPECT_EQ(u.bbox.x, 100u);
    EXPECT_EQ(u.bbox.width, 64u);
    EXPECT_EQ(u.bbox.height, 64u);

    // A write beside the upload changes nothing; one over all of it forgets it.
    hd_texture_pack_invalidate(p.pack, 164, 200, 10, 10);
    // The upload covers columns 100 to 163, so a write starting at 164 touches it without
    // overlapping.
    EXPECT_EQ(p.pack->uploads.at(0).fragments.size(), 4u);
    hd_texture_pack_invalidate(p.pack, 90, 190, 100, 100);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(p.pack), 0u);
}

TEST(HdTextureTracking, TheSameRectangleTwiceKeepsTheSecond)
{
    Packed p;
    upload(p.pack, 64, 64, 32, 32, 1);
    // Same place and size but other pixels, so the CRC shows which of the two was kept. The first
    // upload loses its whole area and is dropped, and its id is not handed to the second.
    const u32 second = upload(p.pack, 64, 64, 32, 32, 2);
    ASSERT_EQ(hd_texture_pack_tracking_upload_count(p.pack), 1u);
    EXPECT_EQ(p.pack->uploads[0].id, 2u);
    EXPECT_EQ(p.pack->uploads[0].texture_crc, second);
    expect_index_consistent(*p.pack);
}

TEST(HdTextureTracking, RefusedUploadsAndWritesChangeNothing)
{
    Packed p;
    upload(p.pack, 0, 0, 16, 16);
    const std::string before = dump(*p.pack);
    const std::vector<u16> px = pixels(1024 * 513, 3);
    struct Bad {
        const char* what;
        const u16* pixels;
        u16 w, h;
        size_t count;
    };
    // Apart from the null and the short case, the pixel count is never below what the size needs,
    // so a refusal there comes from the size. The short case passes 15 pixels for 4 x 4.
    const Bad bad[] = {
        {"no pixels", nullptr, 4, 4, 16}, {"width 0", px.data(), 0, 4, 16},
        {"width 1025", px.data(), 1025, 1, 1025}, {"height 0", px.data(), 4, 0, 16},
        {"height 513", px.data(), 1, 513, 513}, {"one pixel short", px.data(), 4, 4, 15},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        // A stale value, so that the zero expected afterwards must have been written by the
        // refusing call.
        u32 crc = 99;
        EXPECT_EQ(hd_texture_pack_track_upload(p.pack, 0, 0, b.w, b.h, b.pixels, b.count, &crc), 0);
        EXPECT_EQ(crc, 0u);
        EXPECT_EQ(dump(*p.pack), before);
    }
    u32 crc = 99;
    EXPECT_EQ(hd_texture_pack_track_upload(nullptr, 0, 0, 4, 4, px.data(), 16, &crc), 0);
    EXPECT_EQ(crc, 0u);
    // The CRC output is optional. This upload covers all of VRAM in wrapped pieces, which is why
    // the 16 x 16 one tracked earlier is gone and a single upload remains.
    EXPECT_EQ(hd_texture_pack_track_upload(p.pack, 1023, 511, 1024, 512, px.data(), 1024 * 512, nullptr), 1)
        << "the largest upload, wrapping at both edges";
    EXPECT_EQ(p.pack->uploads.size(), 1u);
    const std::string whole = dump(*p.pack);
    // Everything in VRAM is tracked at this point, so a write that was clamped or wrapped instead
    // of ignored would show up in the dump.
    for (const auto& r : {std::array<u32, 4>{0, 0, 0, 4}, {0, 0, 1025, 4}, {0, 0, 4, 0}, {0, 0, 4, 513}}) {
        hd_texture_pack_invalidate(p.pack, r[0], r[1], u16(r[2]), u16(r[3]));
        EXPECT_EQ(dump(*p.pack), whole);
    }
    hd_texture_pack_invalidate(nullptr, 0, 0, 4, 4);
    hd_texture_pack_reset_tracking(nullptr);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(nullptr), 0u);
}

// Random uploads and writes, many near the edges, run on a pack and written down for the model
// (each upload with the CRC the pack gave it), with the pack's state at every dump.
struct RandomRun {
    std::string ops, dumps;
    size_t most = 0; // the most uploads held at a dump
};

RandomRun random_run(HdTexturePack* pack, u32 seed, int steps)
{
    std::mt19937 rng(seed);
    // Both ends are included. The mt19937 sequence is fixed by the standard and the modulo is
    // plain arithmetic, so a seed replays the same run with any standard library.
    auto pick = [&](u32 lo, u32 hi) { return lo + rng() % (hi - lo + 1); };
    RandomRun run;
    std::ostringstream ops;
    for (int i = 0; i < steps; i++) {
        // Of 100 values, 55 upload, 43 write and 2 reset, which makes about 12 resets in 600
        // steps.
        const u32 kind = pick(0, 99);
        // One position in ten is forced close to the edge, where even small rectangles wrap.
        const u32 x = pick(0, 9) == 0 ? pick(990, 1023) : pick(0, 1023);
        const u32 y = pick(0, 9) == 0 ? pick(480, 511) : pick(0, 511);
        if (kind < 55) {
            // Mostly small sizes, with a rare one up to the full VRAM size. The ranges start at 1
            // and stop at the limits, so every upload here must be accepted.
            const u16 w = u16(pick(0, 19) == 0 ? pick(1, 1024) : pick(1, 96));
            const u16 h = u16(pick(0, 19) == 0 ? pick(1, 512) : pick(1, 96));
            const std::vector<u16> px = pixels(size_t(w) * h, u16(rng()));
            u32 crc = 0;
            EXPECT_EQ(hd_texture_pack_track_upload(pack, x, y, w, h, px.data(), px.size(), &crc), 1);
            ops << "U " << x << " " << y << " " << w << " " << h << " " << crc << "\n";
        } else if (kind < 98) {
            const u16 w = u16(pick(0, 9) == 0 ? pick(1, 1024) : pick(1, 40));
            const u16 h = u16(pick(0, 9) == 0 ? pick(1, 512) : pick(1, 40));
            hd_texture_pack_invalidate(pack, x, y, w, h);
            ops << "I " << x << " " << y << " " << w << " " << h << "\n";
        } else {
            hd_texture_pack_reset_tracking(pack);
            ops << "R\n";
        }
        // The dump follows the step's own operation in both records, so pack and model are
        // compared at the same point. The last step is dumped even if steps is no multiple of 50;
        // with 600 the two conditions meet at step 599, giving 12 dumps.
        if (i % 50 == 49 || i == steps - 1) {
            ops << "D\n";
            run.dumps += dump(*pack);
            run.most = std::max(run.most, pack->uploads.size());
            expect_index_consistent(*pack);
        }
    }
    run.ops = ops.str();
    return run;
}

TEST(HdTextureTracking, RandomUploadsAndWritesFollowTheModel)
{
    ScratchDir dir;
    for (const u32 seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        // A new pack for each seed, so ids start at 1 again, matching a model process that also
        // starts afresh.
        Packed p;
        const RandomRun run = random_run(p.pack, seed, 600);
        const std::string path = (dir / ("ops" + std::to_string(seed) + ".txt")).string();
        write_file(path, run.ops);
        const ProcessRun model =
            run_process({CORVANE_IMAGE_PYTHON, TEXTURE_TEST_SCRIPTS "/tracking_model.py", path}, 240000);
        ASSERT_EQ(model.status, 0) << model.err;
        ASSERT_EQ(run.dumps, model.out);
        // Resets and large writes can empty the pack, and a run of empty dumps would match without
        // proving anything.
        EXPECT_GT(run.most, 10u) << "the run keeps something to compare";
    }
}

// The save hands over a malloc'd buffer that the caller frees. If it fails, data is null and
// length 0, so the result is an empty vector next to the failed EXPECT.
std::vector<u8> saved(const HdTexturePack* pack)
{
    void* data = nullptr;
    size_t length = 0;
    EXPECT_EQ(hd_texture_pack_tracking_state_save(pack, &data, &length), 1);
    std::vector<u8> bytes(static_cast<u8*>(data), static_cast<u8*>(data) + length);
    std::free(data);
    return bytes;
}

// The pack's uploads in hdt1.py's print format.
std::string state_text(const HdTexturePack& pack)
{
    // Unlike dump(), this leaves out the bounds and boxes; the load test compares those through
    // dump().
    std::ostringstream out;
    out << "next " << pack.next_upload_id << "\n";
    for (const HdTexturePack::Upload& u : pack.uploads) {
        out << "upload " << u.id << " " << u.texture_crc << " " << u.width << " " << u.height << "\n";
        for (const Fragment& f : u.fragments)
            out << "frag " << frag_text(f) << "\n";
    }
    out << "end\n";
    return out.str();
}

TEST(HdTextureTracking, StatesReadByPythonLoadBackEqual)
{
    ScratchDir dir;
    Packed p;
    upload(p.pack, 1000, 500, 48, 20, 1);
    upload(p.pack, 100, 200, 64, 64, 2);
    hd_texture_pack_invalidate(p.pack, 130, 230, 4, 4);
    upload(p.pack, 300, 10, 16, 16, 3);
    // Replaces the upload before it, so the state holds ids 1, 2, 4 and 5 with next id 6: a gap
    // the format has to carry.
    upload(p.pack, 300, 10, 16, 16, 4);
    upload(p.pack, 0, 0, 5, 3, 5);
    const std::vector<u8> bytes = saved(p.pack);
    // The last upload cuts the first one's top-left piece in two: 5 + 4 + 1 + 1 fragments.
    ASSERT_EQ(bytes.size(), 24 + 20 * 4 + 12 * (5 + 4 + 1 + 1));
    write_file(dir / "state.hdt1", bytes);
    const ProcessRun read = run_process(
        {CORVANE_IMAGE_PYTHON, TEXTURE_TEST_SCRIPTS "/hdt1.py", "read", (dir / "state.hdt1").string()});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, state_text(*p.pack));

    Packed q;
    // Gives the pack an upload and an id counter of its own, so a load that merged instead of
    // replacing would be seen in the dump.
    upload(q.pack, 7, 7, 7, 7); // replaced by the load
    ASSERT_EQ(hd_texture_pack_tracking_state_check(bytes.data(), bytes.size()), 1);
    ASSERT_EQ(hd_texture_pack_tracking_state_load(q.pack, bytes.data(), bytes.size()), 1);
    EXPECT_EQ(dump(*q.pack), dump(*p.pack)) << "same ids, CRCs, sizes, fragments and boxes";
    expect_index_consistent(*q.pack);
    // Saving the loaded pack gives the same bytes, so the order of uploads and fragments survives
    // the round trip.
    EXPECT_EQ(saved(q.pack), bytes);
    // The index works after a load: a write cuts the loaded uploads.
    hd_texture_pack_invalidate(q.pack, 0, 0, 1024, 512);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(q.pack), 0u);
    // A load without a pack only checks.
    EXPECT_EQ(hd_texture_pack_tracking_state_load(nullptr, bytes.data(), bytes.size()), 1);
}

TEST(HdTextureTracking, CraftedStatesAreRefusedWithThePackUnchanged)
{
    ScratchDir dir;
    Packed p;
    upload(p.pack, 40, 40, 8, 8, 1);
    // Columns 1020 to 1029 wrap, giving pieces 4 and 6 wide. The valid state thus has three
    // uploads and four fragments for the script to alter.
    upload(p.pack, 1020, 100, 10, 2, 2);
    upload(p.pack, 500, 300, 3, 9, 3);
    const std::vector<u8> bytes = saved(p.pack);
    const std::string source = (dir / "valid.hdt1").string();
    write_file(source, bytes);
    const std::string before = dump(*p.pack);

    struct Kind {
        const char* name;
        bool ok;
    };
    // The name picks the change the script makes to the valid state. The accepted kinds guard
    // against a check that refuses too much, such as at exactly 8,192 uploads.
    const Kind kinds[] = {
        {"extra_byte", false},      {"short_byte", false},     {"reserved", false},
        {"version", false},         {"magic", false},          {"zero_next", false},
        {"id_is_next", false},      {"zero_id", false},        {"repeated_id", false},
        {"overlap", false},         {"no_fragments", false},   {"width_0", false},
        {"height_513", false},      {"past_the_edge", false},  {"source_outside", false},
        {"source_overhang", false}, {"empty_fragment", false}, {"uploads_8193", false},
        {"uploads_8192_ok", true},  {"two_uploads_share_ok", true},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string out = (dir / (std::string(k.name) + ".hdt1")).string();
        const ProcessRun craft =
            run_process({CORVANE_IMAGE_PYTHON, TEXTURE_TEST_SCRIPTS "/hdt1.py", "craft", k.name, source, out});
        ASSERT_EQ(craft.status, 0) << craft.err;
        const std::vector<u8> crafted = read_file_bytes(out);
        EXPECT_EQ(hd_texture_pack_tracking_state_check(crafted.data(), crafted.size()), k.ok ? 1 : 0);
        // Accepted states go into a pack of their own, so p still holds its first content for the
        // refusals.
        if (k.ok) {
            Packed other;
            ASSERT_EQ(hd_texture_pack_tracking_state_load(other.pack, crafted.data(), crafted.size()), 1);
            EXPECT_EQ(saved(other.pack), crafted);
            expect_index_consistent(*other.pack);
            continue;
        }
        // A load has to validate the whole state before it touches the pack; a fault found halfway
        // through would otherwise leave p partly replaced.
        EXPECT_EQ(hd_texture_pack_tracking_state_load(p.pack, crafted.data(), crafted.size()), 0);
        EXPECT_EQ(dump(*p.pack), before);
    }
    // The header alone takes 24 bytes, so a null pointer with a plausible length and a buffer one
    // byte short are both refused.
    EXPECT_EQ(hd_texture_pack_tracking_state_check(nullptr, 24), 0);
    EXPECT_EQ(hd_texture_pack_tracking_state_check(bytes.data(), 23), 0);
    EXPECT_EQ(hd_texture_pack_tracking_state_load(p.pack, nullptr, 0), 0);
    EXPECT_EQ(dump(*p.pack), before);
}

TEST(HdTextureTracking, IdsGoOnAfterResetAndLoad)
{
    Packed p;
    upload(p.pack, 0, 0, 4, 4);
    upload(p.pack, 8, 0, 4, 4);
    // Forgets the uploads but does not rewind the counter: ids 1 and 2 are used, so the next
    // upload gets 3.
    hd_texture_pack_reset_tracking(p.pack);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(p.pack), 0u);
    EXPECT_EQ(p.pack->bounds.width, 0u);
    upload(p.pack, 0, 0, 4, 4);
    EXPECT_EQ(p.pack->uploads.at(0).id, 3u);
    expect_index_consistent(*p.pack);

    // A loaded state brings its next id.
    std::vector<u8> state = saved(p.pack);
    // Byte 8 is the low byte of the little-endian next id, here 4. The tracked upload has id 3,
    // which stays below 50, so the state remains valid.
    state[8] = 50;
    ASSERT_EQ(hd_texture_pack_tracking_state_load(p.pack, state.data(), state.size()), 1);
    upload(p.pack, 100, 100, 4, 4);
    EXPECT_EQ(p.pack->uploads.back().id, 50u);
}

TEST(HdTextureTracking, SavingKeepsToTheLimits)
{
    // No pack: the empty state.
    const std::vector<u8> empty = saved(nullptr);
    // The magic, a 1 at byte 4, the next id 1 at byte 8, and zeros for the rest of the header,
    // with no records behind it.
    const u8 want[24] = {'H', 'D', 'T', '1', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(empty.size(), 24u);
    EXPECT_EQ(std::memcmp(empty.data(), want, 24), 0);
    // Junk values that are never dereferenced; they show that a refused save clears whichever
    // output it was given.
    void* data = reinterpret_cast<void*>(1);
    size_t length = 5;
    EXPECT_EQ(hd_texture_pack_tracking_state_save(nullptr, &data, nullptr), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(hd_texture_pack_tracking_state_save(nullptr, nullptr, &length), 0);
    EXPECT_EQ(length, 0u);

    // 8,193 uploads are tracked but cannot be kept; 8,192 can.
    Packed p;
    const u16 px = 1;
    // Single pixels side by side fill rows 0 to 7. None overlaps another, so no upload replaces an
    // earlier one and the count reaches exactly 8,192.
    for (u32 i = 0; i < 8192; i++)
        ASSERT_EQ(hd_texture_pack_track_upload(p.pack, i % 1024, i / 1024, 1, 1, &px, 1, nullptr), 1);
    // An upload with one fragment takes 20 + 12 = 32 bytes behind the 24-byte header.
    EXPECT_EQ(saved(p.pack).size(), 24u + 8192 * 32);
    ASSERT_EQ(hd_texture_pack_track_upload(p.pack, 0, 100, 1, 1, &px, 1, nullptr), 1);
    data = reinterpret_cast<void*>(1);
    length = 5;
    EXPECT_EQ(hd_texture_pack_tracking_state_save(p.pack, &data, &length), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    // An id the pack could never have given is refused too.
    hd_texture_pack_invalidate(p.pack, 0, 100, 1, 1);
    // The write above dropped the extra upload, so the count is back within the limit and the
    // refusal comes from the id alone: a tracked id must be below the next one, and here they are
    // equal.
    p.pack->next_upload_id = p.pack->uploads.back().id;
    EXPECT_EQ(hd_texture_pack_tracking_state_save(p.pack, &data, &length), 0);
}

} // namespace
