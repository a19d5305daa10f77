// The [[patch]] entries: guarded bytes of the executable (main_exe, at a guest address) or
// of a disc stream (disc_raw, disc_user, at a byte offset), with a literal replacement, an
// option value written into the guard (replace_from) or sparse fields. Every rule is checked
// here, in the order of the messages; nothing is applied (the live mod state does that).
#include "mods/packages/manifest_steps.h"
#include "mods/packages/mod_values.h"

namespace CorvaneV4 {

namespace {

constexpr uint64_t k_raw_sector_bytes = 2352;
constexpr uint64_t k_user_sector_bytes = 2048;
constexpr uint64_t k_guest_space = uint64_t(1) << 32;
constexpr uint64_t k_mips_word = 4;

const ModOption* integer_option(const ModPackage& p, const std::string& feature, const std::string& id)
{
    const ModOption* o = manifest_find_option(p, feature, id);
    return o && o->type == ModOptionType::integer ? o : nullptr;
}

// offset + width within a guard of size bytes, without overflow (offset >= 0).
bool within_guard(int64_t offset, uint64_t width, size_t size)
{
    return width <= size && uint64_t(offset) <= size - width;
}

void read_target(const toml::value& entry, ModPatch& patch)
{
    const std::string target = manifest_required_string(entry, "target");
    int64_t where = 0;
    if (target == "main_exe") {
        patch.target = ModPatchTarget::main_exe;
        where = manifest_required_integer(entry, "address");
        if (where < 0)
            manifest_fail("patch address is negative");
    } else if (target == "disc_raw" || target == "disc" || target == "disc_user") {
        patch.target = target == "disc_user" ? ModPatchTarget::disc_user : ModPatchTarget::disc_raw;
        where = manifest_required_integer(entry, "offset");
        if (where < 0)
            manifest_fail("patch offset is negative");
    } else {
        manifest_fail("patch target must be main_exe, disc_raw, or disc_user");
    }
    patch.address = uint64_t(where);
}

void read_replace_from(const ModPackage& p, const toml::value& table, ModPatch& patch)
{
    if (p.format_version < k_replace_from_format)
        manifest_fail("replace_from requires format_version 2");
    if (const std::string* key
        = manifest_unknown_key(table, { "option", "encoding", "offset", "addend", "omit_when_default" }))
        manifest_fail("replace_from has unknown field: " + *key);
    patch.replace_from_option = manifest_required_string(table, "option");
    const std::string encoding = manifest_required_string(table, "encoding");
    patch.replace_from_offset = manifest_fallback_integer(table, "offset", 0);
    if (patch.replace_from_offset < 0)
        manifest_fail("replace_from offset must not be negative");
    patch.replace_from_addend = manifest_fallback_integer(table, "addend", 0);
    patch.replace_from_omit_when_default = manifest_fallback_bool(table, "omit_when_default", false);
    if (!parse_value_encoding(encoding, patch.replace_from_encoding))
        manifest_fail("replace_from encoding is unsupported");
    const bool typed_mips = patch.replace_from_encoding == ModValueEncoding::mips_lui_ori_u32;
    if ((typed_mips || patch.replace_from_omit_when_default) && p.format_version < k_typed_mips_format)
        manifest_fail("typed MIPS encodings and omit_when_default require format_version 3");
    const ModOption* o = integer_option(p, patch.feature, patch.replace_from_option);
    if (!o)
        manifest_fail("replace_from must reference a same-feature integer option");
    const uint64_t width = mod_encoding_width(patch.replace_from_encoding);
    if (!within_guard(patch.replace_from_offset, width, patch.expected.size()))
        manifest_fail("replace_from value exceeds expected byte range");
    if (!mod_range_fits_encoding(o->min, o->max, patch.replace_from_addend, patch.replace_from_encoding))
        manifest_fail("replace_from option range/addend does not fit encoding");
    if (!typed_mips)
        return;
    if (patch.target != ModPatchTarget::main_exe || patch.expected.size() != 2 * k_mips_word
        || patch.replace_from_offset != 0 || patch.replace_from_addend != 0 || patch.address % k_mips_word != 0)
        manifest_fail("typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at "
                      "offset zero without an addend");
    if (!mod_linked_lui_ori(patch.expected.data()))
        manifest_fail("typed MIPS encoding guard is not a linked LUI/ORI register pair");
}

// The byte ranges a field writes: its whole extent, or a LUI/ORI pair's two immediates.
struct FieldRanges {
    uint64_t begin[2];
    uint64_t end[2];
    int count;
};

FieldRanges ranges_of(const ModPatchField& f, uint64_t extent)
{
    const uint64_t at = uint64_t(f.offset);
    if (f.replace.empty() && f.encoding == ModValueEncoding::mips_lui_ori_u32)
        return { { at, at + k_mips_word }, { at + 2, at + k_mips_word + 2 }, 2 };
    return { { at, 0 }, { at + extent, 0 }, 1 };
}

bool overlaps(const FieldRanges& a, const FieldRanges& b)
{
    for (int i = 0; i < a.count; ++i) {
        for (int j = 0; j < b.count; ++j) {
            if (a.begin[i] < b.end[j] && b.begin[j] < a.end[i])
                return true;
        }
    }
    return false;
}

uint64_t read_option_field(const ModPackage& p, const toml::value& table, const ModPatch& patch, ModPatchField& f)
{
    if (!manifest_key(table, "option") || !manifest_key(table, "encoding"))
        manifest_fail("sparse dynamic field requires option and encoding");
    f.option = manifest_required_string(table, "option");
    if (!parse_value_encoding(manifest_required_string(table, "encoding"), f.encoding))
        manifest_fail("sparse dynamic field encoding is unsupported");
    f.addend = manifest_fallback_integer(table, "addend", 0);
    const ModOption* o = integer_option(p, patch.feature, f.option);
    if (!o)
        manifest_fail("sparse dynamic field must reference a same-feature integer option");
    if (!mod_range_fits_encoding(o->min, o->max, f.addend, f.encoding))
        manifest_fail("sparse dynamic field option range/addend does not fit encoding");
    const uint64_t width = mod_encoding_width(f.encoding);
    if (f.encoding == ModValueEncoding::mips_lui_ori_u32
        && (f.addend != 0 || patch.target != ModPatchTarget::main_exe
            || (patch.address + uint64_t(f.offset)) % k_mips_word != 0
            || !within_guard(f.offset, width, patch.expected.size())
            || !mod_linked_lui_ori(patch.expected.data() + f.offset)))
        manifest_fail("sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend");
    return width;
}

void read_fields(const ModPackage& p, const toml::value& value, ModPatch& patch)
{
    if (p.format_version < k_fields_format)
        manifest_fail("sparse patch fields require format_version 4");
    const toml::array& fields = value.as_array();
    if (fields.empty())
        manifest_fail("sparse patch fields must not be empty");
    std::vector<FieldRanges> covered;
    for (const toml::value& table : fields) {
        if (const std::string* key = manifest_unknown_key(table, { "offset", "replace", "option", "encoding", "addend" }))
            manifest_fail("sparse patch field has unknown field: " + *key);
        ModPatchField f;
        f.offset = manifest_fallback_integer(table, "offset", 0);
        if (f.offset < 0)
            manifest_fail("sparse patch field offset must not be negative");
        const bool option = manifest_key(table, "option"), replace = manifest_key(table, "replace");
        const bool encoding = manifest_key(table, "encoding"), addend = manifest_key(table, "addend");
        const bool literal = !option && replace && !encoding && !addend;
        if ((option && replace) || (!option && replace && !literal) || (!option && !replace && !encoding && !addend))
            manifest_fail("sparse patch field requires exactly one of literal replace or option encoding");
        uint64_t extent = 0;
        if (literal) {
            if (!parse_hex_bytes(manifest_required_string(table, "replace"), f.replace) || f.replace.empty())
                manifest_fail("sparse patch literal field must be non-empty hex");
            extent = f.replace.size();
        } else {
            extent = read_option_field(p, table, patch, f);
        }
        if (!within_guard(f.offset, extent, patch.expected.size()))
            manifest_fail("sparse patch field exceeds expected guard");
        const FieldRanges mine = ranges_of(f, extent);
        for (const FieldRanges& earlier : covered) {
            if (overlaps(mine, earlier))
                manifest_fail("sparse patch fields overlap");
        }
        covered.push_back(mine);
        patch.fields.push_back(std::move(f));
    }
}

void check_place(const ModPatch& patch)
{
    const uint64_t size = patch.expected.size();
    if (patch.target == ModPatchTarget::main_exe) {
        if (patch.address >= k_guest_space || size > k_guest_space - patch.address)
            manifest_fail("main_exe patch exceeds 32-bit guest address space");
        return;
    }
    const uint64_t sector = patch.target == ModPatchTarget::disc_raw ? k_raw_sector_bytes : k_user_sector_bytes;
    if (patch.address % sector + size > sector)
        manifest_fail("disc patch may not cross a sector boundary");
    if (patch.address / sector >= k_guest_space)
        manifest_fail("disc patch LBA exceeds runtime index range");
}

void read_when_integer(const ModPackage& p, const toml::value& table, ModPatch& patch)
{
    if (p.format_version < k_when_integer_format)
        manifest_fail("when_integer requires format_version 4");
    if (const std::string* key = manifest_unknown_key(table, { "option", "op", "value" }))
        manifest_fail("when_integer has unknown field: " + *key);
    static const struct {
        const char* name;
        ModIntegerOp op;
    } k_ops[] = {
        { "eq", ModIntegerOp::eq }, { "ne", ModIntegerOp::ne }, { "lt", ModIntegerOp::lt },
        { "le", ModIntegerOp::le }, { "gt", ModIntegerOp::gt }, { "ge", ModIntegerOp::ge },
    };
    patch.has_when_integer = true;
    patch.when_integer_option = manifest_required_string(table, "option");
    const std::string op = manifest_required_string(table, "op");
    bool known = false;
    for (const auto& o : k_ops) {
        if (op == o.name) {
            patch.when_integer_op = o.op;
            known = true;
        }
    }
    if (!known)
        manifest_fail("when_integer op must be eq, ne, lt, le, gt, or ge");
    patch.when_integer_value = manifest_required_integer(table, "value");
    const ModOption* o = integer_option(p, patch.feature, patch.when_integer_option);
    if (!o)
        manifest_fail("when_integer must reference a same-feature integer option");
    const int64_t v = patch.when_integer_value;
    if (v < o->min || v > o->max)
        manifest_fail("when_integer value is outside option bounds");
    const bool equality = patch.when_integer_op == ModIntegerOp::eq || patch.when_integer_op == ModIntegerOp::ne;
    if (equality && (o->step < 1 || (uint64_t(v) - uint64_t(o->min)) % uint64_t(o->step) != 0))
        manifest_fail("when_integer equality value is not selectable");
}

ModPatch read_patch(const ManifestRead& read, const toml::value& entry, int64_t position)
{
    const ModPackage& p = read.out;
    ModPatch patch;
    patch.feature = manifest_entry_feature(read, entry);
    if (!manifest_find_feature(p, patch.feature))
        manifest_fail("patch references unknown feature");
    read_target(entry, patch);
    if (!parse_hex_bytes(manifest_required_string(entry, "expected"), patch.expected) || patch.expected.empty())
        manifest_fail("patch expected must be non-empty hex");

    const toml::value* replace = manifest_key(entry, "replace");
    const toml::value* replace_from = manifest_key(entry, "replace_from");
    const toml::value* fields = manifest_key(entry, "fields");
    if (int(replace != nullptr) + int(replace_from != nullptr) + int(fields != nullptr) != 1)
        manifest_fail("patch requires exactly one of replace, replace_from, or fields");
    if (replace) {
        if (!parse_hex_bytes(manifest_required_string(entry, "replace"), patch.replace)
            || patch.replace.size() != patch.expected.size())
            manifest_fail("patch expected/replace must be equal-length non-empty hex");
    } else if (replace_from) {
        read_replace_from(p, *replace_from, patch);
    } else {
        read_fields(p, *fields, patch);
    }
    check_place(patch);

    patch.order = manifest_fallback_integer(entry, "order", position);
    patch.conditions = manifest_read_conditions(read, entry, "patch", patch.feature);
    manifest_first_condition(patch.conditions, patch.when_option, patch.when_value);
    if (const toml::value* when_integer = manifest_key(entry, "when_integer"))
        read_when_integer(p, *when_integer, patch);
    return patch;
}

} // namespace

void manifest_read_patches(ManifestRead& read)
{
    int64_t position = 0;
    for (const toml::value& entry : manifest_entries(read.doc, "patch")) {
        ModPatch patch = read_patch(read, entry, position++);
        read.out.patches.push_back(std::move(patch));
    }
}

} // namespace CorvaneV4
