// Every instruction word in the disassembly of the guest programs and of sweep.S goes
// through the interpreter: a word the decoder knows executes (and has the disassembler's
// name), a word it does not know is reported unsupported. None is skipped silently.
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/dispatch/mips_decode.h"
#include "tests/dispatch/interp/interp_fixture.h"

namespace {

struct Listed {
    u32 word;
    std::string mnemonic;
};

std::vector<Listed> read_listing()
{
    std::vector<Listed> out;
    std::ifstream f(CORVANE_SWEEP_LIST);
    std::string line;
    while (std::getline(f, line)) {
        // "  addr:\tword \tmnemonic\toperands"; words the symbol table marks as data come as
        // "addr:\tword word word word  text", with one tab, and are no instructions.
        if (std::count(line.begin(), line.end(), '\t') < 2)
            continue;
        std::istringstream in(line);
        std::string addr, word, mnemonic;
        if (!(in >> addr >> word >> mnemonic) || addr.back() != ':' || word.size() != 8)
            continue;
        out.push_back({u32(std::stoul(word, nullptr, 16)), mnemonic});
    }
    return out;
}

using DecoderSweep = InterpTest;

TEST_F(DecoderSweep, EveryWordExecutesOrIsReported)
{
    const std::vector<Listed> words = read_listing();
    ASSERT_GT(words.size(), 500u);
    std::set<std::string> executed, reported;
    dirty_ram_span_set(CODE & 0x1FFFFFFFu, (CODE & 0x1FFFFFFFu) + 8); // calls stay in place
    for (const Listed& l : words) {
        const MipsInsn in = mips_decode(l.word);
        if (in.kind == MIPS_KIND_TRAP) { // syscall and break leave the machine; checked elsewhere
            EXPECT_EQ(l.mnemonic, mips_op_name(in.op));
            continue;
        }
        for (u32& r : cpu.gpr)
            r = DATA;
        cpu.gpr[0] = 0;
        cpu.cop0[PSX_COP0_SR] = 0;
        cpu.cop0[PSX_COP0_CAUSE] = 0;
        psx_write_word(CODE, l.word);
        psx_write_word(CODE + 4, 0);
        g_unsupported_seen = 0;
        u32 next = 0;
        cpu.pc = 0x12345678u;
        const int moved = exec_one_fetched(&cpu, CODE, l.word, &next);
        dirty_ram_ld_delay_flush(cpu.gpr);
        if (in.op == MIPS_INVALID) {
            EXPECT_EQ(g_unsupported_seen, 1) << std::hex << l.word << " " << l.mnemonic;
            EXPECT_EQ(g_unsupported_insn, l.word);
            EXPECT_EQ(moved, 1);
            reported.insert(l.mnemonic);
            continue;
        }
        EXPECT_EQ(g_unsupported_seen, 0) << std::hex << l.word << " " << l.mnemonic;
        // The names the disassembler keeps even without aliases: coprocessor commands by
        // number, the TLB operations the R3000A lacks (for it commands like any other),
        // and negu.
        static const std::set<std::string> k_tlb = {"tlbr", "tlbwi", "tlbwr", "tlbp"};
        std::string want = l.mnemonic == "c2" ? "cop2" : l.mnemonic == "negu" ? "subu" : l.mnemonic;
        if (l.mnemonic == "c0" || k_tlb.count(l.mnemonic))
            want = (l.word & 0x3F) == 0x10 ? "rfe" : "cop0";
        if (l.mnemonic != ".word") {
            EXPECT_EQ(want, mips_op_name(in.op)) << std::hex << l.word;
        }
        // Executed: either it went on at pc + 4 or it moved control (branch, jump, exception).
        EXPECT_TRUE(moved ? cpu.pc != 0x12345678u : next == CODE + 4) << std::hex << l.word << " " << l.mnemonic;
        executed.insert(l.mnemonic);
    }
    dirty_ram_span_set(0, 0);
    // The sweep reached both sides: the whole R3000A set, and the coprocessor forms it lacks.
    for (const char* m : {"lwl", "swr", "mult", "bgezal", "rfe", "mtc2", "c2", "lwc2", "jalr", "lhu", "cfc0",
                          "ctc0", "tlbwi", "c0"})
        EXPECT_TRUE(executed.count(m)) << m;
    for (const char* m : {"bc0f", "add.s", "lwc1", "swc3", "mfc3"})
        EXPECT_TRUE(reported.count(m)) << m;
}

} // namespace
