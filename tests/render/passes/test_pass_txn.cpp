// Transactions on the whole machine with the fake GL side: guest functions of the
// render_pass program (built by gcc-mipsel, run in the interpreter from a pass callback)
// change RAM, the scratchpad, the GPU's drawing state and device registers, read the CD-ROM or
// never return; after each transaction a raw machine snapshot equals the one taken before it.
// Also the verification hash against the Python model, the status table, faults, pairs and
// the mod interface around them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/host_video_timing.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gte/gte_projection.h"
#include "runtime/media/cdrom/cdrom_snapshot.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/spu/spu_snapshot.h"
#include "runtime/ports/sio_snapshot.h"
#include "runtime/snapshot/snapshot.h"
#include "mods/runtime/psx_mod_host.h"
#include "tests/render/passes/pass_fakes.h"
#include "tests/render/passes/pass_test_util.h"
#include "tests/support/files.h"
#include "tests/support/guest_runner.h"

namespace {

using Bytes = std::vector<u8>;

// Fixture that boots the guest program in the interpreter and puts fake GL operations behind the
// pass code. A test takes snapshot(), runs pass(), then feeds cmp() the old and a new snapshot; an
// empty string proves the rollback was complete.
class PassMachine : public DispatchTest {
protected:
    // Guest addresses looked up from the program's symbols in SetUp. ret is the address of main
    // and serves as the return address handed to psx_mod_call_guest.
    u32 touch = 0, cd_read = 0, spin = 0, ret = 0;
    // Held by pointer so that the fakes are created after the base SetUp and destroyed before the
    // base TearDown. It stays null if SetUp stops early, and deleting null does nothing.
    FakePassOps* ops = nullptr;
    ScratchDir dir;

    void SetUp() override
    {
        // Set before the base SetUp and removed only after the base TearDown, so the whole life of
        // the machine runs under the same setting.
        setenv("PSX_FORCE_INTERP", "1", 1);
        DispatchTest::SetUp();
        const std::string exe = std::string(CORVANE_GUEST_DIR) + "/render_pass.exe";
        // A fatal assertion here leaves SetUp at once, and gtest then skips the test body, so no
        // test runs with guest addresses of zero.
        ASSERT_NE(load_exe(exe), 0u);
        touch = guest_symbol("render_pass", "rp_touch");
        cd_read = guest_symbol("render_pass", "rp_cd_read");
        spin = guest_symbol("render_pass", "rp_spin");
        ret = guest_symbol("render_pass", "main");
        // Register 29 is the MIPS stack pointer. 0x801FFF00 lies 0x100 bytes below the end of the
        // 2 MB of RAM at 0x80200000, and the guest stack grows down from there.
        cpu.gpr[29] = 0x801FFF00u;
        ops = new FakePassOps;
        render_pass_test_forget_switches();
    }
    void TearDown() override
    {
        delete ops;
        unsetenv("PSX_RENDER_PASS_VERIFY");
        unsetenv("PSX_RENDER_PASS_WATCHDOG");
        // Must follow the unsetenv calls: the pass code remembers its switches, and a watchdog or
        // verify value from this test would otherwise carry into the next one.
        render_pass_test_forget_switches();
        DispatchTest::TearDown();
        unsetenv("PSX_FORCE_INTERP");
    }
    FakePass& fake() { return ops->fake; }

    // Serialises the machine into a buffer that the caller owns and must release with free, hence
    // the copy into a vector. The two constants are the same on every call, so they cannot cause a
    // difference. EXPECT is used because gtest's ASSERT macros need a void function; if saving
    // fails the result is empty and the test is already marked failed.
    Bytes snapshot()
    {
        u8* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(boot_state_save_buffer_raw(&cpu, 0x1B105EEDu, 0x80010000u, &data, &size), 1);
        Bytes b(data, data + size);
        std::free(data);
        return b;
    }
    // cmp on the two snapshots: "" when equal, else its report.
    std::string cmp(const Bytes& a, const Bytes& b)
    {
        write_file(dir / "before.bin", a);
        write_file(dir / "after.bin", b);
        // The cmp program exits with 0 only for identical files. Its report names the first
        // differing byte, which gives a failing test an offset into the snapshot to start from.
        const ProcessRun r = run_process({"cmp", (dir / "before.bin").string(), (dir / "after.bin").string()});
        return r.status == 0 ? "" : r.out + r.err;
    }
    // Returns a copy taken at the time of the call, so a test has to ask again after each further
    // pass.
    static RenderPassStats stats()
    {
        RenderPassStats s;
        render_pass_get_stats(&s);
        return s;
    }
    // Runs one pass over the 64x64 rectangle at the VRAM origin. 16 is the struct size the
    // interface checks, and alpha is a fraction of 65536, so the default 3000 is about 0.046.
    int pass(RenderPassCallback cb, void* user, u32 alpha = 3000)
    {
        const ZUDIvaRenderRect r = {16, alpha, 0, 0, 64, 64};
        return psx_mod_render_pass(&cpu, &r, cb, user);
    }
};

// One guest function called from a pass callback, and what the callback saw inside.
struct GuestCall {
    // Filled by position in the tests, as in {touch, ret, 0x41}, so the order of these three
    // fields matters. A function of 0 makes the callback skip the guest call.
    u32 function = 0, ret = 0, arg = 0;
    int result = 1; // what the callback returns
    u32 value = 0;
    // -1 means the callback never ran, which is how the refusal test tells a refused pass from one
    // that started.
    int status_inside = -1, scope_inside = -1;
    u32 counter_inside = 0;
    // 0 leaves the view offset alone.
    u32 view_x = 0; // render view offset to set (eyes)
};

// Records what it sees before it calls the guest, since a fault in the guest jumps out past this
// function: value then keeps its old content and the return below is never reached. The status and
// scope fields are therefore valid even for aborted passes.
int guest_call_cb(CPUState* ctx, void* user, u32 word)
{
    GuestCall* c = static_cast<GuestCall*>(user);
    c->status_inside = psx_mod_render_pass_status();
    c->scope_inside = psx_mod_local_view_scope();
    // In a pair, word is the number of the eye. With view_x = 10 the first eye sets 10 + 0 and the
    // second 10 + 1, which the pair test finds again in the published views.
    if (c->view_x)
        psx_mod_render_view_offset(s32(c->view_x + word), 2, 3);
    if (c->function)
        c->value = psx_mod_call_guest(ctx, c->function, c->ret, c->arg, 0, 0, 0);
    return c->result;
}

// A pass whose callback writes VRAM outside its rectangle where nothing can be journalled.
int leaking_cb(CPUState*, void*, u32)
{
    // The block at 600,300 is far from the 64x64 rectangle at the origin. The callback still
    // returns 1, so a result of 0 from the pass can only come from the leak being detected.
    pass_refuse_write("fill", 600, 300, 8, 8);
    return 1;
}

} // namespace

// Needs no guest program: each condition is a flag in the fake or a global. The last four columns
// give the status expected from the pass, stereo, local-view and local-pair queries while that
// flag holds the row's value.
TEST(RenderPassStatus, EachConditionGivesItsCode)
{
    FakePassOps ops;
    FakePass& f = ops.fake;
    EXPECT_EQ(psx_mod_render_pass_status(), 0);
    struct Case {
        const char* what;
        int* flag;
        int value;
        int pass, stereo, local_view, local_pair;
    } cases[] = {
        {"netplay", &f.netplay, 1, 4, 4, 0, 4},
        {"resimulation", &f.resim, 1, 4, 4, 4, 4},
        {"self-check", &f.selfcheck, 1, 4, 4, 4, 4},
        {"rewind menu", &f.rewind, 1, 4, 4, 4, 4},
        {"lockstep", &g_ls_mode, 1, 4, 4, 4, 4},
        {"lockstep replay", &g_ls_replay_active, 1, 4, 4, 4, 4},
        {"fast-forward", &f.fast_forward, 1, 5, 5, 5, 5},
        {"renderer pass", &f.unavailable[0], 2, 2, 0, 0, 0},
        {"renderer stereo", &f.unavailable[1], 1, 0, 1, 0, 0},
        {"renderer local pair", &f.unavailable[3], 6, 0, 0, 0, 6},
        {"frozen time", &g_psx_guest_time_frozen, 1, 6, 6, 6, 6},
        {"GPU list DMA", &f.gpu_list, 1, 6, 6, 6, 6},
    };
    // Local views need a match; the rest run only without one here.
    for (const Case& c : cases) {
        // Some of these flags are process globals, such as g_ls_mode, so each row puts back what
        // it found; a leftover would change later rows and other tests.
        const int saved = *c.flag;
        *c.flag = c.value;
        // Only the local-view query is made with the match switched on. The old value must return
        // before the other three queries, otherwise every row would report the netplay code 4. In
        // the netplay row itself the old value is already 1, so it stays on.
        const int lv_netplay = f.netplay;
        f.netplay = 1;
        const int local_view = psx_mod_render_local_view_status();
        f.netplay = lv_netplay;
        EXPECT_EQ(psx_mod_render_pass_status(), c.pass) << c.what;
        EXPECT_EQ(psx_mod_render_stereo_status(), c.stereo) << c.what;
        EXPECT_EQ(local_view, c.local_view) << c.what;
        EXPECT_EQ(transaction_status(RP_STATUS_LOCAL_PAIR), c.local_pair) << c.what;
        *c.flag = saved;
    }
    EXPECT_EQ(psx_mod_render_local_view_status(), 4); // no match
    f.netplay = 1;
    // Opting in lets passes run during a match: the status drops from 4 to 0 though netplay is
    // still set. The session reset at the end of the test withdraws the opt-in.
    EXPECT_EQ(psx_mod_set_render_pass_netplay(1), 1);
    EXPECT_EQ(psx_mod_render_pass_status(), 0);
    EXPECT_EQ(render_pass_netplay_enabled(), 1);
    f.netplay = 0;
    in_exception = 1;
    EXPECT_EQ(psx_mod_render_pass_status(), 6);
    in_exception = 0;
    // Written straight into the pass code's statistics to avoid provoking eight faults here.
    // render_pass_reset_session has to clear it as well as the netplay opt-in.
    s_stats.disabled = 1;
    EXPECT_EQ(psx_mod_render_pass_status(), 3);
    render_pass_reset_session();
    EXPECT_EQ(psx_mod_render_pass_status(), 0);
    EXPECT_EQ(render_pass_netplay_enabled(), 0);
}

// The main rollback test: two passes over an unchanged machine, then one device store outside a
// pass to show that the dropping ends with the pass.
TEST_F(PassMachine, GuestCodeThatTouchesEverythingLeavesTheMachineAsItWas)
{
    GuestCall c{touch, ret, 0x41};
    // The mask strips the segment bits and leaves an offset into the 2 MB of RAM, which is what
    // memory_get_ram_ptr is indexed with below.
    const u32 counter_at = guest_symbol("render_pass", "rp_counter") & 0x1FFFFFu;
    const Bytes before = snapshot();
    ASSERT_EQ(pass(guest_call_cb, &c), 1);
    // 15 + 65 = 80, computed by the guest itself, so the pass did execute code. Without this check
    // a pass that ran nothing would also leave the snapshot equal.
    EXPECT_EQ(c.value, 5u * 3 + 0x41); // the guest ran on the live machine
    EXPECT_EQ(c.status_inside, RENDER_PASS_BUSY);
    EXPECT_EQ(cmp(before, snapshot()), "");
    u32 counter;
    // Reads the counter straight from RAM, a check that does not depend on what the snapshot
    // format covers.
    std::memcpy(&counter, memory_get_ram_ptr() + counter_at, 4);
    EXPECT_EQ(counter, 5u);
    RenderPassStats st = stats();
    EXPECT_EQ(st.passes, 1u);
    EXPECT_EQ(st.aborted, 0u);
    // Equal snapshots cannot tell a dropped device write from one that was undone later, so the
    // counters are checked as well: one write in each of the first five classes and none in the
    // sixth.
    const u64 dropped[6] = {1, 1, 1, 1, 1, 0}; // SPU, CD-ROM, timer, DMA 0, GP1 display mode
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(st.dropped[i], dropped[i]) << "class " << i;
    EXPECT_GT(st.guest_cycles_last, 0u);
    EXPECT_EQ(fake().joined(), "pass_begin gen=0 reuse=0 period=2 | pass_end 3000 commit=1 | service_presents");
    ASSERT_EQ(fake().costs.size(), 1u);
    // Again on the same state: the GL side may reuse its backups.
    fake().log.clear();
    ASSERT_EQ(pass(guest_call_cb, &c, 9000), 1);
    EXPECT_EQ(cmp(before, snapshot()), "");
    EXPECT_EQ(fake().joined(), "pass_begin gen=0 reuse=1 period=2 | pass_end 9000 commit=1 | service_presents");
    // The same SPU store outside a pass reaches the SPU.
    psx_write_half(0x1F801C00u, 0x1234u);
    EXPECT_EQ(psx_read_half(0x1F801C00u), 0x1234u);
    // The counters add up over passes: one dropped SPU store from each of the two passes. The
    // store just made outside a pass was delivered and not counted.
    EXPECT_EQ(stats().dropped[0], 2u);
}

// A callback that returns 0 gives up its own picture. The machine is rolled back and the GL side
// still gets its pass_end, with commit=0, but the pass counts as discarded and not as aborted.
TEST_F(PassMachine, ACallbackThatDiscardsRestoresWithoutAFault)
{
    GuestCall c{touch, ret, 7};
    c.result = 0;
    const Bytes before = snapshot();
    EXPECT_EQ(pass(guest_call_cb, &c), 0);
    EXPECT_EQ(cmp(before, snapshot()), "");
    const RenderPassStats st = stats();
    EXPECT_EQ(st.discarded, 1u);
    EXPECT_EQ(st.aborted, 0u);
    EXPECT_EQ(st.passes, 0u);
    EXPECT_EQ(fake().joined(), "pass_begin gen=0 reuse=0 period=2 | pass_end 3000 commit=0 | service_presents");
}

TEST_F(PassMachine, ACdromReadAbortsThePassWithItsLine)
{
    GuestCall c{cd_read, ret};
    const Bytes before = snapshot();
    // gtest allows one stderr capture at a time, so each capture is collected before the next
    // begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(pass(guest_call_cb, &c), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cmp(before, snapshot()), "");
    EXPECT_NE(err.find("corvane: render pass device read=0x1F801800 pc=0x"), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: render pass rolled back (read from an uncheckpointed device"), std::string::npos)
        << err;
    const RenderPassStats st = stats();
    EXPECT_EQ(st.device_reads, 1u);
    // 0x1F801800 is a CD-ROM register. Reading such a register can change the drive's state, which
    // a rollback could not take back without a checkpoint, so the read ends the pass.
    EXPECT_EQ(st.last_device_read, 0x1F801800u);
    EXPECT_EQ(st.last_device_read_width, 1u);
    EXPECT_EQ(st.aborted, 1u);
    EXPECT_STREQ(st.last_failure.reason, "device_read");
    // The jump left the interpreter and the guest call's host adapter open; the restore
    // repaired them.
    const char* detail = "interpreter flag, exec phase 1->0, pending load, host adapter depth 0->1";
    // The repair is counted once per rollback, not once per item: detail lists four things and the
    // count is 1.
    EXPECT_EQ(st.nesting_repairs, 1u);
    EXPECT_STREQ(st.last_abort_detail, detail);
    EXPECT_NE(err.find(std::string("; restored skipped exits: ") + detail + ")\n"), std::string::npos) << err;
    EXPECT_EQ(fake().joined(), "pass_begin gen=0 reuse=0 period=2 | pass_end 3000 commit=0 | service_presents");
    // Outside a pass the same read goes to the drive.
    EXPECT_EQ(render_pass_mmio_read_allowed(0x1F801800u, 1), 1);
    EXPECT_EQ(stats().device_reads, 1u);
    // Four faults are told, then they are only counted.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(pass(guest_call_cb, &c), 0);
    const std::string more = testing::internal::GetCapturedStderr();
    // Counts occurrences by searching again from one character after each hit.
    auto count = [&](const std::string& text, const char* line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            n++;
        return n;
    };
    // The first fault above already used one of the four reports, so these four passes print only
    // three more. The device_reads counter goes on to 1 + 4 = 5, still below the eight faults that
    // disable passes.
    EXPECT_EQ(count(more, "render pass device read="), 3u) << more;
    EXPECT_EQ(count(more, "render pass rolled back"), 3u) << more;
    EXPECT_EQ(stats().device_reads, 5u);
    EXPECT_EQ(stats().disabled, 0);
}

TEST_F(PassMachine, TheWatchdogCanOnlyBeLoweredAndStopsAnEndlessLoop)
{
    GuestCall c{spin, ret};
    // 500 must not produce the "lowered" line, while 2000 further down must, so a value that is
    // too small is not announced as accepted.
    setenv("PSX_RENDER_PASS_WATCHDOG", "500", 1);
    render_pass_test_forget_switches();
    testing::internal::CaptureStderr();
    GuestCall quick{touch, ret, 1};
    ASSERT_EQ(pass(guest_call_cb, &quick), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("watchdog lowered"), std::string::npos);
    setenv("PSX_RENDER_PASS_WATCHDOG", "2000", 1);
    // The pass above has already read the variable; without this call the new value would go
    // unnoticed.
    render_pass_test_forget_switches();
    const Bytes before = snapshot();
    testing::internal::CaptureStderr();
    EXPECT_EQ(pass(guest_call_cb, &c), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cmp(before, snapshot()), "");
    EXPECT_NE(err.find("corvane: render pass watchdog lowered to 2000 guest cycles (PSX_RENDER_PASS_WATCHDOG)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("corvane: render pass watchdog pc=0x"), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: render pass rolled back (guest-cycle watchdog"), std::string::npos) << err;
    const RenderPassStats st = stats();
    EXPECT_EQ(st.watchdog, 1u);
    EXPECT_EQ(st.aborted, 1u);
    // The flag that stops the guest has to be down again after the rollback.
    EXPECT_EQ(st.watchdog_flag, 0);
    // The loop is not stopped on the exact cycle, so the count may pass 2000; the upper bound
    // demands that the stop comes reasonably soon after.
    EXPECT_GE(st.guest_cycles_last, 2000u);
    EXPECT_LT(st.guest_cycles_last, 100000u);
    // Stopped inside a guest span: the restore puts the span back.
    struct Span {
        u32 start, stop;
        int result;
    } span{spin, spin + 0x20, -1};
    // Only a lambda without captures converts to a plain callback pointer, so the span travels
    // through user.
    auto in_span = [](CPUState* ctx, void* user, u32) {
        Span* s = static_cast<Span*>(user);
        s->result = psx_mod_run_guest_span(ctx, s->start, s->stop);
        return 1;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(pass(in_span, &span), 0);
    testing::internal::GetCapturedStderr();
    // Still the initial -1: the watchdog's jump skipped the assignment in the callback.
    EXPECT_EQ(span.result, -1);
    EXPECT_NE(std::string(stats().last_abort_detail).find("guest span"), std::string::npos)
        << stats().last_abort_detail;
    // Started at 1 so that a getter that writes nothing fails the check. Both bounds must come
    // back as 0, meaning that no span is left active.
    u32 lo = 1, hi = 1;
    dirty_ram_span_get(&lo, &hi);
    EXPECT_EQ(lo + hi, 0u);
    EXPECT_EQ(cmp(before, snapshot()), "");
}

TEST_F(PassMachine, AGuestSpanRunsOnlyInsideAPass)
{
    // rp_touch from its first word to its return.
    const u32 stop = cd_read - 8;
    u32 word;
    // The last two words of a MIPS function are jr ra and its delay slot, 8 bytes in all, which is
    // why stop is cd_read - 8. This holds only while rp_cd_read directly follows rp_touch, so the
    // instruction at stop is checked first.
    std::memcpy(&word, memory_get_ram_ptr() + (stop & 0x1FFFFFu), 4);
    ASSERT_EQ(word, 0x03E00008u) << "rp_touch no longer ends with jr ra before rp_cd_read";
    struct Span {
        u32 start, stop;
        int result;
    } span{touch, stop, -1};
    // Refused because no pass is open. The counters at the end show that this call is not recorded
    // as a span failure.
    EXPECT_EQ(psx_mod_run_guest_span(&cpu, touch, stop), 0);
    auto in_span = [](CPUState* ctx, void* user, u32) {
        Span* s = static_cast<Span*>(user);
        s->result = psx_mod_run_guest_span(ctx, s->start, s->stop);
        return 1;
    };
    const Bytes before = snapshot();
    ASSERT_EQ(pass(in_span, &span), 1);
    EXPECT_EQ(span.result, 1);
    // With start equal to stop the span call returns 0, but the callback still returns 1, so the
    // pass itself succeeds.
    span.stop = touch; // nothing to run
    ASSERT_EQ(pass(in_span, &span), 1);
    EXPECT_EQ(span.result, 0);
    EXPECT_EQ(cmp(before, snapshot()), "");
    const RenderPassStats st = stats();
    // One span ran and one failed, the empty one.
    EXPECT_EQ(st.spans, 1u);
    EXPECT_EQ(st.span_failures, 1u);
    EXPECT_EQ(st.dropped[0], 1u); // the span's SPU store
}

TEST_F(PassMachine, TheEighthFaultDisablesPassesUntilTheSessionResets)
{
    // The GL side now declines to save the area about to be overwritten, so a write outside the
    // rectangle cannot be undone in VRAM and counts as a leak.
    fake().prepare_ok = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(pass(leaking_cb, nullptr), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("corvane: render pass rolled back (VRAM write outside the pass rect)\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("corvane: render passes disabled for this session after 8 faults\n"), std::string::npos)
        << err;
    RenderPassStats st = stats();
    EXPECT_EQ(st.vram_leaks, 8u);
    EXPECT_EQ(st.aborted, 8u);
    EXPECT_EQ(st.disabled, 1);
    EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_DISABLED);
    GuestCall c{touch, ret, 3};
    // The ninth attempt is turned away before the callback, by status. It still gets an attempt
    // number, 9, and is recorded as the last failure with status 3, the disabled code.
    EXPECT_EQ(pass(guest_call_cb, &c), 0);
    st = stats();
    EXPECT_EQ(st.status_refused, 1u);
    EXPECT_STREQ(st.last_failure.reason, "status");
    EXPECT_EQ(st.last_failure.status, 3u);
    EXPECT_EQ(st.last_failure.attempt, 9u);
    render_pass_reset_session();
    EXPECT_EQ(psx_mod_render_pass_status(), 0);
    fake().prepare_ok = 1;
    EXPECT_EQ(pass(guest_call_cb, &c), 1);
}

TEST_F(PassMachine, RefusalsAreRecordedAsTheLastFailure)
{
    GuestCall c{touch, ret, 1};
    // Each row breaks one argument: a struct size of 12, alpha at 0 and at 65536, and a width of
    // 0. The loop below accepts 1 and 65535, so the legal range of alpha is 1 to 65535.
    struct Case {
        ZUDIvaRenderRect rect;
        const char* reason;
    } cases[] = {
        {{12, 100, 0, 0, 8, 8}, "arguments"},
        {{16, 0, 0, 0, 8, 8}, "arguments"},
        {{16, 65536, 0, 0, 8, 8}, "arguments"},
        {{16, 100, 0, 0, 0, 8}, "arguments"},
    };
    for (u32 alpha : {1u, 65535u})
        EXPECT_EQ(pass(guest_call_cb, &c, alpha), 1) << alpha;
    for (const Case& k : cases) {
        EXPECT_EQ(psx_mod_render_pass(&cpu, &k.rect, guest_call_cb, &c), 0);
        EXPECT_STREQ(stats().last_failure.reason, k.reason);
        // The failure record keeps the size the caller passed, even the wrong 12, so a mod built
        // against another layout can be recognised from it.
        EXPECT_EQ(stats().last_failure.struct_size, k.rect.struct_size);
    }
    EXPECT_EQ(stats().argument_refused, 4u);
    // From here the refusal comes from the GL side, and the recorded reason is the fake's own
    // text.
    fake().begin_ok = 0;
    // The two accepted passes above left a status here; setting it back to -1 makes the last check
    // meaningful.
    c.status_inside = -1;
    EXPECT_EQ(pass(guest_call_cb, &c, 777), 0);
    RenderPassStats st = stats();
    EXPECT_EQ(st.begin_refused, 1u);
    EXPECT_STREQ(st.last_failure.reason, "fake_refused");
    EXPECT_EQ(st.last_failure.alpha_q16, 777u);
    EXPECT_EQ(st.last_failure.rect[2], 64u);
    EXPECT_EQ(c.status_inside, -1); // the callback never ran
}

// Builds the hash input by hand from public getters and lets the Python model hash it, then
// compares with state_hash. When a field is added to state_hash, the chunk list here has to grow
// at the same place.
TEST_F(PassMachine, VerificationHashesTheSameBytesAsThePythonModel)
{
    setenv("PSX_RENDER_PASS_VERIFY", "1", 1);
    render_pass_test_forget_switches();
    GuestCall c{touch, ret, 9};
    ASSERT_EQ(pass(guest_call_cb, &c), 1); // the DMA buffer exists from here on
    RenderPassStats st = stats();
    EXPECT_EQ(st.verify_checks, 1u);
    EXPECT_EQ(st.verify_mismatch, 0u);

    Bytes chunks;
    // Writes a 4-byte length in host byte order and then the data. The chunks carry no names, so
    // their order is all that tells the fields apart.
    auto chunk = [&](const void* p, size_t n) {
        const u32 len = u32(n);
        chunks.insert(chunks.end(), reinterpret_cast<const u8*>(&len), reinterpret_cast<const u8*>(&len) + 4);
        chunks.insert(chunks.end(), static_cast<const u8*>(p), static_cast<const u8*>(p) + n);
    };
    auto word = [&](u64 w) { chunk(&w, 8); };
    // A device that reports a size of 0 adds nothing, not even an empty chunk with its length.
    auto device = [&](u32 size, void (*write)(u8*)) {
        Bytes b(size);
        if (size) {
            write(b.data());
            chunk(b.data(), size);
        }
    };
    chunk(cpu.gpr, 128);
    chunk(&cpu.hi, 4);
    chunk(&cpu.lo, 4);
    chunk(cpu.cop0, 128);
    chunk(cpu.gte_data, 128);
    chunk(cpu.gte_ctrl, 128);
    chunk(memory_get_ram_ptr(), memory_get_ram_bytes());
    chunk(memory_get_scratchpad_ptr(), 1024);
    // The mod arenas go in as an 8-byte hash of their own, as does the GPU state below, so the
    // model checks how these values are combined and not how they were computed.
    word(render_pass_mod_arenas_hash());
    chunk(g_psx_icache_tv, 4096);
    chunk(&i_stat, 4);
    chunk(&i_mask, 4);
    const u32 since = interrupts_get_cycles_since_vblank();
    chunk(&since, 4);
    word(psx_cycle_count);
    u32 scale[3];
    psx_guest_cycle_scale_snapshot(scale);
    chunk(scale, 12);
    u16 values[3], targets[3];
    u32 modes[3], states[3], fractions[3];
    // Three root counters: the 16-bit arrays take 3 x 2 = 6 bytes and the 32-bit ones 3 x 4 = 12.
    timers_get_snapshot(values, modes, targets, states, fractions);
    chunk(values, 6), chunk(modes, 12), chunk(targets, 6), chunk(states, 12), chunk(fractions, 12);
    device(dma_snapshot_bytes(), dma_snapshot_write);
    word(gpu_pass_state_hash());
    device(cdrom_snapshot_bytes(), cdrom_snapshot_write);
    device(spu_snapshot_bytes(), spu_snapshot_write);
    device(sio_snapshot_bytes(), sio_snapshot_write);
    device(mdec_snapshot_bytes(), mdec_snapshot_write);
    write_file(dir / "chunks.bin", chunks);
    const ProcessRun r = run_pass_model({"hash", (dir / "chunks.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    char mine[20];
    // Computed from the live machine, so nothing between the first chunk and this line may run
    // guest code or move the cycle count. The newline matches the one the model prints.
    std::snprintf(mine, sizeof mine, "%016llx\n", (unsigned long long)state_hash(&cpu));
    EXPECT_EQ(r.out, mine);

    // A restore spoiled on purpose is reported.
    render_pass_test_spoil_next_restore();
    testing::internal::CaptureStderr();
    pass(guest_call_cb, &c);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("corvane: RENDER PASS VERIFY mismatch (state "), std::string::npos) << err;
    st = stats();
    // One check per pass: the good one at the start and the spoiled one.
    EXPECT_EQ(st.verify_checks, 2u);
    EXPECT_EQ(st.verify_mismatch, 1u);
    // The GL side's own verdict counts the same way.
    fake().verify_vram = 0;
    pass(guest_call_cb, &c);
    EXPECT_EQ(stats().verify_mismatch, 2u);
}

// Goes through one good pair and then each way a pair can be skipped or fail. The same statistics
// struct is read again after each step, so the expected counts build on the steps before.
TEST_F(PassMachine, PairsPublishThroughTheGlSideShedUnderLoadAndCatchAMovedCheckpoint)
{
    GuestCall c{touch, ret, 2};
    c.view_x = 10;
    // For pairs the second field is a number of frames, not an alpha: 1 here, and 9 is refused at
    // the end of the test.
    const ZUDIvaRenderRect r = {16, 1, 0, 0, 64, 64};
    psx_cycle_count = 123456; // eyes compare the cycle each began at
    const Bytes before = snapshot();
    ASSERT_EQ(psx_mod_render_stereo(&cpu, &r, guest_call_cb, &c), 1);
    EXPECT_EQ(cmp(before, snapshot()), "");
    RenderStereoStats st;
    render_stereo_get_stats(&st);
    EXPECT_EQ(st.pairs, 1u);
    EXPECT_EQ(st.last_pair_id, 1u);
    EXPECT_EQ(fake().published_id, 1u);
    // Comparing with the present cycle count also shows that neither eye moved it: the guest code
    // used cycles and the restores took them back.
    EXPECT_EQ(fake().published_cycle, psx_cycle_count);
    EXPECT_EQ(fake().published_views[0][0], 10); // each eye set its own view offset
    EXPECT_EQ(fake().published_views[1][0], 11);
    EXPECT_EQ(fake().published_views[0][1], 2);
    EXPECT_EQ(fake().published_views[1][2], 3);
    EXPECT_EQ(st.last_eye, -1);
    // Each eye is a full transaction and counts as a pass. The second eye starts from the state
    // the first one restored, so its stereo_begin can reuse the backups.
    EXPECT_EQ(stats().passes, 2u);
    EXPECT_EQ(fake().joined(), "stage_reset | stereo_begin reuse=0 | stereo_end 0 commit=1 | stereo_begin reuse=1 | "
                               "stereo_end 1 commit=1 | publish");

    // A pair of one frame that takes a second: the next 29 are shed, the 30th runs.
    fake().tick_step = 1000000;
    ASSERT_EQ(psx_mod_render_stereo(&cpu, &r, guest_call_cb, &c), 1);
    for (int i = 0; i < 29; i++)
        EXPECT_EQ(psx_mod_render_stereo(&cpu, &r, guest_call_cb, &c), 0);
    render_stereo_get_stats(&st);
    EXPECT_EQ(st.shed, 29u);
    // A shed call returns 0 just as a failed one does, and only st.shed tells them apart. It stays
    // at 29 here because this call really ran, bringing pairs to 3.
    EXPECT_EQ(psx_mod_render_stereo(&cpu, &r, guest_call_cb, &c), 1);
    render_stereo_get_stats(&st);
    EXPECT_EQ(st.shed, 29u);
    EXPECT_EQ(st.pairs, 3u);

    // A restore that leaves the store counter moved fails the second eye.
    render_pass_reset_session();
    // The last pair was as slow as the one that started the shedding. With a fresh session and a
    // faster clock the next pairs reach the checks below and are not shed first.
    fake().tick_step = 1000;
    // The first eye's restore is the one spoiled. The damage is noticed when the second eye finds
    // a checkpoint that differs, hence last_failed_eye is 1.
    render_pass_test_spoil_next_restore(1);
    EXPECT_EQ(psx_mod_render_local_pair(&cpu, &r, guest_call_cb, &c), 0);
    render_stereo_get_stats(&st);
    EXPECT_STREQ(st.last_failed_reason, "checkpoint_changed");
    EXPECT_EQ(st.last_failed_eye, 1);
    EXPECT_EQ(st.failed, 1u);
    EXPECT_EQ(c.scope_inside, 1); // a local-pair eye runs in local scope
    // A publish that fails.
    fake().publish_ok = 0;
    EXPECT_EQ(psx_mod_render_stereo(&cpu, &r, guest_call_cb, &c), 0);
    render_stereo_get_stats(&st);
    EXPECT_STREQ(st.last_failed_reason, "pair_publish");
    EXPECT_EQ(st.retained_pair_id, 0u);
    // Frames outside 1-8.
    const ZUDIvaRenderRect nine = {16, 9, 0, 0, 64, 64};
    EXPECT_EQ(psx_mod_render_stereo(&cpu, &nine, guest_call_cb, &c), 0);
    render_stereo_get_stats(&st);
    // A refusal is recorded in last_failure, whereas a pair that started and broke goes to
    // last_failed_reason.
    EXPECT_STREQ(st.last_failure, "arguments");
}

TEST_F(PassMachine, LocalViewsRunInAMatchInLocalScope)
{
    GuestCall c{touch, ret, 4};
    const ZUDIvaRenderRect r = {16, 1234, 0, 0, 64, 64};
    EXPECT_EQ(psx_mod_render_local_view(&cpu, &r, guest_call_cb, &c), 0); // no match
    EXPECT_STREQ(stats().last_failure.reason, "status");
    fake().netplay = 1;
    const Bytes before = snapshot();
    ASSERT_EQ(psx_mod_render_local_view(&cpu, &r, guest_call_cb, &c), 1);
    EXPECT_EQ(cmp(before, snapshot()), "");
    EXPECT_EQ(c.scope_inside, 1);
    EXPECT_EQ(psx_mod_local_view_scope(), 0);
    RenderPassStats st = stats();
    EXPECT_EQ(st.local_views, 1u);
    // Attempts include the call refused for lack of a match; only the one that succeeded counts in
    // local_views.
    EXPECT_EQ(st.local_attempts, 2u);
    EXPECT_EQ(fake().log.back(), "local_view_clear");
    // This rectangle would end at 1000 + 64 = 1064, past the 1024 columns of VRAM. It is counted
    // as an argument refusal, while the call without a match was a status refusal, so the counter
    // is 1.
    const ZUDIvaRenderRect wide = {16, 0, 1000, 0, 64, 64};
    EXPECT_EQ(psx_mod_render_local_view(&cpu, &wide, guest_call_cb, &c), 0);
    st = stats();
    EXPECT_EQ(st.argument_refused, 1u);
    EXPECT_STREQ(st.last_failure.reason, "arguments");
}

TEST_F(PassMachine, TheRenderViewLastsForThePassOnly)
{
    ZUDIvaRenderView v{};
    v.struct_size = 76;
    // The diagonal of a 3x3 matrix in fixed point with 4096 as 1.0, so this is the identity
    // rotation; only the translation of 300 along the third axis will show in the pose.
    v.rotation[0] = v.rotation[4] = v.rotation[8] = 4096;
    v.translation[2] = 300;
    GteRenderPose before;
    gte_render_pose_get(&before);
    // Both setters return 0 without an open pass and must leave the pose untouched, which the
    // memcmp below confirms.
    EXPECT_EQ(psx_mod_render_view(&v), 0); // outside a pass
    EXPECT_EQ(psx_mod_render_view_offset(1, 2, 3), 0);
    GteRenderPose now;
    gte_render_pose_get(&now);
    EXPECT_EQ(std::memcmp(&before, &now, sizeof now), 0);
    struct Probe {
        ZUDIvaRenderView v;
        int results[6];
        s32 z;
    } probe{v, {}, 0};
    auto cb = [](CPUState*, void* user, u32) {
        Probe* p = static_cast<Probe*>(user);
        // Starts again from the valid view before each call, so every refusal is due to a single
        // field: 4097 is one above 1.0, and -65537 and 0x10000 lie one step beyond 16-bit
        // magnitudes.
        ZUDIvaRenderView bad = p->v;
        bad.struct_size = 72;
        p->results[0] = psx_mod_render_view(&bad);
        bad = p->v, bad.rotation[3] = 4097;
        p->results[1] = psx_mod_render_view(&bad);
        bad = p->v, bad.translation[0] = -65537;
        p->results[2] = psx_mod_render_view(&bad);
        bad = p->v, bad.mode = 1;
        p->results[3] = psx_mod_render_view(&bad); // mode 1 without scales
        bad = p->v, bad.reference_distance = 0x10000;
        p->results[4] = psx_mod_render_view(&bad);
        // The valid view comes last, so the pose read next is its own. The results start at 0, and
        // a callback that never ran would fail on this entry, where 1 is expected.
        p->results[5] = psx_mod_render_view(&p->v);
        GteRenderPose pose;
        gte_render_pose_get(&pose);
        p->z = pose.view[2];
        return 1;
    };
    ASSERT_EQ(pass(cb, &probe), 1);
    const int want[6] = {0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(probe.results[i], want[i]) << i;
    EXPECT_EQ(probe.z, 300);
    // The end of the pass must bring back the pose from before it, byte for byte.
    gte_render_pose_get(&now);
    EXPECT_EQ(std::memcmp(&before, &now, sizeof now), 0);
}

TEST_F(PassMachine, PlansAndFramesOfPasses)
{
    s32 alphas[16];
    // Each call has one bad input: first argument 9 or 0, second argument 9, no output array, or
    // no room in it. None may move a counter or reach the GL side.
    EXPECT_EQ(psx_mod_render_pass_plan(9, 0, alphas, 16), 0);
    EXPECT_EQ(psx_mod_render_pass_plan(1, 9, alphas, 16), 0);
    EXPECT_EQ(psx_mod_render_pass_plan(1, 0, nullptr, 16), 0);
    EXPECT_EQ(psx_mod_render_pass_plan(0, 0, alphas, 16), 0);
    EXPECT_EQ(psx_mod_render_pass_plan(1, 0, alphas, 0), 0);
    fake().unavailable[0] = 1;
    EXPECT_EQ(psx_mod_render_pass_plan(1, 0, alphas, 16), 0);
    fake().unavailable[0] = 0;
    RenderPassStats st = stats();
    EXPECT_EQ(st.plans + st.wanted + st.refused, 0u);
    EXPECT_TRUE(fake().log.empty()) << fake().joined(); // the GL side was never asked
    fake().plan_wanted = 3;
    EXPECT_EQ(psx_mod_render_pass_plan(2, 0, alphas, 16), 0); // offered three, planned none
    EXPECT_EQ(stats().refused, 1u);
    fake().plan_alphas = {20000, 40000};
    GuestCall c{touch, ret, 5};
    // After the struct size of 20, the 3 and the 1 reach the planner as they are, seen as "plan 3
    // 1" in the log; the rest is the rectangle.
    const ZUDIvaRenderPassFrame frame = {20, 3, 1, 0, 0, 64, 64};
    const Bytes before = snapshot();
    // The return value is the number of passes that were committed, one for each planned alpha.
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &frame, guest_call_cb, &c), 2);
    EXPECT_EQ(cmp(before, snapshot()), "");
    st = stats();
    EXPECT_EQ(st.plans, 1u);
    EXPECT_EQ(st.planned, 2u);
    // Three wanted by the plan that came back empty plus three by this frame. Only the second
    // produced passes, so plans is 1 and planned is 2.
    EXPECT_EQ(st.wanted, 6u);
    EXPECT_EQ(st.passes, 2u);
    // The first pass of the plan opens a new generation, the second may reuse the backups.
    EXPECT_EQ(fake().joined(), "plan 2 0 | plan 3 1 | pass_begin gen=1 reuse=0 period=3 | pass_end 20000 commit=1 | "
                               "service_presents | pass_begin gen=0 reuse=1 period=3 | pass_end 40000 commit=1 | "
                               "service_presents");
    // Passes unavailable in this mode: the blend goes to motion-adaptive, and back.
    fake().unavailable[0] = 2;
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &frame, guest_call_cb, &c), 0);
    fake().unavailable[0] = 0;
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &frame, guest_call_cb, &c), 2);
    s_stats.disabled = 1; // passes disabled after faults blend the same way
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &frame, guest_call_cb, &c), 0);
    // The blend is set only when the situation changes: 1 when passes stop being possible, 2 when
    // they return, and 1 again for the disabled session. The first successful frame added no
    // entry.
    EXPECT_EQ(fake().blends, (std::vector<u32>{1, 2, 1}));
    // The next session has no plan: its passes take the default period again.
    render_pass_reset_session();
    fake().log.clear();
    GuestCall d{touch, ret, 7};
    d.result = 0;
    EXPECT_EQ(pass(guest_call_cb, &d), 0);
    EXPECT_EQ(fake().joined(), "pass_begin gen=0 reuse=0 period=2 | pass_end 3000 commit=0 | service_presents");
}

TEST(RenderPassRate, DisplayFollowsTheRefreshAndANumberIsTheRate)
{
    FakePassOps ops;
    FakePass& f = ops.fake;
    struct Case {
        const char* value;
        int ok;
        u32 rate;
    } cases[] = {{"display", 1, 0}, {"120", 1, 120}, {"12x", 1, 0}, {"-5", 1, 0}, {"120", 0, 0}};
    // Each row succeeds, even when the option cannot be read (ok = 0). A rate of 0 stands for
    // following the display, and text that is not a plain positive number, such as "12x" or "-5",
    // falls back to it.
    for (const Case& c : cases) {
        f.option = c.value;
        f.option_ok = c.ok;
        // Emptied for each row so that the comparison also proves that the rate is set exactly
        // once per activation.
        f.rates.clear();
        EXPECT_EQ(psx_mod_activate_render_pass_rate("pkg", "feat", "rate", 1), 1) << c.value;
        EXPECT_EQ(f.rates, std::vector<u32>{c.rate}) << c.value;
    }
    EXPECT_EQ(f.sources.back(), 1u);
    EXPECT_EQ(f.blends.back(), 2u);
    EXPECT_EQ(f.log.back(), "flip 1");
    // The last argument is a flag that ends up in the log as "flip 1"; 2 is refused, as it is for
    // the stereo presentation below.
    EXPECT_EQ(psx_mod_activate_render_pass_rate("pkg", "feat", "rate", 2), 0); // a flip of 2
    EXPECT_EQ(psx_mod_set_stereo_presentation(2), 0);
    EXPECT_EQ(psx_mod_set_stereo_presentation(1), 1);
}
