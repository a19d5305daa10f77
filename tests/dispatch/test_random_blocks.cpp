// The translator's timing against the interpreter's on random straight-line blocks
// (rblocks/random_blocks.h: loads of every width, register operations that read the loaded
// register and ones that do not, multiply, divide, hi/lo reads and stores), each entered
// from random states: load-delay scoreboards quiet and not, a multiply/divide unit still
// busy or free, the instruction cache warm or cold, a batch already collected. Run
// translated and then interpreted from the same state, every block must leave the same
// clock, the same registers, hi and lo, every scoreboard byte, the same unit-ready time,
// the same bytes in memory and the same cache tags. A quiet entry takes each block's quiet
// version (where a cold line or the block's own instructions hand it over to the general
// code), an entry in the state the image's calls leave the block's version keyed by it, any
// other entry the general code.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/interp/interp_block.h"
#include "tests/dispatch/rblocks/random_blocks.h"
#include "tests/support/guest_runner.h"

namespace guest_rblocks {
extern const PsxGameTables k_psx_game_tables;
}

namespace {

constexpr u32 k_return = 0x80020000u; // ra: never run, the blocks only jump there
constexpr int k_trials = 24;          // entry states per block

struct Entry {
    CPUState cpu;
    u8 data[rblocks::k_data_bytes];
    u64 clock;
    u32 batch;
    bool warm; // the block's lines in the instruction cache
};

struct Exit {
    CPUState cpu;
    u8 data[rblocks::k_data_bytes];
    u64 clock;
    u32 tags[1024];
};

class RandomBlocks : public DispatchTest {
protected:
    rblocks::Image img = rblocks::random_block_image();
    const int idle_skip0 = g_idle_skip_enabled;

    void SetUp() override
    {
        DispatchTest::SetUp();
        g_idle_skip_enabled = 0;
        std::memset(interp_internal::g_pre, 0, sizeof interp_internal::g_pre);
        std::memset(interp_internal::g_blocks, 0, sizeof interp_internal::g_blocks);
        u8* const ram = memory_get_ram_ptr();
        for (size_t i = 0; i < img.words.size(); i++)
            std::memcpy(ram + (rblocks::k_base & 0x1FFFFFFFu) + 4 * i, &img.words[i], 4);
        psx_game_tables_install(&guest_rblocks::k_psx_game_tables);
        // Far from any device service: the two runs serve none.
        psx_next_service_cycle = ~0ull >> 8;
    }
    void TearDown() override
    {
        // What the runs set by hand goes back to what a machine starts with.
        std::memset(interp_internal::g_pre, 0, sizeof interp_internal::g_pre);
        std::memset(interp_internal::g_blocks, 0, sizeof interp_internal::g_blocks);
        psx_icache_reset();
        psx_next_service_cycle = 0;
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        g_idle_skip_enabled = idle_skip0;
        DispatchTest::TearDown();
    }

    // A random entry state; quiet scoreboards and RAM loads' latency are the common ones.
    Entry random_entry(rblocks::Rng& r)
    {
        Entry e{};
        e.cpu = cpu;
        CPUState& c = e.cpu;
        for (u32 i = 1; i < 32; i++)
            c.gpr[i] = r.below(4) == 0 ? r.below(8) : r.next();
        c.gpr[16] = rblocks::k_data;
        c.gpr[31] = k_return;
        c.gpr[29] = 0x801FFF00u;
        c.hi = r.next();
        c.lo = r.next();
        c.pc = 0;
        c.cop0[12] = 0; // interrupts off: no exit delivers anything
        static const u32 k_latencies[] = {5, 5, 5, 0, 3, 8};
        c.load_latency = k_latencies[r.below(6)];
        std::memset(c.load_credits, 0, sizeof c.load_credits);
        c.load_active = u8(r.below(32));
        c.load_last = c.load_pending = 32;
        c.load_sink = u8(c.load_latency);
        switch (r.below(4)) {
        case 0: // quiet
            break;
        case 1: // a load just issued: pending
            c.load_pending = u8(rblocks::pick_reg(r));
            c.load_last = r.below(2) ? 32 : u8(rblocks::pick_reg(r));
            break;
        case 2: // a load promoted: its register holds credits
        {
            if (r.below(3) == 0) { // as the image's calls leave it, or one field off that
                c.load_latency = c.load_sink = 5;
                c.load_credits[rblocks::k_call_load] = rblocks::k_call_credit;
                c.load_active = c.load_last = rblocks::k_call_load;
                switch (r.below(8)) {
                case 0: c.load_credits[rblocks::k_call_load] = u8(1 + r.below(5)); break;
                case 1: c.load_credits[rblocks::pick_reg(r)] = u8(1 + r.below(5)); break;
                case 2: c.load_last = 32; break;
                case 3: c.load_pending = u8(rblocks::pick_reg(r)); break;
                case 4: c.load_sink = u8(r.below(6)); break;
                default: break;
                }
                break;
            }
            const u8 reg = u8(rblocks::pick_reg(r));
            c.load_credits[reg] = u8(1 + r.below(5));
            c.load_active = reg;
            c.load_last = r.below(4) ? reg : 32;
            break;
        }
        default: // anything the rules can leave
            for (u32 i = 0; i < 32; i++)
                if (r.below(6) == 0)
                    c.load_credits[i] = u8(r.below(6));
            c.load_sink = u8(r.below(6));
            c.load_last = r.below(2) ? 32 : u8(r.below(33));
            c.load_pending = r.below(2) ? 32 : u8(rblocks::pick_reg(r));
            break;
        }
        e.clock = 1000000u + r.below(1000000);
        e.batch = r.below(3) == 0 ? r.below(200) : 0;
        c.muldiv_ready = r.below(2) ? e.clock + e.batch + r.below(40) : e.clock - r.below(100);
        c.gte_ready = e.clock;
        for (u32 i = 0; i < rblocks::k_data_bytes; i++)
            e.data[i] = u8(r.next());
        e.warm = r.below(4) != 0;
        return e;
    }

    void enter(const Entry& e, u32 start)
    {
        cpu = e.cpu;
        std::memcpy(memory_get_ram_ptr() + (rblocks::k_data & 0x1FFFFFFFu), e.data, sizeof e.data);
        for (u32& tag : g_psx_icache_tv)
            tag = 1;
        if (e.warm)
            for (u32 a = start & ~15u; a < start + 4 * 32; a += 4)
                g_psx_icache_tv[(a & 0xFFCu) >> 2] = a;
        psx_cycle_count = e.clock;
        g_psx_cyc_batch = e.batch;
        g_psx_cyc_batch_limit = 0;
    }

    Exit leave()
    {
        psx_cyc_batch_flush();
        Exit x;
        x.cpu = cpu;
        std::memcpy(x.data, memory_get_ram_ptr() + (rblocks::k_data & 0x1FFFFFFFu), sizeof x.data);
        x.clock = psx_cycle_count;
        std::memcpy(x.tags, g_psx_icache_tv, sizeof x.tags);
        return x;
    }

    Exit translated(const Entry& e, u32 start)
    {
        enter(e, start);
        const PsxGameDispatchRow* row = psx_game_row(start);
        if (!row)
            return leave();
        row->fn(&cpu);
        return leave();
    }

    Exit interpreted(const Entry& e, u32 start)
    {
        enter(e, start);
        dirty_ram_ld_delay_discard();
        u32 pc = start;
        for (int i = 0; i < 64 && pc != k_return; i++) {
            u32 word;
            std::memcpy(&word, memory_get_ram_ptr() + (pc & 0x1FFFFFFFu), 4);
            u32 next = 0;
            pc = exec_one_fetched(&cpu, pc, word, &next) ? cpu.pc : next;
        }
        // A load in the last delay slot lands as the dispatcher takes the jump.
        dirty_ram_ld_delay_flush(cpu.gpr);
        cpu.pc = pc;
        return leave();
    }
};

// The state the image's calls leave, for which each block has a keyed version.
bool call_state(const CPUState& c)
{
    for (u32 i = 0; i < 32; i++)
        if (c.load_credits[i] != (i == rblocks::k_call_load ? rblocks::k_call_credit : 0))
            return false;
    return c.load_sink == 5 && c.load_latency == 5 && c.load_active == rblocks::k_call_load &&
           c.load_last == rblocks::k_call_load && c.load_pending == 32;
}

std::string scoreboard_text(const CPUState& c)
{
    std::string s;
    char b[96];
    for (u32 i = 0; i < 33; i++) {
        const u32 v = i < 32 ? c.load_credits[i] : c.load_sink;
        if (v) {
            std::snprintf(b, sizeof b, " c%u=%u", i, v);
            s += b;
        }
    }
    std::snprintf(b, sizeof b, " active=%u last=%u pending=%u latency=%u muldiv=%llu", c.load_active, c.load_last,
                  c.load_pending, c.load_latency, (unsigned long long)c.muldiv_ready);
    return s + b;
}

TEST_F(RandomBlocks, TranslatedAndInterpretedLeaveTheSameStateFromRandomEntries)
{
    ASSERT_EQ(guest_rblocks::k_psx_game_tables.text_first, rblocks::k_base);
    rblocks::Rng r{0x9E3779B9u};
    int failures = 0, quiet = 0, keyed = 0, trials = 0;
    for (u32 b = 0; b < rblocks::k_blocks && failures < 5; b++) {
        const u32 start = img.starts[b];
        ASSERT_NE(psx_game_row(start), nullptr) << std::hex << start;
        for (int t = 0; t < k_trials && failures < 5; t++) {
            const Entry e = random_entry(r);
            quiet += psx_scoreboard_quiet_inl(&e.cpu);
            keyed += call_state(e.cpu);
            trials++;
            const Exit a = translated(e, start), i = interpreted(e, start);
            const bool same = a.clock == i.clock && a.cpu.pc == i.cpu.pc &&
                              std::memcmp(a.cpu.gpr, i.cpu.gpr, sizeof a.cpu.gpr) == 0 && a.cpu.hi == i.cpu.hi &&
                              a.cpu.lo == i.cpu.lo &&
                              std::memcmp(a.cpu.load_credits, i.cpu.load_credits, 33 + 3) == 0 &&
                              a.cpu.load_latency == i.cpu.load_latency && a.cpu.muldiv_ready == i.cpu.muldiv_ready &&
                              std::memcmp(a.data, i.data, sizeof a.data) == 0 &&
                              std::memcmp(a.tags, i.tags, sizeof a.tags) == 0;
            if (same)
                continue;
            failures++;
            ADD_FAILURE() << "block " << b << " at 0x" << std::hex << start << std::dec << ", trial " << t
                          << ": clock " << a.clock - e.clock << " translated, " << i.clock - e.clock << " interpreted"
                          << "\n  entry:      " << scoreboard_text(e.cpu) << " batch=" << e.batch
                          << "\n  translated: " << scoreboard_text(a.cpu) << " pc=0x" << std::hex << a.cpu.pc
                          << "\n  interpreted:" << scoreboard_text(i.cpu) << " pc=0x" << i.cpu.pc << std::dec
                          << "\n  registers " << (std::memcmp(a.cpu.gpr, i.cpu.gpr, sizeof a.cpu.gpr) ? "differ" : "agree")
                          << ", memory " << (std::memcmp(a.data, i.data, sizeof a.data) ? "differs" : "agrees")
                          << ", tags " << (std::memcmp(a.tags, i.tags, sizeof a.tags) ? "differ" : "agree");
        }
    }
    // Every kind of entry, each often enough to matter.
    EXPECT_GT(quiet, trials / 8);
    EXPECT_LT(quiet, trials - trials / 8);
    EXPECT_GT(keyed, trials / 64);
}

} // namespace
