// SIO0's snapshot section: its bytes against an independent reader of the layout table
// (tests/ports/sio_section.py), write-read identity, the earlier layouts' defaults, refused
// lengths and out-of-range fields, the rollback digests' parts, and a card read and a pad
// poll saved and restored at every step that go on exactly as an uninterrupted run.
#include "runtime/ports/sio_snapshot.h"
#include "runtime/snapshot/netplay_snap.h"
#include "tests/ports/sio_fixture.h"

namespace {

using Bytes = std::vector<u8>;
using nlohmann::json;

// The writer takes a bare pointer and no length, so the buffer must first be sized by
// sio_snapshot_bytes(). Tests also use the result to compare two live states in one go.
Bytes section()
{
    Bytes b(sio_snapshot_bytes());
    sio_snapshot_write(b.data());
    return b;
}

// Every field of the section set to a value of its own (each in range).
void set_distinct_state()
{
    sio_tx_data = 0x11, sio_rx_data = 0x22, sio_stat = 0x0385, sio_mode = 0x004D, sio_ctrl = 0x3013, sio_baud = 0x0088;
    pad_analog[0] = SIO_PAD_ANALOG, pad_analog[1] = SIO_PAD_JOGCON, pad_connected = 3, pad_state = 2, selected_slot = 1;
    for (int i = 0; i < 8; i++)
        pad_response[i] = u8(0x30 + i);
    pad_response_len = 8, pad_response_idx = 3, pad_current_cmd = 0x42, pad_in_config[0] = 0, pad_in_config[1] = 1;
    pad_type_req[0] = -1, pad_type_req[1] = 3;
    mc_state = 8, mc_slot = 1, mc_cmd = 'R', mc_sector = 0x0123, mc_sector_msb = 0x01, mc_sector_lsb = 0x23;
    for (int i = 0; i < 128; i++)
        mc_data[i] = u8(i * 3);
    mc_data_idx = 77, mc_checksum = 0x5A, mc_flag = 0x08;
    // Slot 0 gets state 12 with its index at 128, the end of the data, and slot 1 gets state 13
    // with 127. The index 128 is accepted because state 12 takes no further data byte; with state
    // 10 or 14 the read would refuse the section.
    for (int s = 0; s < 2; s++) {
        SioCardSlot& c = mc_slots[s];
        c.state = 12 + s, c.cmd = s ? 'W' : 'R', c.sector = u16(0x3FF - s), c.sector_msb = u8(3 + s);
        c.sector_lsb = u8(0xF0 + s);
        for (int i = 0; i < 128; i++)
            c.data[i] = u8(i ^ (0xA5 + s));
        c.data_idx = 128 - s, c.checksum = u8(1 + s), c.flag = u8(s ? 0 : 8);
    }
    active_device = SIO_DEVICE_CARD;
    g_sio_timing_active = 1, sio_shift_active = 1, sio_shift_byte = 0x99, sio_shift_remaining = 500;
    sio_tx_buffered = 1, sio_tx_buffer = 0x44, sio_shift_ack_irq_en = 1, sio_tx_buffer_ack_irq_en = 0;
    sio_pending_ack = 1, sio_ack_remaining = 100, sio_pending_ack_irq_en = 1, sio_bus_owner = SIO_OWNER_CARD;
    sio_bus_byte_index = 9, sio_irq_pending = 1, sio_irq_countdown = 33, sio_ack_visible_reads = 2;
    sio_irq_pending_source = 1, sio_irq_pending_slot = 1, sio_irq_pending_delay = 170, sio_irq_pending_mc_state = 10;
    sio_irq_pending_byte_seq = 0x12345678;
    for (int p = 0; p < 2; p++)
        for (int i = 0; i < 6; i++)
            pad_rumble_map[p][i] = u8(p * 16 + i);
    pad_rumble_small[0] = 0x40, pad_rumble_small[1] = 0x41, pad_rumble_large[0] = 0x50, pad_rumble_large[1] = 0x51;
    pad_jogcon_last_steering[0] = -5, pad_jogcon_last_steering[1] = 7;
    pad_jogcon_motor_command[0] = 3, pad_jogcon_motor_command[1] = 4;
    // The device kinds are the reverse of pad_analog above: port 0 is analog with a JogCon device,
    // port 1 the other way round. A load that derives the device from pad_analog therefore gives a
    // different answer from one that keeps these values.
    analog_mode_locked[0] = 1, analog_mode_locked[1] = 0, pad_analog_device[0] = SIO_PAD_JOGCON;
    pad_analog_device[1] = SIO_PAD_ANALOG;
}

json slot_json(const SioCardSlot& s)
{
    return {{"state", s.state}, {"cmd", s.cmd}, {"sector", s.sector}, {"sector_msb", s.sector_msb},
            {"sector_lsb", s.sector_lsb}, {"data", Bytes(s.data, s.data + 128)}, {"data_idx", s.data_idx},
            {"checksum", s.checksum}, {"flag", s.flag}};
}

template <class T, size_t N> json arr(const T (&a)[N]) { return std::vector<int>(a, a + N); }

// The live fields, named as the layout table names them.
json live_fields()
{
    // Both ports' maps are flattened into one list, port 0 first. Port 1's entry 2, set to 18,
    // lands at index 8, which is byte 549 of the section.
    std::vector<int> map;
    for (auto& m : pad_rumble_map)
        map.insert(map.end(), m, m + 6);
    return {{"sio_tx_data", sio_tx_data}, {"sio_rx_data", sio_rx_data}, {"sio_stat", sio_stat},
            {"sio_mode", sio_mode}, {"sio_ctrl", sio_ctrl}, {"sio_baud", sio_baud}, {"pad_analog", arr(pad_analog)},
            {"pad_connected", pad_connected}, {"pad_state", pad_state}, {"selected_slot", selected_slot},
            {"pad_response", arr(pad_response)}, {"pad_response_len", pad_response_len},
            {"pad_response_idx", pad_response_idx}, {"pad_current_cmd", pad_current_cmd},
            {"pad_in_config", arr(pad_in_config)}, {"pad_type_req0", pad_type_req[0]},
            {"pad_type_req1", pad_type_req[1]}, {"mc_state", mc_state}, {"mc_slot", mc_slot}, {"mc_cmd", mc_cmd},
            {"mc_sector", mc_sector}, {"mc_sector_msb", mc_sector_msb}, {"mc_sector_lsb", mc_sector_lsb},
            {"mc_data", arr(mc_data)}, {"mc_data_idx", mc_data_idx}, {"mc_checksum", mc_checksum},
            {"mc_flag", mc_flag}, {"mc_slot0", slot_json(mc_slots[0])}, {"mc_slot1", slot_json(mc_slots[1])},
            {"active_device", active_device}, {"g_sio_timing_active", g_sio_timing_active},
            {"sio_shift_active", sio_shift_active}, {"sio_shift_byte", sio_shift_byte},
            {"sio_shift_remaining", sio_shift_remaining}, {"sio_tx_buffered", sio_tx_buffered},
            {"sio_tx_buffer", sio_tx_buffer}, {"sio_shift_ack_irq_en", sio_shift_ack_irq_en},
            {"sio_tx_buffer_ack_irq_en", sio_tx_buffer_ack_irq_en}, {"sio_pending_ack", sio_pending_ack},
            {"sio_ack_remaining", sio_ack_remaining}, {"sio_pending_ack_irq_en", sio_pending_ack_irq_en},
            {"sio_bus_owner", sio_bus_owner}, {"sio_bus_byte_index", sio_bus_byte_index},
            {"sio_irq_pending", sio_irq_pending}, {"sio_irq_countdown", sio_irq_countdown},
            {"sio_ack_visible_reads", sio_ack_visible_reads}, {"sio_irq_pending_source", sio_irq_pending_source},
            {"sio_irq_pending_slot", sio_irq_pending_slot}, {"sio_irq_pending_delay", sio_irq_pending_delay},
            {"sio_irq_pending_mc_state", sio_irq_pending_mc_state},
            {"sio_irq_pending_byte_seq", sio_irq_pending_byte_seq}, {"pad_rumble_map", map},
            {"pad_rumble_small", arr(pad_rumble_small)}, {"pad_rumble_large", arr(pad_rumble_large)},
            {"pad_jogcon_last_steering", arr(pad_jogcon_last_steering)},
            {"pad_jogcon_motor_command", arr(pad_jogcon_motor_command)},
            {"analog_mode_locked", arr(analog_mode_locked)}, {"pad_analog_device", arr(pad_analog_device)}};
}

class SioSnapshotTest : public SioTest {
protected:
    ScratchDir dir;

    // The script runs as its own process on a scratch file, so the section code under test takes
    // no part in the reading. On a non-zero exit the expectation fails with the script's stderr
    // and null JSON comes back, because parsing empty output would throw.
    json python_parse(const Bytes& b)
    {
        write_file(dir / "section.bin", b);
        const ProcessRun r = run_process({"python3", CORVANE_SOURCE_DIR "/tests/ports/sio_section.py", "parse",
                                          (dir / "section.bin").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? json::parse(r.out) : json();
    }
    Bytes python_build(const json& fields, u32 length)
    {
        write_file(dir / "fields.json", fields.dump());
        const ProcessRun r = run_process({"python3", CORVANE_SOURCE_DIR "/tests/ports/sio_section.py", "build",
                                          std::to_string(length), (dir / "fields.json").string(),
                                          (dir / "built.bin").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file_bytes(dir / "built.bin");
    }
};

TEST_F(SioSnapshotTest, BytesFollowTheLayoutTable)
{
    set_distinct_state();
    const json want = live_fields();
    const json got = python_parse(section());
    ASSERT_EQ(got.value("size", 0), 565);
    for (auto& [name, value] : want.items())
        EXPECT_EQ(got[name], value) << name;
    u32 ends[5];
    sio_snapshot_section_ends(ends);
    EXPECT_EQ(got["ends"], json(std::vector<u32>(ends, ends + 5)));
    // Each end is an offset from the start of the section, so the parts are 10, 28, 437, 58 and 32
    // bytes long, 565 together. The fixed numbers keep the C++ table and the Python reader from
    // drifting in step unnoticed.
    EXPECT_EQ(got["ends"], json({10, 38, 475, 533, 565}));
    EXPECT_EQ(sio_snapshot_bytes(), 565u);
}

TEST_F(SioSnapshotTest, WriteThenReadIsTheIdentity)
{
    for (bool distinct : {false, true}) {
        if (distinct)
            set_distinct_state();
        const Bytes b = section();
        // The live state is reset between write and read, so that a field the reader skipped would
        // show its reset value in the second section instead of the saved one.
        sio_init();
        selected_slot = 0, sio_byte_seq = 0;
        ASSERT_EQ(sio_snapshot_validate(b.data(), u32(b.size())), 1);
        ASSERT_EQ(sio_snapshot_read(b.data(), u32(b.size())), 1);
        EXPECT_EQ(section(), b) << (distinct ? "distinct state" : "fresh state");
        EXPECT_EQ(sio_get_seq(), sio_irq_pending_byte_seq) << "the byte note's sequence is the port's";
    }
}

TEST_F(SioSnapshotTest, EarlierLayoutsLoadWithTheirDefaults)
{
    set_distinct_state();
    const json fields = live_fields();
    const Bytes full = section();
    struct Case {
        u32 length;
        bool rumble, jogcon;
    };
    // 541 bytes stop before the rumble map; 557 add its 12 bytes and the small and large rumble
    // pairs; 561 add the JogCon steering and motor command. The analog lock and device kind fill
    // the last four bytes of 565, so they take defaults in all three cases.
    for (const Case c : {Case{541, false, false}, Case{557, true, false}, Case{561, true, true}}) {
        SCOPED_TRACE(c.length);
        const Bytes old = python_build(fields, c.length);
        ASSERT_EQ(old.size(), c.length);
        sio_init();
        ASSERT_EQ(sio_snapshot_validate(old.data(), c.length), 1);
        ASSERT_EQ(sio_snapshot_read(old.data(), c.length), 1);
        const Bytes now = section();
        EXPECT_TRUE(std::equal(old.begin(), old.end(), now.begin())) << "the stored part as stored";
        for (int p = 0; p < 2; p++) {
            const Bytes map(pad_rumble_map[p], pad_rumble_map[p] + 6);
            // Port p's map starts at 541 + 6p, so port 1 uses bytes 547 to 552. Without a stored
            // map each port gets 00 01 and four FF bytes, not zeros.
            EXPECT_EQ(map, c.rumble ? Bytes(full.begin() + 541 + 6 * p, full.begin() + 547 + 6 * p)
                                    : (Bytes{0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
            EXPECT_EQ(pad_rumble_small[p], c.rumble ? full[553 + p] : 0);
            EXPECT_EQ(pad_rumble_large[p], c.rumble ? full[555 + p] : 0);
            EXPECT_EQ(pad_jogcon_last_steering[p], c.jogcon ? s8(full[557 + p]) : 0);
            EXPECT_EQ(pad_jogcon_motor_command[p], c.jogcon ? full[559 + p] : 0);
            EXPECT_EQ(analog_mode_locked[p], 0);
            // These lengths carry no device kind, so it comes from the restored pad_analog. Port 1
            // ends as JogCon although set_distinct_state gave it an analog device, which tells a
            // derived value from a leftover one.
            EXPECT_EQ(pad_analog_device[p], pad_analog[p] == SIO_PAD_JOGCON ? SIO_PAD_JOGCON : SIO_PAD_ANALOG);
        }
        EXPECT_EQ(pad_analog_device[1], SIO_PAD_JOGCON) << "derived from the restored kind";
    }
}

TEST_F(SioSnapshotTest, ReplyLengthAboveEightLoadsIdle)
{
    set_distinct_state();
    Bytes b = section();
    // Byte 29 is pad_response_len, just after the eight reply bytes at 21 to 28. A length of 9
    // would run past that array, so the load drops the pad exchange yet still succeeds, unlike the
    // out-of-range fields in the next test, which refuse the whole section.
    b[29] = 9;
    ASSERT_EQ(sio_snapshot_read(b.data(), u32(b.size())), 1);
    EXPECT_EQ(pad_state, 0);
    EXPECT_EQ(pad_response_len, 0);
    EXPECT_EQ(pad_response_idx, 0);
    EXPECT_EQ(pad_current_cmd, 0);
}

TEST_F(SioSnapshotTest, BadLengthsAndOutOfRangeFieldsChangeNothing)
{
    set_distinct_state();
    const Bytes good = section();
    sio_init();
    const Bytes before = section();
    // Four of these lengths sit one byte either side of the valid 541 and 565. The buffer holds
    // only 565 bytes, so 566 has to be refused from the length alone.
    for (u32 n : {540u, 542u, 564u, 0u, 566u}) {
        EXPECT_EQ(sio_snapshot_validate(good.data(), n), 0) << n;
        EXPECT_EQ(sio_snapshot_read(good.data(), n), 0) << n;
    }
    EXPECT_EQ(sio_snapshot_validate(nullptr, 565), 0);
    EXPECT_EQ(sio_snapshot_read(nullptr, 565), 0);
    EXPECT_EQ(section(), before);

    struct Patch {
        const char* what;
        u32 offset;
        s32 value;
        u32 width;
    };
    // Offsets count from the start of the section and widths are those of the stored fields. They
    // all end below 541, so each patch reaches the shortest layout as well as the full one.
    const Patch patches[] = {
        {"selected_slot 2", 17, 2, 4},       {"selected_slot -1", 17, -1, 4},
        {"mc_slot 2", 42, 2, 4},             {"mc_slot -1", 42, -1, 4},
        {"mc_data_idx 129", 179, 129, 4},    {"mc_data_idx -1", 179, -1, 4},
        {"slot 0 data index 129", 322, 129, 4}, {"slot 1 data index -2", 465, -2, 4},
        {"port 0 kind 4", 10, 4, 1},         {"port 1 kind 255", 11, 255, 1},
        {"requested kind 4", 34, 4, 2},      {"requested kind 0x7F", 36, 0x7F, 2},
    };
    for (const Patch& p : patches) {
        for (u32 length : {565u, 541u}) {
            Bytes b = good;
            // Values go in low byte first: 129 over four bytes becomes 81 00 00 00, and -1 becomes
            // four FF bytes.
            for (u32 i = 0; i < p.width; i++)
                b[p.offset + i] = u8(u32(p.value) >> (8 * i));
            EXPECT_EQ(sio_snapshot_validate(b.data(), length), 0) << p.what << " " << length;
            EXPECT_EQ(sio_snapshot_read(b.data(), length), 0) << p.what << " " << length;
            // Comparing whole sections catches a partial load, where good fields ahead of the bad
            // one had already reached the live state.
            EXPECT_EQ(section(), before) << p.what;
        }
    }
    // A data index at the end of the data is refused only in the states that take the next
    // data byte (read data 10, write data 14), live or saved in a slot.
    auto with = [&](u32 state_at, s32 state, u32 idx_at, s32 idx) {
        Bytes b = good;
        for (u32 i = 0; i < 4; i++)
            b[state_at + i] = u8(u32(state) >> (8 * i)), b[idx_at + i] = u8(u32(idx) >> (8 * i));
        return sio_snapshot_read(b.data(), 565);
    };
    EXPECT_EQ(with(38, 10, 179, 128), 0);
    EXPECT_EQ(with(38, 14, 179, 128), 0);
    EXPECT_EQ(with(185, 10, 322, 128), 0);
    // This comparison has to come before the next three calls, because those are accepted and
    // replace the live state.
    EXPECT_EQ(section(), before);
    EXPECT_EQ(with(38, 11, 179, 128), 1) << "the checksum phase follows the last data byte";
    EXPECT_EQ(with(38, 10, 179, 127), 1);
    EXPECT_EQ(with(185, 12, 322, 128), 1);
}

TEST_F(SioSnapshotTest, SerialPortDigestLeavesTheTailOut)
{
    set_distinct_state();
    const u32 d1 = netplay_sio_digest();
    u32 p1[5], p2[5];
    netplay_sio_digest_parts(p1);
    // pad_rumble_small sits at byte 553, inside the fifth part, which starts at 533. The change
    // must show in that part's digest while the combined digest and the other four parts stay as
    // they were.
    pad_rumble_small[0] ^= 0x01;
    EXPECT_EQ(netplay_sio_digest(), d1);
    netplay_sio_digest_parts(p2);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(p1[i], p2[i]) << i;
    EXPECT_NE(p1[4], p2[4]);
    sio_baud ^= 1;
    EXPECT_NE(netplay_sio_digest(), d1);
}

// A deterministic driver of one selection: each byte written, its reply read once STAT shows
// it, its pulse waited for a bounded number of steps and acknowledged through CTRL. The
// clock moves 34 cycles a step; the log is what the driver saw and when.
struct Driver {
    u32 port = 0;
    const Bytes* bytes = nullptr;
    size_t i = 0;
    // Phase 0 writes a byte, phase 1 polls for its reply and phase 2 waits for the pulse. This
    // progress lives in the driver and not in the port, so loading a snapshot leaves the driver
    // where it was.
    int phase = 0, waited = 0;
    u64 step = 0;

    bool done() const { return i == bytes->size() && phase == 0; }
    void tick(std::vector<u64>& log)
    {
        const u16 ctrl = sio_select(port);
        switch (phase) {
        case 0:
            if (i == 0)
                sio_write(SIO_CTRL, ctrl);
            sio_write(SIO_DATA, (*bytes)[i]);
            phase = 1;
            break;
        case 1:
            if (sio_read(SIO_STAT) & SIO_STAT_RX_READY) {
                // The step number sits from bit 16 up and 0x100 marks a reply, so 0xFF read at
                // step 5 is logged as 0x501FF. A right byte that arrives one step late therefore
                // still makes two logs differ.
                log.push_back(step << 16 | 0x100 | sio_read(SIO_DATA));
                phase = 2, waited = 0;
            }
            break;
        case 2:
            if (i_stat & 0x80) {
                log.push_back(step << 16 | 0x200 | sio_read(SIO_STAT));
                i_stat &= ~0x80u;
                sio_write(SIO_CTRL, ctrl | SIO_CTRL_ACK);
            } else if (++waited < 12) {
                // This break leaves the switch and not the function, so the clock still moves
                // during the wait. Eleven ticks end here; on the twelfth without a pulse the
                // driver goes on, so a byte that gets no pulse cannot stall the run.
                break;
            }
            if (++i == bytes->size())
                sio_write(SIO_CTRL, 0);
            phase = 0;
            break;
        }
        sio_advance(34);
        step++;
    }
};

TEST_F(SioSnapshotTest, RestoredAtEveryStepGoesOnAsAnUninterruptedRun)
{
    memcard_init(dir.path().c_str());
    sio_connect_pad(0);
    Bytes card_read = {0x81, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    // The ten bytes above ask for sector 1; the zeros up to 140 clock out the 128 data bytes, the
    // checksum and the end byte (10 + 128 + 2).
    card_read.resize(140, 0x00);
    const Bytes pad_poll = {0x01, 0x42, 0x00, 0x00, 0x00};
    for (const Bytes* script : std::vector<const Bytes*>{&card_read, &pad_poll}) {
        SCOPED_TRACE(script->size());
        auto start = [&] {
            sio_init();
            selected_slot = 0;
            i_stat = 0;
            i_mask = 0x80;
            Driver d;
            d.bytes = script;
            return d;
        };
        std::vector<u64> whole;
        std::vector<u64> checkpoints; // every byte boundary, and every ninth step inside the bytes
        for (Driver d = start(); !d.done();) {
            if (d.phase == 0 || d.step % 9 == 0)
                checkpoints.push_back(d.step);
            d.tick(whole);
        }
        ASSERT_GE(whole.size(), script->size());
        for (u64 at : checkpoints) {
            // Run to step `at`, save, scramble every field, restore, finish.
            Driver d = start();
            std::vector<u64> log;
            while (d.step < at)
                d.tick(log);
            const Bytes saved = section();
            // i_stat is not a field of the section, so it is carried across by hand. Losing it
            // would drop a pulse already raised, and the driver would wait out its twelve ticks.
            const u32 istat = i_stat;
            sio_init();
            // Loading over these values rather than a fresh state means that a field left
            // unrestored takes a foreign value into the rest of the run.
            set_distinct_state();
            ASSERT_EQ(sio_snapshot_read(saved.data(), u32(saved.size())), 1);
            i_stat = istat;
            while (!d.done())
                d.tick(log);
            ASSERT_EQ(log, whole) << "restored at step " << at;
        }
        // Byte boundaries alone give one checkpoint per script byte, so a larger count proves that
        // some saves fell inside a byte.
        EXPECT_GT(checkpoints.size(), script->size());
    }
}

} // namespace
