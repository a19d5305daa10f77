// Guarded writes of a plan: option values encoded into replacements and sparse fields (the
// LUI/ORI pair checked against the GNU assembler's bytes), no-op writes dropped, patch order,
// integer tests, derived discs, and the writes of built-in resolvers.
#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "mods/runtime/mod_registry.h"

#include "tests/mods/packages/plan_fixture.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace CorvaneV4;

// Takes the list of values first and the default last, the reverse of choice. The option is always
// v of feature f, which the patches below refer to.
ModOption value_option(const std::vector<std::string>& values, const std::string& fallback)
{
    return choice("f", "v", fallback, values);
}

// Gives guard>replacement, then offset=bytes for each sparse run, then package/feature. A sparse
// write has an empty replacement, so its text reads "guard> 4=5634 a/f". The address is not part
// of it.
std::string write_text(const ModResolution::Write& w)
{
    std::string t = hex_bytes(w.expected) + ">" + hex_bytes(w.replacement);
    for (const auto& f : w.fields)
        t += " " + std::to_string(f.offset) + "=" + hex_bytes(f.bytes);
    return t + " " + w.package_id + "/" + w.feature_id;
}

// Keeps the order of the plan, so comparing the result also checks the order of the writes.
std::vector<std::string> writes(const ModResolution& plan)
{
    std::vector<std::string> out;
    for (const auto& w : plan.writes)
        out.push_back(write_text(w));
    return out;
}

TEST(PlanWrites, ReplaceFromEncodings)
{
    const std::string err = "a/f: could not encode replace_from option v";
    struct Row {
        ModValueEncoding encoding;
        std::string guard;
        int64_t offset, addend;
        std::string value;
        bool omit;
        // These are the bytes of the whole guard with the encoded value put in at offset, not the
        // encoded bytes alone.
        std::optional<std::string> replacement; // none: no write
        bool error = false;
    };
    using E = ModValueEncoding;
    // The addend is applied before the range check: 255 + 1 does not fit a byte and fails, while
    // -1 + 1 gives 00. The largest 64-bit value plus 1 is an error and must not wrap round. Text
    // has to be canonical, so 0255, +5 and -0 fail. 4660 is 0x1234, stored as 34 12 at offset 2.
    // 2148676694 is 0x80123456, split into the halves 8012 and 3456 of the instruction pair. In
    // the last row 9 is the default, so the write is omitted although 09 differs from the guard
    // 05.
    const std::vector<Row> rows = {
        { E::u8, "00", 0, 1, "255", false, std::nullopt, true },
        { E::u8, "00", 0, 0, "0255", false, std::nullopt, true },
        { E::u8, "00", 0, 0, "+5", false, std::nullopt, true },
        { E::u8, "00", 0, 0, " 5", false, std::nullopt, true },
        { E::u8, "00", 0, 0, "-0", false, std::nullopt, true },
        { E::u8, "ff", 0, 1, "-1", false, "00" },
        { E::u8, "00", 0, 0, "-1", false, std::nullopt, true },
        { E::u16le, "00000000", 2, 0, "4660", false, "00003412" },
        { E::u16le, "0000", 0, 0, "65536", false, std::nullopt, true },
        { E::u32le, "aabbccdd", 0, -1, "305419897", false, "78563412" },
        { E::u32le, "00000000", 0, 0, "4294967296", false, std::nullopt, true },
        { E::u32le, "00000000", 0, 1, "9223372036854775807", false, std::nullopt, true },
        { E::mips_lui_ori_u32, "0000023c00004234", 0, 0, "2148676694", false, "1280023c56344234" },
        { E::mips_lui_ori_u32, "0000023c00004234", 0, 0, "4294967296", false, std::nullopt, true },
        // Bytes that would not lie inside the guard.
        { E::u16le, "0000", 1, 0, "1", false, std::nullopt, true },
        { E::mips_lui_ori_u32, "0000023c", 0, 0, "1", false, std::nullopt, true },
        // Bytes equal to the guard: a no-op, unless omit_when_default decides alone.
        { E::u8, "05", 0, 0, "5", false, std::nullopt },
        { E::u8, "05", 0, 0, "5", true, "05" },
        { E::u8, "05", 0, 0, "9", true, std::nullopt },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value + " over " + r.guard);
        PlanFolder f;
        ModPackage& a = f.add("a", { { "f", true } });
        a.options.push_back(value_option({ r.value, "9" }, "9"));
        // The replacement is left empty because its bytes come from the option. Finish with p
        // before the next f.patch, which may move the patches of the package.
        ModPatch& p = f.patch(a, "f", 0x80010000, r.guard, "");
        p.replace_from_option = "v";
        p.replace_from_encoding = r.encoding;
        p.replace_from_offset = r.offset;
        p.replace_from_addend = r.addend;
        p.replace_from_omit_when_default = r.omit;
        f.patch(a, "f", 0x80020000, "01", "02"); // later patches still count after an error
        f.select("a").features["f"].values["v"] = r.value;
        const ModResolution plan = f.resolve();
        std::vector<std::string> want;
        if (r.replacement)
            want.push_back(r.guard + ">" + *r.replacement + " a/f");
        if (r.error) {
            EXPECT_EQ(plan.errors, std::vector<std::string> { err });
            // A failed plan hands out no writes at all, not even the plain patch at 0x80020000
            // that has nothing wrong with it.
            EXPECT_TRUE(plan.writes.empty());
            continue;
        }
        want.push_back("01>02 a/f");
        // The message is evaluated only when the check fails, so errors[0] is not read from an
        // empty list.
        EXPECT_TRUE(plan.errors.empty()) << plan.errors[0];
        EXPECT_EQ(writes(plan), want);
    }
}

// The first 8 assembled bytes of a two-instruction MIPS little-endian snippet (the section
// is padded past them).
std::vector<uint8_t> assemble(const std::string& source)
{
    // Needs the mipsel GNU binutils on the machine. The assembler and objcopy both work on files
    // in this folder.
    ScratchDir d;
    // With noreorder the assembler keeps the instructions as written and does not move them or
    // fill delay slots.
    write_file(d / "a.s", ".set noreorder\n.text\n" + source + "\n");
    const ProcessRun as = run_process({ "mipsel-linux-gnu-as", "-march=r3000", "-o", (d / "a.o").string(),
        (d / "a.s").string() });
    // These checks are EXPECT and not ASSERT because ASSERT needs a function that returns void.
    // After a failure the function therefore runs on to the end and still returns 8 bytes.
    EXPECT_EQ(as.status, 0) << as.err;
    // Takes only the raw bytes of the code section, without the object file's headers.
    const ProcessRun cp = run_process({ "mipsel-linux-gnu-objcopy", "-O", "binary", "-j", ".text",
        (d / "a.o").string(), (d / "a.bin").string() });
    EXPECT_EQ(cp.status, 0) << cp.err;
    std::vector<uint8_t> bytes = read_file_bytes(d / "a.bin");
    EXPECT_GE(bytes.size(), 8u);
    bytes.resize(8);
    return bytes;
}

TEST(PlanWrites, LuiOriPairMatchesTheAssembler)
{
    // Both pairs use the same registers and differ only in their 16-bit immediates, so encoding
    // the option must change those four bytes and keep the opcodes. ORI does not sign-extend its
    // immediate, so the upper half is simply the top 16 bits of the value, without a carry
    // correction.
    const std::vector<uint8_t> guard = assemble("lui $v0,0x1\nori $v0,$v0,0x2");
    const std::vector<uint8_t> want = assemble("lui $v0,0x8012\nori $v0,$v0,0x3456");
    ASSERT_EQ(hex_bytes(guard), "0100023c02004234");
    PlanFolder f;
    ModPackage& a = f.add("a", { { "f", true } });
    // 2148676694 is 0x80123456, the constant that the second snippet loads.
    a.options.push_back(value_option({ "2148676694" }, "2148676694"));
    ModPatch& plain = f.patch(a, "f", 0x80010000, hex_bytes(guard), "");
    plain.replace_from_option = "v";
    plain.replace_from_encoding = ModValueEncoding::mips_lui_ori_u32;
    // The same change as a sparse field. This call may move the patch that plain refers to, so
    // plain is not used after this point.
    ModPatch& sparse = f.patch(a, "f", 0x80010010, hex_bytes(guard), "");
    sparse.fields.push_back({ 0, {}, "v", ModValueEncoding::mips_lui_ori_u32, 0 });
    const ModResolution plan = f.resolve();
    ASSERT_EQ(plan.writes.size(), 2u) << (plan.errors.empty() ? "" : plan.errors[0]);
    EXPECT_EQ(hex_bytes(plan.writes[0].replacement), hex_bytes(want));
    // Lays the sparse runs over a copy of the guard, which gives the bytes as they would be after
    // the write and makes them comparable with the full replacement.
    std::vector<uint8_t> stored = guard;
    for (const auto& field : plan.writes[1].fields)
        std::copy(field.bytes.begin(), field.bytes.end(), stored.begin() + ptrdiff_t(field.offset));
    EXPECT_EQ(hex_bytes(stored), hex_bytes(want));
}

TEST(PlanWrites, SparseFieldsKeepOnlyTheRunsThatChange)
{
    struct Row {
        const char* name;
        std::vector<ModPatchField> fields;
        std::string value;
        std::vector<std::string> writes;
        std::vector<std::string> errors = {};
    };
    // A field with an option name takes its bytes from the option; one without, like the next,
    // carries them itself. The instruction pair changes only bytes 0-1 and 4-5, so a field at byte
    // 3 does not overlap it.
    const ModPatchField mips { 0, {}, "v", ModValueEncoding::mips_lui_ori_u32, 0 };
    const ModPatchField literal_same { 2, hex("02 3c"), "", ModValueEncoding::u8, 0 };
    // The addend brings the value down into a byte: 13400 gives 2, while 1 gives -13397 and cannot
    // be encoded.
    const ModPatchField byte_at_3 { 3, {}, "v", ModValueEncoding::u8, -13398 };
    const std::string guard = "0000023c00004234";
    // 13398 is 0x3456, so the upper half is 0 like the guard and just 56 34 at offset 4 is left.
    // With 66 the run is 42 00: it is kept whole although its second byte equals the guard, so a
    // run is dropped only when all its bytes match. With 13400 the pair is declared first, yet
    // byte 3 comes first in the result. In the last row the pair could be encoded, but one bad
    // field is enough to lose the patch.
    const std::vector<Row> rows = {
        { "upper half matches: one run at offset 4", { mips }, "13398", { guard + "> 4=5634 a/f" } },
        { "a literal run equal to the guard is dropped", { literal_same, mips }, "66", { guard + "> 4=4200 a/f" } },
        { "nothing changes: no write", { literal_same, mips }, "0", {} },
        { "runs sorted by offset", { mips, byte_at_3 }, "13400", { guard + "> 3=02 4=5834 a/f" } },
        { "a field that cannot be encoded drops the patch", { byte_at_3, mips }, "1", {},
            { "a/f: could not encode sparse field option v" } },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PlanFolder f;
        ModPackage& a = f.add("a", { { "f", true } });
        // The single value is also the default, so no selection is needed.
        a.options.push_back(value_option({ r.value }, r.value));
        f.patch(a, "f", 0x80010000, guard, "").fields = r.fields;
        const ModResolution plan = f.resolve();
        EXPECT_EQ(plan.errors, r.errors);
        EXPECT_EQ(writes(plan), r.writes);
    }
}

TEST(PlanWrites, OrderConditionsAndIntegerTests)
{
    PlanFolder f;
    ModPackage& a = f.add("a", { { "f", true }, { "off", false } });
    // Both texts mean seven, but only the first is a canonical number. Both are listed so that
    // either can be selected.
    a.options.push_back(value_option({ "7", "07" }, "7"));
    f.patch(a, "f", 0x100, "00", "01");            // order 0
    f.patch(a, "f", 0x101, "00", "02").order = 5;
    // Shares order 5 with the patch before it; such patches keep the order in which they were
    // declared.
    f.patch(a, "f", 0x102, "00", "03").order = 5;
    f.patch(a, "f", 0x103, "00", "04").order = -1;
    f.patch(a, "off", 0x104, "00", "05");          // feature off
    f.patch(a, "f", 0x105, "00", "06").conditions = { { "v", "8" } };
    // A no-op is dropped only where the bytes come from an option or from sparse fields; a full
    // literal replacement reaches the plan.
    f.patch(a, "f", 0x106, "00", "00");            // a literal equal to its guard stays
    for (auto [op, value, kept] : { std::tuple { ModIntegerOp::ge, 7, true }, { ModIntegerOp::gt, 7, false },
             { ModIntegerOp::ne, 6, true }, { ModIntegerOp::lt, 8, true }, { ModIntegerOp::le, 6, false },
             { ModIntegerOp::eq, 7, true } }) {
        // The address contains the number of patches so far, which gives each tested patch its
        // own: seven exist at the start, so the first is at 0x207. Replacement aa marks the ones
        // that must stay and bb the ones that must go.
        ModPatch& p = f.patch(a, "f", 0x200 + a.patches.size(), "00", kept ? "aa" : "bb");
        p.has_when_integer = true;
        p.when_integer_option = "v";
        p.when_integer_op = op;
        p.when_integer_value = value;
    }
    std::vector<std::string> addresses;
    for (const auto& w : f.resolve().writes)
        addresses.push_back(std::to_string(w.address - 0x100) + ":" + hex_bytes(w.replacement));
    // The numbers are addresses minus 0x100 in decimal, so 0x207 appears as 263. Missing are 4
    // with its feature off, 5 with its failed condition, and 264 and 267, whose tests 7 > 7 and 7
    // <= 6 are false.
    EXPECT_EQ(addresses, (std::vector<std::string> { "3:04", "0:01", "1:02", "2:03", "6:00", "263:aa", "265:aa",
                             "266:aa", "268:aa" }));

    // A value that is not canonical leaves the integer-tested patches out without a message.
    f.select("a").features["f"].values["v"] = "07";
    const ModResolution plan = f.resolve();
    EXPECT_TRUE(plan.ok);
    // Of the nine writes above the four with an integer test are gone, even those that seven would
    // satisfy; the other five remain.
    EXPECT_EQ(plan.writes.size(), 5u);
}

TEST(PlanWrites, DerivedDiscsOfAnEnabledLegacyPackage)
{
    PlanFolder f;
    ModPackage& a = f.add("a", {});
    // Options of a package without feature tables belong to the built-in legacy feature.
    a.options.push_back(choice(MOD_LEGACY_FEATURE_ID, "lang", "en", { "en", "fr" }));
    a.derived_discs.push_back(derived_disc(a.root / "en.vcdiff", std::string(64, '1'), 1234, std::string(64, '2')));
    a.derived_discs.push_back(derived_disc(a.root / "fr.vcdiff", std::string(64, '3'), 99, std::string(64, '4')));
    // The option lang stays at en, so this second disc drops out and the package provides exactly
    // one.
    a.derived_discs.back().conditions = { { "lang", "fr" } };
    // A package without feature tables does nothing until its selection enables it.
    EXPECT_TRUE(f.resolve().derived_discs.empty());
    f.select("a").enabled = true;
    const ModResolution plan = f.resolve();
    ASSERT_EQ(plan.derived_discs.size(), 1u);
    const auto& d = plan.derived_discs[0];
    EXPECT_EQ(d.patch_path, a.root / "en.vcdiff");
    EXPECT_EQ(d.kind + d.patch_sha256 + std::to_string(d.output_size) + d.output_sha256 + d.package_id,
              "vcdiff" + std::string(64, '1') + "1234" + std::string(64, '2') + "a");

    // Only a package without feature tables provides one.
    ModPackage& c = f.add("c", { { "f", true } });
    // Package c has its feature on and the same discs, yet it does not count as a provider; the
    // count stays at one and the error below does not name it.
    c.derived_discs = a.derived_discs;
    EXPECT_EQ(f.resolve().derived_discs.size(), 1u);

    // A second provider fails the plan, naming both.
    ModPackage& b = f.add("b", {});
    b.derived_discs.push_back(derived_disc(b.root / "b.vcdiff", std::string(64, '5'), 7, std::string(64, '6')));
    f.select("b").enabled = true;
    EXPECT_EQ(f.resolve().errors, std::vector<std::string> { "more than one derived-disc provider is active: a, b" });
}

TEST(PlanWrites, BuiltinResolvers)
{
    struct Row {
        const char* name;
        bool result;
        std::vector<ModResolution::Write> emitted;
        std::vector<std::string> own_errors;
        std::vector<std::string> errors;
    };
    const ModResolution::Write good { ModPatchTarget::main_exe, 0x80010000, hex("00 00"), hex("01 02"), {}, "a", "f" };
    // Four guard bytes against two replacement bytes: the lengths differ, which makes the write
    // invalid.
    const ModResolution::Write bad { ModPatchTarget::main_exe, 0x80020000, hex("00 00 00 00"), hex("01 02"), {}, "a", "f" };
    // One malformed write fails the plan even beside a valid one. The general message appears only
    // when the resolver fails without an error of its own; otherwise its own text stands alone.
    const std::vector<Row> rows = {
        { "valid writes", true, { good }, {}, {} },
        { "malformed write", true, { good, bad }, {}, { "a/f: resolver emitted invalid write" } },
        { "fails silently", false, {}, {}, { "a: built-in resolver failed" } },
        { "fails with its own error", false, {}, { "a/f: table missing" }, { "a/f: table missing" } },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The previous row's resolver is still registered under the same name, so it has to go
        // before this row can register its own.
        mod_clear_builtin_resolvers_for_tests();
        std::vector<std::string> seen;
        ASSERT_TRUE(mod_register_builtin_resolver("table", [&](const ModPackage& p, const ModSelection& s,
                                                               const ModBuiltinResolverContext& c,
                                                               std::vector<ModResolution::Write>& w,
                                                               std::vector<std::string>& e) {
            // Records what the resolver gets to see: the packages in the context, with a plus sign
            // for those that have a selection, and then the package it is called for.
            for (const auto& [id, package] : *c.packages)
                seen.push_back(id + "@" + package->version + (c.selections->count(id) ? "+" : ""));
            seen.push_back(p.id + (s.features.count("f") ? "+f" : ""));
            w.insert(w.end(), r.emitted.begin(), r.emitted.end());
            e.insert(e.end(), r.own_errors.begin(), r.own_errors.end());
            return r.result;
        }));
        PlanFolder f;
        ModPackage& a = f.add("a", { { "f", true } });
        a.resolver = "builtin:table";
        f.patch(a, "f", 0x80030000, "00", "ff"); // not used on this route
        f.add("b", { { "g", true } });
        // The feature is on by default, but setting it explicitly creates a selection for a. That
        // is why a gets a plus sign in seen and b does not.
        f.set_feature("a", "f", true);
        const ModResolution plan = f.resolve();
        EXPECT_EQ(plan.errors, r.errors);
        // The list holds the entries of a single call, so the resolver ran once in this
        // resolution.
        EXPECT_EQ(seen, (std::vector<std::string> { "a@1.0.0+", "b@1.0.0", "a+f" }));
        if (r.errors.empty()) {
            // The package's own patch 00>ff is absent: the resolver's writes take the place of the
            // patches and are not added to them.
            EXPECT_EQ(writes(plan), std::vector<std::string> { "0000>0102 a/f" });
        }
    }
    // The last resolver holds references to seen and r, which no longer exist after the loop, so
    // it must not stay registered for later tests.
    mod_clear_builtin_resolvers_for_tests();
}

} // namespace
