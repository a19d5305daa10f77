// corvane booting discs the tests make (xorriso, a SYSTEM.CNF naming the boot_run guest
// program) on the project BIOS, headless: the boot's lines in their order, the video
// standard from the disc's region, the normal end with its exit trace and PSX_EXIT_HALT,
// PSX_LOAD_SLOT and PSX_PARITY_WATCH, the lobby rematch loop scripted through the lobby
// and launcher stand-ins, and the render thread with frame generation started by the first
// host frame (refused once per process on the software renderer).
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/media/disc/disc_boot_exe.h"
#include "tests/host/startup/boot_tree.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/xvfb_display.h"

namespace fs = std::filesystem;

TEST(BootRun, BootLinesVideoStandardAndNormalEnd)
{
    BootTree t;
    struct Case {
        const char* boot_line; // SYSTEM.CNF's BOOT line
        const char* file;      // the program's name on the disc
        const char* region_line;
        const char* pacing;
        const char* video;
    } cases[] = {
        {"BOOT = cdrom:\\SLES_123.45;1", "SLES_123.45", "corvane: disc region PAL (serial SLES-12345)\n",
         "corvane: guest video standard PAL: pacing 50.00 Hz\n", "video PAL\n"},
        {"BOOT=CdRoM:SLUS_990.01;1", "SLUS_990.01", "corvane: disc region NTSC-U (serial SLUS-99001)\n",
         nullptr, "video NTSC\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boot_line);
        const fs::path disc = t.make_disc(c.file, c.boot_line, 3);
        const ProcessRun r = t.run({t.corvane().string(), "--headless", "--disc", disc.string()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<std::string> order = {
            "corvane runtime: loading BIOS from " + t.bios().string() + "\n",
            c.region_line,
            std::string("corvane: text image guard armed (0x80010000..0x"),
            std::string(", disc ") + c.file + ")\n",
            "corvane runtime: executing from PC=0xBFC00000\n",
            "corvane: thread scheduler = ",
            c.video,
            "boot_run done\n",
            "corvane runtime: execution completed, PC=0x",
            "corvane runtime: [slice diag] slice_fired=",
        };
        if (c.pacing)
            order.insert(order.begin() + 2, c.pacing);
        else
            EXPECT_EQ(r.out.find("guest video standard PAL"), std::string::npos) << r.out;
        expect_lines_in_order(r.out, order);
        EXPECT_EQ(r.out.find(" (rematch)"), std::string::npos);
        EXPECT_EQ(r.out.find("rematch BIOS activated"), std::string::npos);
    }
    // An empty drive: NTSC, no region; the BIOS waits for a disc until SIGTERM ends the run
    // the normal way.
    const ProcessRun empty = t.run({"timeout", "--preserve-status", "-s", "TERM", "3", t.corvane().string(),
                                    "--headless"});
    EXPECT_EQ(empty.status, 0) << empty.out << empty.err;
    EXPECT_NE(empty.out.find("corvane runtime: executing from PC=0xBFC00000\n"), std::string::npos) << empty.out;
    EXPECT_EQ(empty.out.find("disc region"), std::string::npos) << empty.out;
    EXPECT_EQ(empty.out.find("guest video standard PAL"), std::string::npos) << empty.out;
}

// The exit trace parsed by Python's json: nothing traced (an empty tail) and 40 stack words
// about the final sp; PSX_EXIT_HALT then makes the same end a fatal halt.
TEST(BootRun, ExitTraceAndExitHalt)
{
    BootTree t;
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2);
    const ProcessRun r = t.run({t.corvane().string(), "--headless", "--disc", disc.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const fs::path trace = t.work() / "psx_cps_exit_trace.json";
    const ProcessRun check = run_process({"python3", "-c",
                                          "import json,sys\n"
                                          "d=json.load(open(sys.argv[1]))\n"
                                          "sp=int(d['final_sp'],16)&~3\n"
                                          "addrs=[int(w['addr'],16) for w in d['stack']]\n"
                                          "assert addrs==[sp-64+4*i for i in range(40)],addrs\n"
                                          "print(len(d['tail']),len(d['stack']),d['fntrace_seq'])\n",
                                          trace.string()});
    EXPECT_EQ(check.out, "0 40 0\n") << check.err;
    EXPECT_EQ(check.status, 0) << check.err;

    fs::remove(trace);
    const ProcessRun halt = t.run({t.corvane().string(), "--headless", "--disc", disc.string()}, {"PSX_EXIT_HALT=1"});
    EXPECT_EQ(halt.status, 1) << halt.out << halt.err;
    EXPECT_TRUE(fs::exists(trace)) << "the trace comes before the halt";
    EXPECT_EQ(halt.out.find("execution completed"), std::string::npos) << halt.out;
}

// With a game configuration (a load address): PSX_LOAD_SLOT within 0..11 is staged, outside
// it ignored without a word; the parity trace keeps the first six watched addresses.
TEST(BootRun, LoadSlotAndParityWatch)
{
    BootTree t;
    write_file(t.bin() / "game.toml", std::string("[game]\nname = \"Boot Game\"\nexe = \"m.exe\"\n"
                                                  "load_address = \"0x80010000\"\ntext_size = \"0x1000\"\n"
                                                  "[recompiler]\nseeds = \"s\"\n"));
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2);
    const std::vector<std::string> argv = {t.corvane().string(), "--headless", "--disc", disc.string()};
    const ProcessRun twelve = t.run(argv, {"PSX_LOAD_SLOT=12"});
    EXPECT_EQ(twelve.status, 0) << twelve.err;
    EXPECT_EQ(twelve.out.find("PSX_LOAD_SLOT"), std::string::npos) << twelve.out;
    const ProcessRun three = t.run(argv, {"PSX_LOAD_SLOT=3", "PSX_PARITY_TRACE=1",
                                          "PSX_PARITY_WATCH=0x80010000,0x80010004,,0x80010008,0x8001000C,"
                                          "0x80010010,0x80010014,0x80010018"});
    EXPECT_EQ(three.status, 0) << three.err;
    EXPECT_NE(three.out.find("corvane: PSX_LOAD_SLOT=3 staged\n"), std::string::npos) << three.out;
    EXPECT_NE(three.out.find("corvane: parity trace ARMED tcb=0xA000E35C trigger=0x800CD3F8 (6 watch)\n"),
              std::string::npos)
        << three.out;
}

// Twenty lobby matches of a few frames each in a hidden window, the launcher started again
// after every one; then the launcher is closed (its script ends) and the process ends with
// status 0. Each rematch boots again with the BIOS activation line and its own window, audio
// and controllers; the cards were written by the teardown.
TEST(BootRun, LobbyRematchLoop)
{
    BootTree t;
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 0);
    std::string results = "0";
    for (int i = 1; i < 20; i++)
        results += ",0";
    std::string error;
    const std::string display = xvfb_display(&error);
    ASSERT_FALSE(display.empty()) << error;
    const ProcessRun r = t.run({t.corvane().string(), "--hidden-window", "--renderer", "software", "--disc",
                                disc.string(), "--memcard-dir", "cards"},
                               {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=software",
                                "PSX_TEST_LOBBY_MATCH=1", "PSX_TEST_LOBBY_FRAMES=3",
                                "PSX_TEST_LAUNCHER_RESULTS=" + results, "PSX_RENDER_THREAD=1", "PSX_FRAME_GEN=1",
                                // the software renderer chosen in the launcher, as --renderer chose it
                                "PSX_TEST_LAUNCHER_SETTINGS=renderer_index=0"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The software renderer gets no render thread: said once per process, not per match.
    EXPECT_EQ(occurrences(r.out, "corvane: render thread requested but not started (needs the OpenGL backend "
                                 "without netplay, frame interpolation or a 24-bit display)\n"),
              1) << r.out;
    EXPECT_EQ(occurrences(r.out, "corvane: Smooth motion (frame generation) needs the render thread; off\n"), 1);
    // Window, audio and controllers are made again for every match.
    EXPECT_EQ(occurrences(r.out, "corvane: renderer backend requested: software\n"), 21) << r.out;
    EXPECT_EQ(occurrences(r.out, "corvane runtime: loading BIOS from "), 21) << r.out;
    EXPECT_EQ(occurrences(r.out, ".BIN (rematch)\n"), 20);
    EXPECT_EQ(occurrences(r.out, "corvane: rematch BIOS activated id="), 20);
    EXPECT_EQ(occurrences(r.out, "corvane: rematch from lobby (netplay=0)\n"), 20);
    EXPECT_EQ(r.out.find("execution completed"), std::string::npos) << "a lobby match never ends normally";
    EXPECT_TRUE(fs::exists(t.bin() / "cards" / "card1.mcd")) << r.out;
}

// A hidden OpenGL run with the render thread and frame generation asked for: both start on
// the first frame, once, and the program's frames run to its end on the render thread.
TEST(BootRun, RenderThreadAndFrameGenerationStartOnOpenGl)
{
    BootTree t;
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 30);
    std::string error;
    const std::string display = xvfb_display(&error);
    ASSERT_FALSE(display.empty()) << error;
    const ProcessRun r = t.run({t.corvane().string(), "--headless-opengl", "--disc", disc.string()},
                               {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "PSX_RENDER_THREAD=1",
                                "PSX_RENDER_THREAD_FRAMES=3", "PSX_FRAME_GEN=1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_lines_in_order(r.out, {"corvane: render thread on (OpenGL, 3 frame(s) in flight)\n",
                                  "corvane: Smooth motion (frame generation) on (render thread, from surplus only)\n",
                                  "boot_run done\n"});
    EXPECT_EQ(occurrences(r.out, "corvane: render thread on"), 1);
    EXPECT_EQ(r.out.find("requested but not started"), std::string::npos) << r.out;
}

TEST(BootRun, SystemCnfBootFile)
{
    struct Case {
        const char* cnf;
        const char* file;
    } cases[] = {
        {"BOOT = cdrom:\\SLUS_990.01;1\r\nTCB = 4\r\n", "SLUS_990.01"},
        {"BOOT=CDROM:\\\\DIR\\Slus_990.01;1", "DIR\\Slus_990.01"},
        {"boot = CdRom:/a/b/MAIN.EXE\tx", "a/b/MAIN.EXE"},
        {"BOOT = cdrom:\\" "0123456789012345678901234567890123456789012345678901234567890123456789;1",
         "0123456789012345678901234567890123456789012345678901234567890123"},
        {"BOOT = cdrom:MAIN.EXE\r\nTCB = 4", "MAIN.EXE"},
        {"BOOT = cdrom:MAIN.EXE\nTCB = 4", "MAIN.EXE"},
        {"BOOT = cdrom:MAIN.EXE TCB", "MAIN.EXE"},
        {"BOOT = cdrom:", ""},
        {"BOOT = disk:MAIN.EXE", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(system_cnf_boot_file(c.cnf), c.file) << c.cnf;
    const char nul_ended[] = "BOOT = cdrom:MAIN.EXE\0JUNK";
    EXPECT_EQ(system_cnf_boot_file(std::string(nul_ended, sizeof nul_ended - 1)), "MAIN.EXE");
}

// The exit trace against the machine itself: the stack words are what the bus reads (RAM
// written through it first, sp's low bits dropped), the tail the newest trace records oldest
// first; Python's json reads the file.
class ExitTrace : public MachineTest {};

TEST_F(ExitTrace, StackThroughTheBusAndTheNewestTail)
{
    cpu.gpr[29] = 0x801FFE03u;
    cpu.gpr[31] = 0x80012345u;
    cpu.pc = 0x80010000u;
    for (u32 i = 0; i < 40; i++)
        psx_write_word(0x801FFE00u - 64 + 4 * i, 0xC0DE0000u + i * 0x111u);
    g_fntrace_seq = FNTRACE_TAIL + 3;
    for (u64 s = 0; s < g_fntrace_seq; s++)
        g_fntrace_ring[s % FNTRACE_RING] = FntraceEntry{u32(s), 0x80020000u + u32(s) * 4, 0, 0, 0, 0, 0, 0, 0};
    ScratchDir dir;
    const fs::path was = fs::current_path();
    fs::current_path(dir.path());
    startup_write_exit_trace(cpu);
    fs::current_path(was);
    g_fntrace_seq = 0;
    const ProcessRun r = run_process({"python3", "-c",
                                      "import json,sys\n"
                                      "d=json.load(open(sys.argv[1]))\n"
                                      "print(d['final_pc'],d['final_ra'],d['final_sp'],d['fntrace_seq'])\n"
                                      "print(d['tail'][0]['seq'],d['tail'][-1]['target'],len(d['tail']))\n"
                                      "for w in d['stack']: print(w['addr'],w['val'])\n",
                                      (dir / "psx_cps_exit_trace.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string want = "0x80010000 0x80012345 0x801FFE03 131\n3 0x80020208 128\n";
    for (u32 i = 0; i < 40; i++) {
        char line[64];
        const u32 addr = 0x801FFE00u - 64 + 4 * i;
        std::snprintf(line, sizeof line, "0x%08X 0x%08X\n", addr, psx_read_word(addr));
        want += line;
    }
    EXPECT_EQ(r.out, want);
    EXPECT_NE(want.find("0x801FFDC0 0xC0DE0000\n"), std::string::npos) << "RAM written through the bus";
}
