// The patch appliers against an independent Python encoder and applier (rom_patch_ref.py),
// byte for byte, and the format's corner cases as small hand-made patches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/core/launcher_checksums.h"
#include "launcher/core/launcher_rom_patch.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string k_ref = std::string(CORVANE_SOURCE_DIR) + "/tests/launcher/core/rom_patch_ref.py";

// Copies by the string's own size, so zero bytes inside it survive. A plain literal handed over as
// const char* ends at its first zero, which is why the IPS patches below carry the s suffix.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The applier's answer: nullopt-like empty flag plus the output.
struct Applied {
    int ok;
    Bytes out;
};

// Runs one applier with both out parameters preset to marker values, 0x1 and 77, so a failing call
// that touches either of them is caught here for every test that uses this helper. On success the
// buffer belongs to the caller: it is copied into the result first and then released with
// std::free.
Applied apply(int (*fn)(const uint8_t*, size_t, const uint8_t*, size_t, uint8_t**, size_t*), const Bytes& src,
              const Bytes& patch)
{
    uint8_t* out = reinterpret_cast<uint8_t*>(0x1);
    size_t length = 77;
    Applied a{fn(src.data(), src.size(), patch.data(), patch.size(), &out, &length), {}};
    if (a.ok) {
        a.out.assign(out, out + length);
        std::free(out);
    } else {
        EXPECT_EQ(out, reinterpret_cast<uint8_t*>(0x1)) << "a failed patch wrote its out parameter";
        EXPECT_EQ(length, 77u);
    }
    return a;
}

void put_le32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// Writes the BPS variable-length number: seven bits a byte, lowest first, with the high bit set on
// the last byte only. 127 becomes FF, 128 becomes 00 80, 16511 becomes 7F FF and 16512 becomes 00
// 00 80.
void put_number(Bytes& b, uint64_t n)
{
    for (;;) {
        const uint8_t x = n & 0x7F;
        n >>= 7;
        if (!n) {
            b.push_back(0x80 | x);
            return;
        }
        b.push_back(x);
        // Taking one off for each continuation byte gives every value a single spelling. Without
        // it 00 80 would be a second way to write 0 instead of meaning 128.
        n--;
    }
}

// A BPS patch of the given actions (already encoded) with a correct footer.
Bytes bps(const Bytes& src, uint64_t target_size, const Bytes& actions, const Bytes& target)
{
    Bytes p = bytes("BPS1");
    put_number(p, src.size());
    put_number(p, target_size);
    // The metadata length. With 0 the actions begin right after this number.
    put_number(p, 0);
    p.insert(p.end(), actions.begin(), actions.end());
    put_le32(p, skiffui_crc32_compute(src.data(), src.size()));
    put_le32(p, skiffui_crc32_compute(target.data(), target.size()));
    // Has to come last: this checksum covers everything before it, the source and target checksums
    // included.
    put_le32(p, skiffui_crc32_compute(p.data(), p.size()));
    return p;
}

TEST(LauncherRomPatch, EqualsTheIndependentApplierByteForByte)
{
    ScratchDir dir;
    const ProcessRun made = run_process({"python3", k_ref, "make", dir.path().string()});
    ASSERT_EQ(made.status, 0) << made.err;
    std::ifstream list(dir / "cases.txt");
    std::string name;
    int cases = 0;
    while (std::getline(list, name)) {
        const Bytes src = read_file_bytes(dir / (name + ".src"));
        const Bytes patch = read_file_bytes(dir / (name + ".patch"));
        const Bytes want = read_file_bytes(dir / (name + ".want"));
        const Applied got = apply(rom_patch_apply, src, patch);
        ASSERT_TRUE(got.ok) << name;
        EXPECT_TRUE(got.out == want) << name << ": " << got.out.size() << " bytes, want " << want.size();
        cases++;
    }
    // If the list were missing or empty the loop would run zero times and nothing would fail, so
    // the count is what proves that the comparisons took place.
    EXPECT_EQ(cases, 9);
}

TEST(LauncherRomPatch, IpsRecords)
{
    const Bytes src = bytes("0123456789");
    struct Case {
        const char* what;
        std::string patch;
        int ok;
        std::string out;
    };
    using namespace std::string_literals;
    // A PATCH record is a three-byte offset, a two-byte size and the data. Size 0 makes it a run
    // with a two-byte count and one fill byte. The first row writes 2 bytes at offset 0x0c, so
    // bytes 10 and 11 past the ten-byte source become zero. The literals are split after \x41
    // because the E of EOF would otherwise be read as one more hex digit.
    const Case cases[] = {
        {"a record past the end leaves a zero gap", "PATCH\0\0\x0c\0\2xyEOF"s, 1, "0123456789\0\0xy"s},
        {"a run of count 0 extends to its offset", "PATCH\0\0\x0e\0\0\0\0\x41"s "EOF", 1, "0123456789\0\0\0\0"s},
        {"a run fills", "PATCH\0\0\2\0\0\0\3\x41"s "EOF", 1, "01AAA56789"},
        {"no EOF after the last record", "PATCH\0\0\1\0\1z"s, 1, "0z23456789"},
        {"bytes after EOF are ignored", "PATCH\0\0\1\0\1zEOF\0\0\2\0\1q"s, 1, "0z23456789"},
        {"a cut last record", "PATCH\0\0\1\0\5zz"s, 0, ""},
        {"a cut run", "PATCH\0\0\1\0\0\0\5"s, 0, ""},
        {"a cut size", "PATCH\0\0\1\0"s, 0, ""},
        {"too short", "PATCH\0\0"s, 0, ""},
        {"not a patch", "PATCX\0\0\1\0\1zEOF"s, 0, ""},
        {"IPS32 four-byte offsets", "IPS32\0\0\0\3\0\2ab" "EEOF"s, 1, "012ab56789"},
        {"IPS32: EOF inside is data", "IPS32\0\0\0\1\0\3EOF" "EEOF"s, 1, "0EOF456789"},
        {"IPS32 needs nine bytes", "IPS32EEO"s, 0, ""},
        // An offset spelled "EOF\0" is 1.16 GB into the image: more than any image.
        {"IPS32 offset far beyond any image", "IPS32EOF\0\0\1x" "EEOF"s, 0, ""},
        {"IPS32 at the output limit", "IPS32\x20\0\0\0\0\1x" "EEOF"s, 0, ""},
    };
    for (const Case& c : cases) {
        const Applied got = apply(ips_apply, src, bytes(c.patch));
        EXPECT_EQ(got.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(std::string(got.out.begin(), got.out.end()), c.out) << c.what;
        }
    }
    // Just inside the limit, a run grows the output to it.
    const Applied big = apply(ips_apply, src, bytes("IPS32\x1f\xff\xff\xff\0\0\0\1\x41" "EEOF"s));
    // Stops the test on failure, as the lines below index into the output. The run puts one byte
    // at offset 0x1fffffff, so the image is 0x20000000 bytes long; the last row of the table
    // starts one byte later and must fail.
    ASSERT_TRUE(big.ok);
    EXPECT_EQ(big.out.size(), k_rom_patch_max_output);
    EXPECT_EQ(big.out[10], 0);
    EXPECT_EQ(big.out.back(), 0x41);
}

TEST(LauncherRomPatch, BpsActionsAndChecks)
{
    const Bytes src = bytes("abcdefgh");
    // Target "abXXXXXXcdefg": source read 2, target read "X", target copy one back x5, source copy of "cdefg".
    Bytes actions;
    // An action number holds its length minus one above two bits of kind: 0 source read, 1 target
    // read, 2 source copy, 3 target copy. Here (1 << 2) | 0 reads 2 bytes from the source.
    put_number(actions, (1 << 2) | 0);
    put_number(actions, (0 << 2) | 1);
    actions.push_back('X');
    // Copies 5 bytes while only 3 are written, so the copy reads its own output: byte 2 goes to
    // byte 3, byte 3 to byte 4 and so on. An applier that moved the block in one go would not
    // repeat the X.
    put_number(actions, (4 << 2) | 3);
    // Copy offsets are relative moves, with the sign in the low bit and the distance above it.
    put_number(actions, (2 << 1) | 0); // target offset 0 -> 2, the "X" just written
    put_number(actions, (4 << 2) | 2);
    put_number(actions, (2 << 1) | 0); // source offset 0 -> 2
    const Bytes target = bytes("abXXXXXXcdefg");
    const Bytes good = bps(src, target.size(), actions, target);
    Applied got = apply(bps_apply, src, good);
    ASSERT_TRUE(got.ok);
    EXPECT_TRUE(got.out == target);
    EXPECT_TRUE(apply(rom_patch_apply, src, good).ok);

    // Walks through header, actions and all three checksums. A change confined to one byte always
    // alters a CRC-32, so no position may slip through.
    for (size_t i = 0; i < good.size(); i++) {
        Bytes flipped = good;
        flipped[i] ^= 0x10;
        EXPECT_FALSE(apply(bps_apply, src, flipped).ok) << "flipped byte " << i;
    }
    // The same length as the real source, so only the source checksum can tell them apart. The
    // next line differs in size, which the header states.
    EXPECT_FALSE(apply(bps_apply, bytes("abcdefgX"), good).ok) << "another source";
    EXPECT_FALSE(apply(bps_apply, bytes("abcdefghi"), good).ok) << "another source size";

    struct Case {
        const char* what;
        Bytes actions;
        uint64_t target_size;
        Bytes target;
    };
    // Encodes lengths and copy offsets alike as numbers. Raw bytes for a target read have to be
    // appended separately, as done with the X above.
    auto act = [](std::initializer_list<uint64_t> numbers) {
        Bytes b;
        for (uint64_t n : numbers)
            put_number(b, n);
        return b;
    };
    // The actions are broken on purpose, while the source and patch checksums that bps() adds are
    // right. For example (9 << 2) | 0 asks for 10 bytes of an 8-byte source, and (1 << 1) | 1
    // moves the source offset to -1.
    const Case bad[] = {
        {"a source read past the source", act({(9 << 2) | 0}), 10, bytes("abcdefgh\0\0")},
        {"an action past the target", act({(8 << 2) | 0}), 8, src},
        {"a source copy before the source", act({(0 << 2) | 2, (1 << 1) | 1}), 1, bytes("a")},
        {"a source copy past the source", act({(1 << 2) | 2, 7 << 1}), 2, bytes("h\0")},
        {"a target copy of nothing written", act({(0 << 2) | 3, 0}), 1, bytes("\0")},
        {"a target read past the footer", act({(40 << 2) | 1}), 41, Bytes(41, 0)},
        {"actions left over", act({(7 << 2) | 0, 0}), 8, src},
    };
    for (const Case& c : bad)
        EXPECT_FALSE(apply(bps_apply, src, bps(src, c.target_size, c.actions, c.target)).ok) << c.what;

    // A target size from the header beyond any image fails before anything is allocated.
    EXPECT_FALSE(apply(bps_apply, src, bps(src, (uint64_t)1 << 40, act({(7 << 2) | 0}), src)).ok);
    // An empty target is a one-byte allocation and a zero length.
    got = apply(bps_apply, src, bps(src, 0, {}, {}));
    ASSERT_TRUE(got.ok);
    EXPECT_TRUE(got.out.empty());
    // 19 is the smallest patch there can be: 4 bytes of signature, three one-byte numbers and a
    // 12-byte footer.
    EXPECT_FALSE(apply(bps_apply, src, Bytes(good.begin(), good.begin() + 18)).ok) << "shorter than 19 bytes";
}

TEST(LauncherRomPatch, NumbersAndTheTenthByte)
{
    auto read = [](const Bytes& b, uint64_t* v, size_t* used) {
        const uint8_t* p = b.data();
        const int ok = bps_read_number(b.data(), b.data() + b.size(), &p, v);
        *used = (size_t)(p - b.data());
        return ok;
    };
    // Pairs on both sides of a change in encoded length, such as 127 and 128 or 16511 and 16512,
    // then the values around 2^63 and the largest one.
    const uint64_t values[] = {0, 1, 127, 128, 16511, 16512, (uint64_t)1 << 32, ((uint64_t)1 << 63) - 1,
                               (uint64_t)1 << 63, ~(uint64_t)0};
    for (uint64_t v : values) {
        Bytes b;
        put_number(b, v);
        uint64_t got = 0;
        size_t used = 0;
        ASSERT_TRUE(read(b, &got, &used)) << v;
        EXPECT_EQ(got, v);
        // The reader must stop exactly behind the number, since the next one starts there.
        EXPECT_EQ(used, b.size());
    }
    Bytes max;
    put_number(max, ~(uint64_t)0);
    ASSERT_EQ(max.size(), 10u);
    EXPECT_EQ(max.back(), 0x80);
    uint64_t v;
    size_t used;
    Bytes tenth = max;
    // A tenth digit counts in steps of 2^63, and getting as far as a tenth byte has already added
    // 2^63. A digit of 1 would therefore reach 2^64.
    tenth.back() = 0x81;
    EXPECT_FALSE(read(tenth, &v, &used)) << "a tenth byte other than 0x80";
    Bytes eleven(10, 0x00);
    eleven.push_back(0x80);
    EXPECT_FALSE(read(eleven, &v, &used)) << "ten continuation bytes";
    // Nine continuation bytes summing to 2^63 or more would wrap past 64 bits.
    Bytes wrap(9, 0x7F);
    // The closing byte carries digit 0, so the overflow comes from the nine bytes before it alone.
    wrap.push_back(0x80);
    EXPECT_FALSE(read(wrap, &v, &used));
    EXPECT_FALSE(read(Bytes{0x00, 0x01}, &v, &used)) << "runs past the end";
    EXPECT_FALSE(read(Bytes{}, &v, &used));
}

TEST(LauncherRomPatch, FormatDetectionAndBadArguments)
{
    struct Case {
        std::string data;
        int format;
    };
    const Case cases[] = {{"PATCH", ROM_PATCH_IPS}, {"IPS32", ROM_PATCH_IPS32}, {"BPS1", ROM_PATCH_BPS},
                          {"PATC", ROM_PATCH_UNKNOWN}, {"BPS", ROM_PATCH_UNKNOWN}, {"IPS3", ROM_PATCH_UNKNOWN},
                          {"XPATCH", ROM_PATCH_UNKNOWN}};
    for (const Case& c : cases)
        EXPECT_EQ(ips_detect_format(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size()), c.format)
            << c.data;
    EXPECT_EQ(ips_detect_format(nullptr, 5), ROM_PATCH_UNKNOWN);

    // The explicit length of 14 keeps the zero bytes. The patch itself is well formed, so each
    // call that uses it below can only fail because of its other arguments.
    const Bytes patch = bytes(std::string("PATCH\0\0\1\0\1zEOF", 14));
    uint8_t* out = nullptr;
    size_t n = 0;
    EXPECT_FALSE(ips_apply(nullptr, 4, patch.data(), patch.size(), &out, &n)) << "null source with a length";
    EXPECT_FALSE(ips_apply(nullptr, 0, nullptr, 0, &out, &n)) << "null patch";
    EXPECT_FALSE(rom_patch_apply(nullptr, 0, patch.data(), patch.size(), nullptr, &n)) << "null out";
    EXPECT_FALSE(rom_patch_apply(nullptr, 0, patch.data(), patch.size(), &out, nullptr)) << "null length";
    const Bytes junk = bytes("hello world, no patch");
    EXPECT_FALSE(rom_patch_apply(nullptr, 0, junk.data(), junk.size(), &out, &n));
    // Still null after all the failed calls above that were given its address.
    EXPECT_EQ(out, nullptr);
}

} // namespace
