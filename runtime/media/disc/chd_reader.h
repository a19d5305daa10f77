// Our reader of CHD ("MComprHD") version 5 disc images, read-only and without parents.
// PS1::ISOReader opens CD images through these calls; the names and error numbers
// follow the libchdr interface callers expect (metadata-not-found is 19).
// A chd_file owns its open file, the decoded hunk map, the metadata index and codecs.
#pragma once
#include <cstdint>

enum chd_error {
    CHDERR_NONE = 0,
    CHDERR_NO_INTERFACE,
    CHDERR_OUT_OF_MEMORY,
    CHDERR_INVALID_FILE,
    CHDERR_INVALID_PARAMETER,
    CHDERR_INVALID_DATA,
    CHDERR_FILE_NOT_FOUND,
    CHDERR_REQUIRES_PARENT,
    CHDERR_FILE_NOT_WRITEABLE,
    CHDERR_READ_ERROR,
    CHDERR_WRITE_ERROR,
    CHDERR_CODEC_ERROR,
    CHDERR_INVALID_PARENT,
    CHDERR_HUNK_OUT_OF_RANGE,
    CHDERR_DECOMPRESSION_ERROR,
    CHDERR_COMPRESSION_ERROR,
    CHDERR_CANT_CREATE_FILE,
    CHDERR_CANT_VERIFY,
    CHDERR_NOT_SUPPORTED,
    CHDERR_METADATA_NOT_FOUND, // 19
    CHDERR_INVALID_METADATA_SIZE,
    CHDERR_UNSUPPORTED_VERSION,
};

constexpr int CHD_OPEN_READ = 1;

constexpr uint32_t chd_fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d));
}
constexpr uint32_t CDROM_TRACK_METADATA_TAG = chd_fourcc('C', 'H', 'T', 'R');
constexpr uint32_t CDROM_TRACK_METADATA2_TAG = chd_fourcc('C', 'H', 'T', '2');
constexpr uint32_t CHD_CODEC_ZLIB = chd_fourcc('z', 'l', 'i', 'b');
constexpr uint32_t CHD_CODEC_LZMA = chd_fourcc('l', 'z', 'm', 'a');
constexpr uint32_t CHD_CODEC_ZSTD = chd_fourcc('z', 's', 't', 'd');
constexpr uint32_t CHD_CODEC_HUFF = chd_fourcc('h', 'u', 'f', 'f');
constexpr uint32_t CHD_CODEC_FLAC = chd_fourcc('f', 'l', 'a', 'c');
constexpr uint32_t CHD_CODEC_CD_ZLIB = chd_fourcc('c', 'd', 'z', 'l');
constexpr uint32_t CHD_CODEC_CD_ZSTD = chd_fourcc('c', 'd', 'z', 's');
constexpr uint32_t CHD_CODEC_CD_LZMA = chd_fourcc('c', 'd', 'l', 'z');
constexpr uint32_t CHD_CODEC_CD_FLAC = chd_fourcc('c', 'd', 'f', 'l');

struct chd_header {
    uint32_t length;
    uint32_t version;
    uint32_t compression[4];
    uint64_t logicalbytes;
    uint64_t mapoffset;
    uint64_t metaoffset;
    uint32_t hunkbytes;
    uint32_t unitbytes;
    uint32_t totalhunks;
    uint64_t unitcount;
    uint8_t rawsha1[20];
    uint8_t sha1[20];
    uint8_t parentsha1[20];
};

struct chd_file;

// Opens an image read-only (mode CHD_OPEN_READ); parents are not supported.
chd_error chd_open(const char* filename, int mode, chd_file* parent, chd_file** chd);
void chd_close(chd_file* chd);
const chd_header* chd_get_header(chd_file* chd);
// Decompresses hunk `hunknum` into `buffer` (hunkbytes bytes), checking its CRC.
chd_error chd_read(chd_file* chd, uint32_t hunknum, void* buffer);
// Copies up to outputlen bytes of the searchindex-th metadata entry with searchtag;
// resultlen receives the entry's full length. Each out pointer may be null.
chd_error chd_get_metadata(chd_file* chd, uint32_t searchtag, uint32_t searchindex, void* output, uint32_t outputlen,
    uint32_t* resultlen, uint32_t* resulttag, uint8_t* resultflags);
