// Our CHD reader against chdman: images made at build time with each compression choice
// must give back every raw sector of the source BINs, the logical data whose SHA-1
// chdman reports, and the track layout chdman info shows. Damaged maps, hunks and
// metadata give error codes and leave the reader usable. The zstd codecs, which this
// chdman cannot write, are checked at the codec layer. One CHD per cue sheet track type,
// stored raw or cooked, gives back its source file and the raw sectors it was cut from.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/media/disc/disc_test_util.h"
#include "runtime/media/disc/cd_sector.h"
#include "runtime/media/disc/chd_codecs.h"
#include "runtime/media/disc/chd_reader.h"
#include "runtime/media/disc/iso_reader.h"

namespace {

// Expected values come from the text chdman printed for each image: parse_info turns it into a
// ChdInfo, and the two parameterized suites hold the reader to it and to the source files. Both
// suites walk the image with one running sector number that carries on from track to track, so a
// wrong length in one track shows up as a misplaced start in the next. The damage test edits
// copies of one good image at offsets that be() reads from its header. The codec tests skip the
// container and hand compressed blocks straight to ChdCodecs.
struct InfoTrack {
    int number = 0;
    std::string type;
    int frames = 0;
    int pregap = 0;
};

struct ChdInfo {
    uint64_t logical = 0;
    uint32_t hunk = 0;
    std::string data_sha1;
    std::vector<InfoTrack> tracks;
};

// Gathers the digits after key, dropping commas and spaces, and stops at the first other
// character: "Hunk Size:  19,584 bytes" with key ":" gives 19584. The line must contain key, which
// parse_info ensures by testing the prefix first. With no digits after the key std::stoull throws.
uint64_t number_after(const std::string& line, const char* key)
{
    std::string digits;
    for (char c : line.substr(line.find(key) + std::strlen(key)))
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != ',' && c != ' ')
            break;
    return std::stoull(digits);
}

// Reads the text line by line and keeps the defaults for what it does not find. A file that cannot
// be opened therefore yields no tracks, and the callers' assertion on the track count stops the
// test there.
ChdInfo parse_info(const std::filesystem::path& p)
{
    ChdInfo info;
    std::ifstream in(p);
    std::string line;
    bool meta_next = false;
    while (std::getline(in, line)) {
        if (line.rfind("Logical size:", 0) == 0)
            info.logical = number_after(line, ":");
        if (line.rfind("Hunk Size:", 0) == 0)
            info.hunk = uint32_t(number_after(line, ":"));
        // The digest is the last word of the line. Without such a line it stays empty, and
        // MatchesChdmanAndTheSourceBins then leaves out its SHA-1 comparison.
        if (line.rfind("Data SHA1:", 0) == 0)
            info.data_sha1 = line.substr(line.find_last_of(' ') + 1);
        if (meta_next) {
            InfoTrack t;
            char type[64] = {};
            // SUBTYPE is read with %*s, which is not stored and not counted, so a full match
            // returns 4. The limit of 63 leaves room for the terminator in type. A line that does
            // not match in full adds no track.
            if (std::sscanf(line.c_str(), " TRACK:%d TYPE:%63s SUBTYPE:%*s FRAMES:%d PREGAP:%d", &t.number, type,
                    &t.frames, &t.pregap)
                == 4) {
                t.type = type;
                info.tracks.push_back(t);
            }
        }
        // The track text stands on the line after its tag line. The flag is set anew at the end of
        // each pass, so it holds for just the one following line.
        meta_next = line.find("Tag='CHT2'") != std::string::npos;
    }
    return info;
}

// Reads n bytes at offset at, most significant first: 00 00 01 2C gives 300. The caller keeps at +
// n inside f and n at 8 or less, the width of the result.
uint64_t be(const std::vector<uint8_t>& f, size_t at, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | f[at + size_t(i)];
    return v;
}

class ChdImage : public ::testing::TestWithParam<const char*> { };

// Reads each image twice: first hunk by hunk through the chd_ functions for sizes, digest and
// metadata, then by sector through ISOReader for the track layout and the raw bytes.
TEST_P(ChdImage, MatchesChdmanAndTheSourceBins)
{
    const auto path = test_disc(std::string("disc_") + GetParam() + ".chd");
    const ChdInfo info = parse_info(path.string() + ".info.txt");
    ASSERT_EQ(info.tracks.size(), 2u);

    chd_file* chd = nullptr;
    ASSERT_EQ(chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &chd), CHDERR_NONE);
    const chd_header* h = chd_get_header(chd);
    EXPECT_EQ(h->hunkbytes, info.hunk);
    EXPECT_EQ(h->logicalbytes, info.logical);
    if (!info.data_sha1.empty()) {
        EVP_MD_CTX* sha = EVP_MD_CTX_new();
        EVP_DigestInit_ex(sha, EVP_sha1(), nullptr);
        std::vector<uint8_t> hunk(h->hunkbytes);
        uint64_t left = h->logicalbytes;
        for (uint32_t i = 0; i < h->totalhunks; ++i) {
            ASSERT_EQ(chd_read(chd, i, hunk.data()), CHDERR_NONE) << "hunk " << i;
            // chd_read fills a whole hunk, but the logical data may end inside the last one, and
            // the digest must stop there. With hunks of 19,584 bytes and 20,000 logical bytes, the
            // second pass hashes 416.
            const size_t n = size_t(std::min<uint64_t>(left, hunk.size()));
            EVP_DigestUpdate(sha, hunk.data(), n);
            left -= n;
        }
        uint8_t d[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        EVP_DigestFinal_ex(sha, d, &len);
        EVP_MD_CTX_free(sha);
        EXPECT_EQ(hex(d, 20), info.data_sha1);
    }
    char meta[256] = {};
    // Metadata entries are indexed from 0, so the two tracks are entries 0 and 1, and asking for
    // entry 2 must report the end of the list.
    EXPECT_EQ(chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, 2, meta, 255, nullptr, nullptr, nullptr),
        CHDERR_METADATA_NOT_FOUND);
    // Pins the number as well as the name, so that renumbering the error codes fails here.
    EXPECT_EQ(int(CHDERR_METADATA_NOT_FOUND), 19);
    chd_close(chd);

    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(path.string()));
    ASSERT_EQ(r.TrackCount(), info.tracks.size());
    uint32_t end = 0;
    // end is the sum of the frames of the tracks so far, which is where the next track's pregap
    // must begin. If track 1 had 600 frames and track 2 a pregap of 150, track 2 would have its
    // pregap at 600 and its start at 750.
    for (const InfoTrack& t : info.tracks) {
        EXPECT_EQ(r.TrackIsAudio(t.number), t.type == "AUDIO");
        EXPECT_EQ(r.TrackPregapLBA(t.number), end);
        EXPECT_EQ(r.TrackStartLBA(t.number) - r.TrackPregapLBA(t.number), uint32_t(t.pregap));
        end += uint32_t(t.frames); // chdman stores these pregaps inside the track's frames
    }
    EXPECT_EQ(r.GetSectorCount(), end);

    std::vector<uint8_t> bins = read_file_bytes(test_disc("Test Disc (Track 1).bin"));
    const auto audio = read_file_bytes(test_disc("Test Disc (Track 2).bin"));
    bins.insert(bins.end(), audio.begin(), audio.end());
    // Ties the sector count to the size of the source files before the loop below indexes bins by
    // it.
    ASSERT_EQ(bins.size(), size_t(end) * 2352);
    uint8_t raw[2352];
    for (uint32_t lba = 0; lba < end; ++lba) {
        ASSERT_TRUE(r.ReadRawSector(lba, raw)) << lba;
        ASSERT_EQ(0, std::memcmp(raw, &bins[size_t(lba) * 2352], 2352)) << "sector " << lba;
    }
    // Sectors run from 0 to end - 1, so end itself is the first one that must be refused.
    EXPECT_FALSE(r.ReadRawSector(end, raw));
}

// Each value completes the names disc_<value>.chd and disc_<value>.chd.info.txt, so a new one
// needs both files from the build.
INSTANTIATE_TEST_SUITE_P(Codecs, ChdImage, ::testing::Values("default", "cdlz", "cdzl", "cdfl", "none"));

// A track of a track-type disc: the type chdman info lists, the file its cue sheet named
// (bytes per sector, and where they sit in the raw sector), the raw sectors of that file,
// where the 2,048 user-data bytes sit in a raw sector, and the pregap before it that the
// image does not store.
struct TypeTrack {
    const char* type;
    const char* source;
    // at + stored never passes 2352. A MODE2_FORM2 track has 24 + 2324 = 2348, so the last four
    // bytes of its raw sectors are checked against the reference file only.
    uint32_t stored;
    uint32_t at;
    const char* reference;
    uint32_t user;
    // Counted in sectors. They are absent from the image yet take up sector numbers, so the
    // track's start moves on by this much.
    uint32_t pregap = 0;
};

struct TypeDisc {
    // Used in the image's file name and as the test's name suffix, where GoogleTest accepts only
    // letters, digits and underscores and needs each one to be unique.
    const char* name;
    std::vector<TypeTrack> tracks;
    bool volume; // holds the test disc's ISO 9660 volume
};

const TypeTrack k_mode1_cooked = { "MODE1", "volume.iso", 2048, 16, "mode1.ref.bin", 16 };
// The user offset is 24 for audio too: ReadSector is expected to return bytes 24 to 2071 of an
// audio sector, as it does for Mode 2.
const TypeTrack k_audio = { "AUDIO", "audio.bin", 2352, 0, "audio.bin", 24 };

// File names are relative to the types folder, which is why the mode2_2048 row climbs out of it to
// reach track 1 of the main test disc. Rows stored raw name the same file as source and reference.
const TypeDisc k_type_discs[] = {
    { "mode1_2048", { k_mode1_cooked }, true },
    { "mode1_2352", { { "MODE1_RAW", "mode1.ref.bin", 2352, 0, "mode1.ref.bin", 16 } }, true },
    { "mode2_2048", { { "MODE2_FORM1", "volume.iso", 2048, 24, "../Test Disc (Track 1).bin", 24 } }, true },
    { "mode2_2324", { { "MODE2_FORM2", "form2.2324", 2324, 24, "form2.ref.bin", 24 } }, false },
    { "mode2_2336", { { "MODE2", "mode2_mixed.2336", 2336, 16, "mode2_mixed.ref.bin", 24 } }, true },
    { "mode2_2352", { { "MODE2_RAW", "mode2_mixed.ref.bin", 2352, 0, "mode2_mixed.ref.bin", 24 } }, true },
    { "audio", { k_audio }, false },
    { "mode1_2048_audio", { k_mode1_cooked, { "AUDIO", "audio.bin", 2352, 0, "audio.bin", 24, 150 } }, true },
};

// GoogleTest finds this overload through the type's namespace and prints the disc's name for a
// failing parameter. Without it the struct would be shown as raw bytes.
void PrintTo(const TypeDisc& d, std::ostream* os) { *os << d.name; }

// A 2,048-byte Mode 2 track stores no subheader; the reader's is a plain data one, so a
// source sector with any other (the volume's last, which ends the record) comes back
// with that one, its EDC and parity computed for it.
constexpr uint8_t k_plain_subheader[4] = { 0, 0, 0x08, 0 };

class ChdTrackType : public ::testing::TestWithParam<TypeDisc> { };

// For each track, checks the unstored pregap first and then each stored sector in three ways: the
// whole raw sector against the reference, its stored part against the source file, and the user
// data from ReadSector.
TEST_P(ChdTrackType, GivesBackTheSourceAndItsRawSectors)
{
    const TypeDisc& disc = GetParam();
    const auto path = test_disc(std::string("types/type_") + disc.name + ".chd");
    const ChdInfo info = parse_info(path.string() + ".info.txt");
    ASSERT_EQ(info.tracks.size(), disc.tracks.size());
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(path.string()));
    ASSERT_EQ(r.TrackCount(), disc.tracks.size());

    uint32_t lba = 0;
    for (size_t t = 0; t < disc.tracks.size(); ++t) {
        const TypeTrack& tr = disc.tracks[t];
        EXPECT_EQ(info.tracks[t].type, tr.type) << "the type chdman made of the cue sheet's";
        EXPECT_EQ(info.tracks[t].pregap, int(tr.pregap));
        EXPECT_EQ(r.TrackPregapLBA(int(t) + 1), lba);
        // Moves lba through the pregap, which must read as zeros both raw and as user data. With a
        // pregap of 0 the loop does nothing, and the pregap and start positions are then expected
        // to be equal.
        for (const uint32_t end = lba + tr.pregap; lba < end; ++lba) {
            uint8_t raw[2352], user[2048];
            ASSERT_TRUE(r.ReadRawSector(lba, raw)) << lba;
            ASSERT_TRUE(r.ReadSector(lba, user)) << lba;
            ASSERT_TRUE(std::all_of(raw, raw + 2352, [](uint8_t b) { return b == 0; })) << "pregap " << lba;
            ASSERT_TRUE(std::all_of(user, user + 2048, [](uint8_t b) { return b == 0; })) << "pregap " << lba;
        }
        EXPECT_EQ(r.TrackStartLBA(int(t) + 1), lba);
        EXPECT_EQ(r.TrackIsAudio(int(t) + 1), std::string(tr.type) == "AUDIO");
        const std::vector<uint8_t> source = read_file_bytes(test_disc(std::string("types/") + tr.source));
        const std::vector<uint8_t> ref = read_file_bytes(test_disc(std::string("types/") + tr.reference));
        // An empty reference would let the sector loop below pass without comparing anything.
        ASSERT_FALSE(ref.empty());
        // Both files must describe the same number of sectors, since the loop takes its count from
        // ref and uses it to index source too.
        ASSERT_EQ(source.size() / tr.stored, ref.size() / 2352);
        for (size_t k = 0; k < ref.size() / 2352; ++k, ++lba) {
            uint8_t want[2352], raw[2352], user[2048];
            std::memcpy(want, &ref[k * 2352], 2352);
            if (std::string(tr.type) == "MODE2_FORM1" && std::memcmp(want + 16, k_plain_subheader, 4) != 0)
                PS1::cd_build_mode2_form1(want, lba, &ref[k * 2352 + 24], k_plain_subheader);
            ASSERT_TRUE(r.ReadRawSector(lba, raw)) << lba;
            ASSERT_EQ(0, std::memcmp(raw, want, 2352)) << disc.name << " raw sector " << lba;
            ASSERT_EQ(0, std::memcmp(raw + tr.at, &source[k * tr.stored], tr.stored)) << lba;
            ASSERT_TRUE(r.ReadSector(lba, user)) << lba;
            ASSERT_EQ(0, std::memcmp(user, want + tr.user, 2048)) << disc.name << " user data " << lba;
        }
    }
    // lba has now passed the last track, so it equals the sector count and is also the first
    // number out of range.
    EXPECT_EQ(r.GetSectorCount(), lba);
    uint8_t raw[2352];
    EXPECT_FALSE(r.ReadRawSector(lba, raw));
    EXPECT_FALSE(r.ReadSector(lba, raw));
    EXPECT_FALSE(r.ReadRawSector(0, nullptr));
    EXPECT_FALSE(r.ReadSector(0, nullptr));

    // The directory and the boot file must be the same as those read from the plain ISO. The path
    // is given once with a backslash and once with a slash, and both forms must find the file.
    if (disc.volume) {
        PS1::ISOReader iso;
        ASSERT_TRUE(iso.Open(test_disc("disc.iso").string()));
        EXPECT_EQ(r.GetVolumeID(), "CORVANETEST");
        EXPECT_EQ(r.GetRootDirectory(), iso.GetRootDirectory());
        PS1::ISOFileEntry e;
        ASSERT_TRUE(r.FindFile("EXE\\SLUS_123.45", e));
        std::vector<uint8_t> got(e.size), want(e.size);
        EXPECT_EQ(r.ReadFile("EXE/SLUS_123.45", got.data(), e.size), e.size);
        EXPECT_EQ(iso.ReadFile("EXE/SLUS_123.45", want.data(), e.size), e.size);
        EXPECT_EQ(got, want);
    } else {
        EXPECT_EQ(r.GetVolumeID(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(CueTypes, ChdTrackType, ::testing::ValuesIn(k_type_discs),
    [](const ::testing::TestParamInfo<TypeDisc>& i) { return std::string(i.param.name); });

TEST(ChdDamage, MapHunkAndMetadataDamageGiveErrors)
{
    ScratchDir dir;
    const auto good = read_file_bytes(test_disc("disc_default.chd"));
    // The header holds the map offset at byte 40 and the metadata offset at byte 48, each 8 bytes
    // wide. The map's own header has the 6-byte offset of the first hunk data at its byte 4.
    const uint64_t mapoffset = be(good, 40, 8), metaoffset = be(good, 48, 8);
    const uint64_t datastart = be(good, size_t(mapoffset) + 4, 6);
    // Works on a fresh copy each time, so one damage never carries over into the next. change
    // receives the vector by reference and may resize it.
    auto damaged = [&](const std::string& name, auto change) {
        auto bytes = good;
        change(bytes);
        write_file(dir / name, bytes);
        return (dir / name).string();
    };
    chd_file* chd = nullptr;

    // The byte lies in the stored map, past its header, and the open itself must notice the change
    // instead of a later hunk read.
    const auto bad_map = damaged("map.chd", [&](auto& b) { b[size_t(mapoffset) + 20] ^= 0x5A; });
    EXPECT_NE(chd_open(bad_map.c_str(), CHD_OPEN_READ, nullptr, &chd), CHDERR_NONE);
    EXPECT_EQ(chd, nullptr);
    const auto cut = damaged("cut.chd", [&](auto& b) { b.resize(b.size() / 2); });
    EXPECT_NE(chd_open(cut.c_str(), CHD_OPEN_READ, nullptr, &chd), CHDERR_NONE);
    // Keeps the signature, length and version in the first 16 bytes and fills the rest of the
    // 124-byte header: 16 + 108 = 124. The file is thus still recognised as a CHD and has to fail
    // on its field values.
    const auto garbage = damaged("garbage.chd", [&](auto& b) { std::memset(b.data() + 16, 0xFF, 108); });
    EXPECT_NE(chd_open(garbage.c_str(), CHD_OPEN_READ, nullptr, &chd), CHDERR_NONE);

    // Damage inside the hunk data: the hit hunks fail, every other sector still reads.
    const auto bad_hunk = damaged("hunk.chd", [&](auto& b) {
        for (uint64_t o = datastart + 3000; o < datastart + 3400; ++o)
            b[size_t(o)] ^= 0xA5;
    });
    PS1::ISOReader r;
    // The map and metadata are untouched, so the image opens and the damage comes out only when
    // the hit hunks are decoded.
    ASSERT_TRUE(r.Open(bad_hunk));
    uint8_t raw[2352];
    uint32_t failed = 0;
    for (uint32_t lba = 0; lba < r.GetSectorCount(); ++lba)
        if (!r.ReadRawSector(lba, raw))
            ++failed;
    EXPECT_GT(failed, 0u);
    EXPECT_LT(failed, r.GetSectorCount());
    // A sector far from the damage must read after the failures, so a failed hunk may not spoil
    // later reads.
    EXPECT_TRUE(r.ReadRawSector(r.GetSectorCount() - 1, raw));

    // Metadata: a track out of sequence, and a chain that loops on itself.
    const auto bad_track
        = damaged("track.chd", [&](auto& b) { std::memcpy(b.data() + metaoffset + 16, "TRACK:7", 7); });
    // An entry's text begins 16 bytes in, after its tag, length and next offset. TRACK:7 fills the
    // same seven characters as the old number, so nothing else moves.
    EXPECT_FALSE(r.Open(bad_track));
    // The reader had the previous image open, and a failed Open must leave it closed rather than
    // still on that image.
    EXPECT_FALSE(r.IsOpen());
    const auto loop = damaged("loop.chd", [&](auto& b) {
        // Writes the entry's own offset into its next field at byte 8, most significant byte
        // first: i = 0 takes the top eight bits and i = 7 the lowest.
        for (int i = 0; i < 8; ++i)
            b[size_t(metaoffset) + 8 + size_t(i)] = uint8_t(metaoffset >> (56 - 8 * i));
    });
    ASSERT_EQ(chd_open(loop.c_str(), CHD_OPEN_READ, nullptr, &chd), CHDERR_NONE);
    EXPECT_EQ(chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, 0, nullptr, 0, nullptr, nullptr, nullptr), CHDERR_NONE);
    // The chain never ends, so the ordinary end of list would be a wrong answer here. The call
    // must also return at all, as must the Open below.
    EXPECT_NE(chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, 1, nullptr, 0, nullptr, nullptr, nullptr),
        CHDERR_METADATA_NOT_FOUND);
    chd_close(chd);
    EXPECT_FALSE(r.Open(loop));
    EXPECT_TRUE(r.Open(test_disc("disc_default.chd").string())); // the reader is still usable
}

std::vector<uint8_t> zstd(const uint8_t* p, size_t n)
{
    // ZSTD_compressBound gives the worst-case size, so the output always fits. The buffer is then
    // cut to the length returned, which makes size() the exact length that the block header needs.
    std::vector<uint8_t> out(ZSTD_compressBound(n));
    out.resize(ZSTD_compress(out.data(), out.size(), p, n, 3));
    return out;
}

// A CD hunk holds 2,352 sector bytes and 96 subcode bytes per frame, interleaved: 8 * 2448 =
// 19,584. The CD codec compresses the sectors and the subcode as two separate streams, so the test
// builds both arrangements side by side.
TEST(ChdCodecs, ZstdAndCdZstdWithEccRegeneration)
{
    constexpr uint32_t frames = 8, hunkbytes = frames * 2448;
    std::vector<uint8_t> expect(hunkbytes), sectors(frames * 2352), subcode(frames * 96);
    const uint8_t sub[4] = { 0, 0, 8, 0 };
    for (uint32_t f = 0; f < frames; ++f) {
        uint8_t user[2048];
        for (int i = 0; i < 2048; ++i)
            user[i] = uint8_t(i * 7 + f);
        uint8_t* s = &expect[size_t(f) * 2448];
        PS1::cd_build_mode2_form1(s, 100 + f, user, sub);
        for (int i = 0; i < 96; ++i)
            s[2352 + i] = uint8_t(f + i);
        std::memcpy(&sectors[size_t(f) * 2352], s, 2352);
        std::memcpy(&subcode[size_t(f) * 96], s + 2352, 96);
    }
    // Frames 1 and 6 have their sync and parity stripped for the decoder to rebuild.
    for (uint32_t f : { 1u, 6u }) {
        std::memset(&sectors[size_t(f) * 2352], 0, 12);
        // The parity runs from byte 2076 to the end, 2076 + 276 = 2352. The EDC just before it
        // stays, as the decoder is asked for sync and parity only.
        std::memset(&sectors[size_t(f) * 2352 + 2076], 0, 276);
    }
    const auto base = zstd(sectors.data(), sectors.size());
    const auto subz = zstd(subcode.data(), subcode.size());
    // The block starts with one bit per frame to rebuild, here bits 1 and 6, which is 0x42, in a
    // single byte for 8 frames. The length of the sector stream follows in two bytes, high byte
    // first, and the subcode stream fills the rest.
    std::vector<uint8_t> block = { uint8_t(1 << 1 | 1 << 6), uint8_t(base.size() >> 8), uint8_t(base.size()) };
    block.insert(block.end(), base.begin(), base.end());
    block.insert(block.end(), subz.begin(), subz.end());

    PS1::ChdCodecs codecs;
    std::vector<uint8_t> out(hunkbytes);
    ASSERT_EQ(codecs.decompress(CHD_CODEC_CD_ZSTD, block.data(), block.size(), out.data(), hunkbytes), CHDERR_NONE);
    EXPECT_EQ(out, expect);
    // Five bytes short, the sector stream is still whole and the subcode stream is cut.
    EXPECT_NE(codecs.decompress(CHD_CODEC_CD_ZSTD, block.data(), block.size() - 5, out.data(), hunkbytes), CHDERR_NONE);
    block[1] = 0xFF; // data length beyond the block
    EXPECT_NE(codecs.decompress(CHD_CODEC_CD_ZSTD, block.data(), block.size(), out.data(), hunkbytes), CHDERR_NONE);

    // The plain codec has neither the bitmap nor the split: the interleaved hunk is one stream and
    // comes back as it was.
    const auto plain = zstd(expect.data(), expect.size());
    ASSERT_EQ(codecs.decompress(CHD_CODEC_ZSTD, plain.data(), plain.size(), out.data(), hunkbytes), CHDERR_NONE);
    EXPECT_EQ(out, expect);
    EXPECT_NE(codecs.decompress(CHD_CODEC_ZSTD, plain.data(), plain.size() / 2, out.data(), hunkbytes), CHDERR_NONE);
}

TEST(ChdCodecs, Crc16CheckValue)
{
    // 0x29B1 is the published check value of the CRC-16 with polynomial 0x1021 and initial value
    // 0xFFFF. The length of 9 leaves out the string's terminator.
    EXPECT_EQ(PS1::chd_crc16(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x29B1);
}

} // namespace
