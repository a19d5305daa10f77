// load_mod_media over donor images made by xorriso, disc_mkraw and chdman: the bytes of each
// format against Python's extraction of track 1 and hashlib's digest, the cartridge ROM's
// byte orders and size rules, and every refusal with its message.
#include <gtest/gtest.h>

#include "mods/runtime/mod_donor_media.h"
#include "tests/mods/runtime/donor_files.h"

using namespace CorvaneV4;
namespace fs = std::filesystem;

namespace {

// The outcome of one call, held by value. A Load that stays in scope keeps its bytes alive through
// the shared pointer, and the held-bytes test depends on that.
struct Load {
    bool ok;
    std::string error;
    ModMediaBytes bytes;
};

// Both outputs hold junk before the call, so a refusal has to reset the bytes to null and a
// success has to empty the error text, or the tests see the leftovers. The check that ok and
// non-null bytes go together runs for each load in these tests. It is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
Load load(const fs::path& path, const std::string& format, uint64_t size, const std::string& sha256)
{
    Load r;
    r.bytes = std::make_shared<const std::vector<uint8_t>>(1, 0); // must come back null on failure
    r.error = "stale";
    r.ok = load_mod_media(path, format, size, sha256, r.bytes, &r.error);
    EXPECT_EQ(r.ok, r.bytes != nullptr);
    return r;
}

// A copy of the raw donor track with one byte changed.
fs::path damaged_raw(const ScratchDir& dir, size_t offset, uint8_t value)
{
    std::vector<u8> bytes = read_file_bytes(donor_file("donor.bin"));
    // at() throws for an offset outside the track, so a wrong offset fails the test instead of
    // writing past the vector.
    bytes.at(offset) = value;
    // Only the offset is in the name, so two calls with one offset and one folder share a file.
    // Refusals does this with byte 153 of sector 16, which works because both calls write 0.
    const fs::path p = dir / ("damaged_" + std::to_string(offset) + ".bin");
    write_file(p, bytes);
    return p;
}

} // namespace

// Every image kind in both disc formats: exactly track 1's user data or sector bodies.
TEST(DonorMedia, DiscsLoadTrackOne)
{
    const auto& refs = donor_refs();
    const std::vector<u8> user = read_file_bytes(donor_file("donor.user"));
    const std::vector<u8> bodies = read_file_bytes(donor_file("donor.bodies"));
    // donor.iso appears only as psx-disc: a cooked image has no subheaders, so as psx-mode2 it is
    // refused (see Refusals). The two-track sheet must give the same size and digest as the
    // one-track images, which shows that track 2 adds nothing.
    const struct {
        const char* image;
        const char* format;
    } cases[] = {
        {"donor.cue", "psx-disc"},  {"donor.bin", "psx-disc"},  {"donor.chd", "psx-disc"},
        {"donor.iso", "psx-disc"},  {"two_tracks.cue", "psx-disc"}, {"donor.cue", "psx-mode2"},
        {"donor.bin", "psx-mode2"}, {"donor.chd", "psx-mode2"}, {"two_tracks.cue", "psx-mode2"},
    };
    for (const auto& c : cases) {
        const bool mode2 = std::string(c.format) == "psx-mode2";
        const Load r = load(donor_file(c.image), c.format, refs[mode2 ? "bodies_size" : "user_size"].get<uint64_t>(),
                            refs[mode2 ? "bodies_sha256" : "user_sha256"].get<std::string>());
        // Has to be fatal: the next check dereferences the bytes, which are null after a refusal.
        ASSERT_TRUE(r.ok) << c.image << " " << c.format << ": " << r.error;
        EXPECT_TRUE(*r.bytes == (mode2 ? bodies : user)) << c.image << " " << c.format;
        EXPECT_EQ(r.error, "") << "cleared at the start";
    }
}

TEST(DonorMedia, CartridgeRomsAndFiles)
{
    const auto& refs = donor_refs();
    const uint64_t size = refs["rom_size"];
    const std::string sha = refs["rom_sha256"];
    const std::vector<u8> big = read_file_bytes(donor_file("rom.z64"));
    // One size and one digest serve all three files. They describe the big-endian bytes, so the
    // loader has to reorder the ROM before it hashes.
    for (const char* name : {"rom.z64", "rom.v64", "rom.n64"}) {
        const Load r = load(donor_file(name), "n64-rom", size, sha);
        ASSERT_TRUE(r.ok) << name << ": " << r.error;
        EXPECT_TRUE(*r.bytes == big) << name << " brought to big-endian order";
    }
    const Load as_file = load(donor_file("rom.n64"), "file", size, sha);
    EXPECT_EQ(as_file.error, "donor SHA-256 does not match") << "a plain file keeps its order";

    ScratchDir dir;
    const auto rom = [&](const std::string& name, std::vector<u8> bytes) {
        write_file(dir / name, bytes);
        return dir / name;
    };
    std::vector<u8> odd = big;
    // One changed leading byte is enough to make the byte order unknown. The digest would not
    // match either, so the expected message also shows which refusal comes first.
    odd[0] = 0x12;
    const fs::path unknown = rom("unknown.z64", odd);
    // Each length breaks one rule only: 60 is a multiple of 4 but under 64 bytes, 66 is long
    // enough but not a multiple of 4, and 64 meets both.
    const fs::path small = rom("small.z64", std::vector<u8>(big.begin(), big.begin() + 60));
    const fs::path unaligned = rom("unaligned.z64", std::vector<u8>(big.begin(), big.begin() + 66));
    const fs::path smallest = rom("smallest.z64", std::vector<u8>(big.begin(), big.begin() + 64));
    const fs::path huge = dir / "huge.z64";
    write_file(huge, big);
    // 67,108,868 bytes, still a multiple of 4, so the 64 MiB upper limit is the only ROM size rule
    // it breaks.
    fs::resize_file(huge, (64u << 20) + 4); // sparse
    // The size given for each cut or grown file is its real one, so the ROM's own rules refuse it
    // and not a size mismatch. The row with size - 4 is the reverse: a good ROM with a wrong
    // declared size.
    const struct {
        fs::path path;
        uint64_t size;
        const char* error;
    } refusals[] = {
        {unknown, size, "unrecognized N64 ROM byte order"},
        {small, 60, "invalid N64 ROM size"},
        {unaligned, 66, "invalid N64 ROM size"},
        {huge, (64u << 20) + 4, "invalid N64 ROM size"},
        {donor_file("rom.z64"), size - 4, "donor file size does not match"},
        {smallest, 64, "donor SHA-256 does not match"}, // accepted in size, then hashed
    };
    for (const auto& c : refusals)
        EXPECT_EQ(load(c.path, "n64-rom", c.size, sha).error, c.error) << c.path;

    const Load file = load(donor_file("donor.iso"), "file", fs::file_size(donor_file("donor.iso")),
                           refs["user_sha256"].get<std::string>());
    ASSERT_TRUE(file.ok) << file.error << " (the ISO's bytes are the track's user data)";
    EXPECT_TRUE(*file.bytes == read_file_bytes(donor_file("donor.iso")));
    EXPECT_EQ(load(donor_file("donor.iso"), "file", 1000, refs["user_sha256"]).error,
              "donor file size does not match");
}

TEST(DonorMedia, Refusals)
{
    const auto& refs = donor_refs();
    const uint64_t user = refs["user_size"], bodies = refs["bodies_size"];
    const std::string user_sha = refs["user_sha256"], bodies_sha = refs["bodies_sha256"];
    std::string upper = bodies_sha;
    // The same digest value in capitals: only lower-case hex is accepted.
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    ScratchDir dir;
    // An ISO 9660 volume descriptor is in sector 16. With 17 sectors it can be read but is all
    // zero; with 10 it does not exist, and the two cases have different messages.
    write_file(dir / "blank.iso", std::vector<u8>(17 * 2048, 0));
    write_file(dir / "short.iso", std::vector<u8>(10 * 2048, 0));
    // Byte 37,632, where sector 16 starts in the raw image. Within a raw Mode 2 sector, byte 15 is
    // the mode, bytes 16-19 and 20-23 are the two subheader copies, and user data starts at 24. So
    // volume + 24 + 129 is byte 129 of the descriptor, inside the little-endian copy of its block
    // size.
    const size_t volume = 16 * 2352;
    const std::string raw_message = "donor requires raw Mode-2 sectors (BIN/CUE or raw ISO); cooked ISO loses XA media";
    // The rows fail at successive stages: the request itself, opening, the volume, the track size,
    // the digest. The upper-case row names a file that does not exist, so its message proves the
    // request is checked before anything is opened. 0x20000001 is 512 MiB plus one byte.
    // 1,051,200,000 is 450,000 bodies of 2,336 bytes: it passes as a request and then fails
    // against the donor's real track size, while one byte more is refused at once.
    const struct {
        const char* name;
        fs::path path;
        std::string format;
        uint64_t size;
        std::string sha256;
        std::string error;
    } cases[] = {
        {"cooked ISO as Mode 2", donor_file("donor.iso"), "psx-mode2", bodies, bodies_sha, raw_message},
        {"upper-case digest, never opened", dir / "missing.bin", "psx-mode2", bodies, upper,
         "invalid donor size or SHA-256"},
        {"short digest", donor_file("donor.bin"), "psx-mode2", bodies, bodies_sha.substr(1),
         "invalid donor size or SHA-256"},
        {"size 0", donor_file("donor.bin"), "file", 0, bodies_sha, "invalid donor size or SHA-256"},
        {"file over 512 MiB", donor_file("donor.bin"), "file", 0x20000001, bodies_sha,
         "invalid donor size or SHA-256"},
        {"disc over 512 MiB", donor_file("donor.bin"), "psx-disc", 0x20000001, bodies_sha,
         "invalid donor size or SHA-256"},
        {"Mode 2 at its limit", donor_file("donor.bin"), "psx-mode2", 1051200000, bodies_sha,
         "Mode-2 donor data-track size does not match"},
        {"Mode 2 over its limit", donor_file("donor.bin"), "psx-mode2", 1051200001, bodies_sha,
         "invalid donor size or SHA-256"},
        {"unknown format", donor_file("donor.bin"), "tape", 10, bodies_sha, "unsupported donor media format"},
        {"missing disc", dir / "missing.cue", "psx-disc", user, user_sha, "cannot open donor disc"},
        {"missing Mode 2 disc", dir / "missing.cue", "psx-mode2", bodies, bodies_sha, "cannot open Mode-2 donor disc"},
        {"no volume", dir / "blank.iso", "psx-disc", 17 * 2048, user_sha,
         "donor disc is not a 2048-byte ISO9660 volume"},
        {"no sector 16", dir / "short.iso", "psx-disc", 10 * 2048, user_sha, "cannot read donor volume sector"},
        {"disc size", donor_file("donor.cue"), "psx-disc", user - 2048, user_sha, "donor data-track size does not match"},
        {"Mode 2 size", donor_file("donor.cue"), "psx-mode2", bodies + 2336, bodies_sha,
         "Mode-2 donor data-track size does not match"},
        {"disc digest", donor_file("donor.chd"), "psx-disc", user, bodies_sha, "donor SHA-256 does not match"},
        {"Mode 2 digest", donor_file("donor.chd"), "psx-mode2", bodies, user_sha, "donor SHA-256 does not match"},
        {"volume sector of mode 0", damaged_raw(dir, volume + 15, 0), "psx-disc", user, user_sha,
         "donor volume contains a non-data sector"},
        {"block size bytes out of order", damaged_raw(dir, volume + 24 + 129, 0), "psx-disc", user, user_sha,
         "donor disc is not a 2048-byte ISO9660 volume"},
        {"Mode 2 block size bytes", damaged_raw(dir, volume + 24 + 129, 0), "psx-mode2", bodies, bodies_sha,
         "Mode-2 donor has an invalid ISO9660 volume"},
        {"descriptor version 2", damaged_raw(dir, volume + 24 + 6, 2), "psx-mode2", bodies, bodies_sha,
         "Mode-2 donor has an invalid ISO9660 volume"},
        {"subheader copies differ", damaged_raw(dir, 3 * 2352 + 20, 0x7F), "psx-mode2", bodies, bodies_sha, raw_message},
        {"a Mode 1 sector", damaged_raw(dir, 5 * 2352 + 15, 1), "psx-mode2", bodies, bodies_sha, raw_message},
    };
    for (const auto& c : cases) {
        const Load r = load(c.path, c.format, c.size, c.sha256);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
    // A kernel attribute file: its size says 4,096, its reads give a few bytes.
    for (const char* attr : {"/sys/kernel/uevent_seqnum", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        // Where neither attribute exists or reports 4,096 bytes, this check is skipped without
        // failing the test.
        if (fs::exists(attr) && fs::file_size(attr) == 4096) {
            EXPECT_EQ(load(attr, "file", 4096, bodies_sha).error, "cannot read complete donor file");
            break;
        }
    }
    // Only the start of the text is compared, since the rest comes from the platform.
    EXPECT_EQ(load(dir.path(), "file", 4096, bodies_sha).error.find("filesystem error"), 0u)
        << "a folder: the file system's own text";
    // A null error text is allowed.
    ModMediaBytes out;
    EXPECT_FALSE(load_mod_media(donor_file("donor.iso"), "psx-mode2", bodies, bodies_sha, out, nullptr));
}

// A resolution at every launcher edit: bytes an earlier plan still holds are given again
// while the donor's files are unchanged; a changed file is read and proven afresh.
TEST(DonorMedia, HeldBytesAreGivenAgainUntilTheFileChanges)
{
    const auto& refs = donor_refs();
    const uint64_t size = refs["bodies_size"].get<uint64_t>();
    const std::string sha = refs["bodies_sha256"].get<std::string>();
    ScratchDir dir;
    const fs::path bin = dir / "donor.bin";
    fs::copy_file(donor_file("donor.bin"), bin);
    // Must stay in scope to the end of the test: it is the holder that keeps these bytes available
    // to the later loads.
    const Load first = load(bin, "psx-mode2", size, sha);
    ASSERT_TRUE(first.ok) << first.error;
    const Load again = load(bin, "psx-mode2", size, sha);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.bytes.get(), first.bytes.get()) << "held bytes are not read again";
    // Sixty-four hex digits form a valid request, so this gets past the argument check and has to
    // be refused for not matching the donor.
    EXPECT_FALSE(load(bin, "psx-mode2", size, std::string(64, 'a')).ok) << "another digest is another request";

    // The same bytes written anew (a new time and inode): read again, still proven.
    const fs::path copy = dir / "copy.bin";
    fs::copy_file(bin, copy);
    fs::rename(copy, bin);
    const Load rewritten = load(bin, "psx-mode2", size, sha);
    ASSERT_TRUE(rewritten.ok) << rewritten.error;
    // Both results are alive here, so the allocator cannot have reused the first address, and
    // different pointers do mean a second read.
    EXPECT_NE(rewritten.bytes.get(), first.bytes.get());
    EXPECT_EQ(*rewritten.bytes, *first.bytes);

    // One byte changed in place, size kept: refused, never the held bytes.
    const fs::path damaged = damaged_raw(dir, 16 * 2352 + 100, 0x5A);
    fs::rename(damaged, bin);
    const Load spoiled = load(bin, "psx-mode2", size, sha);
    EXPECT_FALSE(spoiled.ok);
    EXPECT_EQ(spoiled.error, "donor SHA-256 does not match");
}
