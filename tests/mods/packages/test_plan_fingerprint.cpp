// The plan fingerprint: plan texts written out by hand for finished plans, hashed by
// Python's hashlib, and the properties two machines rely on when they compare fingerprints
// (option values of disabled features count, write order counts, media location does not,
// a line feed inside a value cannot forge a line).
#include "mods/packages/mod_plan_steps.h"
#include "mods/packages/mod_values.h"
#include "mods/runtime/mod_registry.h"

#include "tests/mods/packages/plan_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace CorvaneV4;

// 63 letters d and a 0 make 64 hexadecimal digits, the length of a SHA-256 in text form.
const std::string k_disc = std::string(63, 'd') + "0";

void callback() { }

// Hashes with the program's own function and only fills in digests inside an expected text. The
// independent check is python_sha256 over the whole text in expect_text.
std::string sha(const std::vector<uint8_t>& bytes)
{
    return fingerprint_text({ reinterpret_cast<const char*>(bytes.data()), bytes.size() });
}

// Compares the text as well as its hash, so a mismatch shows the line that differs and not just
// two unequal digests. A failing ASSERT_TRUE leaves this helper only; the calling test carries on.
void expect_text(const ModResolution& plan, const std::string& disc, const std::string& text)
{
    ASSERT_TRUE(plan.ok) << (plan.errors.empty() ? "" : plan.errors[0]);
    EXPECT_EQ(mod_plan_text(plan, disc, plan.selections), text);
    EXPECT_EQ(plan.fingerprint, python_sha256(text));
}

// Two packages with one item of every kind, the second depending on the first.
struct FullPlan {
    PlanFolder f;
    std::vector<uint8_t> media = hex("0a0b0c0d");
    std::vector<uint8_t> payload = hex("aa55");

    FullPlan()
    {
        // Several tests build a FullPlan in one process, so a registration that is turned down is
        // accepted as long as the name is registered.
        EXPECT_TRUE(mod_register_vblank_plugin("fp.plugin", callback) || mod_plugin_registered("fp.plugin"));
        ModPackage& base = f.add("base", { { "core", true } }, "1.2.0");
        base.options.push_back(choice("core", "speed", "3", { "3", "4" }));
        f.patch(base, "core", 0x80010000, "0000", "0100");
        ModPackage& mod = f.add("mod", { { "look", true }, { "hidden", false } }, "2.0.0-rc.1");
        mod.dependencies.push_back({ "base", "^1.0.0" });
        mod.options.push_back(choice("look", "color", "red", { "red" }));
        mod.options.push_back(choice("hidden", "level", "5", { "5", "6" }));
        // The second value holds a line feed and a backslash. The constructor selects it below,
        // and text() expects both characters escaped so that the value stays on one line.
        mod.options.push_back(choice("look", "name", "plain", { "plain", "a\nb\\c" }));
        // Owns bytes 1 and 3 of a four-byte guard. The text lists them as 1=ab,3=cd, with a comma
        // after the last run too.
        ModPatch& s = f.patch(mod, "look", 0x1000, "00000000", "", ModPatchTarget::disc_user);
        s.fields = { { 1, hex("ab"), "", ModValueEncoding::u8, 0 }, { 3, hex("cd"), "", ModValueEncoding::u8, 0 } };
        f.overlay(mod, "look", 0x20, payload, ModPatchTarget::disc_raw);
        mod.plugins.push_back(plugin("look", "fp.plugin"));
        ModResource tex = resource("look", "tex");
        // A resource with a hash and size enters the text as file:4: and the hash, without its
        // path. The resource dir has neither, so there the path itself is printed.
        tex.sha256 = sha(media);
        tex.size = 4;
        mod.resources.push_back(tex);
        mod.resources.push_back(resource("look", "dir"));
        write_file(f.dir / "media.bin", media);
        ModFeatureSelection& look = f.select("mod").features["look"];
        look.values["name"] = "a\nb\\c";
        look.resources["tex"] = (f.dir / "media.bin").string();
        // After the line feed comes a complete, correct line for tex. Printed unescaped, it would
        // read as a second resource line; escaped, it stays part of the path of dir.
        look.resources["dir"] = "/data/x\\y\nresource:mod:look:tex=file:4:" + tex.sha256;
    }

    // The default of level is the default of the option. The feature hidden is off, yet its option
    // line is still expected.
    std::string text(const std::string& level = "5") const
    {
        return "source_disc=" + k_disc + "\n"
               "base@1.2.0\n"
               "feature:core=enabled\n"
               "feature:core:speed=3\n"
               "mod@2.0.0-rc.1\n"
               "feature:look=enabled\n"
               "feature:look:color=red\n"
               "feature:look:name=a\\nb\\\\c\n"
               "feature:hidden=disabled\n"
               "feature:hidden:level=" + level + "\n"
               "main_exe@80010000:0000>0100:base:core\n"
               "sparse_disc_user@1000:guard=00000000:owned=1=ab,3=cd,:mod:look\n"
               "disc_raw_overlay@20:" + sha(payload) + "::mod:look\n"
               "plugin:fp.plugin:mod:look\n"
               "resource:mod:look:tex=file:4:" + sha(media) + "\n"
               "resource:mod:look:dir=/data/x\\\\y\\nresource:mod:look:tex=file:4:" + sha(media) + "\n";
    }
};

TEST(PlanFingerprint, HandWrittenTexts)
{
    // A package whose features are all off adds no line, not even its name and version.
    PlanFolder empty;
    empty.add("off", { { "f", false } });
    expect_text(empty.resolve(k_disc), k_disc, "source_disc=" + k_disc + "\n");
    // Without a disc the source_disc line stays, with nothing after the equals sign.
    expect_text(empty.resolve(), "", "source_disc=\n");

    FullPlan full;
    expect_text(full.f.resolve(k_disc), k_disc, full.text());

    PlanFolder legacy;
    // A package without feature tables is switched on as a whole through its selection, and the
    // text names its feature legacy. The output size is printed in decimal, while addresses are in
    // hexadecimal.
    ModPackage& old = legacy.add("old", {});
    old.derived_discs.push_back(derived_disc(old.root / "d.vcdiff", std::string(64, '1'), 734003200, std::string(64, '2')));
    legacy.select("old").enabled = true;
    expect_text(legacy.resolve(k_disc), k_disc,
                "source_disc=" + k_disc + "\nold@1.0.0\nfeature:legacy=enabled\nderived_disc:vcdiff:"
                    + std::string(64, '1') + ":734003200:" + std::string(64, '2') + ":old\n");
}

TEST(PlanFingerprint, WhatChangesItAndWhatDoesNot)
{
    FullPlan full;
    const ModResolution before = full.f.resolve(k_disc);
    ASSERT_TRUE(before.ok);

    // An option of a disabled feature still counts.
    full.f.select("mod").features["hidden"].values["level"] = "6";
    const ModResolution level = full.f.resolve(k_disc);
    expect_text(level, k_disc, full.text("6"));
    EXPECT_NE(level.fingerprint, before.fingerprint);
    // Puts level back to its default 5, so that the next comparison with before differs only in
    // where the media lies.
    full.f.select("mod").features["hidden"].values.clear();

    // The same media elsewhere is the same plan.
    std::filesystem::copy_file(full.f.dir / "media.bin", full.f.dir / "moved.bin");
    full.f.select("mod").features["look"].resources["tex"] = (full.f.dir / "moved.bin").string();
    EXPECT_EQ(full.f.resolve(k_disc).fingerprint, before.fingerprint);

    // Two compatible writes in the other order are another plan.
    ModPackage& base = full.f.manager.catalogue["base"]["1.2.0"];
    full.f.patch(base, "core", 0x80020000, "00", "01");
    const std::string one = full.f.resolve(k_disc).fingerprint;
    // Moves the new patch ahead of the first one. They write to different addresses, so the final
    // bytes are the same and only the order differs.
    base.patches.back().order = -1;
    const std::string other = full.f.resolve(k_disc).fingerprint;
    EXPECT_NE(one, other);
    EXPECT_NE(one, before.fingerprint);

    // The portable fingerprint leaves the disc out.
    EXPECT_NE(full.f.resolve("").fingerprint, other);
}

TEST(PlanFingerprint, CopiesShareMediaAndMovesEmptyTheSource)
{
    FullPlan full;
    ModResolution plan = full.f.resolve(k_disc);
    ASSERT_TRUE(plan.ok);
    const ModResolution copy = plan;
    EXPECT_EQ(copy.selections, plan.selections);
    EXPECT_EQ(copy.fingerprint, plan.fingerprint);
    ASSERT_EQ(copy.resources.size(), 2u);
    EXPECT_EQ(copy.resources[0].media.get(), plan.resources[0].media.get());
    EXPECT_EQ(copy.writes.size(), plan.writes.size());
    const ModResolution moved = std::move(plan);
    // The flag ok survives the move although everything checked on the next line is gone, so it
    // does not show that a plan still has its contents.
    EXPECT_TRUE(plan.ok);
    EXPECT_TRUE(plan.fingerprint.empty() && plan.selections.empty() && plan.writes.empty() && plan.resources.empty());
    EXPECT_EQ(moved.resources[0].media.get(), copy.resources[0].media.get());
}

} // namespace
