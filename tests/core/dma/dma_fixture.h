// Shared set-up for the DMA tests: the machine fixture (interrupt and DMA controllers reset
// with the rest of the machine), every channel enabled, and a recording stand-in for every
// device port the controller moves words through (GP0 words with their source tags, GPUREAD,
// MDEC, CD-ROM sectors and SPU RAM). Registers are programmed through the memory bus like
// guest stores.
#pragma once

#include <deque>
#include <vector>

#include "tests/support/machine_fixture.h"

#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_irq.h"

struct FakeDmaDevices {
    std::vector<u32> gp0, gp0_source;
    u32 gpuread_next = 0x1000;
    bool mdec_in_ready = true;
    u32 mdec_in_limit = 0xFFFFFFFFu; // words the MDEC takes before it stops being ready
    std::vector<u32> mdec_in;
    u32 mdec_bulk_calls = 0;
    std::deque<u32> mdec_out;
    std::deque<u32> cd_words;
    u32 cd_sector_words = 512;
    s32 cd_lba = 150;
    std::vector<u32> spu_written;
    u32 spu_read_next = 0x5000;
};

inline FakeDmaDevices g_fake;

namespace fake_dma {
inline void gp0(u32 w) { g_fake.gp0.push_back(w); }
inline void gp0_source(u32 a) { g_fake.gp0_source.push_back(a); }
inline u32 gpuread(void) { return g_fake.gpuread_next++; }
inline int mdec_write_ready(void) { return g_fake.mdec_in_ready && g_fake.mdec_in.size() < g_fake.mdec_in_limit; }
inline int mdec_read_ready(void) { return !g_fake.mdec_out.empty(); }
inline void mdec_write_word(u32 w) { g_fake.mdec_in.push_back(w); }
inline u32 mdec_write_words(const u32* w, u32 n)
{
    g_fake.mdec_bulk_calls++;
    u32 k = 0;
    while (k < n && mdec_write_ready())
        g_fake.mdec_in.push_back(w[k++]);
    return k;
}
inline u32 mdec_read_word(void)
{
    const u32 w = g_fake.mdec_out.front();
    g_fake.mdec_out.pop_front();
    return w;
}
inline u32 cd_sector_words(void) { return g_fake.cd_sector_words; }
inline int cd_ready(void) { return !g_fake.cd_words.empty(); }
inline u32 cd_read(void)
{
    const u32 w = g_fake.cd_words.front();
    g_fake.cd_words.pop_front();
    return w;
}
inline s32 cd_lba(void) { return g_fake.cd_lba; }
inline void spu_write(u32 w) { g_fake.spu_written.push_back(w); }
inline u32 spu_read(void) { return g_fake.spu_read_next++; }
} // namespace fake_dma

inline const DmaDevices k_fake_dma_devices = {
    fake_dma::gp0,
    fake_dma::gp0_source,
    fake_dma::gpuread,
    fake_dma::mdec_write_ready,
    fake_dma::mdec_read_ready,
    fake_dma::mdec_write_word,
    fake_dma::mdec_write_words,
    fake_dma::mdec_read_word,
    fake_dma::cd_sector_words,
    fake_dma::cd_ready,
    fake_dma::cd_read,
    fake_dma::cd_lba,
    fake_dma::spu_write,
    fake_dma::spu_read,
    nullptr, // the CD-ROM's words one by one
};

enum : u32 {
    DMA_BASE = 0x1F801080u,
    DMA_DPCR = 0x1F8010F0u,
    DMA_DICR = 0x1F8010F4u,
};
constexpr u32 DPCR_ALL_ENABLED = 0x0FEDCBA9u; // every channel's enable bit, reset priorities
constexpr u32 madr(int n) { return DMA_BASE + 16u * n; }
constexpr u32 bcr(int n) { return DMA_BASE + 16u * n + 4; }
constexpr u32 chcr(int n) { return DMA_BASE + 16u * n + 8; }

class DmaTest : public MachineTest {
protected:
    const DmaDevices* saved_devices = nullptr;

    void SetUp() override
    {
        MachineTest::SetUp();
        g_fake = FakeDmaDevices {};
        saved_devices = dma_set_devices(&k_fake_dma_devices);
        reg_write(DMA_DPCR, DPCR_ALL_ENABLED);
    }

    void TearDown() override
    {
        dma_set_devices(saved_devices);
        MachineTest::TearDown();
    }

    // Register access through the bus, as a guest store or load would.
    static void reg_write(u32 a, u32 v) { psx_write_word(a, v); }
    static u32 reg_read(u32 a) { return psx_read_word(a); }
    static void ram_write(u32 a, u32 v) { psx_write_word(a, v); }
    static u32 ram_read(u32 a) { return psx_read_word(a); }

    // Channel n starts: MADR, BCR, then CHCR (bit 24 set by the caller's value).
    static void start(int n, u32 m, u32 b, u32 c)
    {
        reg_write(madr(n), m);
        reg_write(bcr(n), b);
        reg_write(chcr(n), c);
    }

    static bool busy(int n) { return (dma_read(chcr(n)) & (1u << 24)) != 0; }
    static bool irq3(void) { return (i_stat & 8u) != 0; }
    static void clear_irq3(void) { i_stat &= ~8u; }
    // Guest time passes without guest code: the device service hands it to dma_advance.
    static void pass(u32 cycles)
    {
        psx_advance_cycles(cycles);
        psx_devices_service_to_now();
    }
};
