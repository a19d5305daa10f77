// View angles and the aspect cone: the widened angle and the cone test against Python's math
// module over grids of inputs (and their worked values); the view-angle sites; the
// aspect-cone decision with its visibility memory (probing, 120-frame ageing, nine
// colliding objects), hysteresis and queue guard.
#include <fstream>

#include "tests/gpu/ws/ws_fixture.h"
#include "tests/support/files.h"
#include "tests/support/gnu_as.h"
#include "tests/support/process_run.h"

namespace {

using WsCone = WsTest;

TEST_F(WsCone, AngleAndConeAgreeWithPythonMath)
{
    EXPECT_EQ(psx_ws_widen_angle_q12(512, 80), 641);
    EXPECT_EQ(psx_ws_widen_angle_q12(512, 53), 604);
    EXPECT_EQ(psx_ws_widen_angle_q12(512, 0), 512);
    EXPECT_EQ(psx_ws_widen_angle_q12(0, 80), 0);
    EXPECT_EQ(psx_ws_widen_angle_q12(-5, 80), 1023);
    EXPECT_EQ(psx_ws_widen_angle_q12(2000, 80), 1023);
    for (s32 c : {1, 512, 1023})
        EXPECT_EQ(psx_ws_aspect_cone_contains(300, 600, 90, 1000, 2000, 300, c, 0), 1) << c; // straight ahead
    EXPECT_EQ(psx_ws_aspect_cone_contains(-300, -600, -90, 1000, 2000, 300, 1, 0), 0); // behind

    std::string cases;
    for (s32 a = -8; a <= 1040; a += 3)
        for (s32 m : {-1, 0, 1, 9, 53, 80, 120, 256})
            cases += "angle " + std::to_string(a) + " " + std::to_string(m) + " " +
                     std::to_string(psx_ws_widen_angle_q12(a, m)) + "\n";
    const s32 pos[] = {-3000, -1200, -400, -7, 0, 5, 350, 1100, 2900};
    const s32 dirs[][3] = {{0, 4096, 0}, {4096, 0, 0}, {2896, 2896, 0}, {-1000, 3900, 600}, {0, 0, 4096}, {3, 0, 4000}};
    for (s32 px : pos)
        for (s32 py : pos)
            for (s32 pz : {-500, 0, 200, 1500})
                for (const auto& d : dirs)
                    for (s32 c : {0, 1, 300, 724, 1000, 1023, 1024})
                        for (u32 m : {0u, 53u, 120u, 0xFFFFFFFFu}) {
                            const int r = psx_ws_aspect_cone_contains(px, py, pz, d[0], d[1], d[2], c, m);
                            cases += "cone " + std::to_string(px) + " " + std::to_string(py) + " " +
                                     std::to_string(pz) + " " + std::to_string(d[0]) + " " + std::to_string(d[1]) +
                                     " " + std::to_string(d[2]) + " " + std::to_string(c) + " " +
                                     std::to_string(s32(m)) + " " + std::to_string(r) + "\n";
                        }
    const std::string file = write_test_file("ws_cone_cases.txt", cases);
    const ProcessRun run =
        run_process({"python3", std::string(CORVANE_SOURCE_DIR) + "/tests/gpu/ws/cone_reference.py", file});
    EXPECT_EQ(run.status, 0) << run.out.substr(0, 2000) << run.err;
}

TEST_F(WsCone, AngleSitesWidenTheirConstant)
{
    const u32 addiu = gnu_as_words({"addiu $5, $0, 512"}).at(0);
    const u32 addr[] = {0x80050000u}, words[] = {addiu};
    gpu_ws_set_angle_sites(addr, words, 1);
    u32 out = 0;
    EXPECT_EQ(psx_ws_angle_site(0x00050000u, addiu, &out), 1);
    EXPECT_EQ(out, 512u); // 4:3: unchanged, counted as identity
    EXPECT_EQ(ws_angle_43_identity, 1u);
    squash(16, 9);
    EXPECT_EQ(psx_ws_angle_site(0x80050000u, addiu, &out), 1);
    EXPECT_EQ(out, 604u);
    EXPECT_EQ(psx_ws_angle_site(0x80050000u, addiu + 1, &out), 0);
    EXPECT_EQ(ws_angle_calls, 2u);
    EXPECT_EQ(ws_angle_max_vanilla, 512);
    EXPECT_EQ(ws_angle_max_widened, 604);
}

// A cone site looking along +z with a 45-degree half-angle: at z = 1000 the object's x is
// visible to about 1331 with margin 53, 1456 with 73 (guard 20), 1706 with hysteresis 40.
struct ConeDecision : WsTest {
    static constexpr u32 k_site = 0x80060000u, k_forward = 0x80002000u, k_queue = 0x80002100u;
    static constexpr u32 k_object = 0x80010000u; // objects 2048 bytes apart share a memory index
    static constexpr s32 k_visible = 1200, k_guard = 1400, k_hysteresis = 1600, k_outside = 1800;

    void configure(int queue_guard)
    {
        psx_write_half(k_forward, 0);
        psx_write_half(k_forward + 2, 4096);
        psx_write_half(k_forward + 4, 0);
        const u32 addrs[] = {k_site}, words[] = {0};
        const s32 cosines[] = {724};
        const u8 guard[] = {u8(queue_guard)};
        const u32 counts[] = {k_queue, 0, 0}, caps[] = {10, 0, 0}, masks[] = {1u << 3, 0, 0};
        gpu_ws_set_aspect_cone(addrs, words, cosines, nullptr, nullptr, nullptr, nullptr, guard, 1, k_forward, 0x10,
                               40, 2, counts, caps, masks);
        squash(16, 9);
        gpu_ws_set_cull_guard_pixels(20);
    }
    static u32 test(u32 object, s32 x, u32 game = 1) { return psx_ws_aspect_cone_result(k_site, game, object, x, 1000, 0); }
    static u64 counter(int i) { return ws_aspect_cone_counters[i]; }
};

TEST_F(ConeDecision, MarginsHysteresisAndIdentity)
{
    configure(0);
    EXPECT_EQ(test(k_object, k_visible), 0u);
    EXPECT_EQ(test(k_object + 4, k_guard), 0u);      // inside the guard margin
    EXPECT_EQ(test(k_object + 8, k_hysteresis), 1u); // first seen beyond the guard: rejected
    EXPECT_EQ(test(k_object + 12, k_outside), 1u);
    EXPECT_EQ(test(k_object + 16, k_visible, 0), 0u); // the game keeps it: visible
    EXPECT_EQ(test(k_object + 16, k_hysteresis), 0u); // was visible: kept within hysteresis
    EXPECT_EQ(test(k_object + 16, k_outside), 1u);    // and rejected once beyond it
    EXPECT_EQ(test(k_object + 16, k_hysteresis), 1u); // no longer visible
    const u64 want[] = {8, 0, 1, 1, 1, 1, 4, 0};
    for (int i = 0; i < WS_CONE_COUNTERS; i++)
        EXPECT_EQ(counter(i), want[i]) << i;
    u64 site[WS_CONE_COUNTERS];
    ASSERT_EQ(gpu_ws_aspect_cone_site_counters(k_site, site), 1);
    EXPECT_EQ(site[0], 8u);
    EXPECT_EQ(psx_ws_aspect_cone_result(k_site + 4, 1, k_object, 0, 1000, 0), 1u); // no site: the game's result

    EXPECT_EQ(test(k_object + 20, k_visible, 0), 0u); // visible before the view goes 4:3
    gpu_ws_configure(4, 3, 0, 0, 0);
    EXPECT_EQ(test(k_object + 20, k_outside), 1u); // 4:3: the game's result, memory emptied
    EXPECT_EQ(counter(1), 1u);
    squash(16, 9);
    EXPECT_EQ(test(k_object + 20, k_hysteresis), 1u); // its visibility was forgotten
}

TEST_F(ConeDecision, QueueGuardRejectsOnlyExtraObjects)
{
    configure(1);
    psx_write_byte(k_object + 0x10, 3); // type 3 goes to queue 0 (capacity 10, reserve 2)
    psx_write_byte(k_object + 4 + 0x10, 4);
    psx_write_half(k_queue, 8);
    EXPECT_EQ(test(k_object, k_guard), 1u);     // full: a guard candidate is refused
    EXPECT_EQ(test(k_object + 4, k_guard), 0u); // another type: no queue to fill
    EXPECT_EQ(test(k_object, k_visible), 0u);   // inside the unguarded cone: kept
    EXPECT_EQ(test(k_object, k_guard, 0), 0u);  // the game keeps it: kept
    EXPECT_EQ(test(0, k_guard), 1u);            // no object: refused
    psx_write_half(k_queue, 7);
    EXPECT_EQ(test(k_object, k_guard), 0u);
    EXPECT_EQ(counter(7), 2u);
    EXPECT_EQ(ws_aspect_cone_queue_highwater[0], 8u);
}

TEST_F(ConeDecision, NineCollidingObjectsAndAgeing)
{
    configure(0);
    for (u32 k = 0; k < 8; k++)
        test(k_object + 2048 * k, k_visible, 0); // eight probed entries, all visible
    test(k_object + 2048 * 8, k_visible, 0);     // the ninth replaces the first probed
    EXPECT_EQ(test(k_object + 2048 * 1, k_hysteresis), 0u);
    EXPECT_EQ(test(k_object, k_hysteresis), 1u);

    ws_defaults();
    configure(0);
    for (u32 k = 0; k < 8; k++)
        test(k_object + 2048 * k, k_visible, 0);
    next_frame(121);
    for (u32 k = 0; k < 8; k++)
        if (k != 5)
            test(k_object + 2048 * k, k_visible, 0);
    test(k_object + 2048 * 8, k_visible, 0); // takes the one entry older than 120 frames
    EXPECT_EQ(test(k_object, k_hysteresis), 0u);
    EXPECT_EQ(test(k_object + 2048 * 5, k_hysteresis), 1u);

    ws_defaults();
    configure(0);
    for (u32 k = 0; k < 8; k++) {
        test(k_object + 2048 * k, k_visible, 0);
        next_frame();
    }
    next_frame(100);
    test(k_object, k_visible, 0);            // the first one tested again: now the newest
    test(k_object + 2048 * 8, k_visible, 0); // so the oldest is the second
    EXPECT_EQ(test(k_object, k_hysteresis), 0u);
    EXPECT_EQ(test(k_object + 2048 * 1, k_hysteresis), 1u);
}

} // namespace
