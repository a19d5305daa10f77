// Plans over packages built in memory (see plan_fixture.h).
#include "tests/mods/packages/plan_fixture.h"

#include "mods/packages/mod_values.h"

#include "tests/support/process_run.h"

#include <gtest/gtest.h>

using namespace CorvaneV4;

// Builds packages directly as structs and places them in the manager's catalogue, with no manifest
// written or scanned. PlanFolder::add comes first, since patch and overlay append to the package
// it returns and overlay writes its payload under that package's root. Malformed hex text is
// recorded as a test failure, but the bytes are still returned and the test goes on.
std::vector<uint8_t> hex(const std::string& text)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(parse_hex_bytes(text, out)) << text;
    return out;
}

ModOption choice(const std::string& feature, const std::string& id, const std::string& fallback,
                 const std::vector<std::string>& choices)
{
    ModOption o;
    o.feature = feature;
    o.id = id;
    o.label = id;
    o.type = ModOptionType::choice;
    o.default_value = fallback;
    // Each string fills both fields of its choice.
    for (const std::string& c : choices)
        o.choices.push_back({ c, c });
    return o;
}

ModPlugin plugin(const std::string& feature, const std::string& id, int64_t order, bool local_view, bool input)
{
    ModPlugin p;
    p.feature = feature;
    p.id = id;
    p.order = order;
    p.netplay_local_view = local_view;
    p.netplay_input = input;
    return p;
}

ModResource resource(const std::string& feature, const std::string& id)
{
    ModResource r;
    r.feature = feature;
    r.id = id;
    r.label = id;
    return r;
}

// The patch file is not opened here, so the size and digests are whatever the test passes in.
ModDerivedDisc derived_disc(const std::filesystem::path& patch, const std::string& patch_sha256, int64_t output_size,
                            const std::string& output_sha256)
{
    ModDerivedDisc d;
    d.patch = patch;
    d.patch_sha256 = patch_sha256;
    d.output_size = output_size;
    d.output_sha256 = output_sha256;
    return d;
}

ModPackage& PlanFolder::add(const std::string& id, const std::vector<std::pair<std::string, bool>>& features,
                            const std::string& version)
{
    ModPackage p;
    p.format_version = 10;
    p.id = id;
    p.version = version;
    p.name = "Package " + id;
    // The folder is created on disk because overlay() later writes its payload files into it.
    p.root = dir / ("installed/" + id + "/" + version);
    std::filesystem::create_directories(p.root);
    p.targets.push_back({ "*", "", "" });
    for (const auto& [feature, on] : features) {
        ModFeature f;
        f.id = feature;
        f.name = "Feature " + feature;
        f.default_enabled = on;
        p.features.push_back(f);
    }
    // A package without features still gets one, marked legacy and named after the package, under
    // the fixed id MOD_LEGACY_FEATURE_ID.
    if (features.empty()) {
        ModFeature legacy;
        legacy.id = MOD_LEGACY_FEATURE_ID;
        legacy.name = p.name;
        legacy.legacy = true;
        p.features.push_back(legacy);
    }
    // Adding the same id and version again replaces the earlier package. The result refers to the
    // catalogue's entry, so later edits reach the manager.
    return manager.catalogue[id][version] = std::move(p);
}

ModPatch& PlanFolder::patch(ModPackage& package, const std::string& feature, uint64_t address,
                            const std::string& expected, const std::string& replace, ModPatchTarget target)
{
    ModPatch p;
    p.feature = feature;
    p.target = target;
    p.address = address;
    p.expected = hex(expected);
    p.replace = hex(replace);
    // The count is taken before the push, so orders run 0, 1, 2 as patches are added.
    p.order = int64_t(package.patches.size());
    package.patches.push_back(p);
    // This is the stored patch and not the local p, so a test can go on changing its fields.
    return package.patches.back();
}

ModOverlay& PlanFolder::overlay(ModPackage& package, const std::string& feature, uint64_t offset,
                                const std::vector<uint8_t>& payload, ModPatchTarget target)
{
    ModOverlay o;
    o.feature = feature;
    o.target = target;
    o.offset = offset;
    // The number of overlays so far keeps the names apart: overlay0.bin, then overlay1.bin.
    o.file = package.root / ("overlay" + std::to_string(package.overlays.size()) + ".bin");
    write_file(o.file, payload);
    o.size = payload.size();
    // Pointer and length are passed together so that zero bytes in the payload count too. The
    // digest covers the same bytes as the file just written.
    o.sha256 = fingerprint_text({ reinterpret_cast<const char*>(payload.data()), payload.size() });
    o.order = int64_t(package.overlays.size());
    package.overlays.push_back(o);
    return package.overlays.back();
}

void PlanFolder::set_feature(const std::string& id, const std::string& feature, bool on)
{
    ModFeatureSelection& f = manager.selections[id].features[feature];
    f.enabled = on;
    // This is set for off as well as on, so switching a feature off is also recorded as a choice.
    f.enabled_set = true;
}

std::string python_sha256(const std::string& text)
{
    std::string digits;
    // The text travels as hex digits because a command-line argument cannot hold a zero byte. The
    // unsigned type keeps the index in range: byte 0xE9 gives 14 and 9, so "e9", while as a signed
    // char its shift would be negative.
    for (unsigned char c : text) {
        static const char k_hex[] = "0123456789abcdef";
        digits += k_hex[c >> 4];
        digits += k_hex[c & 15];
    }
    const ProcessRun r = run_process({ "/usr/bin/python3", "-c",
        "import hashlib, sys; print(hashlib.sha256(bytes.fromhex(sys.argv[1])).hexdigest())", digits });
    EXPECT_EQ(r.status, 0) << r.err;
    // print ends the digest with a newline, which is cut off here.
    return r.out.substr(0, r.out.find('\n'));
}
