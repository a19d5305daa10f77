// The title netplay plan: the settings of the profile's options feature rebuilt from the
// host's offer over the declared defaults (so peers with different local values agree), the
// settings fingerprint against hashlib, the offers a profile refuses, and a profile without
// an options package (its disc hashed with the plan). Each case registers its profile in a child process of its own.
#include <gtest/gtest.h>

#include <cstring>

#include "mods/runtime/psx_mod_plugin.h"
#include "tests/mods/runtime/netplay_fixture.h"
#include "tests/support/process_run.h"

using namespace CorvaneV4;
using namespace netplay_test;

namespace {

// Takes a title profile from registration to netplay commit, checking the results against
// references worked out in Python or against text written out here. The helpers build the parts:
// the profile, the package on disk, the host's offer and a local edit. A fingerprint is computed
// from an offer, put into that offer, and the commit then proves it. The steps of a case share the
// state behind live(), so local edits, registered plugins and the last commit carry over, and
// their order matters.
const char k_model[] = CORVANE_SOURCE_DIR "/tests/mods/runtime/netplay_model.py";

// Runs the Python model on the given pairs for version 1.0.0 of opts and its feature rules, and
// returns the first line it prints. A failing run is recorded here, and the caller still gets
// whatever text came out.
std::string settings_fp(const std::vector<std::string>& pairs)
{
    std::vector<std::string> args = { "python3", k_model, "settings", "opts", "1.0.0", "rules" };
    args.insert(args.end(), pairs.begin(), pairs.end());
    const ProcessRun r = run_process(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

void sim_activate(void) {}

ZUDIvaNetplayProfile profile(bool options)
{
    ZUDIvaNetplayProfile p;
    // Null is what marks an unset field: with options false the four option fields stay null, and
    // that is the profile without a package.
    std::memset(&p, 0, sizeof p);
    p.id = "title.sim";
    p.version = "v7";
    p.rollback_supported = p.savestates_supported = 1;
    p.aspect_mask = 3;
    p.renderer_plugin = "title.wide";
    if (options) {
        p.options_package = "opts";
        p.options_feature = "rules";
        p.pinned_option = "wide";
        p.pinned_value = "true";
    }
    return p;
}

// The options package: feature rules with b (default 1), a (default 2) and the switch wide.
void title_mods(const std::filesystem::path& mods)
{
    // b is declared before a, the reverse of their order in the settings text. The feature other
    // has no options and appears only in offers the profile refuses.
    write_package(mods, { "opts", "1.0.0",
        feature("rules") + feature("other") + int_option("rules", "b", 1) + int_option("rules", "a", 2) +
            bool_option("rules", "wide", false) });
    init_mods(mods);
}

// Builds an offer for count packages. feats reads feature=option~value with commas between
// features, so rules=b~3 sets b to 3. fp stays empty where the fingerprint is not known yet or
// plays no part.
PsxLobbyMatchCaps offer(const std::string& feats, const std::string& fp = "", int count = 1)
{
    PsxLobbyMatchCaps caps;
    std::memset(&caps, 0, sizeof caps);
    caps.v = 1;
    caps.mod_count = count;
    for (int i = 0; i < count; i++) {
        put_text(caps.mods[i].id, i ? "more" : "opts");
        put_text(caps.mods[i].ver, "1.0.0");
        put_text(caps.mods[i].feats, feats);
    }
    put_text(caps.mod_plan_fp, fp);
    return caps;
}

// Edits the live manager only; the state file stays as it was. ASSERT_TRUE leaves just this helper
// on failure, so the calling test runs on with the old value.
void set_local(const char* option, const char* value)
{
    std::string error;
    ASSERT_TRUE(live().manager.set_feature_option("opts", "rules", option, value, &error)) << error;
}

} // namespace

TEST(NetplayTitlePlan, OfferOverDefaultsAgreesAcrossLocalValues)
{
    peer([] {
        ScratchDir dir;
        title_mods(dir / "mods");
        static ZUDIvaNetplayProfile p = profile(true);
        ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
        ASSERT_EQ(psx_mod_register_activation_plugin("title.sim", sim_activate), 1);
        const std::string state_before = read_file_text(dir / "mods" / "state.toml");

        // The settings text of b=1 and a=2 lists a first.
        ModResolution plan;
        std::string fp, error;
        ASSERT_TRUE(prepare_profile_settings(p, nullptr, plan, fp, &error)) << error;
        EXPECT_EQ(fp, settings_fp({ "b=1", "a=2", "wide=false" }));
        const ModSelection& s = plan.selections.at("opts");
        // The package entry stays off while its one declared feature is on; other does not appear
        // at all.
        EXPECT_FALSE(s.enabled);
        EXPECT_EQ(s.version, "1.0.0");
        ASSERT_EQ(s.features.size(), 1u);
        EXPECT_TRUE(s.features.at("rules").enabled && s.features.at("rules").enabled_set);

        // Two peers with different local values compute one fingerprint for one offer.
        PsxLobbyMatchCaps caps = offer("rules=b~3");
        set_local("a", "5");
        std::string host_fp;
        ASSERT_TRUE(mod_runtime_netplay_settings_fingerprint(&caps, host_fp, &error)) << error;
        // The offer names only b, so b is 3 and a falls back to its default 2, not to the local 5.
        EXPECT_EQ(host_fp, settings_fp({ "a=2", "b=3", "wide=false" }));
        set_local("a", "7");
        std::string guest_fp;
        ASSERT_TRUE(mod_runtime_netplay_settings_fingerprint(&caps, guest_fp, &error)) << error;
        EXPECT_EQ(guest_fp, host_fp);

        // The commit proves the offer and runs the title plan; a LAN match uses local values.
        put_text(caps.mod_plan_fp, host_fp);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(mod_runtime_commit_netplay_with(&caps, "", &error)) << error;
        // The session is cleared to vanilla first and the title plan is put on top, hence two
        // lines in this order.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "corvane: mods cleared for netplay (vanilla session)\ncorvane: title netplay profile v7 (title.sim)\n");
        EXPECT_EQ(psx_mod_netplay_is_active(), 1);
        EXPECT_EQ(mod_runtime_session_plan_fp(), "");
        char identity[65];
        ASSERT_EQ(psx_mod_netplay_content_identity(host_fp.c_str(), identity), 1);
        EXPECT_EQ(mod_runtime_fingerprint(), identity);
        ASSERT_EQ(live().plan.plugins.size(), 1u) << "4:3 and no pin: no renderer plugin";
        EXPECT_EQ(live().plan.plugins[0].id, "title.sim");
        EXPECT_EQ(live().plan.plugins[0].package_id, "opts");
        EXPECT_EQ(live().plan.plugins[0].feature_id, "rules");
        EXPECT_TRUE(mod_runtime_snapshot_package_active("title.sim"));
        EXPECT_FALSE(mod_runtime_snapshot_package_active("opts"));

        // The pinned option asks for the renderer plugin, which must be registered.
        caps = offer("rules=wide~true");
        // wide~true changes the settings, so the offer needs a fingerprint of its own; the one for
        // b~3 would be refused as a mismatch.
        ASSERT_TRUE(mod_runtime_netplay_settings_fingerprint(&caps, host_fp, &error)) << error;
        put_text(caps.mod_plan_fp, host_fp);
        EXPECT_FALSE(mod_runtime_commit_netplay_with(&caps, "", &error));
        EXPECT_EQ(error, "Title netplay renderer plugin is not registered");
        ASSERT_EQ(psx_mod_register_activation_plugin("title.wide", sim_activate), 1);
        ASSERT_TRUE(mod_runtime_commit_netplay_with(&caps, "", &error)) << error;
        ASSERT_EQ(live().plan.plugins.size(), 2u);
        EXPECT_EQ(live().plan.plugins[1].id, "title.wide");

        ASSERT_TRUE(mod_runtime_commit_netplay_with(nullptr, "", &error)) << error;
        ASSERT_TRUE(prepare_profile_settings(p, nullptr, plan, fp, &error));
        // a is 7 from the last set_local, while b is back at 1: the 3 from the host's offer was
        // never stored as a local value.
        EXPECT_EQ(fp, settings_fp({ "a=7", "b=1", "wide=false" })) << "LAN: the local values";

        // Offers the profile refuses; each leaves a vanilla session.
        const struct {
            PsxLobbyMatchCaps caps;
            // Null means the manager's own range message is expected, which the probe below
            // fetches.
            const char* error;
        } refused[] = {
            { offer("rules=b~3", std::string(64, 'a')), "Title netplay settings fingerprint does not match the host offer" },
            { offer("rules=b~3,other"), "Title netplay profile accepts only its declared settings feature" },
            { offer("other"), "Title netplay profile accepts only its declared settings feature" },
            { offer("rules", "", 2), "Title netplay profile accepts only its declared settings package" },
            { offer("rules=b~12"), nullptr },
        };
        std::string range_error;
        ModPackageManager probe = live().manager;
        EXPECT_FALSE(probe.set_feature_option("opts", "rules", "b", "12", &range_error));
        const ModSelections edited = live().manager.selections;
        for (const auto& r : refused) {
            // Two neighbouring entries expect the same text, so a message left from the one before
            // could pass for a new one.
            error.clear();
            EXPECT_FALSE(mod_runtime_commit_netplay_with(&r.caps, "", &error)) << r.caps.mods[0].feats;
            EXPECT_EQ(error, r.error ? r.error : range_error);
            EXPECT_EQ(psx_mod_netplay_is_active(), 0);
            // The LAN commit above was in force, so this also shows that a refusal ends the
            // running session and does not fall back to it.
            EXPECT_FALSE(live().plan.ok);
        }
        EXPECT_EQ(error, live().last_error);
        EXPECT_EQ(live().manager.selections, edited) << "settings work happens on a copy";
        EXPECT_EQ(read_file_text(dir / "mods" / "state.toml"), state_before) << "the state file is never written";
        mod_runtime_end_netplay();
        EXPECT_FALSE(live().plan.ok);
    });
}

TEST(NetplayTitlePlan, WithoutAnOptionsPackageTheVersionIsThePlan)
{
    peer([] {
        ScratchDir dir;
        title_mods(dir / "mods");
        static ZUDIvaNetplayProfile p = profile(false);
        ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
        // fp starts with text in it to show that the failing call below empties it.
        std::string error, fp = "x";
        EXPECT_FALSE(mod_runtime_commit_netplay_with(nullptr, "", &error));
        EXPECT_EQ(error, "Title netplay simulation plugin is not registered");
        ASSERT_EQ(psx_mod_register_activation_plugin("title.sim", sim_activate), 1);
        const PsxLobbyMatchCaps caps = offer("rules");
        EXPECT_FALSE(mod_runtime_netplay_settings_fingerprint(&caps, fp, &error));
        EXPECT_EQ(error, "Title netplay settings offer is missing");
        EXPECT_EQ(fp, "");
        EXPECT_FALSE(mod_runtime_commit_netplay_with(&caps, "", &error));
        EXPECT_EQ(error, "Title netplay profile does not accept package mod plans");
        // The host, LAN and own-view commits all hand over to the title plan.
        ASSERT_TRUE(mod_runtime_commit_for_netplay_with(nullptr, "", &error)) << error;
        // With no settings to fingerprint, the profile's version stands as the fingerprint
        // unchanged.
        EXPECT_EQ(mod_runtime_fingerprint(), "v7");
        ASSERT_TRUE(mod_runtime_commit_netplay_view("", &error)) << error;
        EXPECT_EQ(mod_runtime_fingerprint(), "v7");
        EXPECT_FALSE(live().own_view_plan);
        // Aspect 1 needs title.wide, which only the other case registers, in a process of its own.
        ASSERT_TRUE(psx_mod_netplay_set_aspect(1));
        EXPECT_FALSE(mod_runtime_commit_for_direct_netplay("", &error));
        EXPECT_EQ(error, "Title netplay renderer plugin is not registered") << "16:9 asks for the renderer plugin";
        // Back to aspect 0, or the commits in the loop would fail for the same missing plugin.
        ASSERT_TRUE(psx_mod_netplay_set_aspect(0));

        // The plan's disc is hashed with it: a later disc's hash is its own, never the last one's
        // (hashlib as the outside reference of a plain image's content hash).
        for (const char* name : {"a.iso", "b.iso", "a.iso"}) {
            const std::filesystem::path disc = dir / name;
            // 4096 bytes of a or of b, so the two discs differ in content and the third round
            // writes the same a.iso again. A hash kept from b.iso would show there.
            write_file(disc, std::string(4096, name[0]));
            ASSERT_TRUE(mod_runtime_commit_for_netplay_with(nullptr, disc, &error)) << error;
            const ProcessRun sha = run_process({"python3", "-c",
                "import hashlib,sys;print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())", disc.string()});
            EXPECT_EQ(live().hashed_disc_path, disc);
            EXPECT_EQ(live().disc_sha256 + "\n", sha.out) << name;
        }
    });
}
