// IPS, IPS32 and BPS patch appliers (see launcher_rom_patch.h). Every read of the patch is
// bounds-checked against its length before it happens, and every output size is checked
// against k_rom_patch_max_output before anything is allocated for it.
#include "launcher/core/launcher_rom_patch.h"

#include <cstdlib>
#include <cstring>

#include "launcher/core/launcher_checksums.h"

// Recognizes a patch by its leading magic and applies it in memory to a source image, giving a new
// buffer. The IPS path copies the source and lets records overwrite or extend the copy, while the
// BPS path builds the target from nothing with copy actions and checks CRC-32s before and after.
// rom_patch_apply chooses between them. On failure each path frees its own buffer and leaves the
// out parameters alone; on success the buffer passes to the caller.
int ips_detect_format(const uint8_t* data, size_t length)
{
    if (!data || length < 4)
        return ROM_PATCH_UNKNOWN;
    if (length >= 5 && std::memcmp(data, "PATCH", 5) == 0)
        return ROM_PATCH_IPS;
    if (length >= 5 && std::memcmp(data, "IPS32", 5) == 0)
        return ROM_PATCH_IPS32;
    if (std::memcmp(data, "BPS1", 4) == 0)
        return ROM_PATCH_BPS;
    return ROM_PATCH_UNKNOWN;
}

namespace {

// A null source is accepted when its length is 0, which lets a patch build its output from an
// empty image.
bool bad_arguments(const uint8_t* source, size_t source_length, const uint8_t* patch, uint8_t** out,
                   size_t* out_length)
{
    return !out || !out_length || !patch || (!source && source_length);
}

// Most significant byte first: 01 02 03 gives 0x010203. The caller checks that the bytes exist and
// asks for at most 4, since more would shift the first ones out.
uint32_t read_be(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++)
        v = v << 8 | p[i];
    return v;
}

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t read_le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// The IPS output: a copy of the source that grows, zero-filled, as records write past its end.
struct IpsOutput {
    // Owned by this struct, so each early return in ips_apply frees it through the destructor.
    uint8_t* data = nullptr;
    size_t length = 0, capacity = 0;

    ~IpsOutput() { std::free(data); }

    // Makes [offset, end) writable; the bytes between the old end and offset become zero.
    bool cover(size_t offset, size_t end)
    {
        if (end > k_rom_patch_max_output)
            return false;
        if (end > capacity) {
            // Doubling needs a capacity above zero, or the loop would never end; ips_apply starts
            // with at least one byte. From 4096, an end of 10000 grows through 8192 to 16384.
            size_t grown = capacity;
            while (grown < end)
                grown = grown > SIZE_MAX / 2 ? end : grown * 2;
            // The clamped size still holds the record, because end was checked against the same
            // limit above.
            if (grown > k_rom_patch_max_output)
                grown = k_rom_patch_max_output;
            uint8_t* more = static_cast<uint8_t*>(std::realloc(data, grown));
            // A failed realloc leaves the old block alive, and data still points to it for the
            // destructor.
            if (!more)
                return false;
            data = more;
            capacity = grown;
        }
        // Bytes gained from malloc or realloc have no defined value. With a length of 100 and a
        // record covering 150 to 160, bytes 100 to 149 are cleared here and the length becomes
        // 160.
        if (offset > length)
            std::memset(data + length, 0, offset - length);
        if (end > length)
            length = end;
        return true;
    }
};

} // namespace

int ips_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
              uint8_t** out, size_t* out_length)
{
    if (bad_arguments(source, source_length, patch, out, out_length))
        return 0;
    const int format = ips_detect_format(patch, patch_length);
    // The smallest patch is the 5-byte magic plus a terminator of 3 or 4 bytes. This also keeps
    // the first patch_length - pos below from wrapping.
    if (!(format == ROM_PATCH_IPS && patch_length >= 8) && !(format == ROM_PATCH_IPS32 && patch_length >= 9))
        return 0;
    const int offset_bytes = format == ROM_PATCH_IPS ? 3 : 4;
    const char* terminator = format == ROM_PATCH_IPS ? "EOF" : "EEOF";
    // In both formats the terminator is as long as an offset, so one length serves to test for the
    // end and to step over the offset.
    const size_t terminator_length = (size_t)offset_bytes;

    IpsOutput output;
    output.capacity = source_length ? source_length : 4096;
    output.data = static_cast<uint8_t*>(std::malloc(output.capacity));
    if (!output.data)
        return 0;
    if (source_length)
        std::memcpy(output.data, source, source_length);
    output.length = source_length;

    size_t pos = 5;
    // Fewer bytes left than a terminator also ends the patch: the "EOF" may be missing.
    while (patch_length - pos >= terminator_length) {
        // The terminator is tested before the offset is read, so a 3-byte offset of 0x454F46,
        // which spells "EOF", ends the patch. Whatever follows the terminator is ignored.
        if (std::memcmp(patch + pos, terminator, terminator_length) == 0)
            break;
        if (patch_length - pos < terminator_length + 2)
            return 0;
        const size_t offset = read_be(patch + pos, offset_bytes);
        const size_t size = read_be(patch + pos + offset_bytes, 2);
        pos += terminator_length + 2;
        // A size of 0 marks a fill record: a 2-byte count and one value follow. For example 00 01
        // 00, 00 00, 00 10, FF writes sixteen bytes of FF at offset 256.
        if (size) {
            if (patch_length - pos < size || !output.cover(offset, offset + size))
                return 0;
            std::memcpy(output.data + offset, patch + pos, size);
            pos += size;
        } else {
            if (patch_length - pos < 3)
                return 0;
            const size_t count = read_be(patch + pos, 2);
            const uint8_t fill = patch[pos + 2];
            pos += 3;
            // A count of 0 fills nothing, yet still extends the output with zeros when the offset
            // lies past its end.
            if (!output.cover(offset, offset + count))
                return 0;
            std::memset(output.data + offset, fill, count);
        }
    }
    *out = output.data;
    *out_length = output.length;
    // The caller owns the buffer now; without this the destructor would free it on return.
    output.data = nullptr;
    return 1;
}

// Reads seven bits per byte, lowest group first, and a set high bit marks the last byte. Each
// continuing byte also adds the next place value, so longer forms start where shorter ones stop:
// FF is 127 and 00 80 is 128. On failure neither the position nor the value is written.
int bps_read_number(const uint8_t* patch, const uint8_t* end, const uint8_t** position, uint64_t* out)
{
    if (!patch || !end || !position || !*position || !out)
        return 0;
    const uint8_t* p = *position;
    uint64_t value = 0, shift = 1;
    for (int i = 0; i < 10; i++) {
        if (p >= end)
            return 0;
        const uint8_t byte = *p++;
        if (i == 9) {
            // Nine bytes in, the next step adds 2^63: only a terminating zero can follow, and
            // only while the sum still fits 64 bits.
            if (byte != 0x80)
                return 0;
            break;
        }
        value += (uint64_t)(byte & 0x7F) * shift;
        if (byte & 0x80)
            break;
        if (i == 8 && value >= (uint64_t)1 << 63)
            return 0;
        shift <<= 7;
        value += shift;
    }
    *position = p;
    *out = value;
    return 1;
}

int bps_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
              uint8_t** out, size_t* out_length)
{
    if (bad_arguments(source, source_length, patch, out, out_length))
        return 0;
    // 19 bytes are the magic (4), three numbers of at least one byte each, and the footer (12).
    if (patch_length < 19 || std::memcmp(patch, "BPS1", 4) != 0)
        return 0;
    const uint8_t* footer = patch + patch_length - 12;
    // The footer holds the CRCs of source, target and patch in that order, so the patch's own
    // covers everything but its last 4 bytes.
    if (skiffui_crc32_compute(patch, patch_length - 4) != read_le32(patch + patch_length - 4))
        return 0;
    if (skiffui_crc32_compute(source, source_length) != read_le32(footer))
        return 0;

    const uint8_t* pos = patch + 4;
    uint64_t source_size, target_size, metadata_size;
    if (!bps_read_number(patch, footer, &pos, &source_size) || !bps_read_number(patch, footer, &pos, &target_size) ||
        !bps_read_number(patch, footer, &pos, &metadata_size))
        return 0;
    if (source_size != source_length || metadata_size > (uint64_t)(footer - pos) ||
        target_size > k_rom_patch_max_output)
        return 0;
    pos += metadata_size;

    const size_t target_length = (size_t)target_size;
    // malloc(0) may return null, which would look like a failure for an empty target.
    uint8_t* target = static_cast<uint8_t*>(std::malloc(target_length ? target_length : 1));
    if (!target)
        return 0;
    size_t written = 0;
    int64_t source_offset = 0, target_offset = 0;
    bool ok = true;
    // A break inside the switch leaves only the switch, so failures also clear ok to stop this
    // loop.
    while (ok && written < target_length) {
        uint64_t action;
        if (!bps_read_number(patch, footer, &pos, &action)) {
            ok = false;
            break;
        }
        // The low two bits pick the action and the rest is the length less one: 13 means action 1
        // with 4 bytes.
        const uint64_t length = (action >> 2) + 1;
        if (length > target_length - written) {
            ok = false;
            break;
        }
        const size_t n = (size_t)length;
        switch (action & 3) {
        case 0: // source read: the source's bytes at the same position
            // Testing written first keeps the subtraction from wrapping when the target is longer
            // than the source.
            if (written > source_length || source_length - written < n) {
                ok = false;
                break;
            }
            std::memcpy(target + written, source + written, n);
            written += n;
            break;
        case 1: // target read: bytes from the patch
            if ((uint64_t)(footer - pos) < length) {
                ok = false;
                break;
            }
            std::memcpy(target + written, pos, n);
            pos += n;
            written += n;
            break;
        default: { // source copy (2) and target copy (3): a signed move first
            uint64_t encoded;
            if (!bps_read_number(patch, footer, &pos, &encoded)) {
                ok = false;
                break;
            }
            // The lowest bit is the sign: 7 gives -3 and 6 gives 3.
            const int64_t magnitude = (int64_t)(encoded >> 1);
            const int64_t move = (encoded & 1) ? -magnitude : magnitude;
            // Each copy kind keeps its own running offset across actions. The reference makes both
            // the move and the advance after the copy persist, so the next move counts from where
            // the last copy ended.
            int64_t& offset = (action & 3) == 2 ? source_offset : target_offset;
            if (__builtin_add_overflow(offset, move, &offset) || offset < 0) {
                ok = false;
                break;
            }
            if ((action & 3) == 2) {
                if ((uint64_t)offset > source_length || source_length - (uint64_t)offset < length) {
                    ok = false;
                    break;
                }
                std::memcpy(target + written, source + offset, n);
                written += n;
                offset += (int64_t)n;
            } else {
                // Byte by byte: the range may overlap the bytes being written, and each read
                // stays behind the write position because both advance together.
                if ((uint64_t)offset >= written) {
                    ok = false;
                    break;
                }
                // With one byte AA written, offset 0 and n = 4, this repeats AA four times, as
                // each read finds the byte just stored.
                for (size_t i = 0; i < n; i++)
                    target[written++] = target[offset++];
            }
            break;
        }
        }
    }
    // Bytes left between the last action and the footer also reject the patch.
    if (!ok || pos != footer || skiffui_crc32_compute(target, target_length) != read_le32(footer + 4)) {
        std::free(target);
        return 0;
    }
    *out = target;
    *out_length = target_length;
    return 1;
}

// A null patch is reported as unknown and goes to ips_apply, which refuses it.
int rom_patch_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
                    uint8_t** out, size_t* out_length)
{
    if (ips_detect_format(patch, patch_length) == ROM_PATCH_BPS)
        return bps_apply(source, source_length, patch, patch_length, out, out_length);
    return ips_apply(source, source_length, patch, patch_length, out, out_length);
}
