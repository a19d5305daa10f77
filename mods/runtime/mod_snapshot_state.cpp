// Plugin state inside machine snapshots: the registry of named providers and guards, the
// loaded observers, the "MSNP" blob of every active provider's record (capture, validate,
// read) and the layout cookie the snapshot container compares before touching the machine.
// Registrations come from static initialisers and are never removed; which ones count
// follows the committed plan at each call. Main thread only; a refusal says nothing (the
// snapshot code reports).
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/psx_mod_session.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr u32 k_magic = 0x504E534D; // "MSNP" in file order
constexpr u32 k_blob_version = 1;
// The header is four little-endian words: magic, blob version, record count and a zero.
constexpr u32 k_header = 16;
// Each record starts with three words (entry version, name length, payload size), followed by the
// name without a terminator and then the payload.
constexpr u32 k_record_header = 12;
constexpr u32 k_max_blob = 16u * 1024 * 1024;
constexpr u32 k_max_entries = 64;
// Kept small because the cookie check tries every subset of these guards: 8 guards already mean
// 256 hashes.
constexpr u32 k_max_versioned_guards = 8;
constexpr size_t k_max_name = 96;

struct Entry {
    char name[k_max_name + 1];
    // Excludes the terminator, which the extra byte in `name` always leaves room for.
    u32 name_length;
    ZUDIvaSnapshotProvider record; // a guard keeps version, validate and ready only
    bool guard;
};

struct Observer {
    char name[k_max_name + 1];
    PsxModSnapshotLoadedFn callback;
};

// Function-local so registrations from any static initialiser find them built.
struct Registry {
    // Kept sorted by name. Blob order and the cookie both follow this order, so neither depends on
    // which static initialiser ran first.
    Entry entries[k_max_entries];
    u32 count = 0;
    // Counts only the guards registered with a non-zero version.
    u32 legacy_guards = 0;
    // In registration order, unlike the entries; this is also the order they are notified in.
    Observer observers[k_max_entries];
    u32 observer_count = 0;
};

Registry& registry()
{
    static Registry r;
    return r;
}

bool valid_name(const char* name)
{
    if (!name)
        return false;
    const size_t n = std::strlen(name);
    // Dots may appear only inside a name: "my-mod.state" passes, ".state" and "state." do not.
    // Upper-case letters are refused below.
    if (n == 0 || n > k_max_name || name[0] == '.' || name[n - 1] == '.')
        return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'))
            return false;
    }
    return true;
}

// Asked afresh on each call, so the active set can differ between two calls if the plan changes.
bool active(const Entry& e) { return mod_runtime_snapshot_package_active(e.name) != 0; }

bool is_provider(const Entry& e) { return !e.guard; }

// Byte-wise order of a name against a stored entry's.
int compare_name(const u8* name, u32 length, const Entry& e)
{
    // Lengths are passed explicitly because names inside a blob have no terminator. When one name
    // is a prefix of the other the shorter sorts first: "ab" against "abc" gives -1.
    const u32 n = length < e.name_length ? length : e.name_length;
    const int c = std::memcmp(name, e.name, n);
    if (c != 0)
        return c;
    return length < e.name_length ? -1 : length > e.name_length ? 1 : 0;
}

// The returned pointer is good only until the next insert, which may shift the entries.
Entry* find(const char* name)
{
    Registry& r = registry();
    const u32 length = u32(std::strlen(name));
    for (u32 i = 0; i < r.count; ++i)
        if (compare_name(reinterpret_cast<const u8*>(name), length, r.entries[i]) == 0)
            return &r.entries[i];
    return nullptr;
}

// The caller must already have checked the name, ruled out a duplicate and made sure a slot is
// free; nothing here does.
bool insert(const char* name, const ZUDIvaSnapshotProvider& record, bool guard)
{
    Registry& r = registry();
    const u32 length = u32(std::strlen(name));
    u32 at = 0;
    while (at < r.count && compare_name(reinterpret_cast<const u8*>(name), length, r.entries[at]) > 0)
        ++at;
    // Shifts from the end so that no entry is overwritten before it has moved. Adding "b" to "a",
    // "c" stops at slot 1 and moves "c" to slot 2.
    for (u32 i = r.count; i > at; --i)
        r.entries[i] = r.entries[i - 1];
    Entry& e = r.entries[at];
    // Clearing the slot supplies the name's terminator, as the copy below leaves it out.
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.name, name, length);
    e.name_length = length;
    e.record = record;
    e.guard = guard;
    ++r.count;
    return true;
}

// Assembled byte by byte, so neither the host's byte order nor the alignment of the blob matters.
u32 rd32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

void wr32(u8* p, u32 v)
{
    p[0] = u8(v), p[1] = u8(v >> 8), p[2] = u8(v >> 16), p[3] = u8(v >> 24);
}

// 32-bit FNV-1a. It depends on order, so entries must be added in registry order for two cookies
// to agree.
struct FnvHash {
    u32 h = 0x811C9DC5u;
    void add(const void* data, size_t n)
    {
        const u8* p = static_cast<const u8*>(data);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 16777619u;
    }
    void add_entry(const Entry& e)
    {
        // The terminator is hashed too and marks where the name ends and the version begins.
        add(e.name, e.name_length + 1);
        u8 v[4];
        wr32(v, e.record.version);
        add(v, 4);
    }
};

// Zero is reserved for "no entries", so a hash that happens to be 0 becomes 1.
u32 cookie_value(u32 h) { return h == 0 ? 1 : h; }

// One parsed record (payload inside the caller's blob).
struct Record {
    const Entry* entry;
    const u8* payload;
    u32 size;
};

// The checks validate and read share; records in blob order. False for any malformation.
bool parse_blob(const u8* data, u32 size, Record* out, u32* out_count)
{
    Registry& r = registry();
    // Counted first, because the blob must hold a record for each provider active now, not for
    // those active when it was written.
    u32 active_providers = 0;
    for (u32 i = 0; i < r.count; ++i)
        if (is_provider(r.entries[i]) && active(r.entries[i]))
            ++active_providers;
    if (!data || size < k_header || size > k_max_blob)
        return false;
    if (rd32(data) != k_magic || rd32(data + 4) != k_blob_version || rd32(data + 12) != 0)
        return false;
    const u32 count = rd32(data + 8);
    // The upper bound protects the caller's `out` array. The count may exceed the active
    // providers, since records of versioned guards are accepted as well.
    if (count < 1 || count > k_max_entries || count < active_providers)
        return false;
    u32 pos = k_header, seen_providers = 0;
    const Entry* previous = nullptr;
    for (u32 n = 0; n < count; ++n) {
        // Lengths are compared with the bytes left, never added to `pos` first: `pos` does not
        // pass `size`, so the subtraction cannot wrap, while a huge length in a sum could.
        if (size - pos < k_record_header)
            return false;
        const u32 version = rd32(data + pos), name_length = rd32(data + pos + 4), payload = rd32(data + pos + 8);
        pos += k_record_header;
        if (name_length < 1 || name_length > k_max_name || size - pos < name_length)
            return false;
        const u8* name = data + pos;
        const Entry* entry = nullptr;
        for (u32 i = 0; i < r.count && !entry; ++i)
            if (compare_name(name, name_length, r.entries[i]) == 0)
                entry = &r.entries[i];
        // A guard with version 0 has no record format, so a record under its name is refused.
        // Other versions must match exactly; nothing is converted.
        if (!entry || entry->record.version == 0 || version != entry->record.version)
            return false;
        // Names must rise strictly, which also rules out duplicates. The provider totals compared
        // at the end therefore prove that each active provider appears exactly once.
        if (previous && compare_name(name, name_length, *previous) <= 0)
            return false;
        // A provider's record needs its package active; a guard's record is accepted either way.
        if (is_provider(*entry)) {
            if (!active(*entry))
                return false;
            ++seen_providers;
        }
        pos += name_length;
        if (size - pos < payload)
            return false;
        // Points into the blob without copying, so the records last only as long as the caller's
        // data.
        out[n] = {entry, data + pos, payload};
        pos += payload;
        previous = entry;
    }
    // Trailing bytes are an error, as is an active provider without a record.
    if (pos != size || seen_providers != active_providers)
        return false;
    *out_count = count;
    return true;
}

} // namespace

int psx_mod_register_snapshot_provider(const char* name, const ZUDIvaSnapshotProvider* provider)
{
    // `ready` is optional. The other callbacks are required because capture and read call them
    // without a null check.
    if (!valid_name(name) || !provider || provider->version == 0 || !provider->bytes || !provider->write ||
        !provider->validate || !provider->read)
        return 0;
    if (registry().count >= k_max_entries || find(name))
        return 0;
    return insert(name, *provider, false) ? 1 : 0;
}

int psx_mod_register_snapshot_guard(const char* name, PsxModSnapshotReadyFn ready, uint32_t version,
                                    PsxModSnapshotValidateFn validate)
{
    Registry& r = registry();
    // Version and validator come together or not at all: (0, null) makes a guard that can only
    // hold back a capture through `ready`, while (3, fn) also recognises records of version 3.
    if (!valid_name(name) || r.count >= k_max_entries || (version != 0) != (validate != nullptr))
        return 0;
    if ((version != 0 && r.legacy_guards >= k_max_versioned_guards) || find(name))
        return 0;
    ZUDIvaSnapshotProvider record = {};
    record.version = version;
    record.validate = validate;
    record.ready = ready;
    insert(name, record, true);
    if (version != 0)
        ++r.legacy_guards;
    return 1;
}

int psx_mod_register_snapshot_loaded_observer(const char* name, PsxModSnapshotLoadedFn callback)
{
    Registry& r = registry();
    if (!valid_name(name) || !callback || r.observer_count >= k_max_entries)
        return 0;
    // Only the name has to be unique here. One callback may be registered under several names; the
    // notification sorts that out.
    for (u32 i = 0; i < r.observer_count; ++i)
        if (std::strcmp(r.observers[i].name, name) == 0)
            return 0;
    Observer& o = r.observers[r.observer_count++];
    std::memset(&o, 0, sizeof o);
    std::memcpy(o.name, name, std::strlen(name));
    o.callback = callback;
    return 1;
}

int psx_mod_snapshot_ready(void)
{
    const Registry& r = registry();
    for (u32 i = 0; i < r.count; ++i) {
        const Entry& e = r.entries[i];
        // An entry without `ready` counts as ready, and an inactive one is not asked.
        if (e.record.ready && active(e) && !e.record.ready())
            return 0;
    }
    return 1;
}

u32 psx_mod_snapshot_layout_cookie(void)
{
    const Registry& r = registry();
    FnvHash h;
    bool any = false;
    // Guards never enter this cookie; the matching function below is what allows for them.
    for (u32 i = 0; i < r.count; ++i)
        if (is_provider(r.entries[i]) && active(r.entries[i])) {
            h.add_entry(r.entries[i]);
            any = true;
        }
    return any ? cookie_value(h.h) : 0;
}

int psx_mod_snapshot_layout_cookie_matches(u32 cookie)
{
    const Registry& r = registry();
    // With nothing registered, only the cookie for "no entries" can match.
    if (r.count == 0)
        return cookie == 0;
    const Entry* guards[k_max_versioned_guards];
    u32 guard_count = 0;
    for (u32 i = 0; i < r.count; ++i)
        if (r.entries[i].guard && r.entries[i].record.version != 0 && guard_count < k_max_versioned_guards)
            guards[guard_count++] = &r.entries[i];
    // Each bit of `subset` adds one versioned guard, active or not, to the active providers. With
    // two guards the passes are providers alone, plus the first, plus the second, plus both. Pass
    // 0 gives the same value as psx_mod_snapshot_layout_cookie.
    for (u32 subset = 0; subset < (1u << guard_count); ++subset) {
        FnvHash h;
        bool any = false;
        for (u32 i = 0; i < r.count; ++i) {
            const Entry& e = r.entries[i];
            bool take = is_provider(e) && active(e);
            for (u32 g = 0; g < guard_count && !take; ++g)
                take = guards[g] == &e && (subset >> g & 1);
            if (take) {
                h.add_entry(e);
                any = true;
            }
        }
        if ((any ? cookie_value(h.h) : 0) == cookie)
            return 1;
    }
    return 0;
}

int psx_mod_snapshot_capture(u8** out_blob, u32* out_size)
{
    if (!out_blob || !out_size)
        return 0;
    *out_blob = nullptr;
    *out_size = 0;
    // The outputs are already cleared, so each refusal from here on leaves a null blob and size 0.
    if (!psx_mod_snapshot_ready())
        return 0;
    const Registry& r = registry();
    const Entry* providers[k_max_entries];
    u32 sizes[k_max_entries];
    u32 count = 0;
    for (u32 i = 0; i < r.count; ++i)
        if (is_provider(r.entries[i]) && active(r.entries[i]))
            providers[count++] = &r.entries[i];
    // Success with a null blob: no active provider means there is nothing to store, so callers
    // must not take null for failure.
    if (count == 0)
        return 1;
    // Summed in 64 bits because provider sizes could wrap a 32-bit total before the limit is
    // tested. One provider named "demo" with 100 bytes gives 16 + 12 + 4 + 100 = 132.
    u64 total = k_header;
    for (u32 i = 0; i < count; ++i) {
        sizes[i] = providers[i]->record.bytes();
        total += k_record_header + providers[i]->name_length + u64(sizes[i]);
    }
    if (total > k_max_blob)
        return 0;
    u8* blob = static_cast<u8*>(std::malloc(size_t(total)));
    if (!blob)
        return 0;
    wr32(blob, k_magic);
    wr32(blob + 4, k_blob_version);
    wr32(blob + 8, count);
    wr32(blob + 12, 0);
    u32 pos = k_header;
    bool ok = true;
    for (u32 i = 0; i < count && ok; ++i) {
        const Entry& e = *providers[i];
        // The room was reserved from the first answer, so a provider whose size has changed since
        // must not write.
        if (e.record.bytes() != sizes[i]) {
            ok = false;
            break;
        }
        wr32(blob + pos, e.record.version);
        wr32(blob + pos + 4, e.name_length);
        wr32(blob + pos + 8, sizes[i]);
        std::memcpy(blob + pos + k_record_header, e.name, e.name_length);
        pos += k_record_header + e.name_length;
        ok = e.record.write(blob + pos, sizes[i]) != 0;
        pos += sizes[i];
    }
    if (ok) {
        // The providers may not have moved under the capture: same set, still ready, same sizes.
        u32 now = 0;
        for (u32 i = 0; i < r.count && ok; ++i)
            if (is_provider(r.entries[i]) && active(r.entries[i]))
                ok = now < count && providers[now++] == &r.entries[i];
        ok = ok && now == count && pos == total && psx_mod_snapshot_ready();
        for (u32 i = 0; i < count && ok; ++i)
            ok = providers[i]->record.bytes() == sizes[i];
        // Each provider's own validator must accept the finished blob, so a capture that
        // validation would refuse is not handed out.
        ok = ok && psx_mod_snapshot_validate(blob, pos);
    }
    if (!ok) {
        std::free(blob);
        return 0;
    }
    *out_blob = blob;
    *out_size = pos;
    return 1;
}

int psx_mod_snapshot_validate(const u8* data, u32 size)
{
    Record records[k_max_entries];
    u32 count = 0;
    if (!parse_blob(data, size, records, &count))
        return 0;
    // The layout of the whole blob has passed before the first validator runs, and guards' records
    // are validated too. The first refusal ends the loop.
    for (u32 i = 0; i < count; ++i)
        if (!records[i].entry->record.validate || !records[i].entry->record.validate(records[i].payload, records[i].size))
            return 0;
    return 1;
}

int psx_mod_snapshot_read(const u8* data, u32 size)
{
    Record records[k_max_entries];
    u32 count = 0;
    if (!parse_blob(data, size, records, &count))
        return 0;
    // Only the layout has been checked here; judging the payloads is left to
    // psx_mod_snapshot_validate. Guards' records are skipped because a guard has no `read`.
    for (u32 i = 0; i < count; ++i)
        if (is_provider(*records[i].entry))
            records[i].entry->record.read(records[i].payload, records[i].size);
    return 1;
}

void psx_mod_snapshot_notify_loaded(const u8* snapshot, size_t size)
{
    if (!snapshot || size == 0)
        return;
    const Registry& r = registry();
    // As large as the observer table, so it cannot overflow even if each callback is different.
    PsxModSnapshotLoadedFn called[k_max_entries];
    u32 called_count = 0;
    for (u32 i = 0; i < r.observer_count; ++i) {
        const Observer& o = r.observers[i];
        if (!mod_runtime_snapshot_package_active(o.name))
            continue;
        bool seen = false;
        // A callback registered under several names runs once per load, provided at least one of
        // those packages is active.
        for (u32 c = 0; c < called_count && !seen; ++c)
            seen = called[c] == o.callback;
        if (seen)
            continue;
        called[called_count++] = o.callback;
        o.callback(snapshot, size);
    }
}

void mod_snapshot_clear_for_tests(void)
{
    Registry& r = registry();
    // Only the counts go back to zero. Old entries stay in the arrays unseen, and each slot is
    // cleared when it is next filled.
    r.count = r.legacy_guards = r.observer_count = 0;
}
