// A recording fake behind render passes' table of outside calls: the GL side opens a pass
// whenever asked (unless told to refuse), keeps a CPU VRAM image and a journal, counts leaks,
// and logs every call; the session-mode answers, the option value and the clock are set by
// the test. FakePassOps installs it for the life of the object.
#pragma once

#include <string>
#include <vector>

#include "render/pipeline/render_pass_internal.h"

struct FakePass {
    // Answers.
    int unavailable[4] = {}; // pass, stereo, local view, local pair
    int begin_ok = 1;
    int end_ok = 1;        // stereo and local-view ends
    int verify_vram = 1;
    int publish_ok = 1;
    int prepare_ok = 1;    // journal framebuffers can be made
    int copy_ok = 1;       // the surfaces can be copied into them
    int netplay = 0, resim = 0, selfcheck = 0, rewind = 0, fast_forward = 0, gpu_list = 0;
    std::string option = "display";
    int option_ok = 1;
    u64 tick_step = 1000; // performance-counter ticks each read advances
    u64 frequency = 1000000;
    std::vector<s32> plan_alphas; // what the GL side's plan offers
    u32 plan_wanted = 0;
    // State and records.
    int open = 0;
    int rect[4] = {};
    u32 leak_count = 0;
    u64 now = 0;
    RenderPassJournal journal{};
    std::vector<u16> vram = std::vector<u16>(1024 * 512);
    std::vector<std::string> log;
    std::vector<u32> rates, blends, sources;
    std::vector<u64> costs;
    s32 published_views[2][3] = {};
    u64 published_id = 0, published_cycle = 0;

    std::string joined() const; // the log as "a b c"
};

extern FakePass* g_fake_pass;

class FakePassOps {
public:
    FakePassOps();
    ~FakePassOps();
    FakePass fake;

private:
    RenderPassOps saved_;
};
