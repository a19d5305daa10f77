// ISO 9660 access and sector equality over the same disc in every format (cue sheet with
// two BINs, .bin alone, .img, cooked .iso, CHD): listings equal isoinfo -l, look-ups
// follow the one-level rule, and a directory pointing outside the image lists nothing
// while the reader stays usable.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>

#include "tests/media/disc/disc_test_util.h"
#include "runtime/media/disc/iso_reader.h"

namespace {

// Each name is both the fixture to open and, with its punctuation replaced, the suffix of the
// test's name. "disc.iso" is also compared by name below, to skip the raw reads.
const char* const kImages[]
    = { "Test Disc.cue", "single.bin", "single.img", "disc.iso", "disc_default.chd", "disc_cdzl.chd" };

// Directory path ("/" or "/DATA/") -> entries without "." and "..", in listed order.
std::map<std::string, std::vector<PS1::ISOFileEntry>> isoinfo_listing()
{
    std::map<std::string, std::vector<PS1::ISOFileEntry>> dirs;
    std::ifstream in(test_disc("isoinfo.txt"));
    // The groups are the type character, size, extent LBA and name. A line ending "2048 Jan 1 2020
    // [ 23 02] DATA" and starting with "d" gives "d", 2048, 23 and "DATA".
    const std::regex entry(R"(^(.)\S*\s+\d+\s+\d+\s+\d+\s+(\d+) .*\[\s*(\d+) \d+\]\s+(\S+)\s*$)");
    std::string line, current;
    std::smatch m;
    while (std::getline(in, line)) {
        // rfind with position 0 tests for a prefix; 21 is that prefix's length, so the rest of the
        // line is the path.
        if (line.rfind("Directory listing of ", 0) == 0) {
            current = line.substr(21);
            // Trailing blanks would become part of the key, and look-ups such as at("/DATA/")
            // would then throw.
            while (!current.empty() && current.back() == ' ')
                current.pop_back();
            // Indexing creates the key even when no entries follow, so an empty directory is still
            // listed.
            dirs[current];
        } else if (std::regex_match(line, m, entry)) {
            std::string name = m[4];
            if (name == "." || name == "..")
                continue;
            PS1::ISOFileEntry e;
            // "FILE01.DAT;1" becomes "FILE01.DAT". Without a ';' find returns npos and substr
            // keeps the whole name.
            e.name = name.substr(0, name.find(';'));
            e.size = uint32_t(std::stoul(m[2]));
            e.lba = uint32_t(std::stoul(m[3]));
            e.is_directory = m[1] == "d";
            dirs[current].push_back(e);
        }
    }
    return dirs;
}

void expect_same(
    const std::vector<PS1::ISOFileEntry>& got, const std::vector<PS1::ISOFileEntry>& want, const std::string& where)
{
    // The size check has to be fatal because the loop indexes want by got's length. It leaves only
    // this function; the calling test goes on, hence the where label on each failure.
    ASSERT_EQ(got.size(), want.size()) << where;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << where;
        EXPECT_EQ(got[i].lba, want[i].lba) << where << got[i].name;
        EXPECT_EQ(got[i].size, want[i].size) << where << got[i].name;
        EXPECT_EQ(got[i].is_directory, want[i].is_directory) << where << got[i].name;
    }
}

class DiscFormat : public ::testing::TestWithParam<const char*> { };

TEST_P(DiscFormat, ListingsMatchIsoinfoAndLookupsFollowTheRules)
{
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(test_disc(GetParam()).string()));
    EXPECT_EQ(r.GetVolumeID(), "CORVANETEST");
    const auto dirs = isoinfo_listing();
    // Proves that the reference listing was found and parsed; a missing isoinfo.txt would leave
    // the map empty.
    ASSERT_EQ(dirs.count("/"), 1u);
    // A directory record takes at least 34 bytes, so 61 of them need at least 2,074, more than one
    // 2,048-byte sector.
    ASSERT_GE(dirs.at("/DATA/").size(), 61u); // an extent of more than one sector
    expect_same(r.ListFiles(""), dirs.at("/"), "/");
    expect_same(r.ListFiles("data"), dirs.at("/DATA/"), "/DATA/");
    expect_same(r.ListFiles("EXE"), dirs.at("/EXE/"), "/EXE/");
    // Only a bare top-level name is accepted here: a trailing slash or a nested path gives an
    // empty list, not an error.
    EXPECT_TRUE(r.ListFiles("DATA/").empty());
    EXPECT_TRUE(r.ListFiles("EXE/SUB").empty());

    PS1::ISOFileEntry e;
    ASSERT_TRUE(r.FindFile("system.cnf", e));
    EXPECT_EQ(e.name, "SYSTEM.CNF");
    // Either slash separates the directory from the name, case is ignored, and the ";1" version is
    // left out.
    ASSERT_TRUE(r.FindFile("exe\\slus_123.45", e));
    EXPECT_EQ(e.size, 300000u);
    // A subdirectory is itself an entry one level down and can be found; what lies inside it
    // cannot, as the DEEP.TXT look-up shows.
    EXPECT_TRUE(r.FindFile("Exe/Sub", e));
    EXPECT_TRUE(e.is_directory);
    EXPECT_FALSE(r.FindFile("EXE/SUB/DEEP.TXT", e));
    EXPECT_FALSE(r.FindFile("NOPE.TXT", e));
    EXPECT_EQ(r.GetFileSize("DATA/FILE10.DAT"), 1370u);
    EXPECT_EQ(r.GetFileSize("DATA/EMPTY.DAT"), 0u);

    char cnf[200] = {};
    const uint64_t n = r.ReadFile("SYSTEM.CNF", reinterpret_cast<uint8_t*>(cnf), sizeof cnf);
    EXPECT_EQ(std::string(cnf, size_t(n)),
        "BOOT = cdrom:\\EXE\\SLUS_123.45;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n");
    std::vector<uint8_t> big(10000);
    // Both sizes checked follow 1000 + 37 * n: 1,370 bytes for FILE10 and 3,183 for FILE59. The
    // latter crosses a sector boundary, and the read stops at the file's end, not the buffer's.
    EXPECT_EQ(r.ReadFile("DATA/FILE59.DAT", big.data(), big.size()), 1000u + 37 * 59);
    EXPECT_EQ(big[0], 59);
    EXPECT_EQ(r.ReadFile("DATA/FILE59.DAT", big.data(), 100), 100u);
    EXPECT_EQ(r.ReadFile("DATA/FILE59.DAT", nullptr, 100), 0u);
}

TEST_P(DiscFormat, EveryFormatReadsTheSameSectors)
{
    const auto iso = read_file_bytes(test_disc("disc.iso"));
    const auto raw_ref = read_file_bytes(test_disc("single.bin"));
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(test_disc(GetParam()).string()));
    const uint32_t data_sectors = uint32_t(iso.size() / 2048);
    const bool cooked = std::string(GetParam()) == "disc.iso";
    // Only a lower bound, since an image may hold further sectors after the data track, such as
    // the cue sheet's audio.
    EXPECT_EQ(r.GetSectorCount() >= data_sectors, true);
    uint8_t buf[2352];
    for (uint32_t lba = 0; lba < data_sectors; ++lba) {
        ASSERT_TRUE(r.ReadSector(lba, buf)) << lba;
        ASSERT_EQ(0, std::memcmp(buf, &iso[size_t(lba) * 2048], 2048)) << "cooked sector " << lba;
        // A cooked image stores user data only, so it has no raw sector to compare.
        if (cooked)
            continue;
        ASSERT_TRUE(r.ReadRawSector(lba, buf)) << lba;
        ASSERT_EQ(0, std::memcmp(buf, &raw_ref[size_t(lba) * 2352], 2352)) << "raw sector " << lba;
    }
}

// GoogleTest allows only letters, digits and underscores in these names. "single.bin" becomes
// "single_bin"; keeping the extension keeps it distinct from "single_img".
INSTANTIATE_TEST_SUITE_P(Images, DiscFormat, ::testing::ValuesIn(kImages), [](const auto& info) {
    std::string s = info.param;
    for (char& c : s)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return s;
});

TEST(Iso9660, DirectoryOutsideTheImageListsNothing)
{
    ScratchDir dir;
    auto iso = read_file_bytes(test_disc("disc.iso"));
    const auto dirs = isoinfo_listing();
    uint32_t root_lba;
    // The volume descriptor is in sector 16 and its root directory record starts at byte 156; the
    // extent LBA lies 2 bytes into a record, hence 158.
    std::memcpy(&root_lba, &iso[16 * 2048 + 158], 4);
    // Find the DATA record in the root extent and point it past the end, then make it huge.
    uint8_t* root = &iso[size_t(root_lba) * 2048];
    uint8_t* rec = nullptr;
    // A record's first byte is its length and gives the step to the next; zero ends the records.
    // The name's length is at 32 and the name at 33.
    for (size_t off = 0; off < 2048 && root[off]; off += root[off])
        if (root[off + 32] == 4 && std::memcmp(root + off + 33, "DATA", 4) == 0)
            rec = root + off;
    ASSERT_NE(rec, nullptr);
    const uint32_t far_lba = 0x7FFFFFF0;
    // The LBA is stored low byte first and then again high byte first. Only the first copy is
    // changed, so that is the one the reader has to use.
    std::memcpy(rec + 2, &far_lba, 4);
    write_file(dir / "far.iso", iso);
    const uint32_t huge = 0xFFFFF000;
    // The same buffer is patched again, so far.iso had to be written first. DATA now starts at the
    // root's valid records and only its length runs past the end: an empty listing means the
    // extent is refused whole, not read up to where the image stops.
    std::memcpy(rec + 2, &root_lba, 4);
    std::memcpy(rec + 10, &huge, 4);
    write_file(dir / "huge.iso", iso);

    for (const char* name : { "far.iso", "huge.iso" }) {
        PS1::ISOReader r;
        ASSERT_TRUE(r.Open((dir / name).string()));
        EXPECT_TRUE(r.ListFiles("DATA").empty()) << name;
        PS1::ISOFileEntry e;
        EXPECT_FALSE(r.FindFile("DATA/FILE01.DAT", e)) << name;
        EXPECT_TRUE(r.FindFile("SYSTEM.CNF", e)) << name;
        EXPECT_EQ(r.ListFiles("").size(), dirs.at("/").size()) << name;
    }
}

TEST(Iso9660, DirectoryRecords)
{
    uint8_t rec[64] = {};
    // 33 fixed bytes plus a one-byte name. The name byte 0x01 is how ISO 9660 writes the parent
    // directory.
    rec[0] = 34;
    rec[32] = 1;
    rec[33] = 0x01;
    PS1::ISOFileEntry e;
    ASSERT_TRUE(PS1::ISOReader::ParseDirectoryRecord(rec, e));
    EXPECT_EQ(e.name, "..");
    // One less than the fixed part of a record, so no name could fit.
    rec[0] = 32;
    EXPECT_FALSE(PS1::ISOReader::ParseDirectoryRecord(rec, e));
    rec[0] = 40;
    rec[32] = 0;
    EXPECT_FALSE(PS1::ISOReader::ParseDirectoryRecord(rec, e));
    rec[32] = 6;
    // Everything from the ';' on is dropped, not just a version number. The name ends at byte 39,
    // within the record length of 40.
    std::memcpy(rec + 33, "AB;1XY", 6);
    // Bit 1 of the flags byte marks a directory.
    rec[25] = 2;
    ASSERT_TRUE(PS1::ISOReader::ParseDirectoryRecord(rec, e));
    EXPECT_EQ(e.name, "AB");
    EXPECT_TRUE(e.is_directory);
}

} // namespace
