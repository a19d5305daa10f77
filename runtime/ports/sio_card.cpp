// The memory card at the far end of SIO0: the byte-by-byte state machine of the card
// protocol's read ('R', 140 bytes), write ('W', 138 bytes) and identify ('S', 8 bytes)
// commands over the 128-byte sectors of the card images (memcard.h). The port's routing
// calls it once per byte and keeps the per-slot copies; this file owns the live card registers.
#include <cstring>

#include "runtime/ports/memcard.h"
#include "runtime/ports/sio_diag.h"
#include "runtime/ports/sio_state.h"

s32 mc_state;
s32 mc_slot;
u8 mc_cmd;
u8 mc_sector_msb, mc_sector_lsb;
u16 mc_sector;
u8 mc_data[SIO_CARD_SECTOR_BYTES];
s32 mc_data_idx;
u8 mc_checksum;
u8 mc_flag;

namespace {

// The states, by what the card sends (host byte received in brackets).
enum : s32 {
    MC_IDLE = 0,        // [0x81] 0xFF
    MC_COMMAND = 1,     // [command] FLAG
    MC_ID1 = 2,         // 0x5A
    MC_ID2 = 3,         // 0x5D
    MC_ADDR_MSB = 4,    // [MSB] 0x00
    MC_ADDR_LSB = 5,    // [LSB] read: 0x00, write: MSB
    MC_READ_ACK1 = 6,   // 0x5C
    MC_READ_ACK2 = 7,   // 0x5D
    MC_READ_MSB = 8,    // MSB
    MC_READ_LSB = 9,    // LSB
    MC_READ_DATA = 10,  // 128 data bytes
    MC_READ_SUM = 11,   // checksum
    MC_READ_END = 12,   // 'G' or 0xFF, end
    MC_WRITE_DATA0 = 13, // [data 0] LSB
    MC_WRITE_DATA = 14, // [data 1-127] 0x00
    MC_WRITE_SUM = 15,  // [checksum] 0x00
    MC_WRITE_ACK1 = 16, // 0x5C
    MC_WRITE_ACK2 = 17, // 0x5D
    MC_WRITE_END = 18,  // end status, end
    MC_ID_SIZE1 = 19,   // 0x04
    MC_ID_SIZE2 = 20,   // 0x00
    MC_ID_SIZE3 = 21,   // 0x00
    MC_ID_SIZE4 = 22,   // 0x80, end
};
constexpr u8 k_good = 0x47; // 'G'
constexpr u8 k_bad_checksum = 0x4E; // 'N'
constexpr u8 k_bad_sector = 0xFF;
constexpr u16 k_last_sector = 1023;

u8 sector_checksum()
{
    u8 c = mc_sector_msb ^ mc_sector_lsb;
    for (u8 b : mc_data)
        c ^= b;
    return c;
}

void fill_read_buffer()
{
    if (mc_sector_msb < 4)
        memcard_read_sector(mc_slot, mc_sector, mc_data); // an absent image leaves the buffer
    else
        std::memset(mc_data, 0xFF, sizeof mc_data);
    mc_checksum = sector_checksum();
}

// The write's end status; a good sector goes into the image and out to its file at once.
u8 store_written_sector(u8 host_checksum)
{
    if (mc_sector > k_last_sector)
        return k_bad_sector;
    if (host_checksum != sector_checksum())
        return k_bad_checksum;
    memcard_write_sector(mc_slot, mc_sector, mc_data);
    memcard_flush(mc_slot);
    return k_good;
}

using Answer = SioAnswer;

Answer next(s32 state, u8 reply)
{
    mc_state = state;
    return {reply, true};
}

Answer end(u8 reply)
{
    mc_state = MC_IDLE;
    return {reply, false};
}

Answer step(u8 b)
{
    switch (mc_state) {
    case MC_IDLE:
        mc_slot = selected_slot;
        if (!memcard_is_present(mc_slot))
            return end(0xFF);
        sio_mc_ack_count++;
        return next(MC_COMMAND, 0xFF);
    case MC_COMMAND:
        sio_mc_cmd_count++;
        mc_cmd = b;
        if (b == 'R')
            sio_mc_read_count++;
        if (b != 'R' && b != 'W' && b != 'S')
            return end(0xFF);
        return next(MC_ID1, mc_flag);
    case MC_ID1:
        return next(MC_ID2, 0x5A);
    case MC_ID2:
        return next(mc_cmd == 'S' ? MC_ID_SIZE1 : MC_ADDR_MSB, 0x5D);
    case MC_ADDR_MSB:
        mc_sector_msb = b;
        return next(MC_ADDR_LSB, 0x00);
    case MC_ADDR_LSB:
        mc_sector_lsb = b;
        mc_sector = (u16)(mc_sector_msb * 256 + mc_sector_lsb);
        mc_data_idx = 0;
        if (mc_cmd == 'R') {
            fill_read_buffer();
            return next(MC_READ_ACK1, 0x00);
        }
        return next(MC_WRITE_DATA0, mc_sector_msb);
    case MC_READ_ACK1:
        return next(MC_READ_ACK2, 0x5C);
    case MC_READ_ACK2:
        return next(MC_READ_MSB, 0x5D);
    case MC_READ_MSB:
        return next(MC_READ_LSB, mc_sector_msb);
    case MC_READ_LSB:
        mc_data_idx = 0;
        return next(MC_READ_DATA, mc_sector_lsb);
    case MC_READ_DATA: {
        const u8 v = mc_data[mc_data_idx++];
        return next(mc_data_idx == SIO_CARD_SECTOR_BYTES ? MC_READ_SUM : MC_READ_DATA, v);
    }
    case MC_READ_SUM:
        return next(MC_READ_END, mc_checksum);
    case MC_READ_END:
        sio_mc_read_done++;
        card_read_summary_record(mc_slot, mc_cmd, mc_sector, mc_checksum, mc_data_idx, mc_data);
        return end(mc_sector <= k_last_sector ? k_good : k_bad_sector);
    case MC_WRITE_DATA0:
        mc_data[0] = b;
        mc_data_idx = 1;
        return next(MC_WRITE_DATA, mc_sector_lsb);
    case MC_WRITE_DATA:
        mc_data[mc_data_idx++] = b;
        return next(mc_data_idx == SIO_CARD_SECTOR_BYTES ? MC_WRITE_SUM : MC_WRITE_DATA, 0x00);
    case MC_WRITE_SUM:
        mc_checksum = store_written_sector(b);
        return next(MC_WRITE_ACK1, 0x00);
    case MC_WRITE_ACK1:
        return next(MC_WRITE_ACK2, 0x5C);
    case MC_WRITE_ACK2:
        return next(MC_WRITE_END, 0x5D);
    case MC_WRITE_END:
        mc_flag = 0x00;
        return end(mc_checksum);
    case MC_ID_SIZE1:
        return next(MC_ID_SIZE2, 0x04);
    case MC_ID_SIZE2:
        return next(MC_ID_SIZE3, 0x00);
    case MC_ID_SIZE3:
        return next(MC_ID_SIZE4, 0x00);
    case MC_ID_SIZE4:
        return end(0x80);
    default:
        return end(0xFF);
    }
}

} // namespace

void mc_process_byte(u8 byte)
{
    if (mc_state > sio_mc_max_state)
        sio_mc_max_state = mc_state;
    const Answer a = step(byte);
    sio_answer(a);
}

void mc_init(void)
{
    mc_state = MC_IDLE;
    mc_slot = 0;
    mc_cmd = 0;
    mc_sector_msb = mc_sector_lsb = 0;
    mc_sector = 0;
    std::memset(mc_data, 0, sizeof mc_data);
    mc_data_idx = 0;
    mc_checksum = 0;
    mc_flag = 0x08;
}
