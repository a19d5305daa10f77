// Disc identity and content checks on the discs made at build time and on small crafted
// files: serial and region from SYSTEM.CNF, CRC-32 and SHA-256 against zlib and
// sha256sum, TOC fingerprints shared by the cue sheet and the CHD, the netplay verdicts
// (CHD included) and the messages bad images give.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/media/disc/disc_test_util.h"
#include "runtime/media/disc/disc_content.h"
#include "runtime/media/disc/disc_identity.h"

using namespace CorvaneV4;

namespace {

// Expected values are worked out apart from the code under test, with zlib, OpenSSL and the
// digests sha256sum wrote at build time, and compared with what identify_disc, disc_content_sha256
// and required_disc_content_matches report. The crafted images are small buffers written to a
// scratch folder and opened by path like real ones. The two track names serve both as file names
// and as keys for sha256sum_of.
const std::string kTrack1 = "Test Disc (Track 1).bin";
const std::string kTrack2 = "Test Disc (Track 2).bin";

// Gives 64 lower-case digits, the same form sha256sum prints, so the strings can be compared
// directly.
std::string sha256_hex(const std::vector<uint8_t>& v)
{
    uint8_t d[32];
    SHA256(v.data(), v.size(), d);
    return hex(d, 32);
}

// A line is 64 digits, two separator characters and the path from column 66. Comparing the last
// path component lets the list hold names with folders in front. A name not listed gives an empty
// string.
std::string sha256sum_of(const std::string& name)
{
    std::ifstream in(test_disc("sha256sum.txt"));
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 66 && std::filesystem::path(line.substr(66)).filename() == name)
            return line.substr(0, 64);
    return {};
}

uint32_t zlib_crc(const std::vector<uint8_t>& v) { return uint32_t(crc32(0, v.data(), uInt(v.size()))); }

// The two tracks end to end are the sector stream a CHD of the disc holds, so its CRC and digest
// cover both, while those of the cue sheet cover track 1 alone.
std::vector<uint8_t> both_tracks()
{
    auto v = read_file_bytes(test_disc(kTrack1));
    auto a = read_file_bytes(test_disc(kTrack2));
    v.insert(v.end(), a.begin(), a.end());
    return v;
}

// Runs images of the same disc in different containers through one set of expectations. The
// expected serial is given in lower case, so the match must ignore case.
TEST(DiscIdentity, EveryFormatIdentifies)
{
    struct Case {
        std::string image;
        bool via_cue;
        int tracks;
        uint32_t crc;
    };
    const uint32_t t1 = zlib_crc(read_file_bytes(test_disc(kTrack1)));
    const std::vector<Case> cases = {
        { "Test Disc.cue", true, 2, t1 },
        { kTrack1, true, 2, t1 }, // redirected to the sheet that owns it
        { "single.bin", false, 1, t1 },
        { "single.img", false, 1, t1 },
        { "disc.iso", false, 1, zlib_crc(read_file_bytes(test_disc("disc.iso"))) },
        { "disc_default.chd", false, 2, zlib_crc(both_tracks()) },
    };
    std::string cue_fp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        DiscIdentity id = identify_disc(test_disc(c.image), "slus-12345", c.crc, true, true, nullptr);
        EXPECT_TRUE(id.image_opened);
        EXPECT_TRUE(id.iso9660);
        EXPECT_TRUE(id.toc_available);
        EXPECT_EQ(id.volume_label, "CORVANE TEST");
        EXPECT_EQ(id.serial, "SLUS-12345");
        EXPECT_EQ(id.region, "NTSC-U");
        EXPECT_TRUE(id.serial_matches);
        EXPECT_EQ(id.via_cue, c.via_cue);
        EXPECT_EQ(id.track_count, c.tracks);
        EXPECT_TRUE(id.crc_computed);
        EXPECT_EQ(id.crc32, c.crc);
        EXPECT_TRUE(id.crc_matches);
        EXPECT_TRUE(id.netplay_ok);
        EXPECT_EQ(id.message, "");
        EXPECT_EQ(id.toc_fingerprint.size(), 64u);
        // The cue sheet comes first in the list and sets the reference; the track 1 BIN and the
        // CHD are then held to it. One-track images have another track table and are left out.
        if (c.tracks == 2 && cue_fp.empty())
            cue_fp = id.toc_fingerprint;
        if (c.tracks == 2) {
            EXPECT_EQ(id.toc_fingerprint, cue_fp); // the CHD has the sheet's track table
        }
    }
    // A serial that does not match must be reported as expected but not matching, and with no CRC
    // asked for the field stays 0.
    DiscIdentity other = identify_disc(test_disc("single.bin"), "SCES-99999", 0, false, false, nullptr);
    EXPECT_TRUE(other.serial_expected);
    EXPECT_FALSE(other.serial_matches);
    EXPECT_FALSE(other.crc_computed);
    EXPECT_EQ(other.crc32, 0u);
}

TEST(DiscIdentity, TocFingerprintText)
{
    DiscIdentity id = identify_disc(test_disc("single.bin"), "", 0, false, false, nullptr);
    // The fingerprint is the SHA-256 of this exact text, so a change to its wording, order or line
    // ends would invalidate each fingerprint pinned earlier. The lead-out is the sector count, one
    // past the last sector.
    const std::string text
        = "corvane-toc-v1\ntracks=1\nleadout=" + std::to_string(id.sector_count) + "\nt=1,a=0,start=0,pregap=0\n";
    EXPECT_EQ(id.toc_fingerprint, sha256_hex(std::vector<uint8_t>(text.begin(), text.end())));
}

TEST(DiscIdentity, NetplayExpectations)
{
    // The fields are the need for a cue sheet, the track count, whether a lead-out is required and
    // its value, and the fingerprint. A false, 0 or empty field switches its check off, as the
    // default expectation at the end shows.
    NetplayDiscExpect cue_needed { true, 2, false, 0, "" };
    EXPECT_TRUE(identify_disc(test_disc("Test Disc.cue"), "", 0, false, false, &cue_needed).netplay_ok);
    // The track's BIN alone passes because it is traced back to its cue sheet.
    EXPECT_TRUE(identify_disc(test_disc(kTrack1), "", 0, false, false, &cue_needed).netplay_ok);
    DiscIdentity bare = identify_disc(test_disc("single.bin"), "", 0, false, false, &cue_needed);
    EXPECT_FALSE(bare.netplay_ok);
    // The image also has one track where two are required, so this text shows that the missing
    // sheet is reported ahead of the track count.
    EXPECT_EQ(bare.netplay_message,
        "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.");

    NetplayDiscExpect twelve { false, 12, false, 0, "" };
    EXPECT_EQ(identify_disc(test_disc("single.bin"), "", 0, false, false, &twelve).netplay_message,
        "Disc has 1 track(s); netplay requires 12 (use the supported multi-track .cue dump).");
    // A CHD is held to the same expectation.
    EXPECT_EQ(identify_disc(test_disc("disc_default.chd"), "", 0, false, false, &twelve).netplay_message,
        "Disc has 2 track(s); netplay requires 12 (use the supported multi-track .cue dump).");
    NetplayDiscExpect leadout { false, 0, true, 1, "" };
    DiscIdentity id = identify_disc(test_disc("disc_cdzl.chd"), "", 0, false, false, &leadout);
    EXPECT_EQ(id.netplay_message, "Disc lead-out LBA " + std::to_string(id.sector_count) + " != required 1.");
    NetplayDiscExpect fp { false, 0, false, 0, std::string(64, '0') };
    EXPECT_EQ(identify_disc(test_disc("Test Disc.cue"), "", 0, false, false, &fp).netplay_message,
        "Disc TOC fingerprint does not match this build's required dump.");
    NetplayDiscExpect none {};
    EXPECT_TRUE(identify_disc(test_disc("single.img"), "", 0, false, false, &none).netplay_ok);
}

TEST(DiscIdentity, BadImages)
{
    ScratchDir dir;
    write_file(dir / "empty.bin", nullptr, 0);
    // Sector 16 starts at byte 32,768 with 2,048-byte sectors and at 37,632 with raw ones, so
    // 30,000 bytes end before the volume descriptor in both layouts.
    write_file(dir / "small.bin", std::vector<uint8_t>(30000, 0x11));
    write_file(dir / "junk.chd", std::vector<uint8_t>(5000, 0x22));
    write_file(dir / "missing.cue", "FILE \"gone.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");

    // An empty file still counts as opened; what it lacks is a volume and a track table.
    DiscIdentity e = identify_disc(dir / "empty.bin", "SLUS-12345", 0, false, false, nullptr);
    EXPECT_TRUE(e.image_opened);
    EXPECT_FALSE(e.iso9660);
    EXPECT_FALSE(e.toc_available);
    EXPECT_EQ(e.message, "No ISO9660 CD001 header was found at the standard PS1 disc locations.");
    EXPECT_EQ(e.region, "NTSC-U"); // from the expected serial
    DiscIdentity s = identify_disc(dir / "small.bin", "", 0, false, false, nullptr);
    EXPECT_TRUE(s.image_opened);
    EXPECT_FALSE(s.iso9660);

    DiscIdentity m = identify_disc(dir / "nothere.bin", "", 0, false, false, nullptr);
    EXPECT_FALSE(m.image_opened);
    // Unfit for netplay even though no expectation was passed.
    EXPECT_FALSE(m.netplay_ok);
    EXPECT_EQ(m.message, "Could not open the disc image or its CUE-referenced BIN file.");
    DiscIdentity c = identify_disc(dir / "missing.cue", "", 0, false, false, nullptr);
    // The sheet itself can be read, so the message names the files it misses instead of the
    // general failure to open.
    EXPECT_EQ(c.message, "The cue sheet \"missing.cue\" references files that are not next to it: \"gone.bin\".");
    EXPECT_FALSE(c.netplay_ok);

    // A CHD that does not open is never fit for netplay, with or without an expectation.
    DiscIdentity j = identify_disc(dir / "junk.chd", "", 0, false, false, nullptr);
    EXPECT_FALSE(j.image_opened);
    EXPECT_EQ(j.message, "Could not open or decode the CHD disc image.");
    EXPECT_FALSE(j.netplay_ok);
    NetplayDiscExpect none {};
    DiscIdentity jn = identify_disc(dir / "junk.chd", "", 0, false, false, &none);
    EXPECT_FALSE(jn.netplay_ok);
    EXPECT_EQ(jn.netplay_message, "Disc TOC could not be opened for netplay.");
}

// A bare ISO 9660 image: a primary volume descriptor at sector 16 and text at sector 17,
// which the serial scan reads (no SYSTEM.CNF file).
std::vector<uint8_t> iso_with_text(const char* text)
{
    // Sectors 0 to 17, zero-filled, so zeros follow the text. The text has to fit in the 2,048
    // bytes of the last sector.
    std::vector<uint8_t> img(2048 * 18);
    uint8_t* pvd = &img[16 * 2048];
    // Type 1, the identifier CD001 and version 1 are what marks a primary volume descriptor in ISO
    // 9660.
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    std::memcpy(&img[17 * 2048], text, std::strlen(text));
    return img;
}

TEST(DiscIdentity, BootSerialScan)
{
    struct Case {
        const char* text;
        const char* serial;
        const char* region;
    };
    // The serial comes from the file name after cdrom:, with the underscore made a dash and the
    // dot dropped: SLUS_123.45 gives SLUS-12345. The rows vary letter case, separators and the
    // dot's place. In the second, PSX.EXE is no serial, so the scan has to go on to the next
    // cdrom: path. An unknown prefix still gives a serial but no region.
    const Case cases[] = {
        { "BOOT = cdrom:\\SLUS_123.45;1\r\n", "SLUS-12345", "NTSC-U" },
        { "BOOT=cdrom:PSX.EXE;1\nX=cdrom:\\\\EXE\\SCES_123.45;1", "SCES-12345", "PAL" },
        { "boot = CDROM:/slps_000.01", "SLPS-00001", "NTSC-J" },
        { "BOOT = cdrom:ABCD_12.345;1", "ABCD-12345", "" },
        { "nothing to see", "", "" },
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        write_file(dir / "scan.iso", iso_with_text(c.text));
        DiscIdentity id = identify_disc(dir / "scan.iso", "", 0, false, false, nullptr);
        EXPECT_TRUE(id.iso9660) << c.text;
        EXPECT_EQ(id.serial, c.serial) << c.text;
        EXPECT_EQ(id.region, c.region) << c.text;
    }
}

// The expected serial also matches in its file-name form: ABCD-12345 in ABCD_123.45 found
// anywhere in the data, with no cdrom: line to give a serial. The region comes from the
// serial's first four letters (here the expected serial's, as none was found).
TEST(DiscIdentity, ExpectedSerialInItsFileNameFormAndTheRegionPrefixes)
{
    ScratchDir dir;
    write_file(dir / "alt.iso", iso_with_text("title data ABCD_123.45 more data"));
    const DiscIdentity alt = identify_disc(dir / "alt.iso", "abcd-12345", 0, false, false, nullptr);
    EXPECT_EQ(alt.serial, "");
    EXPECT_TRUE(alt.serial_matches);
    // One digit off must fail, so the prefix alone is not enough for a match.
    EXPECT_FALSE(identify_disc(dir / "alt.iso", "ABCD-12346", 0, false, false, nullptr).serial_matches);

    // The last rows are the limits: lower case is accepted, while an unknown fourth letter or a
    // prefix of only three letters gives no region.
    const struct {
        const char* prefix;
        const char* region;
    } regions[] = {
        { "SCUS", "NTSC-U" }, { "SLUS", "NTSC-U" }, { "LSP9", "NTSC-U" }, { "SCES", "PAL" }, { "SLES", "PAL" },
        { "SCED", "PAL" }, { "SLED", "PAL" }, { "SCPS", "NTSC-J" }, { "SLPS", "NTSC-J" }, { "SLPM", "NTSC-J" },
        { "SCPM", "NTSC-J" }, { "ESPM", "NTSC-J" }, { "slus", "NTSC-U" }, { "SLUX", "" }, { "SLU", "" },
    };
    // An empty image holds no serial of its own, so the region can only come from the expected
    // one.
    write_file(dir / "empty.bin", nullptr, 0);
    for (const auto& r : regions) {
        // Four-character prefixes are completed to a full serial such as SCUS-00001. The
        // three-letter one is passed bare to test a text that is too short.
        const std::string expected = std::string(r.prefix) + (std::strlen(r.prefix) == 4 ? "-00001" : "");
        EXPECT_EQ(identify_disc(dir / "empty.bin", expected, 0, false, false, nullptr).region, r.region) << r.prefix;
    }
}

TEST(DiscIdentity, RawMode1DescriptorIsFound)
{
    ScratchDir dir;
    std::vector<uint8_t> img(2352 * 20);
    for (uint32_t lba = 0; lba < 20; ++lba) {
        uint8_t* s = &img[size_t(lba) * 2352];
        // Byte 15 of a raw sector is the mode in its header, and it decides where the user data
        // starts.
        s[15] = 1; // Mode 1: user data at 16
    }
    // 16 * 2352 + 16 = 37,648. In a Mode 2 sector the descriptor would start 8 bytes later, after
    // the subheader.
    uint8_t* pvd = &img[16 * 2352 + 16];
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    std::memcpy(pvd + 40, "MODE ONE", 8);
    write_file(dir / "mode1.bin", img);
    DiscIdentity id = identify_disc(dir / "mode1.bin", "", 0, false, false, nullptr);
    EXPECT_TRUE(id.iso9660);
    // The label field is 32 bytes and the rest of it is zeros here instead of the usual spaces, so
    // only the eight characters written are compared.
    EXPECT_EQ(id.volume_label.substr(0, 8), "MODE ONE");
}

TEST(DiscContent, DigestsMatchSha256sum)
{
    std::string digest, error;
    ASSERT_TRUE(disc_content_sha256(test_disc("Test Disc.cue"), digest, &error));
    // A cue sheet stands for its data track: the digest is that of the track 1 BIN, not of the
    // sheet's text or of both tracks.
    EXPECT_EQ(digest, sha256sum_of(kTrack1));
    ASSERT_TRUE(disc_content_sha256(test_disc("disc.iso"), digest, &error));
    EXPECT_EQ(digest, sha256sum_of("disc.iso"));
    ASSERT_TRUE(disc_content_sha256(test_disc("single.img"), digest, &error));
    EXPECT_EQ(digest, sha256sum_of("single.img"));
    ASSERT_TRUE(disc_content_sha256(test_disc("disc_cdlz.chd"), digest, &error));
    // For a CHD the digest covers the decoded sectors of both tracks, so it does not depend on how
    // the image was compressed.
    EXPECT_EQ(digest, sha256_hex(both_tracks()));
    EXPECT_FALSE(disc_content_sha256("", digest, &error)); // no image is not a digest
    // digest still held the previous result, and a failure must clear it.
    EXPECT_EQ(digest, "");
    EXPECT_NE(error, "");
}

TEST(DiscContent, PinnedChecks)
{
    ScratchDir dir;
    std::string msg;
    const auto cue = test_disc("Test Disc.cue");
    const std::string fp = identify_disc(cue, "", 0, false, false, nullptr).toc_fingerprint;
    const std::string sha = sha256sum_of(kTrack1);
    // The second argument lists accepted digests and the last one accepted fingerprints. An empty
    // list means that check is not made, so two empty lists accept the disc.
    EXPECT_TRUE(required_disc_content_matches(cue, {}, &msg, {}));
    EXPECT_TRUE(required_disc_content_matches(cue, { sha }, &msg, { fp }));
    // One match in the list is enough; the entry that does not match does no harm.
    EXPECT_TRUE(required_disc_content_matches(test_disc("disc_default.chd"), {}, &msg, { "x", fp }));

    // The bytes are those of the pinned track, so the digest alone would pass. The image has one
    // track instead of two, and the layout check turns it down.
    EXPECT_FALSE(required_disc_content_matches(test_disc("single.bin"), { sha }, &msg, { fp }));
    EXPECT_EQ(msg, "Unsupported disc layout. Use the original disc and track layout; apply changes through Mods.");
    // Twenty sectors of zeros hold no volume, so there is no layout to compare, and the message
    // says it cannot be verified rather than that it is unsupported.
    write_file(dir / "plain.bin", std::vector<uint8_t>(2352 * 20));
    EXPECT_FALSE(required_disc_content_matches(dir / "plain.bin", {}, &msg, { fp }));
    EXPECT_EQ(msg, "Cannot verify the required original disc layout. Select the original supported disc image.");

    std::string upper = sha;
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // Pinned digests are compared letter for letter and must be in lower case. The message shows
    // the measured digest, which is also the form to pin.
    EXPECT_FALSE(required_disc_content_matches(cue, { upper }, &msg, {}));
    EXPECT_EQ(msg,
        "Unsupported disc image. Use the verified original disc; apply changes through Mods. Disc SHA-256: " + sha);

    EXPECT_FALSE(required_disc_content_matches(dir / "gone.iso", { sha }, &msg, {}));
    EXPECT_EQ(
        msg, "Cannot verify the required original disc. cannot fingerprint image: " + (dir / "gone.iso").string());
    EXPECT_FALSE(required_disc_content_matches("", { sha }, &msg, {}));

    // A CHD whose hunk data is damaged cannot be measured.
    auto chd = read_file_bytes(test_disc("disc_default.chd"));
    // Bytes 40 to 47 of the header hold the map offset, most significant byte first.
    uint64_t mapoffset = 0;
    for (int i = 0; i < 8; ++i)
        mapoffset = mapoffset << 8 | chd[size_t(40 + i)];
    for (size_t o = 4000; o < 4400; ++o)
        chd[o] ^= 0x5A;
    // The damage covers bytes 4000 to 4399 and has to end before the map. If it reached the map,
    // the image would already fail to open and the message below, which is about decoding, would
    // not be the one tested.
    ASSERT_LT(4400u, mapoffset);
    write_file(dir / "bad.chd", chd);
    EXPECT_FALSE(required_disc_content_matches(dir / "bad.chd", { sha }, &msg, {}));
    EXPECT_EQ(msg,
        "Cannot verify the required original disc. cannot finish decoding image fingerprint: "
            + (dir / "bad.chd").string());
}

} // namespace
