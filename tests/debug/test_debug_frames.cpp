// The frame history and display ring on a reset machine: frames recorded as the host frame
// records them (the recorder, then the count moves on), read back through the commands.
#include <fstream>
#include <string>

#include "debug/debug_server.h"
#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu.h"
#include "tests/debug/debug_test_util.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

// Plays the host's part in the frame loop so that the debug commands have frames to answer from.
// SetUp() brings the machine up, hands over the CPU and allocates the frame buffers, which has to
// happen before record() is first called. record() stores the machine's present state under
// s_frame_count and then raises the count, so a display mode or a snapshot window must be set
// before the frame meant to show it. The tests then ask for those frames by number, at the edges
// of what is held as well as inside.
class FrameHistory : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        debug_server_set_cpu(&cpu);
        ASSERT_TRUE(debug_frames_alloc());
        // From zero, a frame's number is also its place in the recording: record(5) makes frames 0
        // to 4 and leaves the count at 5.
        s_frame_count = 0;
    }
    void TearDown() override
    {
        // The pointer is withdrawn while the machine still stands; the base class takes it down
        // next.
        debug_server_set_cpu(nullptr);
        MachineTest::TearDown();
    }
    static void record(u64 frames)
    {
        for (u64 i = 0; i < frames; i++) {
            // The recorder uses the count as it stands, so raising it first would number the first
            // frame 1.
            debug_server_record_frame();
            s_frame_count++;
        }
    }
    // A 320x240 picture at the top of VRAM, 24-bit when asked, 480 lines interlaced when asked.
    static void show_display(bool depth24, bool tall)
    {
        gpu_write_gp1(0x03000000u);
        gpu_write_gp1(0x05000000u);
        // At this width a pixel takes 8 video clocks, so the line runs from 0x260 (608) to 608 +
        // 2560 = 3168. The end goes in from bit 12.
        gpu_write_gp1(0x06000000u | 0x260u | (0x260u + 320u * 8u) << 12);
        gpu_write_gp1(0x07000000u | 16u | (16u + 240u) << 10);
        // Mode 1 is 320 pixels wide. 0x10 selects 24-bit colour; 0x24 is the 480-line bit 0x04
        // with the interlace bit 0x20.
        gpu_write_gp1(0x08000001u | (depth24 ? 0x10u : 0u) | (tall ? 0x24u : 0u));
    }
};

std::string read_file(const std::filesystem::path& p)
{
    // Binary mode keeps the length equal to the file's size on disk.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(FrameHistory, CountsOldestAndRanges)
{
    EXPECT_EQ(run_json("history"), nlohmann::json::parse(R"({"id":0,"ok":true,"count":0,"oldest":0,"newest":0})"));
    // One frame more than the history holds, so frame 36000 pushes out frame 0. The count gives
    // the frames recorded, not those still held.
    record(36001);
    const nlohmann::json h = run_json("history");
    EXPECT_EQ(h["count"], 36001);
    EXPECT_EQ(h["oldest"], 1);
    EXPECT_EQ(h["newest"], 36000);
    EXPECT_EQ(run_json(R"({"cmd":"get_frame","frame":0})")["error"], "frame not in buffer");
    const nlohmann::json f = run_json(R"({"cmd":"get_frame","frame":36000})");
    EXPECT_EQ(f["frame"], 36000);
    EXPECT_EQ(f["total_dispatches"], 36000);
    EXPECT_EQ(f["verify_pass"], -1);
    // Both ends are included: 10 to 210 is 201 frames and refused, 10 to 209 is exactly 200.
    EXPECT_EQ(run_json(R"({"cmd":"frame_range","start":10,"end":210})")["error"], "max 200 frames per request");
    EXPECT_EQ(run_json(R"({"cmd":"frame_range","start":10,"end":209})")["frames"].size(), 200u);
    EXPECT_EQ(run_json(R"({"cmd":"frame_range","start":10,"end":9})")["frames"].size(), 0u);
    EXPECT_EQ(run_json(R"({"cmd":"frame_range","start":10})")["error"], "missing start/end");
    // A frame no longer held keeps its place in the list, so entry k is still frame start + k. The
    // time series marks the gap with null.
    const nlohmann::json r = run_json(R"({"cmd":"frame_range","start":0,"end":1})")["frames"];
    EXPECT_EQ(r[0], nlohmann::json::parse(R"({"frame":0,"available":false})"));
    EXPECT_EQ(r[1]["frame"], 1);
    const nlohmann::json ts = run_json(R"({"cmd":"frame_timeseries","start":0,"end":1})")["ts"];
    EXPECT_TRUE(ts[0].is_null());
    EXPECT_EQ(ts[1]["f"], 1);
    EXPECT_EQ(run_json("first_failure"),
        nlohmann::json::parse(R"({"id":0,"ok":true,"frame":-1,"message":"no failures found"})"));
}

TEST_F(FrameHistory, SnapshotWindows)
{
    // Each byte equals the low byte of its address, so the hex that comes back tells where it was
    // read.
    for (u32 i = 0; i < 256; i++)
        psx_write_byte(0x80001000u + i, u8(i));
    // The same address as a number, as hexadecimal text, and a quoted "1000" read as hexadecimal.
    for (const char* addr : { "4096", "\"0x1000\"", "\"1000\"" }) {
        const nlohmann::json s = run_json(std::string(R"({"cmd":"set_snapshot","slot":1,"addr":)") + addr + "}");
        EXPECT_EQ(s["addr"], "0x00001000") << addr;
    }
    EXPECT_EQ(run_json(R"({"cmd":"set_snapshot","slot":4,"addr":1})")["error"], "invalid slot (0-3)");
    EXPECT_EQ(run_json(R"({"cmd":"set_snapshot","slot":0})")["error"], "missing addr");
    EXPECT_EQ(run_json("get_snapshots")["snapshots"][1], nlohmann::json::parse(R"({"slot":1,"addr":"0x00001000","active":1})"));
    // The window's bytes are copied as the frame is recorded, so the slot has to be set by now.
    record(1);
    struct {
        const char* request;
        const char* hex; // null: refused
    } const cases[] = {
        { R"({"cmd":"read_frame_ram","frame":0,"addr":"1004","len":0})", "04" },
        { R"({"cmd":"read_frame_ram","frame":0,"addr":"0x107E","len":2})", "7e7f" },
        { R"({"cmd":"read_frame_ram","frame":0,"addr":"0x107F","len":2})", nullptr },
        { R"({"cmd":"read_frame_ram","frame":0,"addr":"0x0FFF","len":1})", nullptr },
    };
    for (const auto& c : cases) {
        const nlohmann::json j = run_json(c.request);
        if (c.hex)
            EXPECT_EQ(j["hex"], c.hex) << c.request;
        else
            EXPECT_EQ(j["error"], "address not in any snapshot region for this frame") << c.request;
    }
    // 500 is cut to the window's 128 bytes, which are 256 digits.
    EXPECT_EQ(run_json(R"({"cmd":"read_frame_ram","frame":0,"addr":"1000","len":500})")["hex"].get<std::string>().size(), 256u);
    EXPECT_EQ(run_json(R"({"cmd":"read_frame_ram","frame":0})")["error"], "missing addr");
    EXPECT_EQ(run_json(R"({"cmd":"read_frame_ram","frame":1,"addr":"1000"})")["error"], "frame not in buffer");
    // Address 0 switches the slot off.
    run_json(R"({"cmd":"set_snapshot","slot":1,"addr":0})");
    EXPECT_EQ(run_json("get_snapshots")["snapshots"][1]["active"], 0);
}

TEST_F(FrameHistory, DisplayRingPicturesAndRefusals)
{
    const ScratchDir dir;
    // The commands take paths relative to the working folder, so the test moves into the scratch
    // folder and returns at its end.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(run_json(R"({"cmd":"display_ring_get","frame":0})")["error"], "missing path");
    show_display(true, false);
    record(1);
    EXPECT_EQ(run_json(R"({"cmd":"display_ring_get","frame":0,"path":"a.png"})")["error"],
        "frame is 24bpp scanout (unsupported)");
    const nlohmann::json aux = run_json(R"({"cmd":"display_ring_aux","frame":0,"path":"a.vram"})");
    // VRAM is 1024 x 512 words, which makes 1048576 bytes.
    EXPECT_EQ(aux["vram_words"], 524288) << "a 24-bit frame's VRAM is still written";
    EXPECT_EQ(read_file(dir / "a.vram").size(), 1048576u);
    show_display(false, true);
    // The expected height is taken from the GPU, so the check follows whatever the display mode
    // gives.
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    record(1);
    const nlohmann::json tall = run_json(R"({"cmd":"display_ring_get","frame":1,"path":"tall.png"})");
    EXPECT_EQ(tall["height"], info.height > 256 ? 256 : info.height) << "a tall display is cut to 256 lines";
    EXPECT_EQ(tall["width"], 320);
    EXPECT_EQ(run_json(R"({"cmd":"display_ring_get","frame":5,"path":"b.png"})")["error"], "frame not in display ring");
    const nlohmann::json st = run_json("display_ring_stats");
    EXPECT_EQ(st["valid"], 2);
    EXPECT_EQ(st["newest_frame"], 1);
    // A link inside the folder that leads to the root: the path through it looks local, and
    // resolving the link is what shows that it leaves.
    std::filesystem::create_directory_symlink("/", dir / "root");
    // An absolute path, a step up and the link. Frame 1 is held, so the path alone is the ground
    // for refusal.
    for (const char* path : { "/tmp/debug_abs.png", "../debug_up.png", "root/tmp/debug_link.png" })
        EXPECT_EQ(run_json(std::string(R"({"cmd":"display_ring_aux","frame":1,"path":")") + path + "\"}")["error"],
            "path outside the working folder") << path;
    EXPECT_EQ(run_json(R"({"cmd":"display_ring_aux","frame":1,"path":""})")["error"], "cannot open file");
    EXPECT_EQ(run_json(R"({"cmd":"display_ring_aux","frame":1,"path":"no_such_folder/a.vram"})")["error"],
        "cannot open file") << "a file that cannot be made inside keeps the command's own text";
    EXPECT_FALSE(std::filesystem::exists("/tmp/debug_link.png"));
    std::filesystem::current_path(old);
}

TEST_F(FrameHistory, FreezeDumpSectionParses)
{
    const ScratchDir dir;
    // The dump hands its text over in pieces with a length, so they are appended by length and
    // joined here. put() is static because a plain function pointer is wanted; the context brings
    // the object back.
    struct Sink {
        std::string text;
        static void put(void* ctx, const char* t, unsigned n) { static_cast<Sink*>(ctx)->text.append(t, n); }
    };
    Sink none;
    debug_server_freeze_dump_frame_history_json(Sink::put, &none, 10);
    EXPECT_EQ(none.text, "[]");
    record(5);
    // More than is held, fewer, and none: with five frames recorded these give 5, 3 and 0 entries.
    for (u32 ask : { 10u, 3u, 0u }) {
        Sink s;
        debug_server_freeze_dump_frame_history_json(Sink::put, &s, ask);
        // The stream is a temporary, so it is closed at the end of this statement and the file is
        // complete before Python opens it.
        std::ofstream(dir / "section.json") << s.text;
        const nlohmann::json j = parse_with_python(dir / "section.json");
        ASSERT_TRUE(j.is_array());
        EXPECT_EQ(j.size(), ask > 5 ? 5u : ask);
        if (ask == 3) {
            // The newest three of frames 0 to 4 are 2, 3 and 4, listed oldest first.
            EXPECT_EQ(j[0]["frame"], 2);
            EXPECT_EQ(j[2]["last_func"], "(no tracking)");
        }
    }
}

TEST_F(FrameHistory, FmvQuietOnlyCounts)
{
    ASSERT_EQ(debug_server_set_fmv_quiet(1), 1);
    record(3);
    // Quiet is switched off after the three frames, so the requests below run in the normal state
    // while those frames have no record.
    debug_server_set_fmv_quiet(0);
    EXPECT_EQ(run_json("history")["count"], 3);
    EXPECT_EQ(run_json(R"({"cmd":"get_frame","frame":1})")["error"], "frame record mismatch")
        << "a frame counted but not recorded is never shown from an older record";
}
