// ModMode2Disc: ISO 9660 file look-up and reading over a donor disc held as raw Mode 2
// sector bodies (8-byte subheader, then the user data). The bytes come from a file the user
// chose, so every record, extent and length is checked against the donor's bounds.
#include "mods/runtime/mod_donor_media.h"

#include <cstring>

#include "mods/runtime/mod_iso_bytes.h"

namespace CorvaneV4 {

namespace {

constexpr uint32_t k_user_bytes = 2048;
constexpr uint32_t k_subheader_bytes = 8;
constexpr uint32_t k_volume_body = 16;
// Body 16 is read as the volume descriptor, so bodies 0 to 16 must exist.
constexpr size_t k_min_bodies = 17;
// Bounds a directory in find and a file in read; find by itself accepts a larger file.
constexpr uint32_t k_max_extent = 16u << 20;
constexpr uint8_t k_submode_form2 = 0x20;
constexpr uint32_t k_root_record = 156;
constexpr uint32_t k_record_min = 34;
constexpr uint32_t k_record_fixed = 33;
constexpr uint8_t k_flag_directory = 0x02;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

struct Extent {
    uint32_t lba = 0;
    uint32_t size = 0;
    bool directory = false;
};

struct Bodies {
    const uint8_t* data;
    size_t count;

    const uint8_t* body(uint64_t index) const { return data + index * MOD_MODE2_BODY_BYTES; }
    bool form2(uint64_t index) const { return (body(index)[2] & k_submode_form2) != 0; }
    // Sizes round up to whole sectors, so 2049 bytes take two. The 64-bit sums keep an lba near
    // the top of its range from wrapping past the check.
    bool holds(const Extent& e) const
    {
        const uint64_t sectors = (uint64_t(e.size) + k_user_bytes - 1) / k_user_bytes;
        return uint64_t(e.lba) + sectors <= count;
    }
};

std::vector<std::string> path_parts(const std::string& path, bool& ok)
{
    std::vector<std::string> parts;
    std::string part;
    ok = true;
    // Runs one step past the end and supplies a separator there, so the last part is flushed too:
    // "\data\a.bin;1" gives DATA and A.BIN. Empty parts are dropped, so leading or doubled
    // separators change nothing.
    for (size_t i = 0; i <= path.size(); i++) {
        const char c = i < path.size() ? path[i] : '/';
        if (c != '/' && c != '\\') {
            part += upper(c);
            continue;
        }
        if (part == "." || part == "..")
            ok = false;
        if (!part.empty())
            parts.push_back(part.substr(0, part.find(';'))); // compared as the records' names are
        part.clear();
    }
    return parts;
}

// The entry named part inside dir; false when it is missing or a record is malformed.
bool find_in_directory(const Bodies& disc, const Extent& dir, const std::string& part, Extent& out)
{
    uint32_t left = dir.size;
    // The caller must have checked holds(dir) first, because the sectors are read here with no
    // bound but the directory's size.
    for (uint64_t sector = dir.lba; left > 0; sector++) {
        if (disc.form2(sector))
            return false;
        const uint8_t* user = disc.body(sector) + k_subheader_bytes;
        const uint32_t span = left < k_user_bytes ? left : k_user_bytes;
        left -= span;
        for (uint32_t at = 0; at < span;) {
            const uint8_t* r = user + at;
            const uint32_t length = r[0];
            // A zero length ends this sector's records, not the directory: records do not cross a
            // sector boundary, so the rest is padding.
            if (length == 0)
                break;
            // The name length at r[32] is read only once the record is known to reach that far
            // inside the span. A length of 34 with a two-byte name fails, as 33 + 2 is 35.
            if (length < k_record_min || at + length > span || length < k_record_fixed + r[32])
                return false;
            at += length;
            std::string name(reinterpret_cast<const char*>(r + 33), r[32]);
            name = name.substr(0, name.find(';'));
            for (char& c : name)
                c = upper(c);
            if (name != part)
                continue;
            // ISO 9660 stores the extent and the size in both byte orders; a matching record whose
            // copies differ is refused.
            if (mod_iso_le32(r + 2) != mod_iso_be32(r + 6) || mod_iso_le32(r + 10) != mod_iso_be32(r + 14))
                return false;
            out = Extent{mod_iso_le32(r + 2), mod_iso_le32(r + 10), (r[25] & k_flag_directory) != 0};
            return true;
        }
    }
    return false;
}

} // namespace

bool ModMode2Disc::find(const std::string& path, uint32_t& lba, uint32_t& file_size) const
{
    lba = 0;
    file_size = 0;
    if (!data || size < k_min_bodies * MOD_MODE2_BODY_BYTES || size % MOD_MODE2_BODY_BYTES != 0)
        return false;
    const Bodies disc{data, size / MOD_MODE2_BODY_BYTES};
    const uint8_t* volume = disc.body(k_volume_body) + k_subheader_bytes;
    if (!mod_iso_primary_descriptor(volume) || path.empty())
        return false;
    const uint8_t* root = volume + k_root_record;
    // The root's numbers are unchecked here; the first pass of the loop below tests them before
    // any directory sector is read.
    Extent current{mod_iso_le32(root + 2), mod_iso_le32(root + 10), true};
    bool ok = false;
    const std::vector<std::string> parts = path_parts(path, ok);
    if (!ok)
        return false;
    for (const std::string& part : parts) {
        if (!current.directory || current.size == 0 || current.size > k_max_extent || !disc.holds(current))
            return false;
        // current serves as both dir and out. That works because out is written only at the match,
        // after the last use of dir.
        if (!find_in_directory(disc, current, part, current))
            return false;
    }
    if (current.directory || current.size == 0 || !disc.holds(current))
        return false;
    lba = current.lba;
    file_size = current.size;
    return true;
}

bool ModMode2Disc::read(const std::string& path, std::vector<uint8_t>& out) const
{
    out.clear();
    uint32_t lba = 0, length = 0;
    // The limit is tested before the resize, so a record's size cannot ask for more than 16 MiB.
    if (!find(path, lba, length) || length > k_max_extent)
        return false;
    const Bodies disc{data, size / MOD_MODE2_BODY_BYTES};
    out.resize(length);
    for (uint32_t done = 0, sector = lba; done < length; sector++) {
        // find does not look at the form of the file's own sectors, so it is tested here, and
        // bytes already copied are dropped.
        if (disc.form2(sector)) {
            out.clear();
            return false;
        }
        // The last sector may be partial: 5000 bytes copy as 2048, 2048 and 904.
        const uint32_t n = length - done < k_user_bytes ? length - done : k_user_bytes;
        std::memcpy(out.data() + done, disc.body(sector) + k_subheader_bytes, n);
        done += n;
    }
    return true;
}

} // namespace CorvaneV4
