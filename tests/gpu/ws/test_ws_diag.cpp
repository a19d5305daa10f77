// Widescreen diagnostics: the two JSON fragments, wrapped in braces, parsed by Python's json
// (an empty ring; 600 decisions keeping the newest 512); small buffers never written past
// their size; the primitive census dumped as CSV that Python's csv reads, and request names
// outside the working folder refused; the state record of the engine's decisions, with the
// overhang counter GP0 execution keeps and the sprite-backdrop verdict.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/ws/ws_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

// Plants known values in the widescreen module, by calling its note functions, writing its globals
// or drawing GP0 packets, and reads them back through the diagnostic exports. JSON and CSV go
// through Python, so a syntax error fails a test as surely as a wrong value. The backdrop ring and
// the census may already hold records from earlier in the process, so their tests count from the
// sequence number found at the start. Per-frame figures depend on next_frame: a frame's overhang
// count, for instance, is only reported during the frame after it. Tests that write globals
// directly mostly put them back at the end.
class WsDiag : public WsTest {};

// Python's reading of text in braces: the expression printed, or the error.
std::string py_json(const std::string& text, const std::string& expr)
{
    // The expression is pasted into the Python source, while the path travels as an argument and
    // needs no quoting. print puts a space between values and a newline at the end, hence the "\n"
    // closing the expected strings. On failure Python's error text is returned, so the failed
    // comparison shows it.
    ScratchDir dir;
    write_file(dir / "f.json", "{" + text + "}");
    const ProcessRun run = run_process(
        {"python3", "-c", "import json,sys; d=json.load(open(sys.argv[1])); print(" + expr + ")", (dir / "f.json").string()});
    return run.status == 0 ? run.out : "error: " + run.err;
}

TEST_F(WsDiag, BackdropRingAsJson)
{
    std::vector<char> buf(512 * 1024);
    const u32 s0 = psx_ws_backdrop_ring_seq(); // 0 in a fresh process
    const size_t len = psx_ws_backdrop_ring_json(buf.data(), buf.size());
    EXPECT_EQ(len, std::string(buf.data()).size());
    // The exact empty text can only be checked if nothing in this process has noted a decision
    // yet.
    if (s0 == 0)
        EXPECT_STREQ(buf.data(), "\"seq\":0,\"n\":0,\"ents\":[]");
    // The first argument comes back as 'pc', so numbering it from s0 shows which entries survive.
    // Of 600 notes the oldest 88 are overwritten, and the first entry left carries s0 + 88,
    // printed as 00000058 when s0 is 0. The value 0x12345 must come back as its low 16 bits,
    // 0x2345 or 9029.
    for (u32 i = 0; i < 600; i++)
        psx_ws_backdrop_ring_note(s0 + i, 1, 2, -5, 0x12345, 7, -9, 3, 0x80010000u, 0x80020000u);
    psx_ws_backdrop_ring_json(buf.data(), buf.size());
    const u32 first = s0 + 600 - 512;
    EXPECT_EQ(py_json(buf.data(), "d['seq'], d['n'], len(d['ents']), d['ents'][0]['pc'], d['ents'][0]['fin'], "
                                  "d['ents'][-1]['base'], d['ents'][0]['o']"),
              std::to_string(s0 + 600) + " 512 512 " + [&] {
                  char pc[16];
                  std::snprintf(pc, sizeof pc, "%08x", first);
                  return std::string(pc);
              }() + " " + std::to_string(s16(0x2345)) + " 80010000 -5\n");
    // Small buffers: never past size, always terminated, the closing bracket when it fits.
    for (size_t size : {0, 1, 2, 20, 199, 200, 201, 230, 400, 1000}) {
        // The 16 bytes beyond the stated size keep the 0x5A fill unless the writer runs over.
        std::vector<char> small(size + 16, '\x5A');
        const size_t n = psx_ws_backdrop_ring_json(small.data(), size);
        for (size_t i = size; i < small.size(); i++)
            ASSERT_EQ(small[i], '\x5A') << size;
        // With size 0 there is no room even for the terminator, so only the untouched fill is
        // checked.
        if (size) {
            EXPECT_LT(n, size);
            EXPECT_EQ(small[n], '\0') << size;
        }
        if (size >= 400)
            EXPECT_EQ(small[n - 1], ']') << size;
    }
}

TEST_F(WsDiag, HudGroupsAsJson)
{
    // The prepass list is filled by hand, without walking an ordering table. Each item differs in
    // what the text derives from it: opcodes 0x2C, 0x2C and 0x64 must give families 1, 1 and 2,
    // and tops 100, -30 and 100 must give bands 4, 0 and 4, the item above the screen landing in
    // band 0.
    ws_ui_prepass_count = 3;
    for (u32 i = 0; i < 3; i++) {
        WsUiItem& it = ws_ui_prepass[i];
        it = WsUiItem{};
        it.g = WsUiGroupItem{0x1000u + i, 10 * s32(i), 8, 0, 0, 160, s32(i ? 0 : 0)};
        it.op = i == 2 ? 0x64 : 0x2C;
        it.top = i == 1 ? -30 : 100;
        it.height = 16;
        it.source_key = 0x80010000u + 4 * i;
    }
    ws_ui_rankdrop_count = 1;
    ws_ui_rankdrop[0] = WsRankDrop{0x64, 7, 1, 2, 3, 4};
    std::vector<char> buf(512 * 1024);
    psx_ws_ui_groups_json(buf.data(), buf.size());
    EXPECT_EQ(py_json(buf.data(), "d['n'], d['join_gap'], d['rank'], d['disp_w'], [i['band'] for i in d['items']], "
                                  "[i['family'] for i in d['items']], d['items'][2]['op'], d['rank_dropped'][0]['rank'], "
                                  "len(d['stale_why'])"),
              "3 24 -1 320 [4, 0, 4] [1, 1, 2] 64 7 5\n");
    // Once the text is within 220 of the end no item is written, but the list still closes.
    const std::string full = buf.data();
    // The opening "items":[ is 9 characters long, so this size leaves exactly 220 bytes once the
    // bracket is written. That is the boundary at which the first item must already be left out.
    const size_t size = full.find("\"items\":[") + 9 + 220;
    std::vector<char> small(size + 16, '\x5A');
    const size_t n = psx_ws_ui_groups_json(small.data(), size);
    for (size_t i = size; i < small.size(); i++)
        ASSERT_EQ(small[i], '\x5A');
    EXPECT_EQ(std::string(small.data(), n), full.substr(0, size - 220) + "]");
    EXPECT_EQ(py_json(small.data(), "len(d['items'])"), "0\n");
    // Empties the hand-made lists so that later tests do not find them.
    ws_ui_prepass_count = 0;
    ws_ui_rankdrop_count = 0;
}

TEST_F(WsDiag, SmallQueriesAndTheFiltersFrameSnapshot)
{
    u32 out[18];
    // The fill is a value the query would not produce by chance, so a write for an unknown site
    // would show.
    std::fill(out, out + 18, 0xEEEEEEEEu);
    EXPECT_EQ(gpu_ws_get_aspect_cone_site_debug(0x80123450u, out), 0);
    EXPECT_EQ(out[0], 0xEEEEEEEEu) << "nothing written for an unknown site";
    EXPECT_EQ(gpu_ws_get_aspect_cone_site_debug(0x80123450u, nullptr), 0);
    // The site is registered by its uncached address 0xA0123450, looked up as 0x00123450 and
    // reported as 0x80123450: the three forms name the same physical memory and must match as one
    // site.
    const u32 addr = 0xA0123450u, word = 0x28420140u;
    const s32 threshold = 100;
    const u8 reg = 2;
    gpu_ws_set_aspect_cone(&addr, &word, &threshold, &reg, &reg, &reg, &reg, &reg, 1, 0, 0, 0, 0, nullptr, nullptr,
                           nullptr);
    ASSERT_EQ(gpu_ws_get_aspect_cone_site_debug(0x00123450u, out), 1);
    EXPECT_EQ(out[0], 0x80123450u);
    EXPECT_EQ(std::count(out + 2, out + 18, 0u), 16);
    ws_prim_filter.matches = 7;
    ws_prim_filter.tagged_matches = 3;
    // The snapshot returns the tagged count, keeps the full count as latched_matches and restarts
    // both. A second call without new matches therefore returns 0.
    EXPECT_EQ(psx_ws_dbg_gate_frame_snapshot(), 3u);
    EXPECT_EQ(ws_prim_filter.latched_matches, 7u);
    EXPECT_EQ(ws_prim_filter.matches, 0u);
    EXPECT_EQ(psx_ws_dbg_gate_frame_snapshot(), 0u);
    EXPECT_EQ(gpu_ws_native_wide_nclip_rescues(), ws_nclip_rescues);
}

TEST_F(WsDiag, CensusDumpsFramesAsCsvInsideTheWorkingFolder)
{
    ScratchDir dir;
    // The dump takes only names relative to the working folder, so the test moves into a scratch
    // folder. The working folder belongs to the whole process and has to be restored at the end.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // Holds only while the census has recorded nothing: a dump without records returns 0 and
    // creates no file.
    if (gpu_ws_census_seq() == 0) {
        EXPECT_EQ(gpu_ws_census_dump(0, ~0u, "never.csv"), 0u);
        EXPECT_FALSE(std::filesystem::exists(dir / "never.csv"));
    }
    gpu_ws_census_set(1);
    const u32 f = u32(s_frame_count);
    const u64 seq0 = gpu_ws_census_seq();
    auto rect = [](u32 xy) {
        // A plain rectangle takes three words: command with colour, position as y << 16 | x, and
        // size, here 8 by 8. The position 0x00100020 is x 32, y 16, which is the first CSV row.
        gpu_write_gp0(0x60FF0000u);
        gpu_write_gp0(xy);
        gpu_write_gp0(0x00080008u);
    };
    rect(0x00100020u);
    next_frame();
    rect(0x00300040u);
    gpu_write_gp0(0xE1000000u); // not a drawing command: no record
    rect(0x00500060u);
    gpu_ws_census_set(0);
    // Drawn after the census is switched off, so it must not raise the sequence number, which
    // stays at seq0 + 3.
    rect(0x00700080u);
    EXPECT_EQ(gpu_ws_census_seq(), seq0 + 3);
    // Both ends of the frame range are included: f to f gives the one rectangle of the first
    // frame, f to f + 1 all three. A refused name returns u32(-1), distinct from 0 for no records,
    // and any ".." is refused even where the path would end up inside the folder.
    EXPECT_EQ(gpu_ws_census_dump(f, f, "one.csv"), 1u);
    EXPECT_EQ(gpu_ws_census_dump(f, f + 1, "sub/../both.csv"), u32(-1)) << "a .. part";
    EXPECT_EQ(gpu_ws_census_dump(f, f + 1, (dir / "abs.csv").c_str()), u32(-1)) << "an absolute name";
    EXPECT_EQ(gpu_ws_census_dump(f, f + 1, "both.csv"), 3u);
    const ProcessRun run = run_process(
        {"python3", "-c",
         "import csv,sys; r=list(csv.DictReader(open(sys.argv[1]))); "
         "print(len(r), [x['x'] for x in r], [x['y'] for x in r], r[0]['opcode'], r[0]['frame'] == sys.argv[2], "
         "r[2]['frame'] == str(int(sys.argv[2]) + 1), sorted(r[0].keys()) == sorted('frame,src_addr,cam_x,cam_y,x,y,"
         "xmin,xmax,base_x,opcode,tagged'.split(',')))",
         (dir / "both.csv").string(), std::to_string(f)});
    EXPECT_EQ(run.out, "3 ['32', '64', '96'] ['16', '48', '80'] 0x60 True True True\n") << run.err;
    std::filesystem::current_path(before);
}

} // namespace

TEST_F(WsDiag, StateRecordReportsTheEnginesDecisions)
{
    gpu_ws_get_debug(nullptr);
    GpuWsDebug d;
    // Filled with 0x5A so that a field the call leaves unwritten cannot pass for the expected 0.
    std::memset(&d, 0x5A, sizeof d);
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.configured, 0);
    EXPECT_EQ(d.active, 0);
    EXPECT_EQ(d.squash[0], 1);
    EXPECT_EQ(d.squash[1], 1);
    EXPECT_EQ(d.view_anchor, 0);
    EXPECT_EQ(d.view_left, 0) << "no view: its fields stay 0";
    EXPECT_EQ(d.cur_frame, u64(s_frame_count));
    EXPECT_EQ(d.backdrop.evaluations, 0u);

    // Native wide at 16:9 with an anchored view 20 pixels from the level's left bound.
    constexpr u32 k_cam = 0x80100000u, k_min = 0x80100002u, k_max = 0x80100004u, k_active = 0x80100006u;
    // At 16:9 each side gains 53 pixels, 106 in all. With the camera at 20 and the left bound at 0
    // only 20 can be shown on the left, so the other 33 move to the right: 53 + 33 = 86, and the
    // view shift is -33. No padding is needed because the right bound is far away.
    native_wide(16, 9);
    gpu_ws_set_view_anchor(k_cam, k_min, k_max, k_active);
    psx_write_half(k_min, 0);
    psx_write_half(k_max, 1000);
    psx_write_half(k_cam, 20);
    psx_write_byte(k_active, 1);
    gpu_ws_bg2d_set_host_arena(0x80130000u, 64);
    // Two frames of projections: 9 vertices, then 3; a shaded triangle drawn in the second.
    next_frame();
    for (int k = 0; k < 3; k++)
        psx_ws_note_gte_project(3);
    next_frame();
    psx_ws_note_gte_project(3);
    // A shaded triangle: this word holds the first colour, then vertices and colours alternate,
    // giving the corners (0,0), (16,0) and (0,16). Drawn after projections in the same frame, it
    // makes this the last 3D frame. The vertex count reported is still the finished frame's 9, not
    // the current 3.
    gpu_write_gp0(0x30000000u);
    for (u32 w : {0x00000000u, 0u, 0x00000010u, 0u, 0x00100000u})
        gpu_write_gp0(w);
    ws_view_sample();
    // Differing values, so that a field filled from the wrong global shows up.
    ws_ui_prepass_rank = 7;
    ws_aspect_cone_counters[0] = 11;
    ws_aspect_cone_counters[7] = 18;
    ws_aspect_cone_queue_highwater[2] = 5;
    ws_angle_calls = 21;
    ws_angle_max_widened = 900;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.mode, 2);
    EXPECT_EQ(d.configured, 0) << "native wide squashes nothing";
    EXPECT_EQ(d.active, 0);
    EXPECT_EQ(d.nw_extra, 106);
    EXPECT_EQ(d.x_margin, psx_ws_x_margin());
    EXPECT_EQ(d.view_anchor, 1);
    EXPECT_EQ(d.view_left, 20);
    EXPECT_EQ(d.view_right, 86);
    EXPECT_EQ(d.view_shift, -33);
    EXPECT_EQ(d.view_padding[0], 0);
    EXPECT_EQ(d.bg2d_generations, g_bg2d_host_generation);
    EXPECT_EQ(d.cur_frame, u64(s_frame_count));
    EXPECT_EQ(d.last_3d_frame, u32(s_frame_count));
    EXPECT_EQ(d.gte_verts, 9u);
    EXPECT_EQ(d.auto_ui.ot_rank, 7);
    EXPECT_EQ(d.aspect_cone.counters[0], 11u);
    EXPECT_EQ(d.aspect_cone.counters[7], 18u);
    EXPECT_EQ(d.aspect_cone.queue_highwater[2], 5u);
    EXPECT_EQ(d.terrain_angle.calls, 21u);
    EXPECT_EQ(d.terrain_angle.max_widened, 900u);
    // 0xFFFF is the internal mark for no rank and must be reported as -1.
    ws_ui_prepass_rank = 0xFFFF;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.auto_ui.ot_rank, -1) << "no prepass rank";
    std::memset(ws_aspect_cone_counters, 0, sizeof ws_aspect_cone_counters);
    std::memset(ws_aspect_cone_queue_highwater, 0, sizeof ws_aspect_cone_queue_highwater);
    ws_angle_calls = 0;
    ws_angle_max_widened = 0;

    // The same record in squash mode: 4/3 divided by 16/9 is 3/4, and the extra width and the
    // anchor now read 0.
    squash(16, 9);
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.configured, 1);
    EXPECT_EQ(d.active, 1);
    EXPECT_EQ(d.squash[0], 3);
    EXPECT_EQ(d.squash[1], 4);
    EXPECT_EQ(d.nw_extra, 0);
    EXPECT_EQ(d.view_anchor, 0);
}

TEST_F(WsDiag, StateRecordCountsOverhangingPolygonsAndShowsTheBackdropVerdict)
{
    // Flat triangles from x0 to x1 on the 320-pixel display.
    auto triangle = [](s32 x0, s32 x1) {
        // The mask keeps a negative x out of the y half of the word: -25 becomes 0xFFE7 with y 0.
        for (u32 w : {0x20000000u, u32(x0) & 0xFFFFu, u32(x1) & 0xFFFFu, 10u << 16 | (u32(x0) & 0xFFFFu)})
            gpu_write_gp0(w);
    };
    // An overhang frame needs four such triangles, and a sustained one needs the frame before it
    // to qualify too. The count lags by a frame, so 3, 4, 4, 0, 0 triangles read as 0, 3, 4, 4, 0,
    // while the sustained stamp is already set within the second qualifying frame.
    struct Frame {
        const char* name;
        int over;      // triangles reaching past -24 or past 320 + 24, alternately
        u32 ovh_prims; // the previous frame's count, then
        int sustained; // the frame becomes the last sustained overhang frame
    };
    const Frame frames[] = {
        {"three overhang (two more end at -24 and 344)", 3, 0, 0},
        {"four: an overhang frame", 4, 3, 0},
        {"four again: sustained", 4, 4, 1},
        {"none", 0, 4, 0},
        {"none again", 0, 0, 0},
    };
    u32 sustained = ws_sust_ovh_stamp;
    for (const Frame& f : frames) {
        next_frame();
        // These two end exactly on the limits and must not count; one pixel further, at -25 or
        // 345, does.
        triangle(-24, 10);
        triangle(300, 344);
        for (int k = 0; k < f.over; k++)
            triangle(k % 2 ? 300 : -25, k % 2 ? 345 : 10);
        if (f.sustained)
            sustained = u32(s_frame_count);
        GpuWsDebug d;
        gpu_ws_get_debug(&d);
        EXPECT_EQ(d.ovh_prims, f.ovh_prims) << f.name;
        EXPECT_EQ(d.last_ovh_frame, sustained) << f.name;
    }

    // Native wide, two frames in a row whose textured rectangle covers the 4:3 picture but
    // neither margin: judged at the polygon after it, and without one at the next frame's start.
    native_wide(16, 9);
    for (int k = 0; k < 2; k++) {
        next_frame();
        for (u32 w : {0x64808080u, 0u, 0u, 240u << 16 | 320u})
            gpu_write_gp0(w);
        if (k == 0)
            triangle(100, 120);
    }
    // Taken before the frame advances, because the second verdict is reached in the next frame but
    // must carry the number of the frame it judged.
    const u32 found = u32(s_frame_count);
    next_frame();
    triangle(100, 120);
    GpuWsDebug d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.backdrop.veto, 1);
    EXPECT_EQ(d.backdrop.eval_frame, found);
    EXPECT_EQ(d.backdrop.rects, 1u);
    EXPECT_EQ(d.backdrop.full, 1);
    EXPECT_EQ(d.backdrop.short_, 1);
    EXPECT_EQ(d.backdrop.x[0], 0);
    EXPECT_EQ(d.backdrop.x[1], 320);
    EXPECT_EQ(d.backdrop.reveal, 53);
    EXPECT_EQ(d.backdrop.canon_pct, 100u);
    EXPECT_EQ(d.backdrop.left_pct, 0u);
    EXPECT_EQ(d.backdrop.right_pct, 0u);
    EXPECT_EQ(d.backdrop.last_short, found);
    EXPECT_EQ(d.backdrop.evaluations, 2u);
    EXPECT_EQ(d.backdrop.short_frames, 2u);
    // One frame has already passed since the finding, so six more make seven. The veto lapses, but
    // the last evaluation stays readable.
    next_frame(6);
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.backdrop.veto, 0) << "7 frames after the last finding";
    EXPECT_EQ(d.backdrop.eval_frame, found);
}
