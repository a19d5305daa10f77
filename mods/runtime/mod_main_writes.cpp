// The committed plan's executable writes, decided once at the game's entry address (every
// guard compared first; all written or none) and again after a state restore (planned
// bytes accepted in place of the guard's), the plan fingerprints between peers, and the
// plugins' calls about the committed plan's resources and packages.
#include <cstdio>
#include <cstring>
#include <map>

#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_registry.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"

using namespace CorvaneV4;
using namespace CorvaneV4::mod_live;

namespace CorvaneV4 {
namespace mod_live {

// A plain write stores its replacement as one run. A sparse one stores only its fields: with
// fields at offsets 0 and 8 of four bytes each, bytes 4 to 7 keep what the game has there.
void apply_main_write(const ModResolution::Write& w)
{
    const u32 address = u32(w.address);
    if (w.fields.empty()) {
        for (size_t k = 0; k < w.replacement.size(); k++)
            psx_host_write_byte(address + u32(k), w.replacement[k]);
        // The range is marked as changed code by its physical address, after the bytes are in
        // place, so that execution does not go on with code from before the write.
        dirty_ram_mark_executable_range(address & 0x1FFFFFFFu, u32(w.replacement.size()));
        return;
    }
    for (const ModResolution::Write::Field& f : w.fields) {
        const u32 at = address + u32(f.offset);
        for (size_t k = 0; k < f.bytes.size(); k++)
            psx_host_write_byte(at + u32(k), f.bytes[k]);
        dirty_ram_mark_executable_range(at & 0x1FFFFFFFu, u32(f.bytes.size()));
    }
}

} // namespace mod_live
} // namespace CorvaneV4

namespace {

bool main_exe(const ModResolution::Write& w) { return w.target == ModPatchTarget::main_exe; }

// Applies every executable write in plan order; whether there was one.
bool apply_all(const ModResolution& plan)
{
    bool any = false;
    for (const ModResolution::Write& w : plan.writes)
        if (main_exe(w)) {
            apply_main_write(w);
            any = true;
        }
    return any;
}

// Kept out of line so the dispatch hook's common path saves no registers.
[[gnu::noinline]] void decide_main_writes(RuntimeMods& m)
{
    // This pass only reads. Since nothing is written until every guard has matched, a mismatch in
    // the last write still leaves memory exactly as the game loaded it. A write with no expected
    // bytes passes unchecked.
    for (const ModResolution::Write& w : m.plan.writes) {
        if (!main_exe(w))
            continue;
        for (size_t k = 0; k < w.expected.size(); k++) {
            const u32 address = u32(w.address) + u32(k);
            if (u8(psx_read_byte(address)) != w.expected[k]) {
                std::fprintf(stderr, "corvane: mod plan %s rejected at 0x%08X (expected-byte guard failed; booting "
                                     "unmodified)\n",
                             m.plan.fingerprint.c_str(), address);
                // Setting both flags makes the rejection final for this plan: later entry
                // dispatches return early, and a state restore skips the writes too.
                m.main_writes_decided = m.main_writes_rejected = true;
                return;
            }
        }
    }
    // Set for an empty plan as well, so that the entry address does not lead here again.
    m.main_writes_decided = true;
    if (m.plan.writes.empty())
        return;
    apply_all(m.plan);
    std::printf("corvane: applied mod plan %s\n", m.plan.fingerprint.c_str());
}

} // namespace

void mod_runtime_on_dispatch(u32 pc)
{
    // Every dispatched address comes here: the entry test first, as it fails almost always.
    RuntimeMods& m = runtime_mods();
    if ((pc & 0x1FFFFFFFu) != m.entry_address || !m.initialized || m.main_writes_decided)
        return;
    decide_main_writes(m);
}

void mod_runtime_on_savestate_loaded(void)
{
    RuntimeMods& m = runtime_mods();
    // A plan with own_view_plan set gets neither the writes nor the plugin calls here.
    if (!m.initialized || !m.plan.ok || m.own_view_plan)
        return;
    bool applied = false;
    if (!m.main_writes_rejected) {
        if (!m.main_writes_decided) {
            // The bytes the plan would leave in memory, by address. Filling it in plan order lets
            // a later write override an earlier one at the same address, just as apply_all does.
            std::map<u32, u8> planned;
            for (const ModResolution::Write& w : m.plan.writes) {
                if (!main_exe(w))
                    continue;
                if (w.fields.empty())
                    for (size_t k = 0; k < w.replacement.size(); k++)
                        planned[u32(w.address) + u32(k)] = w.replacement[k];
                for (const ModResolution::Write::Field& f : w.fields)
                    for (size_t k = 0; k < f.bytes.size(); k++)
                        planned[u32(w.address) + u32(f.offset) + u32(k)] = f.bytes[k];
            }
            for (const ModResolution::Write& w : m.plan.writes) {
                if (!main_exe(w))
                    continue;
                for (size_t k = 0; k < w.expected.size(); k++) {
                    const u32 address = u32(w.address) + u32(k);
                    const u8 have = u8(psx_read_byte(address));
                    const auto it = planned.find(address);
                    // A restored state may have been saved before or after patching, so both
                    // contents pass. If the guard expects 0x10 and the plan writes 0x20, either
                    // value is accepted, while 0x30 stops the restore's writes.
                    if (have != w.expected[k] && (it == planned.end() || it->second != have)) {
                        std::fprintf(stderr,
                                     "corvane: mod plan %s rejected after savestate restore at 0x%08X (expected-byte "
                                     "guard failed)\n",
                                     m.plan.fingerprint.c_str(), address);
                        // Leaves the decision open, so a later dispatch of the entry address or
                        // another restore compares again. The plugins' savestate calls are not
                        // reached.
                        return;
                    }
                }
            }
        }
        // Also runs when the writes were accepted earlier, because loading a state replaces guest
        // memory and may bring back unpatched bytes.
        applied = apply_all(m.plan);
        m.main_writes_decided = true;
    }
    for (const ModResolution::Plugin& p : m.plan.plugins) {
        // The resource calls find their package and feature through current_plugin, so it must be
        // set around each callback and cleared afterwards; outside a callback they return 0.
        m.current_plugin = &p;
        mod_invoke_savestate_plugin(p.id);
        m.current_plugin = nullptr;
    }
    if (applied)
        std::printf("corvane: reapplied mod plan %s after savestate restore\n", m.plan.fingerprint.c_str());
}

namespace CorvaneV4 {

std::string mod_runtime_plan_fingerprint_portable(void)
{
    const RuntimeMods& m = runtime_mods();
    if (!m.initialized)
        return {};
    // The disc hash is passed as empty, so that two machines whose disc images differ can still be
    // compared. This resolves the current selections afresh and leaves the committed plan alone.
    const ModResolution plan = m.manager.resolve(m.game_id, m.exe_sha256, "", false);
    if (!plan.ok)
        return {};
    for (const ModResolution::Resource& r : plan.resources)
        if (!r.media || r.sha256.size() != 64)
            return {};
    return plan.fingerprint;
}

bool mod_runtime_verify_session_plan_fp(std::string* error)
{
    const std::string& session = mod_runtime_session_plan_fp();
    if (session.empty())
        return true;
    const std::string here = mod_runtime_plan_fingerprint_portable();
    // An empty local fingerprint counts as a mismatch, because this machine then cannot show that
    // its plan is the same.
    if (!here.empty() && here == session)
        return true;
    std::string text = "this machine resolves the session's mods differently from the host";
    if (!here.empty())
        text += " (host " + session.substr(0, 16) + ", here " + here.substr(0, 16) + ")";
    if (error)
        *error = text;
    return false;
}

} // namespace CorvaneV4

int psx_mod_current_resource_bytes(const char* resource_id, const uint8_t** data, uint64_t* size)
{
    // Outputs are cleared before any check, so a caller that ignores the result sees null and zero
    // rather than old values.
    if (data)
        *data = nullptr;
    if (size)
        *size = 0;
    const RuntimeMods& m = runtime_mods();
    if (!resource_id || !*resource_id || !data || !size || !m.current_plugin || !m.plan.ok || !m.initialized)
        return 0;
    for (const ModResolution::Resource& r : m.plan.resources) {
        // All three ids must match: a plugin reaches only resources of its own package and
        // feature, even when another package uses the same resource id.
        if (r.package_id != m.current_plugin->package_id || r.feature_id != m.current_plugin->feature_id ||
            r.resource_id != resource_id)
            continue;
        if (!r.media)
            return 0;
        *data = r.media->data();
        *size = r.media->size();
        return 1;
    }
    return 0;
}

int psx_mod_append_disc_extent(const char* resource_id, uint32_t offset, uint32_t count, uint32_t* first_lba)
{
    if (first_lba)
        *first_lba = 0;
    RuntimeMods& m = runtime_mods();
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    if (!first_lba || count < 1 || !m.activating || !psx_mod_current_resource_bytes(resource_id, &data, &size))
        return 0;
    // Computed in 64 bits: 1,838,600 bodies take 4,294,969,600 bytes, which would wrap to 2,304 in
    // 32 bits and pass the size check.
    const uint64_t bytes = uint64_t(count) * k_body_bytes;
    // The offset is compared first, so that size - offset cannot wrap below zero.
    if (offset > size || bytes > size - offset)
        return 0;
    uint32_t base = m.extent_base, start = 0;
    // The first extent starts right after the base image, later ones after the previous extent. On
    // a 300,000-sector disc, 100 bodies start at LBA 300,000 and the next extent at 300,100.
    if (m.disc_extents.empty()) {
        const std::filesystem::path& path = base_disc_path(m);
        PS1::ISOReader reader;
        if (path.empty() || !reader.Open(path.string()) || reader.TrackCount() > 98 || reader.GetSectorCount() == 0)
            return 0;
        base = start = reader.GetSectorCount();
    } else {
        start = m.disc_extents.back().lba + m.disc_extents.back().count;
    }
    // The end may equal the limit: from LBA 449,800, 50 sectors fit and 51 are refused.
    if (uint64_t(start) + count > k_max_disc_sectors)
        return 0;
    const uint8_t* first = data + offset;
    for (uint32_t k = 0; k < count; k++) {
        const uint8_t* body = first + size_t(k) * k_body_bytes;
        // A Mode 2 body begins with a four-byte subheader stored twice. Comparing the copies
        // refuses data that is not laid out in sector bodies from the given offset.
        if (std::memcmp(body, body + 4, 4) != 0)
            return 0;
    }
    try {
        // Keeps a pointer into the resource's bytes, not a copy, so the extent must not outlive
        // the committed media.
        m.disc_extents.push_back({start, count, first});
    } catch (...) {
        return 0;
    }
    // Stored only after the extent was added; a refused call leaves the record unchanged.
    m.extent_base = base;
    *first_lba = start;
    return 1;
}

int mod_runtime_snapshot_package_active(const char* package_id)
{
    const RuntimeMods& m = runtime_mods();
    if (!package_id || !m.initialized || !m.plan.ok || m.own_view_plan)
        return 0;
    // A title session's state belongs to the title's netplay plugin alone.
    const ZUDIvaNetplayProfile* profile = psx_mod_netplay_profile();
    // An active session with a profile is decided by that profile's id alone, before the plan's
    // package list is looked at.
    if (psx_mod_netplay_is_active() && profile)
        return std::strcmp(profile->id, package_id) == 0 ? 1 : 0;
    for (const ModPackage* p : m.plan.packages)
        if (p && p->id == package_id)
            return 1;
    return 0;
}
