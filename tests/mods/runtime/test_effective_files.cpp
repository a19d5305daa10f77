// Files of the effective disc: the three read functions against isoinfo's extraction from
// the cooked volume, also through an overlay and on the raw and CHD images; path forms and
// the walk's refusals; a replaced file dumped with the effective user stream reads back
// through isoinfo with its new content and size, its new sectors' EDC checked by the disc
// tests' Python checker; the append limits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "runtime/media/disc/iso_access.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/process_run.h"

using namespace CorvaneV4;
namespace fs = std::filesystem;

namespace {

// Runs isoinfo and takes its standard output as the file's bytes. The path has to be in the
// volume's own form: absolute, upper case and with the version, as in /A.TXT;1. A failing tool is
// recorded but does not stop the caller.
std::vector<uint8_t> isoinfo_file(const fs::path& iso, const std::string& path)
{
    const ProcessRun r = run_process({"isoinfo", "-i", iso.string(), "-x", path});
    EXPECT_EQ(r.status, 0) << r.err;
    return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

// Two calls: a null buffer of size 0 asks for the length, then a buffer of exactly that length is
// filled. A path that is not found gives an empty vector, the same result as an empty file.
std::vector<uint8_t> read_whole(const char* path)
{
    uint32_t length = 0;
    if (!psx_mod_read_disc_file(path, nullptr, 0, &length))
        return {};
    std::vector<uint8_t> out(length);
    EXPECT_EQ(psx_mod_read_disc_file(path, out.data(), length, &length), 1);
    return out;
}

} // namespace

TEST(EffectiveFiles, ReadsMatchIsoinfoOnEveryImageAndPathForm)
{
    const fs::path iso = effective_file("eff.iso");
    const std::vector<uint8_t> a = isoinfo_file(iso, "/A.TXT;1"), c = isoinfo_file(iso, "/DIR/SUB/C.DAT;1");
    const std::vector<uint8_t> last = isoinfo_file(iso, "/MANY/F59.BIN;1");
    // The known sizes guard the references: without them, an extraction that gave nothing would
    // equal the empty vector read_whole returns for a missing file.
    ASSERT_EQ(a.size(), 5000u);
    ASSERT_EQ(c.size(), 100u);
    ASSERT_EQ(last.size(), 69u);
    for (const char* image : {"eff.iso", "eff.cue", "eff_mode1.cue", "eff.chd"}) {
        SCOPED_TRACE(image);
        LiveDisc live(effective_file(image));
        // Covers a path without a leading slash, lower case, backslashes with a version suffix,
        // and repeated and trailing slashes. All four have to reach the same file.
        for (const char* path : {"DIR/SUB/C.DAT", "/dir/sub/c.dat", "dir\\SUB\\c.dat;1", "//DIR///SUB/C.DAT/"})
            EXPECT_EQ(read_whole(path), c) << path;
        EXPECT_EQ(read_whole("A.TXT"), a);
        EXPECT_EQ(read_whole("MANY/F59.BIN"), last) << "in the folder's second sector";
        // A one-byte name has to be found here, while the next check shows that the one-byte name
        // 1, which ISO 9660 gives to the parent's record, is not. If it matched, the path would
        // climb to the root and find A.TXT there.
        EXPECT_EQ(read_whole("q/in.bin"), isoinfo_file(iso, "/Q/IN.BIN;1")) << "a one-letter name";
        EXPECT_EQ(read_whole("DIR/\x01/A.TXT"), std::vector<uint8_t>()) << "the parent's record names nothing";
        uint32_t lba = 0, size = 0;
        ASSERT_EQ(psx_mod_disc_file_extent("a.txt", &lba, &size), 1);
        EXPECT_EQ(size, 5000u);
        std::vector<uint8_t> sectors;
        std::string error;
        uint32_t first = 0, bytes = 0;
        // A size argument of 0 accepts the file whatever its size; RefusalsAndMessages passes 4096
        // and 5000 for comparison.
        ASSERT_TRUE(mod_runtime_read_disc_file_sectors("A.TXT", 0, sectors, first, bytes, &error)) << error;
        EXPECT_EQ(first, lba);
        EXPECT_EQ(bytes, 5000u);
        // Whole sectors come back: 5,000 bytes take three sectors, 6,144 bytes, of which the last
        // 1,144 lie beyond the file's end.
        ASSERT_EQ(sectors.size(), 3u * 2048);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), sectors.begin()));
        // The bytes after the size are what the last sector holds.
        const std::vector<uint8_t> raw = read_file_bytes(iso);
        // The reference is the cooked ISO for all four images, so this also requires the file to
        // have the same LBA in the raw and CHD forms.
        EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), raw.begin() + long(lba) * 2048));
    }
}

TEST(EffectiveFiles, RefusalsAndMessages)
{
    LiveDisc live(effective_file("eff.cue"));
    uint8_t small[10];
    // Nonzero starting values, so the zeros checked below can only come from the calls clearing
    // their outputs.
    uint32_t length = 9, lba = 9, size = 9;
    const struct {
        const char* path;
        const char* message; // of mod_runtime_read_disc_file_sectors
    } cases[] = {
        {"", "not found on the disc"},        // the root
        {"///", "not found on the disc"},     // the root again
        {"DIR", "not found on the disc"},     // a folder
        {"A.TXT/X", "not found on the disc"}, // below a file
        {"NONE.BIN", "not found on the disc"},
        {"DIR/SUB/.", "not found on the disc"}, // the folder's own record matches nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(psx_mod_read_disc_file(c.path, nullptr, 0, &length), 0) << c.path;
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(psx_mod_disc_file_extent(c.path, &lba, &size), 0) << c.path;
        EXPECT_EQ(lba | size, 0u);
        std::vector<uint8_t> out(3, 1);
        std::string error;
        uint32_t a = 1, b = 1;
        EXPECT_FALSE(mod_runtime_read_disc_file_sectors(c.path, 0, out, a, b, &error));
        // The message begins with the path exactly as the caller gave it, so for the root's empty
        // path it starts with the colon.
        EXPECT_EQ(error, std::string(c.path) + ": " + c.message);
        EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(psx_mod_read_disc_file("A.TXT", small, sizeof small, &length), 0) << "buffer too small";
    // A null buffer is a length query only together with size 0; with any capacity, as here 5, it
    // is refused.
    EXPECT_EQ(psx_mod_read_disc_file("A.TXT", nullptr, 5, &length), 0);
    EXPECT_EQ(psx_mod_read_disc_file(nullptr, nullptr, 0, &length), 0);
    std::vector<uint8_t> out;
    std::string error;
    uint32_t a = 0, b = 0;
    // A nonzero size argument is checked against the file: 4096 refuses this 5,000-byte file and
    // 5000 lets it through.
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("A.TXT", 4096, out, a, b, &error));
    EXPECT_EQ(error, "A.TXT: unsupported size 5000");
    EXPECT_TRUE(mod_runtime_read_disc_file_sectors("A.TXT", 5000, out, a, b, &error));
}

TEST(EffectiveFiles, AMalformedRecordFailsTheWalk)
{
    // A record of length 33 ahead of the wanted name in the root folder's sector.
    ScratchDir dir;
    const fs::path iso = dir / "bad.iso";
    std::vector<uint8_t> bytes = read_file_bytes(effective_file("eff.iso"));
    // The root folder's record is at byte 156 of the volume descriptor, and its sector number
    // starts 2 bytes in, little-endian. Only the low two bytes are read, so the root has to lie
    // below sector 65,536.
    const uint32_t root = uint32_t(bytes[16 * 2048 + 156 + 2]) | uint32_t(bytes[16 * 2048 + 156 + 3]) << 8;
    uint8_t* first = &bytes[size_t(root) * 2048];
    // Records begin with their own length, so the first record's length is also the offset of the
    // second.
    const uint8_t self = first[0];
    // A record has 33 fixed bytes before its name, so 33 leaves no room for even a one-byte name.
    first[self] = 33; // the parent's record (the second) says 33
    write_file(iso, bytes);
    LiveDisc live(iso);
    uint32_t length = 0;
    EXPECT_EQ(psx_mod_read_disc_file("A.TXT", nullptr, 0, &length), 0);
    std::string error;
    std::vector<uint8_t> out;
    uint32_t a = 0, b = 0;
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("A.TXT", 0, out, a, b, &error));
    // The caller gets the same message as for a missing file; a broken folder is not told apart.
    EXPECT_EQ(error, "A.TXT: not found on the disc");
}

TEST(EffectiveFiles, AnOverlayShowsInTheFile)
{
    LiveDisc live(effective_file("eff.cue"));
    uint32_t lba = 0, size = 0;
    ASSERT_EQ(psx_mod_disc_file_extent("A.TXT", &lba, &size), 1);
    // Starts at byte 2,000 of the file, so 48 bytes fall in its first sector and 52 in its second.
    const std::vector<uint8_t> payload(100, 0x5A);
    // Across the file's first and second sectors.
    ASSERT_TRUE(live.install(plan_of({}, {disc_overlay(ModPatchTarget::disc_user, uint64_t(lba) * 2048 + 2000, payload)})));
    std::vector<uint8_t> want = isoinfo_file(effective_file("eff.iso"), "/A.TXT;1");
    std::fill(want.begin() + 2000, want.begin() + 2100, 0x5A);
    EXPECT_EQ(read_whole("A.TXT"), want) << "files see the plan before the drive does";
}

TEST(EffectiveFiles, AReplacedFileReadsBackThroughIsoinfo)
{
    const nlohmann::json refs = nlohmann::json::parse(read_file_text(effective_file("refs.json")));
    const uint32_t sectors = refs["sectors"];
    LiveDisc live(effective_file("eff.cue"));
    ASSERT_TRUE(live.install(plan_with_resource({})));
    // Sizes picked for their sector counts: 5,000 bytes need three sectors and 2,049 need two,
    // with a single byte in the second.
    std::vector<uint8_t> first(5000), second(2049);
    for (size_t i = 0; i < first.size(); i++)
        first[i] = uint8_t(i * 7 + 3);
    for (size_t i = 0; i < second.size(); i++)
        second[i] = uint8_t(i * 13 + 1);
    uint32_t lba = 5;
    EXPECT_EQ(psx_mod_replace_disc_file("DIR/B.BIN", first.data(), 5000, &lba), 0) << "outside activation";
    EXPECT_EQ(lba, 0u);
    live.activate();
    EXPECT_EQ(psx_mod_replace_disc_file("DIR", first.data(), 5000, &lba), 0) << "a folder";
    EXPECT_EQ(psx_mod_replace_disc_file("DIR/B.BIN", first.data(), 0, &lba), 0);
    ASSERT_EQ(psx_mod_replace_disc_file("DIR/B.BIN", first.data(), 5000, &lba), 1);
    EXPECT_EQ(lba, sectors);
    // Replaces the same file again, spelled in lower case. The new data goes after the first
    // version's three sectors, whose space is not reused.
    ASSERT_EQ(psx_mod_replace_disc_file("dir/b.bin", second.data(), 2049, &lba), 1);
    EXPECT_EQ(lba, sectors + 3);
    uint8_t one = 0x42;
    ASSERT_EQ(psx_mod_replace_disc_file("DIR/SUB/C.DAT", &one, 1, &lba), 1);
    // Three sectors of the first version and two of the second come before it.
    EXPECT_EQ(lba, sectors + 5);
    live.deactivate();
    EXPECT_EQ(LiveDisc::mods().replaced_files.size(), 2u) << "one directory patch per file";
    // The superseded first version of B.BIN keeps its extent, so there are three extents but two
    // directory patches.
    EXPECT_EQ(LiveDisc::mods().disc_extents.size(), 3u);
    EXPECT_EQ(read_whole("DIR/B.BIN"), second);
    EXPECT_EQ(read_whole("DIR/SUB/C.DAT"), std::vector<uint8_t>{0x42});

    // The effective user stream through the drive, as a cooked volume.
    mod_runtime_enable_disc_patches();
    // The original sheet is opened: the new sectors and directory records come from the committed
    // plan, not from the image.
    IsoHandle h = iso_open(effective_file("eff.cue").c_str());
    const uint32_t total = iso_sector_count(h);
    // 3 + 2 + 1 appended sectors.
    EXPECT_EQ(total, sectors + 6);
    ScratchDir dir;
    std::vector<uint8_t> stream(size_t(total) * 2048), raw(size_t(6) * 2352);
    for (uint32_t k = 0; k < total; k++)
        ASSERT_EQ(iso_read_sector(h, k, &stream[size_t(k) * 2048], 2048), 1) << k;
    for (uint32_t k = 0; k < 6; k++)
        ASSERT_EQ(iso_read_raw_sector(h, sectors + k, &raw[size_t(k) * 2352], 2352), 1) << k;
    iso_close(h);
    write_file(dir / "effective.iso", stream);
    write_file(dir / "new.bin", raw);
    // isoinfo knows nothing of the runtime and follows the directory record in the stream, so this
    // proves that the record holds both the new sector number and the new size.
    EXPECT_EQ(isoinfo_file(dir / "effective.iso", "/DIR/B.BIN;1"), second);
    EXPECT_EQ(isoinfo_file(dir / "effective.iso", "/DIR/SUB/C.DAT;1"), std::vector<uint8_t>{0x42});
    EXPECT_EQ(isoinfo_file(dir / "effective.iso", "/A.TXT;1"), isoinfo_file(effective_file("eff.iso"), "/A.TXT;1"));
    const ProcessRun listing = run_process({"isoinfo", "-l", "-i", (dir / "effective.iso").string()});
    EXPECT_NE(listing.out.find(" 2049 "), std::string::npos) << listing.out;
    // Every new sector: a Form 1 data subheader and the EDC of subheader and user data; the
    // last one's tail is zero.
    const ProcessRun edc = run_process(
        {"python3", "-c",
         "import sys; sys.path.insert(0, sys.argv[1]); from check_edc_ecc import edc\n"
         "d = open(sys.argv[2], 'rb').read()\n"
         "for k in range(len(d) // 2352):\n"
         "    s = d[k * 2352:(k + 1) * 2352]\n"
         "    assert s[16:24] == bytes([0, 0, 8, 0, 0, 0, 8, 0]), k\n"
         "    assert edc(s[16:2072]) == int.from_bytes(s[2072:2076], 'little'), k\n"
         "assert d[5 * 2352 + 25:5 * 2352 + 2072] == bytes(2047)\n",
         CORVANE_SOURCE_DIR "/tests/media/disc", (dir / "new.bin").string()});
    // A failed Python assert ends the script with a nonzero status, and the sector's index appears
    // in the error text. The EDC covers 2,056 bytes: 8 of subheader and 2,048 of user data.
    EXPECT_EQ(edc.status, 0) << edc.err;
}

TEST(EffectiveFiles, ReplacementsEndAtTheLastSectorOfTheDisc)
{
    ScratchDir dir;
    const fs::path big = sparse_volume(dir, 449000);
    LiveDisc live(big, 0x80010000, false);
    ASSERT_TRUE(live.install(plan_with_resource({})));
    live.activate();
    // 1,740,801 bytes: one byte more than 850 sectors hold, so it needs 851, while only 850 are
    // left between 449,000 and the limit of 449,850.
    const std::vector<uint8_t> data(size_t(850) * 2048 + 1, 1);
    uint32_t lba = 0;
    EXPECT_EQ(psx_mod_replace_disc_file("A.TXT", data.data(), uint32_t(data.size()), &lba), 0) << "851 sectors";
    // A refused replacement leaves neither an extent nor a directory patch behind.
    EXPECT_TRUE(LiveDisc::mods().disc_extents.empty());
    EXPECT_TRUE(LiveDisc::mods().replaced_files.empty());
    // One byte less fills the 850 sectors exactly, the last being LBA 449,849.
    ASSERT_EQ(psx_mod_replace_disc_file("A.TXT", data.data(), uint32_t(data.size() - 1), &lba), 1);
    EXPECT_EQ(lba, 449000u);
}
