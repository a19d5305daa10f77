// CHD version 5 container: header, hunk map, metadata chain and hunk reads.
// The compressed map is a Huffman-coded stream of hunk types with run lengths, then
// per-hunk lengths, CRCs and self references; it is expanded once at open and checked
// against its CRC-16. Every offset, length and index read from the file is checked
// against the file before use, so a damaged image gives an error code, never a crash.
#include "runtime/media/disc/chd_reader.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "runtime/media/disc/chd_codecs.h"
#include "runtime/media/disc/chd_huffman.h"
#include "runtime/media/disc/media_file.h"

namespace {

// Turns an image file into hunks that can be read in any order. chd_open validates the header,
// expands the map into one MapEntry per hunk and indexes the metadata chain; chd_read and
// chd_get_metadata then work from those tables and go back to the file for payload bytes. Reads
// pass through chd_file::read_at, which holds the range check. A chd_file carries a scratch buffer
// and codecs that chd_read reuses, so calls on one handle must not overlap; concurrent readers
// each need their own.
constexpr uint32_t kHeaderV5Bytes = 124;
constexpr uint32_t kMaxHunkBytes = 1u << 24;
constexpr uint64_t kMaxHunks = 1u << 22;
constexpr int kMaxSelfDepth = 16;
constexpr size_t kMaxMetadataEntries = 4096;

// Values 0 to 3 index header.compression. The compressed map refuses symbols 14 and 15, so those
// two types come only from read_uncompressed_map.
enum : uint8_t {
    kMapCodec0 = 0,
    kMapNone = 4,
    kMapSelf = 5,
    kMapParent = 6,
    kMapRawNoCrc = 14, // uncompressed map: stored raw, no CRC
    kMapZero = 15, // uncompressed map: nothing stored, reads as zeros
};

// The meaning of offset depends on type: a file position for stored hunks, a hunk number for
// kMapSelf, a unit number for kMapParent. References have length 0.
struct MapEntry {
    uint8_t type;
    uint32_t length;
    uint64_t offset;
    uint16_t crc;
};

struct MetaEntry {
    uint32_t tag;
    uint8_t flags;
    uint32_t length;
    uint64_t payload;
};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t be_n(const uint8_t* p, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

struct chd_file {
    std::FILE* file = nullptr;
    uint64_t file_size = 0;
    chd_header header {};
    std::vector<MapEntry> map;
    std::vector<MetaEntry> meta;
    bool meta_corrupt = false;
    std::vector<uint8_t> compressed;
    PS1::ChdCodecs codecs;

    ~chd_file()
    {
        if (file)
            std::fclose(file);
    }

    bool read_at(uint64_t offset, void* out, size_t n)
    {
        // Written as a subtraction so that a huge offset plus n cannot wrap round and pass: with
        // file_size 1,000 and offset 900, n may be at most 100.
        if (offset > file_size || n > file_size - offset)
            return false;
        return PS1::media_read_at(file, offset, out, n);
    }
};

static chd_error parse_header_v5(chd_file& c, const uint8_t* h)
{
    chd_header& hd = c.header;
    hd.length = be32(h + 8);
    hd.version = be32(h + 12);
    for (int i = 0; i < 4; ++i)
        hd.compression[i] = be32(h + 16 + 4 * i);
    hd.logicalbytes = be_n(h + 32, 8);
    hd.mapoffset = be_n(h + 40, 8);
    hd.metaoffset = be_n(h + 48, 8);
    hd.hunkbytes = be32(h + 56);
    hd.unitbytes = be32(h + 60);
    std::memcpy(hd.rawsha1, h + 64, 20);
    std::memcpy(hd.sha1, h + 84, 20);
    std::memcpy(hd.parentsha1, h + 104, 20);
    if (hd.length != kHeaderV5Bytes)
        return CHDERR_INVALID_FILE;
    if (hd.hunkbytes == 0 || hd.hunkbytes > kMaxHunkBytes || hd.unitbytes == 0 || hd.unitbytes > hd.hunkbytes)
        return CHDERR_INVALID_FILE;
    // Rounds up so that a partial last hunk counts: 10,000 logical bytes in 4,096-byte hunks make
    // 3. The zero check above keeps the division valid.
    uint64_t hunks = (hd.logicalbytes + hd.hunkbytes - 1) / hd.hunkbytes;
    if (hunks == 0 || hunks > kMaxHunks)
        return CHDERR_INVALID_FILE;
    hd.totalhunks = uint32_t(hunks);
    hd.unitcount = (hd.logicalbytes + hd.unitbytes - 1) / hd.unitbytes;
    // A zero entry is an unused codec slot and passes here; read_compressed_map refuses a hunk
    // that names one.
    for (int i = 0; i < 4; ++i)
        if (hd.compression[i] && !PS1::ChdCodecs::supported(hd.compression[i]))
            return CHDERR_CODEC_ERROR;
    static const uint8_t zero[20] = {};
    if (std::memcmp(hd.parentsha1, zero, 20) != 0)
        return CHDERR_REQUIRES_PARENT;
    return CHDERR_NONE;
}

static chd_error read_uncompressed_map(chd_file& c)
{
    const chd_header& hd = c.header;
    std::vector<uint8_t> raw(size_t(hd.totalhunks) * 4);
    if (!c.read_at(hd.mapoffset, raw.data(), raw.size()))
        return CHDERR_READ_ERROR;
    c.map.resize(hd.totalhunks);
    for (uint32_t i = 0; i < hd.totalhunks; ++i) {
        uint32_t word = be32(&raw[size_t(i) * 4]);
        // The word counts in hunk units: 3 with 4,096-byte hunks means file offset 12,288. Word 0
        // would point at the file header, so it marks a hunk with no stored data.
        c.map[i] = { word ? kMapRawNoCrc : kMapZero, hd.hunkbytes, uint64_t(word) * hd.hunkbytes, 0 };
    }
    return CHDERR_NONE;
}

static chd_error read_compressed_map(chd_file& c)
{
    const chd_header& hd = c.header;
    uint8_t mh[16];
    if (!c.read_at(hd.mapoffset, mh, sizeof mh))
        return CHDERR_READ_ERROR;
    uint64_t maplength = be32(mh);
    const uint64_t datastart = be_n(mh + 4, 6);
    const uint16_t mapcrc = uint16_t(mh[10] << 8 | mh[11]);
    const int lengthbits = mh[12], selfbits = mh[13], parentbits = mh[14];
    if (lengthbits > 32 || selfbits > 32 || parentbits > 32)
        return CHDERR_INVALID_FILE;
    // Bytes the writer counted but never stored read as zeros; the CRC decides.
    const uint64_t available = c.file_size - (hd.mapoffset + 16);
    // The header read above succeeded, so mapoffset + 16 lies within the file and the subtraction
    // cannot have wrapped.
    if (maplength > available)
        maplength = available;
    std::vector<uint8_t> stream(static_cast<size_t>(maplength));
    if (!c.read_at(hd.mapoffset + 16, stream.data(), stream.size()))
        return CHDERR_READ_ERROR;

    PS1::ChdBitReader bits(stream.data(), stream.size());
    PS1::ChdHuffman tree(16, 8);
    if (!tree.import_map_tree(bits))
        return CHDERR_DECOMPRESSION_ERROR;

    // The tables below are sized by n, so n is first held against what the stream could describe:
    // 274 hunks from 3 bits is just under 92 per bit.
    const uint32_t n = hd.totalhunks;
    // The longest run code (three symbols, at least a bit each) covers 274 hunks.
    if (uint64_t(n) > (stream.size() + 8) * 8 * 92)
        return CHDERR_INVALID_FILE;
    std::vector<uint8_t> types(n);
    uint8_t last = 0;
    uint32_t repeat = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (repeat) {
            types[i] = last;
            --repeat;
            continue;
        }
        uint32_t x = tree.decode(bits);
        if (x == 7) {
            repeat = tree.decode(bits) + 2;
            types[i] = last;
        } else if (x == 8) {
            uint32_t h = tree.decode(bits);
            uint32_t l = tree.decode(bits);
            // The current hunk is part of the run and repeat holds the rest: h = 1, l = 4 gives
            // repeat 38, so 39 hunks. The short form above ends at 18 hunks and this one starts at
            // 19.
            repeat = 16 * h + l + 18;
            types[i] = last;
        } else {
            // Symbols 9 to 13 are kept as they are, so that a run of them is applied anew for each
            // hunk in the second pass.
            types[i] = last = uint8_t(x);
        }
    }

    c.map.resize(n);
    // Stored hunks lie back to back in map order, so the stream carries just lengths and this
    // running sum gives positions: after hunks of 1,000 and 600 bytes the third starts at
    // datastart + 1,600.
    uint64_t offset = datastart;
    uint64_t self = 0, parent = 0;
    const uint64_t units_per_hunk = hd.hunkbytes / hd.unitbytes;
    std::vector<uint8_t> records(size_t(n) * 12);
    for (uint32_t i = 0; i < n; ++i) {
        MapEntry e {};
        switch (types[i]) {
        case 0:
        case 1:
        case 2:
        case 3:
            if (!hd.compression[types[i]])
                return CHDERR_DECOMPRESSION_ERROR;
            // The length comes before the CRC in the bit stream, so these two reads must keep
            // their order. The entry takes offset before it advances.
            e = { types[i], bits.read(lengthbits), offset, 0 };
            e.crc = uint16_t(bits.read(16));
            offset += e.length;
            break;
        case kMapNone:
            e = { kMapNone, hd.hunkbytes, offset, uint16_t(bits.read(16)) };
            offset += hd.hunkbytes;
            break;
        case kMapSelf:
            self = bits.read(selfbits);
            e = { kMapSelf, 0, self, 0 };
            break;
        case kMapParent:
            parent = bits.read(parentbits);
            e = { kMapParent, 0, parent, 0 };
            break;
        // Shorthands 9 to 13 read no further bits. 9 repeats the last self target and 10 steps to
        // the next, so three 10s after target 100 give 101, 102 and 103.
        case 9:
            e = { kMapSelf, 0, self, 0 };
            break;
        case 10:
            e = { kMapSelf, 0, ++self, 0 };
            break;
        // Parent references count units: hunk 5 at 8 units per hunk names unit 40, the same
        // position in the parent.
        case 11:
            parent = uint64_t(i) * units_per_hunk;
            e = { kMapParent, 0, parent, 0 };
            break;
        case 12:
            e = { kMapParent, 0, parent, 0 };
            break;
        case 13:
            parent += units_per_hunk;
            e = { kMapParent, 0, parent, 0 };
            break;
        default:
            return CHDERR_DECOMPRESSION_ERROR;
        }
        c.map[i] = e;
        // The map CRC is taken over 12-byte big-endian records: type, 3-byte length, 6-byte
        // offset, 2-byte CRC. Shorthands have become kMapSelf or kMapParent by now, so the CRC
        // does not depend on how the references were coded.
        uint8_t* r = &records[size_t(i) * 12];
        r[0] = e.type;
        for (int k = 0; k < 3; ++k)
            r[1 + k] = uint8_t(e.length >> (16 - 8 * k));
        for (int k = 0; k < 6; ++k)
            r[4 + k] = uint8_t(e.offset >> (40 - 8 * k));
        r[10] = uint8_t(e.crc >> 8);
        r[11] = uint8_t(e.crc);
    }
    if (PS1::chd_crc16(records.data(), records.size()) != mapcrc)
        return CHDERR_DECOMPRESSION_ERROR;
    return CHDERR_NONE;
}

// Follows the linked entries until a next offset of 0. Damage stops the walk but does not fail the
// open: entries found so far stay usable, and meta_corrupt changes the answer for look-ups that
// miss.
static void index_metadata(chd_file& c)
{
    std::set<uint64_t> seen;
    uint64_t offset = c.header.metaoffset;
    while (offset) {
        uint8_t h[16];
        // An offset seen before means the chain loops.
        if (c.meta.size() >= kMaxMetadataEntries || !seen.insert(offset).second || !c.read_at(offset, h, sizeof h)) {
            c.meta_corrupt = true;
            return;
        }
        MetaEntry e { be32(h), h[4], uint32_t(be_n(h + 5, 3)), offset + 16 };
        if (e.payload > c.file_size || e.length > c.file_size - e.payload) {
            c.meta_corrupt = true;
            return;
        }
        c.meta.push_back(e);
        offset = be_n(h + 8, 8);
    }
}

chd_error chd_open(const char* filename, int mode, chd_file* parent, chd_file** chd)
{
    if (!chd)
        return CHDERR_INVALID_PARAMETER;
    *chd = nullptr;
    if (!filename || mode != CHD_OPEN_READ)
        return CHDERR_INVALID_PARAMETER;
    if (parent)
        return CHDERR_NOT_SUPPORTED;
    auto c = std::make_unique<chd_file>();
    c->file = std::fopen(filename, "rb");
    if (!c->file)
        return CHDERR_FILE_NOT_FOUND;
    if (std::fseek(c->file, 0, SEEK_END) != 0)
        return CHDERR_READ_ERROR;
    long size = std::ftell(c->file);
    if (size < 0)
        return CHDERR_READ_ERROR;
    c->file_size = uint64_t(size);

    uint8_t h[kHeaderV5Bytes];
    // Tag, length and version fit in 16 bytes. Reading just those first lets a file shorter than a
    // version 5 header still report CHDERR_UNSUPPORTED_VERSION.
    if (!c->read_at(0, h, 16))
        return CHDERR_INVALID_FILE;
    if (std::memcmp(h, "MComprHD", 8) != 0)
        return CHDERR_INVALID_FILE;
    if (be32(h + 12) != 5)
        return CHDERR_UNSUPPORTED_VERSION;
    if (!c->read_at(0, h, sizeof h))
        return CHDERR_INVALID_FILE;
    chd_error err = parse_header_v5(*c, h);
    if (err != CHDERR_NONE)
        return err;
    err = c->header.compression[0] ? read_compressed_map(*c) : read_uncompressed_map(*c);
    if (err != CHDERR_NONE)
        return err;
    index_metadata(*c);
    *chd = c.release();
    return CHDERR_NONE;
}

void chd_close(chd_file* chd) { delete chd; }

const chd_header* chd_get_header(chd_file* chd) { return chd ? &chd->header : nullptr; }

// Looks up the hunk and, for kMapSelf, starts again with the target until it meets stored data. A
// failed CRC is found after the buffer is filled, so its contents count only with CHDERR_NONE.
chd_error chd_read(chd_file* chd, uint32_t hunknum, void* buffer)
{
    if (!chd || !buffer)
        return CHDERR_INVALID_PARAMETER;
    const chd_header& hd = chd->header;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Depths 0 to 16 allow 16 hops before the data. The limit also ends a cycle such as 4 to 7 and
    // back to 4.
    for (int depth = 0; depth <= kMaxSelfDepth; ++depth) {
        if (hunknum >= hd.totalhunks)
            return CHDERR_HUNK_OUT_OF_RANGE;
        const MapEntry e = chd->map[hunknum];
        switch (e.type) {
        case kMapZero:
            std::memset(out, 0, hd.hunkbytes);
            return CHDERR_NONE;
        case kMapRawNoCrc:
            return chd->read_at(e.offset, out, hd.hunkbytes) ? CHDERR_NONE : CHDERR_READ_ERROR;
        case kMapNone:
            if (!chd->read_at(e.offset, out, hd.hunkbytes))
                return CHDERR_READ_ERROR;
            return PS1::chd_crc16(out, hd.hunkbytes) == e.crc ? CHDERR_NONE : CHDERR_DECOMPRESSION_ERROR;
        case kMapSelf:
            if (e.offset == hunknum || e.offset >= hd.totalhunks)
                return CHDERR_INVALID_DATA;
            hunknum = uint32_t(e.offset);
            continue;
        case kMapParent:
            return CHDERR_REQUIRES_PARENT;
        default: {
            if (e.length == 0)
                return CHDERR_DECOMPRESSION_ERROR;
            chd->compressed.resize(e.length);
            if (!chd->read_at(e.offset, chd->compressed.data(), e.length))
                return CHDERR_READ_ERROR;
            chd_error err
                = chd->codecs.decompress(hd.compression[e.type], chd->compressed.data(), e.length, out, hd.hunkbytes);
            if (err != CHDERR_NONE)
                return err;
            return PS1::chd_crc16(out, hd.hunkbytes) == e.crc ? CHDERR_NONE : CHDERR_DECOMPRESSION_ERROR;
        }
        }
    }
    return CHDERR_INVALID_DATA; // a chain of self references too long to be genuine
}

chd_error chd_get_metadata(chd_file* chd, uint32_t searchtag, uint32_t searchindex, void* output, uint32_t outputlen,
    uint32_t* resultlen, uint32_t* resulttag, uint8_t* resultflags)
{
    if (!chd)
        return CHDERR_INVALID_PARAMETER;
    uint32_t index = 0;
    for (const MetaEntry& e : chd->meta) {
        // The || skips the increment for other tags, so index counts matching entries: with tags
        // A, B, A, searchindex 1 for A picks the third.
        if (e.tag != searchtag || index++ != searchindex)
            continue;
        uint32_t n = e.length < outputlen ? e.length : outputlen;
        // A short buffer is not an error: a 100-byte entry with outputlen 40 copies 40 bytes while
        // resultlen still says 100, so the caller can see the cut.
        if (n && output && !chd->read_at(e.payload, output, n))
            return CHDERR_READ_ERROR;
        if (resultlen)
            *resultlen = e.length;
        if (resulttag)
            *resulttag = e.tag;
        if (resultflags)
            *resultflags = e.flags;
        return CHDERR_NONE;
    }
    // In a damaged chain the entry may have lain beyond the break, so a miss there is not reported
    // as plain absence.
    return chd->meta_corrupt ? CHDERR_INVALID_METADATA_SIZE : CHDERR_METADATA_NOT_FOUND;
}
