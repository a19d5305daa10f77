// The SIO0 tests' machine: the machine reset (SIO0 at power-on) with no cards, helpers that
// drive the port's registers the way a guest driver does, stepping the port's clock by hand
// (sio_advance) so every cycle of a transfer is visible, and the independent card reader.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/core/irq/psx_irq.h"
#include "runtime/ports/memcard.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_pad.h"
#include "runtime/ports/sio_state.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/process_run.h"

constexpr u32 SIO_DATA = 0x1F801040u, SIO_STAT = 0x1F801044u, SIO_MODE = 0x1F801048u, SIO_CTRL = 0x1F80104Au,
              SIO_BAUD = 0x1F80104Eu;
// CTRL of a selected port: TX enable, select, the acknowledge interrupt, port 0 or 1.
constexpr u16 sio_select(u32 port, bool irq = true) { return u16(0x0003 | (irq ? 0x1000 : 0) | (port ? 0x2000 : 0)); }

// One transaction as the guest saw it: the replies and which bytes were acknowledged.
struct SioExchange {
    std::vector<u8> reply;
    std::vector<bool> acked;
    int irqs = 0;
    std::vector<u8> acked_prefix() const; // the replies up to the first unacknowledged byte
};

// The machine at power-on (SIO0 included) with both card slots empty and normal
// configuration replies.
inline void sio_test_reset(void)
{
    sio_set_legacy_cfg(0);
    memcard_init_slots(nullptr, nullptr);
}

class SioTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        sio_test_reset();
    }

    void TearDown() override
    {
        memcard_init_slots(nullptr, nullptr);
        MachineTest::TearDown();
    }

    static void ctrl(u16 v) { sio_write(SIO_CTRL, v); }
    static void data(u8 v) { sio_write(SIO_DATA, v); }
    static u16 stat() { return (u16)sio_read(SIO_STAT); }
    static u8 rx() { return (u8)sio_read(SIO_DATA); }
    static void run(u32 cycles) { sio_advance(cycles); }
    // Takes interrupt 7 off I_STAT: whether it was raised.
    static bool take_irq7()
    {
        const bool raised = i_stat & 0x80;
        i_stat &= ~0x80u;
        return raised;
    }

    // Sends bytes to a port in one selection, each to completion and past its pulse time,
    // acknowledging each pulse through CTRL as a driver's handler does.
    static SioExchange exchange(u32 port, const std::vector<u8>& bytes)
    {
        SioExchange x;
        take_irq7();
        ctrl(sio_select(port));
        for (u8 b : bytes) {
            data(b);
            run(SIO_BYTE_CYCLES);
            x.reply.push_back(sio_peek_rx_data());
            run(SIO_ACK_DELAY);
            const bool acked = sio_peek_stat() & SIO_STAT_ACK;
            x.acked.push_back(acked);
            x.irqs += take_irq7();
            ctrl(sio_select(port) | SIO_CTRL_ACK);
        }
        ctrl(0);
        return x;
    }
};

inline std::vector<u8> SioExchange::acked_prefix() const
{
    std::vector<u8> out;
    for (size_t i = 0; i < reply.size(); i++) {
        out.push_back(reply[i]);
        if (!acked[i])
            break;
    }
    return out;
}

// What tests/ports/memcard_reader.py, an independent reader of the card layout, makes of a
// card file.
inline nlohmann::json memcard_reader_view(const std::string& path)
{
    const ProcessRun r = run_process({"python3", CORVANE_SOURCE_DIR "/tests/ports/memcard_reader.py", path});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}
