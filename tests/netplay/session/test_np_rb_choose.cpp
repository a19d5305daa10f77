// The rollback driver's load-tick choice: the rules' own cases (the agreed tick, the raise to
// the peer's resolved tick, the 256-tick walk floor, the holdoff after a tip hold, interval 1
// without evidence, mismatch 0), the watermark's heal once the ring evicted it, and 10,000
// random rings, watermarks, windows and peer states against a Python model written from the
// rules (rb_choose_model.py).
#include "tests/netplay/session/np_rb_fixture.h"

#include "netplay/session/np_rb_verify.h"
#include "runtime/core/util/psx_host.h"
#include "tests/netplay/session/np_match_env.h"
#include "tests/support/files.h"

#include <cstdlib>
#include <fstream>
#include <random>

namespace {

class RbChoose : public RbDriver {
protected:
    // The ring holds exactly these ticks (one-byte stand-ins: the choice never reads them).
    void ring(const std::set<u32>& ticks)
    {
        rbe_snap_ring_clear(g_snaps);
        for (u32 t : ticks) {
            void* b = std::malloc(1);
            ASSERT_EQ(rbe_snap_ring_store(g_snaps, t, b, 1), 1);
        }
    }
    void watermark(u32 through, u32 lo)
    {
        g_agreed_valid = 1;
        g_agreed_through = through;
        g_agreed_span_lo = lo;
    }
    int choose(u32 mismatch, u32* out)
    {
        *out = 0xFFFFFFFFu;
        return choose_load_tick_inner(mismatch, out);
    }
};

TEST_F(RbChoose, TheRulesOwnCases)
{
    u32 load = 0;
    // The agreed tick; the peer resolved further raises the candidate.
    ring(ticks_range(120, 127, {80, 96, 112}));
    sknt_hc_prime_after(&hc, 96);
    watermark(96, 96);
    g_peer_resolved_through = 96;
    ASSERT_EQ(choose(125, &load), 1);
    EXPECT_EQ(load, 96u);
    g_peer_resolved_through = 112;
    const std::string err = lines_of([&] { ASSERT_EQ(choose(125, &load), 1); });
    EXPECT_EQ(load, 112u);
    EXPECT_EQ(err, "corvane: rb choose_load raise 96→112 (agreed=96 hc_iv=96 hc_dense=0 peer_resolved=112)\n");
    EXPECT_EQ(lines_of([&] { choose(125, &load); }), "") << "once per raised value";

    // Inside the holdoff after a tip hold: no raise, and the commit frontier clamps.
    g_post_tip_hold_holdoff_t0_ms = psx_host_mono_ms();
    ASSERT_EQ(choose(125, &load), 1);
    EXPECT_EQ(load, 96u);
    g_rb->resolved_through = 80;
    const std::string clamp = lines_of([&] { ASSERT_EQ(choose(125, &load), 1); });
    EXPECT_EQ(load, 80u);
    EXPECT_EQ(clamp, "corvane: rb choose_load clamp 96→80 (commit frontier; tip-hold agreed holdoff)\n");
    g_post_tip_hold_holdoff_t0_ms = psx_host_mono_ms() + 100000; // a clock below the start is inside
    ASSERT_EQ(choose(125, &load), 1);
    EXPECT_EQ(load, 80u);
    g_post_tip_hold_holdoff_t0_ms = 0;
    g_rb->resolved_through = 0;
    // The peer's resolved gate (held by a refusal) caps the candidate at the peer's tick.
    g_past_frontier_sticky = 1;
    g_peer_resolved_through = 100;
    ASSERT_EQ(choose(125, &load), 1);
    EXPECT_EQ(load, 96u);
    g_past_frontier_sticky = 0;
    g_peer_resolved_through = 0;

    // The walk looks 255 ticks below its start and no further.
    binding.hash_confirm = nullptr;
    psx_netplay_rb_bind(&binding);
    ScopedEnv every(EnvCase{{"PSX_NET_SNAP_INTERVAL", "1"}});
    g_peer_resolved_through = 400;
    watermark(400, 400);
    ring({145, 500});
    ASSERT_EQ(choose(1000, &load), 1);
    EXPECT_EQ(load, 145u);
    ring({144, 500});
    EXPECT_EQ(choose(1000, &load), 0) << "a valid watermark and nothing within the walk: refused";
    g_peer_resolved_through = 0;

    // Interval 1 without any evidence: the newest held tick at or below min(mismatch, newest - 1).
    g_agreed_valid = 0;
    g_agreed_through = g_agreed_span_lo = 0;
    ring(ticks_range(10, 20));
    ASSERT_EQ(choose(30, &load), 1);
    EXPECT_EQ(load, 19u);
    ASSERT_EQ(choose(15, &load), 1);
    EXPECT_EQ(load, 15u);
    // Mismatch 0: tick 0 when held, else nothing.
    ring({0, 16, 32});
    ASSERT_EQ(choose(0, &load), 1);
    EXPECT_EQ(load, 0u);
    ring({16, 32});
    EXPECT_EQ(choose(0, &load), 0);
    ring({});
    EXPECT_EQ(choose(40, &load), 0) << "an empty ring";
}

TEST_F(RbChoose, TheWatermarkHealsOnceTheRingEvictedIt)
{
    ring({64, 80, 96, 100});
    watermark(32, 32);
    sknt_hc_prime_after(&hc, 90);
    std::string err = lines_of(heal_agreed_watermark_if_aged_out);
    EXPECT_EQ(err, "corvane: rb agreed HEAL 32→80 (aged out of ring; hc=90 oldest=64)\n");
    EXPECT_EQ(g_agreed_through, 80u);
    EXPECT_EQ(g_agreed_span_lo, 80u);
    // Nothing confirmed above it: forced up to the newest held interval tick.
    watermark(32, 32);
    sknt_hc_reset(&hc);
    err = lines_of(heal_agreed_watermark_if_aged_out);
    EXPECT_EQ(err, "corvane: rb agreed HEAL-FORCE 32→96 (hc=0 oldest=64)\n");
    EXPECT_EQ(g_agreed_through, 96u);
    // No watermark yet and nothing confirmed inside the ring: bootstrapped.
    g_agreed_valid = 0;
    g_agreed_through = g_agreed_span_lo = 0;
    err = lines_of(heal_agreed_watermark_if_aged_out);
    EXPECT_EQ(err, "corvane: rb agreed BOOTSTRAP 0→96 (hc=0 oldest=64)\n");
    EXPECT_EQ(g_agreed_valid, 1);
    // Still inside the ring: left alone.
    watermark(64, 64);
    EXPECT_EQ(lines_of(heal_agreed_watermark_if_aged_out), "");
    EXPECT_EQ(g_agreed_through, 64u);
}

TEST_F(RbChoose, TenThousandRandomStatesAgreeWithThePythonModel)
{
    ScratchDir dir;
    const std::string path = (dir / "cases.jsonl").string();
    std::ofstream out(path);
    std::mt19937 rng(0x5EEDu);
    auto pick = [&](u32 n) { return u32(rng() % n); };
    const char* intervals[] = {"1", "2", "4", "5", "8", "16", "32"};
    const char* fivs[] = {"1", "2", "3", "4"};
    for (int i = 0; i < 10000; i++) {
        ScopedEnv env(EnvCase{{"PSX_NET_SNAP_INTERVAL", intervals[pick(7)]},
                              {"PSX_NET_SNAP_DENSE", pick(2) ? "8" : "0"},
                              {"PSX_NET_FMV_SNAP_INTERVAL", fivs[pick(4)]}});
        const u32 o = snap_interval();
        // A ring of up to 40 ticks below a random newest tick, interval ticks more likely.
        const u32 newest = pick(2) ? pick(80) : pick(700);
        std::set<u32> ticks;
        const u32 n = 1 + pick(40);
        for (u32 k = 0; k < n * 3 && ticks.size() < n; k++) {
            const u32 back = pick(2) ? pick(40) : pick(400);
            if (back > newest)
                continue;
            u32 t = newest - back;
            if (pick(2))
                t -= t % o;
            ticks.insert(t);
        }
        if (ticks.empty())
            ticks.insert(newest);
        ring(ticks);
        const u32 span = newest + 20;
        const int has_hc = pick(5) != 0;
        const int resolved = pick(4) != 0;
        const u32 R = pick(6) ? pick(span) : 0;
        binding.hash_confirm = has_hc ? &hc : nullptr;
        psx_netplay_rb_bind(&binding);
        if (resolved)
            sknt_hc_prime_after(&hc, R);
        else
            sknt_hc_reset(&hc);
        g_agreed_valid = u8(pick(2));
        g_agreed_through = g_agreed_valid ? pick(span) : 0;
        g_agreed_span_lo = g_agreed_through - (g_agreed_through ? pick(std::min<u32>(g_agreed_through, 20)) : 0);
        g_peer_resolved_through = pick(3) ? pick(span) : 0;
        const int holdoff = pick(4) == 0;
        g_post_tip_hold_holdoff_t0_ms = holdoff ? psx_host_mono_ms() : 0;
        g_rb->resolved_through = pick(2) ? pick(span) : 0;
        g_post_fmv_heal_requested = u8(pick(3) == 0);
        const int gate = pick(4) == 0;
        g_past_frontier_sticky = u8(gate);
        g_peer_resolved_gate_expired = u8(!gate);
        g_peer_resolved_wait_t0_ms = 0;
        g_fmv_dense_through = pick(2) ? pick(span) : 0;
        g_fmv_media_lo = pick(2) ? pick(span) : 0;
        g_fmv_media_end_sim = pick(2) ? pick(span) : 0;
        g_media_crc_n = pick(2) ? pick(NP_RB_MEDIA_CRC + 1) : 0;
        g_media_crc_head = pick(NP_RB_MEDIA_CRC);
        for (NpRbMediaCrc& e : g_media_crc)
            e = NpRbMediaCrc{pick(span), 1, 0};
        g_media_crc_peer_match_through = pick(3) == 0 ? pick(span) : 0;
        const u32 mismatch = pick(10) == 0 ? 0 : pick(span + 10);
        // The heal decision is the movie code's own answer for this state.
        const int heal = mismatch && rb_want_heal_kf(mismatch, mismatch - 1);

        std::string crc;
        for (u32 k = 0; k < g_media_crc_n; k++)
            crc += (k ? "," : "") +
                   std::to_string(g_media_crc[(g_media_crc_head + NP_RB_MEDIA_CRC - 1 - k) % NP_RB_MEDIA_CRC].tick);
        std::string held;
        for (u32 t : ticks)
            held += (held.empty() ? "" : ",") + std::to_string(t);
        out << "{\"ring\": [" << held << "], \"o\": " << o << ", \"dense\": " << tip_dense_window()
            << ", \"fiv\": " << fmv_snap_interval() << ", \"hc\": "
            << (has_hc ? "{\"resolved\": " + std::to_string(resolved) + ", \"R\": " + std::to_string(R) + "}" : "null")
            << ", \"valid\": " << int(g_agreed_valid) << ", \"through\": " << g_agreed_through
            << ", \"span_lo\": " << g_agreed_span_lo << ", \"P\": " << g_peer_resolved_through
            << ", \"holdoff\": " << holdoff << ", \"rb_resolved\": " << g_rb->resolved_through
            << ", \"heal\": " << heal
            << ", \"gate\": " << gate
            << ", \"fmv_dense_through\": " << g_fmv_dense_through << ", \"fmv_media_lo\": " << g_fmv_media_lo
            << ", \"fmv_media_end_sim\": " << g_fmv_media_end_sim << ", \"crc\": [" << crc
            << "], \"peer_match\": " << g_media_crc_peer_match_through << ", \"mismatch\": " << mismatch;
        u32 load = 0;
        testing::internal::CaptureStderr();
        const int ok = choose(mismatch, &load);
        testing::internal::GetCapturedStderr();
        out << ", \"result\": " << (ok ? s64(load) : -1) << ", \"after\": {\"valid\": " << int(g_agreed_valid)
            << ", \"through\": " << g_agreed_through << ", \"span_lo\": " << g_agreed_span_lo << "}}\n";
    }
    out.close();
    const ProcessRun r =
        run_process({"python3", CORVANE_SOURCE_DIR "/tests/netplay/session/rb_choose_model.py", path}, 120000);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "checked 10000\n") << r.err;
}

} // namespace
