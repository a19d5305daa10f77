// The freeze watchdog's rules as tables over fed samples: the wedge classification, the dump
// policy's episodes, classes, suppression and failures, and the dump file names.
#include "host/diag/freeze_heartbeat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds the argument of the latest mdec_never call, so a test can see how many frames the
// classifier asked about.
int s_mdec_frames_asked;
int mdec_never(u32 frames)
{
    s_mdec_frames_asked = int(frames);
    return 0;
}
// A nonzero answer means a movie is being decoded, which excuses an otherwise motionless window.
int mdec_always(u32) { return 1; }

// The defaults are the same for both samples of a case, so a pair differs only in the arguments
// written out. sample(100) against sample(110) is ten frames in which nothing else moved.
HeartbeatSample sample(u64 frame, u64 exc_re = 0, u32 fn = 0x80010000, u32 store = 0x80020000, u64 insns = 0,
                       u64 entries = 0)
{
    HeartbeatSample s = {};
    s.frame = frame;
    s.exc_re = exc_re;
    s.cur_fn = fn;
    s.store_pc = store;
    s.dirty_insns = insns;
    s.game_entries = entries;
    return s;
}

} // namespace

// The cases sit on both sides of each limit: 2000100 re-entries over 100 frames are 20001 a frame
// and a storm, 2000000 are exactly 20000 and none; nine frames are slow, ten are not. Two cases
// let a counter go back. A plain unsigned difference would wrap to a huge number there, hiding a
// stopped frame counter (100 to 90) or inventing a storm (50 to 10).
TEST(FreezePolicy, ClassifiesWedges)
{
    struct Case {
        HeartbeatSample then, now;
        int (*mdec)(u32);
        u32 kind;
        const char* why;
    } const cases[] = {
        { sample(100), sample(100), mdec_never, WEDGE_HARD_FREEZE, "no frame in 1.9 s" },
        { sample(100), sample(90), mdec_never, WEDGE_HARD_FREEZE, "the counter went back" },
        { sample(100, 0), sample(200, 2000100), mdec_never, WEDGE_REENTRY_STORM, "20,001 re-entries a frame" },
        { sample(100, 0), sample(200, 2000000), mdec_never, WEDGE_SPIN_FREEZE, "exactly 20,000 a frame: no storm" },
        { sample(100), sample(101, 0, 1), mdec_never, WEDGE_SLOW_FRAMES, "one frame, the function moving" },
        { sample(100), sample(109, 0, 2), mdec_never, WEDGE_SLOW_FRAMES, "nine frames" },
        { sample(100), sample(110), mdec_never, WEDGE_SPIN_FREEZE, "ten frames and nothing else moved" },
        { sample(100), sample(110), mdec_always, WEDGE_NONE, "a movie plays" },
        { sample(100), sample(110, 0, 0x80010004), mdec_never, WEDGE_NONE, "the function moved" },
        { sample(100), sample(110, 0, 0x80010000, 0x80020004), mdec_never, WEDGE_NONE, "a store moved" },
        { sample(100), sample(110, 0, 0x80010000, 0x80020000, 5), mdec_never, WEDGE_NONE, "the interpreter ran" },
        { sample(100, 0, 0x80010000, 0x80020000, 0, 7), sample(110, 0, 0x80010000, 0x80020000, 0, 900), mdec_never,
          WEDGE_NONE, "native game code entered its translations" },
        { sample(100, 0, 0x80010000, 0x80020000, 0, 7), sample(110, 0, 0x80010000, 0x80020000, 0, 7), mdec_never,
          WEDGE_SPIN_FREEZE, "native game code entered none" },
        { sample(100, 50), sample(110, 10), mdec_never, WEDGE_SPIN_FREEZE, "re-entries going back count as none" },
    };
    // The table lists the older sample first, but the function takes the newer one first.
    for (const Case& c : cases)
        EXPECT_EQ(freeze_heartbeat_classify(c.now, c.then, c.mdec), c.kind) << c.why;
    // Asked once more on its own, so the recorded argument does not depend on which table case ran
    // last. The samples are ten frames apart, which gives 11.
    freeze_heartbeat_classify(sample(110), sample(100), mdec_never);
    EXPECT_EQ(s_mdec_frames_asked, 11) << "the MDEC is asked about df + 1 frames";
    EXPECT_STREQ(freeze_wedge_kind_name(0), "none");
    EXPECT_STREQ(freeze_wedge_kind_name(1), "hard_freeze");
    EXPECT_STREQ(freeze_wedge_kind_name(4), "fatal");
    EXPECT_STREQ(freeze_wedge_kind_name(5), "spin_freeze");
    EXPECT_STREQ(freeze_wedge_kind_name(6), "unknown");
}

// Hard freezes form one class and the other wedges a second, and each class gets one written dump.
// The steps share one policy, so every feed starts from the state the one before left behind and
// their order matters.
TEST(FreezePolicy, EpisodesClassesAndSuppression)
{
    // Each step: the kind fed, the dump result when one is due (-1: none is expected).
    struct Step {
        u32 kind;
        int due;
        // What the caller reports back after a due dump, 1 for written and 0 for failed. It is not
        // used in steps where nothing is due.
        int written;
    };
    FreezeDumpPolicy p = {};
    // Plays the watchdog's part: it observes one kind per sample and reports a result only when a
    // dump was due, since the policy expects the two calls as a pair.
    auto feed = [&](const std::vector<Step>& steps, const char* what) {
        for (size_t i = 0; i < steps.size(); i++) {
            const int due = freeze_dump_policy_observe(&p, steps[i].kind, 0);
            EXPECT_EQ(due, steps[i].due) << what << ", step " << i;
            if (due)
                freeze_dump_policy_record_result(&p, steps[i].written);
        }
    };
    auto healthy = [](int n) { return std::vector<Step>(size_t(n), Step { WEDGE_NONE, 0, 0 }); };

    feed({ { WEDGE_SLOW_FRAMES, 1, 1 }, { WEDGE_SLOW_FRAMES, 0, 0 }, { WEDGE_HARD_FREEZE, 1, 1 },
             { WEDGE_SLOW_FRAMES, 0, 0 } },
        "a hard freeze escalates a slow-frames episode; slow frames inside a hard freeze do nothing");
    EXPECT_EQ(p.dumps_written, 2u);
    feed(healthy(19), "19 healthy samples keep the episode open");
    EXPECT_EQ(p.episode_active, 1u);
    // Nineteen healthy samples were counted. This wedge puts the streak back to zero, so one more
    // healthy sample would not do and a full 20 must follow. It falls inside the open episode, so
    // it is not counted as suppressed either.
    feed({ { WEDGE_SPIN_FREEZE, 0, 0 } }, "a wedge resets the healthy streak");
    feed(healthy(20), "20 healthy samples close it");
    EXPECT_EQ(p.episode_active, 0u);
    feed({ { WEDGE_HARD_FREEZE, 0, 0 } }, "the hard-freeze class is closed");
    EXPECT_EQ(p.suppressed, 1u);
    // A suppressed wedge opens an episode too. It has to be closed first, or the storm below would
    // fall inside it and not be counted.
    feed(healthy(20), "");
    feed({ { WEDGE_REENTRY_STORM, 0, 0 } }, "so is the other class");
    EXPECT_EQ(p.suppressed, 2u);
    EXPECT_EQ(p.dumps_written, 2u) << "at most two automatic dumps a run";

    // Failures: each ends the episode so the next wedge tries again; three close the class.
    p = {};
    // No healthy samples are needed between these steps, because a failed dump ends its episode at
    // once. The fourth wedge finds the class closed and is counted as suppressed.
    feed({ { WEDGE_HARD_FREEZE, 1, 0 }, { WEDGE_HARD_FREEZE, 1, 0 }, { WEDGE_HARD_FREEZE, 1, 0 },
             { WEDGE_HARD_FREEZE, 0, 0 } },
        "three failed dumps close the hard-freeze class");
    EXPECT_EQ(p.dumps_failed, 3u);
    EXPECT_EQ(p.hard_failures, 3u);
    EXPECT_EQ(p.suppressed, 1u);
    // Closes the episode opened by the suppressed fourth wedge, so that the slow frames start a
    // new one.
    feed(healthy(20), "");
    feed({ { WEDGE_SLOW_FRAMES, 1, 1 } }, "the other class is still open");

    // Fatal reasons, kind 4 and unknown kinds change nothing.
    const FreezeDumpPolicy before = p;
    EXPECT_EQ(freeze_dump_policy_observe(&p, WEDGE_HARD_FREEZE, 1), 0);
    EXPECT_EQ(freeze_dump_policy_observe(&p, WEDGE_FATAL, 0), 0);
    EXPECT_EQ(freeze_dump_policy_observe(&p, 9, 0), 0);
    EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
    // Reports success without a due dump. If it were accepted, dumps_written would go up by one.
    freeze_dump_policy_record_result(&p, 1); // nothing pending
    EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
}

TEST(FreezePolicy, DumpFileNames)
{
    char buf[128];
    EXPECT_EQ(freeze_dump_format_path(buf, sizeof buf, "psx-runtime", 1700000000, 3), 1);
    EXPECT_STREQ(buf, "psx_freeze_dump_psx-runtime_1700000000_3.json");
    // The time is printed as a signed number, so one before 1970 keeps its minus sign.
    EXPECT_EQ(freeze_dump_format_path(buf, sizeof buf, "b", -5, 0), 1);
    EXPECT_STREQ(buf, "psx_freeze_dump_b_-5_0.json");
    EXPECT_EQ(freeze_dump_format_path(buf, 20, "psx-runtime", 1, 0), 0);
    EXPECT_EQ(freeze_dump_format_path(nullptr, 128, "x", 1, 0), 0);
    EXPECT_EQ(freeze_dump_format_path(buf, 0, "x", 1, 0), 0);
    EXPECT_EQ(freeze_dump_format_path(buf, sizeof buf, nullptr, 1, 0), 0);
    // The name has 26 characters. A buffer of 26 has no room for the terminator and is refused; 27
    // is the smallest that works.
    const std::string exact = "psx_freeze_dump_x_1_0.json";
    EXPECT_EQ(freeze_dump_format_path(buf, int(exact.size()), "x", 1, 0), 0);
    EXPECT_EQ(freeze_dump_format_path(buf, int(exact.size() + 1), "x", 1, 0), 1);
}
