// The effective disc through the CD-ROM drive's wrappers: every sector read of raw and user
// data, with disc_raw and disc_user writes (plain and sparse) and overlays (crossing sector
// boundaries) over Mode 2 Form 1, Form 2 and Mode 1 sectors, equals a Python model laying
// the same items over the image bytes, and the plain image until disc patches are enabled;
// a failing guard stops all patching; extents after the last sector with their BCD headers,
// the extra track and its synthesised Q; CD audio tracks from resource bytes (sox) and from
// an image track.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <random>

#include "runtime/media/disc/iso_access.h"
#include "tests/mods/runtime/donor_files.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/hex.h"
#include "tests/support/process_run.h"

using namespace CorvaneV4;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Two lower-case hex digits per byte, the form in which byte strings go into the model's JSON.
std::string hex_of(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Any target other than disc_raw is named user, so this is only right for plans made of disc
// items.
const char* stream_name(ModPatchTarget t) { return t == ModPatchTarget::disc_raw ? "raw" : "user"; }

// The image's bytes of one stream: raw bytes at their place, user bytes at offset 16 (Mode 1)
// or 24 of each sector.
std::vector<uint8_t> stream_bytes(const std::vector<uint8_t>& image, ModPatchTarget t, uint64_t at, size_t n)
{
    std::vector<uint8_t> out;
    // Goes byte by byte, so a range may cross a sector boundary even though user data is not
    // contiguous in the raw image.
    for (uint64_t p = at; p < at + n; p++) {
        if (t == ModPatchTarget::disc_raw) {
            out.push_back(image[size_t(p)]);
        } else {
            const uint64_t lba = p / 2048;
            // Byte 15 of a raw sector is its mode. For user address 20 * 2048 + 200 the sector is
            // 20 and the result is image byte 47,264 in Mode 2 (47,040 + 24 + 200), or 47,256 in
            // Mode 1.
            const uint64_t user = image[size_t(lba * 2352 + 15)] == 1 ? 16 : 24;
            out.push_back(image[size_t(lba * 2352 + user + p % 2048)]);
        }
    }
    return out;
}

// The model's sectors for these reads of the image with the plan's items.
std::vector<uint8_t> model_sectors(const fs::path& image, const ModResolution& plan,
                                   const std::vector<std::pair<uint32_t, bool>>& reads, const ScratchDir& dir)
{
    // The lists start as empty arrays so that a plan without items still gives the model all its
    // keys. That is how the plain image is requested with plan_of({}).
    json spec = {{"image", image.string()}, {"writes", json::array()}, {"overlays", json::array()},
                 {"reads", json::array()}};
    // The plan's order is kept, because writes may share a sector. A write without fields carries
    // one whole replacement; otherwise its fields are listed with offsets relative to the write's
    // address.
    for (const ModResolution::Write& w : plan.writes) {
        json j = {{"target", stream_name(w.target)}, {"address", w.address}, {"expected", hex_of(w.expected)}};
        if (w.fields.empty())
            j["replacement"] = hex_of(w.replacement);
        else
            for (const auto& f : w.fields)
                j["fields"].push_back({f.offset, hex_of(f.bytes)});
        spec["writes"].push_back(j);
    }
    for (const ModResolution::Overlay& o : plan.overlays)
        spec["overlays"].push_back({{"target", stream_name(o.target)}, {"offset", o.offset}, {"payload", hex_of(o.payload)}});
    for (const auto& r : reads)
        spec["reads"].push_back({r.first, r.second});
    // The file names are fixed, so a later call with the same folder overwrites them. The result
    // is read into memory before returning, which keeps repeated calls independent.
    write_file(dir / "spec.json", spec.dump());
    const ProcessRun run = run_process({"python3", CORVANE_SOURCE_DIR "/tests/mods/runtime/effective_disc_model.py",
                                        (dir / "spec.json").string(), (dir / "model.bin").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file_bytes(dir / "model.bin");
}

// Joins the sectors in the order of the reads, 2,352 bytes for a raw one and 2,048 for a user one,
// the layout the model's output is compared in. A failed read is recorded and leaves zeros in its
// place, so later sectors keep their offsets.
std::vector<uint8_t> drive_sectors(IsoHandle h, const std::vector<std::pair<uint32_t, bool>>& reads)
{
    std::vector<uint8_t> out;
    for (const auto& [lba, raw] : reads) {
        std::vector<uint8_t> s(raw ? 2352 : 2048);
        EXPECT_EQ(raw ? iso_read_raw_sector(h, lba, s.data(), 2352) : iso_read_sector(h, lba, s.data(), 2048), 1)
            << lba;
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// The C++ standard fixes the sequence of mt19937, so a seed gives the same payload in each run.
std::vector<uint8_t> random_bytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out)
        b = uint8_t(rng());
    return out;
}

// Writes and overlays over sectors 20-26 (Form 1 or Mode 1) and the Form 2 run at the end.
ModResolution mixed_plan(const std::vector<uint8_t>& image, uint32_t form2)
{
    const auto raw = ModPatchTarget::disc_raw, user = ModPatchTarget::disc_user;
    std::vector<ModResolution::Write> writes;
    // The guard bytes are taken from the image itself, so these writes are accepted on the disc
    // the plan was built from, whether its sectors are Mode 1 or Mode 2.
    const auto guarded = [&](ModPatchTarget t, uint64_t at, size_t n) {
        const std::vector<uint8_t> expected = stream_bytes(image, t, at, n);
        writes.push_back(disc_write(t, at, expected, flipped(expected)));
    };
    guarded(raw, 20 * 2352 + 100, 8);
    // Has to stay the second write: AFailingGuardStopsAllPatching spoils writes[1] and expects the
    // message to name LBA 20+30.
    guarded(raw, 20 * 2352 + 30, 4); // a second write of the same sector
    {
        const std::vector<uint8_t> expected = stream_bytes(image, raw, 21 * 2352 + 500, 16);
        // The guard covers 16 bytes but only three change: 502, 503 and 510 of the sector. The
        // empty replacement and the filled fields make it a sparse write.
        ModResolution::Write sparse = disc_write(raw, 21 * 2352 + 500, expected, {});
        sparse.fields.push_back({2, {0xAA, 0xBB}});
        sparse.fields.push_back({10, {0xCC}});
        writes.push_back(sparse);
    }
    guarded(user, 20 * 2048 + 200, 12); // user data of a sector with raw writes too
    guarded(user, 22 * 2048 + 2040, 8); // up to the sector's last byte
    guarded(raw, uint64_t(form2) * 2352 + 40, 6);
    guarded(user, uint64_t(form2 + 1) * 2048 + 64, 6); // a Form 2 raw read does not get it
    // The first overlay puts 48 bytes in sector 23 and 52 in sector 24. The raw one puts 52 at the
    // end of sector 25 and 68 at the start of sector 26, over its sync, header and first user
    // bytes.
    std::vector<ModResolution::Overlay> overlays = {
        disc_overlay(user, 23 * 2048 + 2000, random_bytes(100, 1)), // user sectors 23 and 24
        disc_overlay(raw, 25 * 2352 + 2300, random_bytes(120, 2)),  // raw sectors 25 and 26
        disc_overlay(user, 20 * 2048 + 10, random_bytes(4, 3)),     // over the user write: overlays win
        disc_overlay(user, uint64_t(form2 + 2) * 2048 + 100, random_bytes(30, 4)),
    };
    return plan_of(writes, overlays);
}

// Besides the patched sectors the list has 16, 19, 27 and the one before the Form 2 run, which the
// plan leaves alone, so a patch that spills into a neighbour shows up. Each sector is read raw and
// as user data.
std::vector<std::pair<uint32_t, bool>> mixed_reads(uint32_t form2)
{
    std::vector<std::pair<uint32_t, bool>> reads;
    for (uint32_t lba : {16u, 19u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, form2 - 1, form2, form2 + 1, form2 + 2})
        for (bool raw : {true, false})
            reads.push_back({lba, raw});
    return reads;
}

} // namespace

TEST(EffectiveSectors, DriveReadsMatchTheModelOverEveryForm)
{
    const json refs = json::parse(read_file_text(effective_file("refs.json")));
    const uint32_t form2 = refs["form2_first"];
    for (const char* sheet : {"eff.cue", "eff_mode1.cue"}) {
        SCOPED_TRACE(sheet);
        // Swaps the last four characters, so eff_mode1.cue gives eff_mode1.bin, the image that the
        // model and the guards need.
        const fs::path image = effective_file(std::string(sheet).replace(std::string(sheet).size() - 4, 4, ".bin"));
        const std::vector<uint8_t> bytes = read_file_bytes(image);
        LiveDisc live(effective_file(sheet));
        const ModResolution plan = mixed_plan(bytes, form2);
        ASSERT_TRUE(live.install(plan));
        // The same handle is used before and after patches are enabled, so the change has to reach
        // a disc that is already open.
        IsoHandle h = iso_open(effective_file(sheet).c_str());
        ASSERT_NE(h, nullptr);
        const auto reads = mixed_reads(form2);
        // Committed but not yet enabled: the drive sees the plain image.
        EXPECT_EQ(drive_sectors(h, reads), model_sectors(image, plan_of({}), reads, live.dir()));
        mod_runtime_enable_disc_patches();
        const std::vector<uint8_t> got = drive_sectors(h, reads);
        const std::vector<uint8_t> want = model_sectors(image, plan, reads, live.dir());
        ASSERT_EQ(got.size(), want.size());
        size_t at = 0;
        for (const auto& [lba, raw] : reads) {
            const size_t n = raw ? 2352 : 2048;
            // Compared sector by sector so that a failure names the LBA and the kind of read.
            EXPECT_TRUE(std::equal(got.begin() + long(at), got.begin() + long(at + n), want.begin() + long(at)))
                << "LBA " << lba << (raw ? " raw" : " user");
            at += n;
        }
        // Without this check, a model and a drive that both ignored the plan would pass.
        EXPECT_NE(got, model_sectors(image, plan_of({}), reads, live.dir())) << "the plan changed nothing";
        EXPECT_FALSE(LiveDisc::mods().disc_patches_rejected);
        iso_close(h);
    }
}

TEST(EffectiveSectors, AFailingGuardStopsAllPatching)
{
    const std::vector<uint8_t> image = read_file_bytes(effective_file("eff.bin"));
    const uint32_t form2 = json::parse(read_file_text(effective_file("refs.json")))["form2_first"];
    LiveDisc live(effective_file("eff.cue"));
    // Built from the real image, so the guard spoiled below is the only one that fails.
    ModResolution plan = mixed_plan(image, form2);
    // The second write of sector 20 (at offset 30) no longer matches the disc.
    plan.writes[1].expected[2] ^= 0x01;
    // Installing succeeds in spite of the wrong guard: it is compared with the disc only when its
    // sector is read.
    ASSERT_TRUE(live.install(plan));
    mod_runtime_enable_disc_patches();
    IsoHandle h = iso_open(effective_file("eff.cue").c_str());
    std::vector<uint8_t> s(2352);
    // Capture starts just before the first read of sector 20, since that read triggers the
    // message.
    testing::internal::CaptureStderr();
    ASSERT_EQ(iso_read_raw_sector(h, 20, s.data(), 2352), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("corvane: disc mod plan ") + k_test_fp +
                  " rejected at LBA 20+30 (expected-byte guard failed; disc overlay disabled)\n");
    // Neither the first write of that sector nor anything later is applied.
    EXPECT_TRUE(std::equal(s.begin(), s.end(), image.begin() + 20 * 2352));
    EXPECT_TRUE(LiveDisc::mods().disc_patches_rejected);
    const auto reads = mixed_reads(form2);
    // Sectors whose own guards would match also stay plain, because the rejection covers the whole
    // plan.
    EXPECT_EQ(drive_sectors(h, reads), model_sectors(effective_file("eff.bin"), plan_of({}), reads, live.dir()));
    uint32_t length = 0;
    EXPECT_EQ(psx_mod_read_disc_file("A.TXT", nullptr, 0, &length), 0) << "files of a rejected disc";
    iso_close(h);
}

TEST(EffectiveSectors, ExtentsAfterTheLastSectorWithTheirHeadersAndTrack)
{
    ScratchDir dir;
    const fs::path big = sparse_volume(dir, 200000);
    std::vector<uint8_t> bodies = random_bytes(size_t(6) * 2336, 7);
    // Bytes 0-3 of a body are the subheader and 4-7 its copy. Random bytes would differ there, and
    // an extent with differing copies is refused.
    for (int k = 0; k < 6; k++)
        std::memcpy(&bodies[size_t(k) * 2336 + 4], &bodies[size_t(k) * 2336], 4);
    LiveDisc live(big, 0x80010000, false);
    ASSERT_TRUE(live.install(plan_with_resource(bodies)));
    uint32_t first = 7;
    EXPECT_EQ(psx_mod_append_disc_extent("bytes", 0, 3, &first), 0) << "outside activation";
    EXPECT_EQ(first, 0u);
    live.activate();
    ASSERT_EQ(psx_mod_append_disc_extent("bytes", 0, 3, &first), 1);
    EXPECT_EQ(first, 200000u);
    // The offset counts bytes and the length counts sectors: this takes bodies 3 and 4, which
    // follow the first extent on the disc.
    ASSERT_EQ(psx_mod_append_disc_extent("bytes", 3 * 2336, 2, &first), 1);
    EXPECT_EQ(first, 200003u);
    // Only one of the six bodies is left from this offset, so a length of two runs past the end.
    EXPECT_EQ(psx_mod_append_disc_extent("bytes", 5 * 2336, 2, &first), 0) << "past the resource's end";
    EXPECT_EQ(psx_mod_append_disc_extent("other", 0, 1, &first), 0) << "no such resource";
    EXPECT_EQ(psx_mod_append_disc_extent("bytes", 0, 0, &first), 0);
    live.deactivate();
    ASSERT_EQ(LiveDisc::mods().disc_extents.size(), 2u);
    // The extent points into the resource's own vector, so those bytes have to outlive any read of
    // the extent.
    EXPECT_EQ(LiveDisc::mods().disc_extents[0].data, LiveDisc::mods().plan.resources[0].media->data())
        << "used in place";

    IsoHandle h = iso_open(big.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(iso_sector_count(h), 200000u) << "nothing shows before disc patches are enabled";
    EXPECT_EQ(iso_track_count(h), 1);
    std::vector<uint8_t> s(2352);
    EXPECT_EQ(iso_read_raw_sector(h, 200000, s.data(), 2352), 0);
    mod_runtime_enable_disc_patches();
    EXPECT_EQ(iso_sector_count(h), 200005u);
    EXPECT_EQ(iso_track_count(h), 2);
    // Start and pregap are the same LBA: the added track has no pregap.
    EXPECT_EQ(iso_track_start_lba(h, 2), 200000u);
    EXPECT_EQ(iso_track_pregap_lba(h, 2), 200000u);
    // Disc time counts 75 frames a second and is 150 frames ahead of the LBA. LBA 200,000 is frame
    // 200,150, which is 2,668 seconds and 50 frames, or 44:28:50 in BCD. LBA 200,004 is in the
    // second extent, so the count has to run on across the join.
    const struct {
        uint32_t lba;
        uint8_t msf[3];
    } headers[] = {{200000, {0x44, 0x28, 0x50}}, {200001, {0x44, 0x28, 0x51}}, {200004, {0x44, 0x28, 0x54}}};
    for (const auto& c : headers) {
        ASSERT_EQ(iso_read_raw_sector(h, c.lba, s.data(), 2352), 1) << c.lba;
        const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        EXPECT_EQ(std::memcmp(s.data(), sync, 12), 0);
        EXPECT_EQ(std::vector<uint8_t>(s.begin() + 12, s.begin() + 16),
                  (std::vector<uint8_t>{c.msf[0], c.msf[1], c.msf[2], 2}))
            << c.lba;
        EXPECT_TRUE(std::equal(s.begin() + 16, s.end(), bodies.begin() + long(c.lba - 200000) * 2336)) << c.lba;
        std::vector<uint8_t> u(2048);
        ASSERT_EQ(iso_read_sector(h, c.lba, u.data(), 2048), 1);
        // User data starts 8 bytes into the body, after both subheader copies.
        EXPECT_TRUE(std::equal(u.begin(), u.end(), bodies.begin() + long(c.lba - 200000) * 2336 + 8));
    }
    EXPECT_EQ(iso_read_raw_sector(h, 200005, s.data(), 2352), 0) << "past the last extent";
    uint8_t q[12];
    int valid = 0;
    ASSERT_EQ(iso_read_subq(h, 200002, q, 12, &valid), 1);
    EXPECT_EQ(valid, 1);
    // Control/ADR 0x41, track 02, index 01, 00:00:02 into the track, 44:28:52 on the disc.
    EXPECT_EQ(std::vector<uint8_t>(q, q + 10), (std::vector<uint8_t>{0x41, 0x02, 0x01, 0x00, 0x00, 0x02, 0x44, 0x28,
                                                                     0x52, 0x00}));
    // An extent whose subheader copies differ is refused.
    live.activate();
    std::vector<uint8_t> bad(2336 * 2, 0);
    // The fault is in the second body, while the first is all zero and valid, so checking only the
    // extent's first sector would not find it.
    bad[2336 + 1] = 9;
    LiveDisc::mods().plan.resources[0].media = std::make_shared<const std::vector<uint8_t>>(bad);
    EXPECT_EQ(psx_mod_append_disc_extent("bytes", 0, 2, &first), 0);
    EXPECT_EQ(LiveDisc::mods().disc_extents.size(), 2u);
    iso_close(h);
}

TEST(EffectiveSectors, ExtentsEndAtTheLastSectorOfTheDisc)
{
    ScratchDir dir;
    const fs::path big = sparse_volume(dir, 449848);
    LiveDisc live(big, 0x80010000, false);
    ASSERT_TRUE(live.install(plan_with_resource(std::vector<uint8_t>(2336 * 3, 0))));
    live.activate();
    uint32_t first = 0;
    // One sector too many refuses the whole extent; it is not shortened to fit.
    EXPECT_EQ(psx_mod_append_disc_extent("bytes", 0, 3, &first), 0) << "449,848 + 3 > 449,850";
    ASSERT_EQ(psx_mod_append_disc_extent("bytes", 0, 2, &first), 1);
    EXPECT_EQ(first, 449848u);
    // The disc is full after LBA 449,849, so even a single sector is refused.
    EXPECT_EQ(psx_mod_append_disc_extent("bytes", 0, 1, &first), 0);
}

TEST(EffectiveSectors, AudioTracksEndAtTheLastAddressableSector)
{
    // The donor's data track and a sparse audio track so long that three more sectors end the
    // audio exactly at LBA 449,849.
    ScratchDir dir;
    fs::copy_file(donor_file("donor.bin"), dir / "donor.bin");
    // 449,696 sectors. Appended audio starts at LBA 150, so this track ends at 449,846 and three
    // more sectors bring the end to 449,849. That is one less than the end allowed for data
    // extents.
    const uint32_t long_track = 449849 - 150 - 3;
    // resize_file needs an existing file, so an empty one is made first. Growing it leaves the
    // audio as zeros.
    write_file(dir / "long.bin", std::string());
    fs::resize_file(dir / "long.bin", uint64_t(long_track) * 2352);
    const fs::path sheet = dir / "long.cue";
    write_file(sheet, std::string("FILE \"donor.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                           "FILE \"long.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"));
    LiveDisc live(sheet);
    ASSERT_TRUE(live.install(plan_with_resource(std::vector<uint8_t>(4 * 2352, 0), "tone")));
    live.activate();
    // Two kinds of record: a null name with a track number takes a whole track of the image, and a
    // resource name with an offset and a sector count takes bytes of the plan.
    const ZUDIvaCddaTrack records[2] = {{nullptr, 0, 0, 2}, {"tone", 0, 3, 0}};
    uint32_t starts[2] = {}, counts[2] = {};
    ASSERT_EQ(psx_mod_append_cdda_tracks(records, 2, starts, counts), 1) << "ending at 449,849 fits";
    EXPECT_EQ(std::vector<uint32_t>(starts, starts + 2), (std::vector<uint32_t>{150, 150 + long_track}));
    EXPECT_EQ(std::vector<uint32_t>(counts, counts + 2), (std::vector<uint32_t>{long_track, 3}));
    const ZUDIvaCddaTrack one = {"tone", 0, 1, 0};
    EXPECT_EQ(psx_mod_append_cdda_tracks(&one, 1, starts, counts), 0) << "449,850 is past the end";
    // The refused track is not added; the two earlier ones stay.
    EXPECT_EQ(LiveDisc::mods().audio_tracks.size(), 2u);
    live.deactivate();
}

TEST(EffectiveSectors, AudioTracksFromResourceBytesAndAnImageTrack)
{
    ScratchDir dir;
    // Three sectors of CD audio (588 stereo 16-bit frames each) made by sox.
    const fs::path tone = dir / "tone.raw";
    // 0.04 seconds at 44,100 Hz is 1,764 frames, exactly three sectors of 588. Raw little-endian
    // output has no header, so the file's size is the audio's size.
    const ProcessRun sox = run_process({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer",
                                        "-L", "-t", "raw", tone.string(), "synth", "0.04", "sine", "440"});
    ASSERT_EQ(sox.status, 0) << sox.err;
    const std::vector<uint8_t> audio = read_file_bytes(tone);
    ASSERT_EQ(audio.size(), 3u * 2352);
    const fs::path sheet = donor_file("two_tracks.cue");
    LiveDisc live(sheet);
    ASSERT_TRUE(live.install(plan_with_resource(audio, "tone")));
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(sheet.string()));
    // The expected length of track 2 comes from the disc reader and not from the mod runtime under
    // test.
    const uint32_t track2 = reader.TrackStartLBA(2), image_sectors = reader.GetSectorCount() - track2;

    const ZUDIvaCddaTrack records[3] = {{"tone", 0, 3, 0}, {nullptr, 0, 0, 2}, {nullptr, 0, 0, 1}};
    uint32_t starts[3] = {9, 9, 9}, counts[3] = {9, 9, 9};
    EXPECT_EQ(psx_mod_append_cdda_tracks(records, 2, starts, counts), 0) << "outside activation";
    live.activate();
    // The first two records are valid, yet nothing is kept: one bad record refuses the whole call
    // and zeroes all the outputs.
    EXPECT_EQ(psx_mod_append_cdda_tracks(records, 3, starts, counts), 0) << "track 1 is data";
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(starts[i] | counts[i], 0u) << i;
    EXPECT_TRUE(LiveDisc::mods().audio_tracks.empty());
    // In order: three sectors from an offset that leaves only two, a resource name together with a
    // track number, an image track with a sector count, and a track the image does not have.
    const ZUDIvaCddaTrack bad[] = {{"tone", 2352, 3, 0}, {"tone", 0, 1, 1}, {nullptr, 0, 1, 2}, {nullptr, 0, 0, 3}};
    for (const ZUDIvaCddaTrack& r : bad)
        EXPECT_EQ(psx_mod_append_cdda_tracks(&r, 1, starts, counts), 0) << r.offset << " " << r.source_track;
    ASSERT_EQ(psx_mod_append_cdda_tracks(records, 2, starts, counts), 1);
    // The tracks are placed one after another: the three sectors of tone from 150, then the
    // image's track from 153.
    EXPECT_EQ(std::vector<uint32_t>(starts, starts + 2), (std::vector<uint32_t>{150, 153}));
    EXPECT_EQ(std::vector<uint32_t>(counts, counts + 2), (std::vector<uint32_t>{3, image_sectors}));
    live.deactivate();

    IsoHandle h = iso_open(sheet.c_str());
    const int own_tracks = iso_cdda_track_count(h);
    EXPECT_EQ(own_tracks, 2) << "nothing shows before disc patches are enabled";
    mod_runtime_enable_disc_patches();
    // The data track and the two appended ones. The image's own audio track is in the list only
    // because a record asked for it, now as number 3.
    EXPECT_EQ(iso_cdda_track_count(h), 3);
    EXPECT_EQ(iso_cdda_track_start_lba(h, 1), 0u);
    EXPECT_EQ(iso_cdda_track_start_lba(h, 2), 150u);
    EXPECT_EQ(iso_cdda_track_start_lba(h, 3), 153u);
    // A number past the last track gives 0, while track 0, below, gives the end of the whole disc.
    EXPECT_EQ(iso_cdda_track_start_lba(h, 4), 0u);
    EXPECT_EQ(iso_cdda_track_start_lba(h, 0), 153u + image_sectors);
    EXPECT_EQ(iso_cdda_sector_count(h), 153u + image_sectors);
    EXPECT_EQ(iso_cdda_track_is_audio(h, 1), 0);
    EXPECT_EQ(iso_cdda_track_is_audio(h, 3), 1);
    std::vector<uint8_t> s(2352);
    for (uint32_t k = 0; k < 3; k++) {
        ASSERT_EQ(iso_read_cdda_sector(h, 150 + k, s.data(), 2352), 1);
        EXPECT_TRUE(std::equal(s.begin(), s.end(), audio.begin() + long(k) * 2352)) << k;
    }
    // The image's track 2 begins after its two-second pregap in audio.bin.
    const std::vector<uint8_t> file = read_file_bytes(donor_file("audio.bin"));
    // The pregap is skipped by adding 150 sectors. The first two sectors and the last one are
    // compared, so a wrong start or a wrong length would show.
    for (uint32_t k : {0u, 1u, image_sectors - 1}) {
        ASSERT_EQ(iso_read_cdda_sector(h, 153 + k, s.data(), 2352), 1) << k;
        EXPECT_TRUE(std::equal(s.begin(), s.end(), file.begin() + long(150 + k) * 2352)) << k;
    }
    EXPECT_EQ(iso_read_cdda_sector(h, 153 + image_sectors, s.data(), 2352), 0);
    // LBA 149 is just before the first audio track and is refused, like the sector after the last
    // one.
    EXPECT_EQ(iso_read_cdda_sector(h, 149, s.data(), 2352), 0);
    iso_close(h);
}
