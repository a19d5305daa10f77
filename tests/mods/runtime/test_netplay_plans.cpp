// The package plans of a netplay match, with each peer its own process on its own mods
// folder: the host fills the lobby caps from its enabled packages and writes them under the
// lobby's JSON keys, the guest reads them as its caps and commits; failures leave the
// guest's manager and "state.toml" as they were. Also the LAN plan, the own-view filter with
// hooks and vblank callbacks under an own-view plan, and the return to the offline
// selections after a match.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "mods/runtime/mod_registry.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "render/pipeline/render_pass_internal.h"
#include "runtime/media/disc/disc_content.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/mods/runtime/netplay_fixture.h"
#include "tests/support/process_run.h"

using namespace CorvaneV4;
using namespace netplay_test;

namespace {

// The feature base is on unless someone turns it off, while hud has to be switched on. The options
// scale and mode both belong to hud and start at 1 and false. The host only sets hud and scale, so
// base and mode~false reach its caps purely through these defaults.
const std::string k_alpha_body = feature("base", true) + feature("hud") + int_option("hud", "scale", 1) +
                                 bool_option("hud", "mode", false);

// beta has an empty body, so it declares no feature and can only be enabled as a whole package.
// gamma's one feature stays off on the host, which makes gamma the installed package that must not
// show up in the caps.
void host_mods(const std::filesystem::path& mods)
{
    write_package(mods, { "alpha", "1.0.0", k_alpha_body });
    write_package(mods, { "beta", "1.0.0", "" });
    write_package(mods, { "gamma", "1.0.0", feature("g") });
}

// The guest has a newer alpha selected, other choices, and a package the host lacks.
void guest_mods(const std::filesystem::path& mods)
{
    // The host's packages come first and unchanged, because the guest can only follow the host's
    // plan if alpha 1.0.0 and beta are installed on its side too.
    host_mods(mods);
    write_package(mods, { "alpha", "1.1.0", k_alpha_body });
    write_package(mods, { "delta", "1.0.0", feature("d", true) });
    write_package(mods, { "eps", "1.0.0", "" });
}

// ASSERT_TRUE returns only from this function, so the caller carries on after a recorded failure.
// The error comes in by reference, so the text that the call in the first argument writes is seen
// here whichever argument is evaluated first.
void must(bool ok, const std::string& error) { ASSERT_TRUE(ok) << error; }

// What the lobby host puts into its caps: one entry per enabled package with the text of
// its enabled features and their options, and the portable fingerprint.
PsxLobbyMatchCaps fill_host_caps()
{
    PsxLobbyMatchCaps caps;
    // Zeroing the whole record starts mod_count at 0 and leaves the entries that are not filled
    // below as empty texts.
    std::memset(&caps, 0, sizeof caps);
    caps.v = 1;
    caps.aspect_num = 4;
    caps.aspect_den = 3;
    const ModPackageManager& manager = live().manager;
    for (const auto& entry : manager.catalogue) {
        const ModPackage* p = manager.selected_package(entry.first);
        // A package without a selected version or without an enabled feature gets no entry. On the
        // host this drops gamma, whose feature g is off.
        if (!p || !package_has_enabled_feature(*p))
            continue;
        // The old count is the index and the raised one counts the entries filled: alpha lands in
        // mods[0], beta in mods[1], and mod_count ends at 2.
        PsxLobbyModPkg& mod = caps.mods[caps.mod_count++];
        put_text(mod.id, p->id);
        put_text(mod.ver, p->version);
        put_text(mod.name, p->name);
        // Features are joined by commas, and each may carry "=" and its options as id~value joined
        // by "+". For the host's alpha, base has no options and gives "base"; hud collects
        // "scale~3", then "scale~3+mode~false"; the result is "base,hud=scale~3+mode~false".
        std::string feats;
        for (const ModFeature& f : p->features) {
            // A legacy feature is not written by name. beta therefore keeps its entry with an
            // empty text, and being listed at all is what tells the guest to enable it.
            if (f.legacy || !manager.feature_enabled(p->id, f.id))
                continue;
            std::string options;
            for (const ModOption& o : p->options)
                if (o.feature == f.id)
                    options += (options.empty() ? "" : "+") + o.id + "~" + manager.feature_option_value(p->id, f.id, o.id);
            feats += (feats.empty() ? "" : ",") + f.id + (options.empty() ? "" : "=" + options);
        }
        put_text(mod.feats, feats);
    }
    // The fingerprint covers the selections as they stand now, so every choice must be made before
    // this function is called. It is the value the guest's own resolution has to reproduce.
    put_text(caps.mod_plan_fp, mod_runtime_plan_fingerprint_portable());
    return caps;
}

// Builds both sides once per test. The host runs in a child process, whose memory is not visible
// here, so its caps come back through caps_file. The guest's choices are saved to disk by this
// process, and each as_guest child starts from them again. dir must stay the first member, because
// caps_file and guest are initialised from it.
struct TwoPeers {
    ScratchDir dir;
    std::filesystem::path caps_file = dir / "caps.json";
    std::filesystem::path guest = dir / "guest";
    Json host_caps;

    TwoPeers()
    {
        peer([&] {
            host_mods(dir / "host");
            init_mods(dir / "host");
            std::string e;
            must(live().manager.set_feature_enabled("alpha", "hud", true, &e), e);
            must(live().manager.set_feature_option("alpha", "hud", "scale", "3", &e), e);
            must(live().manager.set_enabled("beta", true, &e), e);
            // The stream is a temporary that is destroyed at the end of this statement, so the
            // file is flushed and closed before the child ends and the parent reads it.
            std::ofstream(caps_file) << caps_json(fill_host_caps()).dump();
        }, "host");
        host_caps = Json::parse(read_file_text(caps_file));
        guest_mods(guest);
        // This manager is a local one working on the guest's folder, not the live one, so the
        // parent's runtime state takes no part in the setup.
        ModPackageManager m(guest);
        std::string e;
        // The chain runs from left to right and stops at the first failure, leaving its text in e.
        // save_state comes last so that state.toml holds all the choices. Each choice differs from
        // the host's: base off, scale 5 instead of 3, gamma and eps on.
        EXPECT_TRUE(m.scan(&e) && m.set_feature_enabled("alpha", "base", false, &e) &&
                    m.set_feature_option("alpha", "hud", "scale", "5", &e) && m.set_feature_enabled("gamma", "g", true, &e) &&
                    m.set_enabled("eps", true, &e) && m.save_state(&e)) << e;
    }
    // Runs the guest's part on caps (the host's, edited) in a child of its own.
    void as_guest(const std::function<void(const PsxLobbyMatchCaps&)>& fn, const std::function<void(Json&)>& edit = {},
                  const std::string& name = "")
    {
        // The edit changes a copy, so one case's damage to the caps does not carry over to the
        // next.
        Json doc = host_caps;
        if (edit)
            edit(doc);
        const PsxLobbyMatchCaps caps = caps_from_json(doc);
        peer([&] {
            init_mods(guest);
            fn(caps);
        }, name);
    }
    std::string state() const { return read_file_text(guest / "state.toml"); }
};

// Gives a reference into doc, so that an edit changes the entry in place. A missing id throws
// instead of returning, because an edit that hit nothing would leave the caps valid and the
// failure case would test something else.
Json& mod_entry(Json& doc, const std::string& id)
{
    for (Json& m : doc["mods"])
        if (m["id"] == id)
            return m;
    throw std::runtime_error("no mod " + id);
}

} // namespace

TEST(NetplayPlans, GuestResolvesTheHostsModsToTheHostsFingerprint)
{
    TwoPeers peers;
    // The caps as the lobby carries them, read by Python's json: the lobby's keys, one entry
    // per enabled package with the text of its enabled features and their options.
    const ProcessRun py = run_process({ "python3", "-c",
        "import json, sys\nd = json.load(open(sys.argv[1]))\n"
        "print(sorted(d), d['v'], [(m['id'], m['ver'], m['feats']) for m in d['mods']], sorted(d['mods'][0]))",
        peers.caps_file.string() });
    ASSERT_EQ(py.status, 0) << py.err;
    // gamma is absent because nothing in it is enabled on the host. beta is listed with an empty
    // feature text. The printed key lists are sorted, so the order in which the JSON was written
    // does not matter.
    EXPECT_EQ(py.out, "['aspect_den', 'aspect_num', 'mod_plan_fp', 'mods', 'v'] 1 [('alpha', '1.0.0', "
                      "'base,hud=scale~3+mode~false'), ('beta', '1.0.0', '')] "
                      "['builtin', 'feats', 'id', 'name', 'size', 'ver']\n");
    const std::string host_fp = peers.host_caps["mod_plan_fp"];
    ASSERT_EQ(host_fp.size(), 64u);
    const std::string state_before = peers.state();

    peers.as_guest([&](const PsxLobbyMatchCaps& c) {
        // A copy taken before the commit, to be compared with the selections once the match has
        // ended.
        const ModSelections offline = live().manager.selections;
        std::string error;
        ASSERT_TRUE(mod_runtime_commit_for_netplay_with(&c, "", &error)) << error;
        EXPECT_EQ(mod_runtime_session_plan_fp(), host_fp);
        EXPECT_EQ(mod_runtime_fingerprint(), host_fp);
        const ModPackageManager& m = live().manager;
        // Each value here had to change from the guest's own: alpha goes from 1.1.0 back to 1.0.0,
        // base from off to on, and scale from 5 to 3.
        EXPECT_EQ(m.selected_package("alpha")->version, "1.0.0");
        EXPECT_TRUE(m.feature_enabled("alpha", "base") && m.feature_enabled("alpha", "hud"));
        EXPECT_EQ(m.feature_option_value("alpha", "hud", "scale"), "3");
        EXPECT_FALSE(m.feature_enabled("gamma", "g")) << "a package the host does not list ends off";
        EXPECT_FALSE(m.feature_enabled("delta", "d"));
        EXPECT_FALSE(package_has_enabled_feature(*m.selected_package("eps"))) << "nor a legacy one";
        EXPECT_TRUE(package_has_enabled_feature(*m.selected_package("beta")));
        EXPECT_EQ(peers.state(), state_before) << "a netplay plan is never saved";

        // A rematch commits again and keeps the first backup; the match's end restores it.
        ASSERT_TRUE(mod_runtime_commit_for_netplay_with(&c, "", &error)) << error;
        // Two commits came before this one end. Had the second taken a fresh backup, it would have
        // stored the host's choices, and the comparison with offline would fail.
        mod_runtime_end_netplay();
        EXPECT_EQ(live().manager.selections, offline);
        EXPECT_EQ(mod_runtime_session_plan_fp(), "");
        EXPECT_FALSE(live().plan.ok) << "the next offline commit installs the restored plan";
        // Ending the match also resolves the restored selections again, so last_resolution
        // describes the offline choices although no plan is installed yet.
        EXPECT_TRUE(live().last_resolution.ok);
        const std::string shown = live().last_resolution.fingerprint;
        mod_runtime_end_netplay(); // nothing saved: nothing changes
        EXPECT_EQ(live().manager.selections, offline);
        EXPECT_EQ(live().last_resolution.fingerprint, shown);
    });
}

TEST(NetplayPlans, FailedGuestCommitsLeaveManagerAndStateFileAlone)
{
    TwoPeers peers;
    const std::string host_fp = peers.host_caps["mod_plan_fp"];
    const std::string state_before = peers.state();
    // The expected error is a function because one of the texts has to be asked of the manager
    // inside the child. A null function marks the mismatch case, whose text contains a fingerprint
    // not known beforehand and is checked in pieces.
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        std::function<std::string()> error;
    };
    // The cases fail at different stages: while applying a feature, a version or a package, while
    // comparing fingerprints, and on a missing fingerprint. In the mismatch case scale~4 is a
    // valid choice, so the guest resolves a complete plan and only then finds that it differs from
    // the host's, which was made with scale 3.
    const Case cases[] = {
        { "unknown feature", [](Json& d) { mod_entry(d, "alpha")["feats"] = "base,zz=q~1"; },
            [] { return std::string("alpha: unknown netplay feature zz"); } },
        { "version not installed", [](Json& d) { mod_entry(d, "alpha")["ver"] = "9.9.9"; },
            [] {
                // The probe is a copy, so asking it for the version that is not installed leaves
                // the live selections alone. Its own message is expected back from the commit, and
                // the fixed text stands in only when the manager gives none.
                ModPackageManager probe = live().manager;
                std::string why;
                EXPECT_FALSE(probe.select_version("alpha", "9.9.9", &why));
                return why.empty() ? std::string("alpha 9.9.9 is not installed") : why;
            } },
        { "package not installed", [](Json& d) { d["mods"].push_back({ { "id", "omega" }, { "ver", "" },
                                                     { "name", "" }, { "feats", "" }, { "builtin", 0 }, { "size", 0 } }); },
            [] { return std::string("omega is not installed"); } },
        { "fingerprint mismatch", [](Json& d) { mod_entry(d, "alpha")["feats"] = "base,hud=scale~4"; }, nullptr },
        { "missing fingerprint", [](Json& d) { d["mod_plan_fp"] = ""; },
            [] { return std::string("Netplay mod plan is missing its fingerprint."); } },
    };
    for (const Case& c : cases) {
        peers.as_guest([&](const PsxLobbyMatchCaps& caps) {
            const ModSelections offline = live().manager.selections;
            // A marker that no commit would produce. It must survive, which shows that a failed
            // commit neither clears nor replaces the session's fingerprint.
            mod_runtime_set_session_plan_fp("before");
            std::string error;
            const bool ok = mod_runtime_commit_for_netplay_with(&caps, "", &error);
            EXPECT_FALSE(ok);
            if (c.error) {
                EXPECT_EQ(error, c.error()) << c.name;
            } else {
                // The local selections the caps gave are gone again; their fingerprint differs.
                const std::string prefix = "this machine resolves the session's mods differently from the host (host " +
                                           host_fp.substr(0, 16) + ", here ";
                // After the prefix come 16 characters of this machine's fingerprint and the
                // closing bracket, 16 + 1 = 17. Stopping here on a wrong length also keeps the
                // substr and back calls below within the text.
                ASSERT_EQ(error.size(), prefix.size() + 17) << error;
                EXPECT_EQ(error.substr(0, prefix.size()), prefix);
                EXPECT_NE(error.substr(prefix.size(), 16), host_fp.substr(0, 16));
                EXPECT_EQ(error.back(), ')');
            }
            EXPECT_EQ(live().manager.selections, offline) << c.name;
            EXPECT_EQ(mod_runtime_session_plan_fp(), "before") << c.name;
            EXPECT_FALSE(live().plan.ok);
        }, c.edit, c.name);
        // Read by the parent after the child has ended, so a write made as late as the child's
        // exit would be noticed as well.
        EXPECT_EQ(peers.state(), state_before) << c.name;
    }
}

TEST(NetplayPlans, CapsWithoutModsGiveAVanillaSession)
{
    TwoPeers peers;
    peers.as_guest([](const PsxLobbyMatchCaps& caps) {
        std::string error;
        // An offline commit comes first so that there is an installed plan for the vanilla session
        // to remove; otherwise the check that plan.ok is false would hold without the commit doing
        // anything.
        ASSERT_TRUE(mod_runtime_commit(std::filesystem::path(), &error, false)) << error;
        ASSERT_TRUE(live().plan.ok);
        mod_runtime_set_session_plan_fp("stale");
        testing::internal::CaptureStdout();
        ASSERT_TRUE(mod_runtime_commit_for_netplay_with(&caps, "", &error)) << error;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "corvane: mods cleared for netplay (vanilla session)\n");
        EXPECT_EQ(mod_runtime_session_plan_fp(), "");
        EXPECT_FALSE(live().plan.ok);
        // No lobby match (v 0): the LAN plan.
        PsxLobbyMatchCaps none = caps;
        // Only v changes, and the same empty mod list is now ignored. The 64 characters show that
        // the plan came from this machine's own mods, where the empty list had given no
        // fingerprint.
        none.v = 0;
        ASSERT_TRUE(mod_runtime_commit_for_netplay_with(&none, "", &error)) << error;
        EXPECT_EQ(mod_runtime_session_plan_fp().size(), 64u);
    }, [](Json& d) { d["mods"] = Json::array(); });
}

TEST(NetplayPlans, LanPlanNeedsAVerifiedPortableFingerprint)
{
    ScratchDir dir;
    const std::filesystem::path disc = effective_file("eff.iso");
    // The hash is computed from the disc file itself and written into the manifest below, so
    // pinned matches exactly this disc.
    std::string disc_sha;
    ASSERT_TRUE(disc_content_sha256(disc, disc_sha, nullptr));
    write_package(dir / "mods", { "alpha", "1.0.0", k_alpha_body });
    // "pinned" targets only this disc, and "needs" depends on it: without the disc's hash the
    // plan does not resolve, so there is no portable fingerprint.
    write_file(dir / "mods2" / "installed" / "pinned" / "1.0.0" / "manifest.toml",
               "format_version = 10\nid = \"pinned\"\nversion = \"1.0.0\"\nname = \"P\"\n\n[[target]]\n"
               "game_id = \"SLUS-00001\"\ndisc_sha256 = \"" + disc_sha + "\"\n");
    write_file(dir / "mods2" / "installed" / "needs" / "1.0.0" / "manifest.toml",
               "format_version = 10\nid = \"needs\"\nversion = \"1.0.0\"\nname = \"N\"\n\n[[target]]\n"
               "game_id = \"SLUS-00001\"\n\n[[dependency]]\nid = \"pinned\"\n");
    peer([&] {
        init_mods(dir / "mods");
        std::string error;
        ASSERT_TRUE(mod_runtime_commit_for_direct_netplay(disc, &error)) << error;
        EXPECT_EQ(mod_runtime_session_plan_fp(), mod_runtime_plan_fingerprint_portable());
        EXPECT_EQ(mod_runtime_session_plan_fp().size(), 64u);
        EXPECT_TRUE(live().plan.ok);
        EXPECT_TRUE(live().manager.feature_enabled("alpha", "base"));
    });
    peer([&] {
        init_mods(dir / "mods2");
        std::string error;
        must(live().manager.set_enabled("pinned", true, &error), error);
        must(live().manager.set_enabled("needs", true, &error), error);
        // Taken after both packages are enabled, as these are the choices that the refused commit
        // has to leave in place.
        const ModSelections offline = live().manager.selections;
        mod_runtime_set_session_plan_fp("before");
        // With the disc at hand the plan resolves, since pinned's hash matches. The portable
        // fingerprint is worked out without that hash, finds the dependency of needs unmet and
        // stays missing. So the refusal comes after the plan is committed, and only the session's
        // part is given up.
        EXPECT_FALSE(mod_runtime_commit_for_direct_netplay(disc, &error));
        EXPECT_EQ(error, "LAN mods did not produce a verified content fingerprint.");
        EXPECT_EQ(mod_runtime_session_plan_fp(), "before");
        EXPECT_EQ(live().manager.selections, offline);
        EXPECT_TRUE(live().plan.ok) << "the plan committed stays committed";
        // A rematch keeps the first backup it finds. One left over here would be restored at the
        // end of a later match in place of the selections made since.
        EXPECT_FALSE(mod_live::offline_manager_before_netplay().has_value());
    });
}

namespace {

// The callbacks are plain function pointers and cannot capture anything, so they count in
// variables at namespace scope.
int s_hook_calls, s_vblank_calls;
void view_hook(CPUState*, uint32_t) { s_hook_calls++; }
void view_vblank(void) { s_vblank_calls++; }
void nothing(void) {}

// The values follow the field order of ModResolution::Plugin: id, package, feature, and then the
// local-view and input marks. Two plugins of the same feature get the same id, as B's do below.
ModResolution::Plugin plug(const std::string& package, const std::string& feature, bool view, bool input)
{
    return { "p." + package + feature, package, feature, view, input };
}

} // namespace

TEST(NetplayPlans, OwnViewKeysExcludeSharedEffects)
{
    ModResolution plan;
    // A feature is kept when all its plugins are view or input ones and it has no shared effect.
    // A/a and C/c pass. A/w falls to its executable write, E/e to its disc overlay, and B/b to its
    // second plugin, which has neither mark. A/a stays although A/w goes, so writes count per
    // feature and not per package.
    plan.plugins = { plug("A", "a", true, false), plug("A", "w", true, false), plug("B", "b", false, true),
        plug("B", "b", false, false), plug("C", "c", false, true), plug("D", "legacy", true, false),
        plug("E", "e", true, false) };
    plan.writes.push_back(disc_write(ModPatchTarget::main_exe, 0x80010000, { 0 }, { 1 }));
    plan.writes.back().package_id = "A";
    plan.writes.back().feature_id = "w";
    plan.overlays.push_back(disc_overlay(ModPatchTarget::disc_user, 0, { 1 }));
    plan.overlays.back().package_id = "E";
    plan.overlays.back().feature_id = "e";
    // The derived disc names only its package and no feature, and D/legacy is expected to be left
    // out although its plugin is a view one.
    plan.derived_discs.emplace_back();
    plan.derived_discs.back().package_id = "D";
    EXPECT_EQ(mod_runtime_netplay_view_features(plan), (std::vector<std::string>{ "A/a", "C/c" }));
}

TEST(NetplayPlans, OwnViewPlanKeepsLocalViewPluginsAndRunsHooksOnlyInALocalView)
{
    peer([] {
        // Empties the registry first, so that only the five registrations below can answer to the
        // ids in the manifests.
        mod_clear_plugins_for_tests();
        ASSERT_EQ(psx_mod_register_function_entry_plugin("test.view", 0x80010100, view_hook), 1);
        ASSERT_EQ(psx_mod_register_vblank_plugin("test.view", view_vblank), 1);
        ASSERT_EQ(psx_mod_register_activation_plugin("test.shared", nothing), 1);
        ASSERT_EQ(psx_mod_register_activation_plugin("test.pad", nothing), 1);
        ASSERT_EQ(psx_mod_register_activation_plugin("test.plain", nothing), 1);
        ScratchDir dir;
        // Its skin has no declared digest: fine for an own-view plan, which agrees nothing.
        write_package(dir / "mods", { "view", "1.0.0", feature("v", true) + plugin("v", "test.view", "local_view") +
            "[[resource]]\nfeature = \"v\"\nid = \"skin\"\nlabel = \"Skin\"\ndefault = \"skin.png\"\n\n" });
        write_file(dir / "mods" / "installed" / "view" / "1.0.0" / "skin.png", std::string("png"));
        // The plugin of shared is marked local_view, but the same feature also patches the
        // executable, which both players would have to share. That one write costs the feature its
        // place in the plan.
        write_package(dir / "mods", { "shared", "1.0.0",
            feature("s", true) + plugin("s", "test.shared", "local_view") + exe_patch("s") });
        write_package(dir / "mods", { "plain", "1.0.0", feature("x", true) + plugin("x", "test.plain") });
        init_mods(dir / "mods");
        const ModSelections offline = live().manager.selections;
        // Starts with old text to show that a successful commit clears the error.
        std::string error = "old";
        testing::internal::CaptureStdout();
        ASSERT_TRUE(mod_runtime_commit_netplay_view("", &error));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "corvane: mods cleared for netplay (vanilla session)\n"
                  "corvane: netplay keeps view/v for this player's own view only\n");
        EXPECT_EQ(error, "");
        ASSERT_TRUE(live().plan.ok);
        // Of three enabled packages only view is left: shared goes because of its patch, and plain
        // because its plugin carries no local_view mark.
        ASSERT_EQ(live().plan.plugins.size(), 1u);
        EXPECT_EQ(live().plan.plugins[0].id, "test.view");
        EXPECT_TRUE(live().plan.writes.empty()) << "the executable writer is dropped";
        ASSERT_EQ(live().plan.resources.size(), 1u);
        EXPECT_TRUE(mod_runtime_netplay_view_active());
        EXPECT_FALSE(mod_runtime_netplay_input_active());
        EXPECT_EQ(live().manager.selections, offline) << "the filter works on a copy";
        EXPECT_FALSE(mod_runtime_snapshot_package_active("view")) << "own-view plans keep nothing in snapshots";

        // Hooks run only while a local view is drawn; vblank callbacks not at all.
        mod_runtime_activate_plugins();
        static CPUState cpu;
        s_hook_calls = s_vblank_calls = 0;
        psx_mod_function_entry(&cpu, 0x80010100);
        mod_runtime_on_vblank();
        EXPECT_EQ(s_hook_calls, 0);
        // Raised by hand in place of a render pass and put back to 0 right after the calls, so
        // that the commits below run outside a local view again.
        s_local_scope = 1; // as a local-view render pass does
        psx_mod_function_entry(&cpu, 0x80010100);
        mod_runtime_on_vblank();
        s_local_scope = 0;
        EXPECT_EQ(s_hook_calls, 1);
        EXPECT_EQ(s_vblank_calls, 0);

        // An input plugin makes the plan an input one too.
        write_package(dir / "mods", { "pad", "1.0.0", feature("p", true) + plugin("p", "test.pad", "input") });
        // The folder is read again because pad was written after the first init_mods. The plan
        // then holds two plugins, test.view and test.pad.
        init_mods(dir / "mods");
        ASSERT_TRUE(mod_runtime_commit_netplay_view("", &error));
        EXPECT_EQ(live().plan.plugins.size(), 2u);
        EXPECT_TRUE(mod_runtime_netplay_input_active());
        // With no own-view feature the session is vanilla.
        write_package(dir / "only", { "plain", "1.0.0", feature("x", true) + plugin("x", "test.plain") });
        init_mods(dir / "only");
        ASSERT_TRUE(mod_runtime_commit_netplay_view("", &error));
        EXPECT_FALSE(live().plan.ok);
        // The flag was true after the commits above, so this shows that a session without own-view
        // features turns it off again.
        EXPECT_FALSE(mod_runtime_netplay_view_active());
    });
}

TEST(NetplayPlans, PeerTextsAreReadWithinTheirFields)
{
    // A peer's caps with texts that fill their fields without a terminator and a mod count
    // beyond the record: read within the record, refused by name.
    ScratchDir dir;
    write_package(dir / "mods", { "alpha", "1.0.0", k_alpha_body });
    peer([&] {
        init_mods(dir / "mods");
        PsxLobbyMatchCaps caps;
        // The fill also overwrites the numeric fields, so v and mod_count have to be set after it.
        std::memset(&caps, 'x', sizeof caps);
        caps.v = 1;
        caps.mod_count = 1000;
        for (PsxLobbyModPkg& m : caps.mods)
            m.ver[0] = 0; // no version to select: the package itself is looked up
        std::string error;
        EXPECT_FALSE(mod_runtime_commit_for_netplay_with(&caps, "", &error));
        // The 96 letters are the whole id field. Reading stops at the field's end although no
        // terminator is there, and does not run on into the x's of the next field.
        EXPECT_EQ(error, std::string(96, 'x') + " is not installed");
        EXPECT_EQ(mod_runtime_session_plan_fp(), "");
        // A negative count is taken as an empty list. The fingerprint field is still full of x's,
        // and the commit succeeds without comparing it.
        caps.mod_count = -5;
        EXPECT_TRUE(mod_runtime_commit_for_netplay_with(&caps, "", &error)) << "no mods: a vanilla session";
        // Without a mods folder in use the LAN plan agrees nothing.
        live().initialized = false;
        // The marker shows that success without a mods folder also clears the fingerprint of an
        // earlier session.
        mod_runtime_set_session_plan_fp("stale");
        EXPECT_TRUE(mod_runtime_commit_for_direct_netplay("", &error));
        EXPECT_EQ(mod_runtime_session_plan_fp(), "");
        EXPECT_TRUE(mod_runtime_commit_netplay_view("", &error));
        EXPECT_FALSE(mod_runtime_netplay_view_active());
        // Without a title profile the title plan is a vanilla session.
        EXPECT_TRUE(mod_runtime_commit_netplay_with(nullptr, "", &error));
        EXPECT_EQ(psx_mod_netplay_is_active(), 0);
    });
}
