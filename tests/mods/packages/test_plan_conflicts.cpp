// Conflicts between the items of two owners: duplicates dropped silently, compatible
// overlaps kept, and each clash refused with the contested byte (or plugin id) in both its
// diagnostic and its error text.
#include "mods/packages/mod_plan_steps.h"
#include "mods/runtime/mod_registry.h"

#include "tests/mods/packages/plan_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace CorvaneV4;
using T = ModPatchTarget;

// Adds a patch that guards a whole range but stores only some of its bytes. With address 0x9300,
// guard "00000000" and fields { 1, "11" } and { 3, "33" }, it guards 0x9300 to 0x9303 and stores
// 0x11 at 0x9301 and 0x33 at 0x9303.
void sparse(PlanFolder& f, ModPackage& p, const std::string& feature, T target, uint64_t address,
            const std::string& guard, const std::vector<std::pair<uint64_t, std::string>>& fields)
{
    // The replacement stays empty because a write may carry either a replacement or fields; the
    // last test shows that both together are refused.
    ModPatch& patch = f.patch(p, feature, address, guard, "", target);
    // Offsets count from the patch address, not from the start of the target. The cast is needed
    // because braces don't allow a silent narrowing from unsigned to signed.
    for (const auto& [offset, bytes] : fields)
        patch.fields.push_back({ int64_t(offset), hex(bytes), "", ModValueEncoding::u8, 0 });
}

// Does nothing; the registry only needs some function to go with the plugin id.
void vblank() { }

// One plan built from packages a and b. An empty errors list means that the plan must succeed with
// the given counts; otherwise the texts must match in full and in order.
struct Case {
    const char* name;
    std::function<void(PlanFolder&, ModPackage& a, ModPackage& b)> build;
    std::vector<std::string> errors;
    // Compared for successful plans only; a failed plan must have all three lists empty.
    size_t writes = 0, overlays = 0, plugins = 0;
    std::string diagnostic = {}; // resource|package/feature|other package/feature of the one clash
};

TEST(PlanConflicts, Cases)
{
    // Three cases end at this same byte. Ranges exclude their end, so b4 to b5 is the single byte
    // b4. The later item, b/g, is named first, and the one it was measured against last.
    const std::string guard_clash = "b/g has an incompatible guard at main_exe:0x8001a2b4-0x8001a2b5 with a/f";
    const std::vector<Case> cases = {
        { "duplicate writes",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                f.patch(a, "f", 0x8001a2b4, "0000", "1111");
                f.patch(b, "g", 0x8001a2b4, "0000", "1111");
            },
            {}, 1 },
        { "duplicate sparse writes",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                sparse(f, a, "f", T::disc_user, 0x9300, "00000000", { { 1, "11" }, { 3, "33" } });
                sparse(f, b, "g", T::disc_user, 0x9300, "00000000", { { 1, "11" }, { 3, "33" } });
            },
            {}, 1 },
        { "overlapping writes that agree",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                // a covers b4 to b7 and b covers b6 and b7. The shared bytes have equal guards (22
                // 33) and equal new values, but the ranges differ, so neither is a duplicate and
                // both stay.
                f.patch(a, "f", 0x8001a2b4, "00112233", "00aa2233");
                f.patch(b, "g", 0x8001a2b6, "2233", "2233");
            },
            {}, 2 },
        { "plain guards disagree",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                // a guards b2 to b5 with zeros while b expects ff at b4. Both store 11 there, so
                // the guard alone makes the clash.
                f.patch(a, "f", 0x8001a2b2, "00000000", "11111111");
                f.patch(b, "g", 0x8001a2b4, "ff00", "1111");
            },
            { guard_clash }, 1, 0, 0, "main_exe:0x8001a2b4-0x8001a2b5|b/g|a/f" },
        { "guards disagree after a collision: the guard is reported",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                // At b3 the guards agree but 22 meets 11; at b4 the guards differ, ff against 00.
                // The later byte is reported, so guards are compared over the whole overlap before
                // the stored bytes are.
                f.patch(a, "f", 0x8001a2b2, "00000000", "11111111");
                f.patch(b, "g", 0x8001a2b3, "00ff", "2222");
            },
            { guard_clash }, 1, 0, 0, "main_exe:0x8001a2b4-0x8001a2b5|b/g|a/f" },
        { "sparse guards disagree at a byte neither owns",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                // a stores only at b0 and b only at b1, yet b's guard has ff at offset 4, which is
                // b4. Guards count over their full length, whoever stores there.
                sparse(f, a, "f", T::main_exe, 0x8001a2b0, "0000000000000000", { { 0, "11" } });
                sparse(f, b, "g", T::main_exe, 0x8001a2b0, "00000000ff000000", { { 1, "22" } });
            },
            { guard_clash }, 1, 0, 0, "main_exe:0x8001a2b4-0x8001a2b5|b/g|a/f" },
        { "sparse writes owning separate runs of one guard",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                // a stores at 0x92ff and 0x9300, b at 0x9303 and 0x9304. The guards are equal and
                // no stored byte is shared.
                sparse(f, a, "f", T::disc_user, 0x92ff, "0000000000000000", { { 0, "1111" } });
                sparse(f, b, "g", T::disc_user, 0x92ff, "0000000000000000", { { 4, "2222" } });
            },
            {}, 2 },
        { "sparse writes owning one byte with two values",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                // a's second byte and b's field at offset 1 both land on 0x92ff + 1 = 0x9300, with
                // 11 against 22.
                sparse(f, a, "f", T::disc_user, 0x92ff, "0000000000000000", { { 0, "1111" } });
                sparse(f, b, "g", T::disc_user, 0x92ff, "0000000000000000", { { 1, "22" }, { 4, "2222" } });
            },
            { "b/g collides at disc_user:0x9300-0x9301 with a/f" }, 1, 0, 0, "disc_user:0x9300-0x9301|b/g|a/f" },
        { "sparse writes with the same runs storing different bytes",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                // Equal guards and equal offsets don't make a duplicate; the field bytes have to
                // match too.
                sparse(f, a, "f", T::disc_user, 0x9300, "00000000", { { 1, "11" } });
                sparse(f, b, "g", T::disc_user, 0x9300, "00000000", { { 1, "22" } });
            },
            { "b/g collides at disc_user:0x9301-0x9302 with a/f" }, 1, 0, 0, "disc_user:0x9301-0x9302|b/g|a/f" },
        { "plain writes storing different bytes",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                f.patch(a, "f", 0x8001a2b4, "00", "11");
                f.patch(b, "g", 0x8001a2b4, "00", "22");
            },
            { "b/g collides at main_exe:0x8001a2b4-0x8001a2b5 with a/f" }, 1, 0, 0,
            "main_exe:0x8001a2b4-0x8001a2b5|b/g|a/f" },
        { "the same address on two targets",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                // Each target is its own address space, so equal numbers on disc_raw and disc_user
                // never meet.
                f.patch(a, "f", 0x9300, "00", "11", T::disc_raw);
                f.patch(b, "g", 0x9300, "00", "22", T::disc_user);
            },
            {}, 2 },
        { "overlay storing what a write stores",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                // The overlay from 0x92fe reaches 0x9300 with its third byte, ab, and 0x9301 with
                // its fourth, cd, exactly what this write stores.
                f.patch(a, "f", 0x9300, "0000", "abcd", T::disc_user);
                // Stores ab at 0x9310 only. The overlay's ff at 0x9311 falls on a byte that this
                // write guards but does not store, so nothing clashes.
                sparse(f, a, "f", T::disc_user, 0x9310, "0000", { { 0, "ab" } });
                f.overlay(b, "g", 0x92fe, hex("0102abcd05"));
                f.overlay(b, "g", 0x9310, hex("abff")); // a sparse write's guard is only compared
            },
            {}, 2, 2 },
        { "overlay over a write's bytes",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                f.patch(a, "f", 0x9300, "0000", "abcd", T::disc_user);
                // One digit differs from the agreeing case: the fourth byte, at 0x9301, is ce
                // where the write stores cd.
                f.overlay(b, "g", 0x92fe, hex("0102abce05"));
            },
            { "b/g collides at disc_user:0x9301-0x9302 with a/f" }, 1, 0, 0, "disc_user:0x9301-0x9302|b/g|a/f" },
        { "identical overlays",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                // The second overlay is dropped as a duplicate. The third shares only 0x9301,
                // which is 02 in both, and is kept, so two remain.
                f.overlay(a, "f", 0x9300, hex("0102"));
                f.overlay(b, "g", 0x9300, hex("0102"));
                f.overlay(b, "g", 0x9301, hex("0203")); // overlaps with equal common bytes
            },
            {}, 0, 2 },
        { "overlays disagreeing",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                // The overlap is 0x9301 alone, 02 against 03.
                f.overlay(a, "f", 0x9300, hex("0102"), T::disc_raw);
                f.overlay(b, "g", 0x9301, hex("0303"), T::disc_raw);
            },
            { "b/g collides at disc_raw:0x9301-0x9302 with a/f" }, 0, 1, 0, "disc_raw:0x9301-0x9302|b/g|a/f" },
        { "plugin claimed by two owners",
            [](PlanFolder&, ModPackage& a, ModPackage& b) {
                // A repeated claim by the same package and feature is dropped without an error;
                // only the other owner's claim is a clash.
                a.plugins.push_back(plugin("f", "shared.plug"));
                a.plugins.push_back(plugin("f", "shared.plug"));
                b.plugins.push_back(plugin("g", "shared.plug"));
            },
            { "b/g collides at plugin:shared.plug with a/f" }, 0, 0, 1, "plugin:shared.plug|b/g|a/f" },
        { "only the first clash of an item, every item checked",
            [](PlanFolder& f, ModPackage& a, ModPackage& b) {
                // b's two-byte write clashes with both of these, at b4 and at b5, but only the
                // first clash is reported. Checking then goes on with b's remaining items.
                f.patch(a, "f", 0x8001a2b4, "00", "11");
                f.patch(a, "f", 0x8001a2b5, "00", "11");
                f.patch(b, "g", 0x8001a2b4, "0000", "2222");
                f.patch(b, "g", 0x8001a2c0, "0000", "0000", T::main_exe);
                // Guards 0001 against 0000 differ at the second byte, c1. Both writes belong to
                // b/g, so items of one feature are measured against each other as well.
                f.patch(b, "g", 0x8001a2c0, "0001", "0000", T::main_exe);
            },
            { "b/g collides at main_exe:0x8001a2b4-0x8001a2b5 with a/f",
                "b/g has an incompatible guard at main_exe:0x8001a2c1-0x8001a2c2 with b/g" },
            3 },
    };
    // The registry belongs to the process, so on a repeated run the id may be there already; that
    // is accepted too.
    ASSERT_TRUE(mod_register_vblank_plugin("shared.plug", vblank) || mod_plugin_registered("shared.plug"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no package carries over to the next.
        PlanFolder f;
        // a is added first, so its items come first and b gets the blame for a clash. The
        // reference is still used after the second add, so PlanFolder must keep earlier packages
        // in place.
        ModPackage& a = f.add("a", { { "f", true } });
        ModPackage& b = f.add("b", { { "g", true } });
        c.build(f, a, b);
        const ModResolution plan = f.resolve();
        EXPECT_EQ(plan.errors, c.errors);
        if (c.errors.empty()) {
            EXPECT_TRUE(plan.ok);
            EXPECT_EQ(plan.writes.size(), c.writes);
            EXPECT_EQ(plan.overlays.size(), c.overlays);
            EXPECT_EQ(plan.plugins.size(), c.plugins);
            continue;
        }
        // In these cases each error has its diagnostic at the same index. The ASSERT also keeps
        // the indexing below within range.
        ASSERT_EQ(plan.diagnostics.size(), c.errors.size());
        for (size_t i = 0; i < c.errors.size(); ++i)
            EXPECT_EQ(plan.diagnostics[i].message, c.errors[i]);
        const auto& d = plan.diagnostics[0];
        if (!c.diagnostic.empty()) {
            // Joined into one string, so that a mismatch shows the resource and both owners at
            // once.
            EXPECT_EQ(d.resource + "|" + d.package_id + "/" + d.feature_id + "|" + d.other_package_id + "/"
                          + d.other_feature_id,
                      c.diagnostic);
        }
        // A failed plan hands out nothing, not even the items that did not clash.
        EXPECT_TRUE(plan.writes.empty() && plan.overlays.empty() && plan.plugins.empty());
    }
}

TEST(PlanConflicts, KeptItemsOfAFailedStep)
{
    // The settling step alone: what it keeps of clashing lists.
    ModResolution plan;
    // In order: one kept, one clash, one duplicate of the first, then five invalid writes. Those
    // are a one-byte replacement for a two-byte guard, two fields on the same offset, a field
    // running past the guard (1 + 2 > 2), a replacement together with fields, and a range whose
    // end would pass the highest 64-bit address.
    plan.writes = { { T::main_exe, 0x10, hex("00"), hex("11"), {}, "a", "f" },
        { T::main_exe, 0x10, hex("00"), hex("22"), {}, "b", "g" },
        { T::main_exe, 0x10, hex("00"), hex("11"), {}, "c", "h" },
        { T::main_exe, 0x11, hex("0000"), hex("01"), {}, "d", "i" },
        { T::main_exe, 0x20, hex("0000"), {}, { { 1, hex("01") }, { 1, hex("02") } }, "e", "j" },
        { T::main_exe, 0x30, hex("0000"), {}, { { 1, hex("0102") } }, "e", "j" },
        { T::main_exe, 0x40, hex("0000"), hex("0000"), { { 0, hex("01") } }, "e", "j" },
        { T::main_exe, UINT64_MAX, hex("0000"), hex("0101"), {}, "e", "j" } };
    // The last overlay equals the refused one before it. Were refused items kept for comparison,
    // it would vanish as a duplicate instead of giving an error of its own.
    plan.overlays = { { T::disc_user, 0x10, hex("0102"), "", "", "a", "f" },
        { T::disc_user, 0x10, hex("0102"), "", "x", "b", "g" }, { T::disc_user, 0x40, hex("01"), "", "", "a", "f" },
        { T::disc_user, 0x40, hex("02"), "", "", "b", "g" }, { T::disc_user, 0x40, hex("02"), "", "", "c", "h" } };
    plan.plugins = { { "p", "a", "f" }, { "p", "a", "f" }, { "p", "b", "g" } };
    // More than one provider gives a single error that names all of them in list order.
    plan.derived_discs.resize(3);
    plan.derived_discs[0].package_id = "a";
    plan.derived_discs[1].package_id = "b";
    plan.derived_discs[2].package_id = "c";
    settle_plan_conflicts(plan);
    // The order of the texts follows the order of the passes: derived discs, plugins, writes,
    // overlays.
    EXPECT_EQ(plan.errors, (std::vector<std::string> { "more than one derived-disc provider is active: a, b, c",
                               "b/g collides at plugin:p with a/f", "b/g collides at main_exe:0x10-0x11 with a/f",
                               "d/i: resolver emitted invalid write", "e/j: resolver emitted invalid write",
                               "e/j: resolver emitted invalid write", "e/j: resolver emitted invalid write",
                               "e/j: resolver emitted invalid write", "b/g collides at disc_user:0x40-0x41 with a/f",
                               "c/h collides at disc_user:0x40-0x41 with a/f" }));
    // Only the four clashes have a diagnostic: one plugin, one write and two overlays. The
    // derived-disc error and the five invalid writes are text only, so the two lists can't be
    // paired by index here.
    EXPECT_EQ(plan.diagnostics.size(), 4u);
    EXPECT_EQ(plan.writes.size(), 1u);    // the duplicate from c is dropped silently
    EXPECT_EQ(plan.plugins.size(), 1u);
    // At 0x10 other stock digests: not duplicates, and no byte differs. At 0x40 the refused
    // overlay is not kept, so the third is measured against the first alone.
    EXPECT_EQ(plan.overlays.size(), 3u);
    // A single byte is written as a range up to the next address, in lower-case hex.
    EXPECT_EQ(byte_resource(T::disc_user, 0x9300), "disc_user:0x9300-0x9301");
    EXPECT_EQ(byte_resource(T::main_exe, 0x8001A2B4), "main_exe:0x8001a2b4-0x8001a2b5");
}

} // namespace
