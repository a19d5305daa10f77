// The guest-OS, changed-RAM, call-trace, dispatch and runtime-switch commands in process,
// against a reset machine whose recorders the tests feed through their owners' entry points:
// context saves and restores, the interrupt-mask register, dispatches, BIOS calls, TTY bytes
// and device events. Dump files are parsed back by Python's json.
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/diag/event_ring.h"
#include "runtime/core/bios/psx_bios_hle.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mmio.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/psx_machine.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "tests/debug/debug_test_util.h"
#include "tests/support/files.h"

// The definitions must keep exactly these parameter types: C++ links by them, so a changed
// parameter shows up as an unresolved symbol when the test program is linked.
void psx_unknown_dispatch_record(u32 addr, u32 phys, u32 ra, u32 a0, u32 a1);
void psx_bioscall_record(u32 table, u32 index, u32 func, u32 a0, u32 a1, u32 a2, u32 a3, u32 ra);

namespace {

using nlohmann::json;

// A reply without an error says ok true.
json req(const std::string& cmd, json keys = json::object())
{
    // The id is always 6, so tests that compare a whole reply expect an id of 6 in it. A reply
    // that carries an error skips the ok check, which lets callers look at the error text instead.
    json j = run_command(cmd, keys, 6);
    if (!j.contains("error"))
        EXPECT_EQ(j["ok"], true) << cmd << " " << keys.dump();
    return j;
}

// Spells a word the way the replies do: 0x and eight upper-case digits, padded with zeros. The ten
// characters and the terminator fit in the 16 bytes.
std::string hex8(u32 v)
{
    char t[16];
    std::snprintf(t, sizeof t, "0x%08X", v);
    return t;
}

using DebugGuestCalls = DebugResetMachine;

// Runs fn with the working folder in a scratch folder of its own.
template <typename F>
void in_scratch(const ScratchDir& dir, F fn)
{
    // Relative names used by fn, such as the dump commands' default files, land in dir. A failing
    // ASSERT inside fn leaves only fn, so the old folder still comes back.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    fn();
    std::filesystem::current_path(old);
}

TEST_F(DebugGuestCalls, ThreadContextRingFollowsSavesAndRestoresOldestFirst)
{
    // Numbering restarts at 0, so an entry's seq equals the loop index i that made it.
    g_thread_ctx_ring_seq = 0;
    const u32 tcb[2] = { 0x80100000u, 0x801000C0u };
    // Even steps save and odd steps restore the same block, and the block changes every two steps.
    // With 300 steps the 256-entry ring wraps.
    for (u32 i = 0; i < 300; i++) {
        // The stack pointer drops 16 bytes per step, so each entry's sp tells which step it came
        // from.
        cpu.gpr[29] = 0x801FF000u - i * 16;
        if (i % 2 == 0)
            psx_save_context_to_tcb(&cpu, tcb[(i / 2) % 2], 0x80010000u + i * 4);
        else
            psx_restore_context_from_tcb(&cpu, tcb[(i / 2) % 2]);
    }
    json j = req("thread_ctx_ring", { { "count", 256 } });
    EXPECT_EQ(j["total"], 300);
    EXPECT_EQ(j["available"], 256);
    ASSERT_EQ(j["entries"].size(), 256u);
    // The oldest entry kept is 300 - 256 = 44. It is even, hence a save, and (44 / 2) % 2 = 0
    // picks tcb[0]. Its resume address is 0x80010000 + 44 * 4 = 0x800100B0.
    EXPECT_EQ(j["entries"][0]["seq"], 44);
    EXPECT_EQ(j["entries"][255]["seq"], 299);
    const json& first = j["entries"][0];
    EXPECT_EQ(first["op"], "save");
    EXPECT_EQ(first["tcb"], hex8(tcb[0]));
    EXPECT_EQ(first["resume_pc"], hex8(0x80010000u + 44 * 4));
    EXPECT_EQ(first["sp"], hex8(0x801FF000u - 44 * 16));
    EXPECT_EQ(j["entries"][255]["op"], "restore");
    // Without a count 64 entries are listed. A count of 0 is taken literally and lists none, while
    // one above the capacity is cut to 256.
    EXPECT_EQ(req("thread_ctx_ring")["entries"].size(), 64u);
    j = req("thread_ctx_ring", { { "count", 0 } });
    EXPECT_TRUE(j["entries"].empty());
    EXPECT_EQ(j["total"], 300);
    EXPECT_EQ(req("thread_ctx_ring", { { "count", 9999 } })["entries"].size(), 256u);
}

TEST_F(DebugGuestCalls, EventBlockSnapshotReadsTheTableTheKernelWordsName)
{
    const u32 base = 0x80002000u;
    // The word at 0x120 gives the table's address and the one at 0x124 its size in bytes, not
    // entries. An entry takes 28 bytes, so 28 * 3 makes three.
    psx_host_write_word(0x120, base);
    psx_host_write_word(0x124, 28 * 3);
    // Every word differs: word k of entry i is 0xF0000000 + 16 * i + k, so entry 2 must show
    // 0xF0000020 to 0xF0000024 in field order. A wrong stride or swapped field would be visible.
    for (u32 i = 0; i < 3; i++)
        for (u32 k = 0; k < 5; k++)
            psx_host_write_word(base + i * 28 + k * 4, 0xF0000000u + i * 16 + k);
    psx_host_write_word(0x7514, 77);
    psx_host_write_byte(0x755A, 0xAB);
    cpu.gpr[4] = 0x1234;
    cpu.gpr[2] = 0x5678;
    json s = req("evcb_snapshot")["snapshot"];
    // The raw line is searched because it pins the order of the members and the exact digits of
    // 2^64 - 1, the value both sequence numbers have here.
    EXPECT_NE(run_line("evcb_snapshot").find("{\"seq\":18446744073709551615,\"fn_entry_seq\":18446744073709551615,"),
              std::string::npos);
    EXPECT_EQ(s["evcb_base"], hex8(base));
    EXPECT_EQ(s["entry_count"], 3);
    EXPECT_EQ(s["counter_7514"], 77);
    EXPECT_EQ(s["flag_755A"], "0x000000AB");
    EXPECT_EQ(s["a0"], "0x00001234");
    EXPECT_EQ(s["v0"], "0x00005678");
    ASSERT_EQ(s["entries"].size(), 3u);
    EXPECT_EQ(s["entries"][2], json({ { "i", 2 }, { "class", "0xF0000020" }, { "status", "0xF0000021" },
                                      { "spec", "0xF0000022" }, { "mode", "0xF0000023" },
                                      { "fhandler", "0xF0000024" } }));

    struct Case {
        u32 base, size;
        size_t shown;
    };
    // The entry count is the size divided by 28, rounded down: 27 gives 0, 28 and 40 give 1. 1000
    // would give 35 but the list stops at 32.
    for (const Case c : { Case { base, 0, 0 }, Case { base, 27, 0 }, Case { base, 28, 1 }, Case { base, 40, 1 }, Case { base, 1000, 32 } }) {
        psx_host_write_word(0x120, c.base);
        psx_host_write_word(0x124, c.size);
        EXPECT_EQ(req("evcb_snapshot")["snapshot"]["entries"].size(), c.shown) << c.size;
    }
    // A block running past the end of RAM reads as zero words.
    psx_host_write_word(0x120, 0x801FFFF0u);
    // Two entries from 0x801FFFF0 end at 0x80200028, which is 0x28 bytes past the 2 MiB of RAM.
    psx_host_write_word(0x124, 56);
    // This word itself lies inside RAM, yet the class below must read 0: the block is zeroed as a
    // whole, not only the part beyond the end.
    psx_host_write_word(0x801FFFF0u, 0x55);
    s = req("evcb_snapshot")["snapshot"];
    ASSERT_EQ(s["entries"].size(), 2u);
    EXPECT_EQ(s["entries"][0]["class"], "0x00000000");

    // The snapshot reads registers, so it needs a cpu. Detaching it comes last because the checks
    // above depend on it.
    debug_server_set_cpu(nullptr);
    EXPECT_EQ(req("evcb_snapshot")["error"], "no cpu ptr");
}

TEST_F(DebugGuestCalls, InterruptMaskLogHasOneEntryPerWriteAndFiltersBit7Clears)
{
    // The log's total runs on from earlier writes, so it is read first and the reply is compared
    // with before + 3.
    u32 next = 0, before = 0;
    memory_get_imask_trace(&next, &before);
    // Bit 7 is set by 0x80, cleared by 0x01 and left clear by 0x2D. That gives one entry with b7s
    // and one with b7c.
    for (u32 mask : { 0x80u, 0x01u, 0x2Du })
        psx_write_word(0x1F801074u, mask);
    json j = req("imask_trace", { { "count", 3 } });
    EXPECT_EQ(j["total"], before + 3);
    EXPECT_EQ(j["count"], 3);
    ASSERT_EQ(j["entries"].size(), 3u);
    EXPECT_EQ(j["entries"][0]["new"], "0x080");
    EXPECT_EQ(j["entries"][0]["b7s"], 1);
    EXPECT_EQ(j["entries"][1]["old"], "0x080");
    EXPECT_EQ(j["entries"][1]["new"], "0x001");
    EXPECT_EQ(j["entries"][1]["b7c"], 1);
    EXPECT_EQ(j["entries"][2]["new"], "0x02D");
    EXPECT_EQ(j["entries"][2]["w"], 32);
    // The filter works within the newest count entries. Of the three examined only the 0x01 write
    // cleared bit 7.
    j = req("imask_trace", { { "count", 3 }, { "only_b7c", 1 } });
    ASSERT_EQ(j["entries"].size(), 1u);
    EXPECT_EQ(j["entries"][0]["new"], "0x001");
    // One entry is examined, the 0x2D write, which found bit 7 already clear. Nothing is listed,
    // and the filter does not search further back to fill the count.
    j = req("imask_trace", { { "count", 1 }, { "only_b7c", 1 } });
    EXPECT_TRUE(j["entries"].empty());
    EXPECT_EQ(j["count"], 1) << "the entries examined, not those shown";
    // Unlike the thread ring, this log raises a count of 0 to 1.
    EXPECT_EQ(req("imask_trace", { { "count", 0 } })["count"], 1);
}

TEST_F(DebugGuestCalls, TracesWithoutARecorderKeepTheirShapes)
{
    // These commands answer fixed values here. The window command insists on its key and then
    // echoes it.
    EXPECT_EQ(req("restore_trace_window")["error"], "missing byte_seq");
    EXPECT_EQ(req("restore_trace_window", { { "byte_seq", 12 } })["byte_seq"], 12);
    EXPECT_EQ(req("sreg_trace_stats")["capacity"], 262144);
    EXPECT_EQ(req("sreg_trace_find")["found"], false);
    EXPECT_EQ(req("evcb_walk_stats")["ring_cap"], 4096);
    EXPECT_EQ(req("thread_trace")["oldest_seq"], 0);
    EXPECT_EQ(req("probe_clear"), json({ { "id", 6 }, { "ok", true } }));
}

TEST_F(DebugGuestCalls, ChangedRamStatsFilterThePerAddressTableByPhysicalRange)
{
    // The table is global, so it is emptied before the rows go in and again at the end.
    g_dirty_ram_pc_table.clear();
    g_dirty_ram_pc_table[5] = { 0x00008000u, 9, 90, 1, 0, 0, 0 };
    // The values are pc, hits, insns, entries, occ_crc, occ_ok and ext_ra, as the comparison of
    // this row further down shows.
    g_dirty_ram_pc_table[7] = { 0x00010000u, 5, 50, 2, 0xC0FFEE, 0, 0x80012345u };
    g_dirty_ram_pc_table[9] = { 0x00020000u, 0, 0, 0, 0, 0, 0 }; // no hits: not a candidate
    g_dirty_ram_pc_table[DIRTY_RAM_PC_TABLE - 1] = { 0x00030000u, 2, 20, 1, 0, 0, 0 };
    // The bound is given as a 0x80000000-based address but compared as physical 0x00010000. That
    // drops the row at 0x8000 and keeps those at 0x10000 and 0x30000.
    json j = req("dirty_ram_stats", { { "lo", "0x80010000" } });
    EXPECT_EQ(j["per_pc_matching"], 2);
    ASSERT_EQ(j["per_pc"].size(), 2u);
    EXPECT_EQ(j["per_pc"][0], json({ { "pc", "0x00010000" }, { "hits", 5 }, { "insns", 50 }, { "entries", 2 },
                                     { "occ_crc", "0x00C0FFEE" }, { "occ_ok", 0 }, { "ext_ra", "0x80012345" } }));
    EXPECT_EQ(j["per_pc"][1]["pc"], "0x00030000") << "the last slot is walked too";
    // The range runs from 0x10000 up to but not including 0x30000. The row at 0x20000 lies inside
    // it but has no hits, so one match remains.
    j = req("dirty_ram_stats", { { "lo", "0x00010000" }, { "hi", "0x80030000" } });
    EXPECT_EQ(j["per_pc_matching"], 1) << "hi is exclusive and physical";
    // per_pc_matching counts before the skip: three rows match, one is passed over and two are
    // listed.
    j = req("dirty_ram_stats", { { "skip", 1 } });
    EXPECT_EQ(j["per_pc_matching"], 3);
    EXPECT_EQ(j["per_pc_skipped"], 1);
    EXPECT_EQ(j["per_pc_emitted"], 2);
    EXPECT_EQ(j["per_pc"][0]["pc"], "0x00010000");
    // A negative skip becomes 0, and one beyond the end is cut to the number of matching rows, so
    // 50 is reported as 3.
    EXPECT_EQ(req("dirty_ram_stats", { { "skip", -3 } })["per_pc_skipped"], 0);
    j = req("dirty_ram_stats", { { "skip", 50 } });
    EXPECT_TRUE(j["per_pc"].empty());
    EXPECT_EQ(j["per_pc_skipped"], 3);
    // One bit stands for a 4 KiB page: 16 words of 32 bits cover 512 pages, which is 2 MiB.
    EXPECT_EQ(j["dirty_bitmap_words"].size(), 16u) << "2 MiB of RAM";
    EXPECT_EQ(j["text_diverged_bitmap_words"].size(), 16u);
    g_dirty_ram_pc_table.clear();
}

TEST_F(DebugGuestCalls, ChangedRamLogsAndTheirFilesHoldTheLastRecord)
{
    // With both sequences at 0 the logs count as empty, whatever records they still hold.
    g_dirty_ram_block_log_seq = 0;
    g_dirty_ram_insn_log_seq = 0;
    const ScratchDir dir;
    in_scratch(dir, [] {
        // Without a path the default name is used, and an empty log still writes a file holding an
        // empty array.
        json j = req("dirty_block_dump_file");
        EXPECT_EQ(j["file"], "dirty_block_log.json");
        EXPECT_EQ(j["entries"], 0);
        EXPECT_EQ(req("dirty_insn_dump_file", { { "path", "../out.json" } })["error"], "path outside the working folder");
        // The log holds one record, and the dump lists it only once the sequence is above 0. That
        // is why both are set by hand.
        g_dirty_ram_block_log = { 0, 0x80031000u, 0x80010010u, 1, 2, 7 };
        g_dirty_ram_block_log_seq = 1;
        EXPECT_EQ(req("dirty_block_dump_file", { { "path", "block q.json" } })["entries"], 1);
    });
    // The working folder is the old one again by now, so the files are reached through dir.
    EXPECT_EQ(read_file_text(dir / "dirty_block_log.json"), "[]\n");
    const json file = parse_with_python(dir / "block q.json");
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0]["target"], "0x80031000");
    EXPECT_EQ(file[0]["frame"], 7);

    // target_hi is exclusive: 0x80031000 lies in the range ending at 0x80031004, but not in the
    // one below that ends at 0x80031000.
    json j = req("dirty_block_log", { { "target_lo", "0x80031000" }, { "target_hi", "0x80031004" } });
    EXPECT_EQ(j["available"], 1);
    EXPECT_EQ(j["emitted"], 1);
    EXPECT_EQ(j["entries"][0]["ra"], "0x80010010");
    EXPECT_EQ(req("dirty_block_log", { { "target_hi", "0x80031000" } })["emitted"], 0);
    // A marker goes to the instruction log, and its second argument comes back as the target.
    dirty_ram_log_marker(0x80040000u, 0x80040100u, 60);
    EXPECT_EQ(req("dirty_insn_log")["entries"][0]["target"], "0x80040100");
    EXPECT_EQ(req("dirty_insn_log", { { "changed_only", 1 } })["emitted"], 0) << "s0 did not change";
    EXPECT_EQ(req("dirty_flow_log")["total"], 0);
    EXPECT_EQ(req("dirty_ram_unsupported")["reason"].is_string(), true);
}

TEST_F(DebugGuestCalls, FunctionTraceListsTheArmedEntriesNewestFirstOrBySequence)
{
    // The armed list and the recorded calls are separate global state, so both are emptied before
    // anything is counted.
    fntrace_arm_clear();
    fntrace_clear();
    EXPECT_EQ(req("fntrace_arm")["error"], "missing target");
    EXPECT_EQ(req("fntrace_arm", { { "target", "0x80010000" } })["armed"], 1);
    // The text is read as hexadecimal with or without 0x, so this is the address armed on the line
    // before.
    EXPECT_EQ(req("fntrace_arm", { { "target", "80010000" } })["armed"], 1) << "an address is armed once";
    EXPECT_EQ(req("fntrace_arm", { { "target", "0x80020000" } })["armed"], 2);
    EXPECT_EQ(req("fntrace_armed")["targets"], json::array({ "0x80010000", "0x80020000" }));
    // 0x80030000 is not armed, so three of the four calls are recorded, with sequences 0 to 2.
    // Register 4 gets the upper half of the address, which shows up as a0 = 0x8002 for 0x80020000.
    for (u32 pc : { 0x80010000u, 0x80030000u, 0x80020000u, 0x80010000u }) {
        cpu.gpr[4] = pc >> 16;
        fntrace_record(&cpu, pc);
    }
    json j = req("fntrace_dump");
    EXPECT_EQ(j["total"], 3);
    ASSERT_EQ(j["entries"].size(), 3u);
    EXPECT_EQ(j["entries"][0]["seq"], 2);
    EXPECT_EQ(j["entries"][0]["target"], "0x80010000");
    EXPECT_EQ(j["entries"][1]["target"], "0x80020000");
    EXPECT_EQ(j["entries"][1]["a0"], "0x00008002");
    // Giving seq_lo turns the order round: the entries rise from that sequence instead of starting
    // with the newest. Without seq_hi the range ends at the total, 3.
    j = req("fntrace_dump", { { "seq_lo", "0" } });
    EXPECT_EQ(j["seq_hi"], 3);
    EXPECT_EQ(j["entries"][0]["seq"], 0);
    EXPECT_EQ(j["entries"][2]["seq"], 2);
    j = req("fntrace_dump", { { "seq_lo", "1" }, { "seq_hi", "0" } });
    EXPECT_EQ(j["seq_hi"], 3) << "seq_hi 0 stands for the total";
    EXPECT_EQ(j["entries"].size(), 2u);
    EXPECT_EQ(req("fntrace_dump", { { "target_lo", "0x80020000" } })["entries"].size(), 1u);
    EXPECT_EQ(req("fntrace_dump", { { "count", 1 } })["emitted"], 1);

    // 0xFFFFFFFF switches on recording of every call, so 0x80050000 is recorded below although it
    // was never armed.
    EXPECT_EQ(req("fntrace_arm", { { "target", "0xFFFFFFFF" } })["armed"], 2) << "record-all leaves the list";
    fntrace_record(&cpu, 0x80050000u);
    EXPECT_EQ(req("fntrace_dump")["entries"][0]["target"], "0x80050000");
    // Target 0 empties the armed list and answers without an armed member.
    EXPECT_EQ(req("fntrace_arm", { { "target", "0" } }), json({ { "id", 6 }, { "ok", true } }));
    EXPECT_EQ(req("fntrace_armed")["count"], 0);
    // The list holds 32 addresses. The 33rd is not added and the count stays at 32.
    for (u32 i = 0; i < 33; i++)
        req("fntrace_arm", { { "target", hex8(0x80100000u + i * 4) } });
    EXPECT_EQ(req("fntrace_armed")["count"], 32);
    EXPECT_EQ(req("fntrace_clear")["ok"], true);
    EXPECT_EQ(req("fntrace_dump")["total"], 0);
    fntrace_arm_clear();
}

TEST_F(DebugGuestCalls, DispatchMissSummaryIsRebuiltFromTheRingAndBiosCallsFilter)
{
    debug_trace_rings_reset(); // the summary is of this test's records alone
    // The three misses share a physical address and differ only in the return address, so the
    // summary, which groups by physical address, counts them as one row of 3.
    for (int i = 0; i < 3; i++)
        psx_unknown_dispatch_record(0x80400000u, 0x400000u, 0x80010000u + u32(i), 0, 0);
    psx_unknown_dispatch_record(0x80500000u, 0x500000u, 0, 0, 0);
    const json want = json::array({ { { "phys", "0x00400000" }, { "count", 3 } },
                                    { { "phys", "0x00500000" }, { "count", 1 } } });
    json j = req("unknown_dispatch_log");
    EXPECT_EQ(j["summary"], want);
    EXPECT_EQ(req("unknown_dispatch_log")["summary"], want) << "counted again from the ring";
    // The two newest of four records are the last miss of the first group, with return address
    // 0x80010002, and the single miss at 0x00500000.
    j = req("unknown_dispatch_log", { { "tail", 2 } });
    ASSERT_EQ(j["entries"].size(), 2u);
    EXPECT_EQ(j["entries"][0]["ra"], "0x80010002");
    EXPECT_EQ(j["entries"][1]["phys"], "0x00500000");

    // Tables and indexes overlap on purpose: 0xB0 and 9 each match two calls, and only this first
    // call matches both. Without a filter the three calls make three separate counts.
    psx_bioscall_record(0xB0, 9, 0x1000, 1, 2, 3, 4, 0x80010000u);
    psx_bioscall_record(0xA0, 9, 0x2000, 0, 0, 0, 0, 0);
    psx_bioscall_record(0xB0, 7, 0x3000, 0, 0, 0, 0, 0);
    j = req("bioscall_dump", { { "table", "0xB0" }, { "index", 9 } });
    EXPECT_EQ(j["counts"], json::array({ { { "table", "0x000000B0" }, { "index", 9 }, { "count", 1 } } }));
    j = req("bioscall_dump", { { "table", "0xB0" }, { "tail", 10 } });
    ASSERT_EQ(j["entries"].size(), 2u);
    EXPECT_EQ(j["entries"][0]["a3"], "0x00000004");
    EXPECT_EQ(j["entries"][1]["index"], 7);
    EXPECT_EQ(req("bioscall_dump")["counts"].size(), 3u);
    j = req("bioscall_dump", { { "tail", 1 } });
    ASSERT_EQ(j["entries"].size(), 1u) << "a tail of one lists the newest call";
    EXPECT_EQ(j["entries"][0]["func"], "0x00003000");
}

TEST_F(DebugGuestCalls, TtyBiosAndHighLevelBiosLog)
{
    psx_guest_tty_reset();
    for (const char c : std::string("hello\n"))
        psx_guest_tty_putchar(c);
    EXPECT_EQ(req("guest_tty_dump")["hex"], "68656c6c6f0a");
    json j = req("guest_tty_dump", { { "tail", 3 } });
    EXPECT_EQ(j["hex"], "6c6f0a");
    EXPECT_EQ(j["tail"], 3);
    // A tail of 0 prints no bytes, but the total still counts all six.
    j = req("guest_tty_dump", { { "tail", 0 } });
    EXPECT_EQ(j["hex"], "");
    EXPECT_EQ(j["total"], 6);

    j = req("bios_info");
    // The expected value comes from the reply's own two sums, so the check holds whether or not
    // the loaded image is the expected one.
    EXPECT_EQ(j["match"], j["image_wordsum"] == j["loaded_wordsum"] ? 1 : 0);

    // The hook records every vector call; identical calls in a row fold, so fn alternates.
    psx_bios_hle_configure(1, 0);
    // Register 9 carries the function number, 0x40 for even and 0x41 for odd i. No two
    // neighbouring calls are identical, so all 20000 count.
    for (u32 i = 0; i < 20000; i++) {
        cpu.gpr[9] = 0x40 + (i % 2);
        cpu.gpr[4] = i;
        bios_hle_dispatch(&cpu, 0xA0);
    }
    j = req("hle_dump");
    EXPECT_EQ(j["total"], 20000);
    EXPECT_EQ(j["backend"], "LLE (recompiled BIOS)") << "the project BIOS has no DeliverEvent anchor";
    // The log keeps 16384 calls, so the oldest still held is 20000 - 16384 = 3616. A since of 0
    // lies before that and is moved up to it; the tail of 1 does not apply.
    j = req("hle_dump", { { "tail", 1 }, { "since", 0 } });
    EXPECT_EQ(j["start"], 3616);
    // The newest four calls are 19996 to 19999, and the filter picks the odd ones out of those:
    // 19997 and 19999.
    j = req("hle_dump", { { "tail", 4 }, { "fn", 0x41 } });
    ASSERT_EQ(j["entries"].size(), 2u);
    EXPECT_EQ(j["entries"][1]["a0"], hex8(19999));
    EXPECT_EQ(j["entries"][1]["vec"], "0xA0");
    EXPECT_EQ(j["entries"][1]["fn"], "0x41");
    EXPECT_EQ(j["truncated"], 0);
    // The hook's configuration is global, so it is switched off again for the tests that follow.
    psx_bios_hle_configure(0, 0);
}

TEST_F(DebugGuestCalls, DispatchFiguresFunctionFilterAndEventRing)
{
    // The last argument is 1 for the first record alone, and that one is listed with kind bios.
    // The addresses differ, so the summary has three rows.
    for (u32 i = 0; i < 3; i++)
        psx_segment_miss_record_kind(0x00010000u + i * 4, 0x80010000u + i * 4, 0, 0, 1, int(i == 0));
    json j = req("segment_misses", { { "tail", 10 } });
    EXPECT_EQ(j["tail"], 3);
    ASSERT_EQ(j["entries"].size(), 3u);
    EXPECT_EQ(j["entries"][0]["kind"], "bios");
    EXPECT_EQ(j["entries"][2]["home"], "0x80010008");
    EXPECT_EQ(req("segment_misses")["summary"].size(), 3u);
    EXPECT_EQ(req("dispatch_stats")["segment_miss_total"], 3);
    EXPECT_EQ(req("dispatch_check", { { "addr", "0" } })["found"], true);
    EXPECT_EQ(req("dispatch_check", { { "addr", "0x80010000" } })["found"], false);
    // The raw text is compared because parsing would hide the line break inside the reply and the
    // empty line after it.
    EXPECT_EQ(run_line("{\"cmd\":\"dispatch_tail\",\"id\":6}"), "{\"id\":6,\"ok\":true,\"total\":0,\"count\":0,\n\"addrs\":[]}\n\n");

    req("fn_filter", { { "lo", "0x80010000" }, { "hi", "0x80020000" } });
    req("fn_disable");
    // Setting one bound keeps the other, and it makes the filter active again after fn_disable.
    j = req("fn_filter", { { "hi", "0x80030000" } });
    EXPECT_EQ(j, json({ { "id", 6 }, { "ok", true }, { "lo", "0x80010000" }, { "hi", "0x80030000" }, { "active", 1 } }));
    EXPECT_EQ(req("fn_stats")["filter_hi"], "0x80030000");
    // An earlier test in the same process may have allocated the rings already, so the error is
    // expected only while there is no storage.
    if (!debug_ring(DBG_RING_FN_ENTRY)->data) {
        EXPECT_EQ(req("fn_entry_dump")["error"], "not initialized");
    }
    debug_rings_setup();
    j = req("fn_entry_dump", { { "seq_lo", "12" } });
    EXPECT_EQ(j["seq_lo"], 12);
    EXPECT_TRUE(j["entries"].empty());
    // A mark in the last byte of each buffer shows later that fn_clear wipes the storage to its
    // end and does not merely reset the counters.
    for (DebugRingId r : { DBG_RING_FN_ENTRY, DBG_RING_FN_EXIT }) {
        DebugRing* ring = debug_ring(r);
        ASSERT_NE(ring->data, nullptr);
        static_cast<u8*>(ring->data)[ring->entries * ring->entry_bytes - 1] = 0x5A;
    }
    req("fn_clear");
    for (DebugRingId r : { DBG_RING_FN_ENTRY, DBG_RING_FN_EXIT }) {
        const DebugRing* ring = debug_ring(r);
        EXPECT_EQ(static_cast<const u8*>(ring->data)[ring->entries * ring->entry_bytes - 1], 0) << "fn_clear empties it";
    }

    event_ring_clear();
    const ScratchDir dir;
    in_scratch(dir, [] {
        EXPECT_EQ(req("event_ring_dump")["entries"], 0);
        // 4100 events fit in the ring but exceed the 4000 that the tail command lists at most.
        for (int i = 0; i < 4100; i++)
            event_ring_record_aux(EVENT_DMA_KICK, u8(i & 7), u32(i));
        EXPECT_EQ(req("event_ring_dump", { { "path", "ring.json" } })["entries"], 4100);
        // The two failures differ: a path outside the folder is refused by its name, while one
        // inside with a missing folder fails when the file is opened.
        EXPECT_EQ(req("event_ring_dump", { { "path", "/tmp/ring.json" } })["error"], "path outside the working folder");
        EXPECT_EQ(req("event_ring_dump", { { "path", "no/such/ring.json" } })["error"], "event_ring file open failed");
    });
    EXPECT_EQ(read_file_text(dir / "event_ring.json"), "[]\n");
    const json ring = parse_with_python(dir / "ring.json");
    ASSERT_EQ(ring.size(), 4100u);
    EXPECT_EQ(ring[4099]["kind"], "DMA_KICK");
    EXPECT_EQ(ring[4099]["aux"], hex8(4099));
    j = req("event_ring_tail", { { "n", 10000 } })["ring"];
    EXPECT_EQ(j["total"], 4100);
    EXPECT_EQ(j["events"].size(), 4000u);
    // The tail lists the oldest first, so the second of two is the newest event.
    EXPECT_EQ(req("event_ring_tail", { { "n", 2 } })["ring"]["events"][1]["seq"], 4099);
    EXPECT_EQ(req("event_ring_clear")["cleared"], true);
    EXPECT_EQ(event_ring_total(), 0u);
}

TEST_F(DebugGuestCalls, RuntimeSwitchesAndGpuState)
{
    // On the PlayStation this is the GPU's control port, and command 0x08 sets the display mode.
    // Bit 4 of its value selects 24-bit colour over 15-bit.
    psx_write_word(0x1F801814u, 0x08000000u);
    EXPECT_EQ(req("gpu_state")["depth"], 15);
    psx_write_word(0x1F801814u, 0x08000010u);
    json j = req("gpu_state");
    EXPECT_EQ(j["depth"], 24);
    EXPECT_EQ(j["depth24"], 1);
    EXPECT_EQ(j["ws"]["backdrop"].size(), 13u);

    // The starting state is read rather than assumed, then flipped and put back, so the test
    // leaves the switch as it found it.
    j = req("data_shards");
    const int enabled = j["enabled"];
    EXPECT_EQ(req("data_shards", { { "enable", 2 } })["enabled"], enabled) << "only 0 or 1 switches";
    EXPECT_EQ(req("data_shards", { { "enable", 1 - enabled } })["enabled"], 1 - enabled);
    req("data_shards", { { "enable", enabled } });
    EXPECT_TRUE(req("vsync_query_hle").contains("extra_horizon_cycles"));
    // Each switch key sets its own member alone; a value other than 0 or 1 leaves it.
    const std::pair<const char*, const char*> switches[] = {
        { "enable", "enabled" }, { "horizon", "horizon_enabled" }, { "extra", "extra_horizon_enabled" } };
    for (const auto& [key, member] : switches) {
        SCOPED_TRACE(key);
        const json before = req("vsync_query_hle");
        const int was = before[member];
        json after = req("vsync_query_hle", { { key, 1 - was } });
        // All three members are compared after each change: the one named by the key must have
        // flipped and the other two must equal the state read before.
        for (const auto& [k, m] : switches)
            EXPECT_EQ(after[m], m == member ? 1 - was : before[m].get<int>()) << m;
        EXPECT_EQ(req("vsync_query_hle", { { key, 2 } })[member], 1 - was);
        EXPECT_EQ(req("vsync_query_hle", { { key, was } })[member], was);
    }
    // The endings are part of the reply format and differ by command, so they are checked on the
    // raw text: two line breaks here, one for data_shards.
    const std::string route = run_line("{\"cmd\":\"warm_cd_route\",\"id\":6}");
    EXPECT_EQ(route.substr(route.size() - 3), "}\n\n") << "an empty line follows";
    const std::string shards = run_line("{\"cmd\":\"data_shards\",\"id\":6}");
    EXPECT_EQ(shards.substr(shards.size() - 2), "}\n");
    EXPECT_TRUE(req("xlate")["xlate"].contains("table_entries"));
    EXPECT_TRUE(req("xlate", { { "sub", "no such" } })["xlate"].is_array());
    EXPECT_TRUE(req("game_options")["go"].contains("fields"));
    EXPECT_TRUE(req("kernel_bless").contains("patch_skips"));
}

} // namespace
