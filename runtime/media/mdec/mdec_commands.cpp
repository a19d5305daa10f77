// The MDEC's parameter intake and its three commands: a word written while no command
// collects is a command (1 decode, 2 quantisation tables, 3 IDCT matrix, others end at
// once); following words are its parameters, two halfwords each, and the word completing
// them runs it. Also the growth of both buffers, the control-register reset and power-on.
// Owns the device record `mdec` and the two globals outside it.
#include <cstdlib>
#include <cstring>

#include "host/psx_fatal.h"
#include "runtime/media/mdec/mdec_internal.h"

MdecState mdec;
u32 g_mdec_decode_count;
s64 mdec_last_color_decode_cycle = MDEC_NEVER;

namespace {

// Grows a buffer of *capacity elements to hold want: from the old capacity (first when it
// was 0), doubling. 0 when memory runs out, the buffer then unchanged.
int grow(void** buf, u32* capacity, u32 first, u32 want, u32 element)
{
    if (*buf && *capacity >= want)
        return 1;
    u64 cap = *capacity ? *capacity : first;
    while (cap < want)
        cap *= 2;
    if (cap > 0xFFFFFFFFu)
        cap = 0xFFFFFFFFu;
    void* p = std::realloc(*buf, cap * element);
    if (!p)
        return 0;
    *buf = p;
    *capacity = u32(cap);
    return 1;
}

// Abandons the command: nothing collects any more.
void end_command(void)
{
    mdec.param_expected = 0;
    mdec.param_received = 0;
    mdec.busy = 0;
}

void set_quant_tables(void)
{
    const u8* bytes = reinterpret_cast<const u8*>(mdec.in_buf);
    std::memcpy(mdec.quant_luma, bytes, 64);
    if (mdec.command & 1)
        std::memcpy(mdec.quant_chroma, bytes + 64, 64);
    else
        std::memcpy(mdec.quant_chroma, mdec.quant_luma, 64);
}

void set_scale_table(void)
{
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            mdec.scale[8 * c + r] = s16(mdec.in_buf[8 * r + c] >> 3);
}

void start_command(u32 word)
{
    mdec.command = word;
    mdec.bit15 = (word >> 25) & 1;
    mdec.signed_out = (word >> 26) & 1;
    mdec.depth = (word >> 27) & 3;
    mdec.cur_block = MDEC_CUR_BLOCK;
    mdec.param_received = 0;
    mdec.busy = 1;
    mdec.param_expected = mdec_command_params(word);
    if (mdec.param_expected == 0 || !ensure_input_capacity(mdec.param_expected))
        end_command();
}

} // namespace

u32 mdec_command_params(u32 word)
{
    switch (word >> 29) {
    case 1:
        return (word & 0xFFFF) * 2;
    case 2:
        return word & 1 ? 64 : 32;
    case 3:
        return 64;
    default:
        return 0;
    }
}

int ensure_input_capacity(u32 halfwords)
{
    return grow(reinterpret_cast<void**>(&mdec.in_buf), &mdec.in_capacity, 256, halfwords, sizeof(s16));
}

int ensure_output_capacity(u32 bytes)
{
    return grow(reinterpret_cast<void**>(&mdec.out_buf), &mdec.out_capacity, 4096, bytes, 1);
}

void write_data(u32 word)
{
    // A command holding all its parameters cannot stay so (it ran); only a restored
    // section could leave one, and the next word then starts afresh.
    if (!mdec.busy || mdec.param_received >= mdec.param_expected) {
        start_command(word);
        return;
    }
    // Every count is even, so both halves land; the guard keeps a restored odd count inside
    // the buffer, which holds param_expected halfwords.
    mdec.in_buf[mdec.param_received++] = s16(word);
    if (mdec.param_received < mdec.param_expected)
        mdec.in_buf[mdec.param_received++] = s16(word >> 16);
    if (mdec.param_received >= mdec.param_expected)
        execute_command();
}

void execute_command(void)
{
    switch (mdec.command >> 29) {
    case 1:
        mdec_decode();
        break;
    case 2:
        set_quant_tables();
        break;
    case 3:
        set_scale_table();
        break;
    default:
        break;
    }
    end_command();
}

void mdec_reset_registers(void)
{
    MdecState keep = mdec;
    std::memset(&mdec, 0, sizeof mdec);
    mdec.in_buf = keep.in_buf;
    mdec.in_capacity = keep.in_capacity;
    mdec.out_buf = keep.out_buf;
    mdec.out_capacity = keep.out_capacity;
    std::memcpy(mdec.quant_luma, keep.quant_luma, 64);
    std::memcpy(mdec.quant_chroma, keep.quant_chroma, 64);
    std::memcpy(mdec.scale, keep.scale, sizeof mdec.scale);
    mdec.depth = MDEC_DEPTH_15BIT;
    mdec.cur_block = MDEC_CUR_BLOCK;
}

void mdec_init(void)
{
    // The kernels cannot change within a process: one check is enough.
    static bool s_checked;
    if (!s_checked) {
        if (const char* fault = mdec_self_check()) {
            psx_crash_note(fault);
            psx_fatal_halt(fault);
        }
        s_checked = true;
    }
    std::free(mdec.in_buf);
    std::free(mdec.out_buf);
    std::memset(&mdec, 0, sizeof mdec);
    std::memset(mdec.quant_luma, 1, 64);
    std::memset(mdec.quant_chroma, 1, 64);
    mdec.depth = MDEC_DEPTH_15BIT;
    mdec.cur_block = MDEC_CUR_BLOCK;
    mdec_last_color_decode_cycle = MDEC_NEVER;
}
