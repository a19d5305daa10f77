// The plan record as a value: a copy holds every list and the selections and shares the
// media bytes of each resource; a moved-from plan keeps ok and holds nothing else.
#include "mods/packages/mod_resolution.h"

#include <gtest/gtest.h>

namespace {

using namespace CorvaneV4;

// Puts exactly one entry in each list, so held gives 64 for the fingerprint plus 10 for the lists,
// 74 in all, and a list lost in a copy changes the sum.
ModResolution full_plan()
{
    // The plan stores a plain pointer to the package, which therefore has to outlive this
    // function.
    static const ModPackage package;
    ModResolution p;
    p.ok = true;
    p.fingerprint = std::string(64, 'f');
    p.packages.push_back(&package);
    p.writes.push_back({ ModPatchTarget::main_exe, 0x80010000, { 1 }, { 2 }, {}, "p", "f" });
    p.overlays.emplace_back();
    p.derived_discs.emplace_back();
    p.plugins.push_back({ "plug", "p", "f", true, false });
    ModResolution::Resource r;
    r.media = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t> { 1, 2, 3 });
    p.resources.push_back(r);
    p.diagnostics.emplace_back();
    p.implicit_features.push_back({ "b", "x", "a", "f" });
    p.selections["p"].enabled = true;
    p.errors.push_back("e");
    return p;
}

// Leaves out ok, which survives a move. A new list in the record has to be added both here and in
// full_plan, or the test will not notice it being lost.
size_t held(const ModResolution& p)
{
    return p.fingerprint.size() + p.packages.size() + p.writes.size() + p.overlays.size() + p.derived_discs.size()
        + p.plugins.size() + p.resources.size() + p.diagnostics.size() + p.implicit_features.size()
        + p.selections.size() + p.errors.size();
}

TEST(ResolutionRecord, CopySharesMediaAndMoveEmptiesTheSource)
{
    ModResolution a = full_plan();
    const size_t all = held(a);
    ModResolution b = a;
    EXPECT_EQ(held(b), all);
    // Equal pointers, not merely equal bytes: copying a plan must not duplicate large media.
    EXPECT_EQ(b.resources[0].media.get(), a.resources[0].media.get());
    EXPECT_EQ(b.writes[0].address, 0x80010000u);

    ModResolution c = std::move(a);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(held(a), 0u);
    EXPECT_EQ(held(c), all);
    ModResolution d;
    // Assignment is checked apart from construction, since the two are separate operations and
    // either could leave the source filled.
    d = std::move(c);
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(held(c), 0u);
    EXPECT_EQ(held(d), all);
    // The default is false, so the true seen on the moved-from plans above is the value that was
    // set.
    EXPECT_FALSE(ModResolution {}.ok);
}

} // namespace
