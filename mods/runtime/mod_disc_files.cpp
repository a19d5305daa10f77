// Files of the effective disc by ISO 9660 path: the patched user-sector read the walk rests
// on (extents and every patch of the committed plan, whether or not the drive sees them
// yet), the three read functions and a plugin's file replacement, whose new sectors go
// after the disc and whose directory record is patched to point at them.
#include "mods/runtime/mod_disc.h"

#include <cstring>
#include <stdexcept>

#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"
#include "runtime/media/disc/cd_sector.h"

namespace CorvaneV4 {
namespace mod_live {

namespace {

// Reads the little-endian half of ISO 9660's both-endian fields; the big-endian copy that follows
// it is ignored.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Upper-cases the path, splits it at either slash and cuts each part at its ';', so
// "\data\boot.bin;1" gives DATA and BOOT.BIN. The slash added at the end flushes the last part.
// Empty parts are dropped, so a leading or doubled slash changes nothing.
std::vector<std::string> path_parts(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path + "/") {
        if (c == '/' || c == '\\') {
            if (!part.empty())
                parts.push_back(part.substr(0, part.find(';')));
            part.clear();
        } else {
            part += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        }
    }
    return parts;
}

} // namespace

// False means the sector can't be read, is not of an accepted mode, or patching has been rejected;
// out may already have been written by then.
bool read_effective_user_sector(PS1::ISOReader& reader, uint32_t lba, uint8_t* out)
{
    RuntimeMods& m = runtime_mods();
    for (const RuntimeMods::DiscExtent& e : m.disc_extents)
        if (lba >= e.lba && lba - e.lba < e.count) {
            // An extent body starts with the 8-byte subheader, so the user data begins at offset
            // 8.
            std::memcpy(out, e.data + size_t(lba - e.lba) * k_body_bytes + 8, 2048);
            patch_committed_disc_sector(lba, 0, out, 2048);
            return !m.disc_patches_rejected;
        }
    uint8_t raw[2352];
    if (reader.ReadRawSector(lba, raw)) {
        const uint8_t mode = raw[15];
        // Accepts Mode 1 and Mode 2 Form 1. Bit 0x20 of the submode byte marks Form 2, whose
        // payload doesn't have the 2048-byte layout copied below.
        if (mode != 1 && !(mode == 2 && !(raw[18] & 0x20)))
            return false;
        patch_committed_disc_sector(lba, 1, raw, 2352);
        std::memcpy(out, raw + (mode == 1 ? 16 : 24), 2048);
        // The raw pass already lays the user stream over Mode 2 Form 1 sectors, so only Mode 1
        // needs it here. Running it for both would compare the guards with bytes their own writes
        // had just changed.
        if (mode == 1)
            patch_committed_disc_sector(lba, 0, out, 2048);
    } else if (reader.ReadSector(lba, out)) {
        patch_committed_disc_sector(lba, 0, out, 2048);
    } else {
        return false;
    }
    // A guard may fail during the calls above, so the flag is tested after them and not before.
    return !m.disc_patches_rejected;
}

// Walks down from the root record in the volume descriptor at sector 16, one path part at a time,
// with lba, size and is_directory describing the current level. On false they may still hold a
// directory passed on the way. A path without parts yields the root directory and leaves
// record_offset unset.
bool find_effective_file(PS1::ISOReader& reader, const std::string& path, uint32_t& lba, uint32_t& size,
                         bool& is_directory, uint64_t* record_offset)
{
    uint8_t sector[2048];
    if (!read_effective_user_sector(reader, 16, sector) || sector[0] != 1 || std::memcmp(sector + 1, "CD001", 5) != 0)
        return false;
    const uint8_t* root = sector + 156;
    lba = le32(root + 2);
    size = le32(root + 10);
    is_directory = true;
    for (const std::string& part : path_parts(path)) {
        if (!is_directory || size < 1)
            return false;
        // dir_lba is kept apart because a match overwrites lba before the record's offset is
        // worked out. The 64-bit sum keeps a size near 4 GiB from wrapping to a tiny sector count.
        const uint32_t dir_lba = lba, sectors = uint32_t((uint64_t(size) + 2047) / 2048);
        bool found = false;
        for (uint32_t s = 0; s < sectors && !found; s++) {
            if (!read_effective_user_sector(reader, dir_lba + s, sector))
                return false;
            for (uint32_t at = 0; at < 2048;) {
                const uint8_t* r = sector + at;
                const uint32_t length = r[0];
                // Records don't cross sector boundaries: a zero length means the rest of this
                // sector is padding, and the search goes on in the next one.
                if (length == 0)
                    break;
                // The order matters: the record must fit in the sector before r[32] is read, and
                // then the name must fit in the record. A malformed record ends the lookup, since
                // its length gives no sure way to the next one.
                if (length < 34 || at + length > 2048 || length < 33u + r[32])
                    return false;
                const uint32_t name_length = r[32];
                // The one-byte names 0 and 1 are the directory's entries for itself and its
                // parent.
                const bool self_or_parent = name_length == 1 && (r[33] == 0 || r[33] == 1);
                std::string name(reinterpret_cast<const char*>(r + 33), name_length);
                name = name.substr(0, name.find(';'));
                for (char& c : name)
                    if (c >= 'a' && c <= 'z')
                        c = char(c - 'a' + 'A');
                if (!self_or_parent && name == part) {
                    lba = le32(r + 2);
                    size = le32(r + 10);
                    is_directory = (r[25] & 0x02) != 0;
                    // Position in the stream of 2048-byte user sectors: a record 96 bytes into
                    // sector 22 is at 22 * 2048 + 96 = 45152.
                    if (record_offset)
                        *record_offset = (uint64_t(dir_lba) + s) * 2048 + at;
                    found = true;
                    break;
                }
                at += length;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace mod_live
} // namespace CorvaneV4

using namespace CorvaneV4;
using namespace CorvaneV4::mod_live;

namespace {

bool open_base(const RuntimeMods& m, PS1::ISOReader& reader)
{
    const std::filesystem::path& base = base_disc_path(m);
    return !base.empty() && reader.Open(base.string());
}

// The regular file at path on the effective disc, of an accepted size.
bool find_file(const char* path, PS1::ISOReader& reader, uint32_t& lba, uint32_t& size)
{
    if (!open_base(runtime_mods(), reader))
        return false;
    bool dir = false;
    return find_effective_file(reader, path, lba, size, dir) && !dir && size != 0 && size <= k_max_file_bytes;
}

} // namespace

// A null buffer with buffer_length 0 asks for the size alone. A buffer that is too small gets 0
// with *length 0, not the size needed. *length is set last, so a sector that fails midway leaves
// it 0 although the buffer holds the earlier sectors.
int psx_mod_read_disc_file(const char* path, uint8_t* buffer, uint32_t buffer_length, uint32_t* length)
{
    try {
        if (length)
            *length = 0;
        if (!path || !*path || !length || (!buffer && buffer_length != 0))
            return 0;
        PS1::ISOReader reader;
        uint32_t lba = 0, size = 0;
        if (!find_file(path, reader, lba, size))
            return 0;
        if (buffer) {
            if (buffer_length < size)
                return 0;
            uint8_t sector[2048];
            for (uint32_t k = 0; uint64_t(k) * 2048 < size; k++) {
                if (!read_effective_user_sector(reader, lba + k, sector))
                    return 0;
                // Copying by way of the local sector keeps the last piece inside the caller's
                // buffer: 5000 bytes go as 2048, 2048 and 904.
                const uint32_t take = std::min<uint32_t>(2048, size - k * 2048);
                std::memcpy(buffer + size_t(k) * 2048, sector, take);
            }
        }
        *length = size;
        return 1;
    } catch (...) {
        return 0;
    }
}

// The lookup reads patched directory records, so a replaced file reports its new extent. Both
// outputs stay 0 on failure.
int psx_mod_disc_file_extent(const char* path, uint32_t* lba, uint32_t* size)
{
    try {
        if (lba)
            *lba = 0;
        if (size)
            *size = 0;
        if (!path || !*path || !lba || !size)
            return 0;
        PS1::ISOReader reader;
        uint32_t first = 0, bytes = 0;
        if (!find_file(path, reader, first, bytes))
            return 0;
        *lba = first;
        *size = bytes;
        return 1;
    } catch (...) {
        return 0;
    }
}

namespace CorvaneV4 {

// The result is padded to whole sectors with whatever the disc holds after the file: 5000 bytes
// give 6144, and size still says 5000.
bool mod_runtime_read_disc_file_sectors(const std::string& path, uint32_t max_bytes, std::vector<uint8_t>& out,
                                        uint32_t& lba, uint32_t& size, std::string* error)
{
    out.clear();
    lba = size = 0;
    // Drops sectors read so far, so a failure never leaves partial content in out.
    const auto failed = [&](const std::string& message) {
        out.clear();
        if (error)
            *error = path + ": " + message;
        return false;
    };
    try {
        const RuntimeMods& m = runtime_mods();
        if (m.effective_disc_path.empty() && m.hashed_disc_path.empty())
            return failed("no disc mounted");
        PS1::ISOReader reader;
        if (!open_base(m, reader))
            return failed("cannot open disc");
        uint32_t first = 0, bytes = 0;
        bool dir = false;
        if (!find_effective_file(reader, path, first, bytes, dir) || dir)
            return failed("not found on the disc");
        if (bytes == 0 || bytes > k_max_file_bytes || (max_bytes != 0 && max_bytes < bytes))
            return failed("unsupported size " + std::to_string(bytes));
        lba = first;
        size = bytes;
        const uint32_t sectors = uint32_t((uint64_t(bytes) + 2047) / 2048);
        out.resize(size_t(sectors) * 2048);
        for (uint32_t k = 0; k < sectors; k++)
            if (!read_effective_user_sector(reader, first + k, out.data() + size_t(k) * 2048))
                return failed("unreadable sector " + std::to_string(first + k));
        return true;
    } catch (const std::exception& e) {
        return failed(e.what());
    }
}

} // namespace CorvaneV4

// The file must already exist, because its directory record is redirected and none is created.
// Shared state is left alone until the lists grow near the end, so the early returns have nothing
// to undo.
int psx_mod_replace_disc_file(const char* path, const uint8_t* data, uint32_t size, uint32_t* lba)
{
    try {
        if (lba)
            *lba = 0;
        RuntimeMods& m = runtime_mods();
        if (!m.activating || !m.current_plugin || !path || !*path || !data || !lba || size == 0 ||
            size > k_max_file_bytes)
            return 0;
        PS1::ISOReader reader;
        if (!open_base(m, reader))
            return 0;
        uint32_t old_lba = 0, old_size = 0;
        uint64_t record = 0;
        bool dir = false;
        if (!find_effective_file(reader, path, old_lba, old_size, dir, &record) || dir)
            return 0;
        // The first extent starts at the base image's sector count; later ones follow the last
        // extent while extent_base stays put. On a base of 300000 sectors a 5000-byte file takes
        // 300000 to 300002, and the next file starts at 300003.
        const uint32_t base = m.disc_extents.empty() ? reader.GetSectorCount() : m.extent_base;
        const uint32_t start =
            m.disc_extents.empty() ? base : m.disc_extents.back().lba + m.disc_extents.back().count;
        const uint32_t sectors = uint32_t((uint64_t(size) + 2047) / 2048);
        if (base == 0 || uint64_t(start) + sectors > k_max_disc_sectors)
            return 0;
        RuntimeMods::DerivedDiscPatch patch;
        // Bytes 2 to 17 of the record hold the LBA and then the size, each little-endian first and
        // big-endian second. LBA 300000 is stored as E0 93 04 00 00 04 93 E0.
        patch.offset = record + 2;
        patch.bytes.resize(16);
        for (int i = 0; i < 4; i++) {
            patch.bytes[size_t(i)] = uint8_t(start >> (8 * i));
            patch.bytes[size_t(7 - i)] = uint8_t(start >> (8 * i));
            patch.bytes[size_t(8 + i)] = uint8_t(size >> (8 * i));
            patch.bytes[size_t(15 - i)] = uint8_t(size >> (8 * i));
        }
        // An index equal to the list's size means no earlier patch was found. Replacing the same
        // file again reuses its patch; any other overlap is refused, as two patches would compete
        // for the same bytes. The earlier content's extent stays in the list.
        size_t replace = m.replaced_files.size();
        for (size_t i = 0; i < m.replaced_files.size(); i++) {
            const RuntimeMods::DerivedDiscPatch& p = m.replaced_files[i];
            const bool overlaps = p.offset < patch.offset + 16 && patch.offset < p.offset + p.bytes.size();
            if (!overlaps)
                continue;
            if (p.offset != patch.offset || p.bytes.size() != 16 || replace != m.replaced_files.size())
                return 0;
            replace = i;
        }
        // The zero fill pads the last sector's tail and the bytes after the EDC.
        std::vector<uint8_t> bodies(size_t(sectors) * k_body_bytes, 0);
        for (uint32_t k = 0; k < sectors; k++) {
            uint8_t* b = bodies.data() + size_t(k) * k_body_bytes;
            // The subheader is stored twice. 0x08 marks data and leaves the Form 2 bit clear, so
            // these sectors count as Form 1 when patches are laid.
            b[2] = b[6] = 0x08;
            const uint32_t take = std::min<uint32_t>(2048, size - k * 2048);
            std::memcpy(b + 8, data + size_t(k) * 2048, take);
            // The EDC covers the 8 subheader bytes and the 2048 data bytes, and is stored right
            // after them, low byte first.
            const uint32_t edc = PS1::cd_edc_compute(b, 2056);
            for (int i = 0; i < 4; i++)
                b[2056 + i] = uint8_t(edc >> (8 * i));
        }
        // Room is made in all three lists first, so a failed allocation throws before any of them
        // has gained an entry.
        m.replaced_file_data.reserve(m.replaced_file_data.size() + 1);
        m.disc_extents.reserve(m.disc_extents.size() + 1);
        m.replaced_files.reserve(m.replaced_files.size() + 1);
        m.replaced_file_data.push_back(std::move(bodies));
        // The extent borrows the bytes owned by replaced_file_data. Moving a vector hands over its
        // heap block, so the pointer survives growth of the outer list, but the stored bytes must
        // not be resized or dropped while the extent exists.
        m.disc_extents.push_back({start, sectors, m.replaced_file_data.back().data()});
        if (replace < m.replaced_files.size())
            m.replaced_files[replace] = std::move(patch);
        else
            m.replaced_files.push_back(std::move(patch));
        m.extent_base = base;
        *lba = start;
        return 1;
    } catch (...) {
        return 0;
    }
}
