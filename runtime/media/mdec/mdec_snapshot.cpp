// The MDEC's section of the machine snapshot (version 2; version 1 is read too): the
// register fields, both quantisation tables, the kept IDCT matrix, the received parameter
// halfwords, the whole output buffer and the age of the last colour decode. A section is
// checked whole and both buffers are grown before any field is applied, so a refused
// section leaves the decoder as it was.
#include <cstring>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/media/mdec/mdec_internal.h"

namespace {

constexpr u32 k_header = MDEC_SNAPSHOT_HEADER_BYTES;
constexpr u32 k_max_params = 4194304;
constexpr u32 k_max_output = 8388608;
enum : u32 {
    OFF_COMMAND = 4,
    OFF_PARAM_EXPECTED = 8,
    OFF_OUT_POS = 48,
    OFF_FLAGS = 60, // bit15, signed_out, depth, cur_block, busy, busy_pad, dma_in, dma_out
    OFF_DEPTH = 62,
    OFF_BUSY = 64,
    OFF_QUANT = 68,
    OFF_SCALE = 196,
    OFF_N = 324,
    OFF_M = 328,
    OFF_AGE = 332,
};

void put32(u8* p, u32 v)
{
    for (int i = 0; i < 4; i++)
        p[i] = u8(v >> (8 * i));
}

u32 get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

u64 get64(const u8* p) { return u64(get32(p)) | u64(get32(p + 4)) << 32; }

// The u32 fields at offsets 4-48 (two reserved words follow), in section order.
u32* const k_words[] = {
    &mdec.command,
    &mdec.param_expected,
    &mdec.last_status,
    &mdec.units_decoded,
    &mdec.blocks_decoded,
    &mdec.result_code,
    &mdec.halfwords_consumed,
    &mdec.halfwords_at_start,
    &mdec.dma_in_words,
    &mdec.out_words_read,
    &mdec.out_underflows,
    &mdec.out_pos,
};
u8* const k_flags[] = { &mdec.bit15, &mdec.signed_out, &mdec.depth, &mdec.cur_block, &mdec.busy, &mdec.busy_pad,
    &mdec.dma_in_enable, &mdec.dma_out_enable };

u64 section_size(void) { return u64(k_header) + 2ull * mdec.param_received + mdec.out_len; }

} // namespace

u32 mdec_snapshot_bytes(void)
{
    const u64 size = section_size();
    return size > 0xFFFFFFFFu ? 0 : u32(size);
}

void mdec_snapshot_write(u8* out)
{
    if (!out || section_size() > 0xFFFFFFFFu)
        return;
    std::memset(out, 0, k_header);
    put32(out, MDEC_SNAPSHOT_VERSION);
    for (u32 i = 0; i < sizeof k_words / sizeof k_words[0]; i++)
        put32(out + OFF_COMMAND + 4 * i, *k_words[i]);
    for (u32 i = 0; i < 8; i++)
        out[OFF_FLAGS + i] = *k_flags[i];
    std::memcpy(out + OFF_QUANT, mdec.quant_luma, 64);
    std::memcpy(out + OFF_QUANT + 64, mdec.quant_chroma, 64);
    for (int i = 0; i < 64; i++) {
        out[OFF_SCALE + 2 * i] = u8(mdec.scale[i]);
        out[OFF_SCALE + 2 * i + 1] = u8(u16(mdec.scale[i]) >> 8);
    }
    const u32 n = mdec.param_received, m = mdec.out_len;
    put32(out + OFF_N, n);
    put32(out + OFF_M, m);
    const s64 age = mdec_color_age_cycles();
    put32(out + OFF_AGE, u32(u64(age)));
    put32(out + OFF_AGE + 4, u32(u64(age) >> 32));
    u8* p = out + k_header;
    for (u32 i = 0; i < n; i++) {
        const u16 h = mdec.in_buf ? u16(mdec.in_buf[i]) : 0;
        p[2 * i] = u8(h);
        p[2 * i + 1] = u8(h >> 8);
    }
    p += 2ull * n;
    if (mdec.out_buf)
        std::memcpy(p, mdec.out_buf, m);
    else
        std::memset(p, 0, m);
}

int mdec_snapshot_validate(const u8* section, u32 size)
{
    if (!section || size < k_header)
        return 0;
    const u32 version = get32(section);
    const u32 n = get32(section + OFF_N), m = get32(section + OFF_M);
    const u32 expected = get32(section + OFF_PARAM_EXPECTED);
    if ((version != 1 && version != 2) || n > k_max_params || m > k_max_output || m < get32(section + OFF_OUT_POS)
        || u64(size) - k_header < u64(m) + 2ull * n)
        return 0;
    // A command asks for at most MDEC_PARAM_MAX halfwords and, while it collects, for what its
    // word says and no fewer than it has received (else its run would read halfwords the
    // section never held); the depth is two bits.
    const bool busy = section[OFF_BUSY] != 0;
    if (expected > MDEC_PARAM_MAX || section[OFF_DEPTH] > 3
        || (busy && (expected < n || expected != mdec_command_params(get32(section + OFF_COMMAND)))))
        return 0;
    return 1;
}

int mdec_snapshot_read(const u8* section, u32 size)
{
    if (!mdec_snapshot_validate(section, size))
        return 0;
    const u32 n = get32(section + OFF_N), m = get32(section + OFF_M);
    const u32 expected = get32(section + OFF_PARAM_EXPECTED);
    const u32 halfwords = n > expected ? n : expected;
    // Growing only adds capacity, which no field shows: a failure here changes nothing.
    if (!ensure_input_capacity(halfwords ? halfwords : 1) || !ensure_output_capacity(m ? m : 1))
        return 0;
    for (u32 i = 0; i < sizeof k_words / sizeof k_words[0]; i++)
        *k_words[i] = get32(section + OFF_COMMAND + 4 * i);
    for (u32 i = 0; i < 8; i++)
        *k_flags[i] = section[OFF_FLAGS + i];
    std::memcpy(mdec.quant_luma, section + OFF_QUANT, 64);
    std::memcpy(mdec.quant_chroma, section + OFF_QUANT + 64, 64);
    for (int i = 0; i < 64; i++)
        mdec.scale[i] = s16(u16(section[OFF_SCALE + 2 * i] | section[OFF_SCALE + 2 * i + 1] << 8));
    mdec.param_received = n;
    mdec.out_len = m;
    const u8* p = section + k_header;
    for (u32 i = 0; i < n; i++)
        mdec.in_buf[i] = s16(u16(p[2 * i] | p[2 * i + 1] << 8));
    std::memcpy(mdec.out_buf, p + 2ull * n, m);
    // The age as unsigned, so any negative one (and -1, none) means never.
    const u64 age = get64(section + OFF_AGE);
    const bool never = (get32(section) == 1 && age == 1000) || age > psx_cycle_count;
    mdec_last_color_decode_cycle = never ? MDEC_NEVER : s64(psx_cycle_count - age);
    return 1;
}
