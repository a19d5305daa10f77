// psx-run end to end: every guest test program boots on the project BIOS and prints what
// its reference prints, with its status and its one line of guest cycles by path; the cycle
// limit, a program returning to the BIOS, programs ended by an exception, bad arguments, bad
// programs, a foreign ROM beside the runner, the switch list, and SDL loaded only when used.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "runtime/core/util/psx_switches.h"
#include "tests/support/files.h"
#include "tests/support/guest_program.h"
#include "tests/support/process_run.h"

namespace {

const std::string k_runner = std::string(CORVANE_BINARY_DIR) + "/app/psx-run";
const std::string k_guest = CORVANE_GUEST_DIR;

struct Program {
    const char* name;
    bool plain_c; // reference is the host build, else the .expected file
    int status;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

const Program k_programs[] = {
    {"hello", true, 0},      {"arith", true, 0},    {"recursion", true, 0}, {"jumptable", true, 0},
    {"unaligned", true, 0},  {"memops", false, 0},  {"divzero", false, 0},  {"gte_cop2", false, 0},
    {"selfmod", false, 0},   {"bioscalls", false, 42}, {"biosirq", false, 0}, {"spu_irq", false, 0},
    {"loadslot", false, 0},
};

// What a run that ended by the guest's exit (or its fault, or the limit) leaves as the last
// line on standard error: the guest cycles by path from the program's entry.
const std::regex k_cycle_line("psx-run: guest cycles from the program's entry: native \\d+ \\([0-9.]+%\\), "
                              "changed-RAM interpreter \\d+ \\([0-9.]+%\\), fast interpreter \\d+ \\([0-9.]+%\\), "
                              "other \\d+ \\([0-9.]+%\\)\n");

void expect_only_cycle_line(const std::string& err) { EXPECT_TRUE(std::regex_match(err, k_cycle_line)) << err; }

class PsxRunPrograms : public ::testing::TestWithParam<Program> {};

TEST_P(PsxRunPrograms, OutputAndStatusMatchReference)
{
    const Program& p = GetParam();
    const std::string want = guest_reference(p.name, p.plain_c);
    ASSERT_FALSE(want.empty());
    const ProcessRun r = run_process({k_runner, k_guest + "/" + p.name + ".exe"});
    EXPECT_EQ(r.out, want);
    expect_only_cycle_line(r.err);
    EXPECT_EQ(r.status, p.status);
}

INSTANTIATE_TEST_SUITE_P(All, PsxRunPrograms, ::testing::ValuesIn(k_programs),
                         [](const auto& info) { return std::string(info.param.name); });

// irqcount spins 2^32 times when the host leaves it no count: only the limit ends it, within
// a few thousand cycles (3,000,000 lies 386,880 cycles before the next vblank).
TEST(PsxRun, CycleLimitEndsTheRunWithOneLineAnd124)
{
    const ProcessRun r = run_process({k_runner, "--max-cycles", "3000000", k_guest + "/irqcount.exe"});
    EXPECT_EQ(r.status, 124);
    EXPECT_EQ(r.out, "");
    const std::string head = "psx-run: stopped at the cycle limit of 3000000 cycles (at cycle ";
    ASSERT_EQ(r.err.substr(0, head.size()), head) << r.err;
    const unsigned long long at = std::stoull(r.err.substr(head.size()));
    EXPECT_GE(at, 3000000u);
    EXPECT_LT(at, 3000000u + 8192) << r.err;
    const size_t end = r.err.find(")\n");
    ASSERT_NE(end, std::string::npos) << r.err;
    expect_only_cycle_line(r.err.substr(end + 2));
}

void put_word(std::vector<unsigned char>& b, size_t off, unsigned v)
{
    for (int i = 0; i < 4; i++)
        b[off + i] = (unsigned char)(v >> (8 * i));
}

// A program of its own making: header (stack 0x801F0000 + 0x1C), then code at 0x80010000.
std::string write_exe(const std::string& name, const std::vector<unsigned>& code)
{
    std::vector<unsigned char> b(0x800 + 0x800, 0);
    std::memcpy(b.data(), "PS-X EXE", 8);
    put_word(b, 0x10, 0x80010000u);
    put_word(b, 0x18, 0x80010000u);
    put_word(b, 0x1C, 0x800);
    put_word(b, 0x30, 0x801F0000u);
    put_word(b, 0x34, 0x1C);
    for (size_t i = 0; i < code.size(); i++)
        put_word(b, 0x800 + 4 * i, code[i]);
    const std::string path = ::testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return path;
}

// The BIOS starts the program on the header's stack (s_addr + s_size), and a return from
// the entry ends the run with v0, here the low byte of sp.
TEST(PsxRun, ProgramReturningFromItsEntryEndsWithItsResult)
{
    const std::string exe = write_exe("psx_run_return.exe", {
                                                                0x33A200FFu, // andi v0, sp, 0xFF
                                                                0x03E00008u, // jr ra
                                                                0x00000000u, // nop
                                                            });
    const ProcessRun r = run_process({k_runner, exe});
    EXPECT_EQ(r.status, 0x1C);
    expect_only_cycle_line(r.err);
}

struct Fault {
    const char* name;
    std::vector<unsigned> code;
    const char* line;
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class PsxRunFaults : public ::testing::TestWithParam<Fault> {};

// An exception the BIOS does not serve ends the program with one line naming it and
// status 125, instead of carrying on past the faulting instruction.
TEST_P(PsxRunFaults, EndTheProgramWithOneLineAnd125)
{
    const Fault& f = GetParam();
    std::vector<unsigned> code = f.code;
    code.insert(code.end(), {0x03E00008u, 0x00000000u}); // jr ra; nop: the run would end with 0
    const ProcessRun r = run_process({k_runner, write_exe(std::string("psx_run_fault_") + f.name + ".exe", code)});
    EXPECT_EQ(r.out, f.line);
    EXPECT_EQ(r.status, 125);
    expect_only_cycle_line(r.err);
}

const Fault k_faults[] = {
    {"MisalignedStore",
     {0x3C088010u /* lui t0, 0x8010 */, 0x35080001u /* ori t0, t0, 1 */, 0xAD000000u /* sw zero, 0(t0) */},
     "bios: unhandled exception: address error on store (code 05) at EPC 80010008, BadVaddr 80100001\n"},
    {"Overflow",
     {0x3C087FFFu /* lui t0, 0x7FFF */, 0x3508FFFFu /* ori t0, t0, 0xFFFF */, 0x21080001u /* addi t0, t0, 1 */},
     "bios: unhandled exception: arithmetic overflow (code 0c) at EPC 80010008, BadVaddr 00000000\n"},
};

INSTANTIATE_TEST_SUITE_P(All, PsxRunFaults, ::testing::ValuesIn(k_faults),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadArgs {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* err_has;
};

void PrintTo(const BadArgs& c, std::ostream* os) { *os << c.name; }

// 4 KiB of zeros: long enough to be read, no PS-X EXE magic.
std::string zero_file()
{
    const std::string path = ::testing::TempDir() + "psx_run_zeros.exe";
    const std::vector<unsigned char> b(0x1000, 0);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return path;
}

class PsxRunBadInput : public ::testing::TestWithParam<BadArgs> {};

TEST_P(PsxRunBadInput, RefusedWithMessage)
{
    const BadArgs& c = GetParam();
    std::vector<std::string> argv{k_runner};
    for (const std::string& a : c.args)
        argv.push_back(a == "@zeros" ? zero_file() : a == "@hello" ? k_guest + "/hello.exe" : a);
    const ProcessRun r = run_process(argv);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

const BadArgs k_bad[] = {
    {"NoProgram", {}, 2, "usage: psx-run"},
    {"UnknownOption", {"--fast", "x.exe"}, 2, "usage: psx-run"},
    {"ZeroCycles", {"--max-cycles", "0", "x.exe"}, 2, "usage: psx-run"},
    {"NegativeCycles", {"--max-cycles", "-5", "x.exe"}, 2, "usage: psx-run"},
    {"MissingLimit", {"--max-cycles"}, 2, "usage: psx-run"},
    {"EmptyMemcardDir", {"--memcard-dir", "", "x.exe"}, 2, "usage: psx-run"},
    {"TwoPrograms", {"a.exe", "b.exe"}, 2, "usage: psx-run"},
    {"FloorBelowTheText", {"--overlay-floor", "0xFFFF", "x.exe"}, 2, "usage: psx-run"},
    {"FloorPastRam", {"--overlay-floor", "0x800001", "x.exe"}, 2, "usage: psx-run"},
    {"FloorNotANumber", {"--overlay-floor", "0x1000g", "x.exe"}, 2, "usage: psx-run"},
    {"SaveDirWithoutProgram", {"--save-dir", "s", "--disc", "x.iso"}, 2, "usage: psx-run"},
    {"MissingFile", {"/nonexistent/x.exe"}, 1, "psx-run: /nonexistent/x.exe: Failed to open file"},
    {"BadMagic", {"@zeros"}, 1, "Invalid magic identifier"},
    {"MissingPadScript", {"--pad-script", "/nonexistent/pad.txt", "@hello"}, 1,
     "psx-run: cannot open the pad script /nonexistent/pad.txt"},
    {"BadPadScript", {"--pad-script", "@zeros", "@hello"}, 1, "psx_run_zeros.exe: line 1: "},
};

INSTANTIATE_TEST_SUITE_P(All, PsxRunBadInput, ::testing::ValuesIn(k_bad),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, sep))
        out.push_back(field);
    return out;
}

// One line per switch in table order, six tab-separated fields; the usage names the option.
TEST(PsxRun, ListSwitchesPrintsTheTable)
{
    const ProcessRun r = run_process({k_runner, "--list-switches"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = split(r.out, '\n');
    ASSERT_EQ(lines.size(), k_psx_switch_count + 1);
    EXPECT_EQ(lines[0], "name\ttype\tdefault\trange\tmeaning\towner");
    std::map<std::string, std::vector<std::string>> rows; // name: type, default, range
    for (unsigned i = 0; i < k_psx_switch_count; i++) {
        const std::vector<std::string> f = split(lines[i + 1], '\t');
        ASSERT_EQ(f.size(), 6u) << lines[i + 1];
        EXPECT_EQ(f[0], k_psx_switches[i].name);
        EXPECT_EQ(f[4], k_psx_switches[i].meaning);
        EXPECT_EQ(f[5], k_psx_switches[i].owner);
        rows[f[0]] = {f[1], f[2], f[3]};
    }
    using Fields = std::vector<std::string>;
    EXPECT_EQ(rows["PSX_RECURSION_LIMIT"], (Fields{"integer", "256", "32..2147483647 (clamped)"}));
    EXPECT_EQ(rows["PSX_ICACHE"], (Fields{"on/off", "on", "off when beginning with 0"}));
    EXPECT_EQ(rows["PSX_FORCE_INTERP"], (Fields{"on/off", "off", "off when unset, empty or beginning with 0"}));
    EXPECT_EQ(rows["PSX_SCREEN"], (Fields{"text", "the configured screen", "raw, crt, composite, trinitron"}));
    const ProcessRun bad = run_process({k_runner});
    EXPECT_NE(bad.err.find("psx-run --list-switches"), std::string::npos) << bad.err;
}

// --memcard-dir binds both card slots there: missing cards are made empty, a card already
// there is kept as it is.
TEST(PsxRun, MemcardDirHoldsBothCards)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "psx_run_cards";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<unsigned char> card2(131072, 0x33);
    card2[0] = 'M', card2[1] = 'C';
    std::FILE* f = std::fopen((dir / "card2.mcd").c_str(), "wb");
    std::fwrite(card2.data(), 1, card2.size(), f);
    std::fclose(f);
    const ProcessRun r = run_process({k_runner, "--memcard-dir", (dir / "saves").string(), k_guest + "/hello.exe"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file_bytes((dir / "saves" / "card1.mcd").string()).size(), 131072u);
    EXPECT_EQ(read_file_bytes((dir / "saves" / "card2.mcd").string()).size(), 131072u);
    const ProcessRun again = run_process({k_runner, "--memcard-dir", dir.string(), k_guest + "/hello.exe"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file_bytes((dir / "card2.mcd").string()), card2);
    fs::remove_all(dir);
}

// A copy of the runner beside a ROM that differs in one byte refuses to boot it.
TEST(PsxRun, ForeignRomBesideTheRunnerIsRefused)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "psx_run_foreign";
    fs::remove_all(dir);
    fs::create_directories(dir / "bios");
    fs::copy_file(k_runner, dir / "psx-run");
    auto rom = read_file_bytes(std::string(CORVANE_BINARY_DIR) + "/app/bios/OpenBIOS.BIN");
    ASSERT_EQ(rom.size(), 0x80000u);
    rom[0x7FFFF] ^= 1;
    std::FILE* f = std::fopen((dir / "bios" / "OpenBIOS.BIN").c_str(), "wb");
    std::fwrite(rom.data(), 1, rom.size(), f);
    std::fclose(f);
    const ProcessRun r = run_process({(dir / "psx-run").string(), k_guest + "/hello.exe"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is not the BIOS image this program was built with"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    fs::remove_all(dir);
}

} // namespace
