// Instruction words from the GNU assembler (see gnu_as.h).
#include "tests/support/gnu_as.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/process_run.h"

#include <regex>
#include <sstream>

// Assembles the caller's lines in a scratch folder, disassembles the object and gathers the words
// from the listing. A marker instruction added after the last line shows where the caller's words
// end, and it is checked and removed before the result is returned. A refused source, a gap in the
// listing or a wrong number of words fails the test and gives an empty vector.
std::vector<uint32_t> gnu_as_words(const std::vector<std::string>& lines)
{
    ScratchDir dir;
    std::string source = ".set noreorder\n.set noat\n.set nomacro\n.text\n0:\n";
    for (const std::string& line : lines)
        source += line + "\n";
    source += "lui $1, 0xC0DE\n"; // ends the words; the section's alignment pads after it
    write_file(dir / "words.s", source);
    const std::string object = (dir / "words.o").string();
    const ProcessRun as = run_process(
        { "mipsel-linux-gnu-as", "-mips1", "--fatal-warnings", "-o", object, (dir / "words.s").string() });
    if (as.status != 0) {
        ADD_FAILURE() << "mipsel-linux-gnu-as refused:\n" << source << as.err;
        return {};
    }
    const ProcessRun dump = run_process({ "mipsel-linux-gnu-objdump", "-d", "-j", ".text", object });
    EXPECT_EQ(dump.status, 0) << dump.err;

    // "   1c:	1460fff8 	bnez	v1,0x0": the offset and the word.
    const std::regex row(R"(^\s*([0-9a-f]+):\s+([0-9a-f]{8})\s)");
    std::vector<uint32_t> words;
    std::istringstream text(dump.out);
    for (std::string line; std::getline(text, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row))
            continue;
        // With three words held, the next row must carry offset c; a row missing from the listing
        // shows up here.
        if (std::stoul(m[1], nullptr, 16) != 4 * words.size()) {
            ADD_FAILURE() << "words out of order in:\n" << dump.out;
            return {};
        }
        words.push_back(uint32_t(std::stoul(m[2], nullptr, 16)));
    }
    // Strips the padding after the marker. The marker is not zero, so the loop stops there and a
    // nop on the caller's last line is kept.
    while (!words.empty() && words.back() == 0)
        words.pop_back();
    // Two lines must give three words, marker included.
    if (words.empty() || words.back() != 0x3C01C0DEu || words.size() != lines.size() + 1) {
        ADD_FAILURE() << lines.size() << " lines gave " << words.size() << " words:\n" << dump.out;
        return {};
    }
    words.pop_back();
    return words;
}
