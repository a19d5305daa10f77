// The post-load probe over 300 frames of a reset machine: which steps print, a stall's end
// line with both address lists, the eight-address cap, and silence when the switch is off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "debug/debug_server.h"
#include "host/diag/post_load_probe.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/gpu/gpu.h"
#include "tests/support/machine_fixture.h"

namespace {

// The fixture points the debug globals at its own cpu, so the addresses the probe prints are known
// in advance, and run() turns a string of draw and stall frames into captured text for the tests
// to parse.
class PostLoadProbe : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        cpu.pc = 0x80012340;
        debug_cpu_ptr = &cpu;
        g_debug_current_func_addr = 0;
    }
    void TearDown() override
    {
        // The pointer refers to a member of this fixture, so it is cleared before the fixture goes
        // away.
        debug_cpu_ptr = nullptr;
        g_debug_current_func_addr = 0;
        unsetenv("PSX_POST_LOAD_PROBE");
        psx_switches_reset_for_tests();
        post_load_probe_reset_for_tests();
        MachineTest::TearDown();
    }
    // Arms with the switch as given and runs the frames: 'd' draws (one GP0 word), '.' stalls;
    // frames beyond the pattern draw. Answers standard error.
    std::string run(const char* value, const std::string& pattern, int frames = 300,
                    void (*before)(int frame) = nullptr)
    {
        if (value)
            setenv("PSX_POST_LOAD_PROBE", value, 1);
        else
            unsetenv("PSX_POST_LOAD_PROBE");
        // The order matters: the environment is set first, then the switches and the probe are
        // reset, and only then is the probe armed with the new value.
        psx_switches_reset_for_tests();
        post_load_probe_reset_for_tests();
        // Capture starts before arming because the armed line is part of the text the tests check.
        testing::internal::CaptureStderr();
        post_load_probe_arm();
        for (int i = 0; i < frames; i++) {
            if (before)
                before(i);
            // Frames count from 0 and printed steps from 1, so pattern[39] decides step #40. The
            // size test comes first and keeps the index in range; an empty pattern draws on every
            // frame.
            if (size_t(i) >= pattern.size() || pattern[size_t(i)] == 'd')
                gpu_write_gp0(0);
            post_load_probe_step(0, 1);
        }
        return testing::internal::GetCapturedStderr();
    }
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The prefix is 17 characters long, so atoi starts at the first digit and stops after the number.
// Lines such as STALL_END lack the '#' and are skipped.
std::vector<int> step_numbers(const std::string& text)
{
    std::vector<int> out;
    for (const std::string& l : lines_of(text))
        if (l.rfind("post_load_probe #", 0) == 0)
            out.push_back(std::atoi(l.c_str() + 17));
    return out;
}

std::string line_of(const std::string& text, const std::string& start)
{
    for (const std::string& l : lines_of(text))
        if (l.rfind(start, 0) == 0)
            return l;
    return "";
}

int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST_F(PostLoadProbe, PrintsTheFirst32EveryFifteenthAndTheLastThenDone)
{
    const std::string err = run("1", "");
    std::vector<int> want;
    for (int i = 1; i <= 32; i++)
        want.push_back(i);
    // Gives 45, 60 and so on up to 300, 18 steps after the first 32. The last step is itself a
    // multiple of 15, so it needs no entry of its own.
    for (int i = 45; i <= 300; i += 15)
        want.push_back(i);
    EXPECT_EQ(step_numbers(err), want);
    EXPECT_EQ(count_of(err, "savestate: post_load_probe armed (300 vblanks;"), 1);
    EXPECT_EQ(count_of(err, "post_load_probe DONE: n=300 swap_tot=0 skip_tot=0 dirty_tot=0 gp0_tot=300\n"), 1) << err;
    EXPECT_EQ(post_load_probe_left(), 0);
    EXPECT_NE(err.find("live=0x80012340"), std::string::npos);
    EXPECT_NE(err.find(" gp0=1 "), std::string::npos);
}

TEST_F(PostLoadProbe, AThreeFrameStallEndsWithBothLists)
{
    g_debug_current_func_addr = 0x80020000;
    // Steps 1 to 39 draw, 40 to 42 stall and 43 draws again, which ends the stall. None of the
    // three is within the first 32 or a multiple of 15, so only the stall can make them print.
    std::string pattern(39, 'd');
    pattern += "...d";
    const std::string err = run("1", pattern, 60);
    const std::vector<int> steps = step_numbers(err);
    for (int s : {40, 41, 42})
        EXPECT_NE(std::find(steps.begin(), steps.end(), s), steps.end()) << "stalled step " << s << " prints";
    EXPECT_NE(err.find("post_load_probe STALL_END at #43 after 3 vblanks (irq_pc=0x"), std::string::npos) << err;
    // The stall list may also hold the interrupt check's address; the function is there.
    EXPECT_NE(line_of(err, "post_load_probe stall_pcs (end):").find(" 0x80020000\xC3\x97" "3"), std::string::npos) << err;
    // The literal is split before the 3 because a hex escape would otherwise take that digit in.
    // The pc never changes, so one address carries all three stalled frames.
    EXPECT_EQ(line_of(err, "post_load_probe live_pcs (end):"), "post_load_probe live_pcs (end): 0x80012340\xC3\x97" "3");
}

// Gives each of the first nine frames its own address, from 0x80030000 to 0x80030020 (8 x 4 =
// 0x20); later frames keep the ninth.
void nine_functions(int frame)
{
    if (frame < 9)
        g_debug_current_func_addr = 0x80030000 + u32(frame) * 4;
}

TEST_F(PostLoadProbe, NineStallAddressesKeepEight)
{
    const std::string err = run("1", ".........d", 12, nine_functions);
    const std::string line = line_of(err, "post_load_probe stall_pcs (end):");
    ASSERT_FALSE(line.empty()) << err;
    // Each entry carries one multiplication sign, so counting the signs counts the addresses.
    EXPECT_EQ(count_of(line, "\xC3\x97"), 8) << line;
    EXPECT_EQ(line.find("0x80030020"), std::string::npos) << "the ninth is not recorded";
}

TEST_F(PostLoadProbe, OffPrintsNothing)
{
    for (const char* value : {(const char*)nullptr, "0", "yes"})
        EXPECT_EQ(run(value, "", 300), "") << (value ? value : "unset");
}

} // namespace
