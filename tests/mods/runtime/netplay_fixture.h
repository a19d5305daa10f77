// Mods folders for the netplay plan and launcher provider tests: manifests written as TOML
// text (features, options, plugins, executable patches), the live state initialised over
// such a folder, lobby caps as the lobby's JSON keys, and pieces run in a child process
// (the title profile is registered once per process, and each peer is its own process).
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/lobby/lobby_client.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

using Json = nlohmann::json;

namespace netplay_test {

inline std::string q(const std::string& s) { return "\"" + s + "\""; }

struct Pkg {
    std::string id;
    std::string version = "1.0.0";
    std::string body; // feature, option, plugin and patch tables
};

inline std::string feature(const std::string& id, bool on = false, const std::string& extra = "")
{
    return "[[feature]]\nid = " + q(id) + "\nname = " + q("Feature " + id) + "\ndefault_enabled = " +
           (on ? "true" : "false") + "\n" + extra + "\n";
}

inline std::string int_option(const std::string& feature, const std::string& id, int fallback, int lo = 0,
                              int hi = 9, const std::string& extra = "")
{
    return "[[option]]\n" + (feature.empty() ? std::string() : "feature = " + q(feature) + "\n") + "id = " + q(id) +
           "\nlabel = " + q("Option " + id) + "\ntype = \"integer\"\ndefault = " + std::to_string(fallback) +
           "\nmin = " + std::to_string(lo) + "\nmax = " + std::to_string(hi) + "\n" + extra + "\n";
}

inline std::string bool_option(const std::string& feature, const std::string& id, bool fallback,
                               const std::string& extra = "")
{
    return "[[option]]\n" + (feature.empty() ? std::string() : "feature = " + q(feature) + "\n") + "id = " + q(id) +
           "\nlabel = " + q("Option " + id) + "\ntype = \"boolean\"\ndefault = " + (fallback ? "true" : "false") +
           "\n" + extra + "\n";
}

inline std::string plugin(const std::string& feature, const std::string& id, const std::string& netplay = "")
{
    return "[[plugin]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\n" +
           (netplay.empty() ? std::string() : "netplay = " + q(netplay) + "\n") + "\n";
}

inline std::string exe_patch(const std::string& feature, const std::string& replace = "01")
{
    return "[[patch]]\nfeature = " + q(feature) + "\ntarget = \"main_exe\"\naddress = 0x80010000\n"
           "expected = \"00\"\nreplace = " + q(replace) + "\n\n";
}

inline void write_package(const std::filesystem::path& mods, const Pkg& p, const std::string& origin = "installed")
{
    write_file(mods / origin / p.id / p.version / "manifest.toml",
               "format_version = 10\nid = " + q(p.id) + "\nversion = " + q(p.version) + "\nname = " +
                   q("Package " + p.id) + "\nauthor = \"Ann\"\n\n[[target]]\ngame_id = \"SLUS-00001\"\n\n" + p.body);
}

// Initialises the live state over the folder (no executable, no disc).
inline void init_mods(const std::filesystem::path& mods)
{
    std::string error;
    ASSERT_TRUE(CorvaneV4::mod_runtime_initialize(mods, "SLUS-00001", 0x80010000, "", error)) << error;
}

inline CorvaneV4::mod_live::RuntimeMods& live() { return CorvaneV4::mod_live::runtime_mods(); }

// Runs fn in a child process; true when it finished without a failed expectation.
inline bool in_peer(const std::function<void()>& fn)
{
    return in_child([&] {
        fn();
        return !::testing::Test::HasFailure();
    }, false) == 1;
}

// The same as an expectation of the calling test (the child's failures are printed above).
inline void peer(const std::function<void()>& fn, const std::string& name = "")
{
    EXPECT_TRUE(in_peer(fn)) << "a child process failed " << name;
}

template <size_t N>
void put_text(char (&field)[N], const std::string& text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

// The caps as the lobby's JSON keys, and back.
Json caps_json(const PsxLobbyMatchCaps& caps);
PsxLobbyMatchCaps caps_from_json(const Json& doc);

} // namespace netplay_test
