// What the localisation and resident-loader tests share: the Python ARC reference
// (velk_arc.py), SHA-256 of bytes, a halt run in a child process with its run report's
// reason, and complete file tables for a synthetic disc installed for the test's length.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/features/velk_arc.h"
#include "game/features/velk_quirks.h"
#include "mods/packages/mod_resolution.h"
#include "mods/runtime/mod_disc.h"
#include "mods/runtime/mod_live.h"
#include "platform/plat_sha256_file.h"
#include "tests/game/features/velk_disc_tables.h"
#include "tests/support/files.h"
#include "tests/support/mod_counter.h"
#include "tests/support/process_run.h"

inline const char* velk_arc_py() { return CORVANE_SOURCE_DIR "/tests/game/features/velk_arc.py"; }

inline std::string sha256_hex(const uint8_t* data, size_t n)
{
    uint8_t d[32];
    EXPECT_EQ(plat_sha256_bytes(data, n, d), PLAT_SHA256_OK);
    std::string out;
    char two[3];
    for (uint8_t b : d) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}
inline std::string sha256_hex(const std::vector<uint8_t>& v) { return sha256_hex(v.data(), v.size()); }

// The Python packer's file for members (written into dir), or its error text.
inline std::vector<uint8_t> python_pack(const ScratchDir& dir, const std::vector<VelkLanguage::Member>& members,
                                        const std::vector<uint8_t>& header, std::string* error = nullptr)
{
    std::vector<std::string> argv = {"python3", velk_arc_py(), "pack", (dir / "py.arc").string()};
    if (!header.empty()) {
        write_file(dir / "header.bin", header);
        argv.insert(argv.end(), {"--header", (dir / "header.bin").string()});
    }
    for (size_t i = 0; i < members.size(); i++) {
        const std::filesystem::path p = dir / ("m" + std::to_string(i));
        write_file(p, members[i].data);
        argv.push_back(std::to_string(members[i].id) + ":" + p.string());
    }
    const ProcessRun run = run_process(argv);
    if (error)
        *error = run.status == 0 ? "" : run.out.substr(0, run.out.find('\n'));
    return run.status == 0 ? read_file_bytes(dir / "py.arc") : std::vector<uint8_t>();
}

struct HaltResult {
    int status = -1;
    std::string reason; // the run report's
};

// Runs fn in a child process in dir (so its run report lands there); a child that returns
// from fn exits with status 0.
inline HaltResult halt_in_child(const ScratchDir& dir, const std::function<void()>& fn)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0)
            _exit(3);
        fn();
        std::fflush(nullptr);
        _exit(0);
    }
    int st = 0;
    HaltResult r;
    if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    const std::filesystem::path report = dir / "psx_last_run_report.json";
    if (std::filesystem::exists(report))
        r.reason = nlohmann::json::parse(read_file_text(report)).value("reason", "");
    return r;
}

// Complete tables: the reference paths and kinds, with the given rows' values filled in and
// every other row's known as zeros; installed until the object goes.
class InstalledTables {
public:
    InstalledTables()
    {
        t_ = velk_reference_tables();
        for (uint32_t i = 0; i < k_velk_file_count; i++) {
            t_.VELKFiles[i].size = 0;
            t_.VELKFileContracts[i].sector = t_.VELKFileContracts[i].size = t_.VELKFileContracts[i].first_word = 0;
        }
        velk_install_tables(&t_);
    }
    ~InstalledTables() { velk_install_tables(nullptr); }
    VelkTables& tables() { return t_; }

private:
    VelkTables t_;
};

inline std::filesystem::path velk_disc(const std::string& name)
{
    return std::filesystem::path(CORVANE_TEST_VELK_DIR) / name;
}

inline nlohmann::json velk_disc_refs() { return nlohmann::json::parse(read_file_text(velk_disc("refs.json"))); }

// The disc's own values in every row of the installed tables.
inline void fill_tables_from_disc(VelkTables& t, const nlohmann::json& refs, std::vector<std::string>& digests)
{
    const char* missing = velk_fill_tables_from_refs(t, refs, digests);
    EXPECT_EQ(missing, nullptr) << "no extent for " << missing;
}

// The localisation packages in the live mods folder (their features only, so the plans the
// tests install can carry option values), scanned again and the disc committed again.
inline void velk_scan_packages(const std::filesystem::path& mods, const std::filesystem::path& disc)
{
    const std::pair<const char*, std::vector<const char*>> packages[] = {
        {"velk.localization", {"translation", "japanese-media"}}, {"velk.japanese-fmvs", {"japanese-fmvs"}}};
    for (const auto& [id, features] : packages) {
        std::string text = std::string("format_version = 10\nid = \"") + id +
                           "\"\nversion = \"1.0.0\"\nname = \"Velk\"\nauthor = \"Ann\"\n\n[[target]]\n"
                           "game_id = \"SLUS-00001\"\n\n";
        for (const char* f : features)
            text += std::string("[[feature]]\nid = \"") + f + "\"\nname = \"" + f + "\"\ndefault_enabled = false\n\n";
        write_file(mods / "installed" / id / "1.0.0" / "manifest.toml", text);
    }
    std::string error;
    ASSERT_TRUE(CorvaneV4::mod_runtime_initialize(mods, "SLUS-00001", 0x80010000, "", error)) << error;
    ASSERT_TRUE(CorvaneV4::mod_runtime_commit(disc, &error, true)) << error;
}

// Option values of a plan's package feature.
inline void velk_set_option(CorvaneV4::ModResolution& plan, const std::string& package, const std::string& feature,
                            const std::string& option, const std::string& value)
{
    plan.selections[package].features[feature].values[option] = value;
}

inline std::vector<uint8_t> unhex(const std::string& h)
{
    std::vector<uint8_t> out;
    for (size_t k = 0; k + 1 < h.size(); k += 2)
        out.push_back(uint8_t(std::stoul(h.substr(k, 2), nullptr, 16)));
    return out;
}

// Japanese donor discs by variant (velk_donor.py), built once per process and removed when
// it exits (not when a child of halt_in_child does).
inline const ScratchDir& velk_donor(const std::string& variant)
{
    static auto* built = new std::map<std::string, std::unique_ptr<ScratchDir>>;
    static const pid_t owner = getpid();
    static const int cleanup = std::atexit([] {
        if (getpid() == owner)
            delete built;
    });
    (void)cleanup;
    std::unique_ptr<ScratchDir>& d = (*built)[variant];
    if (!d) {
        d = std::make_unique<ScratchDir>();
        const ProcessRun r = run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/features/velk_donor.py",
                                          CORVANE_DISC_MKRAW, d->path().string(), variant});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    return *d;
}
