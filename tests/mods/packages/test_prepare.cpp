// Media preparation: which packages and features are prepared (targets, "*", features on
// only through another package's requirement), what the preparer is given (inputs chosen,
// optional ones empty), which outputs are taken, that any failure leaves the selections
// exactly as they were, and the "media_provider" launch stage of each call.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/diag/host_launch_timing.h"
#include "mods/runtime/mod_registry.h"
#include "tests/mods/packages/mods_fixture.h"

using namespace CorvaneV4;
namespace fs = std::filesystem;

namespace {

// Sixty-four characters is the length of a SHA-256 digest in hex. The tests need just that shape:
// they never write the output files, and the runs that name them still succeed, so no digest is
// compared here.
const std::string k_digest(64, 'a');

// Builds one manifest resource of feature f. The verified flag adds the size and digest, and they
// decide whether a preparer may return the resource: "out" and "extra" have them and are accepted,
// "plain" lacks them and is refused as unverified.
Json resource(const std::string& id, const std::string& label, bool input, bool required, bool verified)
{
    Json r = {{"feature", "f"}, {"id", id}, {"label", label}, {"input_only", input}, {"required", required}};
    if (verified) {
        r["size"] = 16;
        r["sha256"] = k_digest;
    }
    return r;
}

// Package id with feature f (on) and g (off), prepared by preparer; f's resources: two
// inputs (src optional, need required), outputs out (required), extra (optional), plain
// (unverified) and cond (required, only while option "deep" is on, which it is not).
Json prepared_package(const std::string& id, const std::string& preparer, const std::string& game = "SLUS-00001")
{
    // The feature defaults matter: with no stored selections f is prepared and g is not, so a run
    // over this package alone calls the preparer once.
    Json m = package_manifest(id, "1.0.0", {{"f", true}, {"g", false}});
    m["prepare"] = preparer;
    m["target"] = Json::array({{{"game_id", game}}});
    // The option defaults to false, so a resource conditional on "deep" being "true" does not
    // apply unless a test changes the option.
    m["option"] = Json::array({boolean_option("f", "deep", false)});
    // The order is relied on below: PackagesFeaturesAndTheRun edits entry 2, "out", by index.
    // Insert new resources after it or adjust that index.
    m["resource"] = Json::array({resource("src", "Source", true, false, false),
                                 resource("need", "Needed disc", true, true, false),
                                 resource("out", "Output image", false, true, true),
                                 resource("extra", "Extra", false, false, true),
                                 resource("plain", "Plain", false, false, false)});
    Json cond = resource("cond", "Deep image", false, true, true);
    // The condition compares with the text "true", not a JSON boolean. While it fails, "cond" is
    // neither demanded as a required output nor accepted when a preparer returns it.
    cond["when"] = {{"deep", "true"}};
    m["resource"].push_back(cond);
    return m;
}

// A preparer whose answer the test sets; it records every context it is given.
struct FakePreparer {
    // Contexts are stored by value, so they can still be inspected after prepare_resources has
    // returned.
    std::vector<ModPrepareContext> seen;
    std::map<std::string, fs::path> outputs;
    bool result = true;
    std::string error;
    bool throws = false;

    // The function returned refers back to this object, so the fake must live as long as the
    // registry may call it, which is why the tests make their fakes static. Changing the fields
    // later changes the answers of a preparer already registered.
    ModMediaPrepareFn fn()
    {
        return [this](const ModPrepareContext& c, std::map<std::string, fs::path>& out, std::string& e) {
            // Recorded before the throw, so a call that ends in an exception is counted too.
            seen.push_back(c);
            if (throws)
                throw std::runtime_error("preparer threw");
            // Outputs and error text are handed over whatever the result is. A preparer that
            // reports failure has therefore already filled in its outputs, and the caller must
            // still drop them.
            out = outputs;
            e = error;
            return result;
        };
    }
};

// Collects the provider-stage records whose sequence number is past a mark taken with
// ring_completed, which leaves out the calls of earlier runs and tests, as the ring is shared by
// the whole process. Records are copied under the lock, so the assertions run without holding it.
// They come in storage order, which callers should not read as call order once the ring has
// wrapped.
std::vector<HostLaunchTimingRecord> provider_records_since(u64 completed)
{
    HostLaunchTimingRing& ring = host_launch_timing_ring();
    std::lock_guard<std::mutex> lock(ring.mutex);
    std::vector<HostLaunchTimingRecord> out;
    for (const HostLaunchTimingRecord& r : ring.records)
        if (r.seq > completed && r.stage == HOST_LAUNCH_MEDIA_PROVIDER)
            out.push_back(r);
    return out;
}

// Gives the mark for provider_records_since. Take it right before the run to be measured; a mark
// taken afterwards would hide that run's records.
u64 ring_completed()
{
    HostLaunchTimingRing& ring = host_launch_timing_ring();
    std::lock_guard<std::mutex> lock(ring.mutex);
    return ring.completed;
}

} // namespace

TEST(Prepare, OutputsInputsAndFailures)
{
    // Static because the registered function keeps this object's address.
    static FakePreparer fake;
    ASSERT_TRUE(mod_register_media_preparer("rec", fake.fn()));
    ModsFolder f;
    f.install({prepared_package("p", "rec")});
    // The test never creates this file. Success therefore shows that an output is judged by its
    // declared name, not by opening the path.
    const fs::path made = f / "imports" / "out.bin";
    // Each row varies one thing from the first, successful one: the user's input, what the
    // preparer answers, or the last argument of prepare_resources.
    const struct {
        const char* name;
        bool choose_need;
        std::map<std::string, fs::path> outputs;
        bool result;
        bool throws;
        // Passed as the last argument of prepare_resources. The row that sets it fails although
        // the fake would report success, and its message is the package prefix with nothing after
        // it.
        bool second;
        std::string error; // empty: success
    } cases[] = {
        {"required output", true, {{"out", made}}, true, false, false, ""},
        {"with an optional one", true, {{"out", made}, {"extra", made}}, true, false, false, ""},
        {"omits the required output", true, {{"extra", made}}, true, false, false,
         "Package p: preparer omitted Output image"},
        {"names an input", true, {{"out", made}, {"src", made}}, true, false, false,
         "preparer returned an undeclared or unverified output"},
        {"names an undeclared resource", true, {{"out", made}, {"nope", made}}, true, false, false,
         "preparer returned an undeclared or unverified output"},
        {"names an unverified resource", true, {{"out", made}, {"plain", made}}, true, false, false,
         "preparer returned an undeclared or unverified output"},
        {"names a resource whose conditions fail", true, {{"out", made}, {"cond", made}}, true, false, false,
         "preparer returned an undeclared or unverified output"},
        {"fails", true, {{"out", made}}, false, false, false, "Package p: disc unreadable"},
        {"throws", true, {{"out", made}}, true, true, false, "preparer threw"},
        {"required input missing", false, {{"out", made}}, true, false, false, "Package p: select Needed disc"},
        {"no second operation", true, {{"out", made}}, true, false, true, "Package p: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful row stores its outputs in the selections, so they are cleared to keep them
        // out of the next row.
        f.manager.selections.clear();
        if (c.choose_need)
            f.manager.selections["p"].features["f"].resources["need"] = (f / "disc.bin").string();
        // Taken after the input is chosen, so the comparison on failure also proves that the
        // user's own path survives.
        const ModSelections before = f.manager.selections;
        // Reset by assignment, not by registering a new fake: the registry still points at this
        // object, and its address must not change.
        fake = FakePreparer{};
        fake.outputs = c.outputs;
        fake.result = c.result;
        fake.throws = c.throws;
        fake.error = c.result ? "" : "disc unreadable";
        // Old text in the string shows that a failure replaces the message and does not append to
        // it.
        std::string error = "stale";
        // In the "throws" row the exception must not leave this call. It becomes a false result
        // whose message is the exception's text, without the "Package p: " prefix that a reported
        // failure gets.
        const bool ok = f.manager.prepare_resources("SLUS-00001", f / "game.cue", f / "imports", &error, c.second);
        EXPECT_EQ(ok, c.error.empty());
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
            EXPECT_TRUE(f.manager.selections == before) << "nothing of a failed run is stored";
            continue;
        }
        // One call, because g is off by default and each feature that is on is prepared by its own
        // call.
        ASSERT_EQ(fake.seen.size(), 1u);
        const ModPrepareContext& ctx = fake.seen[0];
        EXPECT_EQ(ctx.package->id, "p");
        EXPECT_EQ(ctx.feature_id, "f");
        EXPECT_EQ(ctx.disc, f / "game.cue");
        EXPECT_EQ(ctx.imports_root, f / "imports");
        EXPECT_EQ(ctx.mods_root, f.dir.path().parent_path()) << "the folder holding the mods folder";
        EXPECT_EQ(ctx.inputs, (std::map<std::string, fs::path>{{"need", f / "disc.bin"}, {"src", ""}}))
            << "an optional input nobody chose arrives empty";
        // The stored result is the old selections plus one path per output. For "with an optional
        // one" that gives need, out and extra under p/f, and nothing else may differ.
        ModSelections expected = before;
        for (const auto& [id, path] : c.outputs)
            expected["p"].features["f"].resources[id] = path.string();
        EXPECT_TRUE(f.manager.selections == expected);
        // Storing outputs must not look like a user's decision: f stays on through its manifest
        // default, with no explicit switch recorded.
        EXPECT_FALSE(f.manager.selections["p"].features["f"].enabled_set);
    }
}

// Which packages and features run, in package id order; one failing package drops what an
// earlier one produced in the same run; the launch stage of every call.
TEST(Prepare, PackagesFeaturesAndTheRun)
{
    static FakePreparer good, bad;
    ASSERT_TRUE(mod_register_media_preparer("good", good.fn()));
    ASSERT_TRUE(mod_register_media_preparer("bad", bad.fn()));
    ModsFolder f;
    Json needy = package_manifest("a-needy", "1.0.0", {{"f", true}});
    // Reads as: feature f of a-needy requires feature g of b-lazy, in any version. This is the one
    // thing that turns g on in this test.
    needy["requirement"] = Json::array({requirement("f", "b-lazy", "*", "g")});
    Json lazy = prepared_package("b-lazy", "good");
    // Entry 2 is "out" in prepared_package. Moved to g and renamed, it leaves b-lazy without a
    // resource called "out", which the first run uses to provoke a refusal.
    lazy["resource"][2]["feature"] = "g"; // g's own output, so g is complete without f's inputs
    lazy["resource"][2]["id"] = "gout";
    f.install({needy, lazy, prepared_package("c-other-game", "good", "SLUS-99999"),
               prepared_package("d-any-game", "good", "*"), package_manifest("e-plain", "1.0.0", {{"f", true}})});
    // Setting enabled_set without touching enabled records an explicit "off", which overrides the
    // manifest's default of on.
    f.manager.selections["b-lazy"].features["f"].enabled_set = true; // f off: only g, by requirement
    // d-any-game's required input is chosen up front, so a missing input cannot be the reason for
    // a failure below.
    f.manager.selections["d-any-game"].features["f"].resources["need"] = "/discs/donor.bin";
    good.outputs = {{"out", "/made/out.bin"}};
    const u64 mark = ring_completed();
    std::string error;
    ASSERT_FALSE(f.manager.prepare_resources("SLUS-00001", "", "/imports", &error)) << "g has no output out";
    EXPECT_EQ(error, "preparer returned an undeclared or unverified output");
    // b-lazy comes before d-any-game in id order and its output is refused, so the run stops
    // there. d-any-game uses the same preparer and would have made this count 2.
    ASSERT_EQ(good.seen.size(), 1u);
    EXPECT_EQ(good.seen[0].package->id, "b-lazy");
    EXPECT_EQ(good.seen[0].feature_id, "g") << "on only through a-needy's requirement";
    std::vector<HostLaunchTimingRecord> stages = provider_records_since(mark);
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_STREQ(stages[0].package, "b-lazy");
    EXPECT_STREQ(stages[0].feature, "g");
    // The stage reports the preparer's own result. The call returned true and is marked ok, even
    // though its output was refused afterwards and the run failed.
    EXPECT_EQ(stages[0].ok, 1u);

    // Now each gives what its feature declares: b-lazy/g "gout", d-any-game/f "out".
    good.seen.clear();
    // The failed run changed nothing, so this still holds the set-up above: f of b-lazy off and
    // the donor disc chosen. Both later runs start from it.
    const ModSelections before = f.manager.selections;
    good.outputs = {};
    int calls = 0;
    ASSERT_TRUE(mod_register_media_preparer("by-package", [&](const ModPrepareContext& c, auto& out, std::string&) {
        calls++;
        // The path carries the package id, so the stored values show which call produced each of
        // them.
        out[c.package->id == "b-lazy" ? "gout" : "out"] = "/made/" + c.package->id;
        return true;
    }));
    Json lazy2 = lazy, any2 = prepared_package("d-any-game", "by-package", "*");
    lazy2["prepare"] = "by-package";
    f.install({needy, lazy2, prepared_package("c-other-game", "by-package", "SLUS-99999"), any2});
    // Puts the known starting point back after the install, so the run depends on nothing the
    // reinstall may have done to the selections.
    f.manager.selections = before;
    ASSERT_TRUE(f.manager.prepare_resources("SLUS-00001", "", "/imports", &error)) << error;
    EXPECT_EQ(calls, 2) << "c-other-game targets another game";
    EXPECT_EQ(f.manager.selections["b-lazy"].features["g"].resources.at("gout"), "/made/b-lazy");
    EXPECT_EQ(f.manager.selections["d-any-game"].features["f"].resources.at("out"), "/made/d-any-game");

    // A later package failing drops the earlier one's outputs.
    Json any3 = prepared_package("d-any-game", "bad", "*");
    f.install({needy, lazy2, any3});
    // Also removes the outputs the successful run has just stored; with them still present, the
    // comparison with before could not hold.
    f.manager.selections = before;
    bad.result = false;
    bad.error = "no donor";
    // A fresh mark, so the calls of the earlier runs are not counted again.
    const u64 mark2 = ring_completed();
    ASSERT_FALSE(f.manager.prepare_resources("SLUS-00001", "", "/imports", &error));
    EXPECT_EQ(error, "Package d-any-game: no donor");
    EXPECT_TRUE(f.manager.selections == before) << "b-lazy's accepted output went too";
    stages = provider_records_since(mark2);
    ASSERT_EQ(stages.size(), 2u);
    // b-lazy's call gives 1 and d-any-game's gives 0. Adding them avoids depending on the order in
    // which the ring holds the two records.
    EXPECT_EQ(stages[0].ok + stages[1].ok, 1u) << "the failed call is not marked ok";

    // A preparer nobody registered, and a catalogue where nothing is prepared.
    ModsFolder unregistered;
    unregistered.install({prepared_package("p", "never-registered")});
    ASSERT_FALSE(unregistered.manager.prepare_resources("SLUS-00001", "", "/imports", &error));
    EXPECT_EQ(error, "Package p: media preparer is not installed");
    ModsFolder plain;
    // a-needy's requirement on b-lazy cannot be met in this folder, yet the run succeeds: with no
    // package to prepare, an unmet requirement is not a reason to fail here.
    plain.install({needy, package_manifest("e-plain", "1.0.0", {{"f", true}})});
    // These selections name packages that are not installed in this folder. They are ignored and
    // must come through unchanged.
    plain.manager.selections = before;
    ASSERT_TRUE(plain.manager.prepare_resources("SLUS-00001", "", "/imports", &error));
    EXPECT_TRUE(plain.manager.selections == before);
}
