// The MDEC's state and its internal steps, shared by the files of runtime/media/mdec only:
// the device record `mdec`, the parameter intake and commands (mdec_commands.cpp), the
// decode (mdec_decode.cpp), the vector kernels with their plain definitions and self-check
// (mdec_kernels.cpp, mdec_selfcheck.cpp), the registers and queries (mdec_regs.cpp) and the
// snapshot (mdec_snapshot.cpp).
//
// Words: a block is 8x8 samples; a macroblock is 16x16 pixels coded as six blocks in the
// order Cr, Cb, Y1 (top left), Y2 (top right), Y3, Y4, the chroma blocks at half
// resolution; a unit is what one output step appends (a macroblock in colour, a block in
// monochrome). Depth 0 is 4-bit, 1 8-bit (both monochrome), 2 24-bit, 3 15-bit.
#pragma once

#include "runtime/media/mdec/mdec.h"

struct MdecState {
    u32 command; // the last command word
    u32 param_expected; // parameter halfwords the current command needs
    u32 param_received;
    s16* in_buf; // parameter halfwords, grown on demand
    u32 in_capacity;
    u8* out_buf; // decoded output, grown on demand
    u32 out_len; // bytes waiting (with those already read)
    u32 out_pos; // bytes already read
    u32 out_capacity;
    u8 quant_luma[64]; // zig-zag order
    u8 quant_chroma[64]; // zig-zag order
    s16 scale[64]; // the uploaded IDCT matrix transposed, each entry >> 3
    u8 bit15, signed_out, depth, cur_block, busy, busy_pad, dma_in_enable, dma_out_enable;
    u32 last_status;
    u32 units_decoded, blocks_decoded, result_code, halfwords_consumed, halfwords_at_start;
    u32 dma_in_words, out_words_read, out_underflows;
};
extern MdecState mdec;
extern u32 g_mdec_decode_count;
extern s64 mdec_last_color_decode_cycle; // MDEC_NEVER: no colour decode yet

enum : u32 {
    MDEC_PARAM_MAX = 0xFFFFu * 2, // the most parameter halfwords a command can ask for
    MDEC_CUR_BLOCK = 4,
    MDEC_DEPTH_4BIT = 0,
    MDEC_DEPTH_8BIT = 1,
    MDEC_DEPTH_24BIT = 2,
    MDEC_DEPTH_15BIT = 3,
};
constexpr s64 MDEC_NEVER = -1000;

// Intake and commands.
void write_data(u32 word); // a command, or parameters of the one collecting
u32 mdec_command_params(u32 word); // parameter halfwords the command word asks for
void execute_command(void);
int ensure_input_capacity(u32 halfwords); // 0: out of memory, buffer unchanged
int ensure_output_capacity(u32 bytes);
// Register state after a control reset: everything zeroed but the buffers and the tables.
void mdec_reset_registers(void);
static inline int mdec_output_waiting(void) { return mdec.out_pos < mdec.out_len; }
static inline int mdec_input_acceptable(void)
{
    return !mdec_output_waiting() && (!mdec.busy || mdec.param_received < mdec.param_expected);
}

// Decode (command 1) over the received parameters.
void mdec_decode(void);
// One block from in_buf at *position (advanced), never reading at or past end, into 64
// samples in row-major order after the IDCT; 0 when *position >= end on entry.
int decode_rle_block(s16 block[64], const u8 quant[64], u32* position, u32 end);
extern const u8 g_mdec_zigzag[64]; // zig-zag index -> matrix position 8 * row + column

// Vector kernels (SSE2). scale is the matrix as kept in mdec.scale.
void idct_block_sse2(s16 block[64], const s16 scale[64]);
void idct_block_dc_only(s16 block[64], const s16 scale[64]); // only the DC coefficient set
// 8 pixels of one row: 8 Y, 4 Cb and 4 Cr samples (each chroma serves two pixels) into 24
// bytes R, G, B; mode 0 unsigned bytes, 128 signed.
void mdec_encode_row24_sse2(const s16* y, const s16* cb, const s16* cr, int mode, u8* out);
// The same pixels as 8 little-endian 15-bit words, each XORed with flip (0x4210 signed
// components, 0x8000 bit 15).
void mdec_encode_row15_sse2(const s16* y, const s16* cb, const s16* cr, u16 flip, u8* out);

// Plain definitions the kernels are held to.
void mdec_idct_block_plain(s16 block[64], const s16 scale[64]);
void mdec_color_plain(int y, int cb, int cr, int rgb[3]); // each in [-128, 127]
// The kernels against the plain definitions over fixed-seed blocks and rows: null when all
// agree, else a message naming the kernel and the first case that differs.
const char* mdec_self_check(void);
