// Fuzz target for resolution into a mod plan: each input is read as a manifest (as in the
// mod_manifest target, with the same files beside it) and, when it reads, installed twice,
// under its own id and as a copy under another, so every item of the plan is contested by an
// identical one. Both are resolved for the package's first target, once with the defaults
// and once with every feature on and every condition's value stored. No exception may leave
// resolve, a plan is usable exactly when it has no error, a failed plan holds no item, and a
// successful one holds only valid writes that no other write contradicts, and a plan text
// of one line per fact (a value cannot add a line).
#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_plan_steps.h"
#include "mods/packages/mod_values.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/support/scratch_file.h"

namespace {

using namespace CorvaneV4;
using Write = ModResolution::Write;

void write_package_files(const std::filesystem::path& root)
{
    std::ofstream(root / "o.bin", std::ios::binary) << "corvane overlay payload";
    std::ofstream(root / "d.vcdiff", std::ios::binary) << "VCD";
    std::filesystem::create_directories(root / "dir");
}

// The stored byte at an absolute position, or -1 when the write does not own it.
int stored_byte(const Write& w, uint64_t at)
{
    if (at < w.address || at - w.address >= w.expected.size())
        return -1;
    const uint64_t offset = at - w.address;
    if (w.fields.empty())
        return w.replacement[size_t(offset)];
    for (const Write::Field& f : w.fields) {
        if (offset >= f.offset && offset - f.offset < f.bytes.size())
            return f.bytes[size_t(offset - f.offset)];
    }
    return -1;
}

bool write_valid(const Write& w)
{
    if (w.expected.empty() || w.address + w.expected.size() < w.address)
        return false;
    if (w.fields.empty())
        return w.replacement.size() == w.expected.size();
    uint64_t end = 0;
    for (const Write::Field& f : w.fields) {
        if (f.bytes.empty() || f.offset < end || f.offset + f.bytes.size() > w.expected.size())
            return false;
        end = f.offset + f.bytes.size();
    }
    return w.replacement.empty();
}

// Accepted writes of one target agree on every guard byte and every byte both store.
bool writes_agree(const Write& a, const Write& b)
{
    if (a.target != b.target)
        return true;
    const uint64_t lo = std::max(a.address, b.address);
    const uint64_t hi = std::min(a.address + a.expected.size(), b.address + b.expected.size());
    for (uint64_t p = lo; p < hi; ++p) {
        if (a.expected[size_t(p - a.address)] != b.expected[size_t(p - b.address)])
            return false;
        const int x = stored_byte(a, p), y = stored_byte(b, p);
        if (x >= 0 && y >= 0 && x != y)
            return false;
    }
    return true;
}

size_t expected_lines(const ModResolution& plan)
{
    size_t lines = 1;
    for (const ModPackage* p : plan.packages) {
        lines += 1 + p->features.size();
        for (const ModOption& o : p->options)
            lines += find_feature(p->features, o.feature) ? 1 : 0;
    }
    return lines + plan.writes.size() + plan.overlays.size() + plan.derived_discs.size() + plan.plugins.size()
        + plan.resources.size();
}

void check(const ModPackageManager& m, const ModTarget& target)
{
    ModResolution plan;
    try {
        plan = m.resolve(target.game_id, target.exe_sha256, target.disc_sha256, false);
    } catch (...) {
        std::abort();
    }
    if (plan.ok != plan.errors.empty())
        std::abort();
    if (!plan.ok) {
        if (!plan.fingerprint.empty() || !plan.selections.empty() || !plan.packages.empty() || !plan.writes.empty()
            || !plan.overlays.empty() || !plan.derived_discs.empty() || !plan.plugins.empty()
            || !plan.resources.empty())
            std::abort();
        return;
    }
    if (plan.fingerprint.size() != 64 || plan.derived_discs.size() > 1)
        std::abort();
    for (size_t i = 0; i < plan.writes.size(); ++i) {
        if (!write_valid(plan.writes[i]))
            std::abort();
        for (size_t j = 0; j < i; ++j) {
            if (!writes_agree(plan.writes[i], plan.writes[j]))
                std::abort();
        }
    }
    const std::string text = mod_plan_text(plan, target.disc_sha256, plan.selections);
    if (size_t(std::count(text.begin(), text.end(), '\n')) != expected_lines(plan)
        || fingerprint_text(text) != plan.fingerprint)
        std::abort();
}

// Every feature on, and the values every condition of the package asks for.
void select_everything(const ModPackage& p, ModSelection& s)
{
    s.enabled = true;
    for (const ModFeature& f : p.features) {
        s.features[f.id].enabled = true;
        s.features[f.id].enabled_set = true;
    }
    const auto store = [&](const std::string& feature, const ModConditions& conditions) {
        for (const auto& [option, value] : conditions) {
            if (find_feature(p.features, feature) && find_feature(p.features, feature)->legacy)
                s.values[option] = value;
            else
                s.features[feature].values[option] = value;
        }
    };
    for (const ModPatch& x : p.patches)
        store(x.feature, x.conditions);
    for (const ModOverlay& x : p.overlays)
        store(x.feature, x.conditions);
    for (const ModResource& x : p.resources)
        store(x.feature, x.conditions);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& path = fuzz_scratch_file("mod_plan", "manifest.toml", data, size);
    static const bool s_files = (write_package_files(path.parent_path()), true);
    (void)s_files;
    ModPackage package;
    bool ok = false;
    try {
        ok = ModPackageManager::read_manifest(path, package, nullptr);
    } catch (...) {
        std::abort();
    }
    if (!ok || package.targets.empty())
        return 0;
    ModPackageManager m(path.parent_path());
    const std::string copy_id = package.id == "zz.copy" ? "zz.copy2" : "zz.copy";
    ModPackage copy = package;
    copy.id = copy_id;
    m.catalogue[package.id][package.version] = package;
    m.catalogue[copy_id][copy.version] = copy;
    const ModTarget target = package.targets.front();
    check(m, target);
    select_everything(package, m.selections[package.id]);
    select_everything(copy, m.selections[copy_id]);
    check(m, target);
    return 0;
}
