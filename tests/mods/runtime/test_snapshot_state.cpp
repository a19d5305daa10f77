// Plugin state in machine snapshots: providers "a.x" and "a.y" of package-named plugins
// whose packages a hand-made plan makes active, captured into the blob that an independent
// Python reader (snapshot_blob.py, struct) parses, the layout cookie against Python's FNV-1a,
// blobs Python crafts with one fault each refused without touching any provider, versioned
// guards standing in for retired providers, and loaded observers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/psx_mod_session.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

using namespace CorvaneV4;

namespace {

// Built from the source directory, so the script is found whatever directory the test runs in.
const std::string k_script = std::string(CORVANE_SOURCE_DIR) + "/tests/mods/runtime/snapshot_blob.py";

// One provider's state: what write sends and what read received.
struct State {
    std::vector<u8> bytes;
    std::vector<u8> read;
    int reads = 0;
    int validates = 0;
    // Returned unchanged by validate_of and ready_of, so a test makes a provider refuse or be
    // unready by setting accept or ready to 0.
    int accept = 1;
    int ready = 1;
    // Imitates a provider whose state changes size while a capture runs: with 5 bytes and a drift
    // of 1, the first call reports 5 and the following ones 6.
    u32 size_drift = 0; // added to bytes() after the first call
    int calls = 0;
};
// The provider callbacks take no context argument, so each state is a global and the templates
// below stamp out a separate set of plain functions for each one.
State s_x, s_y;

template <State& S> u32 bytes_of()
{
    return u32(S.bytes.size()) + (S.calls++ > 0 ? S.size_drift : 0);
}
template <State& S> int write_of(u8* buffer, u32 size)
{
    // The copy relies on this check: a buffer of another size is refused, so memcpy neither
    // overruns it nor reads past the state.
    if (size != S.bytes.size())
        return 0;
    std::memcpy(buffer, S.bytes.data(), size);
    return 1;
}
template <State& S> int validate_of(const u8*, u32)
{
    // Counted before the answer is given, so a count of 0 proves that the provider was not asked
    // at all, not merely that it refused.
    ++S.validates;
    return S.accept;
}
template <State& S> void read_of(const u8* data, u32 size)
{
    // Copies the record, because the caller owns the buffer and the tests compare the content
    // after the read has returned.
    S.read.assign(data, data + size);
    ++S.reads;
}
template <State& S> int ready_of() { return S.ready; }

template <State& S> ZUDIvaSnapshotProvider provider(u32 version)
{
    // Filled by position, so this list must keep the field order of ZUDIvaSnapshotProvider.
    return {version, bytes_of<S>, write_of<S>, validate_of<S>, read_of<S>, ready_of<S>};
}

int s_guard_validates = 0;
int guard_validate(const u8*, u32)
{
    ++s_guard_validates;
    return 1;
}

// Keeps the pointers themselves, which shows both how often the observer was called and that it
// was handed the caller's buffer.
std::vector<const u8*> s_loaded;
void loaded_a(const u8* snapshot, size_t) { s_loaded.push_back(snapshot); }
int s_loaded_b = 0;
void loaded_b(const u8*, size_t) { ++s_loaded_b; }

std::string py(std::vector<std::string> args)
{
    // Puts the interpreter and the script in front, so py({"parse", path}) runs python3 with the
    // script, parse and the path.
    args.insert(args.begin(), {"python3", k_script});
    const ProcessRun r = run_process(args);
    // An EXPECT, since googletest's ASSERT macros cannot be used in a function that returns a
    // value. A failing script shows its error text and the test goes on with whatever it printed.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

class SnapshotState : public ::testing::Test {
protected:
    // The installed plan points into this vector, so the vector has to outlive it; being declared
    // before live_, it is also destroyed after it.
    std::vector<ModPackage> packages_;
    std::unique_ptr<LiveDisc> live_;

    void SetUp() override
    {
        // The registry outlives a test, so it is emptied before and after each one; otherwise a
        // name registered earlier would be refused as taken.
        mod_snapshot_clear_for_tests();
        s_x = State();
        // The two states differ in length and content, so swapped records or a wrong size would
        // show.
        s_x.bytes = {1, 2, 3};
        s_y = State();
        s_y.bytes = {9, 8, 7, 6, 5};
        s_guard_validates = s_loaded_b = 0;
        s_loaded.clear();
        live_ = std::make_unique<LiveDisc>("");
    }
    void TearDown() override
    {
        // Goes first, while the packages its plan points to still exist.
        live_.reset();
        mod_snapshot_clear_for_tests();
    }

    // Commits a plan whose packages are the given ids (the ones whose entries count).
    void activate(const std::vector<std::string>& ids)
    {
        // Sized in full before any address is taken; growing the vector inside the loop could move
        // the packages and leave the plan with dangling pointers.
        packages_.assign(ids.size(), ModPackage());
        ModResolution plan = plan_of({});
        for (size_t i = 0; i < ids.size(); ++i) {
            packages_[i].id = ids[i];
            plan.packages.push_back(&packages_[i]);
        }
        ASSERT_TRUE(live_->install(std::move(plan)));
    }

    std::vector<u8> capture()
    {
        // The capture allocates the blob and the caller releases it with free(), hence the copy
        // first. With no active provider the pointer is null and the size 0, which gives an empty
        // vector, and free() accepts null.
        u8* blob = nullptr;
        u32 size = 0;
        EXPECT_EQ(psx_mod_snapshot_capture(&blob, &size), 1);
        std::vector<u8> out(blob, blob + size);
        std::free(blob);
        return out;
    }
};

} // namespace

TEST_F(SnapshotState, BlobHoldsActiveProvidersInNameOrderAsPythonReadsIt)
{
    // "a.y" is registered first on purpose, so the order a.x, a.y in the blob cannot come from the
    // order of registration.
    const ZUDIvaSnapshotProvider y = provider<s_y>(7), x = provider<s_x>(3);
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.y", &y), 1);
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.x", &x), 1);
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.x", &y), 0) << "a name is taken once";
    // Guards and providers share one set of names, so a guard cannot take a provider's name
    // either.
    ASSERT_EQ(psx_mod_register_snapshot_guard("a.x", nullptr, 0, nullptr), 0);
    activate({"a.x", "a.y"});

    const std::vector<u8> blob = capture();
    const std::string path = write_test_file("msnp.bin", blob);
    EXPECT_EQ(py({"parse", path}), "[{\"name\": \"a.x\", \"version\": 3, \"payload\": \"010203\"}, "
                                   "{\"name\": \"a.y\", \"version\": 7, \"payload\": \"0908070605\"}]\n");
    // The cookie covers the name and version of each active provider, not its payload. The newline
    // matches the one the script prints.
    EXPECT_EQ(std::to_string(psx_mod_snapshot_layout_cookie()) + "\n", py({"cookie", "a.x:3", "a.y:7"}));
    EXPECT_EQ(py({"fnv", "a"}), std::to_string(0xe40c292cu) + "\n") << "the reference itself";

    // Validate judges the blob without delivering it; the payloads reach the providers in the read
    // that follows.
    EXPECT_EQ(psx_mod_snapshot_validate(blob.data(), u32(blob.size())), 1);
    EXPECT_EQ(psx_mod_snapshot_read(blob.data(), u32(blob.size())), 1);
    EXPECT_EQ(s_x.read, s_x.bytes);
    EXPECT_EQ(s_y.read, s_y.bytes);

    // Only a.x active: one record, its own cookie.
    activate({"a.x"});
    const std::vector<u8> one = capture();
    EXPECT_EQ(py({"parse", write_test_file("msnp1.bin", one)}),
              "[{\"name\": \"a.x\", \"version\": 3, \"payload\": \"010203\"}]\n");
    EXPECT_EQ(std::to_string(psx_mod_snapshot_layout_cookie()) + "\n", py({"cookie", "a.x:3"}));
    // The older blob is unchanged and well formed; it is refused only because the set of active
    // packages has shrunk.
    EXPECT_EQ(psx_mod_snapshot_validate(blob.data(), u32(blob.size())), 0) << "a.y's record is now inactive";
}

TEST_F(SnapshotState, CraftedFaultsAreRefusedAndNoProviderIsTouched)
{
    const ZUDIvaSnapshotProvider x = provider<s_x>(3), y = provider<s_y>(7);
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.x", &x), 1);
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.y", &y), 1);
    // Registered but not activated, so the registry knows this name while no record under it may
    // be accepted.
    ASSERT_EQ(psx_mod_register_snapshot_provider("zz.inactive", &y), 1);
    activate({"a.x", "a.y"});
    ScratchDir dir;
    // Each argument is name:version:payload in hex, so a.x gets version 3 and the two bytes aa bb.
    // The script writes good.bin and one file for each fault.
    py({"craft", dir.path().string(), "a.x:3:aabb", "a.y:7:cc"});

    const std::vector<u8> good = read_file_bytes(dir / "good.bin");
    // The blob without a fault has to pass first, or the refusals below would prove nothing.
    EXPECT_EQ(psx_mod_snapshot_validate(good.data(), u32(good.size())), 1);
    // Validating the good blob has just called both providers, so the counters go back to 0 for
    // the sum checked after the loop.
    s_x.validates = s_y.validates = 0;
    for (const char* name : {"missing", "inactive", "repeated", "unordered", "wrong_version", "blob_version", "magic",
                             "reserved", "reserved_high", "unknown", "count_high", "count_zero", "name_long", "name_zero", "payload_long",
                             "trailing", "short"}) {
        const std::vector<u8> bad = read_file_bytes(dir / (std::string(name) + ".bin"));
        // An empty blob would be refused as well and hide a problem with the crafted file.
        ASSERT_FALSE(bad.empty()) << name;
        EXPECT_EQ(psx_mod_snapshot_validate(bad.data(), u32(bad.size())), 0) << name;
        // Read is called without a successful validate, so it must reject the blob by itself.
        EXPECT_EQ(psx_mod_snapshot_read(bad.data(), u32(bad.size())), 0) << name;
    }
    // Not even validate callbacks may run: the structure of the whole blob is checked before the
    // first provider is asked, so a fault in a later record cannot reach an earlier provider.
    EXPECT_EQ(s_x.reads + s_y.reads + s_x.validates + s_y.validates, 0);

    // A provider that refuses its record fails the whole blob.
    s_y.accept = 0;
    EXPECT_EQ(psx_mod_snapshot_validate(good.data(), u32(good.size())), 0);
}

TEST_F(SnapshotState, CaptureFailsWhenAProviderMovesOrIsNotReady)
{
    const ZUDIvaSnapshotProvider x = provider<s_x>(3), y = provider<s_y>(7);
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.x", &x), 1);
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.y", &y), 1);

    // Nothing active: success without a blob, cookie 0.
    u8* blob = reinterpret_cast<u8*>(1);
    // Both outputs start with values that are not empty, which shows that the capture itself
    // writes null and 0.
    u32 size = 1;
    EXPECT_EQ(psx_mod_snapshot_capture(&blob, &size), 1);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), 0u);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(0), 1);
    // After the four letters and the 1, the remaining 11 bytes are zero, so this header announces
    // no records.
    const u8 header_only[16] = {'M', 'S', 'N', 'P', 1};
    EXPECT_EQ(psx_mod_snapshot_validate(header_only, sizeof header_only), 0) << "a blob holds 1 to 64 records";

    activate({"a.x", "a.y"});
    // Cookie 0 stands for "nothing active", so it stops matching as soon as providers are active.
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(0), 0);
    // s_y reports 5 bytes at first and 6 when asked again, and the capture must fail instead of
    // storing a record of uncertain size.
    s_y.size_drift = 1;
    EXPECT_EQ(psx_mod_snapshot_capture(&blob, &size), 0);
    EXPECT_EQ(blob, nullptr);
    // Undone before the next fault is set, so the failure below has a single cause: one unready
    // provider is enough to block the capture.
    s_y.size_drift = 0;
    s_x.ready = 0;
    EXPECT_EQ(psx_mod_snapshot_ready(), 0);
    EXPECT_EQ(psx_mod_snapshot_capture(&blob, &size), 0);
    s_x.ready = 1;
    s_x.accept = 0; // capture validates its own blob
    EXPECT_EQ(psx_mod_snapshot_capture(&blob, &size), 0);
    EXPECT_EQ(psx_mod_snapshot_capture(nullptr, &size), 0);
}

TEST_F(SnapshotState, RegistrationRules)
{
    const ZUDIvaSnapshotProvider x = provider<s_x>(3);
    // Copies of a valid provider with one field spoiled each, so a refusal can only come from that
    // field.
    ZUDIvaSnapshotProvider no_read = x, no_version = x;
    no_read.read = nullptr;
    no_version.version = 0;
    // The element type is written out because the compiler cannot deduce one from string literals
    // mixed with nullptr.
    for (const char* bad : std::initializer_list<const char*>{"", ".a", "a.", "A", "a b", nullptr})
        EXPECT_EQ(psx_mod_register_snapshot_provider(bad, &x), 0) << (bad ? bad : "null");
    // 96 characters is the longest name allowed. The accepted one stays registered and counts
    // towards the 64 entries below.
    EXPECT_EQ(psx_mod_register_snapshot_provider(std::string(97, 'a').c_str(), &x), 0);
    EXPECT_EQ(psx_mod_register_snapshot_provider(std::string(96, 'a').c_str(), &x), 1);
    EXPECT_EQ(psx_mod_register_snapshot_provider("b", &no_read), 0);
    EXPECT_EQ(psx_mod_register_snapshot_provider("b", &no_version), 0);
    EXPECT_EQ(psx_mod_register_snapshot_provider("b", nullptr), 0);
    EXPECT_EQ(psx_mod_register_snapshot_guard("g", nullptr, 1, nullptr), 0) << "a version needs validate";
    EXPECT_EQ(psx_mod_register_snapshot_guard("g", nullptr, 0, guard_validate), 0) << "validate needs a version";
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(psx_mod_register_snapshot_guard(("g" + std::to_string(i)).c_str(), nullptr, 1, guard_validate), 1);
    // The limit of eight counts versioned guards only, and a refused name is not reserved, so the
    // same "g8" is accepted next without a version.
    EXPECT_EQ(psx_mod_register_snapshot_guard("g8", nullptr, 1, guard_validate), 0) << "eight versioned guards";
    EXPECT_EQ(psx_mod_register_snapshot_guard("g8", nullptr, 0, nullptr), 1);
    // Fills the registry exactly: the long name, eight versioned guards and "g8" make 10 entries,
    // and p10 to p63 add 54, for 64 in all.
    for (int i = 10; i < 64; ++i)
        EXPECT_EQ(psx_mod_register_snapshot_provider(("p" + std::to_string(i)).c_str(), &x), 1) << i;
    EXPECT_EQ(psx_mod_register_snapshot_provider("zz", &x), 0) << "64 entries";
    EXPECT_EQ(psx_mod_register_snapshot_guard("zz", nullptr, 0, nullptr), 0);
}

TEST_F(SnapshotState, VersionedGuardsStandForRetiredProviders)
{
    const ZUDIvaSnapshotProvider x = provider<s_x>(3);
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.x", &x), 1);
    ASSERT_EQ(psx_mod_register_snapshot_guard("a.old", nullptr, 5, guard_validate), 1);
    ASSERT_EQ(psx_mod_register_snapshot_guard("a.plain", nullptr, 0, nullptr), 1);
    ASSERT_EQ(psx_mod_register_snapshot_guard("b.older", nullptr, 2, guard_validate), 1);
    activate({"a.x"});
    ScratchDir dir;
    // A blob written while a.old was still a provider: the guard validates it, read skips it.
    py({"craft", dir.path().string(), "a.old:5:ffff", "a.x:3:0a0b0c"});
    // Loaded into memory now, because the second craft call writes good.bin in the same directory
    // again.
    const std::vector<u8> with_guard = read_file_bytes(dir / "good.bin");
    EXPECT_EQ(psx_mod_snapshot_validate(with_guard.data(), u32(with_guard.size())), 1);
    EXPECT_EQ(s_guard_validates, 1);
    EXPECT_EQ(psx_mod_snapshot_read(with_guard.data(), u32(with_guard.size())), 1);
    // The payload 0a0b0c arrives as 10, 11, 12, although the guard's record comes before it in the
    // blob.
    EXPECT_EQ(s_x.read, (std::vector<u8>{10, 11, 12}));
    EXPECT_EQ(s_x.reads, 1);
    // The guard's record with another version is refused.
    py({"craft", dir.path().string(), "a.old:6:ffff", "a.x:3:0a0b0c"});
    const std::vector<u8> wrong = read_file_bytes(dir / "good.bin");
    EXPECT_EQ(psx_mod_snapshot_validate(wrong.data(), u32(wrong.size())), 0);

    // Cookies of earlier layouts: every subset of versioned guards, never an unversioned one.
    const std::map<std::vector<std::string>, int> cookies = {
        {{"a.x:3"}, 1},
        {{"a.old:5", "a.x:3"}, 1},
        {{"a.x:3", "b.older:2"}, 1},
        {{"a.old:5", "a.x:3", "b.older:2"}, 1},
        {{"a.old:5", "a.plain:0", "a.x:3"}, 0},
        {{"a.old:4", "a.x:3"}, 0},
        {{"a.x:3", "b.older:2", "a.old:5"}, 0}, // out of registry order
    };
    // Two versioned guards give 2 * 2 = 4 subsets beside the active a.x:3, and those four layouts
    // match. The others fail for one reason each: an unversioned guard included, a.old with
    // version 4 instead of 5, and the right entries in the wrong order.
    for (const auto& [layout, matches] : cookies) {
        std::vector<std::string> args = {"cookie"};
        args.insert(args.end(), layout.begin(), layout.end());
        // The script prints the cookie in decimal with a newline, where stoul stops. An unsigned
        // parse is needed because a 32-bit cookie can exceed the range of int.
        const u32 cookie = u32(std::stoul(py(args)));
        EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(cookie), matches) << layout.size() << " " << layout[0];
    }
}

TEST_F(SnapshotState, LoadedObserversHearOnceEach)
{
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("a.x", loaded_a), 1);
    // One observer per name: the second is refused and does not replace loaded_a.
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("a.x", loaded_b), 0);
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("a.y", loaded_a), 1) << "shared callback";
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("a.z", loaded_b), 1);
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("a.w", nullptr), 0);
    activate({"a.x", "a.y"});
    const u8 snapshot[4] = {};
    // A null snapshot or a size of 0 reaches no observer, even though a.x and a.y are active.
    psx_mod_snapshot_notify_loaded(nullptr, 4);
    psx_mod_snapshot_notify_loaded(snapshot, 0);
    EXPECT_TRUE(s_loaded.empty());
    // No provider is registered in this test, so being told depends only on the observer's package
    // being active.
    psx_mod_snapshot_notify_loaded(snapshot, sizeof snapshot);
    EXPECT_EQ(s_loaded, (std::vector<const u8*>{snapshot})) << "a.x and a.y share one callback";
    EXPECT_EQ(s_loaded_b, 0) << "a.z is not active";
}
