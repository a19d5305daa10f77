// The MDEC's faces to the machine: the data/command and status/control registers for the
// bus, the word ports of DMA channels 0 and 1 for the DMA controller, the activity queries
// (renderers, netplay and the host ask whether a movie is playing) and the debug record.
// Output is read as little-endian words; a short tail reads with zero high bytes, and
// reading the last byte empties the buffer, which lets input resume.
#include <algorithm>
#include <cstring>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/media/mdec/mdec_internal.h"

namespace {

constexpr u32 k_frame_cycles = 338688;

u32 status_word(void)
{
    const bool waiting = mdec_output_waiting();
    const bool collecting = mdec.busy && mdec.param_received < mdec.param_expected;
    u32 s = collecting ? (((mdec.param_expected - mdec.param_received + 1) / 2) - 1) & 0xFFFFu : 0xFFFFu;
    s |= u32(mdec.cur_block & 7) << 16;
    s |= u32(mdec.bit15 != 0) << 23;
    s |= u32(mdec.signed_out != 0) << 24;
    s |= u32(mdec.depth & 3) << 25;
    s |= u32(waiting && mdec.dma_out_enable) << 27;
    s |= u32(mdec_input_acceptable() && mdec.dma_in_enable) << 28;
    s |= u32(mdec.busy != 0) << 29;
    s |= u32(waiting || (mdec.busy && !collecting)) << 30;
    s |= u32(!waiting) << 31;
    return s;
}

u32 read_output_word(void)
{
    mdec.out_words_read++;
    if (!mdec_output_waiting()) {
        mdec.out_underflows++;
        return 0;
    }
    const u32 take = std::min<u32>(4, mdec.out_len - mdec.out_pos);
    u32 w = 0;
    for (u32 i = 0; i < take; i++)
        w |= u32(mdec.out_buf[mdec.out_pos + i]) << (8 * i);
    mdec.out_pos += take;
    if (mdec.out_pos >= mdec.out_len)
        mdec.out_pos = mdec.out_len = 0;
    return w;
}

} // namespace

u32 mdec_read(u32 addr)
{
    if (addr & 4) {
        mdec.last_status = status_word();
        return mdec.last_status;
    }
    return read_output_word();
}

void mdec_write(u32 addr, u32 value)
{
    if (!(addr & 4)) {
        write_data(value);
        return;
    }
    if (value & 0x80000000u)
        mdec_reset_registers();
    mdec.dma_in_enable = (value >> 30) & 1;
    mdec.dma_out_enable = (value >> 29) & 1;
}

int mdec_dma_write_ready(void) { return mdec_input_acceptable(); }
int mdec_dma_read_ready(void) { return mdec_output_waiting(); }
void mdec_dma_write_word(u32 word) { write_data(word); }
u32 mdec_dma_read_word(void) { return read_output_word(); }

u32 mdec_dma_write_words(const u32* words, u32 count)
{
    u32 i = 0;
    while (i < count && !mdec_output_waiting()) {
        if (!mdec.busy) {
            write_data(words[i++]);
            continue;
        }
        if (mdec.param_received >= mdec.param_expected)
            break;
        // The words the command still needs, copied as halfword pairs in one go.
        const u32 need = (mdec.param_expected - mdec.param_received + 1) / 2;
        const u32 take = std::min(need, count - i);
        if (take > 1) {
            std::memcpy(mdec.in_buf + mdec.param_received, words + i, 4 * (take - 1));
            mdec.param_received += 2 * (take - 1);
            i += take - 1;
        }
        write_data(words[i++]); // the last one through the intake, which runs the command
    }
    return i;
}

u32 mdec_dma_read_words(u32* words, u32 count)
{
    u32 n = 0;
    while (n < count && mdec_output_waiting())
        words[n++] = read_output_word();
    return n;
}

void mdec_debug_dma_in_start(u32) { }
void mdec_debug_dma_out_start(u32) { }
void mdec_debug_dma_in_end(u32, u32 total_words) { mdec.dma_in_words += total_words; }
void mdec_debug_dma_out_end(u32, u32) { }

int mdec_get_decode_count(void) { return int(g_mdec_decode_count); }

s64 mdec_color_age_cycles(void)
{
    const s64 now = s64(psx_cycle_count);
    if (mdec_last_color_decode_cycle == MDEC_NEVER || now < mdec_last_color_decode_cycle)
        return -1;
    return now - mdec_last_color_decode_cycle;
}

int mdec_recently_active(u32 n)
{
    const s64 age = mdec_color_age_cycles();
    return age >= 0 && u64(age) <= u64(n) * k_frame_cycles + k_frame_cycles / 2;
}

void mdec_debug_get_state(MdecDebugState* out)
{
    if (!out)
        return;
    *out = MdecDebugState { mdec.command, mdec.param_expected, mdec.param_received, mdec.out_len, mdec.out_pos,
        mdec.depth, mdec.signed_out, mdec.bit15, mdec.busy, mdec.busy_pad, mdec.dma_in_enable, mdec.dma_out_enable,
        mdec.last_status, mdec.units_decoded, mdec.blocks_decoded, mdec.result_code, mdec.halfwords_consumed,
        mdec.halfwords_at_start, mdec.dma_in_words, mdec.out_words_read, mdec.out_underflows };
}

u64 mdec_debug_get_event_total(void) { return 0; }
u32 mdec_debug_copy_events(u64, u64, MdecDebugEvent*, u32) { return 0; }
void mdec_debug_clear(void) { }
