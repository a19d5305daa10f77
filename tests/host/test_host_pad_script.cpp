// Pad scripts: the parser's lines and faults, and the events reaching SIO0's pad API at
// their frames.
#include <gtest/gtest.h>

#include "host/host_pad_script.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_pad.h"
#include "tests/support/files.h"

namespace {

// One text mixes the forms the parser has to accept: leading blanks, a tab between fields, hex
// digits in either case, a 0x prefix, a trailing comment, a CR before the newline and a last line
// with no newline.
TEST(HostPadScript, ParsesLinesCommentsAndSticks)
{
    HostPadScript s;
    std::string error;
    ASSERT_TRUE(host_pad_script_parse("# header\n\n0 0 FFFF\n  1a\t1 0xbfff 00 FF 80 7f  # sticks\r\n1A 0 fffe", s, error))
        << error;
    // Five lines give three events, as the comment line and the blank line add none. The fatal
    // check stops the test before the indexing below could run past the end.
    ASSERT_EQ(s.events.size(), 3u);
    EXPECT_EQ(s.events[0].frame, 0u);
    EXPECT_FALSE(s.events[0].has_sticks);
    // Frames are hexadecimal even without a prefix, so 1a is frame 26. The last line repeats that
    // frame as 1A and is accepted, because equal frames are allowed.
    EXPECT_EQ(s.events[1].frame, 0x1Au);
    EXPECT_EQ(s.events[1].port, 1u);
    EXPECT_EQ(s.events[1].buttons, 0xBFFF);
    EXPECT_TRUE(s.events[1].has_sticks);
    EXPECT_EQ(s.events[1].sticks[1], 0xFF);
    EXPECT_EQ(s.events[1].sticks[3], 0x7F);
    EXPECT_EQ(s.events[2].buttons, 0xFFFE);
}

TEST(HostPadScript, RefusesFaultyLinesByNumber)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 0", "line 1: expected frame port word [lx ly rx ry]"},
        {"0 0 FFFF 80", "line 1: expected frame port word [lx ly rx ry]"},
        {"\n0 2 FFFF", "line 2: port must be 0 or 1"},
        {"0 0 10000", "line 1: the button word must be at most FFFF"},
        {"0 0 FFFF 80 80 100 80", "line 1: stick values must be at most FF"},
        {"0 0 FFFG", "line 1: 'FFFG' is not a hexadecimal number"},
        {"-1 0 FFFF", "line 1: '-1' is not a hexadecimal number"},
        {"0x 0 FFFF", "line 1: '0x' is not a hexadecimal number"},
        {"100000000 0 FFFF", "line 1: '100000000' is not a hexadecimal number"},
        {"10 0 FFFF\n# ok\nF 0 FFFF", "line 3: frame goes back"},
    };
    for (const auto& c : cases) {
        HostPadScript s;
        // The list starts with one event so that an empty list afterwards proves the parser clears
        // it on failure, even when the fault is on the first line.
        s.events.push_back({});
        std::string error;
        EXPECT_FALSE(host_pad_script_parse(c.text, s, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(s.events.empty()) << c.text;
    }
}

TEST(HostPadScript, AppliesEventsAtTheirFramesInOrder)
{
    // Pad state lives in the SIO0 core and not in the script, so it is reset here for port 0 to
    // start unconnected.
    sio_init();
    HostPadScript s;
    std::string error;
    ASSERT_TRUE(host_pad_script_parse("0 0 FFFF\n3 0 FFDF\n3 0 FFBF\n5 1 FFFE 10 20 30 40\n", s, error)) << error;
    EXPECT_FALSE(sio_get_pad_connected(0));
    host_pad_script_apply(s, 0);
    EXPECT_TRUE(sio_get_pad_connected(0));
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF);
    // No line is due between frames 0 and 2, so the word set at frame 0 stays.
    host_pad_script_apply(s, 2);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF);
    host_pad_script_apply(s, 4); // frame 3 skipped by the caller: its lines still come, in order
    // Both lines of frame 3 were due, FFDF and then FFBF, and the later one is what remains.
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFBF);
    // Events for port 0 leave port 1 alone; it connects with its own first event at frame 5.
    EXPECT_FALSE(sio_get_pad_connected(1));
    host_pad_script_apply(s, 5);
    EXPECT_TRUE(sio_get_pad_connected(1));
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFE);
    u8 sticks[4];
    sio_get_pad_sticks(1, sticks);
    EXPECT_EQ(sticks[0], 0x10);
    EXPECT_EQ(sticks[3], 0x40);
    sio_init();
}

TEST(HostPadScript, LoadNamesTheFile)
{
    HostPadScript s;
    std::string error;
    EXPECT_FALSE(host_pad_script_load("/nonexistent/pad.txt", s, error));
    EXPECT_EQ(error, "cannot open the pad script /nonexistent/pad.txt");
    // A parse fault keeps its line number and gains the path in front, while a file that cannot be
    // opened has a message of its own.
    const std::string path = write_test_file("bad_pad_script.txt", std::string("0 0 FFFF\n1 0\n"));
    EXPECT_FALSE(host_pad_script_load(path.c_str(), s, error));
    EXPECT_EQ(error, path + ": line 2: expected frame port word [lx ly rx ry]");
}

} // namespace
