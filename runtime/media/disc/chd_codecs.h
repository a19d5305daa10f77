// Hunk codecs of the CHD format: zlib (raw Deflate), LZMA, zstd, FLAC, huff and the
// CD variants that split sector data from subcode and strip sync/ECC.
// The CHD reader owns one ChdCodecs per open image, which keeps the decoder states
// (and scratch buffers) alive across hunks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/media/disc/chd_reader.h"

namespace PS1 {

struct ChdCodecState;

class ChdCodecs {
public:
    ChdCodecs();
    ~ChdCodecs();
    ChdCodecs(const ChdCodecs&) = delete;
    ChdCodecs& operator=(const ChdCodecs&) = delete;

    // True for a codec this reader can decode.
    static bool supported(uint32_t codec);
    // Decodes one compressed hunk into exactly hunkbytes bytes.
    chd_error decompress(uint32_t codec, const uint8_t* src, size_t srclen, uint8_t* dest, uint32_t hunkbytes);

private:
    std::unique_ptr<ChdCodecState> m_state;
};

// CRC-16/IBM-3740 (polynomial 0x1021, initial 0xFFFF), used by the map and hunk checks.
uint16_t chd_crc16(const uint8_t* data, size_t size, uint16_t crc = 0xFFFF);

} // namespace PS1
