// The commands of the layers above the machine on a reset machine: the profiling replies
// (the cycle profile's groups and CSV, the phase split and hot tables, the fixed shapes), the
// PGXP switches and rings, the widescreen and display settings with the census CSV, the mod
// counters, resident events, netplay state, the capture mark and the presented-image PNG, and
// the overlay loader's dump, status and switches. Files are read back by Python.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "debug/debug_phase.h"
#include "debug/debug_trace_state.h"
#include "host/diag/host_launch_timing.h"
#include "host/diag/present_image_ring.h"
#include "host/host_shell.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/resident/mod_resident.h"
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"
#include "platform/plat_clock.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/guest_cycle_profile.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_diag.h"
#include "runtime/gte/gte_projection.h"
#include "runtime/gte/pgxp.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_loader.h"
#include "runtime/ports/sio_pad.h"
#include "tests/debug/debug_test_util.h"
#include "tests/netplay/session/np_match_env.h"
#include "tests/support/files.h"

namespace {

using nlohmann::json;

// Runs commands against a machine in a scratch working folder, dir_. Files that a command writes
// under a relative name are found there by the test and by the Python processes it starts.
class DebugLayers : public DebugScratchMachine {
protected:
    // Every request carries id 9, so the tests that compare a whole reply expect an id of 9 in it.
    static json cmd(const std::string& name, json keys = json::object()) { return run_command(name, keys, 9); }
    // A Python script's standard output (its arguments after the script).
    static std::string py(const std::string& script, std::vector<std::string> args = {})
    {
        std::vector<std::string> argv = { CORVANE_IMAGE_PY, "-c", script };
        // The arguments reach the script as sys.argv[1] onwards. A script that fails marks the
        // test as failed through its exit status, with its error text shown, but the test goes on
        // with whatever was printed.
        argv.insert(argv.end(), args.begin(), args.end());
        const ProcessRun r = run_process(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
};

TEST_F(DebugLayers, CycleProfileGroupsAndCsvAgreeWithPython)
{
    // The samples live in a global ring, and the zeros below hold only for an empty one.
    guest_cycle_profile_reset_for_tests();
    json j = cmd("gcp_ring", { { "key", "ra" } });
    for (const char* k : { "oldest_frame", "newest_frame", "oldest_cycle", "newest_cycle", "rows", "weight" })
        EXPECT_EQ(j[k], 0) << k;
    EXPECT_EQ(j["top"], json::array());
    EXPECT_EQ(j["capacity"], 524288);
    // Three return addresses in frames 10 and 11: 0x100 weighs 7, 0x200 weighs 9, 0x300 1.
    const struct {
        u32 ra, weight, frame;
    } k_samples[] = { { 0x100, 3, 10 }, { 0x200, 9, 10 }, { 0x100, 4, 11 }, { 0x300, 1, 11 } };
    u64 cycle = 1000;
    // gcp_record takes the return address from register 31 and the frame from the frame counter,
    // so both are set before each call. The cycles run from 5096 in steps of 4096.
    for (const auto& s : k_samples) {
        cpu.gpr[31] = s.ra;
        s_frame_count = s.frame;
        gcp_record(cycle += 4096, s.weight);
    }
    // A top of 0 is raised to 1, and the heaviest group is 0x200 with a share of 9 / 17, about
    // 0.529. The totals still cover all 17.
    j = cmd("gcp_ring", { { "key", "ra" }, { "top", 0 } });
    EXPECT_EQ(j["rows"], 4);
    EXPECT_EQ(j["weight"], 17);
    EXPECT_EQ(j["oldest_frame"], 10);
    EXPECT_EQ(j["newest_cycle"], 1000 + 4 * 4096);
    ASSERT_EQ(j["top"].size(), 1u) << "top 0 lists one group";
    EXPECT_EQ(j["top"][0]["addr"], "0x00000200");
    EXPECT_NEAR(j["top"][0]["share"].get<double>(), 9.0 / 17, 1e-4);
    // Only frame 11 counts, so 0x100 drops from 7 to 4 and 0x200 disappears.
    j = cmd("gcp_ring", { { "key", "ra" }, { "frame_lo", 11 } });
    ASSERT_EQ(j["top"].size(), 2u);
    EXPECT_EQ(j["top"][0]["addr"], "0x00000100");
    EXPECT_EQ(j["top"][0]["weight"], 4);
    EXPECT_EQ(j["top"][1]["weight"], 1);
    EXPECT_FALSE(cmd("gcp_ring", { { "key", "" } }).contains("rows")) << "an empty key only describes the ring";

    // frame_hi is inclusive: both samples of frame 10 are written, and 3 + 9 = 12.
    j = cmd("gcp_ring", { { "path", "gcp.csv" }, { "frame_hi", 10 } });
    EXPECT_EQ(j["rows"], 2);
    EXPECT_EQ(j["weight"], 12);
    // The rows are in recording order, so the second is 0x200. The CSV writes addresses as eight
    // digits without 0x.
    const std::string got = py("import csv,sys\n"
                               "r=list(csv.DictReader(open(sys.argv[1],newline='')))\n"
                               "print(len(r),sum(int(x['weight']) for x in r),r[1]['ra'],r[0]['frame'])",
        { "gcp.csv" });
    EXPECT_EQ(got, "2 12 00000200 10\n");
    EXPECT_EQ(cmd("gcp_ring", { { "path", "/tmp/abs.csv" } })["error"], "path outside the working folder");
}

TEST_F(DebugLayers, PhaseSplitClampsItsWindowAndHotTablesFollowTheSet)
{
    // The window is held between 1 and 62 seconds: 0 and -5 become 1, 100 becomes 62 and 7 stays.
    for (const auto& [in, out] : std::vector<std::pair<json, int>> { { 0, 1 }, { -5, 1 }, { 100, 62 }, { 7, 7 } })
        EXPECT_EQ(cmd("phase_profile", { { "window", in } })["window_s"], out) << in;
    // Samples two and three seconds back: 30 interpreted, 14 translated in two functions.
    int phase = 1;
    u8 in_exc = 0, path = 0;
    u32 last_fn = 0x80045670;
    // The sampler thread reads the sources: they are put back before these locals go.
    struct Restore {
        PhaseSources saved = phase_sampler_sources();
        ~Restore() { phase_sampler_set_sources(saved); }
    } restore;
    phase_sampler_set_sources({ &phase, &in_exc, &last_fn, [] { return 0u; }, &path });
    json before, after;
    // The window moves with the clock. If the second changes during an attempt, older samples may
    // fall out between the two replies and spoil the difference, so the attempt is repeated. Each
    // one takes a fresh before, which already contains what earlier attempts added.
    for (int attempt = 0; attempt < 3; attempt++) {
        const u64 now_ms = plat_mono_ns() / 1000000u;
        before = cmd("phase_profile", { { "window", 3 } });
        // An earlier attempt leaves the phase at 3, so it is set again here.
        phase = 1;
        for (int i = 0; i < 30; i++)
            phase_sampler_sample(now_ms - 2000);
        phase = 3;
        for (int i = 0; i < 10; i++)
            phase_sampler_sample(now_ms - 3000);
        // The second function gets 4 samples against the first one's 10, which makes the 14
        // translated ones and gives the hot table a clear order.
        last_fn = 0x80045680;
        for (int i = 0; i < 4; i++)
            phase_sampler_sample(now_ms - 3000);
        last_fn = 0x80045670;
        after = cmd("phase_profile", { { "window", 3 } });
        // An unchanged second means that both replies looked at the same window.
        if (plat_mono_ns() / 1000000000u == now_ms / 1000u)
            break;
    }
    // Differences are compared because the window may hold samples from elsewhere. 30 interpreted
    // and 14 translated make 44.
    EXPECT_EQ(after["interp_samples"].get<u64>() - before["interp_samples"].get<u64>(), 30u);
    EXPECT_EQ(after["static_samples"].get<u64>() - before["static_samples"].get<u64>(), 14u);
    EXPECT_EQ(after["samples_total"].get<u64>() - before["samples_total"].get<u64>(), 44u);
    // "sx" selects the translated set just as "static" does. "x", "native" and no set at all give
    // the native table further down.
    for (const char* set : { "static", "sx" }) {
        const json j = cmd("phase_hot", { { "set", set } });
        EXPECT_EQ(j["set"], "static") << set;
        // Both positions start at -1, so the check below fails if either function is missing: a
        // missing light one leaves light at -1, which no valid position is below.
        int heavy = -1, light = -1, at = 0;
        for (const json& e : j["top"]) {
            heavy = e["addr"] == "0x80045670" ? at : heavy;
            light = e["addr"] == "0x80045680" ? at : light;
            at++;
        }
        EXPECT_TRUE(heavy >= 0 && heavy < light) << "the heavier function first: " << j.dump();
        const json& first = j["top"][0];
        // A share is measured against all samples of the phase, not against the rows listed.
        EXPECT_NEAR(first["share"].get<double>(), first["samples"].get<double>() / j["phase_samples_total"].get<double>(),
            1e-4);
    }
    for (const json& keys : { json { { "set", "native" } }, json { { "set", "x" } }, json::object() })
        EXPECT_EQ(cmd("phase_hot", keys)["set"], "native") << keys.dump();
    // At most 64 rows come back, whatever top asks for.
    EXPECT_LE(cmd("phase_hot", { { "top", 500 } })["top"].size(), 64u);
}

TEST_F(DebugLayers, FixedShapesAndTheLaunchLabelsParse)
{
    EXPECT_EQ(cmd("host_profile"), json({ { "id", 9 }, { "ok", true }, { "supported", 0 }, { "seq", 0 },
                                       { "image_base", "0x0" }, { "samples", 0 }, { "unbinned", 0 },
                                       { "top", json::array() } }));
    const json ce = cmd("ce_profile")["ce"];
    // With nothing profiled the frame is the largest 32-bit value, so it must be printed as
    // unsigned.
    EXPECT_EQ(ce["cur_frame"], 4294967295u);
    EXPECT_EQ(ce["trip"]["base"], "0x0");
    EXPECT_EQ(ce["frames"], json::array());
    EXPECT_EQ(cmd("starv_ring"), json({ { "id", 9 }, { "ok", true }, { "total", 0 }, { "returned", 0 },
                                     { "entries", json::array() } }));
    EXPECT_TRUE(cmd("stack_profile")["sp"].contains("max_kb"));
    EXPECT_TRUE(cmd("latency", { { "raw", 1 }, { "count", 0 } })["frames"].is_array());
    EXPECT_EQ(cmd("vk_perf", { { "count", 0 } })["vk_perf"], json::array());
    // The writers' members follow ok in one object (parsed by run_json).
    EXPECT_TRUE(cmd("render_thread").contains("active"));
    EXPECT_TRUE(cmd("frame_gen").contains("enabled"));
    EXPECT_TRUE(cmd("ws_backdrop_ring").contains("ents"));
    EXPECT_TRUE(cmd("ws_ui_groups").contains("items"));
    EXPECT_EQ(cmd("ws_tag_stats")["hud"].size(), 7u);
    {
        // The inner block ends the scope, with ok already set, before the command asks for the
        // timings. The quote, the backslash and the control byte have to be escaped in the reply
        // to come back unchanged.
        CorvaneV4::HostLaunchTimingScope scope(HOST_LAUNCH_DISC_HASH, "pk\"g\\x", "f\x01t");
        scope.ok = 1;
    }
    // A count of 1 lists the newest entry, the one the scope above made.
    const json t = cmd("host_launch_timings", { { "count", 1 } });
    ASSERT_EQ(t["entries"].size(), 1u) << t.dump();
    EXPECT_EQ(t["entries"][0]["package"], "pk\"g\\x");
    EXPECT_EQ(t["entries"][0]["feature"], "f\x01t");
    EXPECT_EQ(t["entries"][0]["ok"], 1);
    EXPECT_EQ(t["clock"], "steady_us");
}

TEST_F(DebugLayers, IdleSkipIsNeverEligibleUnderNetplay)
{
    // The switch is a global that the commands below change, so its value is kept and put back at
    // the end.
    const int saved = g_idle_skip_enabled;
    json j = cmd("idle_skip", { { "enable", 1 } });
    EXPECT_EQ(j["enabled"], 1);
    EXPECT_EQ(j["eligible"], 1);
    // The flag alone stands for a running match. It goes back to 0 as soon as the reply is taken.
    // Netplay leaves the switch itself on and only withdraws eligibility.
    g_psx_netplay_on = 1;
    j = cmd("idle_skip", { { "enable", 1 } });
    g_psx_netplay_on = 0;
    EXPECT_EQ(j["enabled"], 1);
    EXPECT_EQ(j["eligible"], 0);
    EXPECT_EQ(cmd("idle_skip", { { "enable", 0 } })["eligible"], 0);
    g_idle_skip_enabled = saved;
}

TEST_F(DebugLayers, PgxpSwitchesInTheirOrderAndItsRingsFilter)
{
    // This has to come before anything here that arms the engine, because arming allocates the
    // ring and the error would no longer appear.
    EXPECT_EQ(cmd("pgxp_store_ring")["error"], "pgxp store ring not allocated (engine never armed)");
    // Texture correction is off at first, and switching geometry correction on below must still
    // leave PGXP enabled.
    gpu_texture_correction_set(0);
    json j = cmd("pgxp", { { "geometry", 1 } });
    EXPECT_EQ(j["enabled"], 1) << "setting texture correction again lets PGXP follow geometry correction";
    EXPECT_EQ(cmd("geom_correction")["geometry_correction"], 1);
    // The reply holds 0 or 1: 2 comes back as 1, and after the -1 the switch still reads 1.
    EXPECT_EQ(cmd("pgxp", { { "culling", 2 } })["culling"], 1);
    EXPECT_EQ(cmd("pgxp", { { "culling", -1 } })["culling"], 1);
    EXPECT_EQ(cmd("pgxp", { { "culling", 0 } })["culling"], 0);
    // The tolerance may be a number or a number written as text. Text that is not a number leaves
    // the last value.
    EXPECT_EQ(cmd("pgxp", { { "tolerance", "0.25" } })["tolerance"], 0.25);
    EXPECT_EQ(cmd("pgxp", { { "tolerance", 1.5 } })["tolerance"], 1.5);
    EXPECT_EQ(cmd("pgxp", { { "tolerance", "x" } })["tolerance"], 1.5);
    // 1e39 and -0.3e93 are finite as double but exceed the range of a float, about 3.4e38. They
    // are turned away like the infinity and the NaN, and 1.5 stays.
    for (const char* not_finite : { "-inf", "-nan", "1e39", "-0.3e93" })
        EXPECT_EQ(cmd("pgxp", { { "tolerance", not_finite } })["tolerance"], 1.5) << not_finite;
    const json g = cmd("geom_correction")["pgxp"];
    EXPECT_EQ(g.size(), 28u) << "six settings, 21 counters and the word lookups";
    EXPECT_EQ(g["word"].size(), 6u);

    // Stores to 0x1000, 0x1003 (a halfword), 0x1004; sw r2 and sh r2.
    pgxp_set_enabled(1);
    // The ring's total runs on from earlier stores, so later counts are taken from this base.
    const u64 base = pgxp_store_ring_total();
    // The top six bits of the instruction word are the opcode: 0xAC020000 gives 0x2B (sw) and
    // 0xA4020000 gives 0x29 (sh). The halfword is stored to 0x1002, so its address is not a
    // multiple of 4.
    psx_pgxp_store(&cpu, 0xAC020000u, 0x1000, 1);
    psx_pgxp_store(&cpu, 0xA4020000u, 0x1002, 2);
    psx_pgxp_store(&cpu, 0xAC020000u, 0x1004, 3);
    // addr_hi is exclusive, so the stores to 0x1000 and 0x1002 are listed and the one to 0x1004 is
    // not.
    j = cmd("pgxp_store_ring", { { "addr_lo", "0x1000" }, { "addr_hi", "0x1004" } });
    EXPECT_EQ(j["total"], base + 3);
    ASSERT_EQ(j["count"], 2);
    EXPECT_EQ(j["stores"][0]["a"], "0x00001000");
    EXPECT_EQ(j["stores"][1]["a"], "0x00001002");
    EXPECT_EQ(j["stores"][1]["op"], "0x29");
    // An address without 0x is still hexadecimal. Without addr_hi there is no upper bound.
    EXPECT_EQ(cmd("pgxp_store_ring", { { "addr_lo", "1004" }, { "count", 1 } })["stores"][0]["v"], "0x00000003");
    EXPECT_EQ(cmd("pgxp_store_ring", { { "pc", "0x4" } })["count"], 0) << "no store was made at pc 4";
    // pc 0 lists the two stores found above and the third one at 0x1004.
    EXPECT_EQ(cmd("pgxp_store_ring", { { "pc", "0" } })["count"].get<int>(), j["count"].get<int>() + 1);

    // Triangles: one at x 100, one at x -300 in frame 4 (the newest).
    for (int k = 0; k < 2; k++) {
        PgxpTriangleRecord r {};
        r.frame = u32(3 + k);
        r.source = 0x1234;
        r.command = 0x20;
        for (PgxpTriangleVertex& v : r.v)
            v.x = s16(k ? -300 : 100), v.y = 10;
        pgxp_note_triangle_detail(&r);
    }
    EXPECT_EQ(cmd("pgxp_tri_ring", { { "y0", 50 } })["count"], 2) << "y0 without x0 filters nothing";
    // A lower x bound of 0 removes the triangle at -300. Element 2 of a listed vertex is its x.
    j = cmd("pgxp_tri_ring", { { "x0", 0 } });
    ASSERT_EQ(j["count"], 1);
    EXPECT_EQ(j["tris"][0]["v"][0][2], 100);
    EXPECT_EQ(j["tris"][0]["op"], "0x20");
    EXPECT_EQ(cmd("pgxp_tri_ring", { { "count", 1 } })["tris"][0]["f"], 4) << "count 1 lists the newest";
    EXPECT_EQ(cmd("pgxp_tri_ring", { { "frame", 3 } })["count"], 1);

    // Three slots are asked for from index 33 on, but only one exists there: the list ends with
    // the register space instead of running past it.
    EXPECT_EQ(cmd("pgxp_shadow", { { "space", "gpr" }, { "index", 33 }, { "count", 3 } })["slots"].size(), 1u);
    // Memory slots lie one word apart, so the second key is 0x1000 + 4.
    j = cmd("pgxp_shadow", { { "space", "GPR" }, { "addr", "0x1000" }, { "count", 2 } });
    ASSERT_EQ(j["slots"].size(), 2u) << "a space in capitals reads memory";
    EXPECT_EQ(j["slots"][1]["key"], "0x00001004");
    EXPECT_EQ(cmd("pgxp_miss_ring", { { "count", 0 } })["entries"], json::array());
    // Geometry correction and PGXP are global settings, so both are switched off again.
    cmd("pgxp", { { "geometry", 0 } });
    pgxp_set_enabled(0);
}

TEST_F(DebugLayers, WidescreenAndDisplaySettingsAnswerTheStateAfterTheChange)
{
    cmd("ws_aspect", { { "num", 16 }, { "den", 9 } });
    // The squash is the ratio of the two aspects: (4 / 3) / (16 / 9) = 3 / 4. Multiplying
    // crosswise compares the fractions without depending on how they are reduced.
    EXPECT_EQ(g_gte_projection.ws_xnum * 4, g_gte_projection.ws_xden * 3) << "16:9 squashes by 3:4";
    cmd("ws_aspect", { { "num", 4 }, { "den", 3 } });
    EXPECT_EQ(g_gte_projection.ws_xnum, g_gte_projection.ws_xden);
    EXPECT_EQ(cmd("ws_aspect", { { "num", 0 }, { "den", 3 } })["error"], "need num>0 den>0 (4 3 = squash off)");
    // -1 is a valid value that clears the override. The error below starts at -2.
    EXPECT_EQ(cmd("ws_margin", { { "value", -1 } })["override"], -1);
    EXPECT_EQ(ws_margin_override, -1);
    // The empty json stands for a request without the value key. All three cases must give the
    // same error.
    for (const json& v : { json(-2), json("x"), json() })
        EXPECT_EQ(cmd("ws_margin", v.is_null() ? json::object() : json { { "value", v } })["error"],
            "missing value (>=0 to force, -1 to clear)")
            << v;
    EXPECT_EQ(cmd("ws_margin", { { "value", 12 } })["override"], 12);
    // The forced margin is cleared again, since it is a global setting.
    gpu_ws_set_margin_override(-1);
    // 4:5 is too narrow and 100:9 too wide, so both are refused, while 4:3 and 21:9 are accepted.
    const struct {
        int num, den;
        bool ok;
    } k_aspects[] = { { 16, 9, true }, { 4, 3, true }, { 4, 5, false }, { 100, 9, false }, { 21, 9, true } };
    for (const auto& a : k_aspects)
        EXPECT_EQ(cmd("display_aspect", { { "num", a.num }, { "den", a.den } }).value("ok", !a.ok), a.ok)
            << a.num << ":" << a.den;
    // 63 is just below the smallest width. 640 by 480 is within the limits and fails only for want
    // of a window, with the same message.
    EXPECT_EQ(cmd("window_size", { { "w", 63 }, { "h", 480 } })["error"], "need a window and 64<=w,h<=16384");
    EXPECT_EQ(cmd("window_size", { { "w", 640 }, { "h", 480 } })["error"], "need a window and 64<=w,h<=16384")
        << "no window is open";
    EXPECT_EQ(cmd("scanline", { { "on", 1 }, { "pct", 50 } })["strength_pct"], 50);
    // Percentages outside 0 to 100 are ignored rather than clamped: the reply still says 50, and
    // the lines stay on.
    for (int pct : { 101, -3 })
        EXPECT_EQ(cmd("scanline", { { "pct", pct } }), json({ { "id", 9 }, { "ok", true }, { "scanlines", 1 },
                                                          { "strength_pct", 50 } }));
    EXPECT_EQ(cmd("scanline", { { "pct", 0 } })["strength_pct"], 0);
    cmd("scanline", { { "on", 0 } });
    // The sign and value choose the mode: -2 is adaptive, -7 treats whole rows, 0 is off and a
    // positive number widens columns.
    for (const auto& [m, mode] : std::vector<std::pair<int, const char*>> {
             { -2, "adaptive" }, { -7, "whole-row" }, { 0, "off" }, { 3, "widen-cols" } })
        EXPECT_EQ(cmd("ws_backdrop_margin", { { "m", m } })["mode"], mode) << m;
    // Without m the command only reports, and 3 was the last value set.
    EXPECT_EQ(cmd("ws_backdrop_margin")["margin"], 3);
    cmd("ws_backdrop_margin", { { "m", 0 } });
    EXPECT_EQ(cmd("debug_key", { { "key", 5 } }),
        json({ { "id", 9 }, { "ok", false }, { "state", "unavailable (debug tools not built)" } }));
    EXPECT_EQ(cmd("debug_key", { { "key", 50 } })["state"], "");

    cmd("ws_far_threshold");
    json j = cmd("ws_far_threshold", { { "t", 1200 } });
    EXPECT_EQ(j, json({ { "id", 9 }, { "ok", true }, { "threshold", 1200 }, { "sz_min", 0 }, { "sz_max", 0 },
                    { "sz_n", 0 }, { "sz_far", 0 } }));
    // Without keys the dome is switched on at 16:9.
    EXPECT_EQ(cmd("ws_dome"), json({ { "id", 9 }, { "ok", true }, { "on", 1 }, { "num", 16 }, { "den", 9 } }));
    // 16:9 over 4:3 widens by 4 / 3. The crosswise products are equal exactly when num / den = (3
    // * 16) / (4 * 9).
    EXPECT_EQ(g_gte_projection.ws_dome_num * 4 * 9, g_gte_projection.ws_dome_den * 3 * 16);
    // The reply repeats the den of 0 as given, while the projection falls back to equal factors
    // and never gets a zero divisor.
    EXPECT_EQ(cmd("ws_dome", { { "den", 0 } })["den"], 0);
    EXPECT_EQ(g_gte_projection.ws_dome_num, g_gte_projection.ws_dome_den) << "den 0 widens at 1:1";
    cmd("ws_dome", { { "on", 0 } });
    EXPECT_EQ(cmd("ws_hud_mode", { { "tag_rects", -1 } })["error"], "missing tag_rects (0|1)");
    EXPECT_EQ(cmd("ws_aspect_cone_site")["error"], "missing address");
    EXPECT_EQ(cmd("ws_aspect_cone_site", { { "address", "0x12340" } })["error"], "aspect-cone site not configured");
    EXPECT_EQ(cmd("dorn_freshfix")["validate_bad"], -1);
    j = cmd("ws_dome_probe", { { "on", 1 } });
    EXPECT_EQ(j["n"], 0);
    EXPECT_EQ(cmd("ws_dome_probe", { { "on", 0 } })["funcs"], json::array());
}

TEST_F(DebugLayers, DomeProbeSortKeepsSlotOrderAmongEqualCounts)
{
    // The arrays are parallel: slot i of each describes one site, so the sort has to move all
    // three together.
    u32 sites[] = { 1, 2, 3, 4 }, counts[] = { 5, 9, 5, 9 }, depths[] = { 10, 20, 30, 40 };
    debug_sort_probe_entries(sites, counts, depths, 4);
    // The larger counts come first: sites 2 and 4 with 9, then 1 and 3 with 5. Within each pair
    // the earlier slot stays ahead, which an unstable sort would not guarantee.
    EXPECT_EQ(std::vector<u32>(sites, sites + 4), (std::vector<u32> { 2, 4, 1, 3 }));
    EXPECT_EQ(std::vector<u32>(depths, depths + 4), (std::vector<u32> { 20, 40, 10, 30 }));
}

TEST_F(DebugLayers, CensusCsvHoldsTheFramesAskedFor)
{
    // The action is compared by case, so "ON" is not recognised and the command goes on to ask for
    // its frame range.
    EXPECT_EQ(cmd("ws_census", { { "action", "ON" } })["error"], "missing start/end (or action on|off)");
    EXPECT_EQ(cmd("ws_census", { { "action", "on" } })["on"], 1);
    // The sequence counts on across censuses, so the four triangles are measured against its
    // present value.
    const u64 seq0 = gpu_ws_census_seq();
    // Sends one flat triangle as four GP0 words: command 0x20 with the colour, then the corners
    // (x, 10), (x + 20, 10) and (x, 40), each with y in the upper half.
    const auto tri = [](u32 x) {
        gpu_write_gp0(0x20FFFFFFu);
        gpu_write_gp0(10u << 16 | x);
        gpu_write_gp0(10u << 16 | (x + 20));
        gpu_write_gp0(40u << 16 | x);
    };
    // The frame counter marks the triangles that follow: two in frame 20, one each in 22 and 30.
    // The x values tell them apart in the CSV.
    s_frame_count = 20;
    tri(5), tri(6);
    s_frame_count = 22;
    tri(7);
    s_frame_count = 30;
    tri(8);
    const json off = cmd("ws_census", { { "action", "off" } });
    EXPECT_EQ(off["seq"], seq0 + 4);
    // The reader copies a quoted value as it stands: the JSON text's two backslashes are the
    // name's, and the reply escapes them again.
    json j = cmd("ws_census", { { "start", 20 }, { "end", 22 }, { "out", "c\\s.csv" } });
    // Both ends of the range are included, so frames 20 and 22 give three rows and frame 30 is
    // left out. The census is already off: the rows outlast it.
    EXPECT_EQ(j["rows"], 3);
    EXPECT_EQ(j["path"], "c\\\\s.csv");
    // Prints the number of rows without the header, the first and last column names, the first
    // corner's x of each row and the last row's command.
    const char* k_read = "import csv,sys\n"
                         "r=list(csv.reader(open(sys.argv[1],newline='')))\n"
                         "print(len(r)-1,r[0][0],r[0][-1],[x[4] for x in r[1:]],r[-1][9] if len(r)>1 else '')";
    EXPECT_EQ(py(k_read, { "c\\\\s.csv" }), "3 frame tagged ['5', '6', '7'] 0x20\n");
    // A range that ends before it starts is no error. It writes a file with the header alone,
    // under the default name psx_census.csv.
    EXPECT_EQ(cmd("ws_census", { { "start", 10 }, { "end", 5 } })["rows"], 0);
    EXPECT_EQ(py(k_read, { "psx_census.csv" }), "0 frame tagged [] \n");
    EXPECT_EQ(cmd("ws_census", { { "start", 0 }, { "end", 100 }, { "out", "no/such/dir.csv" } })["error"],
        "census dump: cannot open file");
    EXPECT_EQ(cmd("ws_census", { { "start", 0 }, { "end", 100 }, { "out", "../up.csv" } })["error"],
        "path outside the working folder");
    EXPECT_EQ(cmd("ws_census", { { "start", 0 } })["error"], "missing start/end (or action on|off)");
}

TEST_F(DebugLayers, ModCountersListTheFirst128WithoutQuotes)
{
    // The strings live until the program ends and the vector is filled before the first c_str() is
    // taken. The pointers handed to the counters therefore stay valid, also after the test.
    static std::vector<std::string> names;
    names.push_back("dbg\"layers\\q\x01");
    // With the name above this makes 130, more than the 128 the reply lists, so the overflow has
    // to count.
    for (int i = 0; i < 129; i++)
        names.push_back("dbg_layers_" + std::to_string(i));
    for (const std::string& n : names)
        psx_mod_counter_add(n.c_str(), 2);
    const json j = cmd("mod_counters");
    ASSERT_EQ(j["counters"].size(), 128u);
    EXPECT_GE(j["overflow"].get<u64>(), 1u);
    bool quoted = false;
    // The reply leaves out the quote, the backslash and the control byte, which turns the first
    // name into dbglayersq.
    for (const json& c : j["counters"])
        quoted = quoted || (c["name"] == "dbglayersq" && c["count"] == 2);
    EXPECT_TRUE(quoted) << j["counters"].dump();
}

TEST_F(DebugLayers, ResidentRepliesGrowWithTheirText)
{
    EXPECT_TRUE(cmd("resident_status")["packs"].is_array());
    // Here a count of 0 is an error, not raised to 1 or answered with an empty list.
    EXPECT_EQ(cmd("resident_events", { { "count", 0 } })["error"], "count must be positive");
    // The events get a frame of their own, so the range 77 to 77 picks out exactly these.
    s_frame_count = 77;
    // The name alone is 28 characters, so 3000 events need more than 84000 bytes of reply, well
    // over 64 KiB. The ring's capacity of 8192 keeps them all.
    for (int i = 0; i < 3000; i++)
        psx_resident_record("read_sector_with_a_long_name", i, u32(i), 2048, 1);
    const std::string text = run_line(R"({"cmd":"resident_events","id":9,"frame_lo":77,"frame_hi":77})");
    EXPECT_GT(text.size(), 64u * 1024) << "past the first buffer";
    const json j = json::parse(text);
    EXPECT_EQ(j["capacity"], 8192);
    ASSERT_EQ(j["entries"].size(), 3000u);
    EXPECT_EQ(j["entries"][2999]["file"], 2999);
    EXPECT_EQ(cmd("resident_events", { { "frame_lo", 78 } })["entries"], json::array());
}

TEST_F(DebugLayers, NetplayStatusOutsideAMatch)
{
    const json j = cmd("netplay_status");
    EXPECT_EQ(j["active"], 0);
    EXPECT_EQ(j["architecture"], "off");
    EXPECT_EQ(j["stall"], "inactive");
    EXPECT_EQ(j["desync"], 0);
    EXPECT_EQ(j["local_hash"], 0);
    EXPECT_EQ(j.size(), 16u);
}

TEST_F(DebugLayers, NetplayStatusInALoopbackMatch)
{
    // Both ends of the match run in this process: the tested session uses port a and the peer port
    // b.
    const int a = free_udp_port(), b = free_udp_port();
    std::string err;
    ASSERT_EQ(start_loopback_match(a, b, [](PsxNetplayConfig& c) { c.input_player = 1, c.player_count = 2; }, &err), 0)
        << err;
    SkntSession* peer = loopback_peer(b, a, g_np.session_word);
    ASSERT_NE(peer, nullptr);
    // A session gets nowhere unless both ends are served, so the two are pumped together until the
    // match runs.
    EXPECT_TRUE(pump_until_running(g_np.session, peer));
    const json j = cmd("netplay_status");
    // The command changes the global switch, so its old value is put back as soon as the reply is
    // held.
    const int saved = g_idle_skip_enabled;
    const json idle = cmd("idle_skip", { { "enable", 1 } });
    g_idle_skip_enabled = saved;
    // The match is taken down before any reply is checked, since the replies are copies. The
    // session goes first, then the peer, then the pads and the remembered status that later tests
    // would see.
    psx_netplay_shutdown();
    sknt_session_destroy(peer);
    sio_netplay_canonicalize_session_pads(2);
    forget_last_match_status();
    EXPECT_EQ(j["active"], 1);
    EXPECT_EQ(j["host"], 1);
    EXPECT_EQ(j["rollback"], 0);
    EXPECT_EQ(j["architecture"], "p2p");
    EXPECT_EQ(j["max_players"], 2);
    // Whatever the session happens to be waiting for, inside a match the stall must not read
    // inactive.
    EXPECT_NE(j["stall"], "inactive");
    EXPECT_EQ(idle["enabled"], 1);
    EXPECT_EQ(idle["eligible"], 0) << "idle skipping stays off in a match";
}

TEST_F(DebugLayers, CaptureMarkHoldsUntilReleased)
{
    // The operation is matched by case, so the capital spelling is an error.
    EXPECT_EQ(cmd("capture_mark", { { "op", "MARK" } })["error"], "op must be status|mark|release");
    s_frame_count = 40;
    json a = cmd("capture_mark", { { "op", "mark" } });
    EXPECT_EQ(a["frozen"], 1);
    EXPECT_EQ(a["mark_frame"], 40);
    // Nothing has been recorded on this machine, so both spans are empty.
    EXPECT_EQ(a["gp0_ring"], json({ 0, 0 }));
    EXPECT_EQ(a["display_ring"], json({ 0, 0 }));
    s_frame_count = 41;
    json b = cmd("capture_mark", { { "op", "mark" } });
    EXPECT_EQ(b["mark_frame"], 40) << "a frozen capture takes no new mark";
    EXPECT_EQ(b["count"], a["count"]);
    EXPECT_EQ(present_image_ring_frozen(), 1);
    EXPECT_EQ(cmd("capture_mark", { { "op", "release" } })["frozen"], 0);
    EXPECT_EQ(present_image_ring_frozen(), 0);
    b = cmd("capture_mark", { { "op", "mark" } });
    EXPECT_EQ(b["mark_frame"], 41);
    // The count rises by one only, so the mark refused in between was not counted.
    EXPECT_EQ(b["count"], a["count"].get<u64>() + 1);
    cmd("capture_mark", { { "op", "release" } });
}

TEST_F(DebugLayers, PresentedImageWrittenAsPngMatchesTheRing)
{
    // The ring is global and its count is checked below, so it is emptied first and again at the
    // end.
    present_image_ring_reset_for_tests();
    std::vector<u8> px(160 * 120 * 4);
    // A row is 160 * 4 = 640 bytes, so i / 640 is the row number. Adding it shifts the pattern
    // from row to row, and a mixed-up row cannot go unnoticed.
    for (size_t i = 0; i < px.size(); i++)
        px[i] = u8(i * 7 + i / 640);
    present_image_ring_push(15, px.data(), 160, 160 * 4, 0);
    // The second image begins one pixel further in and is 150 pixels wide, while its rows stay 640
    // bytes apart. Width and row distance therefore differ.
    present_image_ring_push(16, px.data() + 4, 150, 160 * 4, 0);
    const json stats = cmd("present_image_ring_stats");
    EXPECT_EQ(stats["count"], 2);
    EXPECT_EQ(stats["newest"], 16);
    // -1 stands for not given, so a frame and a sequence of -1 together name no image.
    EXPECT_EQ(cmd("present_image_ring_get", { { "frame", -1 }, { "sequence", -1 }, { "path", "x.png" } })["error"],
        "need frame or sequence and path");
    EXPECT_EQ(cmd("present_image_ring_get", { { "frame", 3 }, { "path", "x.png" } })["error"],
        "image not in presented-image ring");
    EXPECT_EQ(cmd("present_image_ring_get", { { "frame", 15 }, { "path", "/tmp/x.png" } })["error"],
        "path outside the working folder");
    json j = cmd("present_image_ring_get", { { "frame", 15 }, { "path", "f15.png" } });
    EXPECT_EQ(j, json({ { "id", 9 }, { "ok", true }, { "frame", 15 }, { "sequence", -1 }, { "width", 160 },
                  { "height", 120 } }));
    u8* rgb = nullptr;
    int w = 0, h = 0;
    // The same image is taken straight from the ring as three bytes per pixel, to be compared with
    // the decoded PNG. The buffer belongs to the caller and is released with std::free.
    ASSERT_TRUE(present_image_ring_get_rgb(15, &rgb, &w, &h));
    {
        std::ofstream raw("f15.rgb", std::ios::binary);
        raw.write(reinterpret_cast<const char*>(rgb), std::streamsize(w) * h * 3);
    }
    std::free(rgb);
    // Pillow decodes the PNG independently, and its pixels must equal the raw bytes, not merely
    // have the same size.
    EXPECT_EQ(py("from PIL import Image;import sys\n"
                 "i=Image.open(sys.argv[1]);print(i.size,i.mode,i.tobytes()==open(sys.argv[2],'rb').read())",
                  { "f15.png", "f15.rgb" }),
        "(160, 120) RGB True\n");
    s32 lo = 0, hi = 0;
    present_image_ring_sequence_span(&lo, &hi);
    // hi is the newest sequence, which belongs to frame 16. The width of 150 confirms that the
    // image itself changed and not only the frame number in the reply.
    j = cmd("present_image_ring_get", { { "frame", 15 }, { "sequence", hi }, { "path", "s.png" } });
    EXPECT_EQ(j["frame"], 16) << "the sequence wins over the frame";
    EXPECT_EQ(j["width"], 150);
    present_image_ring_reset_for_tests();
}

TEST_F(DebugLayers, OverlayDumpWritesEachDirtyRunInsideTheWorkingFolder)
{
    // Each word holds its own address, so every page has different contents and each region a
    // checksum of its own.
    for (u32 a = 0x98000; a < 0xA3000; a += 4)
        std::memcpy(g_psx_ram + a, &a, 4);
    // One bit marks a 4 KiB page. Page 0x98 is 152, so it is bit 24 of word 4.
    std::vector<u32> words(dirty_ram_get_bitmap_word_count());
    // Pages 0x98 to 0x9F form one run of 8 * 4096 = 32768 bytes from 0x98000. Pages 0xA0 and 0xA1
    // stay unmarked and separate it from page 0xA2.
    for (u32 page = 0x98; page < 0xA0; page++)
        words[page / 32] |= 1u << (page % 32);
    words[0xA2 / 32] |= 1u << (0xA2 % 32);
    words[0] |= 1u << 3; // below the first page asked for
    dirty_ram_set_bitmap_words(words.data(), u32(words.size()));
    const json j = cmd("overlay_dump");
    ASSERT_EQ(j["regions"].size(), 2u) << j.dump();
    EXPECT_EQ(j["regions"][0]["addr"], "0x00098000");
    EXPECT_EQ(j["regions"][0]["size"], 32768);
    EXPECT_EQ(j["regions"][1]["addr"], "0x000A2000");
    EXPECT_EQ(j["regions"][1]["size"], 4096);
    // The files go to the folder overlays by default and are named after the checksum's eight
    // digits. Python computes length and checksum again from what was written.
    const std::string check = py("import json,sys,zlib,os\n"
                                 "for r in json.loads(sys.argv[1])['regions']:\n"
                                 "  d=open(os.path.join('overlays',r['file']),'rb').read()\n"
                                 "  print(len(d)==r['size'],'0x%08X'%zlib.crc32(d)==r['crc32'],r['file']==r['crc32'][2:]+'.bin')",
        { j.dump() });
    EXPECT_EQ(check, "True True True\nTrue True True\n");
    EXPECT_EQ(cmd("overlay_dump", { { "lo", 4096 }, { "dir", "low" } })["regions"].size(), 3u) << "from page 1";
    // With a folder outside the working folder the regions are still listed, but no file may
    // appear there.
    for (const char* dir : { "/tmp", "../out" }) {
        EXPECT_EQ(cmd("overlay_dump", { { "dir", dir } })["regions"].size(), 2u);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir) / j["regions"][1]["file"].get<std::string>()))
            << dir;
    }
    dirty_ram_set_bitmap_words(nullptr, 0);
}

TEST_F(DebugLayers, OverlaySwitchesAndTheBlockList)
{
    // The quote and the backslash are part of the folder's name, as the quote is of the game id.
    // The status reply must escape them for both to come back unchanged.
    const std::string root = (dir_.path() / "ca\"che\\dir").string();
    std::filesystem::create_directories(root);
    overlay_loader_init(root.c_str(), "GA\"ME", 0);
    json j = cmd("overlay_loader_status");
    EXPECT_EQ(j["cache_dir"], root);
    EXPECT_EQ(j["game_id"], "GA\"ME");
    EXPECT_FALSE(j.contains("checked"));
    EXPECT_EQ(run_line(R"({"cmd":"overlay_native_off","id":9})"), "{\"id\":9,\"ok\":true,\"native_exec\":0}\n\n")
        << "ends with an empty line";
    EXPECT_EQ(overlay_loader_get_native_exec(), 0);
    EXPECT_EQ(cmd("overlay_native_on")["native_exec"], 1);
    EXPECT_EQ(cmd("overlay_diff_on")["diff_mode"], 1);
    EXPECT_EQ(overlay_loader_diff_mode(), 1);
    EXPECT_EQ(cmd("overlay_diff_off")["diff_mode"], 0);
    // The limit is at least 1, so 0 is raised.
    EXPECT_EQ(cmd("overlay_irq_ratelimit", { { "n", 0 } })["ratelimit"], 1);
    EXPECT_EQ(cmd("overlay_irq_suppress_on")["irq_suppress"], 1);
    j = cmd("overlay_irq_suppress_off");
    EXPECT_EQ(j["irq_suppress"], 0);
    EXPECT_EQ(j["was_suppressed"], 0);
    // Only the lower-case word selects the conservative mode. Any other spelling gives normal, and
    // a request without the key is an error.
    EXPECT_EQ(cmd("overlay_native_event_granularity", { { "mode", "Conservative" } })["event_granularity"], "normal");
    EXPECT_EQ(cmd("overlay_native_event_granularity", { { "mode", "conservative" } })["event_granularity"],
        "conservative");
    EXPECT_EQ(g_event_step_conservative, 1);
    // The mode is a global, so it is set back by hand.
    g_event_step_conservative = 0;
    EXPECT_EQ(cmd("overlay_native_event_granularity")["error"], "missing mode (conservative|normal)");

    // Blocks from earlier use are dropped first, so the count below starts at 0.
    cmd("overlay_native_block", { { "clear", 1 } });
    cmd("overlay_native_block", { { "addr", "0x80012340" } });
    // Both spellings name the same physical address, so the second adds nothing and the list shows
    // the physical form.
    j = cmd("overlay_native_block", { { "addr", "0x00012340" } });
    EXPECT_EQ(j["count"], 1);
    EXPECT_EQ(j["blocked"], json({ "0x00012340" }));
    // With both keys the clearing comes first and the address is added afterwards. In the other
    // order the list would end up empty.
    j = cmd("overlay_native_block", { { "clear", 1 }, { "addr", "0x2000" } });
    EXPECT_EQ(j, json({ { "id", 9 }, { "ok", true }, { "count", 1 }, { "hits", 0 }, { "blocked", { "0x00002000" } } }));
    EXPECT_EQ(cmd("overlay_native_block", { { "clear", 1 } })["blocked"], json::array());
    EXPECT_EQ(cmd("overlay_static_entries")["error"],
        "no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)");
    // A path outside the folder gives -1 entries instead of an error. Without a path an empty
    // array goes to overlay_fp.json.
    EXPECT_EQ(cmd("overlay_fp_dump", { { "path", "/tmp/fp.json" } })["entries"], -1);
    EXPECT_EQ(cmd("overlay_fp_dump")["entries"], 0);
    EXPECT_TRUE(parse_with_python("overlay_fp.json").is_array());
    const json status = cmd("autocompile_status");
    EXPECT_EQ(status["autocapture"].size(), 9u);
    EXPECT_TRUE(status["compile"].is_object());
    // These replies depend on the loader's state, so only their success is checked.
    for (const char* name : { "overlay_candidates", "overlay_native_ring", "overlay_shadow_dump", "overlay_shadow_detail",
             "overlay_cps_probe", "overlay_capture_dump", "overlay_rescan" })
        EXPECT_EQ(cmd(name)["ok"], true) << name;
    // The switches changed above and the loader's cache folder are global. Both are put back so
    // that later tests do not see them.
    overlay_controls_reset();
    overlay_loader_reset_for_tests();
}

TEST_F(DebugLayers, AutocompileRunStartsTheProvidersJob)
{
    // An earlier job or command would make the run below start something else, so the state is
    // emptied before and after.
    autocompile_reset_for_tests();
    ASSERT_TRUE(code_provider_init("gcc", 1));
    // The command leaves a file as proof that it ran and prints a result line with all counts at
    // 0. It runs in the scratch folder, where the file is looked for.
    autocompile_configure("echo started > ran.txt; echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'",
        dir_.path().c_str());
    const json j = cmd("autocompile_run");
    EXPECT_EQ(j["started"], 1);
    EXPECT_EQ(j["backend"], code_provider_active()->name);
    // The job runs beside this thread, which has to poll for its end. The loop gives up after 3000
    // waits of 2 ms, about 6 seconds, so a stuck job cannot hang the test.
    for (int i = 0; i < 3000 && autocompile_busy(); i++) {
        autocompile_poll_main();
        plat_sleep_ns(2000000);
    }
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "ran.txt"));
    autocompile_reset_for_tests();
}

} // namespace
