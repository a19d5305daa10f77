// The resident-pack tests' setting: the test disc (make_resident_disc.py) committed with no
// plan, the cache folder in a scratch folder (PSX_RESIDENT_CACHE), requests built from
// lists of files, the named counters, and one record of the status report.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mods/runtime/resident/mod_resident.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/mod_counter.h"
#include "tests/support/process_run.h"

inline std::filesystem::path resident_disc(const std::string& name)
{
    return std::filesystem::path(CORVANE_TEST_RESIDENT_DIR) / name;
}

// The disc's files in the order the tests request them.
inline const std::vector<std::string>& resident_paths()
{
    static const std::vector<std::string> k = {"A.BIN", "DIR/C.DAT", "WHOLE.BIN", "MOD.BIN", "TWIN1.BIN", "TWIN2.BIN"};
    return k;
}

struct ResidentRequest {
    std::deque<std::string> texts; // what the specs point at
    std::vector<PSXResidentFileSpec> files;
    PSXResidentRequest r{};

    explicit ResidentRequest(const char* title = "Game", const char* format = "fmt.v1")
    {
        r.struct_size = sizeof r;
        r.title = title;
        r.format = format;
    }
    // sha256: empty for none.
    ResidentRequest& add(const std::string& path, uint32_t size = 0, const std::string& sha256 = "")
    {
        texts.push_back(path);
        const char* p = texts.back().c_str();
        const char* d = nullptr;
        if (!sha256.empty()) {
            texts.push_back(sha256);
            d = texts.back().c_str();
        }
        files.push_back({p, size, d});
        return *this;
    }
    PSXResidentPack* prepare()
    {
        r.files = files.data();
        r.file_count = uint32_t(files.size());
        return psx_resident_prepare(&r);
    }
};

inline uint64_t resident_counter(const char* name) { return mod_counter_value(name); }

// The status report's record of a title and format (null when none).
inline nlohmann::json resident_status(const std::string& title, const std::string& format)
{
    std::vector<char> buf(1 << 20);
    EXPECT_EQ(psx_resident_status_json(buf.data(), uint32_t(buf.size())), 1);
    for (const nlohmann::json& r : nlohmann::json::parse(buf.data()))
        if (r["title"] == title && r["format"] == format)
            return r;
    return nullptr;
}

class ResidentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("PSX_RESIDENT_CACHE", (scratch_ / "cache").c_str(), 1);
        live_ = std::make_unique<LiveDisc>(resident_disc("res.cue"));
    }
    void TearDown() override
    {
        live_.reset();
        unsetenv("PSX_RESIDENT_CACHE");
    }

    static uint32_t lba_of(const char* path)
    {
        uint32_t lba = 0, size = 0;
        EXPECT_EQ(psx_mod_disc_file_extent(path, &lba, &size), 1) << path;
        return lba;
    }
    // A plan (fingerprint fp) whose overlay changes 10 bytes of MOD.BIN from its byte 100.
    void commit_mod_plan(const std::string& fp = k_test_fp)
    {
        CorvaneV4::ModResolution plan = plan_of(
            {}, {disc_overlay(CorvaneV4::ModPatchTarget::disc_user, uint64_t(lba_of("MOD.BIN")) * 2048 + 100,
                              std::vector<uint8_t>(10, 0xA5))});
        plan.fingerprint = fp;
        ASSERT_TRUE(live_->install(std::move(plan)));
    }
    // The pack's folder of cache files for title.
    std::filesystem::path cache_dir(const std::string& title = "Game") const { return scratch_ / "cache" / title; }

    ScratchDir scratch_;
    std::unique_ptr<LiveDisc> live_;
};
