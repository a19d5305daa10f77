// Derived discs and guarded writes of one package (see mod_plan_steps.h): the manifest's
// patches selected by feature, conditions and integer tests, ordered, with option values
// encoded into their bytes; or the writes of the package's built-in resolver.
#include "mods/packages/mod_plan_steps.h"

#include "mods/packages/mod_selection_rules.h"
#include "mods/packages/mod_values.h"
#include "mods/runtime/mod_registry.h"

#include <algorithm>

namespace CorvaneV4 {

namespace {

using Write = ModResolution::Write;

// Builds the guarded writes of one package. declarative_writes selects and orders the patches, and
// build_write turns each into a dense write, whose replacement spans the guard, or a sparse one,
// whose fields hold only runs that differ from it. A built-in resolver replaces that whole route
// and appends to plan.writes itself. Either way the writes are proposals: settle_plan_conflicts
// later checks their shape and compares them with each other.
bool compare_integer(int64_t a, ModIntegerOp op, int64_t b)
{
    switch (op) {
    case ModIntegerOp::eq:
        return a == b;
    case ModIntegerOp::ne:
        return a != b;
    case ModIntegerOp::lt:
        return a < b;
    case ModIntegerOp::le:
        return a <= b;
    case ModIntegerOp::gt:
        return a > b;
    case ModIntegerOp::ge:
        return a >= b;
    }
    // Reached only when op matches no case above; the patch is then left out.
    return false;
}

bool patch_selected(const ModPackage& package, const ModSelection& selection, const ModPatch& patch)
{
    if (!feature_effectively_enabled(package, selection, patch.feature)
        || !conditions_match(package, selection, patch.feature, patch.conditions))
        return false;
    if (!patch.has_when_integer)
        return true;
    int64_t value = 0;
    // A value that is not canonical simply leaves the patch out.
    return parse_canonical_int64(effective_option_value(package, selection, patch.feature, patch.when_integer_option),
                                 value)
        && compare_integer(value, patch.when_integer_op, patch.when_integer_value);
}

void put_le(uint8_t* at, uint64_t value, uint64_t width)
{
    // The lowest byte goes first: 0x1234 with width 2 is stored as 34 12. width must not exceed 8,
    // since a shift by 64 is undefined.
    for (uint64_t i = 0; i < width; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// The value into a copy of the guard: the LUI/ORI immediates, or the little-endian bytes at
// offset. False when they would not lie inside it.
bool encode_into(std::vector<uint8_t>& bytes, ModValueEncoding encoding, int64_t offset, uint64_t value)
{
    if (encoding == ModValueEncoding::mips_lui_ori_u32) {
        if (bytes.size() < 8)
            return false;
        // Only the 16-bit immediates of the words at 0 and 4 change: 0x8001A2B4 stores 01 80 at 0
        // and B4 A2 at 4, and the upper halves keep the guard's bytes. ORI zero-extends, so the
        // high half needs no carry correction. offset plays no part in this encoding.
        put_le(&bytes[0], value >> 16, 2);
        put_le(&bytes[4], value & 0xFFFF, 2);
        return true;
    }
    const uint64_t width = mod_encoding_width(encoding);
    // The negative test must precede the cast, and the upper bound the subtraction, which would
    // otherwise wrap.
    if (offset < 0 || uint64_t(offset) > bytes.size() || bytes.size() - uint64_t(offset) < width)
        return false;
    put_le(&bytes[size_t(offset)], value, width);
    return true;
}

// The runs of one field, before those equal to the guard are dropped.
std::vector<Write::Field> field_runs(const ModPatchField& field, uint64_t value)
{
    const uint64_t offset = uint64_t(field.offset);
    if (!field.replace.empty())
        return { { offset, field.replace } };
    if (field.encoding == ModValueEncoding::mips_lui_ori_u32) {
        // Two runs rather than one, so the instruction bytes at offset + 2 and offset + 3 are not
        // owned by this write.
        return { { offset, { uint8_t(value >> 16), uint8_t(value >> 24) } },
            { offset + 4, { uint8_t(value), uint8_t(value >> 8) } } };
    }
    Write::Field run { offset, std::vector<uint8_t>(mod_encoding_width(field.encoding)) };
    put_le(run.bytes.data(), value, run.bytes.size());
    return { run };
}

bool equals_guard(const std::vector<uint8_t>& guard, const Write::Field& run)
{
    // A run outside the guard counts as different and is kept, so valid_write refuses the write
    // instead of the run vanishing here. A negative manifest offset, cast to unsigned, ends the
    // same way.
    return run.offset <= guard.size() && guard.size() - run.offset >= run.bytes.size()
        && std::equal(run.bytes.begin(), run.bytes.end(), guard.begin() + ptrdiff_t(run.offset));
}

// False with an error when an option field cannot be encoded; an empty field list means the
// patch changes nothing.
bool sparse_fields(const ModPackage& package, const ModSelection& selection, const ModPatch& patch, Write& w,
                   std::vector<std::string>& errors)
{
    for (const ModPatchField& field : patch.fields) {
        uint64_t value = 0;
        if (field.replace.empty()
            && !mod_encode_option_value(effective_option_value(package, selection, patch.feature, field.option),
                                        field.addend, field.encoding, value)) {
            errors.push_back(package.id + "/" + patch.feature + ": could not encode sparse field option "
                             + field.option);
            return false;
        }
        // A run that repeats the guard is not owned: a two-byte value of 5 over 05 00 adds
        // nothing, which leaves those bytes free for other writes.
        for (Write::Field& run : field_runs(field, value)) {
            if (!equals_guard(patch.expected, run))
                w.fields.push_back(std::move(run));
        }
    }
    // valid_write requires ascending offsets, and the manifest order need not be ascending.
    // Overlapping fields are not merged and are refused there.
    std::stable_sort(w.fields.begin(), w.fields.end(),
                     [](const Write::Field& a, const Write::Field& b) { return a.offset < b.offset; });
    return true;
}

// False when the patch yields no write (left out, a no-op, or an encoding error).
bool build_write(const ModPackage& package, const ModSelection& selection, const ModPatch& patch, Write& w,
                 std::vector<std::string>& errors)
{
    w.target = patch.target;
    w.address = patch.address;
    w.expected = patch.expected;
    w.package_id = package.id;
    w.feature_id = patch.feature;
    if (!patch.fields.empty())
        return sparse_fields(package, selection, patch, w, errors) && !w.fields.empty();
    // A fixed replacement is passed on even when it equals the guard, so it still claims its bytes
    // against other writes.
    if (patch.replace_from_option.empty()) {
        w.replacement = patch.replace;
        return true;
    }
    const std::string& option_id = patch.replace_from_option;
    const std::string value = effective_option_value(package, selection, patch.feature, option_id);
    // The texts are compared before any encoding, so an option left at its default cannot raise an
    // encoding error.
    if (patch.replace_from_omit_when_default) {
        const ModOption* option = find_option(package.options, patch.feature, option_id);
        if (option && value == option->default_value)
            return false;
    }
    // Starting from the guard keeps the bytes the encoding does not touch. The write is still
    // dense and owns its whole range.
    w.replacement = patch.expected;
    uint64_t encoded = 0;
    if (!mod_encode_option_value(value, patch.replace_from_addend, patch.replace_from_encoding, encoded)
        || !encode_into(w.replacement, patch.replace_from_encoding, patch.replace_from_offset, encoded)) {
        errors.push_back(package.id + "/" + patch.feature + ": could not encode replace_from option " + option_id);
        return false;
    }
    // With omit-when-default, a changed option yields a write even if its bytes equal the guard;
    // otherwise such a write is dropped.
    return patch.replace_from_omit_when_default || w.replacement != w.expected;
}

void declarative_writes(const ModPackage& package, const ModSelection& selection, ModResolution& plan)
{
    const bool legacy_on = !package.features.empty() && package.features.front().legacy && selection.enabled;
    for (const ModDerivedDisc& d : package.derived_discs) {
        if (!legacy_on || !conditions_match(package, selection, MOD_LEGACY_FEATURE_ID, d.conditions))
            continue;
        plan.derived_discs.push_back(
            { d.kind, d.patch, d.patch_sha256, uint64_t(d.output_size), d.output_sha256, package.id });
    }
    std::vector<const ModPatch*> selected;
    for (const ModPatch& patch : package.patches) {
        if (patch_selected(package, selection, patch))
            selected.push_back(&patch);
    }
    // Plan order decides which of two clashing writes survives, so patches with equal keys must
    // keep manifest order.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const ModPatch* a, const ModPatch* b) { return a->order < b->order; });
    for (const ModPatch* patch : selected) {
        Write w;
        if (build_write(package, selection, *patch, w, plan.errors))
            plan.writes.push_back(std::move(w));
    }
}

} // namespace

bool mod_builtin_resolver_id(const ModPackage& package, std::string& id)
{
    constexpr const char k_builtin[] = "builtin:";
    if (package.resolver.rfind(k_builtin, 0) != 0)
        return false;
    // sizeof counts the terminating null, so 8 characters are skipped: "builtin:abc" gives abc,
    // and a bare prefix gives an empty id and still returns true.
    id = package.resolver.substr(sizeof k_builtin - 1);
    return true;
}

bool mod_encode_option_value(const std::string& text, int64_t addend, ModValueEncoding encoding, uint64_t& out)
{
    int64_t value = 0, sum = 0;
    // The order matters: the sum is known to fit before its sign is read, and not to be negative
    // before the cast. Text 250 with addend 10 gives 260, refused by an encoding whose maximum is
    // 255. out is untouched on failure.
    if (!parse_canonical_int64(text, value) || __builtin_add_overflow(value, addend, &sum) || sum < 0
        || uint64_t(sum) > mod_encoding_max(encoding))
        return false;
    out = uint64_t(sum);
    return true;
}

void plan_package_writes(const ModPackage& package, const ModPlanInputs& in, ModResolution& plan)
{
    const ModSelection& selection = entry_or_default(*in.selections, package.id);
    std::string id;
    if (!mod_builtin_resolver_id(package, id)) {
        declarative_writes(package, selection, plan);
        return;
    }
    // A missing resolver failed the package checks, so this step is not reached without one.
    const ModBuiltinResolverFn* resolver = mod_find_builtin_resolver(id);
    if (!resolver)
        return;
    const ModBuiltinResolverContext context { in.active, in.selections };
    // A resolver that failed with an error of its own needs no second one.
    if (!(*resolver)(package, selection, context, plan.writes, plan.errors) && plan.errors.empty())
        plan.errors.push_back(package.id + ": built-in resolver failed");
}

} // namespace CorvaneV4
