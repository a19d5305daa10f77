// The launcher's gamepad slots in-process with SDL's virtual game controllers: the list and
// its capacity, one log line per opened pad, unplugging and replugging, the at-rest threshold
// and the button mask.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/core/window/launcher_input.h"
#include "tests/support/virtual_gamepad.h"

namespace {

// Searches on from one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

class LauncherGamepads : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(virtual_gamepads_init(&error)) << error;
    }
    // Drops the slots a test opened, so that the next one starts with none and its log counts
    // begin at zero.
    void TearDown() override { launcher_input_shutdown(); }
    // Updates the virtual pads first so the poll sees what the test just changed. Standard error
    // is captured around the poll alone, and the log is replaced, not added to, so it holds the
    // lines of this one poll.
    int poll(int capacity = 8, std::string* log = nullptr)
    {
        virtual_gamepads_update();
        testing::internal::CaptureStderr();
        const int n = launcher_input_poll(pads_, capacity, 0);
        const std::string err = testing::internal::GetCapturedStderr();
        if (log)
            *log = err;
        return n;
    }
    // Eight entries, so a test must not poll with a larger capacity.
    LauncherPad pads_[8];
};

TEST_F(LauncherGamepads, NinePadsWithRoomForEightListAndOpenEight)
{
    std::vector<std::unique_ptr<VirtualGamepad>> pads;
    for (int i = 0; i < 9; i++) {
        // The pads share a name and differ in the last number, 0x100 to 0x108, so their guids and
        // instance ids have to tell them apart.
        pads.push_back(std::make_unique<VirtualGamepad>("Launcher Pad", 0x1234, uint16_t(0x100 + i)));
        ASSERT_TRUE(pads.back()->attached());
    }
    std::string log;
    EXPECT_EQ(poll(8, &log), 8);
    EXPECT_EQ(count_of(log, "[launcher] gamepad opened: id="), 8) << log;
    for (int i = 0; i < 8; i++) {
        // The list follows the order in which the pads were attached.
        EXPECT_EQ(pads_[i].instance_id, uint32_t(pads[i]->id()));
        EXPECT_STREQ(pads_[i].guid, pads[i]->guid().c_str());
        EXPECT_STRNE(pads_[i].name, "");
        EXPECT_NE(log.find("id=" + std::to_string(pads[i]->id()) + " name=\""), std::string::npos) << log;
        EXPECT_NE(log.find("guid=" + pads[i]->guid() + " mapping=\""), std::string::npos) << log;
    }
    // The ninth is neither listed nor opened: a held button reads as nothing.
    pads[8]->button(0, true);
    EXPECT_EQ(poll(8, &log), 8);
    EXPECT_EQ(log, "") << "open pads are found again, not reopened";
    // A pad without an open slot has an empty mask and counts as at rest, so callers need not
    // check first whether it is open.
    EXPECT_EQ(launcher_input_gamepad_button_mask(uint32_t(pads[8]->id())), 0u);
    EXPECT_EQ(launcher_input_gamepad_at_rest(uint32_t(pads[8]->id())), 1);
    // A smaller capacity lists fewer; the pads past it close.
    EXPECT_EQ(poll(3, &log), 3);
    // With a capacity of three only pads 0 to 2 keep their slots. Pad 4 was open until that poll,
    // so a zero mask despite the held button shows it was closed.
    pads[4]->button(0, true);
    virtual_gamepads_update();
    EXPECT_EQ(launcher_input_gamepad_button_mask(uint32_t(pads[4]->id())), 0u);
    // A missing array or a capacity of zero lists nothing.
    EXPECT_EQ(launcher_input_poll(nullptr, 8, 0), 0);
    EXPECT_EQ(launcher_input_poll(pads_, 0, 0), 0);
}

TEST_F(LauncherGamepads, UnpluggingClosesAtTheNextPollAndReplugOpensAgain)
{
    auto pad = std::make_unique<VirtualGamepad>("Launcher Pad", 0x1234, 0x200);
    std::string log;
    EXPECT_EQ(poll(8, &log), 1);
    EXPECT_EQ(count_of(log, "gamepad opened"), 1);
    // Kept aside because the pad object is replaced below, while the old id must still be asked
    // about after unplugging.
    const uint32_t first = uint32_t(pad->id());
    pad->button(1, true);
    virtual_gamepads_update();
    // No poll lies between the press and this read: an open pad's buttons are read live, and
    // button 1 is bit 1, value 2.
    EXPECT_EQ(launcher_input_gamepad_button_mask(first), 1u << 1);
    pad->detach();
    EXPECT_EQ(poll(8, &log), 0);
    EXPECT_EQ(launcher_input_gamepad_button_mask(first), 0u) << "the slot is closed";
    // The old pad was detached before this one is made, so only one is attached and the poll lists
    // a single pad.
    pad = std::make_unique<VirtualGamepad>("Launcher Pad", 0x1234, 0x200);
    EXPECT_EQ(poll(8, &log), 1);
    EXPECT_EQ(count_of(log, "gamepad opened"), 1) << "the replugged pad logs again";
    EXPECT_EQ(pads_[0].instance_id, uint32_t(pad->id()));
}

TEST_F(LauncherGamepads, AtRestBelowEightThousandOnEveryAxis)
{
    VirtualGamepad pad("Launcher Pad", 0x1234, 0x300);
    ASSERT_EQ(poll(), 1);
    const uint32_t id = uint32_t(pad.id());
    // Axes 0 to 3 are set as stick axes, 4 and 5 as triggers. The limit works on the size of the
    // value: 7999 and -7999 are at rest, 8000 and -8000 are not. -32768 is included because its
    // positive counterpart does not fit in 16 bits.
    struct Case {
        int axis;
        int16_t value;
        int at_rest;
    } cases[] = {{0, 8000, 0}, {0, 7999, 1}, {1, -8000, 0}, {1, -7999, 1}, {2, 8000, 0}, {3, -32768, 0},
                 {4, 8000, 0}, {4, 7999, 1}, {5, 32767, 0}};
    for (const Case& c : cases) {
        // Without this the value of the previous case would stay on its axis and spoil the cases
        // that expect rest.
        pad.release_all();
        if (c.axis >= 4)
            pad.trigger(c.axis, c.value);
        else
            pad.axis(c.axis, c.value);
        virtual_gamepads_update();
        EXPECT_EQ(launcher_input_gamepad_at_rest(id), c.at_rest) << "axis " << c.axis << " at " << c.value;
    }
    // All axes go back first, so the button alone makes the pad count as in use.
    pad.release_all();
    pad.button(11, true);
    virtual_gamepads_update();
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 0) << "a held button";
}

TEST_F(LauncherGamepads, TheMaskHasOneBitPerButtonUpToTwenty)
{
    VirtualGamepad pad("Launcher Pad", 0x1234, 0x400);
    ASSERT_EQ(poll(), 1);
    const uint32_t id = uint32_t(pad.id());
    for (int b = 0; b <= 20; b++) {
        // Lets go of the previous button, so the mask must equal a single bit and not a growing
        // set.
        pad.release_all();
        pad.button(b, true);
        virtual_gamepads_update();
        EXPECT_EQ(launcher_input_gamepad_button_mask(id), 1u << b) << "button " << b;
    }
    for (int b = 0; b <= 20; b++)
        pad.button(b, true);
    virtual_gamepads_update();
    // Buttons 0 to 20 are 21 bits, so with all of them held the mask is 0x1FFFFF.
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), (1u << 21) - 1);
    // An id that belongs to no open pad gives an empty mask.
    EXPECT_EQ(launcher_input_gamepad_button_mask(id + 1000), 0u);
}

} // namespace
