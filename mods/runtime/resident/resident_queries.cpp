// What the game's loader asks of a prepared pack: its files and derived blobs as pointers
// into the pack's area, the file covering a sector (a binary search, no copy), and whether
// guest code is the expected one before resident data is served for it.
#include "mods/runtime/resident/resident_internal.h"

#include "mods/runtime/psx_mod_host.h"
#include "runtime/core/util/psx_sha256.h"

#include <algorithm>
#include <cstring>

uint32_t psx_resident_file_count(const PSXResidentPack* pack) { return pack ? uint32_t(pack->files.size()) : 0; }

// The pointer leads into the pack's area and must not be freed. stored, not size, is the number of
// bytes held there. Two files with equal content return the same pointer. On null the outputs are
// left untouched.
const uint8_t* psx_resident_file(const PSXResidentPack* pack, uint32_t index, uint32_t* size, uint32_t* stored)
{
    if (!pack || index >= pack->files.size())
        return nullptr;
    const PSXResidentPack::FileRec& f = pack->files[index];
    if (size)
        *size = f.size;
    if (stored)
        *stored = f.stored;
    return pack->data.data() + pack->blobs[f.blob].offset;
}

uint32_t psx_resident_file_lba(const PSXResidentPack* pack, uint32_t index)
{
    return pack && index < pack->files.size() ? pack->files[index].lba : 0;
}

uint32_t psx_resident_file_stock(const PSXResidentPack* pack, uint32_t index)
{
    return pack && index < pack->files.size() ? pack->files[index].stock : 0;
}

uint32_t psx_resident_modified_files(const PSXResidentPack* pack) { return pack ? pack->modified : 0; }

// count is in bytes while lba is in sectors. The whole span must lie inside one file, otherwise
// the result is null.
const uint8_t* psx_resident_find_lba(const PSXResidentPack* pack, uint32_t lba, uint32_t count, uint32_t* file)
{
    if (!pack)
        return nullptr;
    const std::vector<uint32_t>& idx = pack->lba_index;
    // Finds the first file starting beyond lba; the one before it is the last starting at or below
    // it. With files at 100 and 200, sector 150 picks the file at 100 and offset 50 * 2048 =
    // 102400.
    const auto after = std::upper_bound(idx.begin(), idx.end(), lba,
                                        [&](uint32_t v, uint32_t i) { return v < pack->files[i].lba; });
    if (after == idx.begin())
        return nullptr;
    const uint32_t i = *(after - 1);
    const PSXResidentPack::FileRec& f = pack->files[i];
    // f.lba is not above lba here, so the difference cannot wrap. The product is made in 64 bits
    // because 2,097,152 sectors already overflow 32.
    const uint64_t offset = uint64_t(lba - f.lba) * 2048;
    // offset is compared first so that the subtraction cannot wrap. With 4096 bytes stored and
    // offset 2048, a count of 2048 passes and 2049 does not.
    if (offset > f.stored || f.stored - offset < count)
        return nullptr;
    if (file)
        *file = i;
    return pack->data.data() + pack->blobs[f.blob].offset + offset;
}

uint32_t psx_resident_derived_count(const PSXResidentPack* pack) { return pack ? uint32_t(pack->derived.size()) : 0; }

const uint8_t* psx_resident_derived(const PSXResidentPack* pack, uint32_t index, uint32_t* file, uint32_t* kind,
                                    uint8_t* tag, uint32_t* size)
{
    if (!pack || index >= pack->derived.size())
        return nullptr;
    const PSXResidentPack::DerivedRec& d = pack->derived[index];
    const PSXResidentPack::Blob& b = pack->blobs[d.blob];
    if (file)
        *file = d.file;
    if (kind)
        *kind = d.kind;
    if (tag)
        std::memcpy(tag, d.tag, 16);
    if (size)
        *size = b.size;
    return pack->data.data() + b.offset;
}

// Hashes the ranges, in the order given, as one continuous stream, so splitting a range in two
// leaves the digest unchanged. end is exclusive; an empty range adds nothing and a reversed one
// gives 0.
int psx_resident_guest_ranges_match(const PSXResidentGuestRange* ranges, uint32_t count, const char* hex)
{
    if (!ranges || !hex || count == 0)
        return 0;
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    uint8_t chunk[256];
    for (uint32_t r = 0; r < count; r++) {
        const uint32_t first = ranges[r].first, end = ranges[r].end;
        if (end < first)
            return 0;
        for (uint32_t at = first; at < end;) {
            // n never exceeds what is left, so at lands exactly on end and cannot wrap, even at
            // the top of the address space.
            const uint32_t n = std::min<uint32_t>(end - at, sizeof chunk);
            for (uint32_t k = 0; k < n; k++)
                chunk[k] = uint8_t(psx_mod_read_byte(at + k));
            psx_sha256_update(&ctx, chunk, n);
            at += n;
        }
    }
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    char text[65];
    resident_hex(digest, text);
    // The length is tested first so that memcmp cannot read past a shorter text.
    return std::strlen(hex) == 64 && std::memcmp(text, hex, 64) == 0 ? 1 : 0;
}
