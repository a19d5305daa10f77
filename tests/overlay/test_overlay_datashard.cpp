// Data shards driven directly around a guest function the interpreter runs: the capture at
// its entry and return, the replay that leaves RAM, registers and the clock as the run did,
// the shard file read back by Python's struct, the poisons and range edges, and crafted
// files the loader must skip.
#include <filesystem>
#include <initializer_list>
#include <string>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/overlay/overlay_datashard.h"
#include "tests/support/files.h"
#include "tests/support/guest_runner.h"
#include "tests/support/mips_encode.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;
using namespace mips;

namespace {

constexpr u32 CODE = 0x80100000u, SRC = 0x80180FFCu, DST = 0x80190000u, STOP = 0x80110000u;

// a0 = source, a1 = destination: v0 = src[0] + src[1], dst[0] = v0, dst half 2 = src half 4,
// v1 = v0 + 1 (loads followed by a delay slot). Its reads run over a page boundary.
const u32 k_function[] = {lw(t0, 0, a0), lw(t1, 4, a0), nop(),         addu(v0, t0, t1), sw(v0, 0, a1),
                          lhu(t2, 8, a0), nop(),         sh(t2, 4, a1), jr(ra),           addiu(3, v0, 1)};

class DataShard : public DispatchTest {
protected:
    ScratchDir dir;

    void SetUp() override
    {
        DispatchTest::SetUp();
        ds_reset_for_tests();
        ds_init(dir.path().c_str(), "g");
        ds_set_enabled(1);
        u32 a = CODE;
        for (u32 w : k_function)
            psx_write_word(a, w), a += 4;
        for (u32 i = 0; i < 3; ++i)
            psx_write_word(SRC + 4 * i, 0x11111111u * (i + 1));
        psx_write_word(DST, 0);
        psx_write_word(DST + 4, 0);
    }
    void TearDown() override
    {
        ds_reset_for_tests();
        DispatchTest::TearDown();
    }

    void args(u32 src = SRC)
    {
        cpu.gpr[4] = src;
        cpu.gpr[5] = DST;
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = STOP;
    }

    void interpret()
    {
        u32 pc = CODE;
        for (int i = 0; i < 64 && pc != STOP && pc != 0; ++i) {
            if (!dirty_ram_dispatch(&cpu, pc, STOP))
                break;
            pc = cpu.pc;
        }
        psx_cyc_batch_flush();
    }

    std::string stats()
    {
        char buf[1024];
        return ds_stats_json(buf, sizeof buf) > 0 ? buf : "";
    }
    std::string member(const char* name)
    {
        const std::string s = stats(), key = std::string("\"") + name + "\":";
        const size_t at = s.find(key);
        return at == std::string::npos ? "?" : s.substr(at + key.size(), s.find(',', at) - at - key.size());
    }
};

TEST_F(DataShard, AReplayLeavesRamRegistersAndClockAsTheRunDid)
{
    args();
    cpu.gpr[24] = 0x2424u; // t8 and t9 are kept too
    cpu.gpr[25] = 0x2525u;
    const u64 c0 = psx_get_cycle_count();
    ASSERT_EQ(psx_datashard_enter(&cpu, CODE), 0);
    ASSERT_EQ(g_ds_recording, 1);
    interpret();
    psx_datashard_ret(&cpu);
    const u64 ran = psx_get_cycle_count() - c0;
    EXPECT_EQ(g_ds_recording, 0);
    const u32 v0 = cpu.gpr[2], v1 = cpu.gpr[3], dst0 = psx_read_word(DST), dst1 = psx_read_word(DST + 4);
    EXPECT_EQ(v0, 0x33333333u);
    EXPECT_EQ(member("captures_ok"), "1");

    // The shard file: one read range over the page boundary, one write range, read back by struct.
    std::string file;
    for (const auto& e : fs::directory_iterator(dir.path() / "g" / "datashards"))
        file = e.path().string();
    ASSERT_NE(file.find("80100000_"), std::string::npos) << file;
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import struct, sys, zlib\nd = open(sys.argv[1], 'rb').read()\n"
         "magic, key, cyc, nr, nw, rb, wb = struct.unpack_from('<4sIQIIII', d)\n"
         "regs = struct.unpack_from('<19I', d, 48)\nrr = struct.unpack_from('<2I', d, 124)\n"
         "rbytes = d[132:132 + rb]\nwr = struct.unpack_from('<2I', d, 132 + rb)\n"
         "name = sys.argv[1].rsplit('_', 1)[1]\n"
         "print(magic, hex(key), cyc, nr, nw, rb, wb, hex(rr[0]), rr[1], hex(wr[0]), wr[1], hex(regs[1]), hex(regs[2]),"
         " name == '%08X.dss' % zlib.crc32(rbytes), len(d) == 140 + rb + wb)",
         file});
    EXPECT_EQ(r.out, "b'PDS1' 0x80100000 " + std::to_string(ran) +
                         " 1 1 10 6 0x180ffc 10 0x190000 6 0x33333333 0x33333334 True True\n")
        << r.err;

    // Entered again with the same arguments and inputs: replayed, not run.
    psx_write_word(DST, 0);
    psx_write_word(DST + 4, 0);
    cpu.gpr[2] = cpu.gpr[3] = cpu.gpr[8] = cpu.gpr[24] = cpu.gpr[25] = 0;
    args();
    const u64 c1 = psx_get_cycle_count();
    ASSERT_EQ(psx_datashard_enter(&cpu, CODE), 1);
    psx_cyc_batch_flush();
    EXPECT_EQ(cpu.pc, STOP);
    EXPECT_EQ(cpu.gpr[2], v0);
    EXPECT_EQ(cpu.gpr[3], v1);
    EXPECT_EQ(cpu.gpr[8], 0x11111111u); // t0 is among the registers kept
    EXPECT_EQ(cpu.gpr[24], 0x2424u);
    EXPECT_EQ(cpu.gpr[25], 0x2525u);
    EXPECT_EQ(psx_read_word(DST), dst0);
    EXPECT_EQ(psx_read_word(DST + 4), dst1);
    EXPECT_EQ(psx_get_cycle_count() - c1, ran);
    EXPECT_EQ(member("replays"), "1");
    EXPECT_EQ(member("bytes_replayed"), "6");

    // One input byte different: a verification failure, and the function runs (armed again).
    psx_write_word(SRC + 8, 0x33333334u);
    args();
    EXPECT_EQ(psx_datashard_enter(&cpu, CODE), 0);
    EXPECT_EQ(member("verify_fail"), "1");
    EXPECT_EQ(g_ds_recording, 1);
    interpret();
    psx_datashard_ret(&cpu);
    EXPECT_EQ(member("shards"), "2");

    // Switched off: nothing happens and nothing is counted.
    ds_set_enabled(0);
    args();
    EXPECT_EQ(psx_datashard_enter(&cpu, CODE), 0);
    EXPECT_EQ(member("enters"), "3");
    // The members, wrapped in braces, are one JSON object with the keys in order.
    write_file(dir / "stats.json", "{" + stats() + "}");
    const ProcessRun keys = run_process({"python3", "-c", "import json, sys\nprint(','.join(json.load(open(sys.argv[1]))))",
                                         (dir / "stats.json").string()});
    EXPECT_EQ(keys.out, "enabled,enters,replays,captures_armed,captures_ok,captures_poisoned,verify_fail,shards,"
                        "bytes_replayed,cyc_credited,recording,last_key,last_poison_key,poison_mmio,poison_dma,"
                        "poison_thread,poison_budget,poison_stale\n");
}

TEST_F(DataShard, PoisonedCapturesAreDiscardedByCause)
{
    struct Case {
        const char* counter;
        void (*act)(CPUState* cpu);
    };
    const Case cases[] = {
        {"poison_mmio", [](CPUState*) { ds_note_read(0x1F801070u, 4); }},
        {"poison_dma", [](CPUState*) { ds_note_dma_write(); }},
        {"poison_thread", [](CPUState*) { ds_note_thread_switch(); }},
        {"poison_budget", [](CPUState*) { // every RAM byte read and written, and the scratchpad
             for (u32 a = 0; a < g_psx_ram_size; a += 4)
                 ds_note_read(0x80000000u + a, 4);
             for (u32 a = 0; a < g_psx_ram_size; a += 4)
                 ds_note_write(0x80000000u + a, 4);
             for (u32 a = 0; a < 1024; a += 4)
                 ds_note_read(0x1F800000u + a, 4);
         }},
        {"poison_stale", [](CPUState* cpu) { psx_datashard_enter(cpu, CODE + 0x100); }}, // entered again
    };
    for (const Case& c : cases) {
        args();
        ASSERT_EQ(psx_datashard_enter(&cpu, CODE + 0x100), 0) << c.counter;
        c.act(&cpu);
        psx_datashard_ret(&cpu);
        EXPECT_EQ(member(c.counter), "1") << c.counter;
    }
    EXPECT_EQ(member("captures_poisoned"), "5");
    EXPECT_EQ(member("shards"), "0");
    EXPECT_EQ(member("last_poison_key"), "\"0x80100100\"");

    // A BIOS read and a nested call of another function neither poison nor end a capture.
    args();
    ASSERT_EQ(psx_datashard_enter(&cpu, CODE), 0);
    ds_note_read(0xBFC00100u, 4);
    const u32 sp = cpu.gpr[29], ra = cpu.gpr[31];
    cpu.gpr[29] -= 32;
    cpu.gpr[31] = 0x80100F00u;
    EXPECT_EQ(psx_datashard_enter(&cpu, 0x80120000u), 0);
    psx_datashard_ret(&cpu); // the nested return: other sp and ra
    EXPECT_EQ(g_ds_recording, 1);
    cpu.gpr[29] = sp;
    cpu.gpr[31] = ra;
    psx_datashard_ret(&cpu);
    EXPECT_EQ(member("captures_ok"), "1");
}

// Range edges through the notes: a byte read after it was written is no read; a byte read
// then written is in both lists; runs join across adjacent touched pages only.
TEST_F(DataShard, RangesJoinAcrossAdjacentPagesAndReadsAfterWritesAreNoReads)
{
    args();
    ASSERT_EQ(psx_datashard_enter(&cpu, CODE), 0);
    ds_note_write(0x80150000u, 4);
    ds_note_read(0x80150000u, 4);  // written first: not a read
    ds_note_read(0x80160000u, 2);  // read, then written
    ds_note_write(0x80160000u, 2);
    ds_note_read(0x80173FFEu, 2);  // pages 0x173 and 0x174: one run
    ds_note_read(0x80174000u, 2);
    ds_note_read(0x80175FFEu, 2);  // pages 0x175 and 0x177: two
    ds_note_read(0x80177000u, 2);
    ds_note_read(0x1F800010u, 2);  // the scratchpad
    psx_datashard_ret(&cpu);
    std::string file;
    for (const auto& e : fs::directory_iterator(dir.path() / "g" / "datashards"))
        file = e.path().string();
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import struct, sys\nd = open(sys.argv[1], 'rb').read()\nnr, nw, rb, wb = struct.unpack_from('<4I', d, 16)\n"
         "rr = [struct.unpack_from('<2I', d, 124 + 8 * i) for i in range(nr)]\n"
         "wr = [struct.unpack_from('<2I', d, 124 + 8 * nr + rb + 8 * i) for i in range(nw)]\n"
         "print(' '.join('%x+%d' % r for r in rr), '/', ' '.join('%x+%d' % w for w in wr))",
         file});
    EXPECT_EQ(r.out, "160000+2 173ffe+4 175ffe+2 177000+2 800010+2 / 150000+4 160000+2\n") << r.err;
}

TEST_F(DataShard, CraftedFilesWithBadCountsOrRangesAreSkipped)
{
    const fs::path folder = dir.path() / "g" / "datashards";
    // One valid shard (key 0x80100000, no reads, one write of 4 bytes at 0x190000) and
    // broken variants of it, each under its own key.
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import struct, sys\nfolder = sys.argv[1]\n"
         "def shard(key, reads=(), rbytes=b'', writes=((0x190000, 4),), wbytes=b'\\x78\\x56\\x34\\x12', rb=None, wb=None):\n"
         "    h = struct.pack('<4sIQIIII', b'PDS1', key, 5, len(reads), len(writes), len(rbytes) if rb is None else rb,"
         " len(wbytes) if wb is None else wb)\n"
         "    h += struct.pack('<4I', 5, 6, 7, 8) + struct.pack('<19I', *range(1, 20))\n"
         "    body = b''.join(struct.pack('<2I', *r) for r in reads) + rbytes"
         " + b''.join(struct.pack('<2I', *w) for w in writes) + wbytes\n"
         "    return h + body\n"
         "files = {0x80100000: shard(0x80100000),\n"
         "         0x80100010: shard(0x80100010)[:-1],\n"
         "         0x80100020: shard(0x80100099),\n"
         "         0x80100030: shard(0x80100030, writes=((0x800400, 4),)),\n"
         "         0x80100040: shard(0x80100040, writes=((0xFFFFFFFE, 4),)),\n"
         "         0x80100050: shard(0x80100050, reads=((0x1000, 4),), rbytes=b'\\0\\0\\0\\0', rb=3),\n"
         "         0x80100060: shard(0x80100060, writes=((0x190000, 0),), wbytes=b'')}\n"
         "for key, data in files.items():\n"
         "    open('%s/%08X_00000000.dss' % (folder, key), 'wb').write(data)\n",
         folder.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (u32 key : {0x80100010u, 0x80100020u, 0x80100030u, 0x80100040u, 0x80100050u, 0x80100060u}) {
        args();
        for (u32 r = 4; r < 8; ++r)
            cpu.gpr[r] = r + 1;
        EXPECT_EQ(psx_datashard_enter(&cpu, key), 0) << std::hex << key;
        psx_datashard_ret(&cpu);
    }
    EXPECT_EQ(member("replays"), "0");
    args();
    cpu.gpr[4] = cpu.gpr[5] = cpu.gpr[6] = 5; // other arguments: no replay
    cpu.gpr[7] = 8;
    EXPECT_EQ(psx_datashard_enter(&cpu, 0x80100000u), 0);
    psx_datashard_ret(&cpu);
    for (u32 r = 4; r < 8; ++r)
        cpu.gpr[r] = r + 1;
    EXPECT_EQ(psx_datashard_enter(&cpu, 0x80100000u), 1); // the valid one replays
    EXPECT_EQ(psx_read_word(DST), 0x12345678u);
    EXPECT_EQ(cpu.gpr[1], 1u);
    EXPECT_EQ(cpu.lo, 19u);
    EXPECT_EQ(member("replays"), "1");
}

} // namespace
