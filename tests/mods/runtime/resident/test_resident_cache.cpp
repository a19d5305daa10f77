// The resident pack's cache file: a written file read by an independent Python reader
// (layout, name, key, every digest), verified loads, damaged files rejected, counted and
// rebuilt under the same name, a file moved by a later session's replacement, the key's
// raw max_file_bytes, pruning, the cache folder's sources and its problems, and a build
// killed while its file is written.
#include "tests/mods/runtime/resident/resident_fixture.h"

#include "tests/support/child_process.h"

#include "mods/runtime/resident/resident_internal.h"
#include "runtime/core/util/psx_sha256.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <csignal>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// Prepares packs from the test disc, spoils, moves or ages the cache files they leave, and
// prepares again. The status text and the counters then tell whether a file was loaded
// ("verified") or built anew ("prepared"). CacheFile rewrites a file with fresh digests, so that a
// single rule can be broken alone. The plan, the environment and the counters belong to the whole
// process, so counters are compared as differences, and a plan with a fingerprint must be in place
// before a cache file is written.
std::vector<fs::path> files_in(const fs::path& dir, const std::string& extension)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == extension)
            out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

// derive: one tagged blob of the first 1,000 bytes of each stock file's bytes reversed.
int derive_reversed(PSXResidentSink* sink, uint32_t file, const uint8_t* bytes, uint32_t length, int stock, void*)
{
    // Returning 1 without emitting lets the build go on with no blob for this file. Only files 0
    // and 4, whose digests the request gives, arrive as stock, which makes the two derived blobs
    // the tests expect.
    if (!stock)
        return 1;
    std::vector<uint8_t> r(bytes, bytes + std::min<uint32_t>(length, 1000));
    std::reverse(r.begin(), r.end());
    const uint8_t tag[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, uint8_t(file)};
    // The kind and the last tag byte both carry the file's index, so a record can be traced to its
    // file: file 4 gives kind 44 and a tag ending in 04.
    return psx_resident_emit(sink, file, 40 + file, tag, r.data(), uint32_t(r.size()));
}

class ResidentCache : public ResidentTest {
protected:
    // A request of every file, A.BIN and TWIN1.BIN with their stock digests, derived blobs.
    ResidentRequest request(const char* format = "fmt.v1")
    {
        ResidentRequest r("Game", format);
        for (const std::string& p : resident_paths()) {
            std::string digest;
            if (p == "A.BIN" || p == "TWIN1.BIN") {
                // The digest comes from Python's hashlib, not from the SHA-256 code the pack uses,
                // and covers all that the sector read returned, with nothing cut to the file's
                // size.
                std::vector<uint8_t> sectors;
                std::string error;
                uint32_t lba = 0, size = 0;
                EXPECT_TRUE(CorvaneV4::mod_runtime_read_disc_file_sectors(p, 0, sectors, lba, size, &error));
                const ProcessRun h = run_process({"python3", "-c",
                                                  "import hashlib,sys; print(hashlib.sha256(open(sys.argv[1],'rb')"
                                                  ".read()).hexdigest(), end='')",
                                                  write_temp(sectors)});
                digest = h.out;
            }
            // A size of 0 claims nothing about the file: TWIN1.BIN is requested with 0 and comes
            // back with its 3,000 bytes.
            r.add(p, p == "A.BIN" ? 5000 : 0, digest);
        }
        r.r.derive = derive_reversed;
        return r;
    }
    std::string write_temp(const std::vector<uint8_t>& bytes)
    {
        // The counter gives each call its own file, so a second digest does not overwrite the
        // first one's input.
        const fs::path p = scratch_ / ("tmp" + std::to_string(temp_++));
        write_file(p, bytes);
        return p.string();
    }
    // Looks only under the title "Game". A format that has no record ends in a JSON type error, as
    // null does not convert to a string.
    std::string state(const char* format = "fmt.v1") { return resident_status("Game", format)["state"]; }
    fs::path path(const char* format = "fmt.v1") { return std::string(resident_status("Game", format)["path"]); }

    int temp_ = 0;
};

// Follows one file through its whole life: built, read by the Python reader, then loaded by a
// second prepare of the same request, whose pack must answer as the built one did.
TEST_F(ResidentCache, AWrittenFileReadsBackIndependentlyAndLoadsVerified)
{
    commit_mod_plan();
    ResidentRequest r = request();
    PSXResidentPack* built = r.prepare();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(state(), "prepared");
    const fs::path file = path();
    EXPECT_EQ(file.parent_path(), cache_dir());
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(psx_resident_derived_count(built), 2u);

    // Hands the reader the values the key depends on as they were requested, 0 included, so it can
    // work out the key and the name by itself.
    nlohmann::json req = {{"fingerprint", k_test_fp}, {"title", "Game"},   {"format", "fmt.v1"},
                          {"strict", 0},              {"max_file_bytes", 0}, {"files", nlohmann::json::array()}};
    for (const PSXResidentFileSpec& f : r.files)
        req["files"].push_back({f.path, f.size, f.sha256 ? f.sha256 : ""});
    write_file(scratch_ / "req.json", req.dump());
    const ProcessRun py = run_process({"python3", CORVANE_SOURCE_DIR "/tests/mods/runtime/resident/resident_cache_reader.py",
                                       file.string(), (scratch_ / "req.json").string()});
    ASSERT_EQ(py.status, 0) << py.err;
    const nlohmann::json got = nlohmann::json::parse(py.out);
    ASSERT_EQ(got["files"].size(), 6u);
    // Each file record is read back in the order sector, size, stored size, stock flag.
    for (uint32_t i = 0; i < 6; i++) {
        uint32_t size = 0, stored = 0;
        psx_resident_file(built, i, &size, &stored);
        EXPECT_EQ(got["files"][i][0], psx_resident_file_lba(built, i));
        EXPECT_EQ(got["files"][i][1], size);
        EXPECT_EQ(got["files"][i][2], stored);
        EXPECT_EQ(got["files"][i][3], psx_resident_file_stock(built, i)) << i;
    }
    EXPECT_EQ(got["files"][0][3], 1);
    // The blob index, the record's fourth value, is taken from the answer itself and so left open;
    // file, kind and tag are fixed.
    EXPECT_EQ(got["derived"][1], nlohmann::json::array({4, 44, "0102030405060708090a0b0c0d0e0f04", got["derived"][1][3]}));
    // The twins share one blob, so six files give five contents, and 5 + 2 derived make 7.
    EXPECT_EQ(got["blobs"].size(), 7u) << "five files' contents, two derived";

    const std::vector<uint8_t> written = read_file_bytes(file);
    // Set back five hours so that a refresh can be seen: after the load the time must be less than
    // an hour old. Pruning goes by this time, so a file in use has to stay young.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(5));
    const uint64_t verified = resident_counter("resident.verified"), rejected = resident_counter("resident.cache_rejected");
    PSXResidentPack* loaded = r.prepare();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(state(), "verified");
    EXPECT_EQ(resident_counter("resident.verified"), verified + 1);
    EXPECT_EQ(resident_counter("resident.cache_rejected"), rejected);
    EXPECT_GT(fs::last_write_time(file), fs::file_time_type::clock::now() - std::chrono::hours(1)) << "refreshed";
    EXPECT_EQ(read_file_bytes(file), written);
    // Files requested without a stock digest count as modified too: 6 files less the 2 stock ones.
    EXPECT_EQ(psx_resident_modified_files(loaded), 4u);
    EXPECT_EQ(psx_resident_derived_count(loaded), 2u);
    uint32_t kind = 0, dsize = 0;
    uint8_t tag[16];
    const uint8_t* d = psx_resident_derived(loaded, 1, nullptr, &kind, tag, &dsize);
    EXPECT_EQ(kind, 44u);
    EXPECT_EQ(tag[15], 4);
    uint32_t size = 0, stored = 0;
    const uint8_t* twin = psx_resident_file(loaded, 4, &size, &stored);
    EXPECT_EQ(size, 3000u);
    ASSERT_EQ(dsize, 1000u);
    // The blob is the file's first 1,000 bytes reversed, so its first byte is the file's byte 999.
    EXPECT_EQ(d[0], twin[999]);
    // Two sectors on is byte 2 * 2048 = 4096. The 2,048 bytes asked for run past the file's size
    // of 5,000 but stay within its three stored sectors, 6,144 bytes.
    EXPECT_EQ(psx_resident_find_lba(loaded, psx_resident_file_lba(loaded, 0) + 2, 2048, nullptr),
              psx_resident_file(loaded, 0, nullptr, nullptr) + 4096);
}

// Changes bytes without mending any digest, one place at a time, and expects each file to be
// refused once and rebuilt to the same bytes.
TEST_F(ResidentCache, DamagedFilesAreRejectedCountedAndRebuiltUnderTheSameName)
{
    commit_mod_plan();
    ResidentRequest r = request();
    ASSERT_NE(r.prepare(), nullptr);
    const fs::path file = path();
    const std::vector<uint8_t> good = read_file_bytes(file);
    // The length of the three tables: 20 * 6 + 28 * 2 + 48 * 7 = 512 bytes. They follow the
    // 64-byte header, the 32-byte table digest comes next, and the data area starts at 96 + 512 =
    // 608.
    const uint32_t f = 6, d = 2, b = 7, t = 20 * f + 28 * d + 48 * b;
    // Reads only the low byte of each count, enough for counts this small. If the request changes,
    // this stops the test before the fixed offsets below hit the wrong field.
    ASSERT_EQ(good[12] | good[16] << 8 | good[20] << 16, int(f | d << 8 | b << 16)) << "the counts the spoilers assume";
    const struct {
        const char* what;
        // Takes the file by value, so the good bytes survive each case. The lambdas capture
        // nothing, as a plain function pointer requires, and get the table length as an argument.
        std::vector<uint8_t> (*spoil)(std::vector<uint8_t>, uint32_t t);
    } cases[] = {
        {"file table", [](std::vector<uint8_t> v, uint32_t) { v[64 + 20 + 4] ^= 1; return v; }},
        {"derived table", [](std::vector<uint8_t> v, uint32_t) { v[64 + 120 + 5] ^= 0x80; return v; }},
        {"blob table", [](std::vector<uint8_t> v, uint32_t) { v[64 + 120 + 56 + 48 * 3 + 20] ^= 1; return v; }},
        {"header's data size", [](std::vector<uint8_t> v, uint32_t) { v[57] ^= 1; return v; }},
        {"header's key", [](std::vector<uint8_t> v, uint32_t) { v[40] ^= 1; return v; }},
        {"table digest", [](std::vector<uint8_t> v, uint32_t t) { v[64 + t + 31] ^= 1; return v; }},
        {"data area", [](std::vector<uint8_t> v, uint32_t t) { v[96 + t + 6000] ^= 1; return v; }},
        {"cut by a byte", [](std::vector<uint8_t> v, uint32_t) { v.pop_back(); return v; }},
        {"a byte too long", [](std::vector<uint8_t> v, uint32_t) { v.push_back(0); return v; }},
        {"63 bytes", [](std::vector<uint8_t> v, uint32_t) { v.resize(63); return v; }},
        {"version 2", [](std::vector<uint8_t> v, uint32_t) { v[8] = 2; return v; }},
        {"another file count", [](std::vector<uint8_t> v, uint32_t) { v[12] = 5; return v; }},
        {"empty", [](std::vector<uint8_t>, uint32_t) { return std::vector<uint8_t>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file, c.spoil(good, t));
        const uint64_t rejected = resident_counter("resident.cache_rejected");
        ASSERT_NE(r.prepare(), nullptr);
        EXPECT_EQ(state(), "prepared");
        // Exactly one more, so a file that breaks several rules at once is still counted once.
        EXPECT_EQ(resident_counter("resident.cache_rejected"), rejected + 1);
        EXPECT_EQ(read_file_bytes(file), good) << "rebuilt under the same name";
    }
    EXPECT_EQ(files_in(cache_dir(), ".pack"), std::vector<fs::path>{file});
    EXPECT_TRUE(files_in(cache_dir(), ".tmp").empty());
    // A folder in its place is counted too, and stays (it cannot be replaced): memory only.
    fs::remove(file);
    // A finished file cannot be renamed over a folder, so publishing fails although the build
    // itself succeeds.
    fs::create_directory(file);
    const uint64_t rejected = resident_counter("resident.cache_rejected");
    ASSERT_NE(r.prepare(), nullptr);
    EXPECT_EQ(resident_counter("resident.cache_rejected"), rejected + 1);
    // rfind from position 0 tests for a prefix, which leaves room for more text after the file's
    // name.
    EXPECT_EQ(state().rfind("prepared (memory only: cannot publish " + file.string() + ")", 0), 0u) << state();
    EXPECT_TRUE(files_in(cache_dir(), ".tmp").empty());
}

// A cache file taken apart and put back together: after a change, the blob digests (of blobs
// inside the data area) and the table digest are computed again, so only the rule under test
// can refuse it.
struct CacheFile {
    using File = PSXResidentPack::FileRec;
    using Derived = PSXResidentPack::DerivedRec;
    using Blob = PSXResidentPack::Blob;
    std::vector<uint8_t> header; // 64 bytes; the counts and data size are written anew
    std::vector<File> files;
    std::vector<Derived> derived;
    std::vector<Blob> blobs;
    // Blob offsets count from the start of this area, not from the start of the file.
    std::vector<uint8_t> data;

    // Lowest byte first: 88 13 00 00 reads as 0x1388, which is 5,000. The top byte is made
    // unsigned before the shift, since 24 places could push it into an int's sign bit.
    static uint32_t get32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
    static void put32(std::vector<uint8_t>& v, uint32_t x)
    {
        for (int i = 0; i < 4; i++)
            v.push_back(uint8_t(x >> 8 * i));
    }
    // Needs a whole, good file: the counts at bytes 12, 16 and 20 size the tables at once, and no
    // length is compared with them here.
    explicit CacheFile(const std::vector<uint8_t>& v)
        : header(v.begin(), v.begin() + 64), files(get32(&v[12])), derived(get32(&v[16])), blobs(get32(&v[20]))
    {
        const uint8_t* p = &v[64];
        for (File& f : files) {
            f = {get32(p), get32(p + 4), get32(p + 8), get32(p + 12), get32(p + 16)};
            p += 20;
        }
        for (Derived& d : derived) {
            d.file = get32(p);
            d.kind = get32(p + 4);
            std::memcpy(d.tag, p + 8, 16);
            d.blob = get32(p + 24);
            p += 28;
        }
        // A record is 48 bytes: offset 8, size 4, four bytes passed over here, digest 32. sealed()
        // writes those four as zero.
        for (Blob& b : blobs) {
            b.offset = get32(p) | uint64_t(get32(p + 4)) << 32;
            b.size = get32(p + 8);
            std::memcpy(b.sha256.data(), p + 16, 32);
            p += 48;
        }
        // The 32 bytes stepped over are the table digest, which sealed() computes anew.
        data.assign(p + 32, v.data() + v.size());
    }
    // Blob b's bytes copied to the end of the data area (at a multiple of 16) and grown or cut to size.
    void move_blob(uint32_t b, uint32_t size)
    {
        // The bytes are copied out first, because growing the data area can move it in memory. The
        // old copy stays where it was, so the other blobs' offsets still hold.
        std::vector<uint8_t> bytes(data.begin() + long(blobs[b].offset),
                                   data.begin() + long(blobs[b].offset + std::min(size, blobs[b].size)));
        bytes.resize(size, 0);
        // Rounds up to the next multiple of 16, so 5,000 becomes 5,008 and 5,008 stays.
        data.resize((data.size() + 15) / 16 * 16);
        blobs[b].offset = data.size();
        blobs[b].size = size;
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> sealed()
    {
        // A blob that leaves the data area keeps its old digest, as there are no bytes to hash.
        // Comparing the size with what is left after the offset cannot wrap round, whereas offset
        // + size could.
        for (Blob& b : blobs)
            if (b.offset <= data.size() && b.size <= data.size() - b.offset)
                psx_sha256_compute(data.data() + b.offset, b.size, b.sha256.data());
        // The first 12 bytes and the key in bytes 24 to 55 are kept, so the file still fits its
        // name. The counts between them and the data size after them follow the changed tables.
        std::vector<uint8_t> v(header.begin(), header.begin() + 12);
        put32(v, uint32_t(files.size()));
        put32(v, uint32_t(derived.size()));
        put32(v, uint32_t(blobs.size()));
        v.insert(v.end(), header.begin() + 24, header.begin() + 56);
        put32(v, uint32_t(data.size()));
        put32(v, uint32_t(uint64_t(data.size()) >> 32));
        for (const File& f : files)
            for (uint32_t x : {f.lba, f.size, f.stored, f.stock, f.blob})
                put32(v, x);
        for (const Derived& d : derived) {
            put32(v, d.file);
            put32(v, d.kind);
            v.insert(v.end(), d.tag, d.tag + 16);
            put32(v, d.blob);
        }
        for (const Blob& b : blobs) {
            put32(v, uint32_t(b.offset));
            put32(v, uint32_t(b.offset >> 32));
            put32(v, b.size);
            put32(v, 0);
            v.insert(v.end(), b.sha256.begin(), b.sha256.end());
        }
        uint8_t digest[32];
        // Covers everything from the first header byte to the last blob record, so it must come
        // after the blob digests and before anything more is appended.
        psx_sha256_compute(v.data(), v.size(), digest);
        v.insert(v.end(), digest, digest + 32);
        v.insert(v.end(), data.begin(), data.end());
        return v;
    }
};

// Each case breaks one rule with all digests in order, which shows that the bounds and index rules
// are kept on their own account. Cases that sit exactly on a limit must load.
TEST_F(ResidentCache, ResealedFilesPassOnlyTheBoundsAndIndexRules)
{
    commit_mod_plan();
    ResidentRequest r = request();
    ASSERT_NE(r.prepare(), nullptr);
    const fs::path file = path();
    const std::vector<uint8_t> good = read_file_bytes(file);
    {
        CacheFile c(good);
        // Taking apart and sealing without a change must give the same bytes. Otherwise a refusal
        // below could come from a wrong layout and not from the rule under test.
        ASSERT_EQ(c.sealed(), good);
        ASSERT_EQ(c.files.size(), 6u);
        ASSERT_EQ(c.derived.size(), 2u);
        ASSERT_EQ(c.blobs.size(), 7u);
        // The files the cases change: A.BIN 5,000 bytes, C.DAT 100, WHOLE.BIN 6,144, MOD.BIN 4,000.
        ASSERT_EQ(c.files[0].size, 5000u);
        ASSERT_EQ(c.files[1].size, 100u);
        ASSERT_EQ(c.files[2].size, 6144u);
        // 6,144 is exactly three sectors, so this file has no slack, while MOD.BIN's 4,000 bytes
        // are rounded up to two sectors, 4,096.
        ASSERT_EQ(c.files[2].stored, 6144u);
        ASSERT_EQ(c.files[3].stored, 4096u);
    }
    using Spoil = void (*)(CacheFile&);
    const struct {
        const char* what;
        Spoil spoil;
        // True where the file keeps every rule, even if oddly: an empty blob may start at the
        // data's end and a one-byte blob may end there. One byte further, and the file is refused.
        bool loads;
    } cases[] = {
        {"an unused empty blob at the data's end", [](CacheFile& c) { c.blobs.push_back({c.data.size(), 0, {}}); }, true},
        {"an unused empty blob past the data's end",
         [](CacheFile& c) { c.blobs.push_back({c.data.size() + 1, 0, {}}); }, false},
        {"an unused blob of the data's last byte",
         [](CacheFile& c) { c.blobs.push_back({c.data.size() - 1, 1, {}}); }, true},
        {"a blob one byte past the data's end",
         [](CacheFile& c) { c.blobs.push_back({c.data.size() - 1, 2, {}}); }, false},
        {"a blob running far past the data's end",
         [](CacheFile& c) { c.blobs[c.derived[0].blob].size = 0xFFFFFFF0u; }, false},
        {"a blob starting far past the data's end",
         [](CacheFile& c) { c.blobs[c.derived[0].blob].offset = uint64_t(1) << 40; }, false},
        {"a file's blob index one past the last", [](CacheFile& c) { c.files[1].blob = uint32_t(c.blobs.size()); }, false},
        {"a file's blob index far past the last", [](CacheFile& c) { c.files[1].blob = 0x40000000u; }, false},
        {"a file whose blob is larger than stored", [](CacheFile& c) { c.move_blob(c.files[3].blob, 6144); }, false},
        {"a stored size not a whole number of sectors",
         [](CacheFile& c) {
             // The blob is cut along with the stored size, so the two agree and only the sector
             // rule is broken.
             c.move_blob(c.files[1].blob, 100);
             c.files[1].stored = 100;
         },
         false},
        {"a sector of slack: 2,048 stored bytes past the size",
         [](CacheFile& c) {
             // Four whole sectors where the 6,144 bytes need three; a stored size may exceed the
             // size only by less than a sector.
             c.move_blob(c.files[2].blob, 8192);
             c.files[2].stored = 8192;
         },
         false},
        {"a stored size below the size",
         [](CacheFile& c) {
             // Two whole sectors, but 4,096 bytes cannot hold the file's 5,000.
             c.move_blob(c.files[0].blob, 4096);
             c.files[0].stored = 4096;
         },
         false},
        {"a recorded size the disc does not have", [](CacheFile& c) { c.files[1].size = 99; }, false},
        {"a derived blob's index one past the last",
         [](CacheFile& c) { c.derived[1].blob = uint32_t(c.blobs.size()); }, false},
        {"a derived blob's file one past the last",
         [](CacheFile& c) { c.derived[1].file = uint32_t(c.files.size()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CacheFile spoilt(good);
        c.spoil(spoilt);
        const std::vector<uint8_t> bytes = spoilt.sealed();
        write_file(file, bytes);
        const uint64_t rejected = resident_counter("resident.cache_rejected");
        ASSERT_NE(r.prepare(), nullptr);
        EXPECT_EQ(state(), c.loads ? "verified" : "prepared");
        EXPECT_EQ(resident_counter("resident.cache_rejected"), rejected + (c.loads ? 0 : 1));
        // An accepted file stays as it was written, oddity included; a refused one is replaced by
        // the normal build.
        EXPECT_EQ(read_file_bytes(file), c.loads ? bytes : good);
    }
}

// Digests anyone can recompute seal nothing: a file that is not the user's alone (writable by
// others, another user's, a link to a good copy) is rejected and rebuilt as the user's alone.
TEST_F(ResidentCache, OnlyAFileThatIsTheUsersAloneIsLoaded)
{
    commit_mod_plan();
    ResidentRequest r = request();
    ASSERT_NE(r.prepare(), nullptr);
    const fs::path file = path();
    // The mask leaves out bits that are not permissions; what remains must be read and write for
    // the owner alone.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_NE(r.prepare(), nullptr);
    // Shows that the untouched file loads, so a later refusal is due to the case's change.
    ASSERT_EQ(state(), "verified");
    // Kept outside the cache folder, so that neither a rebuild nor pruning reaches it.
    const fs::path copy = scratch_ / "good.pack";
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    const struct {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"writable by the group", [&] { fs::permissions(file, fs::perms::group_write, fs::perm_options::add); }},
        {"writable by others", [&] { fs::permissions(file, fs::perms::others_write, fs::perm_options::add); }},
        {"another user's", [&] { ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0); }},
        {"a link to a good copy", [&] {
             // The link leads to good bytes, so only its being a link can get it refused.
             fs::remove(file);
             fs::create_symlink(copy, file);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another user's" && geteuid() != 0)
            continue; // only root can give a file away
        c.spoil();
        const uint64_t rejected = resident_counter("resident.cache_rejected");
        ASSERT_NE(r.prepare(), nullptr);
        EXPECT_EQ(state(), "prepared");
        EXPECT_EQ(resident_counter("resident.cache_rejected"), rejected + 1);
        // The rebuild must take the link's own place in the folder and not write through to the
        // copy.
        EXPECT_FALSE(fs::is_symlink(file));
        ASSERT_NE(r.prepare(), nullptr);
        EXPECT_EQ(state(), "verified") << "the rebuilt file is the user's alone";
    }
}

// The fingerprint stays the same and so does the file's name, which means only the recorded
// sectors can show that the cache no longer fits the disc.
TEST_F(ResidentCache, AFileMovedByALaterSessionsReplacementIsRejected)
{
    ResidentRequest r = request();
    const CorvaneV4::ModResolution plan = plan_with_resource({});
    ASSERT_TRUE(live_->install(plan));
    ASSERT_NE(r.prepare(), nullptr);
    ASSERT_EQ(state(), "prepared");

    // Later sessions of the same plan, whose plugin puts the first or the last file's same
    // bytes at new sectors; between them a session without the move.
    for (const auto& [index, name, size] : std::vector<std::tuple<uint32_t, const char*, uint32_t>>{
             {0, "A.BIN", 5000}, {~0u, "", 0}, {3, "MOD.BIN", 4000}}) {
        SCOPED_TRACE(name);
        // Installing the plan again begins a session without the previous round's replacement, so
        // even the round that moves nothing finds a file whose sectors are out of date.
        ASSERT_TRUE(live_->install(plan));
        uint32_t new_lba = 0;
        if (*name) {
            const uint32_t old_lba = lba_of(name);
            std::vector<uint8_t> bytes(size);
            uint32_t length = 0;
            // The very bytes of the file are put back, so size and contents agree and only the
            // sector differs.
            ASSERT_EQ(psx_mod_read_disc_file(name, bytes.data(), size, &length), 1);
            live_->activate();
            ASSERT_EQ(psx_mod_replace_disc_file(name, bytes.data(), size, &new_lba), 1);
            live_->deactivate();
            // Without a real move the old cache file would rightly load, and the round would prove
            // nothing.
            ASSERT_NE(new_lba, old_lba);
        }
        const uint64_t rejected = resident_counter("resident.cache_rejected");
        PSXResidentPack* pack = r.prepare();
        ASSERT_NE(pack, nullptr);
        EXPECT_EQ(state(), "prepared");
        // Each round refuses the file the round before it left: A.BIN moved, then back in place,
        // then MOD.BIN moved.
        EXPECT_EQ(resident_counter("resident.cache_rejected"), rejected + 1);
        if (*name)
            EXPECT_EQ(psx_resident_file_lba(pack, index), new_lba);
        // Within the same session the sectors hold still, so the rebuilt file loads.
        ASSERT_NE(r.prepare(), nullptr);
        EXPECT_EQ(state(), "verified");
    }
}

TEST_F(ResidentCache, NamesPruningAndTheCacheFolder)
{
    commit_mod_plan();
    ResidentRequest r = request("names");
    ASSERT_NE(r.prepare(), nullptr);
    const fs::path zero = path("names");
    r.r.max_file_bytes = 737280000;
    ASSERT_NE(r.prepare(), nullptr);
    EXPECT_NE(path("names"), zero) << "the raw value is hashed";
    EXPECT_EQ(files_in(cache_dir(), ".pack").size(), 2u);

    // keep 1: the current file and the newest other of the format stay.
    ResidentRequest k = request("kept");
    k.r.keep = 1;
    std::vector<fs::path> made;
    for (int i = 0; i < 3; i++) {
        // A fingerprint of 64 equal letters, a, b and c in turn, gives each round a file name of
        // its own.
        commit_mod_plan(std::string(64, char('a' + i)));
        ASSERT_NE(k.prepare(), nullptr);
        made.push_back(path("kept"));
        // Sets the ages to 3, 2 and 1 hours, since files written in quick succession could share a
        // time. The third prepare then finds others aged 3 and 2 hours and drops the older.
        fs::last_write_time(made.back(), fs::file_time_type::clock::now() - std::chrono::hours(3 - i));
    }
    std::vector<fs::path> all = files_in(cache_dir(), ".pack"), kept;
    for (const fs::path& p : all)
        if (p.filename().string().rfind("kept-", 0) == 0)
            kept.push_back(p);
    std::vector<fs::path> want = {made[1], made[2]};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(kept, want);
    // Two files of "names" and two of "kept".
    EXPECT_EQ(all.size(), 4u) << "the other format's files are left alone";

    // keep 0 is 3, also when a verified load prunes: an older file of the format beyond three goes.
    ResidentRequest k3 = request("three");
    // Four files fit although three are kept, because the current file is not counted among them.
    for (int i = 0; i < 4; i++) {
        commit_mod_plan(std::string(64, char('d' + i)));
        ASSERT_NE(k3.prepare(), nullptr);
    }
    const fs::path extra = cache_dir() / "three-old.pack";
    // The contents are no pack at all: pruning goes by the name's prefix, the extension and the
    // age.
    write_file(extra, std::string("old"));
    fs::last_write_time(extra, fs::file_time_type::clock::now() - std::chrono::hours(9));
    // The last round's plan is still in place, so this prepare loads that round's file and prunes
    // on the way.
    ASSERT_NE(k3.prepare(), nullptr);
    EXPECT_EQ(state("three"), "verified");
    EXPECT_FALSE(fs::exists(extra));
    int three = 0;
    for (const fs::path& p : files_in(cache_dir(), ".pack"))
        three += p.filename().string().rfind("three-", 0) == 0;
    EXPECT_EQ(three, 4);

    // Without PSX_RESIDENT_CACHE (or with it empty): $XDG_CACHE_HOME, else ~/.cache, else none.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The values are copied before setenv runs, as it can make getenv's pointers stale. The
    // pointer itself is used later only to tell whether the variable was set.
    const char* xdg_env = std::getenv("XDG_CACHE_HOME");
    const std::string xdg = xdg_env ? xdg_env : "";
    setenv("PSX_RESIDENT_CACHE", "", 1);
    setenv("XDG_CACHE_HOME", (scratch_ / "xdg").c_str(), 1);
    ASSERT_NE(r.prepare(), nullptr);
    // Under a general cache folder the files lie one level deeper, in "seamless"; a folder named
    // by PSX_RESIDENT_CACHE holds them directly under the title.
    EXPECT_EQ(path("names").parent_path(), scratch_ / "xdg" / "Game" / "seamless");
    unsetenv("PSX_RESIDENT_CACHE");
    setenv("XDG_CACHE_HOME", "", 1);
    setenv("HOME", (scratch_ / "home").c_str(), 1);
    ASSERT_NE(r.prepare(), nullptr);
    EXPECT_EQ(path("names").parent_path(), scratch_ / "home" / ".cache" / "Game" / "seamless");
    unsetenv("HOME");
    const uint64_t failed = resident_counter("resident.cache_write_failed");
    // Having nowhere to write costs only the cache: the pack is still returned, and the miss is
    // counted as a failed write.
    EXPECT_NE(r.prepare(), nullptr);
    EXPECT_EQ(state("names"), "prepared (memory only: no cache directory)");
    EXPECT_EQ(resident_counter("resident.cache_write_failed"), failed + 1);
    // The environment outlives the test. PSX_RESIDENT_CACHE needs no care here, as SetUp sets it
    // for each test.
    setenv("HOME", home.c_str(), 1);
    if (xdg_env)
        setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

TEST_F(ResidentCache, NoPlanAndCacheFoldersThatCannotBeWritten)
{
    ResidentRequest r = request("plain");
    // Empties the fingerprint in the live state itself, which leaves the key nothing to tell one
    // plan from another.
    LiveDisc::mods().plan.fingerprint.clear();
    PSXResidentPack* pack = r.prepare();
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(state("plain"), "prepared (uncached: no mod plan)");
    EXPECT_EQ(resident_status("Game", "plain")["path"], "");
    // Not even the title's folder is made when nothing is to be cached.
    EXPECT_FALSE(fs::exists(cache_dir()));

    commit_mod_plan();
    // A folder only root may write, for a child that is not root.
    fs::create_directories(scratch_ / "locked");
    // The child must be able to pass through the scratch folder to reach the locked one, or the
    // refusal would come from the wrong folder.
    fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    setenv("PSX_RESIDENT_CACHE", (scratch_ / "locked").c_str(), 1);
    EXPECT_EQ(in_child(
                  [&] {
                      // Read inside the child, whose counts never reach the parent.
                      const uint64_t failed = resident_counter("resident.cache_write_failed");
                      PSXResidentPack* p = r.prepare();
                      const std::string s = state("plain");
                      return p && psx_resident_file_count(p) == 6 &&
                             s.rfind("prepared (memory only: ", 0) == 0 && s.find("Permission denied") != s.npos &&
                             resident_counter("resident.cache_write_failed") == failed + 1;
                  },
                  true),
              1);
    // A file-size limit fails the write: its temporary file is named and removed.
    setenv("PSX_RESIDENT_CACHE", (scratch_ / "cache").c_str(), 1);
    // The limit of 4,096 bytes is less than A.BIN's stored sectors alone, so the write fails
    // partway.
    EXPECT_EQ(in_child(
                  [&] {
                      PSXResidentPack* p = r.prepare();
                      // The temporary name is the final name, the process id and ".tmp". getpid()
                      // is called in the child, so it gives the id the child's own build used.
                      const std::string want = "prepared (memory only: cannot write " +
                                               (cache_dir() / path("plain").filename()).string() + "." +
                                               std::to_string(getpid()) + ".tmp)";
                      return p && state("plain") == want && files_in(cache_dir(), ".tmp").empty() &&
                             files_in(cache_dir(), ".pack").empty();
                  },
                  false, 4096),
              1);
}

// A build of one large derived blob, so that its cache file takes a while to write.
int derive_large(PSXResidentSink* sink, uint32_t file, const uint8_t*, uint32_t, int, void*)
{
    // Only the first file gets a blob; the others succeed with none.
    if (file != 0)
        return 1;
    // 96 * 1,048,576 bytes, about 100 million, which gives the parent time to catch the write
    // under way.
    std::vector<uint8_t> big(size_t(96) << 20);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = uint8_t((i * 2654435761u) >> 13);
    return psx_resident_emit(sink, 0, 1, nullptr, big.data(), uint32_t(big.size()));
}

TEST_F(ResidentCache, ABuildKilledWhileWritingLeavesOnlyItsTemporaryFile)
{
    commit_mod_plan();
    ResidentRequest r("Game", "killed");
    r.add("A.BIN");
    r.r.derive = derive_large;
    fs::create_directories(cache_dir());
    // Empties the stdio buffers before the fork; otherwise the child would hold a copy of pending
    // output that could appear twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        r.prepare();
        // Leaves without running destructors or exit handlers, so the child does not remove the
        // scratch folder the parent still uses.
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    bool seen = false;
    // Looks about once a millisecond and gives up after 60,000 tries, a minute or more.
    for (int i = 0; i < 60000 && !seen; i++) {
        seen = !files_in(cache_dir(), ".tmp").empty();
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // SIGKILL cannot be caught, so no cleanup code of the child gets to run.
    kill(pid, SIGKILL);
    int status = 0;
    // Waits until the child is gone, so that the folder no longer changes when it is listed.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(seen) << "the build never began its file";
    // False if the child finished before the signal came, in which case the write was not
    // interrupted at all.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(files_in(cache_dir(), ".tmp").size(), 1u);
    // A file gets its ".pack" name only once it is complete, so a broken-off write leaves none.
    EXPECT_TRUE(files_in(cache_dir(), ".pack").empty());

    // The next start builds anew; nothing was rejected, and the leftover is neither read nor pruned.
    const uint64_t rejected = resident_counter("resident.cache_rejected");
    ASSERT_NE(r.prepare(), nullptr);
    EXPECT_EQ(state("killed"), "prepared");
    EXPECT_EQ(resident_counter("resident.cache_rejected"), rejected);
    // The new build's temporary name carries this process's id, not the dead child's, so the
    // leftover is not overwritten either.
    EXPECT_EQ(files_in(cache_dir(), ".tmp").size(), 1u);
    EXPECT_EQ(files_in(cache_dir(), ".pack").size(), 1u);
}

} // namespace
