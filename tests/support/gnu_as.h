// Instruction words from the GNU assembler: lines of MIPS I assembly are assembled by
// mipsel-linux-gnu-as (no reordering, no macro registers) and read back word by word from
// mipsel-linux-gnu-objdump, so a test's expected encodings come from an outside reference
// and not from constants of ours. Used by the configuration tests' instruction-site fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One word per line, in order; a line that is not exactly one instruction (a macro that
// expands, a syntax error) fails the current test and yields an empty result. Branch
// targets may name the label "0b", which stands at the first line.
std::vector<uint32_t> gnu_as_words(const std::vector<std::string>& lines);
