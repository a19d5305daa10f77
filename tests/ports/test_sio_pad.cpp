// The controller protocol through the port: polls of each pad kind, configuration mode and
// its commands, the analog switch and its lock against host requests, rumble mapping and
// levels, legacy replies, the pad-state API (immediate and deferred kinds, unplugging,
// netplay's canonical state), 0x44 dropping a host request, and the analog-capable kind.
#include "tests/ports/sio_fixture.h"

namespace {

using Bytes = std::vector<u8>;

// Each test starts with a pad in port 0 holding the button word 0x5AF3. The pad sends it low byte
// first, so replies show F3 then 5A, and the unequal halves reveal a swapped order.
class PadTest : public SioTest {
protected:
    void SetUp() override
    {
        SioTest::SetUp();
        sio_connect_pad(0);
        sio_set_pad_state_slot(0, 0x5AF3);
    }
    // Nine bytes are enough for the longest reply. acked_prefix keeps the reply up to and
    // including the first byte the pad does not acknowledge, so the result's length also shows
    // where the pad ended the transfer: five bytes for a digital pad, nine for an analog one.
    static Bytes poll(u32 port = 0) { return exchange(port, {0x01, 0x42, 0, 0, 0, 0, 0, 0, 0}).acked_prefix(); }
    static Bytes send(const Bytes& b, u32 port = 0) { return exchange(port, b).acked_prefix(); }
};

TEST_F(PadTest, DigitalAndAnalogPolls)
{
    const SioExchange d = exchange(0, {0x01, 0x42, 0x00, 0x00, 0x00});
    EXPECT_EQ(d.reply, (Bytes{0xFF, 0x41, 0x5A, 0xF3, 0x5A}));
    EXPECT_EQ(d.acked, (std::vector<bool>{true, true, true, true, false})) << "all but the last byte";
    EXPECT_EQ(d.irqs, 4);

    sio_connect_pad(1);
    sio_set_pad_state_slot(1, 0xFFFE);
    // The four values are left X, left Y, right X, right Y, and the reply sends the last two
    // before the first two.
    sio_set_pad_analog(1, 1, 0x10, 0x20, 0x30, 0x40);
    EXPECT_EQ(poll(1), (Bytes{0xFF, 0x73, 0x5A, 0xFE, 0xFF, 0x30, 0x40, 0x10, 0x20})) << "right stick first";
    EXPECT_EQ(poll(0), (Bytes{0xFF, 0x41, 0x5A, 0xF3, 0x5A})) << "port 0 keeps its own pad";

    sio_set_pad_connected(1, 0);
    EXPECT_EQ(exchange(1, {0x01, 0x42}).acked, (std::vector<bool>{false, false})) << "an empty port never acknowledges";
}

TEST_F(PadTest, ConfigurationModeAndItsCommands)
{
    // The fourth byte, 01, asks for configuration mode, but the change takes effect only after
    // this transaction. The reply is therefore still the five-byte digital one, and the next poll
    // is the first to show 0xF3.
    EXPECT_EQ(send({0x01, 0x43, 0x00, 0x01, 0x00}), (Bytes{0xFF, 0x41, 0x5A, 0xF3, 0x5A})) << "outside: the poll reply";
    EXPECT_EQ(poll(), (Bytes{0xFF, 0xF3, 0x5A, 0xF3, 0x5A, 0x80, 0x80, 0x80, 0x80})) << "a digital pad shows sticks";
    // The parameters are all zero, so these are the replies for parameter 0. The rows share one
    // configuration session, and 0x4D answers FF six times because no motor is mapped yet.
    const struct {
        u8 cmd;
        Bytes reply;
    } cases[] = {
        {0x45, {0xFF, 0xF3, 0x5A, 0x03, 0x00, 0x01, 0x02, 0x01, 0x00}},
        {0x46, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A}},
        {0x47, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}},
        {0x4C, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {0x4D, {0xFF, 0xF3, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x4F, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x4E, {0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(send({0x01, c.cmd, 0, 0, 0, 0, 0, 0, 0}), c.reply);
    }
    // 0x44 01 03: the analog kind, locked; 0x45 then reports it.
    EXPECT_EQ(send({0x01, 0x44, 0x00, 0x01, 0x03, 0, 0, 0, 0}).size(), 9u);
    // Byte 4 reports whether analog is on: it was 00 in the table above and is 01 after the 0x44.
    EXPECT_EQ(send({0x01, 0x45, 0, 0, 0, 0, 0, 0, 0})[4], 0x01);
    // A fourth byte of 00 leaves configuration mode. Inside the mode even 0x43 has a nine-byte
    // reply, so the whole length is sent.
    EXPECT_EQ(send({0x01, 0x43, 0x00, 0x00, 0, 0, 0, 0, 0}).size(), 9u);
    EXPECT_EQ(poll(), (Bytes{0xFF, 0x73, 0x5A, 0xF3, 0x5A, 0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(sio_get_pad_analog(0), SIO_PAD_ANALOG);
    EXPECT_EQ(sio_get_pad_mode_locked(0), 1);
    EXPECT_EQ(send({0x01, 0x45, 0x00}), (Bytes{0xFF, 0xFF})) << "configuration commands need configuration mode";
}

TEST_F(PadTest, LockHoldsAgainstHostRequestsButNotANegconChange)
{
    send({0x01, 0x43, 0x00, 0x01, 0x00});
    // The pad is already digital, so this asks for no change, and the 0x44 that follows would drop
    // a waiting request anyway.
    sio_request_pad_type(0, SIO_PAD_DIGITAL);
    send({0x01, 0x44, 0x00, 0x01, 0x03, 0, 0, 0, 0});
    sio_request_pad_type(0, SIO_PAD_DIGITAL); // made while in configuration mode: waits
    EXPECT_EQ(poll()[1], 0xF3);
    send({0x01, 0x43, 0x00, 0x00, 0, 0, 0, 0, 0});
    // This is the first poll outside configuration mode, where the waiting request could take
    // effect. The next poll checks that it is not applied late either.
    EXPECT_EQ(poll()[1], 0x73) << "the lock keeps the guest's choice";
    EXPECT_EQ(poll()[1], 0x73);
    sio_request_pad_type(0, SIO_PAD_NEGCON);
    EXPECT_EQ(poll()[1], 0x23) << "a NeGcon change crosses the lock";
    EXPECT_EQ(sio_get_pad_mode_locked(0), 0) << "and forgets it";
    sio_request_pad_type(0, SIO_PAD_DIGITAL);
    // The order matters here: the kind is read before the poll, because the poll's own start
    // applies the request.
    EXPECT_EQ(sio_get_pad_analog(0), SIO_PAD_NEGCON) << "deferred to the start of a transaction";
    EXPECT_EQ(poll()[1], 0x41);
}

TEST_F(PadTest, RumbleMappingAndLevels)
{
    // Six parameter bytes fit only in a nine-byte poll; a digital poll would end after two of
    // them.
    sio_set_pad_analog(0, 1, 0x80, 0x80, 0x80, 0x80);
    send({0x01, 0x43, 0x00, 0x01, 0x00});
    // Each of the six bytes assigns one poll parameter: 00 is the small motor, 01 the large one,
    // FF none. Here parameter 0 drives the small motor and parameter 1 the large one, so the later
    // poll with 01 C0 gives small 0x01 and large 0xC0.
    EXPECT_EQ(send({0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}),
              (Bytes{0xFF, 0xF3, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})) << "the old mapping";
    EXPECT_EQ(send({0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF})[3], 0x00) << "the new one";
    // Starting at 9 shows that the getter writes the levels even when it returns 0.
    u8 small = 9, large = 9;
    EXPECT_EQ(sio_get_pad_rumble(0, &small, &large), 0);
    EXPECT_EQ(large, 0) << "only a poll's parameters drive the motors";
    send({0x01, 0x43, 0x00, 0x00, 0, 0, 0, 0, 0});
    send({0x01, 0x42, 0x00, 0x01, 0xC0, 0, 0, 0, 0});
    EXPECT_EQ(sio_get_pad_rumble(0, &small, &large), 0x01);
    EXPECT_EQ(small, 0x01);
    EXPECT_EQ(large, 0xC0);
    sio_set_pad_connected(0, 0);
    EXPECT_EQ(sio_get_pad_rumble(0, &small, &large), 0);
    // Plugging the pad back in tells levels that were zeroed from levels merely hidden while the
    // port was empty.
    sio_connect_pad(0);
    EXPECT_EQ(sio_get_pad_rumble(0, &small, &large), 0) << "unplugging zeroed the levels";
    EXPECT_EQ(large, 0);

    // The last of the six parameter bytes drives a motor too.
    send({0x01, 0x43, 0x00, 0x01, 0x00});
    send({0x01, 0x4D, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    send({0x01, 0x43, 0x00, 0x00, 0, 0, 0, 0, 0});
    // The parameters all differ, so reading the wrong position would show. Only the sixth, 0x99,
    // is mapped, and the small motor has no position and stays at 0.
    send({0x01, 0x42, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x99});
    sio_get_pad_rumble(0, &small, &large);
    EXPECT_EQ(large, 0x99);
    EXPECT_EQ(small, 0);
}

TEST_F(PadTest, LegacyConfigurationReplies)
{
    sio_set_legacy_cfg(1);
    EXPECT_EQ(send({0x01, 0x43, 0x00, 0x01, 0, 0, 0, 0, 0}), (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(poll()[1], 0x41) << "legacy 0x43 does not enter configuration mode";
    EXPECT_EQ(send({0x01, 0x44, 0x00}), (Bytes{0xFF, 0xFF})) << "ends at the command byte";
    // Legacy mode answers this command although configuration mode was never entered.
    EXPECT_EQ(send({0x01, 0x45, 0, 0, 0, 0, 0, 0, 0}), (Bytes{0xFF, 0xF3, 0x5A, 0x03, 0x00, 0x01, 0x02, 0x01, 0x00}));
    EXPECT_EQ(send({0x01, 0x4D, 0, 0, 1, 0, 0, 0, 0}), (Bytes{0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0}));
    sio_set_legacy_cfg(0);
    EXPECT_EQ(sio_get_legacy_cfg(), 0);
}

TEST_F(PadTest, NegconAndJogcon)
{
    // The first stick value, 0x44, becomes the NeGcon's first analog byte; the other three come
    // from sio_set_pad_negcon.
    sio_set_pad_type(0, SIO_PAD_NEGCON, 0x44, 0x80, 0x80, 0x80);
    sio_set_pad_negcon(0, 0x11, 0x22, 0x33);
    EXPECT_EQ(poll(), (Bytes{0xFF, 0x23, 0x5A, 0xF3, 0x5A, 0x44, 0x11, 0x22, 0x33}));
    const SioExchange c = exchange(0, {0x01, 0x43, 0x00});
    EXPECT_EQ(c.reply[1], 0x23);
    EXPECT_FALSE(c.acked[1]) << "a NeGcon ends a configuration command at once";

    sio_set_pad_type(0, SIO_PAD_JOGCON, 0x80, 0x80, 0x80, 0x80);
    EXPECT_EQ(poll(), (Bytes{0xFF, 0xE3, 0x5A, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00}));
    sio_set_pad_sticks(0, 0x90, 0x80, 0x80, 0x80);
    EXPECT_EQ(poll(), (Bytes{0xFF, 0xE3, 0x5A, 0xF3, 0x5A, 0x10, 0x00, 0x01, 0x00})) << "steering right";
    // The wheel value is the stick minus 0x80 as a signed 16-bit number, low byte first: 0x70
    // gives -0x10, or 0xFFF0, sent as F0 FF.
    sio_set_pad_sticks(0, 0x70, 0x80, 0x80, 0x80);
    EXPECT_EQ(poll(), (Bytes{0xFF, 0xE3, 0x5A, 0xF3, 0x5A, 0xF0, 0xFF, 0x02, 0x00})) << "steering left";
    // Its motor command comes from the small-motor byte's high nibble.
    send({0x01, 0x43, 0x00, 0x01, 0x00});
    EXPECT_EQ(send({0x01, 0x45, 0, 0, 0, 0, 0, 0, 0}), (Bytes{0xFF, 0xF3, 0x5A, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00}));
    EXPECT_EQ(send({0x01, 0x46, 0x00, 0x01, 0, 0, 0, 0, 0}), (Bytes{0xFF, 0xF3, 0x5A, 0, 0, 0x01, 0x01, 0x01, 0x14}));
    EXPECT_EQ(send({0x01, 0x46, 0x00, 0x00, 0, 0, 0, 0, 0}), (Bytes{0xFF, 0xF3, 0x5A, 0, 0, 0x01, 0x02, 0x00, 0x0A}));
    send({0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    send({0x01, 0x43, 0x00, 0x00, 0, 0, 0, 0, 0});
    send({0x01, 0x42, 0x00, 0x30, 0x00, 0, 0, 0, 0});
    // Byte 7 holds the motor command in its high nibble and the turning direction in its low one.
    // The stick is still at 0x70 as in the previous poll, so the direction is 0 and not 2.
    EXPECT_EQ(poll()[7], 0x30) << "motor command 3, steering unchanged";
}

TEST_F(PadTest, HostSwitchesAndNetplayCanonicalState)
{
    sio_set_pad_analog(0, 1, 1, 2, 3, 4);
    EXPECT_EQ(sio_get_pad_analog(0), SIO_PAD_ANALOG);
    u8 sticks[4];
    sio_get_pad_sticks(0, sticks);
    EXPECT_EQ(Bytes(sticks, sticks + 4), (Bytes{1, 2, 3, 4}));
    // There is no port 2, yet the getter still fills the array, with centred sticks.
    sio_get_pad_sticks(2, sticks);
    EXPECT_EQ(Bytes(sticks, sticks + 4), (Bytes{0x80, 0x80, 0x80, 0x80}));
    sio_request_pad_type(0, SIO_PAD_ANALOG);
    EXPECT_EQ(pad_type_req[0], -1) << "a request for the kind already presented is none";
    sio_set_pad_type(0, 7, 0x80, 0x80, 0x80, 0x80);
    EXPECT_EQ(sio_get_pad_analog(0), SIO_PAD_DIGITAL) << "a kind above 3 counts as digital";
    sio_set_pad_config_capable(0, 0);
    EXPECT_EQ(send({0x01, 0x43, 0x00, 0x01}), (Bytes{0xFF, 0xFF}));
    sio_set_pad_state_slot(5, 0x1234); // ignored
    EXPECT_EQ(sio_get_pad_buttons_slot(5), 0xFFFF);

    // Netplay's canonical state, whatever the host had.
    sio_set_pad_config_capable(0, 1);
    // Kind, sticks, buttons and configuration mode are all moved off their canonical values first,
    // so the checks below cannot pass on leftover defaults.
    sio_set_pad_type(0, SIO_PAD_JOGCON, 0x90, 1, 2, 3);
    sio_set_pad_state_slot(1, 0x0000);
    send({0x01, 0x43, 0x00, 0x01, 0x00});
    sio_netplay_canonicalize_session_pads(2);
    for (u32 p = 0; p < 2; p++) {
        SCOPED_TRACE(p);
        EXPECT_EQ(sio_get_pad_connected(p), 1);
        EXPECT_EQ(sio_get_pad_analog(p), SIO_PAD_DIGITAL);
        EXPECT_EQ(sio_get_pad_buttons_slot(p), 0xFFFF);
        sio_get_pad_sticks(p, sticks);
        EXPECT_EQ(Bytes(sticks, sticks + 4), (Bytes{0x80, 0x80, 0x80, 0x80}));
        EXPECT_EQ(pad_in_config[p], 0);
        // This is the kind that 0x44 01 switches to. Left as the JogCon set above, it would bring
        // that pad back once the guest turned analog on.
        EXPECT_EQ(pad_analog_device[p], SIO_PAD_ANALOG);
        EXPECT_EQ(Bytes(pad_rumble_map[p], pad_rumble_map[p] + 6), Bytes(6, 0xFF));
    }
    EXPECT_EQ(poll(1), (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xFF}));
}

// Command 0x44 sets the kind itself and drops a kind the host asked for meanwhile, so
// leaving configuration mode does not apply the older request.
TEST_F(PadTest, TheGuestsAnalogSwitchCancelsAPendingHostRequest)
{
    send({0x01, 0x43, 0x00, 0x01, 0x00});
    sio_request_pad_type(0, SIO_PAD_ANALOG);
    // Without a request really pending, the checks below would pass and prove nothing.
    ASSERT_EQ(pad_type_req[0], SIO_PAD_ANALOG);
    // The fourth byte picks the kind, 00 for digital, and the fifth the lock: 03 sets it, 02
    // leaves it open.
    send({0x01, 0x44, 0x00, 0x00, 0x02, 0, 0, 0, 0}); // digital, unlocked
    EXPECT_EQ(pad_type_req[0], -1);
    send({0x01, 0x43, 0x00, 0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(poll()[1], 0x41) << "the request was dropped";
    EXPECT_EQ(poll()[1], 0x41);
}

// The kind 0x44 01 switches to is the analog-capable kind: turning analog on (the host's
// immediate switch) makes that the analog pad again, turning it off leaves it.
TEST_F(PadTest, TurningAnalogOnMakesTheAnalogPadTheAnalogCapableKind)
{
    const struct {
        const char* what;
        int analog_on;
        u8 id;
    } cases[] = {
        {"JogCon, then analog on", 1, 0x73},
        {"JogCon, then analog off", 0, 0xE3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sio_set_pad_type(0, SIO_PAD_JOGCON, 0x80, 0x80, 0x80, 0x80);
        // With analog_on 0 the pad turns digital but the JogCon stays the analog-capable kind, so
        // the guest's 0x44 01 below brings back 0xE3. With 1 the analog pad replaces it and the
        // same command gives 0x73.
        sio_set_pad_analog(0, c.analog_on, 0x80, 0x80, 0x80, 0x80);
        send({0x01, 0x43, 0x00, 0x01, 0x00});
        send({0x01, 0x44, 0x00, 0x01, 0x02, 0, 0, 0, 0});
        send({0x01, 0x43, 0x00, 0x00, 0, 0, 0, 0, 0});
        EXPECT_EQ(poll()[1], c.id);
    }
}

} // namespace
