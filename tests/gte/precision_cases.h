// The reference cases make_precision_cases.py writes at build time: the lines of one kind,
// each split into its fields (the kind itself dropped). The precision tests read them.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/cpu/cpu_state.h"

using PrecisionCase = std::vector<std::string>;

inline std::vector<PrecisionCase> precision_cases(const std::string& kind)
{
    std::ifstream in(GTE_PRECISION_CASES);
    std::vector<PrecisionCase> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string k;
        f >> k;
        if (k != kind)
            continue;
        PrecisionCase c;
        for (std::string w; f >> w;)
            c.push_back(w);
        out.push_back(c);
    }
    return out;
}

inline u32 case_hex(const std::string& s) { return u32(std::stoul(s, nullptr, 16)); }
