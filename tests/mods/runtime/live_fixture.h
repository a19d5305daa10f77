// The live mod state over a scratch mods folder and one disc image: initialised and
// committed with nothing selected, then given plans built by hand (installed as a resolved
// plan would be), and reset when the test ends so no later test meets a committed plan.
// The effective-disc images come from make_effective_discs.py.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_runtime.h"
#include "tests/support/files.h"

inline std::filesystem::path effective_file(const std::string& name)
{
    return std::filesystem::path(CORVANE_TEST_EFFECTIVE_DIR) / name;
}

// The cooked test volume grown to sectors (sparse: only the volume's own sectors are stored).
inline std::filesystem::path sparse_volume(const ScratchDir& dir, uint32_t sectors)
{
    const std::filesystem::path big = dir / ("sparse" + std::to_string(sectors) + ".iso");
    std::filesystem::copy_file(effective_file("eff.iso"), big);
    std::filesystem::resize_file(big, uint64_t(sectors) * 2048);
    return big;
}

constexpr const char* k_test_fp = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

inline CorvaneV4::ModResolution::Write disc_write(CorvaneV4::ModPatchTarget target, uint64_t address,
                                                  std::vector<uint8_t> expected, std::vector<uint8_t> replacement)
{
    CorvaneV4::ModResolution::Write w;
    w.target = target;
    w.address = address;
    w.expected = std::move(expected);
    w.replacement = std::move(replacement);
    w.package_id = "p";
    w.feature_id = "f";
    return w;
}

inline CorvaneV4::ModResolution::Overlay disc_overlay(CorvaneV4::ModPatchTarget target, uint64_t offset,
                                                      std::vector<uint8_t> payload)
{
    CorvaneV4::ModResolution::Overlay o;
    o.target = target;
    o.offset = offset;
    o.payload = std::move(payload);
    o.package_id = "p";
    o.feature_id = "f";
    return o;
}

// Bytes that differ from every byte of base (so a write or overlay always shows).
inline std::vector<uint8_t> flipped(const std::vector<uint8_t>& base)
{
    std::vector<uint8_t> out(base);
    for (uint8_t& b : out)
        b = uint8_t(~b);
    return out;
}

inline CorvaneV4::ModResolution plan_of(std::vector<CorvaneV4::ModResolution::Write> writes,
                                        std::vector<CorvaneV4::ModResolution::Overlay> overlays = {})
{
    CorvaneV4::ModResolution plan;
    plan.ok = true;
    plan.fingerprint = k_test_fp;
    plan.writes = std::move(writes);
    plan.overlays = std::move(overlays);
    return plan;
}

class LiveDisc {
public:
    // commit false: the disc is only named (large sparse images are not hashed).
    explicit LiveDisc(const std::filesystem::path& disc, u32 entry = 0x80010000, bool commit = true)
    {
        std::string error;
        EXPECT_TRUE(CorvaneV4::mod_runtime_initialize(dir_ / "mods", "SLUS-00001", entry, "", error)) << error;
        if (!commit) {
            mods().hashed_disc_path = disc;
        } else if (!disc.empty()) {
            EXPECT_TRUE(CorvaneV4::mod_runtime_commit(disc, &error, true)) << error;
        }
    }
    ~LiveDisc()
    {
        CorvaneV4::mod_live::RuntimeMods& m = mods();
        m.initialized = m.disc_patches_enabled = m.activating = false;
        m.current_plugin = nullptr;
        m.plan = CorvaneV4::ModResolution();
        m.disc_extents.clear();
        m.audio_tracks.clear();
        m.replaced_files.clear();
        m.effective_disc_path.clear();
    }
    static CorvaneV4::mod_live::RuntimeMods& mods() { return CorvaneV4::mod_live::runtime_mods(); }
    const ScratchDir& dir() const { return dir_; }

    bool install(CorvaneV4::ModResolution plan, std::string* error = nullptr)
    {
        return CorvaneV4::mod_live::install_plan(std::move(plan), false, false, error);
    }
    // Opens the activation window for the plan's first plugin, as plugin activation does.
    void activate()
    {
        mods().activating = true;
        mods().current_plugin = mods().plan.plugins.empty() ? nullptr : &mods().plan.plugins.front();
    }
    void deactivate()
    {
        mods().activating = false;
        mods().current_plugin = nullptr;
    }

private:
    ScratchDir dir_;
};

// A plan with one plugin of package/feature (p/f) and its resource id ("bytes") holding data.
inline CorvaneV4::ModResolution plan_with_resource(std::vector<uint8_t> data, const std::string& id = "bytes",
                                                   const std::string& plugin = "test.plugin",
                                                   const std::string& package = "p", const std::string& feature = "f")
{
    CorvaneV4::ModResolution plan = plan_of({});
    plan.plugins.push_back({plugin, package, feature, false, false});
    CorvaneV4::ModResolution::Resource r;
    r.package_id = package;
    r.feature_id = feature;
    r.resource_id = id;
    r.sha256 = std::string(64, 'a');
    r.media = std::make_shared<const std::vector<uint8_t>>(std::move(data));
    plan.resources.push_back(r);
    return plan;
}
