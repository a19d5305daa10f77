// The resident pack built from the test disc under a plan whose overlay changes MOD.BIN:
// stored bytes against isoinfo's extraction padded with the disc's own sector bytes, stock
// flags against Python's hashlib over the stock files' sectors, strict mode, deduplication
// of equal files, the request's refusals, derived blobs with their alignment and failures,
// sector look-up at the files' edges, and guest-range digests.
#include "tests/mods/runtime/resident/resident_fixture.h"

#include "mods/runtime/psx_mod_host.h"
#include "runtime/core/bus/psx_memory.h"
#include "tests/support/machine_fixture.h"

#include <cstring>

namespace fs = std::filesystem;

namespace {

// Extracts one file with isoinfo, so the expected bytes come from a reader other than the code
// under test. ISO 9660 names carry a version, hence "/A.BIN;1" for A.BIN. The result has the
// file's exact length, with no sector padding, which the caller adds itself.
std::vector<uint8_t> isoinfo_file(const std::string& path)
{
    const ProcessRun r = run_process({"isoinfo", "-i", resident_disc("res.iso").string(), "-x", "/" + path + ";1"});
    EXPECT_EQ(r.status, 0) << r.err;
    return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

// hashlib's digest of count bytes of the cooked image from sector lba.
std::string iso_digest(uint32_t lba, uint32_t count)
{
    // A cooked image holds 2048 bytes per sector, so sector lba starts at byte lba*2048. The empty
    // end= keeps Python from printing a newline, and the output is then exactly the 64 digits that
    // a request takes.
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import hashlib,sys; f=open(sys.argv[1],'rb'); f.seek(int(sys.argv[2])*2048); "
         "print(hashlib.sha256(f.read(int(sys.argv[3]))).hexdigest(), end='')",
         resident_disc("res.iso").string(), std::to_string(lba), std::to_string(count)});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

class ResidentPack : public ResidentTest {};

// Works in two passes. A first pack built without digests yields each file's sector and stored
// length, from which the stock digests are computed. A second request then carries those digests
// and checks the flags.
TEST_F(ResidentPack, FilesEqualTheDiscAndStockFlagsFollowTheStockDigests)
{
    commit_mod_plan();
    const std::vector<uint8_t> iso = read_file_bytes(resident_disc("res.iso"));
    // The stock digests, from the cooked image (MOD.BIN's is the original's).
    ResidentRequest probe;
    // No digest is given here, so each file must come back as modified, even those whose bytes
    // equal the disc's.
    for (const std::string& p : resident_paths())
        probe.add(p);
    PSXResidentPack* first = probe.prepare();
    ASSERT_NE(first, nullptr);
    std::vector<std::string> digests;
    for (uint32_t i = 0; i < resident_paths().size(); i++) {
        uint32_t size = 0, stored = 0;
        const uint8_t* bytes = psx_resident_file(first, i, &size, &stored);
        const std::vector<uint8_t> want = isoinfo_file(resident_paths()[i]);
        ASSERT_EQ(size, want.size()) << resident_paths()[i];
        // The stored length is the size rounded up to whole sectors: A.BIN's 5000 bytes give (5000
        // + 2047) / 2048 = 3 sectors, or 6144 bytes.
        ASSERT_EQ(stored, (size + 2047) / 2048 * 2048);
        const uint32_t lba = psx_resident_file_lba(first, i);
        std::vector<uint8_t> padded = want;
        // The tail after the file's last byte is taken from the image itself instead of being
        // assumed zero. For A.BIN that is the 1144 bytes from 5000 to 6143.
        padded.insert(padded.end(), iso.begin() + long(lba) * 2048 + size, iso.begin() + long(lba) * 2048 + stored);
        // The image on disk is stock, so the overlay's change has to be laid over the expectation
        // by hand: bytes 100 to 109 become 0xA5.
        if (resident_paths()[i] == "MOD.BIN")
            std::fill(padded.begin() + 100, padded.begin() + 110, 0xA5);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + stored), padded) << resident_paths()[i];
        EXPECT_EQ(psx_resident_file_stock(first, i), 0u) << "no digest: modified";
        // The digest covers the whole stored sectors, padding included, and is read from the
        // unmodified image. MOD.BIN's digest therefore describes the stock file and cannot match
        // the overlaid bytes in the pack.
        digests.push_back(iso_digest(lba, stored));
    }
    EXPECT_EQ(psx_resident_modified_files(first), 6u);
    // Six files were requested, so index 6 is the first one out of range. Null is accepted for
    // both out parameters.
    EXPECT_EQ(psx_resident_file(first, 6, nullptr, nullptr), nullptr);

    ResidentRequest r;
    // Only A.BIN states its size. The others pass 0, which leaves the size unchecked: they can
    // still be stock by digest alone.
    for (size_t i = 0; i < resident_paths().size(); i++)
        r.add(resident_paths()[i], i == 0 ? 5000 : 0, digests[i]);
    r.add("A.BIN", 4999, digests[0]); // the wrong size: modified without hashing
    // An upper-case digest is accepted in a request but matches nothing. The build succeeds and
    // the file, which is stock on the disc, is flagged as modified.
    std::string upper = digests[1];
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    r.add("DIR/C.DAT", 0, upper);
    PSXResidentPack* pack = r.prepare();
    ASSERT_NE(pack, nullptr);
    // Entries 0 to 5 follow resident_paths(), 6 is A.BIN with the wrong size and 7 is DIR/C.DAT
    // with the upper-case digest. The zeros are MOD.BIN at 3 and those two extras, which makes the
    // three modified files.
    const uint32_t want_stock[] = {1, 1, 1, 0, 1, 1, 0, 0};
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(psx_resident_file_stock(pack, i), want_stock[i]) << i;
    EXPECT_EQ(psx_resident_modified_files(pack), 3u);
    // The two equal files and the repeated requests share their blobs: five distinct contents.
    const nlohmann::json s = resident_status("Game", "fmt.v1");
    EXPECT_EQ(s["files"], 8);
    // Eight files less three repeats: 5 equals 4, 6 equals 0 and 7 equals 1. Flags belong to the
    // request's entries and not to the blobs, since 0 and 6 share bytes but differ in their flag.
    EXPECT_EQ(s["blobs"], 5);
    EXPECT_EQ(psx_resident_file(pack, 4, nullptr, nullptr), psx_resident_file(pack, 5, nullptr, nullptr));
    EXPECT_EQ(psx_resident_file(pack, 0, nullptr, nullptr), psx_resident_file(pack, 6, nullptr, nullptr));

    // Strict: the overlaid file fails the build, a file without a digest never does.
    const uint64_t failed = resident_counter("resident.prepare_failed");
    ResidentRequest strict("Game", "strict");
    // A.BIN has no digest and MOD.BIN carries its stock one. Both are modified by flag, but the
    // error names MOD.BIN, the only one with something to differ from.
    strict.add("A.BIN").add("MOD.BIN", 0, digests[3]);
    strict.r.strict = 1;
    EXPECT_EQ(strict.prepare(), nullptr);
    EXPECT_EQ(resident_counter("resident.prepare_failed"), failed + 1);
    const nlohmann::json f = resident_status("Game", "strict");
    EXPECT_EQ(f["state"], "failed");
    EXPECT_EQ(f["error"], "MOD.BIN: differs from the original disc");
    EXPECT_EQ(f["files"], 0);
    // With MOD.BIN removed, only the file without a digest is left, and the same strict request
    // now builds.
    strict.files.pop_back();
    EXPECT_NE(strict.prepare(), nullptr);

    // A file the disc lacks fails with the disc's own message.
    ResidentRequest missing("Game", "missing");
    missing.add("NONE.BIN");
    EXPECT_EQ(missing.prepare(), nullptr);
    EXPECT_EQ(resident_status("Game", "missing")["error"], "NONE.BIN: not found on the disc");
}

TEST_F(ResidentPack, RefusedRequestsAreCountedAndTouchNoRecord)
{
    // The whole status text is taken before and after the refusals. Comparing the two shows that
    // no record was added or altered, including one titled "Refused".
    std::vector<char> before(1 << 16), after(1 << 16);
    ASSERT_EQ(psx_resident_status_json(before.data(), uint32_t(before.size())), 1);
    const std::string digest63(63, 'a');
    // Each case spoils one thing in a request that is otherwise valid, so a refusal can be put
    // down to that one thing. The lambdas capture nothing, as conversion to a plain function
    // pointer requires, and so the digest arrives as an argument.
    const struct {
        const char* what;
        void (*spoil)(ResidentRequest&, const std::string&);
    } cases[] = {
        {"struct_size 71", [](ResidentRequest& q, const std::string&) { q.r.struct_size = 71; }},
        {"empty title", [](ResidentRequest& q, const std::string&) { q.r.title = ""; }},
        {"null title", [](ResidentRequest& q, const std::string&) { q.r.title = nullptr; }},
        {"title with a dot", [](ResidentRequest& q, const std::string&) { q.r.title = "Ga.me"; }},
        {"title with a backslash", [](ResidentRequest& q, const std::string&) { q.r.title = "Ga\\me"; }},
        {"format with a space", [](ResidentRequest& q, const std::string&) { q.r.format = "fmt v1"; }},
        {"empty format", [](ResidentRequest& q, const std::string&) { q.r.format = ""; }},
        {"strict 2", [](ResidentRequest& q, const std::string&) { q.r.strict = 2; }},
        {"63-digit digest", [](ResidentRequest& q, const std::string& d) { q.add("A.BIN", 0, d); }},
        {"empty path", [](ResidentRequest& q, const std::string&) { q.add(""); }},
        {"no files", [](ResidentRequest& q, const std::string&) { q.files.clear(); }},
    };
    const uint64_t refused = resident_counter("resident.invalid_spec");
    for (const auto& c : cases) {
        // A fresh request for every case keeps one case's damage out of the next.
        ResidentRequest q("Refused", "fmt");
        q.add("A.BIN");
        c.spoil(q, digest63);
        EXPECT_EQ(q.prepare(), nullptr) << c.what;
    }
    EXPECT_EQ(psx_resident_prepare(nullptr), nullptr);
    // The 11 cases and the null request are each counted once, 12 in all. A refusal counted twice
    // or not at all would show here.
    EXPECT_EQ(resident_counter("resident.invalid_spec"), refused + std::size(cases) + 1);
    ASSERT_EQ(psx_resident_status_json(after.data(), uint32_t(after.size())), 1);
    EXPECT_STREQ(after.data(), before.data());

    // Every byte a format may hold, and a title of anything else.
    ResidentRequest edges("Ti tle;0", "AZaz09.-_");
    // Any 64 hex digits make a well-formed digest, upper case included. It need not match the
    // file, because the request is not strict.
    edges.add("A.BIN", 0, std::string(64, 'F'));
    EXPECT_NE(edges.prepare(), nullptr);
    // The count has not moved since the refusals, so the accepted request was not counted as
    // refused.
    EXPECT_EQ(resident_counter("resident.invalid_spec"), refused + std::size(cases) + 1);
}

// derive's behaviour per test, by the user pointer.
struct DeriveScript {
    int mode = 0; // 0 emits, 1 returns 0, 2 emits for another file
    std::vector<std::string> log;
};

// Called once per requested file, in request order, with the stored bytes: length is 6144 for
// A.BIN and not its size of 5000. Returning 0 fails the whole build.
int derive(PSXResidentSink* sink, uint32_t file, const uint8_t* bytes, uint32_t length, int stock, void* user)
{
    auto* s = static_cast<DeriveScript*>(user);
    s->log.push_back(std::to_string(file) + ":" + std::to_string(length) + ":" + std::to_string(stock));
    if (s->mode == 1)
        return 0;
    // While file 3 is being derived, this emits a blob for file 2. The error has to name file 3,
    // MOD.BIN, the one whose derive call went wrong.
    if (s->mode == 2)
        return file == 3 ? psx_resident_emit(sink, 2, 1, nullptr, bytes, 4) : 1;
    // Only A.BIN emits anything, so the derived indices 0 to 3 match the four emits below in
    // order.
    if (file != 0)
        return 1;
    std::vector<uint8_t> a(1000), b(24, 0x77);
    for (size_t i = 0; i < a.size(); i++)
        a[i] = uint8_t(bytes[i] ^ 0x3C);
    uint8_t tag[16];
    for (int i = 0; i < 16; i++)
        tag[i] = uint8_t(0xF0 + i);
    // Refusals first: another request's file index, bytes missing.
    if (psx_resident_emit(sink, 6, 0, nullptr, a.data(), 1) || psx_resident_emit(sink, 0, 0, nullptr, nullptr, 1) ||
        psx_resident_emit(nullptr, 0, 0, nullptr, a.data(), 1))
        return 0;
    // The four sizes each have a purpose: 1000 is no multiple of 16 and forces a gap, 24 follows
    // that gap, the full length repeats a blob already stored, and 0 needs no bytes, so its null
    // pointer is allowed.
    return psx_resident_emit(sink, 0, 7, tag, a.data(), 1000) && psx_resident_emit(sink, 0, 8, nullptr, b.data(), 24) &&
           psx_resident_emit(sink, 0, 9, nullptr, bytes, length) && psx_resident_emit(sink, 0, 10, nullptr, nullptr, 0);
}

TEST_F(ResidentPack, DerivedBlobsAlignToSixteenWithZeroGapsAndDeriveFailuresNameTheFile)
{
    LiveDisc::mods().plan.fingerprint.clear(); // no cache: every prepare builds and derives
    DeriveScript script;
    ResidentRequest r("Derive", "fmt");
    for (const std::string& p : resident_paths())
        r.add(p);
    r.r.derive = derive;
    r.r.user = &script;
    PSXResidentPack* pack = r.prepare();
    ASSERT_NE(pack, nullptr);
    // Each entry reads index:stored length:stock. The flag is 0 throughout because the request has
    // no digests.
    EXPECT_EQ(script.log, (std::vector<std::string>{"0:6144:0", "1:2048:0", "2:6144:0", "3:4096:0", "4:4096:0",
                                                     "5:4096:0"}));
    ASSERT_EQ(psx_resident_derived_count(pack), 4u);
    // A.BIN's blob comes first in the area, so offsets and alignment below are measured from its
    // start.
    const uint8_t* base = psx_resident_file(pack, 0, nullptr, nullptr);
    // The starting values differ from the expected 0, 7 and 1000, so an out parameter that was
    // never written would be noticed.
    uint32_t file = 9, kind = 0, size = 0;
    uint8_t tag[16];
    const uint8_t* a = psx_resident_derived(pack, 0, &file, &kind, tag, &size);
    EXPECT_EQ(file, 0u);
    EXPECT_EQ(kind, 7u);
    EXPECT_EQ(size, 1000u);
    EXPECT_EQ(tag[0], 0xF0);
    EXPECT_EQ(tag[15], 0xFF);
    // 6144 is already a multiple of 16, so no gap is needed before the first derived blob.
    EXPECT_EQ(a - base, 6144) << "right after A.BIN's sectors";
    EXPECT_EQ(a[0], uint8_t(base[0] ^ 0x3C));
    const uint8_t* b = psx_resident_derived(pack, 1, nullptr, &kind, tag, &size);
    // 1000 bytes round up to 1008, the next multiple of 16, which leaves eight gap bytes.
    EXPECT_EQ(b - a, 1008);
    EXPECT_EQ(std::vector<uint8_t>(a + 1000, b), std::vector<uint8_t>(8, 0)) << "the gap is zero";
    // The tag buffer still holds 0xF0 onwards from the blob before, so a zero here proves that it
    // was overwritten.
    EXPECT_EQ(tag[0], 0) << "no tag: zeros";
    // Deduplication reaches across files and derived blobs: the same 6144 bytes are not stored
    // again, and the pointer is that of the file.
    EXPECT_EQ(psx_resident_derived(pack, 2, nullptr, nullptr, nullptr, &size), base) << "A.BIN's own blob again";
    EXPECT_EQ(size, 6144u);
    // An empty blob still has its own entry and counts among the four, with size 0.
    psx_resident_derived(pack, 3, nullptr, nullptr, nullptr, &size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(psx_resident_derived(pack, 4, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Every blob starts at a multiple of 16 of the area.
    for (uint32_t i = 0; i < psx_resident_file_count(pack); i++)
        EXPECT_EQ((psx_resident_file(pack, i, nullptr, nullptr) - base) % 16, 0) << i;
    EXPECT_EQ((b - base) % 16, 0);

    // The same request is prepared again under each failing mode. A failed build must leave no
    // derived blobs in the record, even though the earlier build under this title and format had
    // four.
    for (const auto& [mode, error] : std::vector<std::pair<int, std::string>>{
             {1, "A.BIN: derive failed"}, {2, "MOD.BIN: derived blob names another file"}}) {
        script.mode = mode;
        EXPECT_EQ(r.prepare(), nullptr) << error;
        const nlohmann::json s = resident_status("Derive", "fmt");
        EXPECT_EQ(s["state"], "failed");
        EXPECT_EQ(s["error"], error);
        EXPECT_EQ(s["derived"], 0);
    }
}

TEST_F(ResidentPack, FindLbaServesSectorsInsideFilesOnly)
{
    ResidentRequest r("Find", "fmt");
    r.add("WHOLE.BIN").add("A.BIN");
    PSXResidentPack* pack = r.prepare();
    ASSERT_NE(pack, nullptr);
    // The order of the two files on the disc is not taken for granted, hence the min and max here
    // and below. The request's order decides only the file index: WHOLE.BIN is 0 and A.BIN is 1.
    const uint32_t whole = psx_resident_file_lba(pack, 0), a = psx_resident_file_lba(pack, 1);
    const uint32_t first = std::min(whole, a);
    const uint8_t* a_bytes = psx_resident_file(pack, 1, nullptr, nullptr);
    uint32_t file = 99;
    EXPECT_EQ(psx_resident_find_lba(pack, first - 1, 1, &file), nullptr) << "before the first file";
    // A failed look-up leaves the caller's file index untouched.
    EXPECT_EQ(file, 99u);
    // A.BIN fills three sectors, so a + 2 is its last, and exactly 2048 bytes remain from there.
    // The padding is served along with the file's own bytes.
    EXPECT_EQ(psx_resident_find_lba(pack, a + 2, 2048, &file), a_bytes + 2 * 2048) << "A.BIN's last sector";
    EXPECT_EQ(file, 1u);
    EXPECT_EQ(psx_resident_find_lba(pack, a + 2, 2049, nullptr), nullptr) << "past the stored bytes";
    // A read may run over a sector boundary as long as it stays inside one file: 4096 bytes from
    // the second sector end exactly at byte 6144.
    EXPECT_EQ(psx_resident_find_lba(pack, a + 1, 4096, nullptr), a_bytes + 2048);
    EXPECT_EQ(psx_resident_find_lba(pack, a, 1, nullptr), a_bytes);
    EXPECT_EQ(psx_resident_find_lba(pack, whole + 2, 2048, &file), psx_resident_file(pack, 0, nullptr, nullptr) + 4096);
    EXPECT_EQ(file, 0u);
    // Both files store three sectors, so last is the final sector of whichever lies later on the
    // disc, and last + 1 is the first sector after it.
    const uint32_t last = std::max(whole + 2, a + 2);
    const uint8_t* last_end = psx_resident_file(pack, whole > a ? 0 : 1, nullptr, nullptr) + 3 * 2048;
    // A look-up of zero bytes exactly at the end of the file yields the end pointer. One byte
    // there, or zero bytes one sector further on, yields null.
    EXPECT_EQ(psx_resident_find_lba(pack, last + 1, 0, nullptr), last_end) << "no bytes wanted at the end";
    EXPECT_EQ(psx_resident_find_lba(pack, last + 1, 1, nullptr), nullptr);
    EXPECT_EQ(psx_resident_find_lba(pack, last + 2, 0, nullptr), nullptr) << "beyond the last file";
    EXPECT_EQ(psx_resident_find_lba(nullptr, a, 1, nullptr), nullptr);
}

class ResidentGuest : public MachineTest {};

TEST_F(ResidentGuest, RangesMatchTheirDigestOnlyInLowerCase)
{
    u8* ram = memory_get_ram_ptr();
    // 700 is 0x2BC, so the pattern ends exactly where the second range does.
    for (int i = 0; i < 700; i++)
        ram[0x30000 + i] = uint8_t(i * 7 + 1);
    // Two ranges, the second across a 256-byte chunk boundary, from KSEG0 and KSEG1.
    const PSXResidentGuestRange ranges[] = {{0x80030000u, 0x80030010u}, {0xA0030100u, 0xA00302BCu}};
    // The digest is a single one over the ranges joined in their order, 460 bytes in all, without
    // the bytes that lie between them.
    std::string blob(reinterpret_cast<const char*>(ram + 0x30000), 16);
    blob.append(reinterpret_cast<const char*>(ram + 0x30100), 0x1BC);
    ScratchDir d;
    write_file(d / "blob", blob);
    const ProcessRun py = run_process({"python3", "-c",
                                       "import hashlib,sys; print(hashlib.sha256(open(sys.argv[1],'rb').read())"
                                       ".hexdigest(), end='')",
                                       (d / "blob").string()});
    ASSERT_EQ(py.out.size(), 64u) << py.err;
    EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 2, py.out.c_str()), 1);
    std::string upper = py.out;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // A digest made of decimal digits alone would have no upper-case form, and the next
    // expectation would then be meaningless.
    ASSERT_NE(upper, py.out);
    EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 2, upper.c_str()), 0);
    EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 2, (py.out + "0").c_str()), 0);
    EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 1, py.out.c_str()), 0);
    // No ranges at all count as a mismatch, not as a match with nothing to compare.
    EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 0, py.out.c_str()), 0);
    // The second range ends one byte before it starts, which is refused.
    const PSXResidentGuestRange backwards[] = {{0x80030000u, 0x80030010u}, {0x80030010u, 0x8003000Fu}};
    EXPECT_EQ(psx_resident_guest_ranges_match(backwards, 2, py.out.c_str()), 0);
    // With the exclusive end at 0x302BC, 0x302BB is the last byte hashed. One flipped bit there
    // must break the match.
    ram[0x302BB] ^= 1; // the last byte of the second range
    EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 2, py.out.c_str()), 0);
}

} // namespace
