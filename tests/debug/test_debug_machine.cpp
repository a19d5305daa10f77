// The machine-state commands in process against a reset machine: guest memory through every
// region and its edges, the I/O gate, registers, VRAM pixels, and the device state of the
// interrupt controller, root counters, video timing and card slots as the bus programmed it.
#include <cstring>
#include <string>
#include <vector>

#include "debug/debug_server.h"
#include "host/host_video_timing.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/psx_machine.h"
#include "runtime/gpu/gpu.h"
#include "runtime/ports/memcard.h"
#include "tests/debug/debug_test_util.h"
#include "tests/support/files.h"

namespace {

using nlohmann::json;

// The id is fixed at 4, so a test that compares a whole reply expects "id":4 in it.
json req(const std::string& cmd, json keys = json::object()) { return run_command(cmd, std::move(keys), 4); }

const char k_outside[] = "address range outside guest memory";

using DebugMachine = DebugResetMachine;

TEST_F(DebugMachine, MemoryReadsBackThroughMirrorsAndScratchpadAndWritesOneByte)
{
    // The array holds nine bytes with its terminator; the loop stores only the first eight, so
    // guest memory gets no trailing zero.
    const char text[] = "corvane!";
    for (u32 i = 0; i < 8; i++)
        psx_host_write_byte(0x80010000u + i, u8(text[i]));
    // One pair of lower-case digits per byte in address order: 63 is 'c', 6f is 'o', and the last,
    // 21, is '!'.
    const std::string hex = "636f7276616e6521";
    // The list covers the three segments and two of the 2 MB repeats inside the 8 MB RAM window:
    // 0x210000 and 0x610000 both leave 0x10000 when reduced modulo 0x200000.
    for (const char* addr : { "0x80010000", "0x00010000", "0xA0010000", "0x80210000", "0x80610000" }) {
        const json j = req("read_ram", { { "addr", addr }, { "len", 8 } });
        EXPECT_EQ(j["hex"], hex) << addr << " (a mirror of RAM reads the same bytes)";
        EXPECT_EQ(j["len"], 8);
    }
    // An address without the 0x prefix is still read as hex. Offset 4 starts at the 'a', so the
    // four bytes are "ane!".
    EXPECT_EQ(req("dump_ram", { { "addr", "80010004" }, { "len", 4 } })["hex"], "616e6521");
    const json w = req("mem_words", { { "addr", "0x80010000" }, { "count", 2 } });
    // Words are little-endian values, unlike the byte string above: bytes 63 6f 72 76 become
    // 0x76726F63.
    EXPECT_EQ(w["words"], json::array({ "0x76726F63", "0x21656E61" }));
    // count is clamped to 1..256 instead of being refused, so 0 yields one word and 999 yields
    // 256.
    EXPECT_EQ(req("mem_words", { { "addr", "0x80010000" }, { "count", 0 } })["words"].size(), 1u);
    EXPECT_EQ(req("mem_words", { { "addr", "0x80010000" }, { "count", 999 } })["words"].size(), 256u);

    // The whole object is compared, so a successful write may answer with nothing beyond id and
    // ok.
    EXPECT_EQ(req("write_ram", { { "addr", "0x1F800010" }, { "val", "1A5" } }), json({ { "id", 4 }, { "ok", true } }));
    EXPECT_EQ(req("read_ram", { { "addr", "0x1F800010" } })["hex"], "a5") << "the low 8 bits of val, scratchpad";
    EXPECT_EQ(g_psx_scratchpad[0x10], 0xA5);
    req("write_ram", { { "addr", "0x80210001" }, { "val", "58" } });
    EXPECT_EQ(g_psx_ram[0x10001], 'X') << "a store through a mirror lands in RAM";

    // The mod arenas, as far as they are used.
    const u32 mod = psx_mod_memory_alloc(16, 4), dma = psx_mod_gpu_dma_memory_alloc(16, 4);
    // Zero means the allocation failed. The test has to stop here, because the addresses below are
    // computed from these results.
    ASSERT_NE(mod, 0u);
    ASSERT_NE(dma, 0u);
    // Each block is 16 bytes, so a + 15 is its last byte and a + 16 the first one not handed out.
    // Allocating more from either arena before this loop could make a + 16 readable and break the
    // refusal check.
    for (u32 a : { mod, dma }) {
        char at[16];
        std::snprintf(at, sizeof at, "0x%08X", a + 15);
        EXPECT_EQ(req("write_ram", { { "addr", at }, { "val", "C3" } })["ok"], true) << at;
        EXPECT_EQ(req("read_ram", { { "addr", at } })["hex"], "c3") << at;
        std::snprintf(at, sizeof at, "0x%08X", a + 16);
        EXPECT_EQ(req("read_ram", { { "addr", at } })["error"], k_outside) << "past the used part: " << at;
    }

    // The length rules: below 1 reads one byte, above the RAM size reads the RAM size; an
    // address written as the number 256 is the text "0x100", the quoted "100" is hex too.
    g_psx_ram[0x100] = 0x11;
    for (int len : { 0, -1 })
        EXPECT_EQ(req("read_ram", { { "addr", "0x80000100" }, { "len", len } })["len"], 1) << len;
    // Ten million is cut to 2,097,152 bytes (0x200000), and two digits per byte make the string
    // twice that long.
    const json big = req("read_ram", { { "addr", "0x80000000" }, { "len", 10000000 } });
    EXPECT_EQ(big["len"], 2097152);
    EXPECT_EQ(big["hex"].get<std::string>().size(), 2u * 2097152);
    EXPECT_EQ(req("read_ram", { { "addr", 256 } })["hex"], "11");
    EXPECT_EQ(req("read_ram", { { "addr", "100" } })["hex"], "11");
    // The reply shows the parsed address padded to eight digits, not the text that was sent.
    EXPECT_EQ(req("read_ram", { { "addr", "100" } })["addr"], "0x00000100");
}

TEST_F(DebugMachine, RangesOutsideGuestMemoryOrIntoIoAreRefused)
{
    struct Case {
        const char* cmd;
        json keys;
        const char* error; // null: served
    };
    // Most served rows stop exactly on a region's last byte and their refused partners go past it.
    // 0x1F8003FC plus 4 ends at 0x1F800400, the end of the 1 KB scratchpad, so 5 is too many.
    // Three words from 0x807FFFF8 are 12 bytes and run 4 past the RAM window. The row with "io"
    // set to 2 shows that a nonzero value other than 1 does not open the registers.
    const Case cases[] = {
        { "read_ram", { { "addr", "0x807FFFFF" }, { "len", 1 } }, nullptr },
        { "read_ram", { { "addr", "0x807FFFFF" }, { "len", 2 } }, k_outside }, // crosses RAM's end
        { "read_ram", { { "addr", "0x1F8003FC" }, { "len", 4 } }, nullptr },
        { "read_ram", { { "addr", "0x1F8003FC" }, { "len", 5 } }, k_outside }, // past the scratchpad
        { "read_ram", { { "addr", "0x9FFFFFFF" }, { "len", 2 } }, k_outside }, // across segments
        { "read_ram", { { "addr", "0xFFFFFFFF" }, { "len", 2 } }, k_outside }, // wraps
        { "read_ram", { { "addr", "0x30000000" } }, k_outside },
        { "read_ram", { { "addr", "0x1F0FFFFF" } }, k_outside }, // the mod arena past its used part
        { "read_ram", { { "addr", "0xBFC7FFFC" }, { "len", 4 } }, nullptr },
        { "read_ram", { { "addr", "0xBFC7FFFC" }, { "len", 8 } }, k_outside },
        { "write_ram", { { "addr", "0xBFC00000" }, { "val", "1" } }, k_outside }, // ROM
        { "read_ram", { { "addr", "0x1F801070" }, { "len", 4 } }, k_outside },
        { "mem_words", { { "addr", "0x1F801070" } }, k_outside },
        { "write_ram", { { "addr", "0x1F801074" }, { "val", "1" } }, k_outside },
        { "read_ram", { { "addr", "0x1F801070" }, { "len", 4 }, { "io", 2 } }, k_outside },
        { "mem_words", { { "addr", "0x807FFFF8" }, { "count", 3 } }, k_outside },
        { "read_ram", { { "len", 4 } }, "missing addr" },
        { "mem_words", json::object(), "missing addr" },
        { "write_ram", { { "val", "1" } }, "missing addr" },
        { "write_ram", { { "addr", "0x80000000" } }, "missing val" },
    };
    for (const Case& c : cases) {
        const json j = req(c.cmd, c.keys);
        // A refusal is compared whole, so it cannot carry partial data. A served row checks only
        // ok, since the test does not set the contents of those addresses.
        if (c.error)
            EXPECT_EQ(j, json({ { "id", 4 }, { "ok", false }, { "error", c.error } })) << c.cmd << c.keys.dump();
        else
            EXPECT_EQ(j["ok"], true) << c.cmd << c.keys.dump();
    }
    // With "io":1 the registers are reached as the guest reaches them.
    EXPECT_EQ(req("write_ram", { { "addr", "0x1F801074" }, { "val", "5" }, { "io", 1 } })["ok"], true);
    // Reading the controller's own variable shows that the store reached the device and not some
    // memory behind the address.
    EXPECT_EQ(i_mask, 5u);
    EXPECT_EQ(req("read_ram", { { "addr", "0x1F801074" }, { "len", 4 }, { "io", 1 } })["hex"], "05000000");
    // Index 1 is the word at 0x1F801074, the mask just written; index 0 is the status register and
    // is not checked.
    EXPECT_EQ(req("mem_words", { { "addr", "0x1F801070" }, { "count", 2 }, { "io", 1 } })["words"][1], "0x00000005");
}

TEST_F(DebugMachine, RegistersAndInterruptState)
{
    // Each register gets a different value, its index repeated in all four bytes, so 31 gives
    // 0x1F1F1F1F and a shifted index would show.
    for (u32 i = 0; i < 32; i++)
        cpu.gpr[i] = i * 0x01010101u;
    cpu.hi = 0x12345678u;
    cpu.lo = 0x9ABCDEF0u;
    // Bits 0, 10 and 22 are the flags reported below as IEc, IM2 and BEV; together they make
    // 0x00400401.
    cpu.cop0[12] = 1u | 1u << 10 | 1u << 22;
    cpu.cop0[13] = 0x400u;
    cpu.cop0[14] = 0x80012344u;
    // The value differs from cop0[14] by 4, so a reply that mixed up pc and EPC would fail.
    cpu.pc = 0x80012348u;
    psx_write_word(0x1F801074u, 0x0Du);
    const json j = req("get_registers");
    ASSERT_EQ(j["gpr"].size(), 32u);
    EXPECT_EQ(j["gpr"][0], "0x00000000");
    EXPECT_EQ(j["gpr"][31], "0x1F1F1F1F");
    EXPECT_EQ(j["hi"], "0x12345678");
    EXPECT_EQ(j["lo"], "0x9ABCDEF0");
    EXPECT_EQ(j["cop0_sr"], "0x00400401");
    EXPECT_EQ(j["cop0_epc"], "0x80012344");
    EXPECT_EQ(j["i_mask"], "0x0000000D");
    EXPECT_EQ(j["pc"], "0x80012348");
    json s = req("irq_state");
    EXPECT_EQ(s["ok"], true);
    EXPECT_EQ(s["IEc"], 1);
    EXPECT_EQ(s["IM2"], 1);
    EXPECT_EQ(s["BEV"], 1);
    EXPECT_EQ(s["i_mask"], "0x0000000D");
    // Set directly, because a bus write to the status register can only acknowledge requests, not
    // raise them. The mask is still 0x0D, which lets both bits of 5 through.
    i_stat = 0x5;
    // Detaching has to come after the register checks, which need the CPU attached.
    debug_server_set_cpu(nullptr);
    EXPECT_EQ(req("get_registers"), json({ { "id", 4 }, { "ok", false }, { "error", "no cpu" } }));
    s = req("irq_state");
    EXPECT_EQ(s["cop0_sr"], "0x00000000");
    // The flags are 0 or 1, so a sum of 0 means that all three are clear.
    EXPECT_EQ(s["IEc"].get<int>() + s["IM2"].get<int>() + s["BEV"].get<int>(), 0);
    EXPECT_EQ(s["pending"], "0x00000005") << "the controller still shows without a CPU";
}

TEST_F(DebugMachine, TimersVideoTimingAndNextEvent)
{
    psx_write_word(0x1F801074u, 0); // nothing unmasked
    // With no interrupt unmasked the answer is the largest 32-bit value, 0xFFFFFFFF, standing for
    // no event.
    EXPECT_EQ(req("cycles_to_next_event")["cycles_to_next_event"], 4294967295u);
    psx_write_word(0x1F801118u, 1234);   // counter 1 target
    psx_write_word(0x1F801114u, 0x0058u); // reset at target, IRQ at target, repeat
    psx_write_word(0x1F801128u, 0x8000u);
    const json t = req("timers_state");
    ASSERT_EQ(t["timers"].size(), 3u);
    EXPECT_EQ(t["timers"][1]["target"], 1234);
    EXPECT_EQ(t["timers"][1]["ch"], 1);
    // 0x8000 has the top bit of a 16-bit value set and must come back as positive 32768.
    EXPECT_EQ(t["timers"][2]["target"], 32768);
    // 0x0058 with bit 10 (0x400) added is 0x0458.
    EXPECT_EQ(t["timers"][1]["mode"], "0x0458") << "a mode write sets the no-request bit 10";
    // "0x" and four digits, even for a counter this test never programmed.
    EXPECT_EQ(t["timers"][0]["mode"].get<std::string>().size(), 6u);

    // Starting from NTSC makes the switch to PAL a real change, and the count is compared with the
    // value read here, not with an absolute number.
    psx_video_timing_set_pal(0);
    const int before = req("vblank_rate")["video_standard_changes"];
    psx_video_timing_set_pal(1);
    const json v = req("vblank_rate");
    EXPECT_EQ(v["video_standard"], "PAL");
    // This is 33,868,800 / 50. It is not the product of the next two values: 2157 * 314 is
    // 677,298, since the line length is a whole number of cycles.
    EXPECT_EQ(v["vblank_cycles"], 677376);
    EXPECT_EQ(v["hblank_cycles"], 2157);
    EXPECT_EQ(v["lines_per_frame"], 314);
    EXPECT_EQ(v["video_standard_changes"], before + 1);
    psx_video_timing_set_pal(0);
    EXPECT_EQ(req("vblank_rate")["lines_per_frame"], 263);
}

TEST_F(DebugMachine, CardSlotsShowTheirImageAndEscapedPath)
{
    const ScratchDir dir;
    // The name holds a quote and a tab, two characters that JSON cannot carry unescaped.
    const std::string path = (dir / "a\"card\t1.mcd").string();
    ASSERT_EQ(memcard_format_file(path.c_str()), 0);
    ASSERT_EQ(memcard_rebind_path(0, path.c_str()), 0);
    ASSERT_EQ(memcard_rebind_path(1, ""), 0);
    memcard_reload_bound();
    const std::string reply = run_line(R"({"cmd":"mc_status","id":4})");
    EXPECT_NE(reply.find("a\\\"card\\u00091.mcd"), std::string::npos) << reply;
    const json j = json::parse(reply);
    EXPECT_EQ(j["slot0"]["present"], true);
    EXPECT_EQ(j["slot0"]["magic"], "MC");
    EXPECT_EQ(j["slot0"]["magic_hex"], "4D43");
    EXPECT_EQ(j["slot0"]["path"], path);
    EXPECT_EQ(j["slot1"]["present"], false);
    EXPECT_EQ(j["slot1"]["path"], "");
    // Head bytes that are JSON's own characters stay a valid text.
    std::vector<u8> image(131072);
    image[0] = '"';
    image[1] = '\\';
    ASSERT_EQ(memcard_import_raw(0, image.data()), 0);
    const json q = req("mc_status");
    // After parsing, the text is just the two characters, quote and backslash, matching the bytes
    // 22 and 5C.
    EXPECT_EQ(q["slot0"]["magic"], "\"\\");
    EXPECT_EQ(q["slot0"]["magic_hex"], "225C");
    // Slot 0 lets go of the scratch file while dir still exists.
    memcard_rebind_path(0, "");
}

TEST_F(DebugMachine, VramPixelsAndTheGlSurfaceWithoutGl)
{
    // A fill at the right edge of VRAM: 1020..1023 of row 5.
    gpu_write_gp0(0x02FFFFFFu);
    // The fill command takes three words in this order: colour, position as y << 16 | x, then size
    // as height << 16 | width. Starting at 1008 with width 16 ends at column 1023.
    gpu_write_gp0(5u << 16 | 1008u);
    gpu_write_gp0(1u << 16 | 16u);
    const json j = req("vram_peek", { { "x", 1020 }, { "y", 5 } });
    EXPECT_EQ(j["w"], 8);
    // The default width of 8 gives four filled pixels and four beyond the edge. White becomes 7fff
    // in 15 bits, and each pixel is printed as a 16-bit value, not in byte order.
    EXPECT_EQ(j["hex"], "7fff7fff7fff7fff0000000000000000") << "past column 1,023 reads as 0";
    // Width 0 is raised to one pixel. Had x = -2 wrapped round to column 1022, the result would be
    // the filled 7fff.
    EXPECT_EQ(req("vram_peek", { { "x", -2 }, { "y", 5 }, { "w", 0 } })["hex"], "0000");
    // Both sides are cut to 128 pixels, at four digits per pixel.
    EXPECT_EQ(req("vram_peek", { { "w", 500 }, { "h", 500 } })["hex"].get<std::string>().size(), 128u * 128 * 4);
    EXPECT_EQ(req("gl_fbo_peek", { { "x", 0 } })["error"], "GL pipeline inactive or rect out of range");
    // The largest int as x would overflow if a width were added to it, and the reply must still be
    // the ordinary error.
    EXPECT_EQ(req("gl_fbo_peek", { { "x", 2147483647 } })["error"], "GL pipeline inactive or rect out of range");
    EXPECT_EQ(req("gl_vram_diff")["error"], "GL pipeline inactive");
}

} // namespace
