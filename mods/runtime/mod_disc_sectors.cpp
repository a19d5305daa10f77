// The effective disc's sectors: extents served from memory with their synthesised sync and
// header, the replacement CD audio track list, and the committed plan's patches laid over
// every sector read (guards of a sector first, then its writes and overlays; a Mode 2 Form 1
// raw sector also gets the user stream's patches on its user data). A failed guard stops
// all patching for good.
#include "mods/runtime/mod_disc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"

namespace CorvaneV4 {
namespace mod_live {

namespace {

// Valid for 0 to 99: 59 becomes 59 + 5 * 6 = 89, which is 0x59.
uint8_t bcd(uint32_t v) { return uint8_t(v + (v / 10) * 6); }

// The part of an item placed at item_offset in the stream that falls in [off, off + n).
void lay(uint8_t* b, uint64_t off, uint32_t n, uint64_t item_offset, const uint8_t* bytes, size_t size)
{
    // Clips the item to the sector, so one that spans several sectors is laid piece by piece as
    // each is read. With off 4096, n 2048 and 100 bytes at 6100, 44 bytes land at b + 2004.
    const uint64_t end = off + n;
    const uint64_t from = std::max(off, item_offset), to = std::min(end, item_offset + size);
    if (from < to)
        std::memcpy(b + (from - off), bytes + (from - item_offset), size_t(to - from));
}

// A write that crosses the sector's edge is skipped, not clipped as in lay, since its guard could
// not be compared whole.
bool write_inside(const ModResolution::Write& w, uint64_t off, uint64_t end)
{
    return w.address >= off && w.address + w.expected.size() <= end;
}

// n is also the stream's sector size, because offsets are computed as lba * n: it must be 2352 for
// raw and 2048 for user data, or patches land in the wrong place.
void pass(RuntimeMods& m, uint32_t lba, bool raw, uint8_t* b, uint32_t n)
{
    if (!m.initialized || n == 0 || !b || m.disc_patches_rejected)
        return;
    const uint64_t off = uint64_t(lba) * n, end = off + n;
    bool user_follows = false;
    // Directory patches go in before the guards run, so guards on those bytes see the redirected
    // record. For a raw sector, whether user data follows is settled here, before a raw write can
    // alter the mode or submode byte.
    if (!raw)
        for (const RuntimeMods::DerivedDiscPatch& p : m.replaced_files)
            lay(b, off, n, p.offset, p.bytes.data(), p.bytes.size());
    else
        user_follows = n >= 2072 && b[15] == 2 && !(b[18] & 0x20);
    const ModPatchTarget target = raw ? ModPatchTarget::disc_raw : ModPatchTarget::disc_user;
    const SectorIndex& writes = raw ? m.raw_write_sectors : m.user_write_sectors;
    const SectorIndex& overlays = raw ? m.raw_overlay_sectors : m.user_overlay_sectors;
    if (!writes.empty()) {
        const auto it = writes.find(lba);
        if (it != writes.end()) {
            // Every guard is checked before the first write, so a mismatch leaves none of this
            // stream's writes in the sector. Directory patches, and raw writes made before a
            // nested user pass, are already in the buffer by then.
            for (const uint64_t i : it->second) {
                const ModResolution::Write& w = m.plan.writes[i];
                if (w.target != target || !write_inside(w, off, end))
                    continue;
                if (std::memcmp(b + (w.address - off), w.expected.data(), w.expected.size()) != 0) {
                    std::fprintf(stderr,
                                 "corvane: disc mod plan %s rejected at LBA %u+%zu (expected-byte guard failed; disc "
                                 "overlay disabled)\n",
                                 m.plan.fingerprint.c_str(), lba, size_t(w.address - off));
                    m.disc_patches_rejected = true;
                    return;
                }
            }
            for (const uint64_t i : it->second) {
                const ModResolution::Write& w = m.plan.writes[i];
                if (w.target != target || !write_inside(w, off, end))
                    continue;
                uint8_t* at = b + (w.address - off);
                // With fields, just the listed pieces are stored and the bytes between them keep
                // what the sector holds; the guard still covered the whole span.
                if (w.fields.empty())
                    std::memcpy(at, w.replacement.data(), w.replacement.size());
                else
                    for (const ModResolution::Write::Field& f : w.fields)
                        std::memcpy(at + f.offset, f.bytes.data(), f.bytes.size());
            }
        }
    }
    // Overlays carry no guard and come after the writes, so they win where both touch the same
    // bytes.
    if (!overlays.empty()) {
        const auto it = overlays.find(lba);
        if (it != overlays.end())
            for (const uint64_t i : it->second) {
                const ModResolution::Overlay& o = m.plan.overlays[i];
                lay(b, off, n, o.offset, o.payload.data(), o.payload.size());
            }
    }
    // The user data of a Mode 2 Form 1 sector starts after 16 bytes of sync and header and 8 of
    // subheader. The nested call is not raw, so it can't recurse again.
    if (user_follows && !m.disc_patches_rejected)
        pass(m, lba, false, b + 24, 2048);
}

} // namespace

// Works whether or not disc_patches_enabled is set, which lets file lookups see the plan during
// activation; the drive comes through mod_runtime_patch_disc_sector, which tests the flag.
void patch_committed_disc_sector(uint32_t lba, int raw, uint8_t* buffer, uint32_t length)
{
    pass(runtime_mods(), lba, raw != 0, buffer, length);
}

// Tracks are laid end to end from 150: lengths of 1000 and 500 start at 150 and 1150 and end at
// 1650. start stays 0 on failure. Just the data pointer is stored, so the bytes must outlive the
// track list; null data means the sectors come from source_lba.
bool append_audio_track(uint32_t count, uint32_t source_lba, const uint8_t* data, uint32_t& start)
{
    RuntimeMods& m = runtime_mods();
    start = 0;
    if (count == 0 || !m.activating || m.audio_tracks.size() >= k_max_audio_tracks)
        return false;
    const uint32_t s = m.audio_tracks.empty() ? 150 : m.audio_tracks.back().lba + m.audio_tracks.back().count;
    if (uint64_t(s) + count > k_max_audio_end)
        return false;
    m.audio_tracks.push_back({s, count, source_lba, data});
    start = s;
    return true;
}

} // namespace mod_live
} // namespace CorvaneV4

using namespace CorvaneV4;
using namespace CorvaneV4::mod_live;

namespace {

bool extents_served(const RuntimeMods& m) { return m.disc_patches_enabled && !m.disc_extents.empty(); }

} // namespace

uint32_t mod_runtime_disc_extent_start(void)
{
    const RuntimeMods& m = runtime_mods();
    return extents_served(m) ? m.extent_base : 0;
}

// Extents are appended in rising order, so the last one marks the end of the disc.
uint32_t mod_runtime_disc_sector_count(uint32_t base)
{
    const RuntimeMods& m = runtime_mods();
    if (!extents_served(m) || m.extent_base == 0)
        return base;
    const RuntimeMods::DiscExtent& last = m.disc_extents.back();
    return std::max(base, last.lba + last.count);
}

// Returns the stored sector without patches; the caller lays those with
// mod_runtime_patch_disc_sector. 0 means the LBA is in no extent, or the extents are not yet
// served.
int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t* buffer, uint32_t length)
{
    const RuntimeMods& m = runtime_mods();
    if (!buffer || length < (raw ? 2352u : 2048u) || !extents_served(m) || m.extent_base == 0)
        return 0;
    for (const RuntimeMods::DiscExtent& e : m.disc_extents) {
        if (lba < e.lba || lba - e.lba >= e.count)
            continue;
        const uint8_t* body = e.data + size_t(lba - e.lba) * k_body_bytes;
        if (!raw) {
            std::memcpy(buffer, body + 8, 2048);
            return 1;
        }
        // Headers carry minute, second and frame counted 150 frames ahead of the LBA, at 75 frames
        // a second. LBA 300000 becomes 300150, or 66:42:00, stored as 0x66 0x42 0x00.
        const uint32_t a = lba + 150;
        buffer[0] = 0x00;
        std::memset(buffer + 1, 0xFF, 10);
        buffer[11] = 0x00;
        buffer[12] = bcd(a / 4500);
        buffer[13] = bcd((a / 75) % 60);
        buffer[14] = bcd(a % 75);
        buffer[15] = 2;
        std::memcpy(buffer + 16, body, k_body_bytes);
        return 1;
    }
    return 0;
}

void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t* buffer, uint32_t length)
{
    if (runtime_mods().disc_patches_enabled)
        patch_committed_disc_sector(lba, raw, buffer, length);
}

int mod_runtime_cdda_track_count(void)
{
    const RuntimeMods& m = runtime_mods();
    // The extra one is track 1, which is not in the list; audio_tracks[0] is therefore track 2. 0
    // tells the caller that no replacement list applies.
    return m.disc_patches_enabled && !m.audio_tracks.empty() ? int(m.audio_tracks.size()) + 1 : 0;
}

uint32_t mod_runtime_cdda_track_start(int index)
{
    const int count = mod_runtime_cdda_track_count();
    if (count == 0)
        return 0;
    const RuntimeMods& m = runtime_mods();
    // Index 0 asks for the end of the last track, the lead-out position. Index 1 and numbers past
    // the count give 0.
    if (index == 0)
        return m.audio_tracks.back().lba + m.audio_tracks.back().count;
    if (index >= 2 && index <= count)
        return m.audio_tracks[size_t(index - 2)].lba;
    return 0;
}

// On 2 the buffer is left untouched and the caller reads *source_lba itself: LBA 1160 in a track
// at 1150 with source 20000 gives 20010. On 1 and 0 *source_lba is not written.
int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t* buffer, uint32_t length, uint32_t* source_lba)
{
    const RuntimeMods& m = runtime_mods();
    if (!buffer || !source_lba || length < 2352 || !m.disc_patches_enabled || m.audio_tracks.empty())
        return 0;
    for (const RuntimeMods::AudioTrack& t : m.audio_tracks) {
        if (lba < t.lba || lba - t.lba >= t.count)
            continue;
        if (t.data) {
            std::memcpy(buffer, t.data + size_t(lba - t.lba) * 2352, 2352);
            return 1;
        }
        *source_lba = lba - t.lba + t.source_lba;
        return 2;
    }
    return 0;
}

int psx_mod_append_cdda_tracks(const ZUDIvaCddaTrack* tracks, uint32_t count, uint32_t* starts, uint32_t* counts)
{
    // This return comes before the outputs are cleared, since the count can't be used as their
    // length here.
    if (count == 0 || count > k_max_audio_tracks || !starts || !counts)
        return 0;
    std::fill(starts, starts + count, 0u);
    std::fill(counts, counts + count, 0u);
    RuntimeMods& m = runtime_mods();
    if (!tracks || !m.activating || m.audio_tracks.size() + count > k_max_audio_tracks)
        return 0;
    // Remembers the list's length so that a failure at any record can cut off the tracks this call
    // added.
    const size_t before = m.audio_tracks.size();
    bool ok = true;
    try {
        for (uint32_t i = 0; i < count && ok; i++) {
            const ZUDIvaCddaTrack& r = tracks[i];
            uint32_t start = 0, sectors = 0;
            if (r.resource) {
                const uint8_t* data = nullptr;
                uint64_t size = 0;
                // The chain's order matters: data and size are filled before use, the offset is
                // checked before the subtraction so it can't wrap, and the append comes last. With
                // 5000 bytes and offset 296, two sectors need 4704 and exactly fit.
                ok = r.source_track == 0 && r.sectors != 0 && psx_mod_current_resource_bytes(r.resource, &data, &size) &&
                     r.offset <= size && uint64_t(r.sectors) * 2352 <= size - r.offset &&
                     append_audio_track(r.sectors, 0, data + r.offset, start);
                sectors = r.sectors;
            } else {
                ok = r.offset == 0 && r.sectors == 0;
                PS1::ISOReader reader;
                const std::filesystem::path& base = base_disc_path(m);
                ok = ok && !base.empty() && reader.Open(base.string()) && r.source_track >= 1 &&
                     r.source_track <= reader.TrackCount() && reader.TrackIsAudio(int(r.source_track));
                if (ok) {
                    const int n = int(r.source_track);
                    const uint32_t first = reader.TrackStartLBA(n);
                    // The track stops where the next one's pregap begins, so that gap is not taken
                    // along; the last track runs to the end of the image.
                    const uint32_t stop = size_t(n) == reader.TrackCount() ? reader.GetSectorCount()
                                                                          : reader.TrackPregapLBA(n + 1);
                    // A stop at or before the start gives 0 instead of wrapping, and the record is
                    // then refused.
                    sectors = stop > first ? stop - first : 0;
                    ok = sectors != 0 && append_audio_track(sectors, first, nullptr, start);
                }
            }
            if (ok) {
                starts[i] = start;
                counts[i] = sectors;
            }
        }
    } catch (...) {
        ok = false;
    }
    if (ok)
        return 1;
    // Undoes a partial append, including one ended by an exception, and clears starts and counts
    // already reported for earlier records.
    m.audio_tracks.resize(before);
    std::fill(starts, starts + count, 0u);
    std::fill(counts, counts + count, 0u);
    return 0;
}
