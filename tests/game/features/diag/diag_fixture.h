// What the diagnostics plugin's tests share: the co-op fixture's stand-in game (its pad-read
// routine at 0x80012328, called by a script of op-1 calls), a committed plan with the
// packages "velk.coop" and "velk.diagnostics", the application directory in the scratch
// folder, a seeded game state written as the model session_check.py rebuilds, and the
// session folders and standard error the plugin leaves.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/features/diag/velk_diag_plugin.h"
#include "game/features/velk_diagnostics.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/mod_counter.h"
#include "tests/support/process_run.h"
#include "runtime/ports/sio_pad.h"

inline constexpr u32 k_pad_read = 0x80012328u;

struct DiagPlan {
    std::map<std::string, std::string> options;
    std::vector<std::string> plugins = {"velk.diagnostics"};
    std::string fingerprint = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    bool coop_feature_off = false; // other mod choices: the selections resolve to another plan
    bool coop_package = true;      // "velk.coop" among the plan's packages
};

class DiagTest : public CoopTest {
protected:
    std::filesystem::path app;
    nlohmann::json model;

    void SetUp() override
    {
        CoopTest::SetUp();
        ASSERT_EQ(velk_register_diagnostics(), 1);
        app = dir / "app";
        std::filesystem::create_directories(app);
        velk_diagnostics_set_application_directory_for_tests(app.string());
        unsetenv("VELK_DIAGNOSTIC_REPLAY");
        unsetenv("VELK_DIAGNOSTIC_BASELINE");
    }
    void TearDown() override
    {
        velk_diagnostics_reset(); // joins a running writer
        velk_diagnostics_set_application_directory_for_tests("");
        unsetenv("VELK_DIAGNOSTIC_REPLAY");
        unsetenv("VELK_DIAGNOSTIC_BASELINE");
        CoopTest::TearDown();
    }

    void commit_diag(const DiagPlan& p = {})
    {
        const std::map<std::string, std::string> features = {{"velk.coop", "coop"},
                                                             {"velk.diagnostics", "diagnostics"}};
        install_packages(features);
        if (HasFatalFailure())
            return;
        std::string error;
        CorvaneV4::ModResolution plan;
        plan.ok = true;
        plan.fingerprint = p.fingerprint;
        CorvaneV4::ModPackageManager& root = CorvaneV4::mod_runtime_root();
        if (p.coop_feature_off)
            ASSERT_TRUE(root.set_feature_enabled("velk.coop", "coop", false, &error)) << error;
        for (const auto& [id, feature] : features)
            if (p.coop_package || id != "velk.coop")
                plan.packages.push_back(root.selected_package(id));
        for (const std::string& id : p.plugins)
            plan.plugins.push_back({id, id, features.at(id), false, false});
        plan.selections["velk.coop"].features["coop"].values = p.options;
        ASSERT_TRUE(CorvaneV4::mod_live::install_plan(std::move(plan), false, false, &error)) << error;
        ASSERT_EQ(psx_mod_memory_reset_session(), 1);
        ASSERT_EQ(mod_texture_banks_reset_session(), 1);
        CorvaneV4::mod_runtime_activate_plugins();
    }

    // A known game state (the same for every seed value) in RAM and in the model.
    void seed_state(u32 seed = 7)
    {
        std::mt19937 rng(seed);
        auto fill = [&](u32 address, u32 n) {
            std::vector<u8> bytes(n);
            for (u8& b : bytes)
                b = u8(rng());
            for (u32 i = 0; i < n; i++)
                poke(address + i, bytes[i]);
            return bytes;
        };
        auto hex = [](const std::vector<u8>& b) {
            static const char d[] = "0123456789abcdef";
            std::string s;
            for (u8 v : b)
                s += {d[v >> 4], d[v & 15]};
            return s;
        };
        model = nlohmann::json::object();
        model["progress"] = hex(fill(0x801721C0u, 97));
        model["record"] = hex(fill(0x801418C8u, 228));
        model["extra"] = hex(fill(0x8013E2E8u, 2));
        std::vector<u8> second(228);
        for (u8& b : second)
            b = u8(rng());
        std::memcpy(velk_coop_second_body()->bytes, second.data(), second.size());
        model["second"] = hex(second);
        const u32 frame = 0x100 + seed;
        poke_word(0x80141BD8u, frame);
        model["frame"] = frame;
        nlohmann::json halves = nlohmann::json::array();
        for (u32 i = 0; i < 3; i++) {
            const u16 h = u16(rng());
            psx_mod_write_half(0x80166C08u + 2 * i, h);
            halves.push_back(h);
        }
        model["halves"] = halves;
        model["calls"] = nlohmann::json::array();
    }

    // n calls of the pad-read routine with arguments first, first + 1, ...; the results the
    // guest got back (the routine's own: frame * 5).
    std::vector<u32> pad_reads(u32 n, u32 first = 1, u16 pad0 = 0xFFFF, u16 pad1 = 0xFFFF)
    {
        sio_set_pad_state_slot(0, pad0);
        sio_set_pad_state_slot(1, pad1);
        std::vector<std::array<u32, 3>> ops;
        for (u32 i = 0; i < n; i++) {
            ops.push_back({1, k_pad_read, first + i});
            model["calls"].push_back({{"arg", first + i}, {"ready", velk_coop_ready()}, {"pads", {pad0, pad1}}});
        }
        script(ops);
        play();
        std::vector<u32> results;
        for (u32 i = 0; i < n; i++)
            results.push_back(script_result(i));
        return results;
    }

    std::vector<std::filesystem::path> sessions() const
    {
        std::vector<std::filesystem::path> out;
        const auto root = app / "saves" / "diagnostics";
        if (std::filesystem::exists(root))
            for (const auto& e : std::filesystem::directory_iterator(root))
                if (e.path().filename().string().rfind("session-", 0) == 0)
                    out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string status() const { return read_file_text(app / "diagnostics-location.txt"); }

    // session_check.py's reading of a folder against the model.
    nlohmann::json check_session(const std::filesystem::path& folder)
    {
        write_file(dir / "model.json", model.dump());
        const ProcessRun r = run_process({"python3", std::string(CORVANE_SOURCE_DIR) +
                                                         "/tests/game/features/diag/session_check.py",
                                          folder.string(), (dir / "model.json").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("mismatch", 0), std::string::npos) << r.out;
        return nlohmann::json::parse(r.out, nullptr, false);
    }
};
