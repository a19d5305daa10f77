// A translated guest program (tests/guest/sio_driver.c) drives SIO0 through its registers
// with its own interrupt-7 handler, from the run loop: the timing it measures with root
// counter 2, every pad kind's replies as the host sets the ports between runs, the card
// commands, a stalled card read's hold of vblank, and a two-block save that an independent
// reader then finds on the card file.
#include <algorithm>
#include <cstdlib>

#include "host/host_video_timing.h"
#include "host/startup/launcher_bridge.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_sha256.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/ports/sio_diag.h"
#include "tests/ports/sio_fixture.h"
#include "tests/support/guest_runner.h"

namespace {

using Bytes = std::vector<u8>;

// These numbers and the two addresses below must agree with the guest program, which takes its
// jobs from one and leaves its results at the other.
enum : u32 { JOB_EXCHANGE = 1, JOB_CARD_WRITE = 2, JOB_TIMING = 3, JOB_STAT_READS = 4, JOB_BACK_TO_BACK = 5, JOB_CARD_STALL = 6 };
// Offsets into the 2 MiB of RAM, at 1 MiB and 1.5 MiB. The job list has 512 KiB before it would
// run into the results.
constexpr u32 k_jobs = 0x100000, k_results = 0x180000;

// The jobs of one run, and a reader of their results in the same order.
struct Jobs {
    // Word 0 is the number of jobs, which add() keeps up to date; the jobs follow it back to back.
    std::vector<u32> words{0};
    std::vector<u32> kinds;
    std::vector<u32> lengths;

    // A job is its kind, its port, one optional word and its bytes. The optional word is extra
    // when that is not negative (the sector of a card write), or the byte count of an exchange. A
    // card write carries no count, since its data is one sector. extra is an s64 so that -1 can
    // mean none without taking a value from u32.
    void add(u32 kind, u32 port, const Bytes& bytes = {}, s64 extra = -1)
    {
        words[0]++;
        kinds.push_back(kind);
        lengths.push_back(u32(bytes.size()));
        words.push_back(kind);
        words.push_back(port);
        if (extra >= 0)
            words.push_back(u32(extra));
        else if (kind == JOB_EXCHANGE)
            words.push_back(u32(bytes.size()));
        if (bytes.empty())
            return;
        Bytes padded = bytes;
        // Rounds up to whole words: a 5-byte poll is padded to 8. lengths keeps the 5, which
        // exchanges() compares with the guest's count.
        padded.resize((bytes.size() + 3) & ~size_t(3));
        // Packed with the lowest byte first, as the guest reads memory: 01 42 00 00 becomes
        // 0x00004201.
        for (size_t i = 0; i < padded.size(); i += 4)
            words.push_back(padded[i] | padded[i + 1] << 8 | padded[i + 2] << 16 | u32(padded[i + 3]) << 24);
    }
    void exchange(u32 port, const Bytes& b) { add(JOB_EXCHANGE, port, b); }
    void card_write(u32 port, u32 sector, const Bytes& data) { add(JOB_CARD_WRITE, port, data, sector); }
};

// One exchange as the guest recorded it. acked_prefix borrows the rule of SioExchange, so replies
// seen by the guest and by the port tests are cut at the same place.
struct ExchangeResult {
    Bytes reply;
    std::vector<bool> acked;
    u32 irqs = 0;
    Bytes acked_prefix() const
    {
        SioExchange x{reply, acked};
        return x.acked_prefix();
    }
};

// Each call of run_jobs loads and runs the program from its start, while the ports and cards keep
// their state. A test can therefore change a pad between runs and see what the guest gets next.
class SioGuestTest : public DispatchTest {
protected:
    ScratchDir dir;

    void SetUp() override
    {
        DispatchTest::SetUp();
        g_idle_skip_enabled = 0;
        sio_test_reset();
    }
    void TearDown() override
    {
        // The cards are let go while their directory still exists: dir is a member and is
        // destroyed after TearDown.
        memcard_init_slots(nullptr, nullptr);
        DispatchTest::TearDown();
    }

    // Runs the program over the jobs; the result words.
    std::vector<u32> run_jobs(const Jobs& jobs)
    {
        std::memcpy(memory_get_ram_ptr() + k_jobs, jobs.words.data(), jobs.words.size() * 4);
        // 0x10000 bytes are the 0x4000 words read back below. Filling them keeps results of an
        // earlier run in the same test from passing for new ones.
        std::memset(memory_get_ram_ptr() + k_results, 0xEE, 0x10000);
        psx_game_tables_install(&guest_sio_driver::k_psx_game_tables);
        guest_a_vector_install();
        // A test may run the program several times, so the status register is cleared and the
        // program starts with interrupts off.
        cpu.cop0[PSX_COP0_SR] = 0;
        cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/sio_driver.exe");
        // Clears the exit flag, exit code and output of the run before, which the checks below
        // would otherwise see.
        run = GuestRun{};
        psx_scheduler_run(&cpu);
        EXPECT_TRUE(run.exited) << run.out;
        EXPECT_EQ(run.exit_code, 0) << run.out;
        std::vector<u32> out(0x4000);
        std::memcpy(out.data(), memory_get_ram_ptr() + k_results, out.size() * 4);
        return out;
    }

    // The exchanges of a run of exchange jobs only.
    std::vector<ExchangeResult> exchanges(const Jobs& jobs)
    {
        const std::vector<u32> w = run_jobs(jobs);
        std::vector<ExchangeResult> r;
        size_t at = 0;
        for (size_t j = 0; j < jobs.kinds.size(); j++) {
            const u32 n = w[at];
            EXPECT_EQ(n, jobs.lengths[j]);
            ExchangeResult x;
            x.irqs = w[at + 1];
            const u8* b = reinterpret_cast<const u8*>(&w[at + 2]);
            x.reply.assign(b, b + n);
            for (u32 i = 0; i < n; i++)
                x.acked.push_back(b[n + i]);
            r.push_back(x);
            // Two header words plus 2n bytes rounded up to words: n = 5 gives 10 bytes, 3 words,
            // and a step of 5.
            at += 2 + (2 * n + 3) / 4;
        }
        return r;
    }
    // One exchange in a program run of its own, cut after the first byte without an acknowledge.
    Bytes one(u32 port, const Bytes& b)
    {
        Jobs j;
        j.exchange(port, b);
        return exchanges(j)[0].acked_prefix();
    }
};

// Nine bytes cover the longest poll used here. A digital pad stops acknowledging at the fifth, and
// acked_prefix drops the rest.
Bytes poll_bytes() { return {0x01, 0x42, 0, 0, 0, 0, 0, 0, 0}; }

TEST_F(SioGuestTest, TimingSeenByTheGuest)
{
    sio_connect_pad(0);
    Jobs j;
    j.add(JOB_TIMING, 0);
    j.add(JOB_STAT_READS, 0);
    j.add(JOB_BACK_TO_BACK, 0);
    // The results lie end to end: words 0 to 3 for the timing, 4 to 7 for the STAT reads, 8 to 10
    // for the back-to-back writes.
    const std::vector<u32> w = run_jobs(j);
    // Timing: the reply 1,088 cycles after the DATA write, interrupt 7 170 cycles later
    // (plus the guest's own reading of the counter and its loop).
    const u32 t_rx = w[0], t_irq = w[1];
    EXPECT_GE(t_rx, 1088u);
    EXPECT_LE(t_rx, 1088u + 60);
    EXPECT_GE(t_irq, 1088u + 170);
    EXPECT_LE(t_irq, 1088u + 170 + 60);
    EXPECT_EQ(w[2], 1u) << "one interrupt";
    // The mask also takes in bit 7, the acknowledge input, and bit 9, the interrupt request. Both
    // must still be 0 when the reply arrives.
    EXPECT_EQ(w[3] & 0x287, 0x7u) << "at the reply: bits 0-2, no acknowledge yet";
    // STAT reads with CTRL bit 12 clear: two see bit 7, the third does not; no interrupt.
    EXPECT_TRUE(w[4] & 0x80);
    EXPECT_TRUE(w[5] & 0x80);
    EXPECT_FALSE(w[6] & 0x80);
    EXPECT_EQ(w[7], 0u);
    // Back to back: the second reply 2 x 1,088 cycles after the writes; the third byte was
    // dropped, so one more byte gets the pad's third reply.
    EXPECT_GE(w[8], 2176u);
    EXPECT_LE(w[8], 2176u + 60);
    EXPECT_EQ(w[9], 0x41u);
    EXPECT_EQ(w[10], 0x5Au);
}

TEST_F(SioGuestTest, PadKindsAndConfiguration)
{
    sio_connect_pad(0);
    sio_connect_pad(1);
    // Buttons are active low and go out low byte first: 0xBFFF has bit 14 pressed and appears in
    // the reply as FF BF.
    sio_set_pad_state_slot(0, 0xBFFF);
    sio_set_pad_state_slot(1, 0x7FFE);
    // The poll sends the last pair first, so 10 20 30 40 comes back as 30 40 10 20.
    sio_set_pad_analog(1, 1, 0x10, 0x20, 0x30, 0x40);
    {
        Jobs j;
        j.exchange(0, {0x01, 0x42, 0x00, 0x00, 0x00});
        j.exchange(1, poll_bytes());
        // The order of these jobs matters: commands 0x45 to 0x4D are answered with ID 0xF3 because
        // this one has put the pad into configuration mode, and the pad stays there until the
        // second 0x43.
        j.exchange(0, {0x01, 0x43, 0x00, 0x01, 0x00}); // enter configuration mode
        j.exchange(0, {0x01, 0x45, 0, 0, 0, 0, 0, 0, 0});
        j.exchange(0, {0x01, 0x46, 0, 0, 0, 0, 0, 0, 0});
        j.exchange(0, {0x01, 0x47, 0, 0, 0, 0, 0, 0, 0});
        j.exchange(0, {0x01, 0x4C, 0, 0, 0, 0, 0, 0, 0});
        // Assigns the poll's motor bytes: 0x00 makes the first one the small motor, 0x01 makes the
        // second the large one. The reply is the assignment before this, all 0xFF for none.
        // Without this job the last poll's 0x40 and 0x90 would not reach the motors.
        j.exchange(0, {0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
        j.exchange(0, {0x01, 0x44, 0x00, 0x01, 0x03, 0, 0, 0, 0}); // analog, locked
        j.exchange(0, {0x01, 0x43, 0x00, 0x00, 0, 0, 0, 0, 0});   // leave
        j.exchange(0, {0x01, 0x42, 0x00, 0x40, 0x90, 0, 0, 0, 0}); // motors: small 0x40, large 0x90
        const std::vector<ExchangeResult> r = exchanges(j);
        EXPECT_EQ(r[0].reply, (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xBF}));
        EXPECT_EQ(r[0].acked, (std::vector<bool>{true, true, true, true, false}));
        EXPECT_EQ(r[0].irqs, 4u);
        EXPECT_EQ(r[1].acked_prefix(), (Bytes{0xFF, 0x73, 0x5A, 0xFE, 0x7F, 0x30, 0x40, 0x10, 0x20}));
        EXPECT_EQ(r[3].acked_prefix(), (Bytes{0xFF, 0xF3, 0x5A, 0x03, 0x00, 0x01, 0x02, 0x01, 0x00}));
        EXPECT_EQ(r[4].acked_prefix(), (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A}));
        EXPECT_EQ(r[5].acked_prefix(), (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}));
        EXPECT_EQ(r[6].acked_prefix(), (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}));
        EXPECT_EQ(r[7].acked_prefix(), (Bytes{0xFF, 0xF3, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        // ID 0x73 shows that the analog mode outlasts configuration mode. The sticks rest at 0x80.
        EXPECT_EQ(r[10].acked_prefix(), (Bytes{0xFF, 0x73, 0x5A, 0xFF, 0xBF, 0x80, 0x80, 0x80, 0x80}));
        u8 small = 0, large = 0;
        sio_get_pad_rumble(0, &small, &large);
        EXPECT_EQ(small, 0x40);
        EXPECT_EQ(large, 0x90);
    }
    // The lock holds the guest's analog pad against the host's request for a digital one.
    sio_request_pad_type(0, SIO_PAD_DIGITAL);
    EXPECT_EQ(one(0, poll_bytes())[1], 0x73);
    // Legacy replies.
    sio_set_legacy_cfg(1);
    EXPECT_EQ(one(0, {0x01, 0x43, 0x00, 0x01, 0, 0, 0, 0, 0}), (Bytes{0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0}));
    // In legacy mode 0x44 is refused at the command byte, while 0x43 still gets a full reply.
    EXPECT_EQ(one(0, {0x01, 0x44, 0x00}), (Bytes{0xFF, 0xFF}));
    sio_set_legacy_cfg(0);
    // The two other kinds, set through the pad API.
    sio_set_pad_type(0, SIO_PAD_NEGCON, 0x44, 0x80, 0x80, 0x80);
    // These three values follow the 0x44 set above in the poll: 44 11 22 33.
    sio_set_pad_negcon(0, 0x11, 0x22, 0x33);
    // The 0x90 comes back in the poll as 0x10, its distance above the centre 0x80.
    sio_set_pad_type(1, SIO_PAD_JOGCON, 0x90, 0x80, 0x80, 0x80);
    {
        Jobs j;
        j.exchange(0, poll_bytes());
        // This pad has no configuration mode: it sends its ID 0x23 but does not acknowledge the
        // command.
        j.exchange(0, {0x01, 0x43, 0x00});
        j.exchange(1, poll_bytes());
        const std::vector<ExchangeResult> r = exchanges(j);
        EXPECT_EQ(r[0].acked_prefix(), (Bytes{0xFF, 0x23, 0x5A, 0xFF, 0xBF, 0x44, 0x11, 0x22, 0x33}));
        EXPECT_EQ(r[1].acked_prefix(), (Bytes{0xFF, 0x23}));
        EXPECT_EQ(r[2].acked_prefix(), (Bytes{0xFF, 0xE3, 0x5A, 0xFE, 0x7F, 0x10, 0x00, 0x01, 0x00}));
    }
    // Netplay's canonical state: both ports plain digital pads, nothing pressed.
    sio_netplay_canonicalize_session_pads(2);
    Jobs j;
    j.exchange(0, poll_bytes());
    j.exchange(1, poll_bytes());
    const std::vector<ExchangeResult> r = exchanges(j);
    EXPECT_EQ(r[0].acked_prefix(), (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xFF}));
    EXPECT_EQ(r[1].acked_prefix(), (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xFF}));
}

TEST_F(SioGuestTest, CardCommands)
{
    // Slot 0 gets a card and slot 1 none, which the last exchange relies on.
    const MemcardSlotPaths only_card1 = {{{nullptr, 1}, {nullptr, 0}}};
    memcard_init_slots(dir.path().c_str(), &only_card1);
    const Bytes identify = {0x81, 0x53, 0, 0, 0, 0, 0, 0};
    Bytes read0 = {0x81, 0x52, 0, 0, 0x00, 0x00};
    read0.resize(140, 0);
    Bytes read_far = read0;
    read_far[4] = 0x04;
    Bytes bad_write = {0x81, 0x57, 0, 0, 0x00, 0x09};
    bad_write.resize(6 + 128, 0x77);
    // 128 bytes of 0x77 cancel, so the right checksum would be 0x00 ^ 0x09 = 0x09.
    bad_write.insert(bad_write.end(), {0x12, 0, 0, 0}); // not the checksum
    Jobs j;
    // The two identify commands on port 0 stand on either side of the write: the first sees FLAG
    // 0x08, the second 0x00. The reads between them leave FLAG alone, so the change comes from the
    // write, although that write fails.
    j.exchange(0, identify);
    j.exchange(0, read0);
    j.exchange(0, read_far);
    j.exchange(0, bad_write);
    j.exchange(0, identify);
    j.exchange(1, identify);
    const std::vector<ExchangeResult> r = exchanges(j);
    EXPECT_EQ(r[0].reply, (Bytes{0xFF, 0x08, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80}));
    EXPECT_EQ(r[0].irqs, 7u);
    ASSERT_EQ(r[1].reply.size(), 140u);
    // Replies 10 to 137 are the sector, so index 137 is the last byte of frame 0, its checksum.
    EXPECT_EQ(r[1].reply[10], 'M');
    EXPECT_EQ(r[1].reply[11], 'C');
    EXPECT_EQ(r[1].reply[137], 0x0E);
    EXPECT_EQ(r[1].reply[139], 0x47);
    EXPECT_EQ(r[1].irqs, 139u);
    EXPECT_EQ(Bytes(r[2].reply.begin() + 10, r[2].reply.begin() + 138), Bytes(128, 0xFF));
    EXPECT_EQ(r[2].reply[139], 0xFF) << "MSB 0x04 is past the card";
    EXPECT_EQ(r[3].reply.size(), 138u);
    EXPECT_EQ(r[3].reply[137], 0x4E) << "bad checksum";
    EXPECT_EQ(r[4].reply[1], 0x00) << "FLAG after the first write command";
    EXPECT_EQ(r[5].acked_prefix(), (Bytes{0xFF})) << "an empty slot never acknowledges";
    EXPECT_EQ(r[5].irqs, 0u);
    Bytes s(128);
    memcard_read_sector(0, 9, s.data());
    EXPECT_NE(s, Bytes(128, 0x77)) << "the bad write stored nothing";
}

TEST_F(SioGuestTest, TwoBlockSaveFoundByAnIndependentReader)
{
    memcard_init(dir.path().c_str());
    // Directory frames 1 and 2: a file of two blocks (1 then 2), and its 16 KiB of data.
    auto frame_checksum = [](Bytes& f) {
        u8 x = 0;
        for (int i = 0; i < 127; i++)
            x ^= f[i];
        f[127] = x;
    };
    Bytes first(128, 0), second(128, 0);
    // 0x51 marks the first block of a file and 0x53 the last. With two blocks there is none in
    // between.
    first[0] = 0x51;
    first[5] = 0x40; // 0x4000 bytes
    first[8] = 0x01, first[9] = 0x00; // next: directory entry 1 (block 2)
    const char name[] = "BESLES-12345SAVE01";
    std::memcpy(&first[10], name, sizeof name);
    frame_checksum(first);
    second[0] = 0x53;
    // 0xFFFF ends the chain of blocks.
    second[8] = second[9] = 0xFF;
    frame_checksum(second);
    Bytes data(16384);
    // i * 13 alone repeats every 256 bytes, which is every two sectors. Adding the sector number
    // makes each sector start with a different byte (sector 1 with 0x81), so sectors stored in the
    // wrong place change the digest.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = u8(i * 13 + (i >> 7));
    Jobs j;
    j.card_write(0, 1, first);
    j.card_write(0, 2, second);
    // A block is 64 sectors, so block 1 starts at sector 64, and 128 sectors fill blocks 1 and 2.
    for (u32 f = 0; f < 128; f++)
        j.card_write(0, 64 + f, Bytes(data.begin() + f * 128, data.begin() + (f + 1) * 128));
    const std::vector<u32> w = run_jobs(j);
    // A card write leaves one result word, its status: two directory frames and 128 data sectors
    // make 130.
    for (u32 k = 0; k < 130; k++)
        ASSERT_EQ(w[k], 0x47u) << "write " << k;

    const nlohmann::json card = memcard_reader_view(dir / "card1.mcd");
    EXPECT_TRUE(card["errors"].empty()) << card.dump();
    ASSERT_EQ(card["files"].size(), 1u);
    const auto& file = card["files"][0];
    EXPECT_EQ(file["name"], name);
    EXPECT_EQ(file["size"], 16384);
    EXPECT_EQ(file["blocks"], (std::vector<int>{1, 2}));
    u8 digest[32];
    psx_sha256_compute(data.data(), data.size(), digest);
    char hex[65];
    for (int i = 0; i < 32; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_EQ(file["sha256"], std::string(hex));

    // The launcher's check of the same card, and of a missing and a 100-byte file.
    SkiffLauncherCMemcard seen{};
    ASSERT_EQ(ae_memcard_inspect((dir / "card1.mcd").c_str(), &seen), 1);
    EXPECT_EQ(seen.formatted, 1);
    EXPECT_EQ(seen.blocks_used, 2);
    // Element 0 stands for block 1, as block 0 holds the directory.
    for (int b = 0; b < 15; b++)
        EXPECT_EQ(seen.block_used[b] != 0, b < 2) << "block " << b + 1;
    write_file(dir / "short.mcd", std::string(100, 'M'));
    for (const char* other : {"missing.mcd", "short.mcd"}) {
        // Filled with nonzero bytes, so the zeros checked below must have been written by the
        // call.
        std::memset(&seen, 0x7F, sizeof seen);
        // A return of 1 does not mean that a card was found: a missing or short file is also
        // reported this way, as unformatted.
        ASSERT_EQ(ae_memcard_inspect((dir / other).c_str(), &seen), 1) << other;
        EXPECT_EQ(seen.formatted, 0) << other;
        EXPECT_EQ(seen.blocks_used, 0) << other;
        EXPECT_EQ(std::count(seen.block_used, seen.block_used + 15, 0), 15) << other;
    }
    EXPECT_EQ(ae_memcard_inspect("", &seen), 0);
    EXPECT_EQ(ae_memcard_inspect((dir / "card1.mcd").c_str(), nullptr), 0);
}

TEST_F(SioGuestTest, StalledCardReadHoldsVblankForTenFramesAtMost)
{
    const MemcardSlotPaths only_card1 = {{{nullptr, 1}, {nullptr, 0}}};
    memcard_init_slots(dir.path().c_str(), &only_card1);
    Jobs j;
    j.add(JOB_CARD_STALL, 0);
    // The three words are frame lengths seen by the guest: before the stall, during it and after
    // it.
    const std::vector<u32> w = run_jobs(j);
    const double frame = g_psx_vblank_cycles;
    // The guest's own clock (root counter 2 at an eighth, read in a loop) is good to a few
    // hundred cycles.
    EXPECT_NEAR(w[0], frame, 600) << "a frame while the card is idle";
    EXPECT_NEAR(w[1], 10 * frame, 6000) << "the stalled read holds vblank for ten frame lengths, then lets it come";
    EXPECT_NEAR(w[2], frame, 600) << "frames as before once the card is deselected";
}

TEST_F(SioGuestTest, SynchronousPadPathPulsesAfter1258Cycles)
{
    // The switch has to be in the environment before the reset, which makes the run see the new
    // value. It is taken back before the checks, so a failing one cannot leave it set for later
    // tests.
    setenv("PSX_SIO_PAD_SYNC_RX", "1", 1);
    psx_switches_reset_for_tests();
    sio_connect_pad(0);
    Jobs j;
    j.add(JOB_TIMING, 0);
    const std::vector<u32> w = run_jobs(j);
    unsetenv("PSX_SIO_PAD_SYNC_RX");
    psx_switches_reset_for_tests();
    EXPECT_LT(w[0], 60u) << "the pad answers at the write";
    // The reply comes early but the interrupt does not: 1,258 is the same 1,088 + 170 as on the
    // normal path.
    EXPECT_GE(w[1], 1258u);
    EXPECT_LE(w[1], 1258u + 60);
    EXPECT_EQ(w[2], 1u);
}

TEST_F(SioGuestTest, CardDataWatchFindsWhereTheGuestCopiesTheLastCardByte)
{
    memcard_init(dir.path().c_str());
    Bytes sector(128);
    u8 sum = 0x00 ^ 0x05;
    for (int i = 0; i < 128; i++)
        sector[i] = u8(0x90 + i % 61), sum ^= sector[i];
    // Stored directly, so the guest's read is the first card transfer through the port.
    ASSERT_EQ(memcard_write_sector(0, 5, sector.data()), 0);
    Bytes read5 = {0x81, 0x52, 0, 0, 0x00, 0x05};
    read5.resize(140, 0);
    // The symbol's address has segment bits; masking leaves the offset in RAM, and the recorded
    // addresses are masked the same way.
    const u32 reply_buf = guest_symbol("sio_driver", "s_reply") & 0x1FFFFFu;
    card_data_writes_reset();

    Jobs j;
    j.exchange(0, read5);
    const std::vector<ExchangeResult> r = exchanges(j);
    ASSERT_EQ(r[0].reply[138], sum) << "the checksum, the last byte read while the card sends data";
    const SioDataWatchRecord* ring;
    u64 seq;
    u32 head;
    const u32 n = card_data_writes_get(&ring, &seq, &head);
    ASSERT_GE(n, 1u);
    const SioDataWatchRecord& last = ring[(head + SIO_DATA_WATCH_RECORDS - 1) % SIO_DATA_WATCH_RECORDS];
    EXPECT_EQ(last.addr & 0x1FFFFFu, reply_buf + 138);
    EXPECT_EQ(last.value & 0xFF, sum);
    EXPECT_EQ(last.width, 1);
    // The card has sent the checksum and still owes the status byte.
    EXPECT_EQ(last.card_state, 12);
    EXPECT_EQ(last.slot, 0);
    u32 at_last = 0, in_results = 0;
    for (u32 i = 0; i < n; i++) {
        at_last += (ring[i].addr & 0x1FFFFFu) == reply_buf + 138;
        in_results += (ring[i].addr & 0x1FFFFFu) >= k_results;
    }
    EXPECT_EQ(at_last, 1u) << "recorded once";
    EXPECT_EQ(in_results, 0u) << "the program's later copies of the same bytes are not recorded";
    // The watch has switched itself off once the transfer is over, which is why the later copies
    // go unrecorded.
    EXPECT_EQ(g_card_data_writes_armed, 0);

    // A new read arms the watch again.
    exchanges(j);
    const u32 again = card_data_writes_get(&ring, &seq, &head);
    EXPECT_GT(again, n);
    EXPECT_EQ(ring[(head + SIO_DATA_WATCH_RECORDS - 1) % SIO_DATA_WATCH_RECORDS].addr & 0x1FFFFFu, reply_buf + 138);
    card_data_writes_reset();
}

} // namespace
