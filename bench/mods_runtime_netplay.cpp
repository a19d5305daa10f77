// The mod runtime's netplay and launcher paths: a lobby guest's commit of a host plan of 12
// mods (the host's versions selected, the agreement passes, features and options applied,
// then the plan resolved and proved by its fingerprint), and one launcher edit (an option
// set, "state.toml" saved, the shown plan re-resolved) in a folder of 50 packages.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/lobby/lobby_client.h"
#include "tests/support/files.h"

namespace {

using namespace CorvaneV4;

// Package i: features a (on) and b, each with an integer option, b with a switch too.
void write_packages(const std::filesystem::path& mods, int count)
{
    for (int i = 0; i < count; i++) {
        char id[16];
        std::snprintf(id, sizeof id, "pkg%02d", i);
        std::string body = std::string("format_version = 10\nid = \"") + id +
                           "\"\nversion = \"1.0.0\"\nname = \"P\"\n\n[[target]]\ngame_id = \"SLUS-00001\"\n\n";
        for (const char* f : { "a", "b" })
            body += std::string("[[feature]]\nid = \"") + f + "\"\nname = \"F\"\ndefault_enabled = " +
                    (*f == 'a' ? "true" : "false") + "\n\n[[option]]\nfeature = \"" + f +
                    "\"\nid = \"level\"\nlabel = \"L\"\ntype = \"integer\"\ndefault = 1\nmin = 0\nmax = 9\n\n";
        write_file(mods / "installed" / id / "1.0.0" / "manifest.toml", body);
    }
}

void init(const std::filesystem::path& mods, benchmark::State& state)
{
    std::string error;
    if (!mod_runtime_initialize(mods, "SLUS-00001", 0x80010000, "", error))
        state.SkipWithError(error.c_str());
}

void BM_LobbyGuestCommitTwelveMods(benchmark::State& state)
{
    ScratchDir dir;
    write_packages(dir / "mods", 12);
    init(dir / "mods", state);
    // The host uses both features of every package, level 3 on b.
    static PsxLobbyMatchCaps caps;
    std::memset(&caps, 0, sizeof caps);
    caps.v = 1;
    caps.mod_count = 12;
    ModPackageManager& m = mod_live::runtime_mods().manager;
    for (int i = 0; i < 12; i++) {
        std::snprintf(caps.mods[i].id, sizeof caps.mods[i].id, "pkg%02d", i);
        std::snprintf(caps.mods[i].ver, sizeof caps.mods[i].ver, "1.0.0");
        std::snprintf(caps.mods[i].feats, sizeof caps.mods[i].feats, "a=level~1,b=level~3");
        m.set_feature_enabled(caps.mods[i].id, "b", true);
        m.set_feature_option(caps.mods[i].id, "b", "level", "3");
    }
    std::snprintf(caps.mod_plan_fp, sizeof caps.mod_plan_fp, "%s", mod_runtime_plan_fingerprint_portable().c_str());
    const ModPackageManager offline = [&] {
        ModPackageManager o = m;
        for (int i = 0; i < 12; i++)
            o.set_feature_enabled(caps.mods[i].id, "b", false);
        return o;
    }();
    for (auto _ : state) {
        state.PauseTiming();
        m = offline;
        mod_runtime_set_session_plan_fp("");
        state.ResumeTiming();
        std::string error;
        if (!mod_runtime_commit_for_netplay_with(&caps, "", &error))
            state.SkipWithError(error.c_str());
    }
    // The plan the commits ran: the host's twelve packages, proved against its fingerprint.
    if (!mod_live::runtime_mods().plan.ok || mod_live::runtime_mods().plan.packages.size() != 12 ||
        mod_runtime_fingerprint() != caps.mod_plan_fp)
        state.SkipWithError("the guest did not commit the host's plan");
    mod_live::runtime_mods().initialized = false;
}
BENCHMARK(BM_LobbyGuestCommitTwelveMods)->Unit(benchmark::kMillisecond);

void BM_LauncherEditFiftyPackages(benchmark::State& state)
{
    ScratchDir dir;
    write_packages(dir / "mods", 50);
    init(dir / "mods", state);
    mod_live::runtime_mods().hashed_disc_path = dir / "disc.bin"; // edits re-resolve the shown plan
    const SkiffLauncherCModProvider* p = mod_runtime_launcher_provider();
    int i = 0;
    for (auto _ : state) {
        const char value[2] = { char('0' + (i++ & 7)), 0 };
        if (!p->feature_set_option(p->user, "pkg25", "a", "level", value))
            state.SkipWithError(p->error(p->user));
    }
    mod_live::runtime_mods().initialized = false;
}
BENCHMARK(BM_LauncherEditFiftyPackages)->Unit(benchmark::kMillisecond);

} // namespace
