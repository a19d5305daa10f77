// The translator as the build runs it: bad inputs end with a message and status 1 and
// leave no output behind; a raw image with an entry point translates.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/files.h"

namespace {

// Runs the built translator as a child process and judges it from outside, by exit status, stderr
// text and the file it writes. Both tests write their inputs to test files and go through one
// helper, which builds the shell command and reads stderr back before the next run overwrites it.
const std::string k_recomp = std::string(CORVANE_BINARY_DIR) + "/tools/recomp/recomp";

struct Result {
    // Exit code, or -1 when the low seven bits of the wait status are set, so a run killed by a
    // signal cannot pass for the expected 1.
    int status;
    std::string err;
};

// The shell parses args as given, so a value with a space needs its own quotes, like 'a b' below.
Result run(const std::string& args)
{
    const std::string errfile = ::testing::TempDir() + "recomp_err.txt";
    const int rc = std::system((k_recomp + " " + args + " 2>" + errfile).c_str());
    // std::system gives the wait status: the exit code sits in bits 8-15.
    return {(rc & 0x7F) == 0 ? (rc >> 8) & 0xFF : -1, read_file_text(errfile)};
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

TEST(RecompTool, BadInputsFailCleanly)
{
    const std::string out = ::testing::TempDir() + "recomp_out.cpp";
    struct Case {
        std::string input, extra, message;
    } cases[] = {
        {::testing::TempDir() + "no_such_file.elf", "", "cannot open"},
        {write_test_file("truncated.elf", std::string("\x7F" "ELF\x01\x01\x01", 7)), "", "truncated input"},
        {write_test_file("big_endian.elf", std::string("\x7F" "ELF\x01\x02\x01", 7) + std::string(60, '\0')), "",
         "not a 32-bit little-endian ELF"},
        {write_test_file("short.exe", "PS-X EXE" + std::string(100, '\0')), "", "truncated input"},
        {write_test_file("raw.bin", std::string(64, '\0')), "", "a raw image needs --base"},
        {write_test_file("raw2.bin", std::string(64, '\0')), "--base 0x80010000 --entry 0x80020000",
         "entry point outside the code"},
        {write_test_file("raw3.bin", std::string(64, '\0')), "--base 0x80010000 --namespace 'a b'",
         "must be C++ identifiers"},
    };
    for (const Case& c : cases) {
        // A file left by an earlier run would make the exists check fail.
        std::remove(out.c_str());
        const Result r = run(c.extra + " -o " + out + " " + c.input);
        EXPECT_EQ(r.status, 1) << c.input;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.input << ": " << r.err;
        EXPECT_FALSE(exists(out)) << c.input;
    }
}

TEST(RecompTool, RawImageFollowsCallsFromItsEntry)
{
    // 0x80010000: jal 0x80010010 / nop / jr ra / nop; 0x80010010: jr ra / addiu v0,zero,5
    const unsigned words[] = {0x0C004004u, 0, 0x03E00008u, 0, 0x03E00008u, 0x24020005u};
    // Bytes go in low first: 0x0C004004 becomes 04 40 00 0C.
    std::string img;
    for (unsigned w : words)
        for (int i = 0; i < 4; i++)
            img.push_back(char(w >> (8 * i)));
    const std::string out = ::testing::TempDir() + "recomp_raw.cpp";
    const Result r = run("--base 0x80010000 --entry 0x80010000 -o " + out + " " + write_test_file("calls.bin", img));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = read_file_text(out);
    EXPECT_NE(text.find("void func_80010000(CPUState* cpu)\n{"), std::string::npos);
    // Only the jal leads here; the command line names just 0x80010000.
    EXPECT_NE(text.find("void func_80010010(CPUState* cpu)\n{"), std::string::npos);
    // The jal at +0 has its delay slot at +4, so the callee returns to +8, inside the first
    // function.
    EXPECT_NE(text.find("case 0x80010008u: goto L_80010008;"), std::string::npos); // the return point
    EXPECT_NE(text.find("{0x80010008u, 0x80010008u, 0, 1, func_80010000},"), std::string::npos);
}

} // namespace
