// Hunk decompression for CHD images on Debian's zlib, liblzma, libzstd and libFLAC.
// Plain codecs turn a block into the whole hunk. CD codecs hold, per hunk of F frames,
// a bitmap of frames whose sync and ECC were stripped, the length of the sector-data
// stream (2 bytes, 3 for hunks of 64 KiB or more), the sector stream (F x 2,352 bytes)
// and the subcode stream (F x 96); cdfl has raw FLAC frames (big-endian samples) in
// place of bitmap, length and sector stream. Every output must come out at exactly the
// expected size; anything else is a decompression error.
#include "runtime/media/disc/chd_codecs.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>
#include <vector>

#include "runtime/media/disc/cd_sector.h"
#include "runtime/media/disc/chd_huffman.h"

namespace PS1 {

namespace {
    // Turns one compressed hunk into exactly the number of bytes asked for. The decompress entry
    // point picks a routine by codec; the CD variants first unpack sector data and subcode into
    // two scratch buffers with the same plain routines, then interleave them frame by frame and
    // rebuild what was stripped. Decoder objects live in one shared state, are created on first
    // use and are reset at the start of each hunk, so a hunk that fails does not disturb the next.
    // Because of that shared state, one instance can decode only one hunk at a time.
    constexpr uint32_t kFrameBytes = 2448;
    constexpr uint32_t kSectorBytes = 2352;
    constexpr uint32_t kSubcodeBytes = 96;

    // Shared by the FLAC callbacks as their client pointer: pos counts the bytes handed to
    // libFLAC, which may be ahead of what it has decoded, and failed carries an error out to the
    // decoding loop.
    struct FlacInput {
        const uint8_t* data = nullptr;
        size_t size = 0;
        size_t pos = 0;
        uint8_t* out = nullptr;
        size_t out_samples = 0; // stereo samples wanted
        size_t got_samples = 0;
        bool big_endian = true;
        bool failed = false;
    };
} // namespace

struct ChdCodecState {
    z_stream zs {};
    // Set once inflateInit2 has succeeded; it chooses between initialising and resetting, and
    // tells the destructor whether there is anything to end.
    bool zs_ready = false;
    // The static initialiser makes lzma_end valid even if no LZMA hunk was ever decoded.
    lzma_stream lz = LZMA_STREAM_INIT;
    ZSTD_DCtx* zstd = nullptr;
    FLAC__StreamDecoder* flac = nullptr;
    // Scratch for the CD codecs; resizing to the same size on the next hunk reuses the memory.
    std::vector<uint8_t> sectors;
    std::vector<uint8_t> subcode;

    ~ChdCodecState()
    {
        if (zs_ready)
            inflateEnd(&zs);
        lzma_end(&lz);
        if (zstd)
            ZSTD_freeDCtx(zstd);
        if (flac)
            FLAC__stream_decoder_delete(flac);
    }
};

// Works a byte at a time through a table built on the first call. Passing an earlier result as crc
// continues the sum over a further block.
uint16_t chd_crc16(const uint8_t* data, size_t size, uint16_t crc)
{
    static const auto table = [] {
        std::vector<uint16_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 8;
            // Bits shifted above bit 15 stay in c, but the test looks at bit 15 alone and the
            // final cast drops them.
            for (int k = 0; k < 8; ++k)
                c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
            t[i] = uint16_t(c);
        }
        return t;
    }();
    for (size_t i = 0; i < size; ++i)
        crc = uint16_t(crc << 8) ^ table[(crc >> 8) ^ data[i]];
    return crc;
}

static bool codec_inflate(ChdCodecState& s, const uint8_t* src, size_t srclen, uint8_t* dest, size_t destlen)
{
    if (!s.zs_ready) {
        // Negative window bits select raw Deflate, with no zlib header or checksum in the stream.
        if (inflateInit2(&s.zs, -MAX_WBITS) != Z_OK)
            return false;
        s.zs_ready = true;
    } else if (inflateReset(&s.zs) != Z_OK) {
        return false;
    }
    // zlib counts input and output in 32-bit fields, so larger sizes would be cut short by the
    // casts below.
    if (srclen > UINT32_MAX || destlen > UINT32_MAX)
        return false;
    s.zs.next_in = const_cast<Bytef*>(src);
    s.zs.avail_in = uInt(srclen);
    s.zs.next_out = dest;
    s.zs.avail_out = uInt(destlen);
    int r = inflate(&s.zs, Z_FINISH);
    // Z_OK and Z_BUF_ERROR are let through because the stream's end may not have been reached when
    // the output is already full; the check on avail_out decides, and a truncated input fails
    // there.
    if (r != Z_STREAM_END && r != Z_OK && r != Z_BUF_ERROR)
        return false;
    return s.zs.avail_out == 0;
}

static bool codec_lzma(ChdCodecState& s, const uint8_t* src, size_t srclen, uint8_t* dest, size_t destlen)
{
    lzma_options_lzma opt {};
    // Returns true on failure. The preset fills in the fields not set below.
    if (lzma_lzma_preset(&opt, 9))
        return false;
    // No match can reach back past the start of the hunk, so a dictionary as large as the output
    // is enough, raised to liblzma's minimum for small hunks.
    opt.dict_size = destlen < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : uint32_t(destlen);
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    opt.ext_flags = 0; // no end marker: the output size ends the stream
    opt.ext_size_low = uint32_t(destlen);
    opt.ext_size_high = 0;
    lzma_filter filters[2] = { { LZMA_FILTER_LZMA1EXT, &opt }, { LZMA_VLI_UNKNOWN, nullptr } };
    // Initialising again on the same lzma_stream starts a fresh decoder and lets liblzma reuse its
    // allocations, so no lzma_end is needed between hunks.
    if (lzma_raw_decoder(&s.lz, filters) != LZMA_OK)
        return false;
    s.lz.next_in = src;
    s.lz.avail_in = srclen;
    s.lz.next_out = dest;
    s.lz.avail_out = destlen;
    lzma_ret r = lzma_code(&s.lz, LZMA_FINISH);
    return (r == LZMA_STREAM_END || r == LZMA_OK) && s.lz.avail_out == 0;
}

static bool codec_zstd(ChdCodecState& s, const uint8_t* src, size_t srclen, uint8_t* dest, size_t destlen)
{
    if (!s.zstd && !(s.zstd = ZSTD_createDCtx()))
        return false;
    // Drops a frame left half decoded by an earlier failed hunk but keeps the context and its
    // buffers.
    ZSTD_DCtx_reset(s.zstd, ZSTD_reset_session_only);
    ZSTD_inBuffer in { src, srclen, 0 };
    ZSTD_outBuffer out { dest, destlen, 0 };
    while (out.pos < out.size) {
        size_t in_before = in.pos, out_before = out.pos;
        size_t r = ZSTD_decompressStream(s.zstd, &out, &in);
        if (ZSTD_isError(r))
            return false;
        // If the frame ends before the output is full, the size comparison after the loop rejects
        // the hunk.
        if (r == 0)
            break; // frame complete
        // Without this check a truncated input would loop forever, as zstd keeps asking for more
        // bytes that do not exist.
        if (in.pos == in_before && out.pos == out_before)
            return false; // out of input
    }
    return out.pos == out.size;
}

static FLAC__StreamDecoderReadStatus flac_read(
    const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
{
    FlacInput* in = static_cast<FlacInput*>(client);
    size_t left = in->size - in->pos;
    if (left == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    size_t n = *bytes < left ? *bytes : left;
    std::memcpy(buffer, in->data + in->pos, n);
    in->pos += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Reports the bytes handed over so far. libFLAC subtracts what it still holds unread to get its
// decode position, which codec_flac needs to find the end of the frames.
static FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    *offset = static_cast<FlacInput*>(client)->pos;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

static FLAC__StreamDecoderWriteStatus flac_write(
    const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* client)
{
    FlacInput* in = static_cast<FlacInput*>(client);
    uint32_t n = frame->header.blocksize;
    // Tested before anything is written, so a frame with too many samples cannot run past the
    // output buffer.
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 || in->got_samples + n > in->out_samples) {
        in->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Each stereo sample takes 4 bytes. libFLAC delivers one array per channel, and the loop
    // interleaves them left, right.
    uint8_t* o = in->out + in->got_samples * 4;
    for (uint32_t i = 0; i < n; ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            uint16_t v = uint16_t(buffer[ch][i]);
            if (in->big_endian) {
                *o++ = uint8_t(v >> 8);
                *o++ = uint8_t(v);
            } else {
                *o++ = uint8_t(v);
                *o++ = uint8_t(v >> 8);
            }
        }
    }
    in->got_samples += n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

static void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
{
    // libFLAC may resynchronise after an error and carry on, so the flag is what makes the
    // decoding loop give up.
    static_cast<FlacInput*>(client)->failed = true;
}

// Decodes raw FLAC frames into destlen bytes of 16-bit stereo; *used gets the number of
// input bytes the frames took.
static bool codec_flac(
    ChdCodecState& s, const uint8_t* src, size_t srclen, uint8_t* dest, size_t destlen, bool big_endian, size_t* used)
{
    if (destlen % 4)
        return false;
    if (!s.flac && !(s.flac = FLAC__stream_decoder_new()))
        return false;
    FlacInput in;
    in.data = src;
    in.size = srclen;
    in.out = dest;
    in.out_samples = destlen / 4;
    in.big_endian = big_endian;
    if (FLAC__stream_decoder_init_stream(
            s.flac, flac_read, nullptr, flac_tell, nullptr, nullptr, flac_write, nullptr, flac_error, &in)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    bool ok = true;
    while (in.got_samples < in.out_samples) {
        // Each call handles one metadata block or one frame, so the loop stops as soon as the
        // wanted samples are there and never tries to decode the data behind them.
        if (!FLAC__stream_decoder_process_single(s.flac) || in.failed) {
            ok = false;
            break;
        }
        FLAC__StreamDecoderState st = FLAC__stream_decoder_get_state(s.flac);
        if (st == FLAC__STREAM_DECODER_END_OF_STREAM || st == FLAC__STREAM_DECODER_ABORTED) {
            ok = in.got_samples == in.out_samples;
            break;
        }
    }
    FLAC__uint64 pos = 0;
    if (ok && used) {
        // Has to be asked before finish, which resets the decoder. The position is where the
        // subcode stream begins in a CD hunk.
        if (!FLAC__stream_decoder_get_decode_position(s.flac, &pos) || pos > srclen)
            ok = false;
        *used = size_t(pos);
    }
    // Also runs after a failed decode, because the decoder must be finished before it can be
    // initialised for the next hunk.
    FLAC__stream_decoder_finish(s.flac);
    return ok && !in.failed;
}

static bool codec_huff(const uint8_t* src, size_t srclen, uint8_t* dest, size_t destlen)
{
    ChdBitReader bits(src, srclen);
    ChdHuffman tree(256, 16);
    if (!tree.import_tree_huffman(bits))
        return false;
    for (size_t i = 0; i < destlen; ++i)
        dest[i] = uint8_t(tree.decode(bits));
    // Reads past the end yield zero bits instead of stopping, so a short input is noticed here,
    // after the loop.
    return !bits.overflowed();
}

static bool decompress_cd(
    ChdCodecState& s, uint32_t codec, const uint8_t* src, size_t srclen, uint8_t* dest, uint32_t hunkbytes)
{
    if (hunkbytes % kFrameBytes)
        return false;
    const uint32_t frames = hunkbytes / kFrameBytes;
    s.sectors.resize(size_t(frames) * kSectorBytes);
    s.subcode.resize(size_t(frames) * kSubcodeBytes);
    const uint8_t* ecc_bitmap = nullptr;
    size_t sub_start = 0;
    if (codec == CHD_CODEC_CD_FLAC) {
        if (!codec_flac(s, src, srclen, s.sectors.data(), s.sectors.size(), true, &sub_start))
            return false;
    } else {
        // One bit per frame, rounded up to bytes: a hunk of 8 frames is 19,584 bytes, so it has 1
        // bitmap byte and 2 length bytes, and the sector stream starts at offset 3.
        const size_t bitmap_bytes = (frames + 7) / 8;
        const size_t len_bytes = hunkbytes < 65536 ? 2 : 3;
        const size_t header = bitmap_bytes + len_bytes;
        if (srclen < header)
            return false;
        size_t base_len = 0;
        for (size_t i = 0; i < len_bytes; ++i)
            base_len = base_len << 8 | src[bitmap_bytes + i];
        // Subtracting from srclen, already known to be at least header, avoids an overflowing sum
        // and keeps both streams inside src.
        if (base_len > srclen - header)
            return false;
        ecc_bitmap = src;
        const uint8_t* base = src + header;
        bool ok = codec == CHD_CODEC_CD_LZMA ? codec_lzma(s, base, base_len, s.sectors.data(), s.sectors.size())
            : codec == CHD_CODEC_CD_ZLIB     ? codec_inflate(s, base, base_len, s.sectors.data(), s.sectors.size())
                                             : codec_zstd(s, base, base_len, s.sectors.data(), s.sectors.size());
        if (!ok)
            return false;
        sub_start = header + base_len;
    }
    const uint8_t* sub = src + sub_start;
    const size_t sub_len = srclen - sub_start;
    // Only the zstd variant packs its subcode with its own method; the LZMA and FLAC variants use
    // Deflate for it, like the zlib one.
    bool ok = codec == CHD_CODEC_CD_ZSTD ? codec_zstd(s, sub, sub_len, s.subcode.data(), s.subcode.size())
                                         : codec_inflate(s, sub, sub_len, s.subcode.data(), s.subcode.size());
    if (!ok)
        return false;
    // dest is first touched here, after both streams have decoded, so a failing CD hunk leaves it
    // unchanged.
    for (uint32_t f = 0; f < frames; ++f) {
        uint8_t* frame = dest + size_t(f) * kFrameBytes;
        std::memcpy(frame, s.sectors.data() + size_t(f) * kSectorBytes, kSectorBytes);
        std::memcpy(frame + kSectorBytes, s.subcode.data() + size_t(f) * kSubcodeBytes, kSubcodeBytes);
        // Lowest bit first: frame 10 is bit 2 of byte 1. The bitmap is null for FLAC, whose
        // sectors are stored whole.
        if (ecc_bitmap && (ecc_bitmap[f / 8] >> (f % 8)) & 1) {
            std::memcpy(frame, kCdSyncPattern, sizeof kCdSyncPattern);
            // Needs the sector data already copied in, since the parity is computed from it and
            // depends on its mode byte.
            cd_ecc_generate(frame);
        }
    }
    return true;
}

ChdCodecs::ChdCodecs()
    : m_state(std::make_unique<ChdCodecState>())
{
}
// Defined here because the unique_ptr can only delete ChdCodecState where that type is complete.
ChdCodecs::~ChdCodecs() = default;

// Has to list the same codecs as the switch in decompress, which answers others with
// CHDERR_CODEC_ERROR.
bool ChdCodecs::supported(uint32_t codec)
{
    switch (codec) {
    case CHD_CODEC_ZLIB:
    case CHD_CODEC_LZMA:
    case CHD_CODEC_ZSTD:
    case CHD_CODEC_HUFF:
    case CHD_CODEC_FLAC:
    case CHD_CODEC_CD_ZLIB:
    case CHD_CODEC_CD_ZSTD:
    case CHD_CODEC_CD_LZMA:
    case CHD_CODEC_CD_FLAC:
        return true;
    default:
        return false;
    }
}

chd_error ChdCodecs::decompress(uint32_t codec, const uint8_t* src, size_t srclen, uint8_t* dest, uint32_t hunkbytes)
{
    ChdCodecState& s = *m_state;
    bool ok = false;
    switch (codec) {
    case CHD_CODEC_ZLIB:
        ok = codec_inflate(s, src, srclen, dest, hunkbytes);
        break;
    case CHD_CODEC_LZMA:
        ok = codec_lzma(s, src, srclen, dest, hunkbytes);
        break;
    case CHD_CODEC_ZSTD:
        ok = codec_zstd(s, src, srclen, dest, hunkbytes);
        break;
    case CHD_CODEC_HUFF:
        ok = codec_huff(src, srclen, dest, hunkbytes);
        break;
    case CHD_CODEC_FLAC:
        // The first byte gives the byte order of the output samples, L for little-endian and B for
        // big-endian, and is not part of the FLAC data.
        ok = srclen >= 1 && (src[0] == 'L' || src[0] == 'B')
            && codec_flac(s, src + 1, srclen - 1, dest, hunkbytes, src[0] == 'B', nullptr);
        break;
    case CHD_CODEC_CD_ZLIB:
    case CHD_CODEC_CD_ZSTD:
    case CHD_CODEC_CD_LZMA:
    case CHD_CODEC_CD_FLAC:
        ok = decompress_cd(s, codec, src, srclen, dest, hunkbytes);
        break;
    default:
        return CHDERR_CODEC_ERROR;
    }
    return ok ? CHDERR_NONE : CHDERR_DECOMPRESSION_ERROR;
}

} // namespace PS1
