// The CD-ROM tests' fixture: the machine at power-on with a disc mounted, the drive reached
// through the bus as the guest reaches it, and the guest clock moved one cycle at a time
// (the device service stops at every event the drive reports, so an interrupt is seen at
// its exact cycle). Discs come from the build (tests/media/disc and this folder's
// extra.cmake: an XA disc and the data and boot discs).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/media/cdrom/cdrom_internal.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

inline std::filesystem::path shared_disc(const std::string& name)
{
    return std::filesystem::path(CORVANE_TEST_DISC_DIR) / name;
}
inline std::filesystem::path cdrom_disc(const std::string& name)
{
    return std::filesystem::path(CDROM_DISC_DIR) / name;
}

class CdromTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        mount(shared_disc("Test Disc.cue"));
    }
    void TearDown() override
    {
        cdrom_init("/nonexistent/no disc"); // the next test starts with the drive empty
        MachineTest::TearDown();
    }

    static void mount(const std::filesystem::path& p) { cdrom_init(p.string().c_str()); }

    static void w(u32 reg, u8 v) { psx_write_byte(0x1F801800u + reg, v); }
    static u8 r(u32 reg) { return u8(psx_read_byte(0x1F801800u + reg)); }
    static void index(u8 i) { w(0, i); }

    static void command(u8 cmd, std::initializer_list<u8> params = {})
    {
        index(0);
        for (u8 p : params)
            w(2, p);
        w(1, cmd);
    }
    static u8 irq_type()
    {
        index(1);
        const u8 t = r(3) & 7;
        index(0);
        return t;
    }
    static void ack(u8 bits = 0x1F)
    {
        index(1);
        w(3, bits);
        index(0);
    }
    static std::vector<u8> response()
    {
        std::vector<u8> out;
        index(0);
        while (r(0) & 0x20)
            out.push_back(r(1));
        return out;
    }
    static bool line_raised() { return (i_stat & 4) != 0; }
    static void clear_line() { i_stat &= ~4u; }

    // Steps the clock until interrupt 2 reaches the interrupt controller; the cycles it took,
    // or ~0 when it did not come within limit. The line is cleared again.
    static u64 wait_line(u64 limit = 100000000)
    {
        const u64 start = psx_get_cycle_count();
        for (u64 n = 0; n <= limit; n++) {
            if (line_raised()) {
                clear_line();
                return psx_get_cycle_count() - start;
            }
            psx_advance_cycles(1);
        }
        return ~0ull;
    }
    static void run(u64 cycles)
    {
        while (cycles) {
            const u32 n = cycles > 1000 ? 1000 : u32(cycles);
            psx_advance_cycles(n);
            cycles -= n;
        }
    }

    // A command and its first response: the interrupt type and the bytes, acknowledged.
    struct Answer {
        u8 type;
        std::vector<u8> bytes;
        u64 cycles;
    };
    static Answer next_answer(u64 limit = 100000000)
    {
        Answer a;
        a.cycles = wait_line(limit);
        a.type = irq_type();
        a.bytes = response();
        ack();
        return a;
    }
    static Answer ask(u8 cmd, std::initializer_list<u8> params = {})
    {
        command(cmd, params);
        return next_answer();
    }

    // The BCD Setloc parameters of an LBA.
    static std::vector<u8> loc(s32 lba)
    {
        u8 m, s, f;
        cd_lba_msf(lba, &m, &s, &f);
        return {cd_bcd(m), cd_bcd(s), cd_bcd(f)};
    }
    static Answer setloc(s32 lba)
    {
        const std::vector<u8> p = loc(lba);
        return ask(0x02, {p[0], p[1], p[2]});
    }
};
