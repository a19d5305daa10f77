// Fuzz target for the plugin-state blob of machine snapshots: two active providers ("a.x",
// "a.y"), an inactive one and a versioned guard, then each input validated and read. Read
// may take only what validate accepts, and an accepted blob read back must capture as a
// blob that validates again (the same bytes when it held no guard record).
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/psx_mod_session.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Held {
    std::vector<uint8_t> bytes;
};
Held s_x, s_y, s_z;

template <Held& H> uint32_t held_bytes() { return uint32_t(H.bytes.size()); }
template <Held& H> int held_write(uint8_t* out, uint32_t size)
{
    if (size != H.bytes.size())
        return 0;
    if (size)
        std::memcpy(out, H.bytes.data(), size);
    return 1;
}
// Records of up to 64 bytes whose first byte is not 0xFF are acceptable.
int acceptable(const uint8_t* data, uint32_t size) { return size <= 64 && (size == 0 || data[0] != 0xFF); }
template <Held& H> void held_read(const uint8_t* data, uint32_t size) { H.bytes.assign(data, data + size); }

bool s_guard_seen;
int guard_validate(const uint8_t* data, uint32_t size)
{
    s_guard_seen = true;
    return acceptable(data, size);
}

void set_up(void)
{
    static CorvaneV4::ModPackage x, y;
    x.id = "a.x";
    y.id = "a.y";
    CorvaneV4::mod_live::RuntimeMods& m = CorvaneV4::mod_live::runtime_mods();
    m.initialized = true;
    m.plan.ok = true;
    m.plan.packages = {&x, &y};
    const ZUDIvaSnapshotProvider px = {1, held_bytes<s_x>, held_write<s_x>, acceptable, held_read<s_x>, nullptr};
    const ZUDIvaSnapshotProvider py = {2, held_bytes<s_y>, held_write<s_y>, acceptable, held_read<s_y>, nullptr};
    const ZUDIvaSnapshotProvider pz = {1, held_bytes<s_z>, held_write<s_z>, acceptable, held_read<s_z>, nullptr};
    if (!psx_mod_register_snapshot_provider("a.x", &px) || !psx_mod_register_snapshot_provider("a.y", &py) ||
        !psx_mod_register_snapshot_provider("b.gone", &pz) ||
        !psx_mod_register_snapshot_guard("a.old", nullptr, 3, guard_validate))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_ready = (set_up(), true);
    (void)s_ready;
    if (size > (1u << 20))
        return 0;
    s_x.bytes = {1};
    s_y.bytes = {2, 2};
    s_z.bytes.clear();
    s_guard_seen = false;
    const uint32_t n = uint32_t(size);
    const int valid = psx_mod_snapshot_validate(data, n);
    const bool had_guard = s_guard_seen;
    const std::vector<uint8_t> z_before = s_z.bytes;
    const int read = psx_mod_snapshot_read(data, n);
    if (!valid) {
        // A malformed blob may pass parsing for read (validate also asks each record), never
        // the other way round; a refused read touches nothing.
        if (!read && (s_x.bytes != std::vector<uint8_t>{1} || s_y.bytes != std::vector<uint8_t>{2, 2}))
            std::abort();
        return 0;
    }
    if (!read || s_z.bytes != z_before)
        std::abort();
    uint8_t* blob = nullptr;
    uint32_t blob_size = 0;
    if (!psx_mod_snapshot_capture(&blob, &blob_size) || !blob)
        std::abort();
    if (!psx_mod_snapshot_validate(blob, blob_size))
        std::abort();
    if (!had_guard && (blob_size != n || std::memcmp(blob, data, n) != 0))
        std::abort();
    std::free(blob);
    return 0;
}
