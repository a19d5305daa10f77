// ModMode2Disc over the raw Mode 2 donor: look-ups and reads against isoinfo's listing and
// extraction of the same volume, path forms, and the refusals of damaged bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <sstream>

#include "mods/runtime/mod_donor_media.h"
#include "tests/mods/runtime/donor_files.h"
#include "tests/support/process_run.h"

using namespace CorvaneV4;

namespace {

struct Listed {
    uint32_t lba, size;
};

// isoinfo -l: "/DIR/NAME" (version cut) -> extent and size of every file.
std::map<std::string, Listed> isoinfo_files()
{
    const ProcessRun r = run_process({"isoinfo", "-i", donor_file("donor.iso").string(), "-l"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, Listed> files;
    std::istringstream in(r.out);
    std::string line, dir;
    const std::regex heading("^Directory listing of (.*)$");
    const std::regex entry("^-\\S+\\s+\\d+\\s+\\d+\\s+\\d+\\s+(\\d+) .*\\[\\s*(\\d+) \\d+\\]\\s+([^;]+);1\\s*$");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, heading))
            dir = m[1];
        else if (std::regex_match(line, m, entry))
            files[dir + m[3].str()] = Listed{uint32_t(std::stoul(m[2])), uint32_t(std::stoul(m[1]))};
    }
    return files;
}

std::vector<u8> isoinfo_extract(const std::string& path)
{
    const ProcessRun r = run_process({"isoinfo", "-i", donor_file("donor.iso").string(), "-x", path + ";1"});
    EXPECT_EQ(r.status, 0) << r.err;
    return std::vector<u8>(r.out.begin(), r.out.end());
}

class Mode2Disc : public ::testing::Test {
protected:
    std::vector<u8> bodies = read_file_bytes(donor_file("donor.bodies"));
    ModMode2Disc disc() const { return ModMode2Disc{bodies.data(), bodies.size()}; }
    uint8_t& submode(uint32_t lba) { return bodies.at(size_t(lba) * MOD_MODE2_BODY_BYTES + 2); }
};

} // namespace

TEST_F(Mode2Disc, FilesMatchIsoinfo)
{
    const std::map<std::string, Listed> files = isoinfo_files();
    ASSERT_GE(files.size(), 5u);
    for (const auto& [path, listed] : files) {
        uint32_t lba = 1, size = 1;
        std::vector<u8> bytes = {1};
        if (listed.size == 0) {
            EXPECT_FALSE(disc().find(path, lba, size)) << path << ": an empty file";
            EXPECT_EQ(lba, 0u);
            EXPECT_FALSE(disc().read(path, bytes));
            EXPECT_TRUE(bytes.empty());
            continue;
        }
        ASSERT_TRUE(disc().find(path, lba, size)) << path;
        EXPECT_EQ(lba, listed.lba) << path;
        EXPECT_EQ(size, listed.size) << path;
        ASSERT_TRUE(disc().read(path, bytes)) << path;
        EXPECT_TRUE(bytes == isoinfo_extract(path)) << path;
    }
    // Other spellings of the same files; refused paths.
    const std::vector<u8> deep = isoinfo_extract("/DATA/SUB/DEEP.BIN");
    for (const char* path : {"data//sub/deep.bin;1", "\\DATA\\SUB\\DEEP.BIN", "DATA/SUB//DEEP.BIN;7", "/Data/Sub/Deep.Bin"}) {
        std::vector<u8> bytes;
        EXPECT_TRUE(disc().read(path, bytes)) << path;
        EXPECT_TRUE(bytes == deep) << path;
    }
    for (const char* path : {"DATA/./X.BIN", "DATA/SUB/../X.BIN", "./TOP.TXT", "", "/", "DATA", "DATA/SUB/LAST",
                             "DATA/NOPE.BIN", "TOP.TXT/X", "DATA/X.BI", "DATA/X.BIN;1/"}) {
        uint32_t lba = 5, size = 5;
        const bool found = disc().find(path, lba, size);
        if (std::string(path) == "DATA/X.BIN;1/") {
            EXPECT_TRUE(found) << "a trailing separator is an empty part";
            continue;
        }
        EXPECT_FALSE(found) << path;
        EXPECT_EQ(lba + size, 0u) << path;
    }
}

TEST_F(Mode2Disc, DamagedBytes)
{
    const std::map<std::string, Listed> files = isoinfo_files();
    uint32_t lba = 0, size = 0;
    // DATA's directory sector in Form 2: nothing below it is found; the rest still is.
    ModMode2Disc whole = disc();
    ASSERT_TRUE(whole.find("DATA/X.BIN", lba, size));
    const uint32_t data_dir = 20; // isoinfo -l: DATA at extent 20
    submode(data_dir) |= 0x20;
    EXPECT_FALSE(disc().find("DATA/X.BIN", lba, size));
    EXPECT_FALSE(disc().find("DATA/SUB/DEEP.BIN", lba, size));
    EXPECT_TRUE(disc().find("TOP.TXT", lba, size));
    submode(data_dir) &= ~0x20;
    // A Form 2 sector inside a file: found, not read.
    const uint32_t end_lba = files.at("/DATA/SUB/LAST/END.DAT").lba;
    submode(end_lba + 2) |= 0x20;
    std::vector<u8> bytes = {1};
    EXPECT_TRUE(disc().find("DATA/SUB/LAST/END.DAT", lba, size));
    EXPECT_FALSE(disc().read("DATA/SUB/LAST/END.DAT", bytes));
    EXPECT_TRUE(bytes.empty());
    submode(end_lba + 2) &= ~0x20;
    // X.BIN's record with its big-endian extent copy changed.
    const size_t dir_at = size_t(data_dir) * MOD_MODE2_BODY_BYTES + 8;
    const size_t name_at = std::string(bodies.begin() + dir_at, bodies.begin() + dir_at + 2048).find("X.BIN;1");
    ASSERT_NE(name_at, std::string::npos);
    bodies[dir_at + name_at - 33 + 6] ^= 1;
    EXPECT_FALSE(disc().find("DATA/X.BIN", lba, size));
    bodies[dir_at + name_at - 33 + 6] ^= 1;
    EXPECT_TRUE(disc().find("DATA/X.BIN", lba, size));
    // A record length running past the sector's range, or too short for its name.
    const uint8_t x_length = bodies[dir_at + name_at - 33];
    bodies[dir_at + name_at - 33] = 34;
    EXPECT_FALSE(disc().find("DATA/X.BIN", lba, size));
    bodies[dir_at + name_at - 33] = x_length;
    // DATA's record in the root claiming a directory longer than 16 MiB, or running past the
    // donor's end: nothing below it is looked at.
    const size_t root_at = size_t(18) * MOD_MODE2_BODY_BYTES + 8; // isoinfo -l: the root at extent 18
    const size_t data_at = std::string(bodies.begin() + root_at, bodies.begin() + root_at + 2048).find("DATA");
    ASSERT_NE(data_at, std::string::npos);
    uint8_t* data_record = &bodies[root_at + data_at - 33];
    const std::vector<u8> saved(data_record, data_record + 34);
    for (const uint32_t claimed : {(16u << 20) + 1, 1u << 20}) {
        for (int i = 0; i < 4; i++) {
            data_record[10 + i] = uint8_t(claimed >> (8 * i));
            data_record[17 - i] = uint8_t(claimed >> (8 * i));
        }
        EXPECT_FALSE(disc().find("DATA/X.BIN", lba, size)) << claimed;
        EXPECT_TRUE(disc().find("TOP.TXT", lba, size));
    }
    std::copy(saved.begin(), saved.end(), data_record);
    EXPECT_TRUE(disc().find("DATA/X.BIN", lba, size));
    // A file whose bytes read as a directory record naming X: a file is never entered.
    {
        const Listed top = files.at("/TOP.TXT"), x = files.at("/DATA/X.BIN");
        uint8_t* r = &bodies[size_t(top.lba) * MOD_MODE2_BODY_BYTES + 8];
        std::memset(r, 0, 34);
        r[0] = 34;
        for (int i = 0; i < 4; i++) {
            r[2 + i] = r[9 - i] = uint8_t(x.lba >> (8 * i));
            r[10 + i] = r[17 - i] = uint8_t(x.size >> (8 * i));
        }
        r[32] = 1;
        r[33] = 'X';
        EXPECT_FALSE(disc().find("TOP.TXT/X", lba, size));
    }
    // The view itself: null, too small, not whole bodies, no descriptor.
    const std::vector<u8> copy = bodies;
    EXPECT_FALSE((ModMode2Disc{nullptr, bodies.size()}).find("TOP.TXT", lba, size));
    EXPECT_FALSE((ModMode2Disc{bodies.data(), 17 * MOD_MODE2_BODY_BYTES - MOD_MODE2_BODY_BYTES}).find("TOP.TXT", lba, size));
    EXPECT_FALSE((ModMode2Disc{bodies.data(), bodies.size() - 1}).find("TOP.TXT", lba, size));
    bodies[16 * MOD_MODE2_BODY_BYTES + 8 + 1] = 'X';
    EXPECT_FALSE(disc().find("TOP.TXT", lba, size));
    // A file extent past the donor's end.
    ModMode2Disc cut{copy.data(), size_t(files.at("/DATA/SUB/LAST/END.DAT").lba + 2) * MOD_MODE2_BODY_BYTES};
    EXPECT_FALSE(cut.find("DATA/SUB/LAST/END.DAT", lba, size));
    EXPECT_TRUE(cut.find("DATA/SUB/DEEP.BIN", lba, size)) << "its extent ends before the cut";
}
