// Conflicts between plan items (see mod_plan_steps.h). Items are taken in plan order; each is
// compared only with the accepted items of its target whose byte ranges meet its own, found
// through an index by start address, so a plan of many separate writes is not quadratic.
#include "mods/packages/mod_plan_steps.h"

#include "mods/packages/mod_values.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace CorvaneV4 {

namespace {

using Write = ModResolution::Write;
using Overlay = ModResolution::Overlay;

// Reduces writes and overlays to runs of bytes and treats two items as conflicting where their
// runs give one position different values. Writes, overlays and plugins are rebuilt as lists of
// the accepted items, and a refusal between two owners goes through clash, which records a
// diagnostic and an error together. settle_writes must run before settle_overlays, because the
// index it fills holds positions in the accepted list that becomes plan.writes. Refused and
// duplicate items stay out of the index, so later items are not measured against them.
struct Owner {
    const std::string& package_id;
    const std::string& feature_id;
};

// The Owner strings refer into plan items, so this must run before either item is moved. It grows
// only diagnostics and errors, which leaves those references valid.
void clash(ModResolution& plan, const char* what, const std::string& resource, Owner refused, Owner accepted)
{
    std::string message = refused.package_id + "/" + refused.feature_id + what + resource + " with "
        + accepted.package_id + "/" + accepted.feature_id;
    plan.diagnostics.push_back({ message, resource, refused.package_id, refused.feature_id, accepted.package_id,
        accepted.feature_id });
    plan.errors.push_back(std::move(message));
}

constexpr const char k_collides[] = " collides at ";
constexpr const char k_guard[] = " has an incompatible guard at ";

// A run of stored bytes at an absolute position.
struct Run {
    uint64_t at = 0;
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
};

// A dense write owns its whole range, a sparse one only its fields: at 0x100, a two-byte field at
// offset 4 gives one run at 0x104. The runs point into w's vectors, so w must outlive them
// unchanged.
std::vector<Run> owned_runs(const Write& w)
{
    if (w.fields.empty())
        return { { w.address, w.replacement.data(), w.replacement.size() } };
    std::vector<Run> runs;
    runs.reserve(w.fields.size());
    for (const Write::Field& f : w.fields)
        runs.push_back({ w.address + f.offset, f.bytes.data(), f.bytes.size() });
    return runs;
}

// The first position both runs hold where their bytes differ.
bool first_difference(const Run& a, const Run& b, uint64_t& at)
{
    // Without an overlap lo is not below hi and the loop does not run. Runs at 0x100 and 0x102,
    // four bytes each, are compared at 0x102 and 0x103.
    const uint64_t lo = std::max(a.at, b.at), hi = std::min(a.at + a.size, b.at + b.size);
    for (uint64_t p = lo; p < hi; ++p) {
        if (a.bytes[p - a.at] != b.bytes[p - b.at]) {
            at = p;
            return true;
        }
    }
    return false;
}

bool valid_write(const Write& w)
{
    const uint64_t size = w.expected.size();
    // The sum wraps when the range reaches the top of the 64-bit space; refusing that here keeps
    // later range sums on writes exact.
    if (size == 0 || w.address + size < w.address)
        return false;
    if (w.fields.empty())
        return w.replacement.size() == size;
    if (!w.replacement.empty())
        return false;
    uint64_t end = 0;
    for (const Write::Field& f : w.fields) {
        // Fields must ascend without overlap inside the guard. A two-byte field at 0 makes end 2,
        // so a next field at offset 1 fails. The offset is checked against size before the
        // subtraction, which could otherwise wrap.
        if (f.bytes.empty() || f.offset < end || f.offset > size || size - f.offset < f.bytes.size())
            return false;
        end = f.offset + f.bytes.size();
    }
    return true;
}

bool same_fields(const Write& a, const Write& b)
{
    return std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(), b.fields.end(),
                      [](const Write::Field& x, const Write::Field& y) {
                          return x.offset == y.offset && x.bytes == y.bytes;
                      });
}

// Accepted items of one target by start address; the longest length bounds how far before a
// range an item that meets it can start.
class RangeIndex {
public:
    void add(uint64_t start, uint64_t size, size_t item)
    {
        starts_.emplace(start, Entry { size, item });
        longest_ = std::max(longest_, size);
    }
    // Items meeting [start, start + size), in acceptance order.
    std::vector<size_t> meeting(uint64_t start, uint64_t size) const
    {
        std::vector<size_t> out;
        const uint64_t end = start + size < start ? UINT64_MAX : start + size;
        // With longest_ 8 and start 0x100 the scan begins at 0xF9: an 8-byte item there still
        // covers 0x100, while one at 0xF8 ends just before it. Shorter items in that window are
        // dropped by the end test below.
        const uint64_t from = start >= longest_ ? start - longest_ + 1 : 0;
        for (auto it = starts_.lower_bound(from); it != starts_.end() && it->first < end; ++it) {
            if (it->first + it->second.size > start)
                out.push_back(it->second.item);
        }
        // The scan yields address order; sorting the positions restores acceptance order, so a
        // clash names the earliest accepted item in conflict.
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    struct Entry {
        uint64_t size;
        size_t item;
    };
    std::multimap<uint64_t, Entry> starts_;
    uint64_t longest_ = 0;
};

using TargetIndex = std::map<ModPatchTarget, RangeIndex>;

void settle_derived_discs(ModResolution& plan)
{
    if (plan.derived_discs.size() < 2)
        return;
    std::string message = "more than one derived-disc provider is active: ";
    for (size_t i = 0; i < plan.derived_discs.size(); ++i)
        message += (i ? ", " : "") + plan.derived_discs[i].package_id;
    plan.errors.push_back(std::move(message));
}

void settle_plugins(ModResolution& plan)
{
    std::vector<ModResolution::Plugin> taken;
    std::map<std::string, size_t> by_id;
    for (ModResolution::Plugin& p : plan.plugins) {
        const auto it = by_id.find(p.id);
        if (it == by_id.end()) {
            // The id is copied before p is moved. The map keeps a position, not a pointer, because
            // taken may reallocate as it grows.
            by_id.emplace(p.id, taken.size());
            taken.push_back(std::move(p));
            continue;
        }
        const ModResolution::Plugin& t = taken[it->second];
        // A repeat from the same feature is dropped without an error.
        if (t.package_id != p.package_id || t.feature_id != p.feature_id)
            clash(plan, k_collides, "plugin:" + p.id, { p.package_id, p.feature_id }, { t.package_id, t.feature_id });
    }
    plan.plugins = std::move(taken);
}

enum class Verdict { compatible, duplicate, refused };

Verdict compare_writes(ModResolution& plan, const Write& w, const Write& a)
{
    // Owners are not compared, so the same write from two packages is kept once, under the first
    // owner.
    if (w.address == a.address && w.expected == a.expected && w.replacement == a.replacement && same_fields(w, a))
        return Verdict::duplicate;
    uint64_t at = 0;
    const Run wg { w.address, w.expected.data(), w.expected.size() }, ag { a.address, a.expected.data(), a.expected.size() };
    // Overlapping guards must expect the same stored bytes, or the two writes could not both match
    // the target. Testing this first reports a guard mismatch as such even when the new bytes
    // differ too.
    if (first_difference(ag, wg, at)) {
        clash(plan, k_guard, byte_resource(w.target, at), { w.package_id, w.feature_id }, { a.package_id, a.feature_id });
        return Verdict::refused;
    }
    // Two sparse writes over one 8-byte guard, owning offsets 0-1 and 4-5, are compatible; so are
    // writes that put equal values in a shared byte.
    const std::vector<Run> w_runs = owned_runs(w);
    for (const Run& ar : owned_runs(a)) {
        for (const Run& wr : w_runs) {
            if (first_difference(ar, wr, at)) {
                clash(plan, k_collides, byte_resource(w.target, at), { w.package_id, w.feature_id },
                      { a.package_id, a.feature_id });
                return Verdict::refused;
            }
        }
    }
    return Verdict::compatible;
}

void settle_writes(ModResolution& plan, TargetIndex& index)
{
    std::vector<Write> accepted;
    for (Write& w : plan.writes) {
        if (!valid_write(w)) {
            plan.errors.push_back(w.package_id + "/" + w.feature_id + ": resolver emitted invalid write");
            continue;
        }
        RangeIndex& targets = index[w.target];
        Verdict verdict = Verdict::compatible;
        for (size_t i : targets.meeting(w.address, w.expected.size())) {
            verdict = compare_writes(plan, w, accepted[i]);
            if (verdict != Verdict::compatible)
                break;
        }
        if (verdict != Verdict::compatible)
            continue;
        // accepted.size() is the position w takes on the next line, and w must be read before it
        // is moved.
        targets.add(w.address, w.expected.size(), accepted.size());
        accepted.push_back(std::move(w));
    }
    plan.writes = std::move(accepted);
}

// The positions were found by guard range, but only owned runs are tested: an overlay may cover
// guard bytes that a sparse write leaves alone.
bool overlay_refused_by_writes(ModResolution& plan, const Overlay& o, const std::vector<size_t>& writes)
{
    const Run payload { o.offset, o.payload.data(), o.payload.size() };
    for (size_t i : writes) {
        const Write& w = plan.writes[i];
        for (const Run& r : owned_runs(w)) {
            uint64_t at = 0;
            if (first_difference(r, payload, at)) {
                clash(plan, k_collides, byte_resource(o.target, at), { o.package_id, o.feature_id },
                      { w.package_id, w.feature_id });
                return true;
            }
        }
    }
    return false;
}

void settle_overlays(ModResolution& plan, TargetIndex& write_index)
{
    std::vector<Overlay> accepted;
    TargetIndex index;
    for (Overlay& o : plan.overlays) {
        if (overlay_refused_by_writes(plan, o, write_index[o.target].meeting(o.offset, o.payload.size())))
            continue;
        RangeIndex& targets = index[o.target];
        const Run payload { o.offset, o.payload.data(), o.payload.size() };
        bool keep = true;
        for (size_t i : targets.meeting(o.offset, o.payload.size())) {
            const Overlay& q = accepted[i];
            // The same payload with another expected digest is not a duplicate; as its bytes
            // agree, both overlays are kept.
            if (q.offset == o.offset && q.payload == o.payload && q.expected_sha256 == o.expected_sha256) {
                keep = false;
                break;
            }
            uint64_t at = 0;
            if (first_difference({ q.offset, q.payload.data(), q.payload.size() }, payload, at)) {
                clash(plan, k_collides, byte_resource(o.target, at), { o.package_id, o.feature_id },
                      { q.package_id, q.feature_id });
                keep = false;
                break;
            }
        }
        if (!keep)
            continue;
        targets.add(o.offset, o.payload.size(), accepted.size());
        accepted.push_back(std::move(o));
    }
    plan.overlays = std::move(accepted);
}

} // namespace

std::string byte_resource(ModPatchTarget target, uint64_t address)
{
    char text[64];
    // At most 38 characters, with sixteen digits for each number, so the buffer cannot truncate
    // the text.
    std::snprintf(text, sizeof text, ":0x%llx-0x%llx", static_cast<unsigned long long>(address),
                  static_cast<unsigned long long>(address + 1));
    return mod_target_name(target) + std::string(text);
}

void settle_plan_conflicts(ModResolution& plan)
{
    settle_derived_discs(plan);
    settle_plugins(plan);
    TargetIndex writes;
    settle_writes(plan, writes);
    settle_overlays(plan, writes);
}

} // namespace CorvaneV4
